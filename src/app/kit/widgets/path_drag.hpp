// Drag and drop of file lists between tiles and buttons of a window: the dragged item carries its
// paths as an ImGui payload of a caller-chosen type, the absolute paths each followed by a NUL
// byte. Each window uses its own type, so one window's tiles never land in another's folders.
//
// UI thread only, inside a frame, right after the item concerned.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace quarrend::app::widgets {

// The payload's bytes for the paths, and the paths back (empty for no payload).
std::string pack_paths(const std::vector<std::filesystem::path>& paths);
std::vector<std::filesystem::path> unpack_paths(const ImGuiPayload* payload);

// Makes the last item a drag source carrying the paths, showing `label` beside the pointer.
// True while it is being dragged.
bool drag_paths_source(const char* type, const std::vector<std::filesystem::path>& paths, std::string_view label);
// Makes the last item a drop target for the type: outlined `grow` points outside its rectangle
// while such a payload hovers it; the dropped paths on release.
std::optional<std::vector<std::filesystem::path>> drop_paths_target(const char* type, ImU32 outline, float grow);
// Whether a payload of the type is being dragged and hovers the last item.
bool paths_hover(const char* type);

}  // namespace quarrend::app::widgets
