// One idle frame of the application (no job, no dialog, no input) against an empty ImGui frame of
// the same headless context, in the same run.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/quarrend_app.hpp"
#include "support/fake_app_host.hpp"
#include "support/gui_harness.hpp"
#include "support/temp_dir.hpp"

namespace {

using namespace quarrend;

struct Setup {
  test::TempDir data;
  test::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  test::HeadlessGui gui;
  test::FakeHost host{gui.textures()};
  std::unique_ptr<app::QuarrendApp> app =
      app::QuarrendApp::make(app::CreationContext{host, std::make_shared<test::FakeServices>(), {"quarrend"}, std::nullopt, nullptr});
};

Setup& setup() {
  static Setup s;
  return s;
}

void BM_EmptyImGuiFrame(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    s.gui.new_frame();
    s.gui.end_frame();
  }
}
BENCHMARK(BM_EmptyImGuiFrame);

void BM_IdleUiPass(benchmark::State& state) {
  Setup& s = setup();
  for (auto _ : state) {
    s.gui.new_frame();
    s.app->ui(s.host);
    s.gui.end_frame();
  }
}
BENCHMARK(BM_IdleUiPass);

}  // namespace
