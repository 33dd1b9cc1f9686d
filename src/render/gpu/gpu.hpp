// The program's GPU interface: a small WebGPU-shaped layer over OpenGL 4.5 (instance, adapter,
// device and queue; buffers, textures and views, samplers, bind groups, shader modules, render
// pipelines; command encoders with render passes and copies; read-back through mapped buffers;
// error scopes and the uncaptured-error and device-lost callbacks).
//
// Sections: enums and plain records · descriptors · resource handles · pipelines · commands ·
// queue · device · instance and adapter.
//
// Conventions kept from WebGPU so that renderers read the same as on any backend:
// - every render target is drawn with depth 0..1 and texel row 0 at the image's top, so read-back
//   needs no flip;
// - errors are not return values of the creating calls: a refused or invalid creation gives an
//   unusable object and reports the error to the innermost error scope of its filter, else to the
//   uncaptured-error callback. GL is synchronous, so a popped scope is always ready;
// - objects are reference-counted handles; the GL object is released with the last handle, with
//   the device's context made current for it.
//
// Threads: a device and everything made from it belong to one thread at a time (the one that
// made it, or the UI thread for the window's device). Every call makes the device's context
// current on that thread first. A device's context lent to a thread of its own (lend_context) is
// that thread's until the loan ends: a call from any other thread waits for it. No GL type or
// header leaves src/render/gpu.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "core/result.hpp"

