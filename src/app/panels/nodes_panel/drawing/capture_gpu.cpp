#include "app/panels/nodes_panel/drawing/capture_gpu.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <span>

#include "app/kit/platform/native_services.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "render/gpu/shader_sources.hpp"
#include "render/terrain/offscreen.hpp"

namespace quarrend::app::nodes_panel {

namespace gpu = render::gpu;

namespace {


// Made on the first tile and kept by the renderer: one program for every tile of every capture.
struct GuiPipeline {
  gpu::BindGroupLayout layout;
  gpu::RenderPipeline pipeline;
};

Result<GuiPipeline> make_pipeline(const gpu::Device& device, gpu::TextureFormat format) {
  GuiPipeline out;
  const uint32_t both = gpu::ShaderStage::Vertex | gpu::ShaderStage::Fragment;
  out.layout = device.create_bind_group_layout(
      {"graph capture", {{0, both, gpu::BufferBindingLayout{}},
                         {1, gpu::ShaderStage::Fragment, gpu::TextureBindingLayout{.view_dimension = gpu::TextureViewDimension::D2}}}});
  const gpu::ShaderModule module = device.create_shader_module({"graph capture", std::string(gpu::shader_source("graph_capture.glsl"))});
  gpu::RenderPipelineDescriptor d;
  d.label = "graph capture";
  d.layout = device.create_pipeline_layout({"graph capture", {out.layout}});
  d.vertex_module = module;
  d.vertex_entry = "vs_gui";
  d.fragment_module = module;
  d.fragment_entry = "fs_gui";
  d.buffers = {{sizeof(ImDrawVert),
                gpu::VertexStepMode::Vertex,
                {{gpu::VertexFormat::Float32x2, offsetof(ImDrawVert, pos), 0},
                 {gpu::VertexFormat::Float32x2, offsetof(ImDrawVert, uv), 1},
                 {gpu::VertexFormat::Unorm8x4, offsetof(ImDrawVert, col), 2}}}};
  // The GUI renderer's blending: colour over, alpha accumulated.
  gpu::BlendState blend;
  blend.color = {gpu::BlendOperation::Add, gpu::BlendFactor::SrcAlpha, gpu::BlendFactor::OneMinusSrcAlpha};
  blend.alpha = {gpu::BlendOperation::Add, gpu::BlendFactor::One, gpu::BlendFactor::OneMinusSrcAlpha};
  d.targets = {{format, blend}};
  device.push_error_scope(gpu::ErrorFilter::Validation);
  out.pipeline = device.create_render_pipeline(d);
  if (std::optional<gpu::GpuError> e = device.pop_error_scope().error) return Error::other(e->message);
  if (!out.pipeline.valid()) return Error::other("the graph capture's pipeline could not be made");
  return out;
}

std::span<const uint8_t> bytes_of(const void* data, size_t size) {
  return {static_cast<const uint8_t*>(data), size};
}

Result<std::vector<uint8_t>> render_tile(const gpu::Device& device, gpu::Queue& queue, const GuiPipeline& gui,
                                         const CaptureShapes& shapes, const CaptureTile& t) {
  if (shapes.vertices.empty() || shapes.indices.empty()) {
    return std::vector<uint8_t>(size_t{t.width} * t.height * 4, 0);
  }
  // The tile's pixel origin in the whole picture is a whole number (the plan makes it so); taken
  // back exactly, every tile maps a drawing unit to the same picture pixel.
  const double k = t.k;
  const double origin_x = std::round(double{t.display_pos.x} * k);
  const double origin_y = std::round(double{t.display_pos.y} * k);
  const float map[4] = {static_cast<float>(2.0 * k / t.width), static_cast<float>(-2.0 * k / t.height),
                        static_cast<float>(-2.0 * origin_x / t.width - 1.0),
                        static_cast<float>(2.0 * origin_y / t.height + 1.0)};
  const gpu::Buffer uniforms = device.create_buffer_init("graph capture tile", bytes_of(map, sizeof map),
                                                         gpu::BufferUsage::Uniform | gpu::BufferUsage::CopyDst);
  const gpu::Buffer vertices = device.create_buffer_init(
      "graph capture vertices", bytes_of(shapes.vertices.data(), shapes.vertices.size() * sizeof(ImDrawVert)),
      gpu::BufferUsage::Vertex | gpu::BufferUsage::CopyDst);
  const gpu::Buffer indices = device.create_buffer_init(
      "graph capture indices", bytes_of(shapes.indices.data(), shapes.indices.size() * sizeof(ImDrawIdx)),
      gpu::BufferUsage::Index | gpu::BufferUsage::CopyDst);
  const gpu::IndexFormat index_format = sizeof(ImDrawIdx) == 2 ? gpu::IndexFormat::Uint16 : gpu::IndexFormat::Uint32;

  // One group per texture the shapes name, made before the pass records.
  std::map<ImTextureID, gpu::BindGroup> groups;
  for (const ImDrawCmd& cmd : shapes.commands) {
    if (cmd.ElemCount == 0 || cmd.UserCallback != nullptr || groups.contains(cmd.TextureId)) continue;
    const gpu::TextureView view = device.wrap_native_texture(reinterpret_cast<uintptr_t>(cmd.TextureId));
    if (!view.valid()) return Error::other("a texture of the graph is gone");
    groups.emplace(cmd.TextureId,
                   device.create_bind_group({"graph capture", gui.layout, {{0, gpu::BufferBinding{uniforms, 0, std::nullopt}}, {1, view}}}));
  }

  std::optional<Error> bad;
  auto draw = [&](gpu::CommandEncoder& encoder, const gpu::RenderPassDescriptor& pass_desc) {
    gpu::RenderPass pass = encoder.begin_render_pass(pass_desc);
    pass.set_pipeline(gui.pipeline);
    pass.set_vertex_buffer(0, vertices);
    pass.set_index_buffer(indices, index_format);
    for (const ImDrawCmd& cmd : shapes.commands) {
      if (cmd.ElemCount == 0 || cmd.UserCallback != nullptr) continue;
      if (cmd.IdxOffset + uint64_t{cmd.ElemCount} > shapes.indices.size() || cmd.VtxOffset >= shapes.vertices.size()) {
        bad = Error::other("the graph's draw commands reach past its shapes");
        break;
      }
      // The clip rectangle in tile pixels, cut to the tile; nothing left, nothing drawn.
      const double x0 = std::clamp(std::floor(double{cmd.ClipRect.x} * k - origin_x), 0.0, static_cast<double>(t.width));
      const double y0 = std::clamp(std::floor(double{cmd.ClipRect.y} * k - origin_y), 0.0, static_cast<double>(t.height));
      const double x1 = std::clamp(std::floor(double{cmd.ClipRect.z} * k - origin_x), 0.0, static_cast<double>(t.width));
      const double y1 = std::clamp(std::floor(double{cmd.ClipRect.w} * k - origin_y), 0.0, static_cast<double>(t.height));
      if (x1 <= x0 || y1 <= y0) continue;
      pass.set_scissor_rect(static_cast<uint32_t>(x0), static_cast<uint32_t>(y0), static_cast<uint32_t>(x1 - x0),
                            static_cast<uint32_t>(y1 - y0));
      pass.set_bind_group(0, groups.at(cmd.TextureId));
      pass.draw_indexed(cmd.ElemCount, 1, cmd.IdxOffset, static_cast<int32_t>(cmd.VtxOffset));
    }
    pass.end();
  };
  Result<std::vector<uint8_t>> pixels =
      render::render_pass_to_rgba(device, queue, t.width, t.height, gui.pipeline.target_formats().front(), draw);
  if (bad) return *bad;
  return pixels;
}

}  // namespace

TileRenderer gpu_tile_renderer(const render::RenderState& state) {
  auto pipeline = std::make_shared<std::optional<GuiPipeline>>();
  return [&state, pipeline](const CaptureShapes& shapes, const CaptureTile& tile) -> Result<std::vector<uint8_t>> {
    if (!*pipeline) {
      Result<GuiPipeline> made = make_pipeline(state.device, gpu::TextureFormat::Rgba8Unorm);
      if (!made.has_value()) return std::move(made).error();
      *pipeline = std::move(made).value();
    }
    // Whatever the device objects to fails this tile, instead of reaching the log as a stray error.
    gpu::Queue queue = state.queue;
    state.device.push_error_scope(gpu::ErrorFilter::Validation);
    Result<std::vector<uint8_t>> pixels = render_tile(state.device, queue, **pipeline, shapes, tile);
    if (std::optional<gpu::GpuError> e = state.device.pop_error_scope().error) return Error::other(e->message);
    return pixels;
  };
}

CaptureServices graph_capture_services(AppContext& ctx, const render::RenderState* state) {
  CaptureServices capture;
  capture.px_per_point = widgets::px_per_point();
  if (state) capture.render_tile = gpu_tile_renderer(*state);
  std::shared_ptr<platform::NativeServices> services = ctx.services;
  if (!services) return capture;
  if (const std::optional<core::planes::MemFigures> ram = services->ram_status()) capture.memory_limit = ram->available / 2;
  capture.put_png = [services](const Bytes& png) {
    const bool wayland = std::getenv("WAYLAND_DISPLAY") != nullptr;
    const std::vector<std::string> argv =
        wayland ? std::vector<std::string>{"wl-copy", "--type", "image/png"}
                : std::vector<std::string>{"xclip", "-selection", "clipboard", "-t", "image/png"};
    return services->run_with_input(argv, png);
  };
  return capture;
}

}  // namespace quarrend::app::nodes_panel
