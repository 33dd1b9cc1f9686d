// Named RGBA textures that the interface draws as images (previews, thumbnails, icons).
//
// A texture is created or replaced by name and released by name; its `id` is what the GUI's
// image calls take (the GL store's id is what the GUI's GL backend binds, the null store's ids
// are plain counters). Ids stay valid until the texture is released or the store destroyed;
// replacing pixels keeps the id. Pixels are 8-bit RGBA, straight alpha, rows top first, so an
// image drawn with default texture coordinates shows upright.
//
// A released texture leaves the table at once, but its device object lives on until
// `collect_released`: the GUI draws a frame's images only after the frame's code has run, so a
// window closed in the frame that showed a picture must not delete the texture its draw list still
// names. The frame loop collects once the frame before has been rendered.
//
// Single threaded: the interface thread only; the GL store also needs the window's context
// current whenever it is called or destroyed, but while its uploads are held (hold_uploads).
//
// Held uploads: while the window's context is lent to another thread, the interface may still lay
// itself out and make textures, as long as no frame is drawn. A new texture then takes one of a
// few names made ahead, and its pixels (as a replacement's) wait in the store until upload_held,
// once the context is back; ids, sizes and find() are as ever. With the names used up, the store
// calls the `reclaim` it was given (which takes the context back) and uploads at once again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace quarrend::render {

enum class TextureFilter { Linear, Nearest };

struct UiTexture {
  std::uintptr_t id = 0;  // never 0 for a live texture
  uint32_t width = 0;
  uint32_t height = 0;
  TextureFilter filter = TextureFilter::Linear;
  friend bool operator==(const UiTexture&, const UiTexture&) = default;
};

class UiTextureStore {
 public:
  virtual ~UiTextureStore() = default;

  // Creates the texture `name`, or replaces its pixels, size and filter. Refuses an empty size,
  // a pixel count other than width * height * 4 bytes, and sizes beyond the device's limit
  // (the texture, if any, is then left as it was).
  [[nodiscard]] Result<UiTexture> set(std::string_view name, uint32_t width, uint32_t height,
                                      std::span<const uint8_t> rgba, TextureFilter filter);
  std::optional<UiTexture> find(std::string_view name) const;
  // Frees the texture (its device object at the next collect_released); false when no texture has
  // that name.
  bool release(std::string_view name);
  // Deletes the device objects of the textures released so far. Call it when no draw list made
  // before it is still to be rendered.
  void collect_released();
  size_t size() const { return textures_.size(); }
  // The largest width or height a texture may have.
  uint32_t max_texture_side() const { return max_side(); }

  // Holds the uploads from now on, with `names` textures made ahead (the context is still current
  // here when it is called). `reclaim` takes the context back when they run out.
  void hold_uploads(size_t names, std::function<void()> reclaim);
  // Uploads what waits and ends the hold (the context is current again); the names left over are
  // deleted. Nothing when not holding.
  void upload_held();
  bool holding() const { return holding_; }

 protected:
  // Frees every texture; derived stores call it from their destructor.
  void release_all();

 private:
  // The largest width or height the device takes.
  virtual uint32_t max_side() const = 0;
  // Uploads into `existing` (0: a new texture) and returns the texture's id.
  virtual Result<std::uintptr_t> upload(std::uintptr_t existing, uint32_t width, uint32_t height,
                                        std::span<const uint8_t> rgba, TextureFilter filter) = 0;
  virtual void destroy(std::uintptr_t id) = 0;
  // Up to `count` new texture ids without pixels, for held uploads; a store that makes none ahead
  // takes the context back at its first new texture.
  virtual std::vector<std::uintptr_t> make_ids(size_t /*count*/) { return {}; }

  struct HeldUpload {
    std::uintptr_t id = 0;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> rgba;
    TextureFilter filter = TextureFilter::Linear;
  };

  std::map<std::string, UiTexture, std::less<>> textures_;
  std::vector<std::uintptr_t> released_;  // ids whose device objects await collect_released
  bool holding_ = false;
  std::vector<std::uintptr_t> spare_ids_;  // made ahead for held uploads, not yet taken
  std::vector<HeldUpload> held_;           // in the order they were set
  std::function<void()> reclaim_;
};

// A store without a GPU for headless runs and tests: it checks and counts, and keeps no pixels.
std::unique_ptr<UiTextureStore> make_null_texture_store();
// The store of the window's GL context (which must be current).
std::unique_ptr<UiTextureStore> make_gl_texture_store();

}  // namespace quarrend::render
