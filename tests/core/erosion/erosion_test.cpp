#include "core/erosion/erosion.hpp"

#include <gtest/gtest.h>
#include <tbb/parallel_for.h>
#include <tbb/task_arena.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "core/erosion/wander_field.hpp"
#include "core/field/field_util.hpp"
#include "core/noise.hpp"
#include "support/peak_alloc.hpp"  // the one source of core_tests that includes it

namespace quarrend::core::erosion {
namespace {

// Hills between about 40 and 120 with valleys under a water level of 62.
std::vector<float> hills(size_t w, size_t h, uint32_t seed) {
  std::vector<float> v(w * h);
  for (size_t z = 0; z < h; ++z) {
    for (size_t x = 0; x < w; ++x) {
      const float fx = static_cast<float>(x), fz = static_cast<float>(z);
      v[x + z * w] = 40.0f + 60.0f * noise::simplex_seeded(seed, fx * 0.01f, fz * 0.01f) +
                     20.0f * noise::simplex_seeded(seed + 1, fx * 0.05f, fz * 0.05f);
    }
  }
  return v;
}

ErosionParams busy() {
  ErosionParams p;
  p.strength = 0.8f;
  p.smoothing = 0.3f;
  p.concavity = 0.5f;
  p.deposition = 0.4f;
  p.water_level = 62.0f;
  return p;
}

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(Erode, ReturnsUnusableGridsUnchanged) {
  const std::vector<float> narrow(200, 5.0f);
  EXPECT_EQ(erode(narrow, 2, 100, busy()), narrow);
  std::vector<float> short_list = hills(10, 10, 1);
  short_list.pop_back();
  EXPECT_EQ(erode(short_list, 10, 10, busy()), short_list);
  std::vector<float> long_list = hills(10, 11, 1);
  const std::optional<std::vector<float>> out = erode(long_list, 10, 10, busy());
  ASSERT_TRUE(out);
  EXPECT_EQ(out->size(), 100u);
}

TEST(Erode, WithoutStrengthOrSmoothingReturnsTheCopyAtOnce) {
  const std::vector<float> in = hills(40, 30, 2);
  std::atomic<uint64_t> progress{0};
  ErosionParams p = busy();
  p.strength = 0.0f;
  p.smoothing = -1.0f;
  EXPECT_EQ(erode(in, 40, 30, p, &progress), in);
  EXPECT_EQ(progress.load(), 0u);
}

TEST(Erode, WithoutStrengthOnlySmooths) {
  const size_t w = 40, h = 30;
  const std::vector<float> in = hills(w, h, 3);
  ErosionParams p = busy();
  p.strength = 0.0f;
  p.deposition = 0.0f;
  std::vector<float> want = in;
  const float k = 0.8f * p.smoothing;
  for (uint64_t pass = 0; pass < kPasses; ++pass) {
    for (int round = 0; round < 2; ++round) {
      const std::vector<float> b = nodes::box_blur(want, w, h, 1);
      for (size_t i = 0; i < want.size(); ++i) want[i] = (b[i] - want[i]) * k + want[i];
    }
  }
  const std::optional<std::vector<float>> out = erode(in, w, h, p);
  ASSERT_TRUE(out);
  EXPECT_TRUE(same_bits(*out, want));
}

TEST(Erode, LeavesFlatGroundAndSubmergedGroundAlone) {
  ErosionParams p = busy();
  p.smoothing = 0.0f;
  p.deposition = 0.0f;
  const std::vector<float> flat(32 * 32, 80.0f);
  EXPECT_EQ(erode(flat, 32, 32, p), flat);
  // Everything at or below the water level: nothing is cut, and with nothing cut the deposition
  // sweep only rounds, never lifting a cell above the water level.
  std::vector<float> sea(32 * 32);
  for (size_t i = 0; i < sea.size(); ++i) sea[i] = 31.0f + static_cast<float>(i % 32);
  EXPECT_EQ(erode(sea, 32, 32, p), sea);
  p.deposition = 1.0f;
  const std::optional<std::vector<float>> out = erode(sea, 32, 32, p);
  ASSERT_TRUE(out);
  for (size_t i = 0; i < sea.size(); ++i) {
    EXPECT_NEAR((*out)[i], sea[i], 1e-3f);
    EXPECT_LE((*out)[i], p.water_level);
  }
}

TEST(Erode, CutsValleysWithoutRaisingTheTerrainOverall) {
  const size_t w = 128, h = 128;
  const std::vector<float> in = hills(w, h, 4);
  ErosionParams p = busy();
  p.deposition = 0.0f;
  p.smoothing = 0.0f;
  const std::optional<std::vector<float>> out = erode(in, w, h, p);
  ASSERT_TRUE(out);
  double before = 0, after = 0;
  size_t lowered = 0;
  for (size_t i = 0; i < in.size(); ++i) {
    before += in[i];
    after += (*out)[i];
    if ((*out)[i] < in[i] - 0.01f) ++lowered;
  }
  EXPECT_LT(after, before);
  EXPECT_GT(lowered, in.size() / 10);
}

TEST(Erode, CountsPassesAndStopsWhenCancelled) {
  const size_t w = 512, h = 512;
  const std::vector<float> in = hills(w, h, 5);
  std::atomic<uint64_t> progress{0};
  std::atomic<bool> cancel{true};
  EXPECT_FALSE(erode(in, w, h, busy(), &progress, &cancel));
  EXPECT_EQ(progress.load(), 0u);

  cancel = false;
  ASSERT_TRUE(erode(in, w, h, busy(), &progress, &cancel));
  EXPECT_EQ(progress.load(), kPasses);

  // Set the flag once two passes are done: the run stops at the next pass boundary, before the
  // third pass starts or after it ends (which one depends on when the watcher runs), never mid-way
  // and never at the end.
  progress = 0;
  std::thread watcher([&] {
    while (progress.load() < 2) std::this_thread::yield();
    cancel = true;
  });
  const std::optional<std::vector<float>> out = erode(in, w, h, busy(), &progress, &cancel);
  watcher.join();
  EXPECT_FALSE(out);
  EXPECT_GE(progress.load(), 2u);
  EXPECT_LE(progress.load(), 3u);
  static_assert(kPasses > 3);
}

// The same bits for any thread count, whatever size the wander cache holds between runs, and
// when entered from a pool worker.
TEST(Erode, GivesIdenticalBitsForAnyThreadCount) {
  for (size_t side : {size_t{512}, size_t{1024}}) {
    const std::vector<float> in = hills(side, side, 6);
    std::vector<float> first;
    for (int threads : {1, 2, 8}) {
      (void)wander_field(side + 1, 3);  // another size in the cache
      tbb::task_arena arena(threads);
      std::optional<std::vector<float>> out;
      arena.execute([&] { out = erode(in, side, side, busy()); });
      ASSERT_TRUE(out);
      if (first.empty()) {
        first = *out;
        EXPECT_FALSE(same_bits(first, in));
      } else {
        EXPECT_TRUE(same_bits(*out, first)) << side << "² with " << threads << " threads";
      }
    }
    std::optional<std::vector<float>> nested;
    tbb::parallel_for(0, 4, [&](int i) {
      if (i == 2) nested = erode(in, side, side, busy());
    });
    ASSERT_TRUE(nested);
    EXPECT_TRUE(same_bits(*nested, first)) << side << "² from a pool worker";
  }
}

// A fingerprint of the bits of a list of heights (FNV-1a over the bytes).
uint64_t fingerprint(const std::vector<float>& v) {
  uint64_t h = 1469598103934665603ull;
  for (float f : v) {
    uint32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    for (int i = 0; i < 4; ++i) {
      h ^= (b >> (8 * i)) & 0xffu;
      h *= 1099511628211ull;
    }
  }
  return h;
}

// The eroded bits of fixed inputs, as the simulation has always given them: a change to how the
// passes hold or share their lists must not move a single bit. The 64 × 64 map holds a NaN and
// an infinity.
TEST(Erode, GivesTheEstablishedBitsForFixedInputs) {
  struct Case {
    size_t w, h;
    ErosionParams p;
    uint64_t bits;
  };
  for (const Case& c : {
      Case{97, 61, {0.8f, 0.3f, 0.5f, 0.4f, 62.0f, 1.0f}, 0xc44ca7c78705c9d4ull},
      Case{97, 61, {0.5f, 0.0f, 0.0f, 0.0f, 62.0f, 1.0f}, 0x618c0d254f0a7450ull},
      Case{97, 61, {1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, 0x0d559056fc792c7aull},
      Case{97, 61, {0.0f, 0.7f, 0.0f, 0.0f, 62.0f, 1.0f}, 0xf67f960d66c8450eull},
      Case{97, 61, {0.6f, 0.2f, 0.5f, 0.3f, 62.0f, 2.5f}, 0xb09b324e19c9eebeull},
      Case{256, 256, {0.8f, 0.3f, 0.5f, 0.4f, 62.0f, 1.0f}, 0x748a22ad7b188111ull},
      Case{256, 256, {0.5f, 0.0f, 0.0f, 0.0f, 62.0f, 1.0f}, 0x9ef80d11d018b7beull},
      Case{256, 256, {1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, 0x52b81e1e6f1f60bfull},
      Case{256, 256, {0.0f, 0.7f, 0.0f, 0.0f, 62.0f, 1.0f}, 0xf093c0e27c42743aull},
      Case{256, 256, {0.6f, 0.2f, 0.5f, 0.3f, 62.0f, 2.5f}, 0xd8bde8712fb54c7dull},
      Case{3, 200, {0.8f, 0.3f, 0.5f, 0.4f, 62.0f, 1.0f}, 0xc54165696860834aull},
      Case{3, 200, {0.5f, 0.0f, 0.0f, 0.0f, 62.0f, 1.0f}, 0x970107785be6e240ull},
      Case{3, 200, {1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, 0x31b7060a21cfeb28ull},
      Case{3, 200, {0.0f, 0.7f, 0.0f, 0.0f, 62.0f, 1.0f}, 0x46029cd1a8e971e3ull},
      Case{3, 200, {0.6f, 0.2f, 0.5f, 0.3f, 62.0f, 2.5f}, 0x0b8316bdcd390974ull},
      Case{64, 64, {0.8f, 0.3f, 0.5f, 0.4f, 62.0f, 1.0f}, 0x8996d950216f8383ull},
      Case{64, 64, {0.5f, 0.0f, 0.0f, 0.0f, 62.0f, 1.0f}, 0x92debdf4d963fa48ull},
      Case{64, 64, {1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, 0xf0269126c2e3202full},
      Case{64, 64, {0.0f, 0.7f, 0.0f, 0.0f, 62.0f, 1.0f}, 0x92808f619ce55984ull},
      Case{64, 64, {0.6f, 0.2f, 0.5f, 0.3f, 62.0f, 2.5f}, 0x8996d950216f8383ull},
      Case{1024, 512, {0.8f, 0.3f, 0.5f, 0.4f, 62.0f, 1.0f}, 0x6ac1f183dee24980ull},
      Case{1000, 7, {0.8f, 0.3f, 0.5f, 0.4f, 62.0f, 1.0f}, 0x61c3a9ec76f0edc1ull},
      Case{1000, 7, {0.5f, 0.0f, 0.0f, 0.0f, 62.0f, 1.0f}, 0x1405c9cd0f8de5a3ull},
      Case{1000, 7, {1.0f, 0.0f, 1.0f, 1.0f, 0.0f, 1.0f}, 0xca81df1133b31765ull},
      Case{1000, 7, {0.0f, 0.7f, 0.0f, 0.0f, 62.0f, 1.0f}, 0xb7f2d8b870eea4fbull},
      Case{1000, 7, {0.6f, 0.2f, 0.5f, 0.3f, 62.0f, 2.5f}, 0x80a834c6831a1a81ull},
       }) {
    std::vector<float> in = hills(c.w, c.h, 7);
    if (c.w == 64) {
      in[500] = std::numeric_limits<float>::quiet_NaN();
      in[3000] = std::numeric_limits<float>::infinity();
    }
    SCOPED_TRACE(::testing::Message() << c.w << " × " << c.h << " strength " << c.p.strength << " deposition "
                                    << c.p.deposition << " cell " << c.p.cell_size);
    const std::optional<std::vector<float>> out = erode(in, c.w, c.h, c.p);
    ASSERT_TRUE(out);
    EXPECT_EQ(fingerprint(*out), c.bits);
    const std::optional<std::vector<float>> owned = erode_owned(in, c.w, c.h, c.p);
    ASSERT_TRUE(owned);
    EXPECT_TRUE(same_bits(*owned, *out));
  }
}

TEST(Erode, OwnedListsGiveWhatTheCopyingCallGives) {
  const std::vector<float> narrow(200, 5.0f);
  EXPECT_EQ(erode_owned(narrow, 2, 100, busy()), narrow);
  std::vector<float> long_list = hills(10, 11, 1);
  const std::optional<std::vector<float>> out = erode_owned(long_list, 10, 10, busy());
  ASSERT_TRUE(out);
  EXPECT_TRUE(same_bits(*out, *erode(long_list, 10, 10, busy())));
  ErosionParams still = busy();
  still.strength = 0.0f;
  still.smoothing = 0.0f;
  EXPECT_EQ(erode_owned(long_list, 10, 10, still), std::vector<float>(long_list.begin(), long_list.begin() + 100));
  std::atomic<uint64_t> progress{0};
  std::atomic<bool> stop{true};
  EXPECT_FALSE(erode_owned(hills(20, 20, 2), 20, 20, busy(), &progress, &stop));
  EXPECT_EQ(progress.load(), 0u);
}

TEST(Erode, AllocatesNoMoreThanItsPeakFigure) {
  const size_t w = 300, h = 200;
  const std::vector<float> in = hills(w, h, 7);
  for (float deposition : {0.0f, 0.5f}) {
    ErosionParams p = busy();
    p.deposition = deposition;
    (void)wander_field(7, 7);  // a miss: the call computes its own field
    uint64_t peak = 0;
    {
      peak_alloc::Scope scope;
      const std::optional<std::vector<float>> out = erode(in, w, h, p);
      ASSERT_TRUE(out);
      peak = scope.peak();
    }
    const uint64_t figure = peak_bytes(w, h, p);
    EXPECT_LE(peak, figure) << "deposition " << deposition;
    EXPECT_GT(peak, figure / 2) << "the figure should stay close to what a run needs";
    // A run on a handed-over list holds nothing beyond the same figure, the list included.
    {
      std::vector<float> list;
      peak_alloc::Scope scope;
      list = in;
      const std::optional<std::vector<float>> out = erode_owned(std::move(list), w, h, p);
      ASSERT_TRUE(out);
      peak = scope.peak();
    }
    EXPECT_LE(peak, figure) << "owned, deposition " << deposition;
    // The working lists share their storage: a run holds under 48 bytes a cell, the wander
    // field and the result included, so a 4096² map erodes in well under a gibibyte.
    EXPECT_LE(peak, uint64_t{48} * w * h) << "deposition " << deposition;
    EXPECT_LE(peak_bytes(4096, 4096, p), uint64_t{800} << 20) << "deposition " << deposition;
  }
  EXPECT_EQ(peak_bytes(1u << 15, 1u << 15, busy()), UINT64_MAX);
}

}  // namespace
}  // namespace quarrend::core::erosion
