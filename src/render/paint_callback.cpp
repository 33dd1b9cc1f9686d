// View targets and the frame's queue of paint callbacks.
#include "render/paint_callback.hpp"

namespace quarrend::render {

bool ViewTarget::ensure(const gpu::Device& device, uint32_t width, uint32_t height, gpu::TextureFormat format) {
  if (width == 0 || height == 0) {
    *this = ViewTarget{};
    return false;
  }
  if (color_ && width == width_ && height == height_ && format == format_) return true;
  // While the device's context is lent to another thread (the start builds its programs beside a
  // frame that is only laid out), making the textures would wait for the loan to end: the frame
  // goes without them, and the next one makes them.
  if (device.lent_elsewhere()) return false;
  using gpu::TextureUsage::RenderAttachment, gpu::TextureUsage::TextureBinding, gpu::TextureUsage::CopySrc;
  color_ = device.create_texture({"view_color", {width, height, 1}, 1, 1, format,
                                  RenderAttachment | TextureBinding | CopySrc});
  depth_ = device.create_texture(
      {"view_depth", {width, height, 1}, 1, 1, gpu::TextureFormat::Depth24Plus, RenderAttachment});
  color_view_ = color_.create_view();
  depth_view_ = depth_.create_view();
  width_ = width;
  height_ = height;
  format_ = format;
  return true;
}

gpu::RenderPassDescriptor ViewTarget::pass(gpu::Color clear) const {
  gpu::RenderPassDescriptor pass;
  pass.label = "view";
  pass.color_attachments = {{color_view_, gpu::LoadOp::Clear, clear}};
  pass.depth_stencil_attachment = gpu::RenderPassDepthAttachment{depth_view_, gpu::LoadOp::Clear, 1.0f, false};
  return pass;
}

void PaintQueue::push(const ViewTarget& target, std::unique_ptr<PaintCallback> callback, gpu::Color clear,
                      std::optional<ShownArea> shown_at) {
  if (!target.ready() || !callback) return;
  entries_.push_back(Entry{target.pass(clear), target.width(), target.height(), std::move(callback), shown_at});
}

size_t PaintQueue::drop_hidden(const std::function<bool(const ShownArea&)>& hidden) {
  return std::erase_if(entries_, [&](const Entry& e) { return e.shown_at && hidden(*e.shown_at); });
}

void PaintQueue::run(const gpu::Device& device, gpu::Queue& queue, CallbackResources& resources) {
  // Taken out first: a callback that queues another paint queues it for the next frame.
  std::vector<Entry> entries = std::move(entries_);
  entries_.clear();
  if (entries.empty()) return;
  gpu::CommandEncoder encoder = device.create_command_encoder();
  std::vector<gpu::CommandBuffer> extra;
  auto keep = [&](std::vector<gpu::CommandBuffer> buffers) {
    for (gpu::CommandBuffer& b : buffers) extra.push_back(std::move(b));
  };
  for (Entry& e : entries) keep(e.callback->prepare(device, queue, encoder, resources));
  for (Entry& e : entries) keep(e.callback->finish_prepare(device, queue, encoder, resources));
  extra.push_back(encoder.finish());
  queue.submit(extra);

  gpu::CommandEncoder paints = device.create_command_encoder();
  for (const Entry& e : entries) {
    gpu::RenderPass pass = paints.begin_render_pass(e.pass);
    pass.set_viewport(0.0f, 0.0f, static_cast<float>(e.width), static_cast<float>(e.height));
    e.callback->paint(pass, resources);
    pass.end();
  }
  queue.submit(paints.finish());
}

}  // namespace quarrend::render
