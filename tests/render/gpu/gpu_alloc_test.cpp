/*
 * Exercises the growth of GPU buffers on test devices whose budget or buffer limit is lowered
 * until creations are refused. grow updates the caller's buffer and capacity in place and returns
 * how many elements can be drawn from them. It tries a power of two first and then the exact
 * count, so one call can log two refusals. The refusal and error flags are process-wide and are
 * reset by the fixture before each test that uses a device.
 */
#include "render/gpu/gpu_alloc.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render/gpu/gpu_state_fixture.hpp"
#include "support/gpu_device.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::render {
namespace {

using testing::HasSubstr;

struct GpuAllocGrow : GpuErrorTest {
  gpu::Device open(std::optional<uint64_t> budget, std::optional<uint64_t> max_buffer = std::nullopt) {
    gpu::DeviceDescriptor d;
    d.allocation_budget = budget;
    d.max_buffer_size = max_buffer;
    auto device = test::open_test_device(d);
    EXPECT_THAT(device, test::IsOk());
    // Connects the device to gpu_error, so an error that no scope catches shows up in RAISED and
    // in the log.
    gpu_error::install(*device);
    return *device;
  }
};

TEST_F(GpuAllocGrow, NoGrowthWhenTheCapacitySuffices) {
  gpu::Device device = open(std::nullopt);
  gpu::Buffer buffer;
  uint64_t capacity = 4;
  EXPECT_EQ(gpu_alloc::grow(device, buffer, capacity, 4, 36, "voxel_instances"), 4u);
  // The capacity alone decides: the buffer handle is empty, and still nothing is created.
  EXPECT_FALSE(buffer);
  EXPECT_EQ(capacity, 4u);
}

TEST_F(GpuAllocGrow, GrowsToAPowerOfTwoWithTheCallersLabelAndUsages) {
  gpu::Device device = open(std::nullopt);
  gpu::Buffer buffer;
  uint64_t capacity = 0;
  EXPECT_EQ(gpu_alloc::grow(device, buffer, capacity, 1, 36, "voxel_instances"), 1u);
  EXPECT_EQ(capacity, 1u);
  EXPECT_EQ(buffer.size(), 36u);
  // The result is the count asked for, 5, while the capacity becomes the next power of two, 8, and
  // the buffer 8 × 36 = 288 bytes.
  EXPECT_EQ(gpu_alloc::grow(device, buffer, capacity, 5, 36, "voxel_instances"), 5u);
  EXPECT_EQ(capacity, 8u);
  EXPECT_EQ(buffer.size(), 8u * 36);
  EXPECT_EQ(buffer.label(), "voxel_instances");
  EXPECT_EQ(buffer.usage(), gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst);
  EXPECT_FALSE(gpu_alloc::REFUSED.load());
}

TEST_F(GpuAllocGrow, WhenThePowerOfTwoIsRefusedTheExactCountIsTried) {
  // 8 × 36 bytes do not fit the budget, 5 × 36 do.
  gpu::Device device = open(uint64_t{5 * 36 + 4});
  gpu::Buffer buffer;
  uint64_t capacity = 0;
  // The budget is 184 bytes: 8 × 36 = 288 is refused, 5 × 36 = 180 fits.
  EXPECT_EQ(gpu_alloc::grow(device, buffer, capacity, 5, 36, "voxel_instances"), 5u);
  EXPECT_EQ(capacity, 5u);
  EXPECT_TRUE(gpu_alloc::REFUSED.load());
  // One line for the power of two. The second attempt succeeds and logs nothing.
  EXPECT_EQ(count(log(), "[gpu_alloc] refus : OutOfMemory"), 1u);
  // The refusal was caught by grow's own scopes, so it does not count as an uncaptured error.
  EXPECT_FALSE(gpu_error::RAISED.load());
}

TEST_F(GpuAllocGrow, InsideTheScopesARefusalIsLoggedWhileOutsideItReachesTheHandlerOnce) {
  gpu::Device device = open(uint64_t{1000});
  gpu::Buffer buffer;
  uint64_t capacity = 2;
  // Both 128 × 32 = 4096 and 100 × 32 = 3200 bytes exceed the budget of 1000. The old capacity of
  // 2 is returned and kept, so the caller goes on with what it had.
  EXPECT_EQ(gpu_alloc::grow(device, buffer, capacity, 100, 32, "billboard_instances"), 2u);
  EXPECT_EQ(capacity, 2u);
  EXPECT_FALSE(buffer);
  EXPECT_TRUE(gpu_alloc::REFUSED.load());
  EXPECT_EQ(count(log(), "[gpu_alloc] refus : OutOfMemory"), 2u);
  EXPECT_FALSE(gpu_error::RAISED.load());
  // The same creation outside any scope.
  (void)device.create_buffer({"billboard_instances", 128 * 32, gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst, false});
  (void)device.create_buffer({"billboard_instances", 128 * 32, gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst, false});
  // Two creations failed, but only the first uncaptured error is logged.
  EXPECT_EQ(count(log(), "[gpu] uncaptured error: "), 1u);
  EXPECT_THAT(log(), HasSubstr("[gpu] uncaptured error: " + *gpu_error::cause()));
  EXPECT_THAT(*gpu_error::cause(), HasSubstr("out of memory"));
}

TEST_F(GpuAllocGrow, ElementsLargerThanTheBufferLimitAreRefusedAsTooLarge) {
  gpu::Device device = open(std::nullopt, uint64_t{64});
  gpu::Buffer buffer;
  uint64_t capacity = 0;
  // A single element of 100 bytes is over the limit of 64, so neither 4 nor 3 elements are
  // possible and nothing can be drawn.
  EXPECT_EQ(gpu_alloc::grow(device, buffer, capacity, 3, 100, "snapshot_instances"), 0u);
  EXPECT_EQ(capacity, 0u);
  EXPECT_EQ(count(log(), "[gpu_alloc] refus : TooLarge"), 2u);
  // A count capped by the limit: 64 / 8 = 8 elements at most.
  EXPECT_EQ(gpu_alloc::grow(device, buffer, capacity, 20, 8, "snapshot_instances"), 8u);
  EXPECT_EQ(capacity, 8u);
}

TEST(GpuAllocReady, NotReadyCountsAsNoResultAndReadyPassesTheError) {
  // The outer optional says whether the scope has answered, the inner one whether it caught an
  // error. Not ready must stay apart from ready without an error.
  EXPECT_EQ(gpu_alloc::ready({false, gpu::GpuError{}}), std::nullopt);
  auto result = gpu_alloc::ready({true, gpu::GpuError{gpu::ErrorFilter::OutOfMemory, "x"}});
  ASSERT_TRUE(result.has_value());
  ASSERT_TRUE(result->has_value());
  EXPECT_EQ((*result)->message, "x");
  EXPECT_EQ(gpu_alloc::name(gpu_alloc::AllocError::TooLarge), "TooLarge");
}

}  // namespace
}  // namespace quarrend::render
