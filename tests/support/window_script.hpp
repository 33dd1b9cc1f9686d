// A scripted session over the real window's frame loop: each action is called once a frame until
// it answers true, then the next one starts. Window tests queue pointer and key events and checks
// with it from their frame observer and call `step` once a frame.
#pragma once

#include <deque>
#include <functional>
#include <memory>

namespace quarrend::test {

class Script {
 public:
  using Action = std::function<bool()>;
  void then(Action a) { actions_.push_back(std::move(a)); }
  // `frames` frames that only wait.
  void wait(int frames) {
    auto left = std::make_shared<int>(frames);
    then([left] { return --*left <= 0; });
  }
  bool done() const { return actions_.empty(); }
  void step() {
    if (!actions_.empty() && actions_.front()()) actions_.pop_front();
  }

 private:
  std::deque<Action> actions_;
};

}  // namespace quarrend::test