namespace quarrend::render::gpu {

// ---- enums and plain records ----

enum class TextureFormat : uint8_t {
  R8Uint,
  R16Sint,
  R32Uint,
  R32Sint,
  R32Float,
  Rgba32Uint,
  Rgba32Float,
  Rgba8Unorm,
  Rgba8UnormSrgb,
  Bgra8Unorm,  // stored as RGBA8; written and read back in BGRA order
  Depth24Plus,
  Depth32Float,
};
std::string_view format_name(TextureFormat format);
// Bytes of one texel as writes and read-back lay it out.
uint32_t texel_bytes(TextureFormat format);

namespace BufferUsage {
inline constexpr uint32_t MapRead = 1u << 0;
inline constexpr uint32_t MapWrite = 1u << 1;
inline constexpr uint32_t CopySrc = 1u << 2;
inline constexpr uint32_t CopyDst = 1u << 3;
inline constexpr uint32_t Index = 1u << 4;
inline constexpr uint32_t Vertex = 1u << 5;
inline constexpr uint32_t Uniform = 1u << 6;
inline constexpr uint32_t Storage = 1u << 7;
}  // namespace BufferUsage

namespace TextureUsage {
inline constexpr uint32_t CopySrc = 1u << 0;
inline constexpr uint32_t CopyDst = 1u << 1;
inline constexpr uint32_t TextureBinding = 1u << 2;
inline constexpr uint32_t RenderAttachment = 1u << 3;
}  // namespace TextureUsage

namespace ShaderStage {
inline constexpr uint32_t Vertex = 1u << 0;
inline constexpr uint32_t Fragment = 1u << 1;
}  // namespace ShaderStage

enum class ErrorFilter : uint8_t { Validation, OutOfMemory, Internal };

// An error as the device reports it. Its display text is `message`.
struct GpuError {
  ErrorFilter kind = ErrorFilter::Validation;
  std::string message;
};

enum class DeviceLostReason : uint8_t { Unknown, Destroyed };
std::string_view lost_reason_name(DeviceLostReason reason);

enum class DeviceType : uint8_t { Other, IntegratedGpu, DiscreteGpu, VirtualGpu, Cpu };

struct AdapterInfo {
  std::string name;    // the driver's renderer string
  std::string vendor;
  std::string driver;  // the driver's version string
  DeviceType device_type = DeviceType::Other;
  std::string backend = "OpenGL";
  // PCI vendor and device ids; 0 when the backend does not tell them (OpenGL never does).
  uint32_t vendor_id = 0;
  uint32_t device_id = 0;
};

// What the device allows. Read from GL, except the buffer size, which the program caps itself.
struct Limits {
  uint32_t max_texture_dimension_2d = 0;
  uint32_t max_texture_array_layers = 0;
  uint64_t max_buffer_size = 0;
  uint32_t max_uniform_buffer_binding_size = 0;
  uint64_t max_storage_buffer_binding_size = 0;
};
// The buffer-size cap every device reports (512 MiB).
inline constexpr uint64_t kMaxBufferSize = 512ull << 20;

struct Extent3D {
  uint32_t width = 1;
  uint32_t height = 1;
  uint32_t depth_or_array_layers = 1;
};

struct Origin3D {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t z = 0;  // the first array layer
};

struct Color {
  double r = 0, g = 0, b = 0, a = 0;
};

enum class CompareFunction : uint8_t { Never, Less, Equal, LessEqual, Greater, NotEqual, GreaterEqual, Always };
enum class AddressMode : uint8_t { ClampToEdge, Repeat, MirrorRepeat };
enum class FilterMode : uint8_t { Nearest, Linear };
enum class PrimitiveTopology : uint8_t { PointList, LineList, LineStrip, TriangleList, TriangleStrip };
enum class VertexStepMode : uint8_t { Vertex, Instance };
enum class IndexFormat : uint8_t { Uint16, Uint32 };
enum class LoadOp : uint8_t { Clear, Load };
enum class TextureViewDimension : uint8_t { D2, D2Array };
enum class TextureSampleType : uint8_t { Float, UnfilterableFloat, Sint, Uint, Depth };
enum class BufferBindingType : uint8_t { Uniform, Storage, ReadOnlyStorage };
enum class SamplerBindingType : uint8_t { Filtering, NonFiltering };
enum class BlendFactor : uint8_t { Zero, One, Src, OneMinusSrc, SrcAlpha, OneMinusSrcAlpha, Dst, OneMinusDst, DstAlpha, OneMinusDstAlpha };
enum class BlendOperation : uint8_t { Add, Subtract, ReverseSubtract, Min, Max };
// Unorm8x4: four bytes read as floats in [0, 1] (a packed RGBA colour).
enum class VertexFormat : uint8_t { Float32, Float32x2, Float32x3, Float32x4, Uint32, Uint32x2, Uint32x4, Sint32, Unorm8x4 };

// ---- resource handles ----

struct DeviceState;
struct BufferObject;
struct TextureObject;
struct TextureViewObject;
struct SamplerObject;
struct BindGroupLayoutObject;
struct BindGroupObject;
struct ShaderModuleObject;
struct PipelineLayoutObject;
struct RenderPipelineObject;

enum class MapState : uint8_t { Unmapped, Pending, Mapped };
enum class MapAsyncStatus : uint8_t { Success, ValidationError, Aborted };

struct BufferDescriptor {
  std::string label;
  uint64_t size = 0;
  uint32_t usage = 0;
  bool mapped_at_creation = false;  // not supported: only false is valid
};

// A buffer, or an invalid one when its creation failed (valid() false; using it is an error).
class Buffer {
 public:
  Buffer() = default;
  explicit Buffer(std::shared_ptr<BufferObject> object) : object_(std::move(object)) {}
  bool valid() const;
  explicit operator bool() const { return object_ != nullptr; }
  uint64_t size() const;
  uint32_t usage() const;
  const std::string& label() const;
  MapState map_state() const;
  // Requests the range for reading; `done` runs from Device::poll (or at once with an error).
  void map_async(uint64_t offset, uint64_t size, std::function<void(MapAsyncStatus)> done);
  // The mapped bytes (empty unless mapped).
  std::span<const uint8_t> mapped_range() const;
  void unmap();
  // Frees the GPU memory now; the handle stays, invalid.
  void destroy();
  const std::shared_ptr<BufferObject>& object() const { return object_; }

 private:
  std::shared_ptr<BufferObject> object_;
};

struct TextureDescriptor {
  std::string label;
  Extent3D size;
  uint32_t mip_level_count = 1;
  uint32_t sample_count = 1;
  TextureFormat format = TextureFormat::Rgba8Unorm;
  uint32_t usage = 0;
};

struct TextureViewDescriptor {
  std::string label;
  std::optional<TextureViewDimension> dimension;  // none: D2 for one layer, else D2Array
  uint32_t base_mip_level = 0;
  std::optional<uint32_t> mip_level_count;  // none: the rest
  uint32_t base_array_layer = 0;
  std::optional<uint32_t> array_layer_count;  // none: the rest
};

class TextureView {
 public:
  TextureView() = default;
  explicit TextureView(std::shared_ptr<TextureViewObject> object) : object_(std::move(object)) {}
  bool valid() const;
  explicit operator bool() const { return object_ != nullptr; }
  const std::shared_ptr<TextureViewObject>& object() const { return object_; }

