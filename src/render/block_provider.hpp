// Where block faces come from: `BlockProvider`, asked for the side and top texture cells of a
// block-state name, and `DiskBlockProvider`, the provider over the enabled block sources. Until
// block sources exist the disk provider knows no block, so every caller takes its fallbacks.
//
// A provider is used by one thread at a time; the renderer makes a fresh one per rebuild.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "render/block_textures.hpp"

namespace quarrend::render {

class BlockProvider {
 public:
  virtual ~BlockProvider() = default;
  // The block's side texture as one 16 × 16 cell; none when the provider has no such block.
  virtual std::optional<block_textures::Cell> cell_for_block(std::string_view block) = 0;
  // The block's top texture (its side texture when it has no distinct top); none likewise.
  virtual std::optional<block_textures::Cell> cell_for_top(std::string_view block) = 0;
};

class DiskBlockProvider final : public BlockProvider {
 public:
  static std::unique_ptr<DiskBlockProvider> make() { return std::make_unique<DiskBlockProvider>(); }

  std::optional<block_textures::Cell> cell_for_block(std::string_view) override { return std::nullopt; }
  std::optional<block_textures::Cell> cell_for_top(std::string_view) override { return std::nullopt; }
  // Drops what was read from the block sources, so the next request reads the current stack, and
  // counts the reload in `generation`. Nothing else is cached while no source is read.
  static void invalidate() { generation_.fetch_add(1, std::memory_order_relaxed); }
  // How many times the block sources were reloaded in this run: caches of pictures made from
  // blocks compare it to know they are stale. Any thread.
  static uint64_t generation() { return generation_.load(std::memory_order_relaxed); }

 private:
  static inline std::atomic<uint64_t> generation_{0};
};

}  // namespace quarrend::render
