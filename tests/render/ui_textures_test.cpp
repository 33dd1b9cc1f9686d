#include "render/ui_textures.hpp"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "support/result_matchers.hpp"

namespace quarrend::render {
namespace {

std::vector<uint8_t> pixels(uint32_t w, uint32_t h) { return std::vector<uint8_t>(size_t{w} * h * 4, 0x7F); }

TEST(UiTextures, NullStoreCreatesReplacesAndReleasesByName) {
  auto store = make_null_texture_store();
  auto a = store->set("preview", 4, 2, pixels(4, 2), TextureFilter::Linear);
  ASSERT_THAT(a, test::IsOk());
  EXPECT_NE(a->id, 0u);
  auto b = store->set("thumb", 1, 1, pixels(1, 1), TextureFilter::Nearest);
  ASSERT_THAT(b, test::IsOk());
  EXPECT_NE(a->id, b->id);
  // Replacing keeps the id and takes the new size and filter.
  auto a2 = store->set("preview", 8, 8, pixels(8, 8), TextureFilter::Nearest);
  ASSERT_THAT(a2, test::IsOk());
  EXPECT_EQ(*a2, (UiTexture{a->id, 8, 8, TextureFilter::Nearest}));
  EXPECT_EQ(store->find("preview"), *a2);
  EXPECT_EQ(store->size(), 2u);
  EXPECT_TRUE(store->release("preview"));
  EXPECT_FALSE(store->release("preview"));
  EXPECT_EQ(store->find("preview"), std::nullopt);
  EXPECT_EQ(store->size(), 1u);
}

TEST(UiTextures, RefusesBadSizesAndKeepsTheOldTexture) {
  auto store = make_null_texture_store();
  const UiTexture kept = store->set("t", 2, 2, pixels(2, 2), TextureFilter::Linear).value();
  struct Case {
    uint32_t w, h;
    size_t bytes;
    ErrorKind kind;
  };
  const Case cases[] = {
      {0, 2, 0, ErrorKind::InvalidData},
      {2, 2, 15, ErrorKind::InvalidData},
      {2, 2, 17, ErrorKind::InvalidData},
      {100000, 1, 400000, ErrorKind::Unsupported},
  };
  for (const Case& c : cases) {
    const std::vector<uint8_t> data(c.bytes);
    auto r = store->set("t", c.w, c.h, data, TextureFilter::Nearest);
    ASSERT_THAT(r, ::testing::AllOf(test::FailsWith(c.kind), test::HasMessage("texture \"t\"")))
        << c.w << "x" << c.h << " " << c.bytes;
  }
  EXPECT_EQ(store->find("t"), kept);
}

// A store that counts the device objects it deletes.
class CountingStore final : public UiTextureStore {
 public:
  ~CountingStore() override { release_all(); }
  std::vector<std::uintptr_t> destroyed;
  std::vector<std::pair<std::uintptr_t, uint32_t>> uploads;  // id and width, in order

 private:
  uint32_t max_side() const override { return 64; }
  Result<std::uintptr_t> upload(std::uintptr_t existing, uint32_t width, uint32_t, std::span<const uint8_t>,
                                TextureFilter) override {
    const std::uintptr_t id = existing != 0 ? existing : next_++;
    uploads.emplace_back(id, width);
    return id;
  }
  void destroy(std::uintptr_t id) override { destroyed.push_back(id); }
  std::vector<std::uintptr_t> make_ids(size_t count) override {
    std::vector<std::uintptr_t> ids;
    for (size_t i = 0; i < count; ++i) ids.push_back(next_++);
    return ids;
  }
  std::uintptr_t next_ = 1;
};

// A window that closes in the frame that drew its picture releases the texture before the GUI
// renders that frame's draw list, which still names it: the device object must outlive the call.
TEST(UiTextures, AReleasedTextureLivesUntilCollected) {
  CountingStore store;
  const UiTexture shown = store.set("preview", 2, 2, pixels(2, 2), TextureFilter::Linear).value();
  ASSERT_TRUE(store.release("preview"));
  EXPECT_EQ(store.find("preview"), std::nullopt) << "the name is free at once";
  EXPECT_TRUE(store.destroyed.empty()) << "the frame's draw list may still draw it";
  const UiTexture again = store.set("preview", 2, 2, pixels(2, 2), TextureFilter::Linear).value();
  EXPECT_NE(again.id, shown.id) << "a texture made under the same name is another object";
  store.collect_released();
  EXPECT_EQ(store.destroyed, std::vector<std::uintptr_t>{shown.id});
  store.collect_released();
  EXPECT_EQ(store.destroyed.size(), 1u) << "each object is deleted once";
}

// While the window's context is lent away the interface still lays itself out and makes icons:
// they take names made ahead, their pixels wait, and go up once the context is back; past the names
// made ahead the context is taken back and uploads go at once again.
TEST(UiTextures, HeldUploadsTakeNamesMadeAheadAndGoUpWhenTheHoldEnds) {
  CountingStore store;
  const UiTexture before = store.set("kept", 2, 2, pixels(2, 2), TextureFilter::Linear).value();
  store.uploads.clear();
  int reclaimed = 0;
  store.hold_uploads(2, [&] { ++reclaimed; });
  ASSERT_TRUE(store.holding());
  const UiTexture a = store.set("a", 3, 3, pixels(3, 3), TextureFilter::Linear).value();
  const UiTexture replaced = store.set("kept", 4, 4, pixels(4, 4), TextureFilter::Nearest).value();
  const UiTexture b = store.set("b", 5, 5, pixels(5, 5), TextureFilter::Linear).value();
  ASSERT_TRUE(store.release("b"));
  store.collect_released();
  EXPECT_TRUE(store.uploads.empty()) << "nothing goes to the device while held";
  EXPECT_TRUE(store.destroyed.empty()) << "nor is anything deleted";
  EXPECT_EQ(replaced.id, before.id) << "a replacement keeps its name";
  EXPECT_EQ(store.find("a"), a) << "found and sized as ever";
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(reclaimed, 0);

  // The third new texture finds no name left: the context comes back first.
  const UiTexture c = store.set("c", 6, 6, pixels(6, 6), TextureFilter::Linear).value();
  EXPECT_EQ(reclaimed, 1);
  EXPECT_FALSE(store.holding());
  using Upload = std::pair<std::uintptr_t, uint32_t>;
  EXPECT_EQ(store.uploads, (std::vector<Upload>{{a.id, 3}, {before.id, 4}, {b.id, 5}, {c.id, 6}}))
      << "the held ones in their order, then the new one at once";
  store.collect_released();
  EXPECT_EQ(store.destroyed, std::vector<std::uintptr_t>{b.id}) << "the released one goes after the hold";

  // A hold that ends with names left deletes them.
  store.destroyed.clear();
  store.hold_uploads(3, [&] { ++reclaimed; });
  const UiTexture d = store.set("d", 7, 7, pixels(7, 7), TextureFilter::Linear).value();
  store.upload_held();
  EXPECT_EQ(store.uploads.back(), (Upload{d.id, 7}));
  EXPECT_EQ(store.destroyed.size(), 2u) << "the two names not taken";
  EXPECT_EQ(reclaimed, 1);
  store.upload_held();  // no hold: nothing
  EXPECT_EQ(store.destroyed.size(), 2u);
}

}  // namespace
}  // namespace quarrend::render
