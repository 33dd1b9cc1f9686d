// The desktop's boxes shown beside the frames: a request starts the box's zenity child and returns
// at once, and the answer reaches the request's callback in a later frame, so the window goes on
// drawing (and answering the agent) while the user picks a file.
//
//   BoxRunner boxes([] { wake_the_window(); });
//   boxes.pick_paths(open_args("Open", filters, false), [&](std::vector<path> chosen) { ... });
//   ... once a frame: boxes.step();   // runs the callback in the frame that finds the box closed
//
// One box at a time, as a modal box is: a request while one is open is refused (false, and its
// callback never runs). Without a display, or when zenity cannot be started, the callback runs at
// once with the cancelled answer, as the blocking functions of native_dialog.hpp answer then.
// Closing the runner (or `close`) ends the box's child and drops its answer.
//
// UI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/native_dialog/native_dialog.hpp"
#include "app/kit/native_dialog/running_child.hpp"

namespace quarrend::app::native_dialog {

class BoxRunner {
 public:
  using PathsAnswer = std::function<void(std::vector<std::filesystem::path>)>;
  using ButtonAnswer = std::function<void(std::optional<size_t>)>;

  // `wake` (may be empty) is called from a reader's thread when a box closes, so that an idle
  // window draws the frame that hands its answer over.
  explicit BoxRunner(std::function<void()> wake = {});
  ~BoxRunner();

  // A file or folder picker of open_args, save_args or folder_args: `then` gets the chosen paths
  // (empty when cancelled).
  bool pick_paths(const std::vector<std::string>& argv, PathsAnswer then);
  // A question box of ask_args: `then` gets the index of the button clicked (none when closed).
  bool ask(const std::string& title, const std::string& body, const std::vector<std::string>& buttons,
           BoxLevel level, ButtonAnswer then);

  // A box is up (its answer not yet handed over).
  bool open() const { return child_ != nullptr; }
  // Hands the answer of a box that has closed to its callback; nothing while it is up.
  void step();
  // Ends an open box's child and drops its answer.
  void close();

 private:
  bool start(const std::vector<std::string>& argv, std::function<void(const ChildOutput&)> answer,
             const std::function<void()>& cancelled);

  std::function<void()> wake_;
  std::unique_ptr<RunningChild> child_;
  std::function<void(const ChildOutput&)> answer_;
};

}  // namespace quarrend::app::native_dialog
