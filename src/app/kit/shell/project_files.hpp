// Helpers the project dialogs share: the Enter/Escape pair of a modal dialog, the map size and
// height bound rows, the confirm/cancel footer, safe folder names, and the layers a new project
// starts with.
//
// The widgets are immediate-mode: called every frame inside the caller's window, they edit values
// the caller owns and keep no state of their own beyond ImGui's per-id state. UI thread only,
// apart from `sanitize_folder_name` and the layer functions, which any thread may call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/project/terrain_project.hpp"

namespace quarrend::app::files {

// This frame's (confirm, cancel) from Enter and Escape; both false while a widget has keyboard
// focus or a popup is open, whose keys they are then. The keys are read, not consumed.
struct DialogKeys {
  bool confirm = false;
  bool cancel = false;
};
DialogKeys dialog_keys();

// Width and length rows (512 to 65536, rounded up to a multiple of 512 when the field is left)
// and the size preview row, inside a two-column table the caller opened. `preview` has {0}
// width, {1} length, {2} chunks.
void world_size_rows(uint64_t& width, uint64_t& length, const std::string& width_label,
                     const std::string& length_label, const std::string& preview);
// The text of the size preview: the template with the width, length and 16 × 16 chunk count.
std::string size_preview_text(std::string_view templ, uint64_t width, uint64_t length);
// The value a size field takes when it is left: clamped to 512..65536, then rounded up to a
// multiple of 512.
uint64_t settle_size(uint64_t value);

// The lower and upper bound drop-downs (-2032 .. -64 and 256 .. 2032).
void height_bound_rows(std::string_view salt, int16_t& min, int16_t& max, const std::string& min_label,
                       const std::string& max_label);
inline constexpr int16_t kMinBounds[] = {-2032, -1024, -512, -256, -128, -64};
inline constexpr int16_t kMaxBounds[] = {256, 320, 512, 1024, 1536, 2032};

// A gap, a separator, then the confirm button (primary colours, disabled unless enabled) and the
// cancel button; what was clicked this frame.
DialogKeys dialog_footer(const std::string& confirm_label, const std::string& cancel_label, bool confirm_enabled);

// A user-typed name as a safe folder or file name: the characters " * / : < > ? \ | and control
// characters become '_', Unicode white space and trailing full stops go; never empty ("world").
std::string sanitize_folder_name(std::string_view name);

// The object layers a new project starts with: "Oak tree", holding the built-in oak tree blueprint
// ("oak_tree.bp", its source the library's copy in the data folder). Empty when the blueprint
// cannot be read.
std::vector<core::ObjectLayer> default_object_layers();
// Replaces the project's object layers by the defaults, in display order 0..n-1.
void seed_default_layers(core::TerrainProject& project);

}  // namespace quarrend::app::files
