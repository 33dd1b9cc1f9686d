// A texture store that keeps the pixels it is given, by texture id, so tests can read back what
// was uploaded without a GPU.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "render/ui_textures.hpp"

namespace quarrend::test {

class KeepingStore final : public render::UiTextureStore {
 public:
  ~KeepingStore() override { release_all(); }
  std::map<std::uintptr_t, std::vector<uint8_t>> pixels;

 private:
  uint32_t max_side() const override { return 16384; }
  Result<std::uintptr_t> upload(std::uintptr_t existing, uint32_t, uint32_t, std::span<const uint8_t> rgba,
                                render::TextureFilter) override {
    const std::uintptr_t id = existing != 0 ? existing : next_++;
    pixels[id].assign(rgba.begin(), rgba.end());
    return id;
  }
  void destroy(std::uintptr_t id) override { pixels.erase(id); }
  std::uintptr_t next_ = 1;
};

}  // namespace quarrend::test
