// The block thumbnail queue and cache without a GPU: requests, the drain's order and budget, and
// what a change of the block sources empties and releases.
#include "app/views/object_previews/block_thumbs.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/block_sources/block_sources.hpp"

namespace quarrend::app::object_previews {
namespace {

// Renders into a null texture store, recording the order, failing for ids starting with "bad:".
struct Renderer {
  std::unique_ptr<render::UiTextureStore> store = render::make_null_texture_store();
  std::vector<std::string> order;
  BlockThumbs::Render fn() {
    return [this](const std::string& id) -> std::optional<render::UiTexture> {
      order.push_back(id);
      if (id.starts_with("bad:")) return std::nullopt;
      const std::vector<uint8_t> px(64 * 64 * 4, 255);
      Result<render::UiTexture> t = store->set(block_thumb_name(id), 64, 64, px, render::TextureFilter::Linear);
      return t ? std::optional<render::UiTexture>(*t) : std::nullopt;
    };
  }
};

TEST(BlockThumbs, RequestsQueueAnIdOnceAndNeverOneAlreadyCached) {
  BlockThumbs thumbs;
  thumbs.request("minecraft:stone");
  thumbs.request("minecraft:stone");
  thumbs.request("bad:block");
  EXPECT_EQ(thumbs.queue, (std::deque<std::string>{"minecraft:stone", "bad:block"}));
  Renderer r;
  thumbs.drain(BlockThumbs::kBudget, r.store.get(), r.fn());
  ASSERT_NE(thumbs.find("bad:block"), nullptr);
  EXPECT_FALSE(thumbs.find("bad:block")->has_value()) << "a failure is kept as an entry without picture";
  EXPECT_TRUE(thumbs.find("minecraft:stone")->has_value());
  EXPECT_EQ(thumbs.find("minecraft:dirt"), nullptr);
  thumbs.request("bad:block");
  thumbs.request("minecraft:stone");
  EXPECT_TRUE(thumbs.queue.empty()) << "neither a failed nor a rendered block is asked again";
}

TEST(BlockThumbs, TheDrainRendersItsBudgetInRequestOrder) {
  struct Case {
    size_t budget;
    std::vector<size_t> per_frame;
  };
  for (const Case& c : {Case{BlockThumbs::kBudget, {6, 6, 6, 6, 6}}, Case{BlockThumbs::kComposerBudget, {24, 6}}}) {
    BlockThumbs thumbs;
    std::vector<std::string> asked;
    for (int i = 0; i < 30; ++i) {
      asked.push_back("minecraft:block_" + std::to_string(i));
      thumbs.request(asked.back());
    }
    Renderer r;
    std::vector<size_t> per_frame;
    while (!thumbs.queue.empty()) {
      const size_t before = r.order.size();
      thumbs.drain(c.budget, r.store.get(), r.fn());
      per_frame.push_back(r.order.size() - before);
      for (const std::string& id : thumbs.queue) EXPECT_EQ(thumbs.find(id), nullptr) << "queued and cached: " << id;
    }
    EXPECT_EQ(per_frame, c.per_frame);
    EXPECT_EQ(r.order, asked);
    EXPECT_EQ(thumbs.cache.size(), 30u);
  }
}

TEST(BlockThumbs, ASourceChangeEmptiesBothAndTheNextDrainReleasesTheOldTextures) {
  BlockThumbs thumbs;
  Renderer r;
  thumbs.request("minecraft:stone");
  thumbs.drain(BlockThumbs::kBudget, r.store.get(), r.fn());
  thumbs.request("minecraft:dirt");
  ASSERT_TRUE(r.store->find("block_thumb:minecraft:stone"));
  EXPECT_FALSE(thumbs.invalidate_if_stale()) << "nothing changed yet";

  io::block_sources::GENERATION.fetch_add(1);
  EXPECT_TRUE(thumbs.invalidate_if_stale());
  EXPECT_TRUE(thumbs.cache.empty());
  EXPECT_TRUE(thumbs.queue.empty());
  EXPECT_EQ(thumbs.generation, io::block_sources::GENERATION.load());
  EXPECT_TRUE(r.store->find("block_thumb:minecraft:stone")) << "a window may still draw it in this frame";
  EXPECT_FALSE(thumbs.invalidate_if_stale());

  // Asked again under the new sources: the drain releases the old texture before it renders.
  thumbs.request("minecraft:stone");
  thumbs.drain(BlockThumbs::kBudget, r.store.get(), r.fn());
  EXPECT_TRUE(thumbs.find("minecraft:stone")->has_value());
  EXPECT_TRUE(r.store->find("block_thumb:minecraft:stone")) << "the new picture keeps its name";
  EXPECT_EQ(r.store->size(), 1u);
}

TEST(BlockThumbs, TheDrainItselfDropsThumbnailsOfOlderSourcesFirst) {
  BlockThumbs thumbs;
  Renderer r;
  thumbs.request("minecraft:stone");
  thumbs.drain(BlockThumbs::kBudget, r.store.get(), r.fn());
  thumbs.request("minecraft:dirt");
  io::block_sources::GENERATION.fetch_add(1);
  thumbs.drain(BlockThumbs::kBudget, r.store.get(), r.fn());
  EXPECT_EQ(r.order, (std::vector<std::string>{"minecraft:stone"})) << "the old request went with the old sources";
  EXPECT_TRUE(thumbs.cache.empty());
  EXPECT_EQ(r.store->size(), 0u);
}

}  // namespace
}  // namespace quarrend::app::object_previews
