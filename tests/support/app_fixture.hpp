// The application built headless for tests: a fresh data folder, the GUI without backend, a fake
// host and fake services; `frame` runs one `ui` pass inside an ImGui frame.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "app/kit/settings/settings_file.hpp"
#include "app/quarrend_app.hpp"  // the whole application: its tests drive the frame, dialogs and jobs together
#include "core/store/residency.hpp"
#include "support/fake_app_host.hpp"
#include "support/gui_harness.hpp"
#include "support/height_step.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::test {

struct AppFixture {
  // `gpu`: a render state (a surfaceless device, see gpu_device.hpp) for the app to draw with.
  explicit AppFixture(std::vector<std::string> args = {"quarrend"},
                      std::optional<render::RenderState> gpu = std::nullopt,
                      const std::function<void()>& before_make = {}) {
    // What the program's start does before it builds the application (seeding the data folder),
    // run in the fixture's fresh data folder.
    if (before_make) before_make();
    // A paging fault is kept for the frame to show; one left by an earlier test in this process
    // is not this application's.
    core::residency::testing::reset();
    services = std::make_shared<FakeServices>();
    app = app::QuarrendApp::make(app::CreationContext{host, services, std::move(args), std::move(gpu), &make_trace});
    // The automatic update check of the start asks the tests' unreachable host; its failure is
    // taken before the first frame, so what the frames show never depends on its timing.
    for (int i = 0; i < 2500 && app->update_ui.check_rx; ++i) {
      (void)app->update_ui.poll();
      if (app->update_ui.check_rx) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  void frame() {
    gui.new_frame();
    app->ui(host);
    gui.end_frame();
    host.frame_input = app::InputFrame{};
  }
  // Runs frames until `done` holds, at most about five seconds.
  template <class F>
  bool frames_until(F done) {
    for (int i = 0; i < 2500; ++i) {
      frame();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }
  // The data folder, with every settings file the application asked to save so far written.
  std::filesystem::path data_folder() const {
    app::settings_file::flush();
    return data.path() / "Quarrend";
  }

  TempDir data;
  ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  HeadlessGui gui;
  FakeHost host{gui.textures()};
  std::shared_ptr<FakeServices> services;
  std::vector<int> make_trace;
  std::unique_ptr<app::QuarrendApp> app;
};

}  // namespace quarrend::test
