// One window session of the editor under a private X server: its own data folder, the window and
// its application, a frame script and the steps queued on it. `run` draws frames until the window
// closes or `frame_limit` frames have passed; from the first frame `ready` answers true, `start`
// queues the session's steps and the script advances a step a frame.
#pragma once

#include <GLFW/glfw3.h>

#include <functional>
#include <string>

#include "app/app_window.hpp"
#include "app/kit/platform/window.hpp"
#include "app/quarrend_app.hpp"  // the whole application: a session drives it in a real window
#include "app/kit/widgets/widgets.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_script.hpp"
#include "support/window_steps.hpp"

namespace quarrend::test {

struct WindowSession {
  TempDir data;
  ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  WindowApp window;
  app::platform::FrameContext* frame = nullptr;
  Script script;
  WindowSteps steps{script, [this] { return frame->window.handle(); }};
  bool started = false;
  std::function<void()> every_frame;  // called once a frame after the start

  app::QuarrendApp& app() { return window.app(); }
  GLFWwindow* w() { return frame->window.handle(); }
  void close() { glfwSetWindowShouldClose(w(), GLFW_TRUE); }
  // Edits wait until no job (the views' rebuilds) shares the project, or they would be refused.
  void project_free() {
    script.then([this] { return app().project_mut() != nullptr; });
  }
  // Clicks the control named `label` where it is when the step starts.
  void click_named(std::string label, unsigned int button = 1) {
    steps.click(
        [label] {
          const auto c = app::widgets::find_named(label);
          return c ? ImVec2((c->min.x + c->max.x) * 0.5f, (c->min.y + c->max.y) * 0.5f) : ImVec2(-1, -1);
        },
        button);
  }

  bool run(FirstFrame setup, int frame_limit, const std::function<bool(int)>& ready,
           const std::function<void()>& start) {
    auto observer = [&](app::platform::FrameContext& f, int number) {
      frame = &f;
      f.repaint.request_now();
      opening_frames(app(), w(), number, setup);
      if (number > frame_limit) {
        close();
        return;
      }
      if (!started && ready(number)) {
        started = true;
        start();
      }
      if (started) {
        if (every_frame) every_frame();
        script.step();
      }
    };
    return app::platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value();
  }
};

}  // namespace quarrend::test
