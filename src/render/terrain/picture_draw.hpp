// A prepared terrain view drawn offscreen a few patches at a time (`PictureDraw`), or a top-down one
// a band of rows at a time (`MapRowsDraw`): on the software rasteriser a whole map's picture costs
// several frames, and the interface must not stop for it.
// The view's paint steps are cut into pieces in paint order and drawn over one kept target, so the
// pixels read back are those of the view painted in one pass.
//
// Runs on the thread that owns the device. The view must keep its prepared frame until the picture
// is read back: a view forgotten meanwhile draws nothing more.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/result.hpp"
#include "render/gpu/gpu.hpp"
#include "render/terrain/offscreen.hpp"
#include "render/terrain/terrain_gpu.hpp"

namespace quarrend::render {

class PictureDraw {
 public:
  // The view's pieces of at most `patches` patches each, and a target of width × height; fails like
  // OffscreenPicture::make.
  [[nodiscard]] static Result<PictureDraw> begin(const terrain3d::TerrainGpu& gpu, const gpu::Device& device,
                                                 uint32_t view, uint32_t width, uint32_t height,
                                                 gpu::TextureFormat format, uint32_t patches);
  // Draws the next `pieces` pieces (at least one while any is left) in one pass, waited for.
  void draw(const terrain3d::TerrainGpu& gpu, const gpu::Device& device, gpu::Queue& queue, size_t pieces);
  // Draws every piece left in one pass, then reads the picture back (RGBA rows, top row first).
  [[nodiscard]] Result<std::vector<uint8_t>> finish(const terrain3d::TerrainGpu& gpu, const gpu::Device& device,
                                                    gpu::Queue& queue);
  size_t pieces_left() const { return pieces_.size() - next_; }

 private:
  OffscreenPicture picture_;
  std::vector<terrain3d::PaintStep> pieces_;
  size_t next_ = 0;
  uint32_t view_ = 0;
};

// A prepared top-down view drawn offscreen a band of rows at a time over one kept target: the map
// is one quad over the whole target, so its pieces are rows, each pass scissored to its band; the
// pixels read back are those of the view painted in one pass, whatever the bands.
class MapRowsDraw {
 public:
  // A target of width × height; fails like OffscreenPicture::make.
  [[nodiscard]] static Result<MapRowsDraw> begin(const gpu::Device& device, uint32_t width, uint32_t height,
                                                 gpu::TextureFormat format);
  // Draws the view's next `rows` rows (at least one while any is left) in one pass, waited for.
  void draw(const terrain3d::TerrainGpu& gpu, const gpu::Device& device, gpu::Queue& queue, uint32_t view,
            uint32_t rows);
  // The picture (RGBA rows, top row first), once every row was drawn or as it stands.
  [[nodiscard]] Result<std::vector<uint8_t>> read(const gpu::Device& device, gpu::Queue& queue) {
    return picture_.read(device, queue);
  }
  uint32_t rows_left() const { return picture_.height() - next_; }

 private:
  OffscreenPicture picture_;
  uint32_t next_ = 0;
};

}  // namespace quarrend::render
