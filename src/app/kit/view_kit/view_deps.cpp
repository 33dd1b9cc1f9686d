#include "app/kit/view_kit/view_deps.hpp"

namespace quarrend::app {

InputFrame& view_input(const ViewDeps& deps) {
  if (deps.host) return deps.host->input();
  // Headless callers draw a view without the frame pass: read this frame from the toolkit.
  ImGuiInput probe;
  deps.fallback_input = probe.begin_frame();
  deps.fallback_input.toolkit = nullptr;
  return deps.fallback_input;
}

}  // namespace quarrend::app
