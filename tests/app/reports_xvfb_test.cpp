// Usage reports from the real window under a private X server, to a loopback server: the window's
// start sends its launch event, and an error its GPU device raises sends one warning naming it.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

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

}  // namespace
}  // namespace quarrend::app
