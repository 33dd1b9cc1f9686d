#include "io/project_file/slot_queue.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "core/store/dense_planes.hpp"
#include "io/project_file/container.hpp"
#include "io/project_file/region_slot.hpp"
#include "support/result_matchers.hpp"
#include "varied_project.hpp"

namespace quarrend::io {
namespace {

using test::HasMessage;
using test::IsOk;

using test_projects::varied;

// Every slot of the six regions, the regions in reverse order: the queue follows the list it is
// given, not the file's order.
std::vector<RegionSlotRef> every_slot_backwards() {
  std::vector<RegionSlotRef> slots;
  for (int64_t region = 5; region >= 0; --region) {
    for (uint64_t plane = 0; plane < kPlanesPerRegion; ++plane) {
      slots.push_back({plane, static_cast<uint64_t>(region % 3), static_cast<uint64_t>(region / 3)});
    }
  }
  return slots;
}

TEST(SlotQueue, WritesEverySlotInOrderWithItsOwnBytesNeverMoreThanTheWindowAhead) {
  const core::TerrainProject project = varied();
  const std::vector<RegionSlotRef> slots = every_slot_backwards();
  for (const uint64_t window : {uint64_t{1}, uint64_t{3}, uint64_t{500}}) {
    SCOPED_TRACE(window);
    std::atomic<uint64_t> taken{0};
    std::vector<uint64_t> order;
    std::vector<Bytes> written;
    ASSERT_THAT(encode_slots_in_order(
                    project, slots.size(), window,
                    [&](uint64_t k) {
                      taken.fetch_add(1);
                      return slots[k];
                    },
                    [&](uint64_t k, Bytes& bytes) -> Status {
                      // Slots before k are written; the workers may have taken at most a window more.
                      EXPECT_LE(taken.load(), k + window) << "slot " << k;
                      order.push_back(k);
                      written.push_back(std::move(bytes));
                      return ok();
                    }),
                IsOk());
    ASSERT_EQ(order.size(), slots.size());
    for (uint64_t k = 0; k < slots.size(); ++k) {
      EXPECT_EQ(order[k], k);
      EXPECT_EQ(written[k], compress_region_slot(project, slots[k].plane, slots[k].rx, slots[k].rz).value())
          << "slot " << k;
    }
  }
}

TEST(SlotQueue, TheFirstFailingWriteStopsTheRest) {
  const core::TerrainProject project = varied();
  const std::vector<RegionSlotRef> slots = every_slot_backwards();
  std::vector<uint64_t> order;
  const Status status = encode_slots_in_order(
      project, slots.size(), 4, [&](uint64_t k) { return slots[k]; },
      [&](uint64_t k, Bytes&) -> Status {
        order.push_back(k);
        if (k == 7) return Error::other("disk gone at slot 7");
        return ok();
      });
  EXPECT_THAT(status, HasMessage("disk gone at slot 7"));
  EXPECT_EQ(order, (std::vector<uint64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(SlotQueue, NoSlotsWriteNothing) {
  const core::TerrainProject project = varied();
  bool called = false;
  EXPECT_THAT(encode_slots_in_order(
                  project, 0, 4, [](uint64_t) { return RegionSlotRef{}; },
                  [&](uint64_t, Bytes&) -> Status {
                    called = true;
                    return ok();
                  }),
              IsOk());
  EXPECT_FALSE(called);
}

}  // namespace
}  // namespace quarrend::io
