/*
 * Checks how view callbacks are queued and run against off-screen targets, on a real test device
 * except for the resource store. A ViewTarget owns the textures for one view, a PaintQueue holds
 * callbacks bound to such targets, and CallbackResources carries data from the prepare steps to
 * the paints. LoggingCallback writes each step to a shared log, so tests can compare the exact
 * order. Texel readback then shows which textures each pass cleared.
 */
#include "render/paint_callback.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "support/gpu_device.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::render {
namespace {

TEST(CallbackResources, HoldsOneRecordPerTypeFoundByItsType) {
  CallbackResources resources;
  EXPECT_EQ(resources.find<int>(), nullptr);
  int& stored = resources.insert(7);
  resources.insert(std::string("text"));
  ASSERT_NE(resources.find<int>(), nullptr);
  // The same address as before shows that inserting a string did not move the stored int.
  EXPECT_EQ(resources.find<int>(), &stored);
  EXPECT_EQ(*resources.find<std::string>(), "text");
  resources.insert(9);
  EXPECT_EQ(*resources.find<int>(), 9) << "a second record of a type replaces the first";
  resources.erase<int>();
  EXPECT_EQ(resources.find<int>(), nullptr);
  // Going through const selects the const lookup, the one paint has to use. It also shows that
  // erasing the int left the string alone.
  EXPECT_NE(std::as_const(resources).find<std::string>(), nullptr);
}

TEST(ViewTarget, KeepsItsTexturesUntilTheSizeChangesAndDropsThemAtZero) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  ViewTarget target;
  EXPECT_FALSE(target.ready());
  EXPECT_EQ(target.image_id(), 0u);
  ASSERT_TRUE(target.ensure(*device, 40, 30));
  EXPECT_EQ(target.color().format(), kViewFormat);
  EXPECT_EQ(target.color().size().width, 40u);
  EXPECT_EQ(target.color().size().height, 30u);
  // The id stands in for the identity of the textures: equal ids after a later call mean nothing
  // was recreated.
  const uintptr_t first = target.image_id();
  EXPECT_NE(first, 0u);
  ASSERT_TRUE(target.ensure(*device, 40, 30));
  EXPECT_EQ(target.image_id(), first) << "an unchanged rectangle keeps its textures";
  ASSERT_TRUE(target.ensure(*device, 41, 30));
  EXPECT_EQ(target.width(), 41u);
  EXPECT_EQ(target.color().size().width, 41u);
  // One zero side is enough to refuse the size, and the textures held until then are released.
  EXPECT_FALSE(target.ensure(*device, 0, 30));
  EXPECT_FALSE(target.ready());
}

// The start lays its first frame out while its programs are built on a thread the context is lent
// to: a view's target neither waits for that thread nor gives up the textures it has.
TEST(ViewTarget, WhileTheContextIsLentElsewhereKeepsWhatItHasAndMakesNothing) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  ViewTarget target;
  ASSERT_TRUE(target.ensure(*device, 40, 30));
  const uintptr_t first = target.image_id();
  // The promise keeps the loan open for as long as the test needs it, so the calls below surely
  // run while the context is away.
  std::promise<void> release;
  std::future<void> released = release.get_future();
  // Both flags start at the value that fails, so a loan whose function never ran cannot pass.
  std::atomic<bool> held_throughout{false}, lent_there{true};
  gpu::ContextLoan loan = device->lend_context([&] {
    lent_there = device->lent_elsewhere();
    // The time limit turns a deadlock into a failure: if a call below waited for the loan, the
    // release would never come, and after 20 seconds the flag would stay false.
    held_throughout = released.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
  });
  ASSERT_TRUE(loan.lent());
  EXPECT_TRUE(device->lent_elsewhere());
  EXPECT_TRUE(target.ensure(*device, 40, 30)) << "textures of the asked size need no context";
  EXPECT_FALSE(target.ensure(*device, 50, 30));
  EXPECT_EQ(target.width(), 40u);
  EXPECT_EQ(target.image_id(), first) << "the old textures stay until new ones can be made";
  ViewTarget fresh;
  EXPECT_FALSE(fresh.ensure(*device, 50, 30));
  EXPECT_FALSE(fresh.ready());
  // Must come before the join, which would otherwise sit out the full 20 seconds. The flags are
  // read only after the join, when the borrowing thread has finished writing them.
  release.set_value();
  loan.join();
  EXPECT_TRUE(held_throughout.load()) << "a call above waited for the loan to end";
  EXPECT_FALSE(lent_there.load()) << "the borrowing thread has the context";
  EXPECT_FALSE(device->lent_elsewhere());
  // The same target that was refused during the loan gets its textures once the context is back,
  // so a refusal leaves no lasting state.
  ASSERT_TRUE(fresh.ensure(*device, 50, 30));
  EXPECT_EQ(fresh.width(), 50u);
}

