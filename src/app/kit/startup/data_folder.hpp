// Seeding the per-user data folder at start: its tree of sub-folders with the built-in files
// written into it, and the built-in About text and release notes.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace quarrend::app::startup {

// Prepares the data folder and returns it (none without one): creates "brushes", "sources"
// (deleting an old "sources/vanilla" folder), "translations" with the four built-in tables
// rewritten at every start, "scripts" with the installed example scripts written only when
// missing, "schematics" with "oak_tree.bp" written only when missing, then "constraints",
// "node_groups" and "layers". Every failure is skipped silently and the next step runs. Called
// once per process, before anything reads the folder.
std::optional<std::filesystem::path> init_app_dirs();

// Creates the scripts folder and writes each installed example script whose name is free there;
// a file of that name, even an edited one, is left as it is. Best effort, as above.
void install_example_scripts(const std::filesystem::path& scripts);

// The built-in About text or release notes for a language code: "{code}.md" if it exists and is
// valid UTF-8, else "en.md", else the empty text.
std::string load_about(std::string_view language);
std::string load_changelog(std::string_view language);

}  // namespace quarrend::app::startup
