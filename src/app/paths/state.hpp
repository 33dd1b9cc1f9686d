// The path tools' state (rivers and curves): empty until those tools arrive. The views already
// call the application's path entry points (`handle_path_input`, `draw_path_overlay`), which
// change nothing yet; the tools' fields, model and drawing go in this folder.
#pragma once

namespace quarrend::app {

struct PathsState {};

}  // namespace quarrend::app