// Logs its steps by name, and paints nothing: its target keeps its clear colour.
class LoggingCallback final : public PaintCallback {
 public:
  LoggingCallback(std::string name, std::vector<std::string>& log) : name_(std::move(name)), log_(&log) {}
  std::vector<gpu::CommandBuffer> prepare(const gpu::Device&, gpu::Queue&, gpu::CommandEncoder&,
                                          CallbackResources& resources) override {
    log_->push_back("prepare " + name_);
    // Whatever a callback keeps in the resources lives until the paints.
    if (resources.find<int>() == nullptr) resources.insert(0);
    // Counts prepares across all callbacks sharing these resources. Each paint logs the total,
    // which reveals whether it ran before some prepare.
    ++*resources.find<int>();
    return {};
  }
  std::vector<gpu::CommandBuffer> finish_prepare(const gpu::Device&, gpu::Queue&, gpu::CommandEncoder&,
                                                 CallbackResources&) override {
    log_->push_back("finish " + name_);
    return {};
  }
  // Resources are read-only here, and the counter is dereferenced unchecked: a prepare must have
  // run first with the same resources.
  void paint(gpu::RenderPass&, const CallbackResources& resources) const override {
    log_->push_back("paint " + name_ + " after " + std::to_string(*resources.find<int>()) + " prepares");
  }

 private:
  std::string name_;
  std::vector<std::string>* log_;
};

// Reads the whole colour texture at the target's current size, so it fits only a target not
// resized since its paint.
std::vector<uint8_t> texels_of(const gpu::Device& device, const ViewTarget& target) {
  return test::read_texture(device, target.color(), 0, {}, {target.width(), target.height(), 1});
}

TEST(PaintQueue, RunsEveryPrepareThenEveryPaintEachIntoItsOwnTarget) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  gpu::Queue queue = device->queue();
  ViewTarget a, b, unready;
  ASSERT_TRUE(a.ensure(*device, 4, 2));
  ASSERT_TRUE(b.ensure(*device, 3, 3));
  std::vector<std::string> log;
  PaintQueue paints;
  paints.push(a, std::make_unique<LoggingCallback>("a", log), {1, 0, 0, 1});
  paints.push(b, std::make_unique<LoggingCallback>("b", log), {0, 0, 1, 1});
  // This target was never given a size, so the push is ignored and none of its steps may show up
  // in the log.
  paints.push(unready, std::make_unique<LoggingCallback>("unready", log));
  EXPECT_EQ(paints.size(), 2u) << "a target without textures takes no callback";
  CallbackResources resources;
  paints.run(*device, queue, resources);
  // The steps run in phases across callbacks, not callback by callback. Both paints see 2
  // prepares, so data one callback prepares is there for all paints.
  EXPECT_EQ(log, (std::vector<std::string>{"prepare a", "prepare b", "finish a", "finish b", "paint a after 2 prepares",
                                           "paint b after 2 prepares"}));
  EXPECT_EQ(paints.size(), 0u);
  const std::vector<uint8_t> red = texels_of(*device, a), blue = texels_of(*device, b);
  // Four bytes per texel with rows packed tightly: 4 × 2 gives 32 bytes and 3 × 3 gives 36.
  ASSERT_EQ(red.size(), 4u * 2 * 4);
  ASSERT_EQ(blue.size(), 3u * 3 * 4);
  // The callbacks draw nothing, so a full red channel here and a full blue one at offset 2 below
  // can only come from each target's own clear colour.
  for (size_t i = 0; i < red.size(); i += 4) EXPECT_EQ(red[i], 255) << "red clear at texel " << i / 4;
  for (size_t i = 0; i < blue.size(); i += 4) EXPECT_EQ(blue[i + 2], 255) << "blue clear at texel " << i / 4;
  log.clear();
  paints.run(*device, queue, resources);
  EXPECT_TRUE(log.empty()) << "a run leaves the queue empty";
}