 private:
  std::shared_ptr<TextureViewObject> object_;
};

class Texture {
 public:
  Texture() = default;
  explicit Texture(std::shared_ptr<TextureObject> object) : object_(std::move(object)) {}
  bool valid() const;
  explicit operator bool() const { return object_ != nullptr; }
  Extent3D size() const;
  uint32_t mip_level_count() const;
  TextureFormat format() const;
  uint32_t usage() const;
  const std::string& label() const;
  TextureView create_view(const TextureViewDescriptor& descriptor = {}) const;
  void destroy();
  // A GL name the GUI's image calls can sample: every texture here is a 2D array, which the GUI
  // cannot read, so this is a plain 2D view of a one-layer sampled texture, made on first
  // request (0 for an invalid, layered or unsampled texture). Not for drawing.
  uintptr_t native_id() const;
  const std::shared_ptr<TextureObject>& object() const { return object_; }

 private:
  std::shared_ptr<TextureObject> object_;
};

struct PendingTextureState;

// A texture being made beside the device's thread (Device::create_texture_beside), until taken.
class PendingTexture {
 public:
  PendingTexture() = default;
  explicit PendingTexture(std::shared_ptr<PendingTextureState> state) : state_(std::move(state)) {}
  // Whether a texture was asked for and not taken yet.
  explicit operator bool() const { return state_ != nullptr; }
  // Whether take() would give the texture without waiting; never waits.
  bool ready() const;
  // The texture, once it is made (waiting for it until then): what create_texture gives, so an
  // invalid texture when the driver refused it, the error then raised on the device now (to the
  // innermost scope of its filter, else the uncaptured callback). Empties this handle. The
  // device's thread only.
  Texture take();

 private:
  std::shared_ptr<PendingTextureState> state_;
};

struct SamplerDescriptor {
  std::string label;
  AddressMode address_mode_u = AddressMode::ClampToEdge;
  AddressMode address_mode_v = AddressMode::ClampToEdge;
  AddressMode address_mode_w = AddressMode::ClampToEdge;
  FilterMode mag_filter = FilterMode::Nearest;
  FilterMode min_filter = FilterMode::Nearest;
  FilterMode mipmap_filter = FilterMode::Nearest;
  float lod_min_clamp = 0.0f;
  float lod_max_clamp = 32.0f;
  std::optional<CompareFunction> compare;
  uint16_t max_anisotropy = 1;
};

class Sampler {
 public:
  Sampler() = default;
  explicit Sampler(std::shared_ptr<SamplerObject> object) : object_(std::move(object)) {}
  bool valid() const;
  explicit operator bool() const { return object_ != nullptr; }
  const SamplerDescriptor& descriptor() const;
  const std::shared_ptr<SamplerObject>& object() const { return object_; }

 private:
  std::shared_ptr<SamplerObject> object_;
};

// ---- bind groups and pipelines ----

struct BufferBindingLayout {
  BufferBindingType type = BufferBindingType::Uniform;
  bool has_dynamic_offset = false;
  uint64_t min_binding_size = 0;
};
struct TextureBindingLayout {
  TextureSampleType sample_type = TextureSampleType::Float;
  TextureViewDimension view_dimension = TextureViewDimension::D2Array;
  bool multisampled = false;
};
struct SamplerBindingLayout {
  SamplerBindingType type = SamplerBindingType::Filtering;
};

struct BindGroupLayoutEntry {
  uint32_t binding = 0;
  uint32_t visibility = 0;  // ShaderStage bits
  std::variant<BufferBindingLayout, TextureBindingLayout, SamplerBindingLayout> kind;
};

struct BindGroupLayoutDescriptor {
  std::string label;
  std::vector<BindGroupLayoutEntry> entries;
};

class BindGroupLayout {
 public:
  BindGroupLayout() = default;
  explicit BindGroupLayout(std::shared_ptr<BindGroupLayoutObject> object) : object_(std::move(object)) {}
  bool valid() const;
  explicit operator bool() const { return object_ != nullptr; }
  const BindGroupLayoutDescriptor& descriptor() const;
  const std::shared_ptr<BindGroupLayoutObject>& object() const { return object_; }

