// The one box at a time: its child started, its answer handed over by the frame that finds it
// ended.
#include "app/kit/native_dialog/box_runner.hpp"

#include <utility>

#include "core/platform/log.hpp"

namespace quarrend::app::native_dialog {

BoxRunner::BoxRunner(std::function<void()> wake) : wake_(std::move(wake)) {}

BoxRunner::~BoxRunner() { close(); }

bool BoxRunner::start(const std::vector<std::string>& argv, std::function<void(const ChildOutput&)> answer,
                      const std::function<void()>& cancelled) {
  if (child_) {
    core::log::info("[dialog] a box is already open; another was not shown");
    return false;
  }
  if (!display_available()) {
    cancelled();
    return true;
  }
  child_ = RunningChild::start(argv, wake_);
  if (!child_) {
    cancelled();
    return true;
  }
  answer_ = std::move(answer);
  return true;
}

bool BoxRunner::pick_paths(const std::vector<std::string>& argv, PathsAnswer then) {
  return start(
      argv, [then](const ChildOutput& got) { then(paths_answer(got)); }, [&then] { then({}); });
}

bool BoxRunner::ask(const std::string& title, const std::string& body, const std::vector<std::string>& buttons,
                    BoxLevel level, ButtonAnswer then) {
  if (buttons.empty() && !child_) {
    then(std::nullopt);
    return true;
  }
  return start(
      ask_args(title, body, buttons, level),
      [then, buttons](const ChildOutput& got) { then(button_answer(got, buttons)); },
      [&then] { then(std::nullopt); });
}

void BoxRunner::step() {
  if (!child_ || !child_->ended()) return;
  std::optional<ChildOutput> got = child_->take();
  child_.reset();
  // The callback may open the next box.
  std::function<void(const ChildOutput&)> answer = std::exchange(answer_, nullptr);
  if (answer && got) answer(*got);
}

void BoxRunner::close() {
  answer_ = nullptr;
  child_.reset();
}

}  // namespace quarrend::app::native_dialog
