// The themed controls the whole interface draws with. Free functions called once per frame inside
// some window; none keeps state of its own. UI thread only.
#pragma once

#include <imgui.h>

#include <string_view>

namespace quarrend::widgets {

// A selectable button as wide as `width` (0: as wide as its text): its frame drawn at all times in
// the selection colours while `selected`, otherwise only while hovered, pressed or focused; never
// an outline. True when clicked.
bool toggle_label(bool selected, std::string_view text, float width = 0.0f);

}  // namespace quarrend::widgets
