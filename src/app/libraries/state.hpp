// The libraries' state (schematic, layer and brush libraries): empty until those windows arrive.
// The menus and commands already call the application's library entry points (`open_library`,
// `open_layer_library`, `import_schematics_to_library`), which change nothing yet; the windows'
// fields, model and drawing go in this folder.
#pragma once

namespace quarrend::app {

struct LibrariesState {};

}  // namespace quarrend::app
