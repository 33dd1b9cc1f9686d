/*
 * Tests the GPU layer on a real OpenGL context without a window, from devices and limits to
 * textures, drawing and work on other threads. Most tests open a device, create objects from it,
 * record or submit work through its queue and read the result back with read_texture. Errors go to
 * the innermost matching scope, otherwise into the uncaptured list that open can connect, so many
 * tests end by checking that this list is empty. A context is current on one thread at a time,
 * which is why the loan tests and the textures made beside the device look closely at who waits
 * for whom.
 */
#include "render/gpu/gpu.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <epoxy/gl.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <thread>
#include <numeric>

#include "support/gpu_device.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::render::gpu {
namespace {

using test::open_test_device;
using test::read_texture;

// A failure is recorded here, and an empty Device is returned, so the caller's ASSERT_TRUE can end
// the test before the device is used.
Device open(const DeviceDescriptor& descriptor = {}, std::vector<std::string>* uncaptured = nullptr) {
  auto device = open_test_device(descriptor, uncaptured);
  EXPECT_THAT(device, test::IsOk());
  return device ? *device : Device();
}

// Gives a view of the vector's memory, not a copy: the vector must stay alive and unchanged while
// the span is in use.
template <class T>
std::span<const uint8_t> bytes_of(const std::vector<T>& v) {
  return {reinterpret_cast<const uint8_t*>(v.data()), v.size() * sizeof(T)};
}

TEST(GpuDevice, SurfacelessDeviceIsOpenGl45OnTheSoftwareRenderer) {
  Device device = open();
  ASSERT_TRUE(device);
  const AdapterInfo& info = device.adapter_info();
  EXPECT_THAT(info.name, testing::HasSubstr("llvmpipe"));
  EXPECT_EQ(info.device_type, DeviceType::Cpu);
  EXPECT_EQ(info.backend, "OpenGL");
  EXPECT_FALSE(info.vendor.empty());
  const Limits& l = device.limits();
  // This limit is checked exactly, as 512 × 2^20 = 536870912 bytes. The ones below are minimums,
  // since the driver may offer more.
  EXPECT_EQ(l.max_buffer_size, 512ull << 20);
  EXPECT_GE(l.max_texture_dimension_2d, 8192u);
  EXPECT_GE(l.max_texture_array_layers, 256u);
  EXPECT_GE(l.max_uniform_buffer_binding_size, 41200u);
}

TEST(GpuDevice, LoweredLimitsRefuseLargerCreationsAsValidationErrors) {
  DeviceDescriptor lowered;
  lowered.max_texture_dimension_2d = 64;
  lowered.max_texture_array_layers = 4;
  lowered.max_buffer_size = 1024;
  Device device = open(lowered);
  ASSERT_TRUE(device);
  EXPECT_EQ(device.limits().max_texture_array_layers, 4u);
  struct Case {
    const char* what;
    std::function<bool()> create;  // returns whether the object is valid
    bool ok;
  };
  // Pairs at the limit and just past it: 4 and 5 layers, 1024 and 1028 bytes. Only the sizes
  // differ within a pair, so a refusal must come from the limit.
  const Case cases[] = {
      {"4 layers", [&] { return device.create_texture({"t", {8, 8, 4}, 1, 1, TextureFormat::R8Uint, TextureUsage::CopyDst}).valid(); }, true},
      {"5 layers", [&] { return device.create_texture({"t", {8, 8, 5}, 1, 1, TextureFormat::R8Uint, TextureUsage::CopyDst}).valid(); }, false},
      {"65 wide", [&] { return device.create_texture({"t", {65, 8, 1}, 1, 1, TextureFormat::R8Uint, TextureUsage::CopyDst}).valid(); }, false},
      {"1024 bytes", [&] { return device.create_buffer({"b", 1024, BufferUsage::Vertex, false}).valid(); }, true},
      {"1028 bytes", [&] { return device.create_buffer({"b", 1028, BufferUsage::Vertex, false}).valid(); }, false},
  };
  for (const auto& c : cases) {
    device.push_error_scope(ErrorFilter::OutOfMemory);
    // Scopes are popped in reverse order, so the first pop below belongs to this one.
    device.push_error_scope(ErrorFilter::Validation);
    const bool valid = c.create();
    const ErrorScopeResult validation = device.pop_error_scope();
    const ErrorScopeResult oom = device.pop_error_scope();
    EXPECT_EQ(valid, c.ok) << c.what;
    EXPECT_EQ(validation.error.has_value(), !c.ok) << c.what;
    // A size over the limit is a mistake in the request and must not look like a lack of memory,
    // which a caller might answer by trying again with less.
    EXPECT_FALSE(oom.error.has_value()) << c.what;
  }
}

TEST(GpuDevice, ErrorsReachTheInnermostMatchingScopeElseTheUncapturedCallback) {
  std::vector<std::string> uncaptured;
  Device device = open({}, &uncaptured);
  ASSERT_TRUE(device);
  // Usage 0 makes the creation invalid whatever the size or the limits.
  auto bad_buffer = [&] { (void)device.create_buffer({"bad", 16, 0, false}); };
  device.push_error_scope(ErrorFilter::Validation);
  device.push_error_scope(ErrorFilter::OutOfMemory);
  bad_buffer();  // passes the out-of-memory scope by
  bad_buffer();  // a scope keeps its first error
  // The out-of-memory scope was pushed last and is popped first. It is empty because the errors
  // were of the other kind.
  EXPECT_FALSE(device.pop_error_scope().error.has_value());
  auto caught = device.pop_error_scope();
  ASSERT_TRUE(caught.ready);
  ASSERT_TRUE(caught.error.has_value());
  EXPECT_EQ(caught.error->kind, ErrorFilter::Validation);
  EXPECT_THAT(caught.error->message, testing::HasSubstr("\"bad\""));
  EXPECT_TRUE(uncaptured.empty());
  // Both scopes are gone, so the same mistake now reaches the callback.
  bad_buffer();
  ASSERT_EQ(uncaptured.size(), 1u);
  EXPECT_THAT(uncaptured[0], testing::HasSubstr("no usage"));
  // Popping with no scope open is itself an error, given as the result.
  EXPECT_TRUE(device.pop_error_scope().error.has_value());
}

TEST(GpuDevice, GlErrorsFromTheDriverAreRoutedLikeOurOwn) {
  std::vector<std::string> uncaptured;
  Device device = open({}, &uncaptured);
  ASSERT_TRUE(device);
  // A fragment entry point that does not compile is reported when the pipeline links it.
  ShaderModule module = device.create_shader_module({"broken", "#ifdef ENTRY_vs\nvoid vs() { gl_Position = vec4(0); }\n#endif\n"
                                                                "#ifdef ENTRY_fs\nvoid fs() { not glsl; }\n#endif\n"});
  PipelineLayout layout = device.create_pipeline_layout({"broken", {}});
  // Opened after the module was created: the fragment source is compiled when the pipeline is
  // linked, so the error falls inside this scope.
  device.push_error_scope(ErrorFilter::Validation);
  RenderPipelineDescriptor d;
  d.label = "broken";
  d.layout = layout;
  // One module serves both stages. The entry name decides which ENTRY_ block is compiled.
  d.vertex_module = d.fragment_module = module;
  d.vertex_entry = "vs";
  d.fragment_entry = "fs";
  d.targets.resize(1);
  RenderPipeline pipeline = device.create_render_pipeline(d);
  auto scope = device.pop_error_scope();
  EXPECT_FALSE(pipeline.valid());
  ASSERT_TRUE(scope.error.has_value());
  // The message has to name the entry point, as the vertex half of the same module is valid.
  EXPECT_THAT(scope.error->message, testing::HasSubstr("fs"));
  EXPECT_TRUE(uncaptured.empty());
}

TEST(GpuDevice, AllocationBudgetRefusesWithOutOfMemoryAndFreesOnRelease) {
  std::vector<std::string> uncaptured;
  DeviceDescriptor budget;
  budget.allocation_budget = 4096;
  Device device = open(budget, &uncaptured);
  ASSERT_TRUE(device);
  Buffer a = device.create_buffer({"a", 3000, BufferUsage::Vertex, false});
  EXPECT_TRUE(a.valid());
  EXPECT_EQ(device.allocated_bytes(), 3000u);
  device.push_error_scope(ErrorFilter::OutOfMemory);
  // 3000 + 2000 = 5000 bytes exceed the budget of 4096, though either buffer would fit alone.
  Buffer b = device.create_buffer({"b", 2000, BufferUsage::Vertex, false});
  auto scope = device.pop_error_scope();
  EXPECT_FALSE(b.valid());
  ASSERT_TRUE(scope.error.has_value());
  EXPECT_EQ(scope.error->kind, ErrorFilter::OutOfMemory);
  // Textures count too.
  device.push_error_scope(ErrorFilter::OutOfMemory);
  // 32 × 32 texels of 4 bytes are 4096, the whole budget, while 3000 are still taken by the first
  // buffer.
  Texture t = device.create_texture({"t", {32, 32, 1}, 1, 1, TextureFormat::Rgba8Unorm, TextureUsage::CopyDst});
  EXPECT_FALSE(t.valid());
  EXPECT_TRUE(device.pop_error_scope().error.has_value());
  // Assigning an empty handle drops the only reference, and the bytes are given back at once. The
  // 2000 that failed above then fit.
  a = Buffer();
  EXPECT_EQ(device.allocated_bytes(), 0u);
  EXPECT_TRUE(device.create_buffer({"b", 2000, BufferUsage::Vertex, false}).valid());
  EXPECT_TRUE(uncaptured.empty());
}

TEST(GpuDevice, DestroyLosesTheDeviceOnceAndLaterErrorsAreDropped) {
  std::vector<std::string> uncaptured;
  Device device = open({}, &uncaptured);
  ASSERT_TRUE(device);
  std::vector<std::string> lost;
  device.set_device_lost_callback([&](DeviceLostReason reason, std::string_view message) {
    lost.push_back(std::string(lost_reason_name(reason)) + ": " + std::string(message));
  });
  device.destroy();
  // The second call must not run the callback again.
  device.destroy();
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_THAT(lost[0], testing::StartsWith("Destroyed: "));
  EXPECT_TRUE(device.lost());
  // Usage 0 would be reported on a live device. After the loss the result is still an invalid
  // buffer, but no error is raised.
  EXPECT_FALSE(device.create_buffer({"b", 16, 0, false}).valid());
  EXPECT_TRUE(uncaptured.empty());
}

// Each page format, written at an odd rectangle of a later layer and mip level, reads back as
// written; the rest of the level stays as first filled.
TEST(GpuTextures, WritesOfEveryPageFormatReadBackEqual) {
  Device device = open();
  ASSERT_TRUE(device);
  struct Case {
    TextureFormat format;
    Extent3D size;
    uint32_t mips;
    uint32_t mip;
    Origin3D origin;
    Extent3D region;
  };
  // Odd sizes make the levels round down: 37 × 21 has a level 1 of 18 × 10. Rows of 3 one-byte
  // texels are not a multiple of 4, OpenGL's default row alignment, so they show whether the
  // transfer sets its own.
  const Case cases[] = {
      {TextureFormat::R16Sint, {37, 21, 3}, 3, 1, {3, 2, 1}, {7, 5, 2}},
      {TextureFormat::R8Uint, {37, 21, 3}, 2, 0, {5, 4, 2}, {3, 1, 1}},  // a 3-texel-wide row
      {TextureFormat::R8Uint, {16, 16, 2}, 5, 2, {1, 0, 0}, {3, 3, 2}},
      {TextureFormat::Rgba32Uint, {9, 7, 2}, 2, 1, {1, 1, 1}, {3, 2, 1}},
      {TextureFormat::Rgba8Unorm, {13, 11, 1}, 1, 0, {2, 3, 0}, {5, 7, 1}},
      {TextureFormat::Rgba8UnormSrgb, {13, 11, 2}, 2, 1, {1, 1, 1}, {5, 4, 1}},
      {TextureFormat::Bgra8Unorm, {13, 11, 1}, 1, 0, {4, 1, 0}, {9, 3, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(format_name(c.format)));
    Texture tex = device.create_texture(
        {"page", c.size, c.mips, 1, c.format, TextureUsage::CopyDst | TextureUsage::CopySrc | TextureUsage::TextureBinding});
    ASSERT_TRUE(tex.valid());
    const uint32_t texel = texel_bytes(c.format);
    // Width and height halve with each level and stay at least 1; the number of layers does not
    // change. 16 × 16 at level 2 is 4 × 4.
    const Extent3D level{std::max(c.size.width >> c.mip, 1u), std::max(c.size.height >> c.mip, 1u),
                         c.size.depth_or_array_layers};
    std::vector<uint8_t> base(size_t{level.width} * level.height * level.depth_or_array_layers * texel, 0xA5);
    // An empty layout means tightly packed rows, so the data is exactly as large as the level.
    device.queue().write_texture({tex, c.mip, {}}, base, {}, level);
    std::vector<uint8_t> patch(size_t{c.region.width} * c.region.height * c.region.depth_or_array_layers * texel);
    // Rising bytes make a swapped row, layer or channel visible, which a single value would hide.
    std::iota(patch.begin(), patch.end(), uint8_t{1});
    device.queue().write_texture({tex, c.mip, c.origin}, patch, {}, c.region);
    EXPECT_EQ(read_texture(device, tex, c.mip, c.origin, c.region), patch);
    // The texels around the patch are untouched.
    std::vector<uint8_t> whole = read_texture(device, tex, c.mip, {}, level);
    ASSERT_EQ(whole.size(), base.size());
    size_t changed = 0;
    // Counts the bytes that differ from the fill. If the write spilled over its rectangle, this
    // would exceed the count taken from the patch.
    for (size_t i = 0; i < whole.size(); ++i) changed += whole[i] != 0xA5;
    size_t patch_changed = 0;
    // A patch byte equal to the fill can't be told from an untouched one, so it is left out on
    // both sides. The largest patch here is 140 bytes, values 1 to 140, so 0xA5 = 165 does not
    // occur yet.
    for (uint8_t b : patch) patch_changed += b != 0xA5;
    EXPECT_EQ(changed, patch_changed);
  }
}

TEST(GpuTextures, WriteWithRowPitchAndOffsetReadsOnlyTheRegion) {
  Device device = open();
  ASSERT_TRUE(device);
  Texture tex = device.create_texture({"t", {4, 2, 1}, 1, 1, TextureFormat::R8Uint, TextureUsage::CopyDst | TextureUsage::CopySrc});
  // With offset 2 and 6 bytes per row, the first row is read from bytes 2 to 4 (1, 2, 3) and the
  // second from bytes 8 to 10 (4, 5, 6). The zeros and nines are padding that must not reach the
  // texture.
  const std::vector<uint8_t> data = {0, 0, 1, 2, 3, 9, 9, 9, 4, 5, 6, 9};
  device.queue().write_texture({tex, 0, {1, 0, 0}}, data, {2, 6, 0}, {3, 2, 1});
  EXPECT_EQ(read_texture(device, tex, 0, {1, 0, 0}, {3, 2, 1}), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
}

TEST(GpuTextures, WritesOutsideTheTextureAreValidationErrors) {
  std::vector<std::string> uncaptured;
  Device device = open({}, &uncaptured);
  ASSERT_TRUE(device);
  Texture tex = device.create_texture({"t", {4, 4, 2}, 2, 1, TextureFormat::R8Uint, TextureUsage::CopyDst});
  // 64 bytes are more than the first three writes need, so their position is what gets them
  // refused.
  std::vector<uint8_t> data(64, 1);
  // Column 1 plus a width of 2 ends at 3, one past the level.
  device.queue().write_texture({tex, 1, {1, 0, 0}}, data, {}, {2, 1, 1});  // level 1 is 2 wide
  device.queue().write_texture({tex, 0, {0, 0, 2}}, data, {}, {1, 1, 1});  // no layer 2
  device.queue().write_texture({tex, 2, {}}, data, {}, {1, 1, 1});         // no level 2
  // 2 × 2 texels of one byte need 4 bytes, and the span has 3.
  device.queue().write_texture({tex, 0, {}}, std::span(data).first(3), {}, {2, 2, 1});  // data too short
  EXPECT_EQ(uncaptured.size(), 4u);
}

// Each entry point has its own ENTRY_ block, so top_half can choose the fragment stage by name.
// v_value is flat because integers can't be interpolated. The instance number is multiplied by
// 1000 so that it shows in the result: value 9 with number 0 stays 9, with number 2 it would be
// 2009.
constexpr const char* kQuadShader = R"(
#ifdef ENTRY_vs_half
layout(location = 0) in vec2 pos;
layout(location = 1) in uint value;
layout(location = 0) flat out uint v_value;
void vs_half() {
  gl_Position = vec4(pos, 0.5, 1.0);
  v_value = value + uint(gl_InstanceID) * 1000u;  // the instance number ignores the base
}
#endif
#ifdef ENTRY_fs_colour
layout(location = 0) flat in uint v_value;
layout(location = 0) out vec4 colour;
void fs_colour() { colour = vec4(1.0, 0.0, 0.0, 1.0); }
#endif
#ifdef ENTRY_fs_value
layout(location = 0) flat in uint v_value;
layout(location = 0) out uvec4 value;
void fs_value() { value = uvec4(v_value); }
#endif
)";

// Keeps the two vertex buffers together with the pipeline that reads them: slot 0 holds the
// corners, slot 1 one value per instance.
struct QuadPipeline {
  Buffer vertices;
  Buffer instances;
  RenderPipeline pipeline;
};

// Two triangles covering the top half of clip space (y > 0).
QuadPipeline top_half(const Device& device, TextureFormat format, const char* fragment) {
  // Six corners of two floats: (-1, 0), (1, 0), (-1, 1) and (1, 0), (1, 1), (-1, 1). Both
  // triangles turn counter-clockwise.
  const std::vector<float> corners = {-1, 0, 1, 0, -1, 1, 1, 0, 1, 1, -1, 1};
  const std::vector<uint32_t> values = {7, 8, 9};
  QuadPipeline q;
  // The bytes come from local vectors, which is enough because create_buffer_init fills the buffer
  // within the call.
  q.vertices = device.create_buffer_init("quad", bytes_of(corners), BufferUsage::Vertex);
  q.instances = device.create_buffer_init("values", bytes_of(values), BufferUsage::Vertex);
  ShaderModule module = device.create_shader_module({"quad", kQuadShader});
  RenderPipelineDescriptor d;
  d.label = "quad";
  d.layout = device.create_pipeline_layout({"quad", {}});
  d.vertex_module = d.fragment_module = module;
  d.vertex_entry = "vs_half";
  d.fragment_entry = fragment;
  // The strides are in bytes: 8 for two floats per vertex and 4 for one integer per instance. The
  // last number of each attribute is the shader location it feeds.
  d.buffers = {{8, VertexStepMode::Vertex, {{VertexFormat::Float32x2, 0, 0}}},
               {4, VertexStepMode::Instance, {{VertexFormat::Uint32, 0, 1}}}};
  d.targets.resize(1);
  d.targets[0].format = format;
  // The pipeline expects a depth target of this format, so the passes that draw with it attach a
  // matching depth texture.
  d.depth_stencil = DepthStencilState{TextureFormat::Depth24Plus, true, CompareFunction::Less};
  q.pipeline = device.create_render_pipeline(d);
  return q;
}

// Draws the top half into a 4 × 4 target cleared to blue and reads it back.
std::vector<uint8_t> draw_top_half(const Device& device, TextureFormat format) {
  QuadPipeline q = top_half(device, format, "fs_colour");
  EXPECT_TRUE(q.pipeline.valid());
  // Without CopySrc the result could not be read back.
  Texture target = device.create_texture({"target", {4, 4, 1}, 1, 1, format,
                                          TextureUsage::RenderAttachment | TextureUsage::CopySrc});
  Texture depth = device.create_texture({"depth", {4, 4, 1}, 1, 1, TextureFormat::Depth24Plus, TextureUsage::RenderAttachment});
  auto encoder = device.create_command_encoder();
  RenderPass pass = encoder.begin_render_pass(
      {"half", {{target.create_view(), LoadOp::Clear, {0, 0, 1, 1}}}, RenderPassDepthAttachment{depth.create_view()}});
  pass.set_pipeline(q.pipeline);
  pass.set_vertex_buffer(0, q.vertices);
  pass.set_vertex_buffer(1, q.instances);
  // Six vertices with the default of one instance, which reads the first entry of the instance
  // buffer.
  pass.draw(6);
  pass.end();
  // The encoder only records. Nothing is drawn before the submission, so the target is read after
  // it.
  device.queue().submit(encoder.finish());
  return read_texture(device, target, 0, {}, {4, 4, 1});
}

// OpenGL counts framebuffer rows from the bottom, while this layer promises the top row first.
// Only a picture that differs between top and bottom can show a missing flip.
TEST(GpuRender, AnAsymmetricImageReadsBackWithItsTopRowFirst) {
  std::vector<std::string> uncaptured;
  Device device = open({}, &uncaptured);
  ASSERT_TRUE(device);
  struct Case {
    TextureFormat format;
    std::array<uint8_t, 4> top, bottom;  // in the order read back
  };
  // Bgra8Unorm reads back blue first, so red is 0, 0, 255, 255. The sRGB row equals the linear one
  // because 0 and 1 are unchanged by the encoding.
  const Case cases[] = {
      {TextureFormat::Rgba8Unorm, {255, 0, 0, 255}, {0, 0, 255, 255}},
      {TextureFormat::Rgba8UnormSrgb, {255, 0, 0, 255}, {0, 0, 255, 255}},
      {TextureFormat::Bgra8Unorm, {0, 0, 255, 255}, {255, 0, 0, 255}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(format_name(c.format)));
    std::vector<uint8_t> pixels = draw_top_half(device, c.format);
    ASSERT_EQ(pixels.size(), 64u);
    for (size_t row = 0; row < 4; ++row) {
      // The quad covers y > 0, the upper two of the four rows; the lower two keep the clear
      // colour.
      const auto& want = row < 2 ? c.top : c.bottom;
      for (size_t x = 0; x < 4; ++x) {
        EXPECT_TRUE(std::equal(want.begin(), want.end(), pixels.begin() + static_cast<ptrdiff_t>((row * 4 + x) * 4)))
            << "row " << row << " column " << x;
      }
    }
  }
  EXPECT_TRUE(uncaptured.empty()) << uncaptured.front();
}

TEST(GpuRender, BaseInstanceDrawsReadTheRightInstanceAndCountIt) {
  std::vector<std::string> uncaptured;
  Device device = open({}, &uncaptured);
  ASSERT_TRUE(device);
  QuadPipeline q = top_half(device, TextureFormat::R32Uint, "fs_value");
  ASSERT_TRUE(q.pipeline.valid());
  Texture target = device.create_texture({"target", {2, 2, 1}, 1, 1, TextureFormat::R32Uint,
                                          TextureUsage::RenderAttachment | TextureUsage::CopySrc});
  Texture depth = device.create_texture({"depth", {2, 2, 1}, 1, 1, TextureFormat::Depth24Plus, TextureUsage::RenderAttachment});
  auto encoder = device.create_command_encoder();
  RenderPass pass = encoder.begin_render_pass(
      {"value", {{target.create_view(), LoadOp::Clear, {5, 0, 0, 0}}}, RenderPassDepthAttachment{depth.create_view()}});
  pass.set_pipeline(q.pipeline);
  pass.set_vertex_buffer(0, q.vertices);
  pass.set_vertex_buffer(1, q.instances);
  // Base instance 2 selects the third value in the instance buffer, but gl_InstanceID still starts
  // at 0, so the shader yields 9 + 0 × 1000 = 9.
  pass.draw(6, 1, 0, 2);  // the third instance: value 9, instance number 0
  pass.end();
  device.queue().submit(encoder.finish());
  std::vector<uint8_t> raw = read_texture(device, target, 0, {}, {2, 2, 1});
  // 2 × 2 texels of 4 bytes are 16 bytes, copied into integers instead of reading them through a
  // cast pointer.
  std::vector<uint32_t> got(4);
  std::memcpy(got.data(), raw.data(), 16);
  // The upper row was drawn, and the lower one keeps the 5 it was cleared to.
  EXPECT_EQ(got, (std::vector<uint32_t>{9, 9, 5, 5}));
  EXPECT_TRUE(uncaptured.empty()) << uncaptured.front();
}

TEST(GpuRender, APipelineOfAnotherFormatThanThePassIsRefused) {
  std::vector<std::string> uncaptured;
  Device device = open({}, &uncaptured);
  ASSERT_TRUE(device);
  // Its colour format differs from that of the target below, Rgba8Unorm.
  QuadPipeline q = top_half(device, TextureFormat::Bgra8Unorm, "fs_colour");
  Texture target = device.create_texture({"target", {2, 2, 1}, 1, 1, TextureFormat::Rgba8Unorm,
                                          TextureUsage::RenderAttachment | TextureUsage::CopySrc});
  auto encoder = device.create_command_encoder();
  RenderPass pass = encoder.begin_render_pass({"p", {{target.create_view(), LoadOp::Clear, {}}}, std::nullopt});
  pass.set_pipeline(q.pipeline);
  pass.draw(6);
  pass.end();
  device.queue().submit(encoder.finish());
  // One error for the whole pass: the draw after the refused pipeline adds none of its own.
  ASSERT_EQ(uncaptured.size(), 1u);
  EXPECT_THAT(uncaptured[0], testing::HasSubstr("target formats"));
}

TEST(GpuRender, APipelineGoneLeavesNoNameBoundForTheGuiToBindAgain) {
  std::vector<std::string> uncaptured;
  Device device = open({}, &uncaptured);
  ASSERT_TRUE(device);
  // The result is not needed. The call is there to leave the context in the state that follows a
  // drawing whose objects have been destroyed.
  draw_top_half(device, TextureFormat::Rgba8Unorm);  // its pipeline is destroyed on return
  // What the GUI's renderer does around its own drawing: note the bound names, bind its own,
  // draw, and bind the noted names again.
  GLint program = 0;
  GLint vao = 0;
  // If the layer left a destroyed program or vertex array bound, its name would be noted here, and
  // binding it again below would be an OpenGL error. A bound name must therefore be 0 or that of a
  // live object.
  glGetIntegerv(GL_CURRENT_PROGRAM, &program);
  glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vao);
  glUseProgram(0);
  glBindVertexArray(0);
  glUseProgram(static_cast<GLuint>(program));
  glBindVertexArray(static_cast<GLuint>(vao));
  // An error raised by the driver for one of the binds would arrive in this list.
  EXPECT_TRUE(uncaptured.empty()) << uncaptured.front();
}

TEST(GpuRender, EmptySubmissionAndMappingOutsideTheBufferAreHandled) {
  std::vector<std::string> uncaptured;
  Device device = open({}, &uncaptured);
  ASSERT_TRUE(device);
  // A submission without command buffers must pass without an error; the count of 1 below leaves
  // no room for one.
  device.queue().submit(std::span<const CommandBuffer>());
  Buffer b = device.create_buffer({"b", 16, BufferUsage::MapRead | BufferUsage::CopyDst, false});
  std::optional<MapAsyncStatus> status;
  // 8 + 16 = 24 goes past the 16 bytes of the buffer. The callback gets its answer during the
  // call, without a poll, and the error is also raised.
  b.map_async(8, 16, [&](MapAsyncStatus s) { status = s; });
  EXPECT_EQ(status, MapAsyncStatus::ValidationError);
  EXPECT_EQ(uncaptured.size(), 1u);
  // A valid request stays pending until the device is polled, and status keeps its old value until
  // then.
  b.map_async(0, 16, [&](MapAsyncStatus s) { status = s; });
  EXPECT_EQ(b.map_state(), MapState::Pending);
  device.poll(true);
  EXPECT_EQ(status, MapAsyncStatus::Success);
  // The range is read after the success and before unmap, which ends the mapping.
  EXPECT_EQ(b.mapped_range().size(), 16u);
  b.unmap();
  EXPECT_EQ(b.map_state(), MapState::Unmapped);
}

// A device's context lent to a thread of its own: the GL work runs there, a call from the lending
// thread meanwhile waits for the loan's end (the error scopes of the two never mix), and the
// context is current here again afterwards, with what the work made usable here.
TEST(GpuDevice, ACallDuringALoanWaitsForItsEndAndTheContextComesBack) {
  Device device = open();
  ASSERT_TRUE(device);
  // Atomic because this thread reads it before the join. The other variables that the work writes
  // are read after the join.
  std::atomic<bool> ended{false};
  std::thread::id borrower;
  std::optional<GpuError> caught_there;
  Texture made;
  // The work refers to the locals above. The loan is declared after them, so it is also destroyed
  // before them.
  ContextLoan loan = device.lend_context([&] {
    borrower = std::this_thread::get_id();
    made = device.create_texture({"lent", {4, 2, 1}, 1, 1, TextureFormat::R8Uint,
                                  TextureUsage::CopyDst | TextureUsage::CopySrc});
    device.queue().write_texture({made, 0, {}}, std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}, {}, {4, 2, 1});
    device.push_error_scope(ErrorFilter::Validation);
    (void)device.create_buffer({"bad there", 16, 0, false});
    // Holds the loan open while the work's error sits in its scope, so that this thread runs into
    // the wait with its own push_error_scope.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    caught_there = device.pop_error_scope().error;
    ended = true;
  });
  EXPECT_TRUE(loan.lent());
  device.push_error_scope(ErrorFilter::Validation);
  // The push above could return only once the context was back, so the work must have finished by
  // now.
  EXPECT_TRUE(ended.load()) << "the call waited for the work";
  const Buffer here = device.create_buffer({"here", 16, BufferUsage::CopyDst, false});
  // If both threads shared one stack of scopes at the same time, this pop could return the error
  // of the other thread.
  EXPECT_FALSE(device.pop_error_scope().error.has_value()) << "the work's error stayed in its own scope";
  loan.join();
  EXPECT_FALSE(loan.lent());
  EXPECT_NE(borrower, std::this_thread::get_id());
  ASSERT_TRUE(caught_there.has_value());
  EXPECT_THAT(caught_there->message, testing::HasSubstr("\"bad there\""));
  EXPECT_TRUE(here.valid());
  ASSERT_TRUE(made.valid());
  // Created and filled on the other thread, and readable here without further steps.
  EXPECT_EQ(read_texture(device, made, 0, {}, {4, 2, 1}), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST(GpuDevice, ALoanRethrowsWhatItsWorkThrewAndWithoutTheContextRunsInPlace) {
  Device device = open();
  ASSERT_TRUE(device);
  ContextLoan loan = device.lend_context([] { throw std::runtime_error("work failed"); });
  // The exception leaves the work's thread and comes out of join on this one. The device must be
  // usable afterwards, which the next line checks.
  EXPECT_THROW(loan.join(), std::runtime_error);
  EXPECT_TRUE(device.create_buffer({"after", 16, BufferUsage::CopyDst, false}).valid()) << "the context came back";
  // A thread without the context: the work runs there and then, with nothing lent.
  std::thread([&] {
    std::thread::id ran;
    ContextLoan none = device.lend_context([&] { ran = std::this_thread::get_id(); });
    // There was no context to lend from this thread, so no second thread is used, and the work has
    // already run when lend_context returns.
    EXPECT_FALSE(none.lent());
    EXPECT_EQ(ran, std::this_thread::get_id());
  }).join();
}

// A texture made beside the device's thread is the one create_texture makes: it is sampled, written
// and read back on the device's context once taken, and counts against the budget from the request.
TEST(GpuTextures, ATextureMadeBesideIsWrittenAndReadBackOnceTaken) {
  std::vector<std::string> uncaptured;
  Device device = open({}, &uncaptured);
  ASSERT_TRUE(device);
  const TextureDescriptor d{"beside", {64, 32, 3}, 2, 1, TextureFormat::R16Sint,
                            TextureUsage::CopyDst | TextureUsage::CopySrc | TextureUsage::TextureBinding};
  PendingTexture pending = device.create_texture_beside(d);
  ASSERT_TRUE(pending);
  // Counted before the texture is taken: (64 × 32 + 32 × 16) texels × 3 layers × 2 bytes = 15360.
  EXPECT_EQ(device.allocated_bytes(), (64u * 32 + 32 * 16) * 3 * 2);
  Texture tex = pending.take();
  // Taking moves the texture out and leaves the pending handle empty.
  EXPECT_FALSE(pending);
  ASSERT_TRUE(tex.valid());
  EXPECT_EQ(tex.size().depth_or_array_layers, 3u);
  EXPECT_EQ(tex.mip_level_count(), 2u);
  // Level 1 is 32 × 16, written in two layers of 2-byte texels: 2048 bytes. The rising values wrap
  // after 255.
  std::vector<uint8_t> texels(size_t{32} * 16 * 2 * 2);
  std::iota(texels.begin(), texels.end(), uint8_t{1});
  // Starts at layer 1, so the write covers layers 1 and 2.
  device.queue().write_texture({tex, 1, {0, 0, 1}}, texels, {}, {32, 16, 2});
  EXPECT_EQ(read_texture(device, tex, 1, {0, 0, 1}, {32, 16, 2}), texels);
  // A fresh texture reads as zeros, as every new texture does.
  EXPECT_EQ(read_texture(device, tex, 0, {}, {64, 32, 1}), std::vector<uint8_t>(64u * 32 * 2, 0));
  tex = Texture();
  EXPECT_EQ(device.allocated_bytes(), 0u);
  EXPECT_TRUE(uncaptured.empty());
}

// Refusals: a bad descriptor or the budget at the request (ready at once, the error raised then),
// and a texture dropped untaken gives its bytes back whether or not it was made yet.
TEST(GpuTextures, ATextureMadeBesideIsRefusedAsCreateTextureRefusesAndDroppedGivesItsBytesBack) {
  std::vector<std::string> uncaptured;
  DeviceDescriptor budget;
  // 1048576 bytes, which the sizes below are measured against.
  budget.allocation_budget = 1 << 20;
  Device device = open(budget, &uncaptured);
  ASSERT_TRUE(device);
  const uint32_t usage = TextureUsage::CopyDst | TextureUsage::TextureBinding;
  device.push_error_scope(ErrorFilter::OutOfMemory);
  PendingTexture big = device.create_texture_beside({"big", {1024, 1024, 2}, 1, 1, TextureFormat::R8Uint, usage});
  // A refused request has nothing left to wait for, so it is ready at once and take() gives an
  // invalid texture.
  EXPECT_TRUE(big.ready());
  auto oom = device.pop_error_scope();
  ASSERT_TRUE(oom.error.has_value());
  EXPECT_EQ(oom.error->kind, ErrorFilter::OutOfMemory);
  EXPECT_FALSE(big.take().valid());
  device.push_error_scope(ErrorFilter::Validation);
  // A width of 0 is refused as a validation error, before the budget plays a part.
  PendingTexture empty = device.create_texture_beside({"empty", {0, 4, 1}, 1, 1, TextureFormat::R8Uint, usage});
  EXPECT_TRUE(empty.ready());
  EXPECT_TRUE(device.pop_error_scope().error.has_value());
  EXPECT_FALSE(empty.take().valid());
  // Neither refusal may leave bytes counted, or later requests would fail too early.
  EXPECT_EQ(device.allocated_bytes(), 0u);

  // The first round drops the handle while the texture may still be in the making, the second
  // after it is ready.
  for (bool wait : {false, true}) {
    SCOPED_TRACE(wait ? "dropped once made" : "dropped at once");
    PendingTexture dropped = device.create_texture_beside({"dropped", {512, 512, 2}, 1, 1, TextureFormat::R8Uint, usage});
    // 524288 bytes, half the budget, counted from the request in both rounds.
    EXPECT_EQ(device.allocated_bytes(), 512u * 512 * 2);
    while (wait && !dropped.ready()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Replacing the handle drops the texture without taking it.
    dropped = PendingTexture();
    EXPECT_EQ(device.allocated_bytes(), 0u);
  }
  // The budget given back holds another of the same size.
  Texture again = device.create_texture_beside({"again", {512, 512, 4}, 1, 1, TextureFormat::R8Uint, usage}).take();
  // 512 × 512 × 4 = 1048576 is the entire budget, so a single byte still counted from the dropped
  // textures would have refused it.
  EXPECT_TRUE(again.valid());
  EXPECT_TRUE(uncaptured.empty());
}

// Textures made beside have a context of their own, made on the side's thread whether it was
// started ahead of them or by the first of them.
TEST(GpuTextures, TexturesMadeBesideHaveAContextOfTheirOwn) {
  const TextureDescriptor d{"beside", {16, 16, 1}, 1, 1, TextureFormat::R8Uint, TextureUsage::CopyDst};
  // A new device for each round, since a side context stays with its device once made.
  for (bool ahead : {true, false}) {
    SCOPED_TRACE(ahead ? "started ahead" : "started by the first texture");
    std::vector<std::string> uncaptured;
    Device device = open({}, &uncaptured);
    ASSERT_TRUE(device);
    EXPECT_FALSE(device.side_context_made()) << "none asked for";
    PendingTexture pending;
    // Makes the context without asking for a texture. In the other round the first request has to
    // do it.
    if (ahead) device.start_side_context();
    else pending = device.create_texture_beside(d);
    EXPECT_TRUE(device.side_context_made());
    // Still empty in the round that started ahead, so the texture is requested here, on the
    // context that already exists.
    if (!pending) pending = device.create_texture_beside(d);
    EXPECT_TRUE(pending.take().valid());
    EXPECT_TRUE(uncaptured.empty());
  }
}

// The device's thread goes on with its own calls while a large texture is made beside it.
TEST(GpuTextures, TheDevicesThreadIsNotHeldWhileALargeTextureIsMadeBeside) {
  Device device = open();
  ASSERT_TRUE(device);
  // 1024 × 1024 × 16 layers × 16 bytes is 256 MiB, large enough that making it takes noticeably
  // longer than the request.
  PendingTexture pending = device.create_texture_beside(
      {"large", {1024, 1024, 16}, 1, 1, TextureFormat::Rgba32Uint, TextureUsage::CopyDst | TextureUsage::TextureBinding});
  int calls = 0;
  while (!pending.ready()) {
    // A call that needs the device's own context. If the side held that context, this would wait,
    // and the loop would not count up while the texture is made.
    Buffer b = device.create_buffer_init("beside", std::vector<uint8_t>(64, 1), BufferUsage::Vertex);
    EXPECT_TRUE(b.valid());
    ++calls;
  }
  // With a request that blocked until the texture was made, ready() would be true on the first
  // check and the count would stay 0.
  EXPECT_GT(calls, 0) << "the request returned before the texture was made";
  EXPECT_TRUE(pending.take().valid());
}

}  // namespace
}  // namespace quarrend::render::gpu
