// The context alone, as the window hands it to a feature, for tests of a feature that takes its own
// state and the context: a fresh data folder, the GUI without backend (for what draws), English
// texts, fake services and a small flat map. Builds no application, so a test that only needs this
// neither waits for the start nor rebuilds when the application's own record changes.
#pragma once

#include <cstdint>
#include <memory>

#include "app/kit/shell/app_context.hpp"
#include "support/fake_app_host.hpp"
#include "support/gui_harness.hpp"
#include "support/small_map.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::test {

struct ContextFixture {
  explicit ContextFixture(uint64_t width = 64, uint64_t depth = 64, float level = 64.0f) {
    english_context(ctx, flat_project(width, depth, level));
    ctx.services = services;
  }

  TempDir data;
  ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  HeadlessGui gui;
  std::shared_ptr<FakeServices> services = std::make_shared<FakeServices>();
  app::AppContext ctx;
};

}  // namespace quarrend::test
