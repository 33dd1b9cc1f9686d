// The heightmap export window's plain rules (export_heightmap_model.hpp).
#include "app/windows/export_heightmap/export_heightmap_model.hpp"

#include <cmath>

#include "app/kit/shell/project_files.hpp"
#include "core/numeric.hpp"
#include "core/text/unicode_space.hpp"

namespace quarrend::app {
namespace {

bool ends_with_png(std::string_view name) {
  if (name.size() < 4) return false;
  std::string tail(name.substr(name.size() - 4));
  for (char& c : tail) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  return tail == ".png";
}

}  // namespace

std::string heightmap_file_name(std::string_view typed) {
  std::string name = files::sanitize_folder_name(typed);
  if (!ends_with_png(name)) name += ".png";
  return name;
}

std::optional<std::string_view> heightmap_dialog_problem(const ExportHeightmapDialog& d) {
  if (core::trim_unicode_space(d.file_name).empty()) return "dialog_heightmap_export.empty_name";
  if (!d.dest) return "dialog_heightmap_export.empty_path";
  return std::nullopt;
}

std::string altitude_text(float lo, float hi) {
  return std::to_string(core::saturating_cast<int32_t>(std::floor(lo))) + ".." +
         std::to_string(core::saturating_cast<int32_t>(std::ceil(hi)));
}


}  // namespace quarrend::app
