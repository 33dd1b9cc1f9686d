// What the export windows share beyond the project dialogs' widgets: the folder their pickers
// start in when no destination is chosen yet.
#pragma once

#include <filesystem>

namespace quarrend::app::files_export {

// The parent of the fixed folder "/src", which is "/"; "." should it have none.
std::filesystem::path project_root();

}  // namespace quarrend::app::files_export
