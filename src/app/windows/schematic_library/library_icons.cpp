#include "app/windows/schematic_library/library_icons.hpp"

#include <array>
#include <cmath>

#include "app/kit/widgets/widgets.hpp"
#include "io/import/schematic/load_any.hpp"

namespace quarrend::app::schematic_library {
namespace {

struct IconName {
  std::string_view file;
  std::string_view folder;  // under assets/icons/
};

constexpr std::array<IconName, 9> kIcons = {{{"folder.svg", ""},
                                             {"refresh.svg", ""},
                                             {"apply.svg", ""},
                                             {"place_object.svg", ""},
                                             {"edit.svg", ""},
                                             {"delete.svg", ""},
                                             {"bp.svg", "extensions/"},
                                             {"schem.svg", "extensions/"},
                                             {"litematic.svg", "extensions/"}}};

// Rasterized once at the drawings' own 24-point box, large enough for the 48-point folder.
constexpr float kRasterPoints = 48.0f;

}  // namespace

std::string library_icon_uri(LibraryIcon icon) {
  const IconName& n = kIcons[static_cast<size_t>(icon)];
  return "bytes://../../assets/icons/" + std::string(n.folder) + std::string(n.file);
}

widgets::Icon library_icon(render::UiTextureStore* store, LibraryIcon icon) {
  if (store == nullptr) return std::nullopt;
  std::string_view svg;
  for (const widgets::KitIconFile& f : LIBRARY_ICON_FILES) {
    if (f.name == kIcons[static_cast<size_t>(icon)].file) svg = f.text;
  }
  const auto side = static_cast<uint32_t>(std::ceil(kRasterPoints * widgets::px_per_point()));
  const auto tex = widgets::icon_texture(*store, library_icon_uri(icon), svg, side);
  if (!tex) return std::nullopt;
  return reinterpret_cast<ImTextureID>(tex->id);
}

std::optional<LibraryIcon> badge_for(const std::filesystem::path& path) {
  const std::optional<std::string> ext = io::schems::format_extension(path);
  if (!ext) return std::nullopt;
  if (*ext == "bp") return LibraryIcon::BadgeBp;
  if (*ext == "schem") return LibraryIcon::BadgeSchem;
  if (*ext == "litematic") return LibraryIcon::BadgeLitematic;
  return std::nullopt;
}

}  // namespace quarrend::app::schematic_library
