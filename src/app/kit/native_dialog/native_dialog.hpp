// The desktop's own file pickers and message boxes, run as a zenity child process: the arguments
// are a vector handed to the program directly, never a command line a shell reads, so a title, a
// text or a path reaches zenity as one argument whatever it holds.
//
// The functions below block until the box is closed; `BoxRunner` (box_runner.hpp) shows the same
// boxes without holding the window's frames. Without a display (neither DISPLAY nor
// WAYLAND_DISPLAY set) or without zenity, nothing is shown and the answer is "cancelled".
// UI thread only (the boxes are modal).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/native_dialog/running_child.hpp"

namespace quarrend::app::native_dialog {

// One filter of a file picker: its label and extensions without the dot.
struct FileFilter {
  std::string label;
  std::vector<std::string> extensions;
};

enum class BoxLevel : uint8_t { Info, Warning, Error };

// Runs argv (argv[0] looked up on PATH) with standard input empty and standard error discarded;
// none when it could not be started.
std::optional<ChildOutput> run_child(const std::vector<std::string>& argv);

// Whether a graphical session is there to show a box on.
bool display_available();

// What a picker's child printed, read as the chosen paths: one per line, empty lines skipped;
// nothing unless it ended with status 0.
std::vector<std::filesystem::path> paths_answer(const ChildOutput& got);
// What a question box's child printed, read as the index of the button clicked; none when the box
// was closed without one.
std::optional<size_t> button_answer(const ChildOutput& got, const std::vector<std::string>& buttons);

// The argument vectors, for the tests and for the functions below.
std::vector<std::string> open_args(const std::string& title, const std::vector<FileFilter>& filters,
                                   bool multiple);
std::vector<std::string> save_args(const std::string& title, const std::vector<FileFilter>& filters,
                                   const std::string& proposed_name, const std::filesystem::path& start_folder);
std::vector<std::string> folder_args(const std::string& title, const std::filesystem::path& start_folder);
// A message box with its one OK button.
std::vector<std::string> message_args(const std::string& title, const std::string& body, BoxLevel level);
std::vector<std::string> ask_args(const std::string& title, const std::string& body,
                                  const std::vector<std::string>& buttons, BoxLevel level);

std::optional<std::filesystem::path> pick_open_file(const std::string& title,
                                                    const std::vector<FileFilter>& filters);
// Several files; empty when cancelled.
std::vector<std::filesystem::path> pick_open_files(const std::string& title,
                                                   const std::vector<FileFilter>& filters);
std::optional<std::filesystem::path> pick_save_file(const std::string& title,
                                                    const std::vector<FileFilter>& filters,
                                                    const std::string& proposed_name,
                                                    const std::filesystem::path& start_folder);
std::optional<std::filesystem::path> pick_folder(const std::string& title, const std::filesystem::path& start_folder);
// Shows a message with an OK button and waits until it is dismissed; false when it could not be
// shown.
bool show_message(const std::string& title, const std::string& body, BoxLevel level);
// A box with one or two buttons of its own: the index of the button clicked, none when the box
// was closed without one (or could not be shown).
std::optional<size_t> ask(const std::string& title, const std::string& body, const std::vector<std::string>& buttons,
                          BoxLevel level);

}  // namespace quarrend::app::native_dialog
