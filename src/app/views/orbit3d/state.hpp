// The 3D orbit view's state: its render target and where the pointer was at its last pick. The
// orbit camera itself is the application's (the commands, the framing and the agents' previews
// use it too). The application object holds one.
#pragma once

#include <imgui.h>

#include <optional>

#include "render/paint_callback.hpp"

namespace quarrend::app {

struct Orbit3dState {
  render::ViewTarget target;
  // The pointer at the last pick; none when it was not over the view.
  std::optional<ImVec2> pick_at;
};

}  // namespace quarrend::app
