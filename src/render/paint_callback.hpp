// Views drawn by the GPU inside the GUI's frame: each view owns a `ViewTarget` (a colour texture of
// the views' format and a Depth24Plus depth texture at the pixel size of its rectangle, shown with
// an image widget) and queues one `PaintCallback` per frame for it. `PaintQueue::run` then runs,
// after the interface is drawn and before the GUI renders, every callback's prepare step, then
// every finish-prepare step, submits their work, and only then every paint step, each into its
// own target. `CallbackResources` is where the callbacks find the long-lived GPU records they draw
// with (the terrain's, for one), one per type.
//
// Sections: callback resources · view targets · callbacks · the queue.
//
// UI thread only: everything here belongs to the thread that owns the window's device.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <typeindex>
#include <typeinfo>
#include <vector>

#include "render/gpu/gpu.hpp"

namespace quarrend::render {

// The colour format of every view target: the GUI's OpenGL 3 renderer composites its texels as
// they are, so the views write display values themselves.
inline constexpr gpu::TextureFormat kViewFormat = gpu::TextureFormat::Rgba8Unorm;

// ---- callback resources -----------------------------------------------------------------------

// At most one record per type. Records stay at one address until replaced or the map goes.
class CallbackResources {
 public:
  // Stores `value` in place of any record of its type; returns the stored one.
  template <class T>
  T& insert(T value) {
    auto held = std::make_shared<T>(std::move(value));
    T& ref = *held;
    items_[std::type_index(typeid(T))] = std::move(held);
    return ref;
  }
  template <class T>
  T* find() {
    const auto it = items_.find(std::type_index(typeid(T)));
    return it == items_.end() ? nullptr : static_cast<T*>(it->second.get());
  }
  template <class T>
  const T* find() const {
    const auto it = items_.find(std::type_index(typeid(T)));
    return it == items_.end() ? nullptr : static_cast<const T*>(it->second.get());
  }
  template <class T>
  void erase() {
    items_.erase(std::type_index(typeid(T)));
  }

 private:
  std::map<std::type_index, std::shared_ptr<void>> items_;
};

// ---- view targets -----------------------------------------------------------------------------

class ViewTarget {
 public:
  // Makes the textures for a width × height pixel rectangle, or keeps them when the size and
  // format are unchanged; a zero side drops them. True while the target has textures for that
  // rectangle: false, and the target left as it was, while the device's context is lent to
  // another thread and new textures would have to wait for it.
  bool ensure(const gpu::Device& device, uint32_t width, uint32_t height, gpu::TextureFormat format = kViewFormat);
  bool ready() const { return static_cast<bool>(color_); }
  uint32_t width() const { return width_; }
  uint32_t height() const { return height_; }
  const gpu::Texture& color() const { return color_; }
  // The texture name the GUI's image widget takes (0 without textures).
  uintptr_t image_id() const { return color_.native_id(); }
  // A pass that clears the colour to `clear` and the depth to 1.
  gpu::RenderPassDescriptor pass(gpu::Color clear = {}) const;

 private:
  gpu::Texture color_, depth_;
  gpu::TextureView color_view_, depth_view_;
  uint32_t width_ = 0, height_ = 0;
  gpu::TextureFormat format_ = kViewFormat;
};

// ---- callbacks --------------------------------------------------------------------------------

// One view's GPU work for one frame, made by the view while it draws and dropped after the paint.
class PaintCallback {
 public:
  virtual ~PaintCallback() = default;
  // Moves the view's data to the GPU (queue writes, or commands on `encoder`); returns extra
  // command buffers to submit before any paint.
  virtual std::vector<gpu::CommandBuffer> prepare(const gpu::Device& device, gpu::Queue& queue,
                                                  gpu::CommandEncoder& encoder, CallbackResources& resources) = 0;
  // Runs once every callback of the frame has prepared.
  virtual std::vector<gpu::CommandBuffer> finish_prepare(const gpu::Device& /*device*/, gpu::Queue& /*queue*/,
                                                         gpu::CommandEncoder& /*encoder*/,
                                                         CallbackResources& /*resources*/) {
    return {};
  }
  // Records the view's draws into a pass whose viewport is already the view's rectangle; reads
  // the resources only.
  virtual void paint(gpu::RenderPass& pass, const CallbackResources& resources) const = 0;
};

// ---- the queue --------------------------------------------------------------------------------

// Where the GUI shows a target, in points: from (x0, y0) to (x1, y1).
struct ShownArea {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class PaintQueue {
 public:
  // Queues `callback` to paint into `target` (cleared to `clear` first), shown at `shown_at` when
  // the view says where. A target without textures takes no callback. The queue keeps its own
  // handles on the target's textures, so a view that resizes or goes away meanwhile changes nothing
  // already queued.
  void push(const ViewTarget& target, std::unique_ptr<PaintCallback> callback, gpu::Color clear = {},
            std::optional<ShownArea> shown_at = std::nullopt);
  size_t size() const { return entries_.size(); }
  // Drops, unrun, the callbacks of targets shown where `hidden` says nothing of them can be seen
  // (a callback queued without its area is kept); returns how many went. A dropped callback's view
  // has not painted, so its next frame paints it.
  size_t drop_hidden(const std::function<bool(const ShownArea&)>& hidden);
  // Every prepare step, every finish-prepare step, one submission, then every paint, each in a
  // pass of its own; leaves the queue empty.
  void run(const gpu::Device& device, gpu::Queue& queue, CallbackResources& resources);
  // Drops the queued callbacks unrun (no device).
  void clear() { entries_.clear(); }

 private:
  struct Entry {
    gpu::RenderPassDescriptor pass;
    uint32_t width = 0, height = 0;
    std::unique_ptr<PaintCallback> callback;
    std::optional<ShownArea> shown_at;
  };
  std::vector<Entry> entries_;
};

}  // namespace quarrend::render
