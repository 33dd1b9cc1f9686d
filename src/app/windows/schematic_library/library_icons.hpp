// The schematics library's pictures: the toolbar's and menus' icons (white drawings the kit tints)
// and the coloured format badges of file tiles, drawn untinted. Built in (data/icons/),
// rasterized into the interface's textures on first use. UI thread only, inside a frame.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "app/kit/widgets/kit_icons.hpp"

namespace quarrend::app::schematic_library {

// The built-in drawings, named as their files ("folder.svg", "bp.svg").
extern const std::span<const widgets::KitIconFile> LIBRARY_ICON_FILES;

enum class LibraryIcon : uint8_t { Folder, Refresh, Apply, PlaceObject, Edit, Delete, BadgeBp, BadgeSchem, BadgeLitematic };

// The image URI ("bytes://../../assets/icons/folder.svg", ".../icons/extensions/bp.svg").
std::string library_icon_uri(LibraryIcon icon);
// The icon rasterized into `store` on first use; none without a store or a drawing.
widgets::Icon library_icon(render::UiTextureStore* store, LibraryIcon icon);
// The badge of a file's lower-cased extension ("bp", "schem", "litematic"); none for others.
std::optional<LibraryIcon> badge_for(const std::filesystem::path& path);

}  // namespace quarrend::app::schematic_library