 private:
  std::shared_ptr<BindGroupLayoutObject> object_;
};

struct BufferBinding {
  Buffer buffer;
  uint64_t offset = 0;
  std::optional<uint64_t> size;  // none: to the buffer's end
};

struct BindGroupEntry {
  uint32_t binding = 0;
  std::variant<BufferBinding, TextureView, Sampler> resource;
};

struct BindGroupDescriptor {
  std::string label;
  BindGroupLayout layout;
  std::vector<BindGroupEntry> entries;
};

class BindGroup {
 public:
  BindGroup() = default;
  explicit BindGroup(std::shared_ptr<BindGroupObject> object) : object_(std::move(object)) {}
  bool valid() const;
  explicit operator bool() const { return object_ != nullptr; }
  const std::shared_ptr<BindGroupObject>& object() const { return object_; }

 private:
  std::shared_ptr<BindGroupObject> object_;
};

// One GLSL 4.50 text for several entry points. Each stage is compiled from it with
// "#version 450 core", then QUARREND_VERTEX or QUARREND_FRAGMENT, VARYING (`out` in the vertex
// stage, `in` in the fragment stage, so one declaration serves both ends), ENTRY_<name> and
// "#define <name> main" in front, so the text wraps each entry point and its own interface in
// "#ifdef ENTRY_<name>". Compile errors surface when a pipeline uses the module.
struct ShaderModuleDescriptor {
  std::string label;
  std::string code;
};

class ShaderModule {
 public:
  ShaderModule() = default;
  explicit ShaderModule(std::shared_ptr<ShaderModuleObject> object) : object_(std::move(object)) {}
  bool valid() const;
  explicit operator bool() const { return object_ != nullptr; }
  const std::string& label() const;
  const std::shared_ptr<ShaderModuleObject>& object() const { return object_; }

 private:
  std::shared_ptr<ShaderModuleObject> object_;
};

struct PipelineLayoutDescriptor {
  std::string label;
  std::vector<BindGroupLayout> bind_group_layouts;
};

class PipelineLayout {
 public:
  PipelineLayout() = default;
  explicit PipelineLayout(std::shared_ptr<PipelineLayoutObject> object) : object_(std::move(object)) {}
  bool valid() const;
  explicit operator bool() const { return object_ != nullptr; }
  const std::shared_ptr<PipelineLayoutObject>& object() const { return object_; }

 private:
  std::shared_ptr<PipelineLayoutObject> object_;
};

struct VertexAttribute {
  VertexFormat format = VertexFormat::Float32;
  uint64_t offset = 0;
  uint32_t shader_location = 0;
};

struct VertexBufferLayout {
  uint64_t array_stride = 0;
  VertexStepMode step_mode = VertexStepMode::Vertex;
  std::vector<VertexAttribute> attributes;
};

struct BlendComponent {
  BlendOperation operation = BlendOperation::Add;
  BlendFactor src_factor = BlendFactor::One;
  BlendFactor dst_factor = BlendFactor::Zero;
};
struct BlendState {
  BlendComponent color;
  BlendComponent alpha;
};
// colour = src × src alpha + dst × (1 − src alpha); alpha = src + dst × (1 − src alpha).
BlendState alpha_blending();

struct ColorTargetState {
  TextureFormat format = TextureFormat::Rgba8Unorm;
  std::optional<BlendState> blend;
  uint32_t write_mask = 0xF;
};

struct DepthStencilState {
  TextureFormat format = TextureFormat::Depth24Plus;
  bool depth_write_enabled = false;
  CompareFunction depth_compare = CompareFunction::Always;
};

struct RenderPipelineDescriptor {
  std::string label;
  PipelineLayout layout;
  ShaderModule vertex_module;
  std::string vertex_entry;
  std::vector<VertexBufferLayout> buffers;
  ShaderModule fragment_module;
  std::string fragment_entry;
  std::vector<ColorTargetState> targets;
  PrimitiveTopology topology = PrimitiveTopology::TriangleList;
  bool front_ccw = true;
  bool cull_back = false;
  std::optional<DepthStencilState> depth_stencil;
};

// A uniform block of a linked program as GL lays it out: byte size and member offsets.
struct BlockLayout {
  uint32_t size = 0;
  std::vector<std::pair<std::string, uint32_t>> members;  // name, offset; in offset order
};

class RenderPipeline {
 public:
  RenderPipeline() = default;
  explicit RenderPipeline(std::shared_ptr<RenderPipelineObject> object) : object_(std::move(object)) {}
  bool valid() const;
  explicit operator bool() const { return object_ != nullptr; }
  const std::string& label() const;
  // The format of each colour target, as created.
  std::vector<TextureFormat> target_formats() const;
  const RenderPipelineDescriptor& descriptor() const;
  // The linked program's uniform block of that name, if it has one.
  std::optional<BlockLayout> uniform_block(std::string_view name) const;
  const std::shared_ptr<RenderPipelineObject>& object() const { return object_; }