TEST(PaintQueue, AQueuedPaintOutlivesItsTargetsResize) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  gpu::Queue queue = device->queue();
  ViewTarget target;
  ASSERT_TRUE(target.ensure(*device, 2, 2));
  // Kept by value, because after the resize target.color() names the new 5 × 5 texture and the old
  // one could no longer be reached for readback.
  const gpu::Texture first = target.color();
  std::vector<std::string> log;
  PaintQueue paints;
  paints.push(target, std::make_unique<LoggingCallback>("v", log), {0, 1, 0, 1});
  ASSERT_TRUE(target.ensure(*device, 5, 5));
  CallbackResources resources;
  paints.run(*device, queue, resources);
  // One prepare, one finish and one paint: the resize neither cancelled nor repeated the queued
  // callback.
  EXPECT_EQ(log.size(), 3u);
  const std::vector<uint8_t> texels = test::read_texture(*device, first, 0, {}, {2, 2, 1});
  ASSERT_EQ(texels.size(), 16u);
  // Byte 1 is the green channel of the first texel, matching the clear colour given at the push.
  EXPECT_EQ(texels[1], 255) << "the paint went to the textures it was queued with";
}

// Only the callbacks whose target is shown where the predicate says it is hidden go; one queued
// without its area stays whatever the predicate says, and the rest run as queued.
TEST(PaintQueue, DropsUnrunOnlyTheCallbacksOfTargetsShownWhereTheyAreHidden) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  gpu::Queue queue = device->queue();
  ViewTarget covered, open, unplaced;
  ASSERT_TRUE(covered.ensure(*device, 2, 2));
  ASSERT_TRUE(open.ensure(*device, 2, 2));
  ASSERT_TRUE(unplaced.ensure(*device, 2, 2));
  std::vector<std::string> log;
  PaintQueue paints;
  paints.push(covered, std::make_unique<LoggingCallback>("covered", log), {}, ShownArea{10, 10, 20, 20});
  paints.push(open, std::make_unique<LoggingCallback>("open", log), {}, ShownArea{100, 10, 120, 20});
  paints.push(unplaced, std::make_unique<LoggingCallback>("unplaced", log));
  std::vector<float> asked;
  // The predicate returns true for hidden. The first area ends at x = 20, within 50, and goes; the
  // second ends at 120 and stays.
  const size_t dropped = paints.drop_hidden([&](const ShownArea& a) {
    asked.push_back(a.x0);
    return a.x1 <= 50;
  });
  EXPECT_EQ(dropped, 1u);
  EXPECT_EQ(asked, (std::vector<float>{10, 100})) << "the predicate sees only the areas given";
  ASSERT_EQ(paints.size(), 2u);
  CallbackResources resources;
  paints.run(*device, queue, resources);
  // The count is 2, not 3, so the dropped callback did not even prepare. The survivors keep their
  // queue order.
  EXPECT_EQ(log, (std::vector<std::string>{"prepare open", "prepare unplaced", "finish open", "finish unplaced",
                                           "paint open after 2 prepares", "paint unplaced after 2 prepares"}));
  // The run above emptied the queue, so even a predicate that hides everything finds nothing to
  // drop.
  EXPECT_EQ(paints.drop_hidden([](const ShownArea&) { return true; }), 0u) << "an empty queue drops nothing";
}

}  // namespace
}  // namespace quarrend::render
