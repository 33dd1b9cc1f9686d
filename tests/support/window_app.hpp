// The application built in the real window's frame loop with fake services, and reachable from
// the loop's observer.
#pragma once

#include <memory>

#include "app/app_window.hpp"
#include "app/quarrend_app.hpp"  // the whole application, as the real window's frame loop runs it
#include "support/fake_app_host.hpp"

namespace quarrend::test {

struct WindowApp {
  std::shared_ptr<FakeServices> services = std::make_shared<FakeServices>();
  app::QuarrendFrameApp* frame_app = nullptr;  // set once the loop has built it

  app::platform::CreateApp create() {
    return [this](app::platform::FrameContext& frame) -> std::unique_ptr<app::platform::FrameApp> {
      auto made = std::make_unique<app::QuarrendFrameApp>(frame, services, std::vector<std::string>{"quarrend"});
      frame_app = made.get();
      return made;
    };
  }
  // Valid only while the loop runs: the loop destroys the application when it ends, so a test
  // copies what it checks afterwards inside one of its steps.
  app::QuarrendApp& app() { return frame_app->app(); }
};

// Brings `tab` to the front of the dock leaf that holds it (nothing when it is not docked).
inline void activate_tab(app::QuarrendApp& app, app::Tab tab) {
  if (!app.dock_area.dock) return;
  const auto at = app.dock_area.dock->find(tab);
  if (!at) return;
  if (app::dock::Tree* tree = app.dock_area.dock->tree(at->surface)) {
    if (app::dock::Leaf* leaf = tree->leaf(at->node)) leaf->active = at->tab;
  }
}

}  // namespace quarrend::test