 private:
  std::shared_ptr<RenderPipelineObject> object_;
};

// ---- commands ----

struct RenderPassColorAttachment {
  TextureView view;
  LoadOp load_op = LoadOp::Clear;
  Color clear_value;
};
struct RenderPassDepthAttachment {
  TextureView view;
  LoadOp depth_load_op = LoadOp::Clear;
  float depth_clear_value = 1.0f;
  bool depth_read_only = false;
};
struct RenderPassDescriptor {
  std::string label;
  std::vector<RenderPassColorAttachment> color_attachments;
  std::optional<RenderPassDepthAttachment> depth_stencil_attachment;
};

struct ImageCopyTexture {
  Texture texture;
  uint32_t mip_level = 0;
  Origin3D origin;
};
struct TextureDataLayout {
  uint64_t offset = 0;
  uint32_t bytes_per_row = 0;   // 0: tightly packed
  uint32_t rows_per_image = 0;  // 0: the copy's height
};
struct ImageCopyBuffer {
  Buffer buffer;
  TextureDataLayout layout;
};

struct Command;

class CommandBuffer {
 public:
  std::vector<std::shared_ptr<Command>> commands;
};

// Records draws between begin_render_pass and end(); the encoder runs them at submission.
class RenderPass {
 public:
  void set_pipeline(const RenderPipeline& pipeline);
  void set_bind_group(uint32_t index, const BindGroup& group);
  void set_vertex_buffer(uint32_t slot, const Buffer& buffer, uint64_t offset = 0);
  void set_index_buffer(const Buffer& buffer, IndexFormat format, uint64_t offset = 0);
  void set_viewport(float x, float y, float width, float height);
  // Draws only inside the rectangle (pixels, origin at the target's top-left) until the next
  // call; a pass starts unclipped.
  void set_scissor_rect(uint32_t x, uint32_t y, uint32_t width, uint32_t height);
  void draw(uint32_t vertex_count, uint32_t instance_count = 1, uint32_t first_vertex = 0, uint32_t first_instance = 0);
  void draw_indexed(uint32_t index_count, uint32_t instance_count = 1, uint32_t first_index = 0, int32_t base_vertex = 0,
                    uint32_t first_instance = 0);
  void end();

 private:
  friend class CommandEncoder;
  std::shared_ptr<Command> pass_;
};

class CommandEncoder {
 public:
  explicit CommandEncoder(std::shared_ptr<DeviceState> device) : device_(std::move(device)) {}
  RenderPass begin_render_pass(const RenderPassDescriptor& descriptor);
  void copy_texture_to_buffer(const ImageCopyTexture& source, const ImageCopyBuffer& destination, Extent3D size);
  void copy_buffer_to_buffer(const Buffer& source, uint64_t source_offset, const Buffer& destination,
                             uint64_t destination_offset, uint64_t size);
  CommandBuffer finish();

