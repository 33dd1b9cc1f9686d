/*
 * Pins the adapter text, the recording of one adapter with its ids, and the one-second limit on
 * refreshes. The recorded adapter, the ids and the last refresh time outlive a single call, so the
 * tests expect to be the first in the process to set them.
 */
#include "render/vram.hpp"

#include <gtest/gtest.h>

namespace quarrend::vram {
namespace {

TEST(Vram, DescriptionNamesBackendAndDeviceType) {
  struct Case {
    render::gpu::DeviceType type;
    const char* text;
  };
  const Case cases[] = {{render::gpu::DeviceType::Cpu, "llvmpipe (OpenGL, Cpu)"},
                        {render::gpu::DeviceType::DiscreteGpu, "llvmpipe (OpenGL, DiscreteGpu)"},
                        {render::gpu::DeviceType::IntegratedGpu, "llvmpipe (OpenGL, IntegratedGpu)"},
                        {render::gpu::DeviceType::VirtualGpu, "llvmpipe (OpenGL, VirtualGpu)"},
                        {render::gpu::DeviceType::Other, "llvmpipe (OpenGL, Other)"}};
  for (const Case& c : cases) {
    render::gpu::AdapterInfo info;
    info.name = "llvmpipe";
    info.device_type = c.type;
    EXPECT_EQ(describe(info), c.text);
  }
}

TEST(Vram, InitRecordsTheFirstAdapterOnlyWithNoMeasuredSize) {
  render::gpu::AdapterInfo first;
  first.name = "first";
  first.vendor_id = 0x10de;
  first.device_id = 7;
  render::gpu::AdapterInfo second;
  second.name = "second";
  init(first);
  // The second call must leave both records as they are: the description stays "first" and the ids
  // stay those of the first adapter.
  init(second);
  ASSERT_NE(ADAPTER.get(), nullptr);
  EXPECT_EQ(ADAPTER.get()->description, "first (OpenGL, Other)");
  EXPECT_EQ(ADAPTER.get()->memory_bytes, 0u);
  ASSERT_NE(IDS.get(), nullptr);
  EXPECT_EQ(IDS.get()->vendor_id, 0x10deu);
  EXPECT_EQ(IDS.get()->device_id, 7u);
}

TEST(Vram, RefreshRunsAtMostOncePerSecond) {
  const auto start = std::chrono::steady_clock::time_point{std::chrono::hours(5)};
  using std::chrono::milliseconds;
  struct Case {
    milliseconds at;
    uint64_t last;
  };
  // The first call fixes the start and stores at least 1.
  const Case cases[] = {{milliseconds(0), 1}, {milliseconds(500), 1}, {milliseconds(1000), 1},
                        {milliseconds(1001), 1001}, {milliseconds(2000), 1001}, {milliseconds(2500), 2500}};
  for (const Case& c : cases) {
    refresh(start + c.at);
    EXPECT_EQ(LAST_REFRESH_MS.load(), c.last) << c.at.count();
  }
}

}  // namespace
}  // namespace quarrend::vram
