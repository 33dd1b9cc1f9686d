// Usage reports from the real window under a private X server, to a loopback server: the window's
// start sends its launch event, and an error its GPU device raises or a failed read of the map's
// paging scratch file sends one warning naming it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/store/residency.hpp"
#include "render/gpu/gpu_error.hpp"
#include "support/stats_stub.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

TEST(ReportsXvfb, AnErrorOfTheWindowsGpuDeviceSendsOneWarning) {
  test::StatsStub stub;
  ASSERT_TRUE(stub.ready());
  test::ScopedEnv on("QUARREND_NO_TELEMETRY", std::nullopt);
  test::ScopedEnv dnt("DO_NOT_TRACK", std::nullopt);
  render::gpu_error::reset_for_tests();

  test::WindowSession s;
  const auto ready = [&](int number) { return number > 5; };
  const auto start = [&] {
    s.script.then([&] {
      // A write past the end of a four-byte buffer: the device refuses it as a real misuse would.
      render::RenderState& state = *s.app().render_state;
      const render::gpu::Buffer probe = state.device.create_buffer({"probe", 4, render::gpu::BufferUsage::CopyDst});
      const std::array<uint8_t, 8> bytes{};
      state.queue.write_buffer(probe, 0, bytes);
      return true;
    });
    s.script.then([&] { return !stub.events("app-warning").empty(); });
    s.script.wait(10);  // a second warning would have come by now
    s.script.then([&] {
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 600, ready, start));
  EXPECT_TRUE(s.script.done()) << "the warning arrived while the window ran";
  const auto warnings = stub.events("app-warning");
  ASSERT_EQ(warnings.size(), 1u);
  const nlohmann::json d = warnings[0].json()["payload"]["data"];
  EXPECT_EQ(d["thread"], "render");
  EXPECT_EQ(d["location"], "render::gpu::Device uncaptured-error callback");
  EXPECT_EQ(d["reason"].get<std::string>().rfind("non-fatal GPU error: write_buffer to \"probe\": ", 0), 0u) << d;
  EXPECT_EQ(stub.events("app-launch").size(), 1u) << "the window's start reported itself once";
  render::gpu_error::reset_for_tests();
}

// This process's paging scratch files in the temporary folder.
std::vector<std::filesystem::path> own_scratch_files() {
  const std::string prefix = "quarrend_paging_" + std::to_string(::getpid()) + "_";
  std::vector<std::filesystem::path> out;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path(), ec)) {
    if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path());
  }
  return out;
}

TEST(ReportsXvfb, APagingFaultInTheWindowSendsOneWarning) {
  test::StatsStub stub;
  ASSERT_TRUE(stub.ready());
  test::ScopedEnv on("QUARREND_NO_TELEMETRY", std::nullopt);
  test::ScopedEnv dnt("DO_NOT_TRACK", std::nullopt);
  core::residency::testing::reset();
  const std::vector<std::filesystem::path> scratch_before = own_scratch_files();

  test::WindowSession s;
  bool paged = false;
  const auto ready = [&](int number) { return number > 5; };
  const auto start = [&] {
    s.project_free();
    s.script.then([&] {
      // The map's planes paged out to a scratch file under a tiny budget, then the file cut short
      // behind the store's back: the next read of a paged-out tile fails.
      // A job may take a share of the map between the step that waited for it and this one: this
      // step waits for the map itself.
      core::TerrainProject* p = s.app().project_mut();
      if (p == nullptr) return false;
      if (p->maybe_enable_paging(1u << 20).has_value()) return true;
      for (const std::filesystem::path& f : own_scratch_files()) {
        if (std::find(scratch_before.begin(), scratch_before.end(), f) != scratch_before.end()) continue;
        std::error_code ec;
        std::filesystem::resize_file(f, 0, ec);
        paged = paged || !ec;
      }
      s.app().renderer.mark_all_dirty();
      return true;
    });
    s.script.then([&] { return !paged || !stub.events("app-warning").empty(); });
    s.script.wait(10);
    s.script.then([&] {
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({.front_tab = Tab::View3D}, 900, ready, start));
  ASSERT_TRUE(paged) << "the planes went to a scratch file, which was cut short";
  const auto warnings = stub.events("app-warning");
  ASSERT_EQ(warnings.size(), 1u);
  const nlohmann::json d = warnings[0].json()["payload"]["data"];
  EXPECT_EQ(d["thread"], "paging");
  EXPECT_EQ(d["reason"].get<std::string>().rfind("non-fatal paging error: ", 0), 0u) << d;
  core::residency::testing::reset();
}

}  // namespace
}  // namespace quarrend::app