 private:
  std::shared_ptr<DeviceState> device_;
  CommandBuffer buffer_;
};

// ---- queue ----

class Queue {
 public:
  Queue() = default;
  explicit Queue(std::shared_ptr<DeviceState> device) : device_(std::move(device)) {}
  void write_buffer(const Buffer& buffer, uint64_t offset, std::span<const uint8_t> data);
  // Texels in rows top first; layers follow each other `rows_per_image` rows apart.
  void write_texture(const ImageCopyTexture& destination, std::span<const uint8_t> data,
                     const TextureDataLayout& layout, Extent3D size);
  // Runs the recorded commands in order; an empty submission only flushes.
  void submit(std::span<const CommandBuffer> buffers);
  void submit(CommandBuffer buffer) { submit(std::span<const CommandBuffer>(&buffer, 1)); }

 private:
  std::shared_ptr<DeviceState> device_;
};

// ---- device ----

// The result of popping an error scope. GL reports synchronously, so it is always ready; the
// form keeps callers honest about the asynchronous backends the interface is shaped after.
struct ErrorScopeResult {
  bool ready = true;
  std::optional<GpuError> error;
};

using UncapturedErrorCallback = std::function<void(const GpuError&)>;
using DeviceLostCallback = std::function<void(DeviceLostReason, std::string_view message)>;

struct DeviceDescriptor {
  std::string label;
  // Limits below the adapter's (a test lowers array layers, texture size or buffer size).
  std::optional<uint32_t> max_texture_dimension_2d;
  std::optional<uint32_t> max_texture_array_layers;
  std::optional<uint64_t> max_buffer_size;
  // Bytes of buffers and textures the device may hold at once; a creation past it fails with an
  // out-of-memory error (tests use it: a software driver hardly ever refuses).
  std::optional<uint64_t> allocation_budget;
};

struct LoanState;

// A device's context lent to a thread (Device::lend_context). Destroying an unjoined loan joins it.
class ContextLoan {
 public:
  ContextLoan() = default;
  explicit ContextLoan(std::shared_ptr<LoanState> state) : state_(std::move(state)) {}
  ContextLoan(ContextLoan&&) noexcept = default;
  ContextLoan& operator=(ContextLoan&& other) noexcept;
  ContextLoan(const ContextLoan&) = delete;
  ContextLoan& operator=(const ContextLoan&) = delete;
  ~ContextLoan() { join(); }
  // Whether the work runs on its thread still (or has ended and awaits join).
  bool lent() const { return state_ != nullptr; }
  // Waits for the work; the context is current on this thread afterwards. Rethrows what the work
  // threw.
  void join();

 private:
  std::shared_ptr<LoanState> state_;
};

class Device {
 public:
  Device() = default;
  explicit Device(std::shared_ptr<DeviceState> state) : state_(std::move(state)) {}
  explicit operator bool() const { return state_ != nullptr; }

  const Limits& limits() const;
  const AdapterInfo& adapter_info() const;
  Queue queue() const { return Queue(state_); }

