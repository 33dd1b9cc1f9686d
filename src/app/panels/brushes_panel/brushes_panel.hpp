// The Brushes tab: the brush groups in a drop-down list, the selected group's brushes as a grid
// of grey thumbnails (a click picks one), a button that opens the data folder's "brushes" folder
// in the desktop's file manager and one that reads the brush folders again. Also the one way the
// window opens a folder, a file or a link with the desktop (`open_in_file_explorer`).
//
// Thumbnails live in the interface's texture store from frame to frame and are built again only
// when the selected group changes or after a reload. UI thread only, inside the tab's window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/platform/native_services.hpp"
#include "app/panels/brushes_panel/state.hpp"
#include "app/kit/shell/app_context.hpp"
#include "core/edit/brushes/brush.hpp"
#include "render/ui_textures.hpp"

namespace quarrend::app {
struct BrushChoice;
}  // namespace quarrend::app

namespace quarrend::app::brushes_panel {

// Starts the desktop's opener on the path (one argument, whatever it holds), not waited for; a
// failure to start it is ignored.
void open_in_file_explorer(platform::NativeServices& services, const std::filesystem::path& path);

// The grey level of a mask value: clamped to 0..1, times 255, fraction dropped.
uint8_t grey_level(float value);
// Columns of 56-point tiles 6 points apart in `width` points; at least one.
size_t grid_columns(float width);
// The thumbnail's texture name: "brush_" and the brush's name, then its group and position, so
// that two brushes of one name never share a texture.
std::string thumbnail_name(const core::brush::Brush& brush, size_t group, size_t position);

// Picking group i (even the current one) selects its second brush.
void choose_group(BrushChoice& tools, size_t group);
// Takes a fresh scan of the brush folders: the group index clamped to the new list, the second
// brush selected, thumbnails built again on the next frame.
void take_reloaded_groups(BrushChoice& tools, BrushesPanelState& state, std::vector<core::brush::BrushGroup> groups);
// Builds the selected group's thumbnails when they are not the ones held (releasing the old).
void ensure_thumbnails(const BrushChoice& tools, BrushesPanelState& state, render::UiTextureStore& store);

// The whole tab.
void draw_brushes_panel(AppContext& ctx, BrushChoice& tools, BrushesPanelState& state, render::UiTextureStore* store);

}  // namespace quarrend::app::brushes_panel