  Buffer create_buffer(const BufferDescriptor& descriptor) const;
  // A buffer holding `contents` (size rounded up to 4 bytes).
  Buffer create_buffer_init(std::string_view label, std::span<const uint8_t> contents, uint32_t usage) const;
  Texture create_texture(const TextureDescriptor& descriptor) const;
  // create_texture with the driver's work for the storage done on a thread of its own, over a
  // context that shares this device's objects: a software rasteriser clears every byte of a new
  // texture, which for hundreds of megabytes holds the calling thread for a second or more. The
  // descriptor is checked and the budget counted here and now (a refusal then is raised as
  // create_texture raises it, and the texture is ready at once, invalid); a driver's refusal is
  // raised at take(). Where no such context can be had, take() makes the texture as create_texture
  // does. Dropped untaken, the texture is deleted once made. The device's thread only.
  PendingTexture create_texture_beside(const TextureDescriptor& descriptor) const;
  // Starts making the context that textures made beside use, on its thread, ahead of the first such
  // texture: a software rasteriser takes milliseconds to make a context, and its shader compiler's
  // set-up at the process's first compile, which the side's thread then makes, goes on beside the
  // device's first programs rather than before them. The device's thread only.
  void start_side_context() const;
  // Whether textures made beside are made over a context of their own: waits for the side's thread
  // to have made it (or been refused it); false when none was asked for. The device's thread only.
  bool side_context_made() const;
  Sampler create_sampler(const SamplerDescriptor& descriptor) const;
  // A view for sampling a 2D texture this device did not make but shares a context with: the
  // GUI renderer's font atlas, or a native_id() handed to the GUI. The view never frees it and
  // its owner must keep it alive while a pass uses the view; an unknown name gives an invalid
  // view. Bound in a group without a sampler entry, the texture's own filters apply.
  TextureView wrap_native_texture(uintptr_t native_id) const;
  BindGroupLayout create_bind_group_layout(const BindGroupLayoutDescriptor& descriptor) const;
  BindGroup create_bind_group(const BindGroupDescriptor& descriptor) const;
  ShaderModule create_shader_module(const ShaderModuleDescriptor& descriptor) const;
  PipelineLayout create_pipeline_layout(const PipelineLayoutDescriptor& descriptor) const;
  RenderPipeline create_render_pipeline(const RenderPipelineDescriptor& descriptor) const;
  CommandEncoder create_command_encoder() const { return CommandEncoder(state_); }
  // Runs `work` on a thread of its own with this device's context, current on the calling thread,
  // made current there instead, so that the GL work goes on beside the caller's own. Until `work`
  // has ended a call on the device from another thread waits for it; the loan's join() waits too
  // and makes the context current again on its thread. Without the context current here, `work`
  // runs here and now.
  ContextLoan lend_context(std::function<void()> work) const;
  // Whether the context is lent to a thread other than the calling one, so that a call on the
  // device from here would wait for the loan to end.
  bool lent_elsewhere() const;

  void push_error_scope(ErrorFilter filter) const;
  // Pops the innermost scope; popping with none open gives a validation error as its result.
  ErrorScopeResult pop_error_scope() const;
  void set_uncaptured_error_callback(UncapturedErrorCallback callback) const;
  void set_device_lost_callback(DeviceLostCallback callback) const;
  // Runs finished map requests; `wait` blocks until the GPU is idle first.
  void poll(bool wait) const;
  // Loses the device on purpose (reason Destroyed); later calls create invalid objects.
  void destroy() const;
  bool lost() const;
  // Bytes of buffers and textures alive on the device.
  uint64_t allocated_bytes() const;

  const std::shared_ptr<DeviceState>& state() const { return state_; }

 private:
  std::shared_ptr<DeviceState> state_;
};

// ---- instance and adapter ----

struct ContextState;

class Adapter {
 public:
  Adapter() = default;
  explicit Adapter(std::shared_ptr<ContextState> context) : context_(std::move(context)) {}
  const AdapterInfo& info() const;
  const Limits& limits() const;
  // The adapter gives one device: its GL context.
  [[nodiscard]] Result<Device> request_device(const DeviceDescriptor& descriptor = {}) const;

 private:
  std::shared_ptr<ContextState> context_;
};

// The EGL objects of a context some other library made (the window's), passed as opaque handles.
struct NativeContext {
  void* display = nullptr;
  void* surface = nullptr;  // may be null (no default framebuffer)
  void* context = nullptr;
};

// The EGL context current on this thread (display, draw surface, context; all null when none).
NativeContext current_native_context();

// Puts back, when it ends, the EGL context that was current on this thread when it began (or none),
// so a piece of work on a device of its own leaves the caller's context (the window's) current.
class RestoreCurrentContext {
 public:
  RestoreCurrentContext();
  ~RestoreCurrentContext();
  RestoreCurrentContext(const RestoreCurrentContext&) = delete;
  RestoreCurrentContext& operator=(const RestoreCurrentContext&) = delete;

 private:
  NativeContext saved_;
  void* read_surface_ = nullptr;
};

class Instance {
 public:
  // An instance on EGL's surfaceless platform: no display needed. Fails when the platform or an
  // OpenGL 4.5 core context is not available.
  [[nodiscard]] static Result<Instance> surfaceless();
  // An instance over an existing EGL context (the window's); the context is not owned.
  [[nodiscard]] static Result<Instance> from_native(const NativeContext& native);
  [[nodiscard]] Result<Adapter> request_adapter() const;

 private:
  std::shared_ptr<ContextState> context_;
};

}  // namespace quarrend::render::gpu
