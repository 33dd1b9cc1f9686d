// The terrain program's shared functions run on the GPU over tables of inputs and compared with
// the CPU: each case is one pixel of a small target, its input read from a storage buffer by the
// pixel's index, its result written as four floats or four unsigned integers.
#include "render/terrain/terrain_shader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

#include "app/views/hover.hpp"
#include "core/noise.hpp"
#include "core/worldgen/chunk_fill_rules.hpp"
#include "render/terrain/page_layout.hpp"
#include "render/terrain/terrain_gpu.hpp"
#include "support/gpu_device.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::render::terrain3d {
namespace {

namespace g = gpu;
using Vec4 = math::Vec4;

// The bench's input buffer, past the terrain layout's bindings (the kBench text names it too).
constexpr uint32_t kInputBinding = kFirstSplitBinding + kPageChannels * (kCoarseArrays - 1);
// The text in kBench writes this binding as a literal, so a change to the channel or array counts
// must stop the build here and not leave the shader reading another binding.
static_assert(kInputBinding == 28);

// Entry points appended to the terrain text: a full-screen triangle and one fragment entry per
// function under test, reading `inputs[pixel]`.
constexpr const char* kBench = R"(
layout(std430, binding = 28) readonly buffer TestInputs { vec4 inputs[]; };
#ifdef ENTRY_vs_bench
void vs_bench() {
  const vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
  gl_Position = vec4(corners[gl_VertexID % 3], 0.5, 1.0);
}
#endif
#ifdef QUARREND_FRAGMENT
vec4 bench_input() { return inputs[int(gl_FragCoord.y) * 16 + int(gl_FragCoord.x)]; }
#endif
#ifdef ENTRY_fs_hash
layout(location = 0) out uvec4 result;
void fs_hash() {
  ivec2 c = floatBitsToInt(bench_input().xy);
  result = uvec4(hash2(uint(c.x), uint(c.y)), floatBitsToUint(white(c)), 0u, 0u);
}
#endif
#ifdef ENTRY_fs_simplex
layout(location = 0) out vec4 result;
void fs_simplex() { result = vec4(simplex(bench_input().x, bench_input().y)); }
#endif
#ifdef ENTRY_fs_mix
layout(location = 0) out uvec4 result;
void fs_mix() {
  vec4 in_ = bench_input();
  result = uvec4(mix_index(uint(in_.z), in_.xy, in_.w > 0.5, 0.0));
}
#endif
#ifdef ENTRY_fs_layer
layout(location = 0) out uvec4 result;
void fs_layer() {
  vec4 in_ = bench_input();
  result = uvec4(mix_index(uint(in_.z), vec2(0.5), in_.y > 0.5, in_.x));
}
#endif
#ifdef ENTRY_fs_page
layout(location = 0) out uvec4 result;
void fs_page() {
  vec4 in_ = bench_input();
  PageAddr p = page_addr(in_.xy, uint(in_.z));
  result = uvec4((p.coarse ? 0x80000000u : 0u) | p.layer, p.mip, p.local.x, p.local.y);
}
#endif
#ifdef ENTRY_fs_height
layout(location = 0) out vec4 result;
void fs_height() { vec4 in_ = bench_input(); result = vec4(load_height(in_.xy, uint(in_.z))); }
#endif
#ifdef ENTRY_fs_levels
layout(location = 0) out vec4 result;
void fs_levels() {
  Water w = water_levels(bench_input().xy, 0u);
  result = vec4(w.level, w.reference, w.dried ? 1.0 : 0.0, 0.0);
}
#endif
#ifdef ENTRY_fs_colour
layout(location = 0) out vec4 result;
void fs_colour() { result = vec4(material_color(bench_input().xy, 0u, vec2(0.5), false, true, 0.0, 0.0), 1.0); }
#endif
#ifdef ENTRY_fs_selection
layout(location = 0) out vec4 result;
void fs_selection() {
  vec4 in_ = bench_input();
  SelPos s;
  s.pos = in_.xy;
  s.px = vec2(1.0);
  s.wall = in_.w > 0.5;
  result = vec4(selection_tint(vec3(0.2, 0.4, 0.6), floor(in_.xy), 0u, s), 1.0);
}
#endif
)";

// bench_input multiplies the pixel row by a literal 16 to find its input, so this width and that
// literal have to change together.
constexpr uint32_t kWidth = 16;
// The bench map: 32 × 32 cells in 2 × 2 pages of 16 cells; fine pages hold levels 0 to 2.
constexpr uint32_t kPageSize = 16;
// The draw target has this many pixels on each side as well, which makes one pixel equal one cell
// under flat_noon's matrix.
constexpr uint32_t kCells = 32;
// One slot fewer than there are pages, so that one page has to be read through the coarse arrays.
constexpr uint32_t kFineSlots = 3;
// The coarse arrays have one layer for each logical page and need no table; only the fine arrays
// go through kPageTable.
constexpr uint32_t kPages = 4;
// Logical page → fine slot: page 2 has none.
constexpr std::array<uint32_t, kPages> kPageTable = {1, 0, 0xFFFFFFFFu, 2};

// Views the vector's storage without copying it, so the vector must live until the call that takes
// the span has returned. A temporary vector inside the same call expression lives long enough.
template <class T>
std::span<const uint8_t> bytes_of(const std::vector<T>& v) {
  return {reinterpret_cast<const uint8_t*>(v.data()), v.size() * sizeof(T)};
}

// A texel value that tells where it was read: coarse flag, layer, mip, x, y.
int16_t height_code(bool coarse, uint32_t layer, uint32_t mip, uint32_t x, uint32_t y) {
  // For example fine slot 1, mip 0, x 1, y 2 gives 1000 + 32 + 1 = 1033, which reads back as
  // 64.5625 blocks. The largest code written is the coarse layer 3, mip 1 texel: 16000 + 3000 +
  // 200 = 19200, which still fits an int16_t.
  return static_cast<int16_t>((coarse ? 16000 : 0) + layer * 1000 + mip * 200 + y * 16 + x);
}

// One plane of map data: layers of `fine` are slots handed out by kPageTable, layers of `coarse`
// are logical pages.
struct PlaneTextures {
  g::Texture fine, coarse;
};

// Owns a device, the bench map's textures and a CPU copy of the uniforms. A test edits the
// uniforms and the level 0 texels it cares about, then calls run for a single shader function or
// draw for a whole terrain pass. Both upload the uniforms afresh, so an edit counts from the next
// call on.
class ShaderBench {
 public:
  // A constructor cannot use the ASSERT macros, so a failed device is recorded with EXPECT and the
  // rest of the setup is skipped. Tests must check ready() before they touch anything else, as
  // terrain_ and uniforms_ are null in that case.
  ShaderBench() {
    auto device = test::open_test_device({}, &uncaptured_);
    EXPECT_THAT(device, test::IsOk());
    if (!device) return;
    device_ = *device;
    terrain_ = std::make_unique<TerrainGpu>(TerrainGpu::make(device_, g::TextureFormat::Rgba8Unorm));
    // The bench entries are appended to the terrain text itself, so they call the very functions
    // the terrain passes are built from.
    module_ = device_.create_shader_module({"bench", std::string(terrain_shader()) + kBench});
    auto layout = terrain_->terrain_layout.descriptor();
    // Extends a copy of the terrain layout by the input buffer. The terrain's own layout stays as
    // it is, and draw binds with that one.
    layout.entries.push_back({kInputBinding, g::ShaderStage::Fragment,
                              g::BufferBindingLayout{g::BufferBindingType::ReadOnlyStorage, false, 0}});
    layout_ = device_.create_bind_group_layout(layout);
    uniforms_ = std::make_unique<Uniforms>();
    // These sizes have to agree with the textures made by planes() and with kPageTable, or the
    // shader would address texels that were never filled.
    uniforms_->a = {float(kCells), float(kCells), 2.0f, float(kPageSize)};
    // Water is shown and the selection highlight is off; tests replace the whole vector when they
    // need another state.
    uniforms_->d = {0, 0, 1, 0};
    heights_ = planes(g::TextureFormat::R16Sint);
    surface_ = planes(g::TextureFormat::R8Uint);
    tile_water_ = planes(g::TextureFormat::R16Sint);
    overlay_ = planes(g::TextureFormat::Rgba32Uint);
    selection_ = planes(g::TextureFormat::R8Uint);
    fluid_ = planes(g::TextureFormat::R8Uint);
    // Gives each plane but the heights a known neutral value at all levels, so a test sets only
    // the texels it is about.
    clear_planes();
    fill_height_codes();
    block_tex_ = device_.create_texture({"block_tex", {16, 16, 4}, 5, 1, g::TextureFormat::Rgba8Unorm,
                                         g::TextureUsage::TextureBinding | g::TextureUsage::CopyDst});
    page_table_ = device_.create_buffer_init(
        "page_table", bytes_of(std::vector<uint32_t>(kPageTable.begin(), kPageTable.end())), g::BufferUsage::Storage);
  }

  // Also false when the device opened but an error was collected during setup, for instance while
  // the shader module was created.
  bool ready() const { return device_ && uncaptured_.empty(); }
  Uniforms& uniforms() { return *uniforms_; }
  const std::vector<std::string>& uncaptured() const { return uncaptured_; }

  // Level 0 of the fine page in `slot`, every texel from `texels` (row by row).
  template <class T>
  void set_fine(const PlaneTextures& plane, uint32_t slot, const std::vector<T>& texels) {
    // `texels` must hold kPageSize × kPageSize = 256 values. Levels 1 and 2 of the slot keep their
    // former contents, so what is set here shows only in reads at level 0.
    device_.queue().write_texture({plane.fine, 0, {0, 0, slot}}, bytes_of(texels), {}, {kPageSize, kPageSize, 1});
  }
  template <class T>
  void fill_fine(const PlaneTextures& plane, const std::vector<T>& texels) {
    for (uint32_t slot = 0; slot < kFineSlots; ++slot) set_fine(plane, slot, texels);
  }
  const PlaneTextures& tile_water() const { return tile_water_; }
  const PlaneTextures& surface() const { return surface_; }
  const PlaneTextures& overlay() const { return overlay_; }
  const PlaneTextures& selection() const { return selection_; }
  const PlaneTextures& fluid() const { return fluid_; }
  const PlaneTextures& heights() const { return heights_; }

  // Runs fragment entry `entry` over the inputs; the results as raw 16-byte texels.
  std::vector<std::array<uint32_t, 4>> run(const std::string& entry, const std::vector<Vec4>& inputs, bool integer) {
    // `integer` must match the entry's output type: uvec4 entries need the unsigned target, vec4
    // entries the float one. Both formats take 16 bytes a texel, so the read-back below serves
    // either.
    const g::TextureFormat format = integer ? g::TextureFormat::Rgba32Uint : g::TextureFormat::Rgba32Float;
    g::RenderPipelineDescriptor d;
    d.label = entry;
    d.layout = device_.create_pipeline_layout({entry, {layout_}});
    d.vertex_module = d.fragment_module = module_;
    d.vertex_entry = "vs_bench";
    d.fragment_entry = entry;
    d.targets.resize(1);
    d.targets[0].format = format;
    g::RenderPipeline pipeline = device_.create_render_pipeline(d);
    EXPECT_TRUE(pipeline.valid()) << entry;
    // Rounds up to whole rows: 14 inputs take one row, 64 take four. Callers pass at least one
    // input, since none would ask for a target with no rows.
    const uint32_t rows = static_cast<uint32_t>((inputs.size() + kWidth - 1) / kWidth);
    std::vector<Vec4> padded = inputs;
    // The triangle also shades the pixels after the last input in the final row; padding gives
    // their reads storage to land in.
    padded.resize(size_t{rows} * kWidth);
    g::Buffer input = device_.create_buffer_init("inputs", bytes_of(padded), g::BufferUsage::Storage);
    g::Buffer uniform = device_.create_buffer_init(
        "uniforms", {reinterpret_cast<const uint8_t*>(uniforms_.get()), sizeof(Uniforms)}, g::BufferUsage::Uniform);
    g::BindGroup group = device_.create_bind_group({"bench", layout_, entries(uniform, input)});
    g::Texture target = device_.create_texture(
        {"bench_target", {kWidth, rows, 1}, 1, 1, format, g::TextureUsage::RenderAttachment | g::TextureUsage::CopySrc});
    auto encoder = device_.create_command_encoder();
    g::RenderPass pass = encoder.begin_render_pass({"bench", {{target.create_view(), g::LoadOp::Clear, {}}}, std::nullopt});
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, group);
    // The corners (-1, -1), (3, -1) and (-1, 3) span more than the clip square, so one triangle
    // shades each pixel of the target exactly once.
    pass.draw(3);
    pass.end();
    device_.queue().submit(encoder.finish());
    const std::vector<uint8_t> raw = test::read_texture(device_, target, 0, {}, {kWidth, rows, 1});
    std::vector<std::array<uint32_t, 4>> out(inputs.size());
    // Copies only the texels that belong to inputs and drops the padding. If the read-back is too
    // short the results stay zero, so nothing past the end of `raw` is read.
    if (raw.size() >= out.size() * 16) std::memcpy(out.data(), raw.data(), out.size() * 16);
    return out;
  }

  // Every height of every level set to `height` (in 1/16 blocks).
  void flatten(int16_t height) {
    // Replaces the height codes written by the constructor, so it does not go together with checks
    // that identify texels by their code. Both arrays are filled, so the height is the same
    // whichever level or page a vertex reads.
    for (const g::Texture* t : {&heights_.fine, &heights_.coarse}) fill_all<int16_t>(*t, height);
  }

  const TerrainGpu& terrain() const { return *terrain_; }
  TerrainGpu& terrain() { return *terrain_; }
  const g::Device& device() const { return device_; }

  // Draws with one of the terrain pipelines into a 32 × 32 target (depth cleared to 1) and
  // returns its RGBA8 pixels.
  std::vector<uint8_t> draw(const g::RenderPipeline& pipeline, const std::function<void(g::RenderPass&)>& record) {
    // Made anew for each draw, which is how changes made through uniforms() between two draws
    // reach the GPU.
    g::Buffer uniform = device_.create_buffer_init(
        "uniforms", {reinterpret_cast<const uint8_t*>(uniforms_.get()), sizeof(Uniforms)}, g::BufferUsage::Uniform);
    // entries() always lists an input buffer, but the terrain layout has no such binding; this one
    // only fills the place until its entry is removed.
    g::Buffer unused = device_.create_buffer_init("inputs", bytes_of(std::vector<Vec4>(1)), g::BufferUsage::Storage);
    auto terrain_entries = entries(uniform, unused);
    // Relies on entries() putting the input buffer last. Anything appended after it there would be
    // dropped here in its stead.
    terrain_entries.pop_back();
    g::BindGroup group = device_.create_bind_group({"terrain", terrain_->terrain_layout, terrain_entries});
    g::Texture target = device_.create_texture({"colour", {kCells, kCells, 1}, 1, 1, g::TextureFormat::Rgba8Unorm,
                                                g::TextureUsage::RenderAttachment | g::TextureUsage::CopySrc});
    g::Texture depth = device_.create_texture(
        {"depth", {kCells, kCells, 1}, 1, 1, g::TextureFormat::Depth24Plus, g::TextureUsage::RenderAttachment});
    auto encoder = device_.create_command_encoder();
    // Magenta is not among the colours the tests draw, so a pixel that a pass leaves alone can be
    // told from a shaded one.
    g::RenderPass pass = encoder.begin_render_pass({"terrain", {{target.create_view(), g::LoadOp::Clear, {1, 0, 1, 1}}},
                                                    g::RenderPassDepthAttachment{depth.create_view()}});
    pass.set_pipeline(pipeline);
    pass.set_bind_group(0, group);
    // The caller binds the vertex and index buffers its pipeline needs and issues the draw call;
    // pipeline and bind group are already set.
    record(pass);
    pass.end();
    device_.queue().submit(encoder.finish());
    return test::read_texture(device_, target, 0, {}, {kCells, kCells, 1});
  }

  // Reads the raw words back as floats by their bits, since run returns both kinds of target as
  // unsigned integers.
  std::vector<Vec4> run_float(const std::string& entry, const std::vector<Vec4>& inputs) {
    std::vector<Vec4> out;
    for (const auto& r : run(entry, inputs, false)) {
      out.push_back({std::bit_cast<float>(r[0]), std::bit_cast<float>(r[1]), std::bit_cast<float>(r[2]),
                     std::bit_cast<float>(r[3])});
    }
    return out;
  }

 private:
  // The fine array has levels of 16, 8 and 4 texels a side for levels of detail 0 to 2, and the
  // coarse one carries on with 3 and 4. The mip counts 3 and 2 are repeated as loop bounds in
  // fill_height_codes.
  PlaneTextures planes(g::TextureFormat format) {
    const uint32_t usage = g::TextureUsage::TextureBinding | g::TextureUsage::CopyDst;
    // Coarse mip 0 is a page at level 3: 2 × 2 texels, then 1 × 1.
    return {device_.create_texture({"fine", {kPageSize, kPageSize, kFineSlots}, 3, 1, format, usage}),
            device_.create_texture({"coarse", {kPageSize >> 3, kPageSize >> 3, kPages}, 2, 1, format, usage})};
  }

  // Every texel of every level and layer of `texture` set to `value`.
  template <class T>
  void fill_all(const g::Texture& texture, T value) {
    for (uint32_t mip = 0; mip < texture.mip_level_count(); ++mip) {
      // Width and height halve with each level and stop at 1; the number of array layers is the
      // same at all levels, so it is not shifted.
      const g::Extent3D e{std::max(texture.size().width >> mip, 1u), std::max(texture.size().height >> mip, 1u),
                          texture.size().depth_or_array_layers};
      std::vector<T> texels(size_t{e.width} * e.height * e.depth_or_array_layers, value);
      device_.queue().write_texture({texture, mip, {}}, bytes_of(texels), {}, e);
    }
  }

  // No local water, material 0, no overlay, water, nothing selected.
  void clear_planes() {
    // -32768 marks a texel without water of its own, where the level comes from the sea. Zero
    // would not do as the neutral value, because it is a valid local level.
    for (const g::Texture* t : {&tile_water_.fine, &tile_water_.coarse}) fill_all<int16_t>(*t, -32768);
    for (const PlaneTextures* p : {&surface_, &selection_, &fluid_}) {
      fill_all<uint8_t>(p->fine, 0);
      fill_all<uint8_t>(p->coarse, 0);
    }
    fill_all<std::array<uint32_t, 4>>(overlay_.fine, {});
    fill_all<std::array<uint32_t, 4>>(overlay_.coarse, {});
  }

  // Gives the texels codes built from their position, so that a height read by the shader can be
  // checked against the address it should have come from.
  void fill_height_codes() {
    for (uint32_t layer = 0; layer < kFineSlots; ++layer) {
      for (uint32_t mip = 0; mip < 3; ++mip) {
        const uint32_t side = kPageSize >> mip;
        std::vector<int16_t> texels;
        for (uint32_t y = 0; y < side; ++y) {
          for (uint32_t x = 0; x < side; ++x) texels.push_back(height_code(false, layer, mip, x, y));
        }
        device_.queue().write_texture({heights_.fine, mip, {0, 0, layer}}, bytes_of(texels), {}, {side, side, 1});
      }
    }
    // Layers here are logical pages, including those that also have a fine slot, since levels from
    // 3 up are read from the coarse array for all pages.
    for (uint32_t layer = 0; layer < kPages; ++layer) {
      for (uint32_t mip = 0; mip < 2; ++mip) {
        const uint32_t side = (kPageSize >> 3) >> mip;
        std::vector<int16_t> texels;
        for (uint32_t y = 0; y < side; ++y) {
          for (uint32_t x = 0; x < side; ++x) texels.push_back(height_code(true, layer, mip, x, y));
        }
        device_.queue().write_texture({heights_.coarse, mip, {0, 0, layer}}, bytes_of(texels), {}, {side, side, 1});
      }
    }
  }

  // Builds the bind group entries for both layouts: run uses the full list, draw removes the last
  // entry. The binding numbers must follow the terrain layout.
  std::vector<g::BindGroupEntry> entries(const g::Buffer& uniform, const g::Buffer& input) {
    auto view = [](const g::Texture& t) {
      g::TextureViewDescriptor d;
      // Asks for an array view outright, so that the view's kind does not hang on a default
      // derived from the texture.
      d.dimension = g::TextureViewDimension::D2Array;
      return t.create_view(d);
    };
    std::vector<g::BindGroupEntry> entries = {{0, g::BufferBinding{uniform, 0, std::nullopt}},
            {1, view(heights_.fine)},
            {2, view(surface_.fine)},
            {3, view(tile_water_.fine)},
            {4, view(overlay_.fine)},
            {5, view(block_tex_)},
            {6, terrain_->block_tex_sampler},
            {7, g::BufferBinding{page_table_, 0, std::nullopt}},
            {8, view(heights_.coarse)},
            {9, view(surface_.coarse)},
            {10, view(selection_.fine)},
            {11, view(tile_water_.coarse)},
            {12, view(overlay_.coarse)},
            {13, view(selection_.coarse)},
            {14, view(fluid_.fine)},
            {15, view(fluid_.coarse)}};
    // One coarse array per plane: the split bindings repeat it, and the inputs come last.
    const std::array<const PlaneTextures*, kPageChannels> split = {&heights_, &surface_,   &tile_water_,
                                                                   &overlay_, &selection_, &fluid_};
    // Takes the same number of steps as the formula of kInputBinding, so the split bindings end
    // right below the input buffer. The order of `split` decides which plane lands on which
    // binding.
    uint32_t binding = kFirstSplitBinding;
    for (const PlaneTextures* plane : split) {
      for (uint32_t k = 1; k < kCoarseArrays; ++k) entries.push_back({binding++, view(plane->coarse)});
    }
    entries.push_back({kInputBinding, g::BufferBinding{input, 0, std::nullopt}});
    return entries;
  }

  // Declared before device_, which was opened with its address: members are destroyed in reverse
  // order, so the list outlives the device.
  std::vector<std::string> uncaptured_;
  g::Device device_;
  std::unique_ptr<TerrainGpu> terrain_;
  g::ShaderModule module_;
  g::BindGroupLayout layout_;
  std::unique_ptr<Uniforms> uniforms_;
  PlaneTextures heights_, surface_, tile_water_, overlay_, selection_, fluid_;
  g::Texture block_tex_;
  g::Buffer page_table_;
};

// Carries an integer through the float input buffer by its bits; fs_hash undoes this with
// floatBitsToInt. Converting by value would round integers beyond 2^24, so 2147483647 would arrive
// as 2147483648.
float int_bits(int32_t v) { return std::bit_cast<float>(v); }

// Both results must match exactly, as they decide which block a cell shows: a single differing bit
// could choose another block than the CPU does.
TEST(TerrainShaderFunctions, HashAndWhiteNoiseEqualTheCpuBitForBit) {
  ShaderBench bench;
  ASSERT_TRUE(bench.ready());
  std::vector<Vec4> inputs;
  // The hand-picked cells cover zero, each axis, negative coordinates and both ends of the int32_t
  // range. The smallest value is spelt as a subtraction because the literal 2147483648 does not
  // fit an int32_t.
  std::vector<std::pair<int32_t, int32_t>> cells = {{0, 0}, {1, 0}, {0, 1}, {-1, -1}, {-1000000, 7},
                                                    {2147483647, -2147483647 - 1}, {123456, -654321}};
  // A constant seed keeps the cells the same from run to run, so a failure can be repeated.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int32_t> any(-3000000, 3000000);
  while (cells.size() < 64) cells.push_back({any(rng), any(rng)});
  for (auto [x, z] : cells) inputs.push_back({int_bits(x), int_bits(z), 0, 0});
  const auto out = bench.run("fs_hash", inputs, true);
  for (size_t i = 0; i < cells.size(); ++i) {
    const auto [x, z] = cells[i];
    SCOPED_TRACE(std::to_string(x) + ", " + std::to_string(z));
    // The shader's hash2 takes no seed, and corresponds to the CPU hash with seed 0.
    EXPECT_EQ(out[i][0], core::noise::lattice_hash(0, x, z));
    const float cpu = core::worldgen::mix_fraction(static_cast<uint32_t>(x), static_cast<uint32_t>(z));
    // Compares bit patterns and not float values, so even a zero of the other sign would count as
    // a difference.
    EXPECT_EQ(out[i][1], std::bit_cast<uint32_t>(cpu));
  }
}

// Simplex noise goes through a chain of float operations that a GPU may round or fuse differently
// from the CPU, so this test allows a small absolute error where the hash test allows none.
TEST(TerrainShaderFunctions, SimplexEqualsTheCpuNoiseWithinTolerance) {
  ShaderBench bench;
  ASSERT_TRUE(bench.ready());
  std::vector<Vec4> inputs = {{0, 0, 0, 0}, {0.5f, 0.5f, 0, 0}, {-3.25f, 7.75f, 0, 0}, {1000.1f, -999.9f, 0, 0}};
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> coord(-500.0f, 500.0f);
  while (inputs.size() < 256) inputs.push_back({coord(rng), coord(rng), 0, 0});
  const auto out = bench.run_float("fs_simplex", inputs);
  for (size_t i = 0; i < inputs.size(); ++i) {
    EXPECT_NEAR(out[i][0], core::noise::simplex_seeded(0, inputs[i][0], inputs[i][1]), 1e-5)
        << inputs[i][0] << ", " << inputs[i][1];
  }
}

// Runs the shader's choice of block and the CPU's over the same cells. The CPU side builds its
// table from the same cumulative shares that go into the uniforms, so the two cannot drift apart
// through the data.
TEST(TerrainShaderFunctions, MixIndexPicksTheBlockChunkFillingPicks) {
  ShaderBench bench;
  ASSERT_TRUE(bench.ready());
  Uniforms& u = bench.uniforms();
  // Material 3: white noise over four blocks; material 4: simplex over three at scale 0.05.
  const std::array<float, 4> white_cum = {0.1f, 0.45f, 0.8f, 1.0f};
  // Only three blocks are in use; the fourth share repeats 1.0 to fill the vector and is not put
  // into the CPU table.
  const std::array<float, 4> simplex_cum = {0.3f, 0.55f, 1.0f, 1.0f};
  // mat_mix holds the number of blocks in its second component and the kind of mix in its third: 0
  // is white noise, 1 simplex, 2 layered. The fourth is the noise scale for simplex and the cycle
  // length for layers.
  u.mat_mix[3] = {0, 4, 0, 0};
  u.mat_cum[3] = white_cum;
  u.mat_mix[4] = {0, 3, 1, 0.05f};
  u.mat_cum[4] = simplex_cum;
  std::vector<Vec4> inputs;
  std::mt19937 rng(3);
  std::uniform_int_distribution<uint32_t> cell(0, 100000);
  for (int i = 0; i < 512; ++i) {
    // The offsets 0.5 and 0.25 put the point inside its cell, so the shader has to reduce it to
    // the cell first. Numbers of this size with such fractions are exact in a float.
    const float x = float(cell(rng)) + 0.5f, z = float(cell(rng)) + 0.25f;
    // Materials 3 and 4 alternate, and every third input sets the top-face flag. The expected
    // block does not depend on that flag, as it matters to layered mixes only.
    inputs.push_back({x, z, float(3 + i % 2), float(i % 3 == 0)});
  }
  const auto out = bench.run("fs_mix", inputs, true);
  size_t compared = 0;
  for (size_t i = 0; i < inputs.size(); ++i) {
    // The conversion cuts the fraction off, for example 17.5 to 17, since the CPU chooses by whole
    // cells.
    const uint32_t x = uint32_t(inputs[i][0]), z = uint32_t(inputs[i][1]);
    const bool simplex = inputs[i][2] == 4.0f;
    const auto& cum = simplex ? simplex_cum : white_cum;
    core::worldgen::MixTable<int> table;
    for (int k = 0; k < (simplex ? 3 : 4); ++k) table.push_back({k, cum[k]});
    const float v = simplex ? core::noise::simplex_seeded(0, float(x) * 0.05f, float(z) * 0.05f)
                            : core::worldgen::mix_fraction(x, z);
    // Within a millionth of a threshold the rounding of the noise may put GPU and CPU on different
    // sides of it, and either block would be acceptable, so such cells are left out.
    if (std::any_of(cum.begin(), cum.end(), [&](float c) { return std::abs(v - c) < 1e-6f; })) continue;
    ++compared;
    EXPECT_EQ(out[i][0], core::worldgen::mix_index(table, v)) << x << ", " << z << (simplex ? " simplex" : " white");
  }
  // Keeps the skipping above from emptying the test: of the 512 inputs at most 11 may be left out.
  EXPECT_GT(compared, 500u);
}

// Depth grows downwards from y = 0 and repeats with the cycle. The rounded y is negated and taken
// modulo the cycle, and the first cumulative bound above the result names the block.
TEST(TerrainShaderFunctions, LayeredMixCountsBandsDownFromTheTopOfEachCycle) {
  ShaderBench bench;
  ASSERT_TRUE(bench.ready());
  Uniforms& u = bench.uniforms();
  // The bounds 1, 3, 6 give block 0 the depth 0, block 1 the depths 1 and 2, and block 2 the
  // depths 3 to 5. The last bound repeats to fill the vector.
  u.mat_mix[5] = {0, 3, 2, 6};  // bands of 1, 2 and 3 blocks, cycle 6
  u.mat_cum[5] = {1, 3, 6, 6};
  u.mat_mix[6] = {0, 2, 2, 0};  // an empty cycle gives block 0
  u.mat_cum[6] = {0, 0, 0, 0};
  // Inputs: depth y, top face, material. Top faces round to even, walls floor.
  struct Case {
    float depth_y;
    bool top;
    uint32_t material, block;
  };
  // Worked cases: y = -5 has depth 5, so block 2; y = 1 has depth -1, which wraps to 5, so block 2
  // again. At 3.5 a top face rounds to 4, and -4 wraps to 2, block 1, while a wall floors to 3,
  // and -3 wraps to 3, block 2.
  const Case cases[] = {{0, true, 5, 0},    {-1, true, 5, 1},    {-2, false, 5, 1}, {-3, true, 5, 2},
                        {-5, false, 5, 2},  {-6, true, 5, 0},    {1, true, 5, 2},   {5, false, 5, 1},
                        {-0.5f, true, 5, 0}, {-0.5f, false, 5, 1}, {3.5f, true, 5, 1}, {3.5f, false, 5, 2},
                        {2.5f, true, 5, 2},  {-7, true, 6, 0}};
  std::vector<Vec4> inputs;
  // The order of the components is that of fs_layer: depth in x, the top flag in y, the material
  // in z.
  for (const auto& c : cases) inputs.push_back({c.depth_y, c.top ? 1.0f : 0.0f, float(c.material), 0});
  const auto out = bench.run("fs_layer", inputs, true);
  for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(out[i][0], cases[i].block) << "case " << i;
}

// The page addressing of the CPU's own reading of the layout: where (cell, lod) is read.
std::array<uint32_t, 4> expected_address(float cx, float cz, uint32_t lod, uint32_t dropped) {
  // Clamps before converting, because turning a negative float into an unsigned integer is
  // undefined in C++. A coordinate of -5 becomes cell 0 and 40 becomes cell 31.
  auto to_u = [](float v, float hi) { return static_cast<uint32_t>(std::max(std::min(std::max(v, 0.0f), hi), 0.0f)); };
  const uint32_t x = to_u(cx, kCells - 1.0f), z = to_u(cz, kCells - 1.0f);
  // Pages are numbered row by row, two to a row: cell (22, 17) lies in page 1 × 2 + 1 = 3.
  const uint32_t logical = (z / kPageSize) * 2 + x / kPageSize;
  // The level stored in mip 0 of the coarse array: 3 as a rule, and one more for each level
  // dropped from it.
  const uint32_t base = 3 + dropped;
  const uint32_t lx = x % kPageSize, lz = z % kPageSize;
  if (lod >= 3) {
    // A level finer than the array's first is raised to it. With one level dropped, a request for
    // level 3 gives e = 4 and mip 0. With none dropped, cell (22, 9) at level 3 gives page 1, mip
    // 0, texel (6 >> 3, 9 >> 3) = (0, 1).
    const uint32_t e = std::max(lod, base);
    return {0x80000000u | logical, e - base, lx >> e, lz >> e};
  }
  const uint32_t slot = kPageTable[logical];
  // A fine level of a page without a slot falls back to the finest coarse level: cell (3, 17) at
  // level 0 is in page 2 and reads coarse layer 2, mip 0, texel (0, 0).
  if (slot == 0xFFFFFFFFu) return {0x80000000u | logical, 0, lx >> base, lz >> base};
  return {slot, lod, lx >> lod, lz >> lod};
}

// Checks the address arithmetic alone. fs_page reads the page table but no plane, so the dropped
// level needs no change to the textures.
TEST(TerrainShaderFunctions, PageAddressingFindsFineSlotsAndFallsBackToTheCoarsePyramid) {
  ShaderBench bench;
  ASSERT_TRUE(bench.ready());
  for (uint32_t dropped : {0u, 1u}) {
    bench.uniforms().g = {float(dropped), 0, 0, 0};
    std::vector<Vec4> inputs;
    // Includes cells outside the map on both sides, which must clamp to its border, and 15.9 next
    // to 16.0, which lie in different pages.
    for (float cx : {-5.0f, 0.0f, 3.7f, 15.9f, 16.0f, 22.5f, 31.0f, 40.0f}) {
      for (float cz : {-1.0f, 9.25f, 17.0f, 31.9f}) {
        // Level 5 gives mip 2, more than the coarse array holds. page_addr is expected to return
        // it unclamped; the limit is applied when the texel is loaded.
        for (uint32_t lod : {0u, 1u, 2u, 3u, 4u, 5u}) inputs.push_back({cx, cz, float(lod), 0});
      }
    }
    const auto out = bench.run("fs_page", inputs, true);
    for (size_t i = 0; i < inputs.size(); ++i) {
      // The first word holds the layer with the coarse flag in its top bit, as packed by fs_page,
      // so one comparison covers all the parts.
      EXPECT_EQ(out[i], expected_address(inputs[i][0], inputs[i][1], uint32_t(inputs[i][2]), dropped))
          << inputs[i][0] << ", " << inputs[i][1] << " level " << inputs[i][2] << " dropped " << dropped;
    }
  }
}

// Follows the same addresses through to the texel. Cells (1, 20) lie in the page without a fine
// slot, whose heights must come from the coarse array at the fine levels too.
TEST(TerrainShaderFunctions, HeightsAreReadFromTheAddressedTexelAndAnAbsentPageIsNeverBlack) {
  ShaderBench bench;
  ASSERT_TRUE(bench.ready());
  std::vector<Vec4> inputs;
  for (float cx : {1.0f, 17.0f, 30.0f}) {
    for (float cz : {2.0f, 20.0f}) {
      for (uint32_t lod : {0u, 2u, 3u, 4u, 7u}) inputs.push_back({cx, cz, float(lod), 0});
    }
  }
  const auto out = bench.run_float("fs_height", inputs);
  for (size_t i = 0; i < inputs.size(); ++i) {
    const auto a = expected_address(inputs[i][0], inputs[i][1], uint32_t(inputs[i][2]), 0);
    const bool coarse = (a[0] & 0x80000000u) != 0;
    // Levels past the coarse pyramid's last read its last level, clamped into its texels.
    const uint32_t mip = coarse ? std::min(a[1], 1u) : a[1];
    const uint32_t side = coarse ? (2u >> mip) : (kPageSize >> mip);
    const int16_t code = height_code(coarse, a[0] & 0x7FFFFFFFu, mip, std::min(a[2], side - 1), std::min(a[3], side - 1));
    // Heights are stored in sixteenths of a block. Dividing such small integers by 16 is exact in
    // a float, so equality can be asked for.
    EXPECT_EQ(out[i][0], float(code) * 0.0625f) << inputs[i][0] << ", " << inputs[i][1] << " level " << inputs[i][2];
  }
}

// Each cell holds one kind of water mark and is checked under four settings. The expected level is
// the surface to draw, the reference is the level measured against, and the third value flags a
// drained cell.
TEST(TerrainShaderFunctions, WaterLevelsFollowTheirCases) {
  ShaderBench bench;
  ASSERT_TRUE(bench.ready());
  // Slot 1 is logical page 0 (cells 0..15 × 0..15): one tile-water and fluid texel per case.
  std::vector<int16_t> tw(kPageSize * kPageSize, -32768);
  std::vector<uint8_t> fl(kPageSize * kPageSize, 0);
  // A drained mark is -20000 minus the sea level it holds for, so -20100 stands for 100. It keeps
  // the cell dry at that level and gives way once the sea rises to 101.
  tw[1] = -20100;  // drained at sea level 100
  tw[2] = 40;      // local water at 40, lava below
  fl[2] = 1;
  tw[3] = 150;     // local water above the sea
  tw[4] = 60;      // local water below the sea
  tw[5] = -5;      // a local level at or below 0
  bench.set_fine(bench.tile_water(), 1, tw);
  bench.set_fine(bench.fluid(), 1, fl);
  // A dried cell reports the ground as its level. Cell 1 of slot 1 still has its height code,
  // 1001, which makes 62.5625 blocks.
  const float h1 = float(height_code(false, 1, 0, 1, 0)) * 0.0625f;
  const std::vector<Vec4> inputs = {{0.5f, 0.5f, 0, 0}, {1.5f, 0.5f, 0, 0}, {2.5f, 0.5f, 0, 0},
                                    {3.5f, 0.5f, 0, 0}, {4.5f, 0.5f, 0, 0}, {5.5f, 0.5f, 0, 0}};
  struct Case {
    const char* what;
    float sea, water_visible, lava_visible;
    std::vector<Vec4> want;  // level, reference, dried
  };
  // The level -10000 stands for no water at all. Hiding the water leaves the lava of cell 2 at 40,
  // while hiding the lava gives that cell the sea level of 100.
  const std::vector<Case> cases = {
      {"sea at 100", 100, 1, 1,
       {{100, 100, 0, 0}, {h1, 100, 1, 0}, {40, 40, 0, 0}, {150, 150, 0, 0}, {100, 100, 0, 0}, {-5, -5, 0, 0}}},
      {"sea risen to 101", 101, 1, 1,
       {{101, 101, 0, 0}, {101, 101, 0, 0}, {40, 40, 0, 0}, {150, 150, 0, 0}, {101, 101, 0, 0}, {-5, -5, 0, 0}}},
      {"water hidden, lava shown", 100, 0, 1,
       {{-10000, -10000, 0, 0}, {h1, -10000, 1, 0}, {40, 40, 0, 0}, {-10000, -10000, 0, 0}, {-10000, -10000, 0, 0},
        {-10000, -10000, 0, 0}}},
      {"lava hidden", 100, 1, 0,
       {{100, 100, 0, 0}, {h1, 100, 1, 0}, {100, 100, 0, 0}, {150, 150, 0, 0}, {100, 100, 0, 0}, {-5, -5, 0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The sea level, the water switch and the lava switch sit in three different uniform vectors;
    // each is rewritten for every case so that nothing carries over from the one before.
    bench.uniforms().b = {c.sea, 0, 0, 0};
    bench.uniforms().d = {0, 0, c.water_visible, 0};
    bench.uniforms().f = {c.lava_visible, 0, 0, 0};
    const auto out = bench.run_float("fs_levels", inputs);
    for (size_t i = 0; i < inputs.size(); ++i) EXPECT_EQ(out[i], c.want[i]) << "cell " << i;
  }
}

// The hovered-cell read-out of the views must name a liquid exactly where the water pass draws
// one (level above the ground, not dried), with water and lava visible.
TEST(TerrainShaderFunctions, TheHoverReadOutFindsLiquidWhereTheWaterLevelsPutIt) {
  // Runs the CPU read-out and the shader on the same marks. The expectation is taken from the
  // shader's result, so a change to the water rules in only one of the two makes the test fail.
  ShaderBench bench;
  ASSERT_TRUE(bench.ready());
  struct Case {
    // Water level and height are in whole blocks here; the height is turned into sixteenths when
    // it is stored.
    int16_t water;
    uint8_t fluid;
    int16_t height;
  };
  // Many cases come in pairs around the border: with the sea at 62, ground at 61 is under water
  // and ground at 62 is not, since the level has to be strictly above it. The same holds for the
  // local level 80 over 70 and over 80.
  const Case cases[] = {
      {-32768, 0, 40}, {-32768, 0, 62}, {-32768, 1, 61}, {-32768, 0, 63},   // the sea
      {-20010, 0, 40}, {-20010, 1, 40}, {-20061, 0, 61}, {-20062, 0, 40},   // drained marks
      {-20100, 0, 40}, {-20100, 1, 10},                                     // dried
      {-5, 0, -10},    {-5, 1, -10},    {-5, 0, -5},     {0, 0, -1},        // own levels at or below 0
      {80, 1, 70},     {80, 1, 80},     {80, 0, 70},     {150, 0, 149},     // above the sea
      {50, 0, 55},     {50, 0, 62},     {62, 1, 61},     {62, 1, 62},       // at or below the sea
  };
  constexpr int16_t kSea = 62;
  std::vector<int16_t> tw(kPageSize * kPageSize, -32768), heights(kPageSize * kPageSize, 0);
  std::vector<uint8_t> fl(kPageSize * kPageSize, 0);
  std::vector<Vec4> inputs;
  for (size_t i = 0; i < std::size(cases); ++i) {
    // Cases fill the page row by row, in step with the inputs: case 17 sits in texel (1, 1) and is
    // read at (1.5, 1.5).
    const size_t texel = (i / kPageSize) * kPageSize + i % kPageSize;
    tw[texel] = cases[i].water;
    fl[texel] = cases[i].fluid;
    heights[texel] = static_cast<int16_t>(cases[i].height * 16);
    inputs.push_back({float(i % kPageSize) + 0.5f, float(i / kPageSize) + 0.5f, 0, 0});
  }
  bench.set_fine(bench.tile_water(), 1, tw);
  bench.set_fine(bench.fluid(), 1, fl);
  bench.set_fine(bench.heights(), 1, heights);
  bench.uniforms().b = {float(kSea), 0, 0, 0};
  bench.uniforms().d = {0, 0, 1, 0};
  bench.uniforms().f = {1, 0, 0, 0};
  const auto out = bench.run_float("fs_levels", inputs);
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    // A dried cell is not drawn whatever its level; elsewhere ground at the same height as the
    // surface hides it.
    const bool drawn = out[i][2] == 0.0f && out[i][0] > float(c.height);
    // The fluid is handed over as a callable, and the height as a float in blocks like the
    // shader's level.
    const auto read = app::hover::liquid(c.water, [&] { return c.fluid; }, kSea, float(c.height));
    EXPECT_EQ(read.has_value(), drawn) << "water " << c.water << " fluid " << int(c.fluid) << " height " << c.height;
    if (read) {
      // Fluid 1 means lava only where the cell has a level of its own. The third case has fluid 1
      // without one and must be read as sea water.
      const bool lava = c.water != -32768 && c.fluid == 1;
      EXPECT_EQ(*read == app::hover::Liquid::Lava, lava) << "water " << c.water;
    }
  }
}

// The overlay texel of up to seven slots and a biome.
std::array<uint32_t, 4> overlay_texel(std::vector<uint16_t> slots, uint8_t biome) {
  // Padding to eight makes unused slots zero, and the biome takes the last place, so an eighth
  // entry in `slots` would be overwritten.
  slots.resize(8, 0);
  slots[7] = biome;
  std::array<uint32_t, 4> t{};
  // Two 16-bit slots go into each word, the even one in the low half. Biome 9 alone therefore
  // gives a last word of 9 << 16.
  for (size_t i = 0; i < 8; ++i) t[i / 2] |= uint32_t{slots[i]} << ((i % 2) * 16);
  return t;
}

// The category takes bits 0 to 2, the id bits 3 to 10 and the alpha, from 0 to 15, bits 11 to 14.
// For example slot(5, 3, 15) is 5 + 24 + 30720 = 30749. Larger arguments would spill into the next
// field.
uint16_t slot(uint32_t category, uint32_t id, uint32_t alpha) { return uint16_t(category | id << 3 | alpha << 11); }

// Moves linearly from `a` to `b` by the share t and sets alpha to 1, as fs_colour does for its
// result.
Vec4 mixed(Vec4 a, Vec4 b, float t) {
  return {a[0] + (b[0] - a[0]) * t, a[1] + (b[1] - a[1]) * t, a[2] + (b[2] - a[2]) * t, 1.0f};
}

// Slot ids count from 1 while the colour tables count from 0, so id 3 of category 5 takes
// annotations[2]. Palette and biome entries are indexed by their number directly. The last
// component of a colour says whether it is shown.
TEST(TerrainShaderFunctions, MaterialColoursBlendVisibleLayersByGroup) {
  ShaderBench bench;
  ASSERT_TRUE(bench.ready());
  Uniforms& u = bench.uniforms();
  u.palette[1] = {0.5f, 0.5f, 0.5f, 1};
  u.palette[2] = {0.9f, 0.1f, 0.1f, 0};  // hidden: black
  u.covers[0] = {0, 1, 0, 1};
  u.objects[0] = {0, 0, 1, 1};
  u.annotations[2] = {1, 1, 0, 1};
  u.resources[0] = {1, 0, 1, 0};  // hidden layer
  u.biomes[9] = {0.25f, 0.75f, 0.25f, 1};
  u.c = {0, 1, 0, 0};  // objects off
  u.f = {0, 1, 0, 0};  // covers on
  std::vector<uint8_t> surface(kPageSize * kPageSize, 1);
  surface[1] = 2;
  surface[2] = 2;
  std::vector<std::array<uint32_t, 4>> overlay(kPageSize * kPageSize, overlay_texel({}, 0));
  overlay[2] = overlay_texel({slot(5, 3, 15)}, 0);                 // hidden material under an annotation
  overlay[3] = overlay_texel({slot(0, 1, 15)}, 0);                 // a cover at full alpha
  overlay[4] = overlay_texel({slot(1, 1, 15), slot(2, 1, 15)}, 0);  // objects off, resource hidden
  overlay[5] = overlay_texel({}, 9);                                // a biome
  overlay[6] = overlay_texel({slot(0, 1, 5), slot(5, 3, 15)}, 0);  // a faint cover beneath an annotation
  bench.set_fine(bench.surface(), 1, surface);
  bench.set_fine(bench.overlay(), 1, overlay);
  std::vector<Vec4> inputs;
  for (int i = 0; i < 7; ++i) inputs.push_back({float(i) + 0.5f, 0.5f, 0, 0});
  const auto out = bench.run_float("fs_colour", inputs);
  const Vec4 grey = {0.5f, 0.5f, 0.5f, 1};
  // A cover has a strength of 0.8 at full alpha, so alpha 5 of 15 gives a share of about 0.267.
  // Green over grey then gives roughly (0.367, 0.633, 0.367).
  const Vec4 cover_third = mixed(grey, {0, 1, 0, 1}, 0.8f * (5.0f / 15.0f));
  // An annotation at full alpha replaces all that lies under it, so cells 2 and 6 end up yellow
  // whether a hidden material or a tinted one is below.
  const std::vector<Vec4> want = {grey,
                                  {0, 0, 0, 1},
                                  {1, 1, 0, 1},
                                  mixed(grey, {0, 1, 0, 1}, 0.8f),
                                  grey,
                                  mixed(grey, {0.25f, 0.75f, 0.25f, 1}, 0.8f),
                                  mixed(cover_third, {1, 1, 0, 1}, 1.0f)};
  for (size_t i = 0; i < want.size(); ++i) {
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[i][k], want[i][k], 1e-5) << "cell " << i << " channel " << k;
  }
}

// Uses world points and not cells as input, since the outline depends on how far a point is from
// the unselected side of its cell.
TEST(TerrainShaderFunctions, SelectionVeilAndOutlineFollowTheSelectedCells) {
  ShaderBench bench;
  ASSERT_TRUE(bench.ready());
  // Cells 4..8 × 4..8 of page 0 are selected.
  std::vector<uint8_t> sel(kPageSize * kPageSize, 0);
  for (uint32_t z = 4; z <= 8; ++z) {
    for (uint32_t x = 4; x <= 8; ++x) sel[z * kPageSize + x] = 1;
  }
  bench.set_fine(bench.selection(), 1, sel);
  const Vec4 base = {0.2f, 0.4f, 0.6f, 1};
  // The veil moves the colour 18 percent of the way to a light blue; the red channel goes from 0.2
  // to 0.2 + 0.15 × 0.18 = 0.227.
  const Vec4 veiled = mixed(base, {0.35f, 0.6f, 1.0f, 1}, 0.18f);
  // Inputs: world x, z, wall flag. px = 1, so within 1.5 of a cell's unselected side is outline.
  const std::vector<Vec4> inputs = {
      {2.5f, 2.5f, 0, 0},   // not selected
      {6.5f, 6.5f, 0, 0},   // interior
      {6.5f, 6.5f, 0, 1},   // interior wall
      {4.25f, 6.5f, 0, 0},  // left border: dashes along z; (6.5 + 0) / 8 → fract 0.8125: black
      {6.5f, 4.25f, 0, 0},  // top border: dashes along x; 6.5 / 8 → 0.8125: black
      {4.25f, 9.0f, 0, 0},  // outside the selection (z = 9)
      {4.25f, 1.0f, 0, 0},  // not selected
      {8.75f, 5.0f, 0, 0},  // right border, along z = 5: 5 / 8 = 0.625: black
      {8.75f, 4.0f, 0, 0},  // z = 4: along 4 / 8 = 0.5: black
      {8.75f, 7.9f, 0, 0},  // 7.9 / 8 → 0.9875: black
      {4.25f, 4.25f, 0, 0},  // the top left corner cell: the left border wins, 4.25 / 8: black
      {4.9f, 8.9f, 0, 0},    // the bottom left corner cell: the left border wins, 8.9 / 8: white
  };
  // The fourth component of d turns the highlight on, and that of f is the phase of the dashes,
  // zero for the first round.
  bench.uniforms().d = {0, 0, 1, 1};
  bench.uniforms().f = {0, 0, 0, 0};
  auto out = bench.run_float("fs_selection", inputs);
  // Dashes repeat every 8 pixels, white in the first half and black in the second: 8.9 / 8 leaves
  // 0.1125, white, and 4 / 8 is 0.5, already black.
  auto dash = [](float along) { return std::fmod(along / 8.0f, 1.0f) < 0.5f ? Vec4{1, 1, 1, 1} : Vec4{0, 0, 0, 1}; };
  const std::vector<Vec4> want = {base,       veiled,     veiled,     dash(6.5f),  dash(6.5f), base,
                                  base,       dash(5.0f), dash(4.0f), dash(7.9f),  dash(4.25f), dash(8.9f)};
  for (size_t i = 0; i < want.size(); ++i) {
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(out[i][k], want[i][k], 1e-5) << "input " << i << " channel " << k;
  }
  // The phase moves the dashes: 30 × 0.1 = 3 pixels.
  bench.uniforms().f = {0, 0, 0, 0.1f};
  // Input 3 lies at 6.5 along the border and was black. The shift of 3 takes it to 9.5, and 9.5 /
  // 8 leaves 0.1875, so it must turn white.
  out = bench.run_float("fs_selection", {inputs[3]});
  EXPECT_EQ(out[0], dash(9.5f));
  // Highlight off: no veil and no outline.
  bench.uniforms().d = {0, 0, 1, 0};
  out = bench.run_float("fs_selection", {inputs[1], inputs[3]});
  // Exact equality is asked for, as the colour has to come through without any blending.
  EXPECT_EQ(out[0], base);
  EXPECT_EQ(out[1], base);
  // The message calls front() on the list, which would be undefined when it is empty; the macro
  // evaluates it only when the check has failed.
  EXPECT_TRUE(bench.uncaptured().empty()) << bench.uncaptured().front();
}


// A flat map at height 64 seen from straight above under a noon sun, with the water level at the
// ground: every pass shades to the material's own colour.
void flat_noon(ShaderBench& bench) {
  // 64 blocks in the texture's unit of a sixteenth.
  bench.flatten(64 * 16);
  // The matrix maps x to x / 16 - 1 and z to 1 - z / 16, so the point (16, 8) lands at (0, 0.5).
  // World height plays no part in it, and raising the ground would not move a pixel.
  Uniforms& u = bench.uniforms();
  // World (x, z) in 0..32 onto the whole target, z = 0 at the top; depth 0.5.
  u.mvp = {1.0f / 16, 0, 0, 0, 0, 0, 0, 0, 0, -1.0f / 16, 0, 0, -1, 1, 0.5f, 1};
  u.inv_mvp = math::invert(u.mvp);
  // The sea is exactly as high as the ground, and water shows only above it, so cells without a
  // lake stay dry.
  u.b = {64, 1, 0, 0};
  u.c = {0, 1, 0, 0};
  u.d = {0, -64, 1, 0};
  // The camera position, over the middle of the map and 10 blocks above the ground; the fourth
  // component is 0 because this is not the first-person view.
  u.e = {16, 74, 16, 0};
  u.f = {1, 1, -64, 0};
  u.palette[0] = {0.2f, 0.4f, 0.6f, 1};
}

// Pixels of the first `side` rows and columns.
void expect_material_colour(const std::vector<uint8_t>& pixels, uint32_t side = kCells) {
  // A failed ASSERT leaves only this helper and not the test that called it; it guards the
  // indexing below and the first pixel in the message.
  ASSERT_EQ(pixels.size(), size_t{kCells} * kCells * 4);
  size_t off = 0;
  for (size_t i = 0; i < pixels.size(); i += 4) {
    // `i` is a byte offset, so i / 4 is the pixel's index, from which column and row follow.
    // Pixels outside the wanted square are not judged.
    if ((i / 4) % kCells >= side || (i / 4) / kCells >= side) continue;
    // The palette colour (0.2, 0.4, 0.6) times 255 is (51, 102, 153). One step either way is
    // allowed for rounding in the shader and the target.
    const bool near = std::abs(pixels[i] - 51) <= 1 && std::abs(pixels[i + 1] - 102) <= 1 &&
                      std::abs(pixels[i + 2] - 153) <= 1 && pixels[i + 3] == 255;
    off += !near;
  }
  EXPECT_EQ(off, 0u) << "first pixel " << int(pixels[0]) << " " << int(pixels[1]) << " " << int(pixels[2]);
}

TEST(TerrainPasses, TheMapPassDrawsTheMaterialColourOverTheWholeMap) {
  ShaderBench bench;
  ASSERT_TRUE(bench.ready());
  flat_noon(bench);
  // The map pass needs no vertex or index buffer, only a count of four vertices.
  expect_material_colour(bench.draw(bench.terrain().map2d, [](g::RenderPass& pass) { pass.draw(4); }));
  EXPECT_TRUE(bench.uncaptured().empty()) << bench.uncaptured().front();
}

TEST(TerrainPasses, TheSmoothPassDrawsOnePatchInstanceOfTheSharedMesh) {
  ShaderBench bench;
  ASSERT_TRUE(bench.ready());
  flat_noon(bench);
  // One patch of 64 half-cell steps covers the map; its record is the 16-byte instance.
  const Instance patch{{0.0f, 0.0f}, 0.5f, 0};
  // Uploads the struct's bytes as they are, so the layout of Instance has to match the vertex
  // attributes of the pipeline.
  g::Buffer instances = bench.device().create_buffer_init(
      "instances", {reinterpret_cast<const uint8_t*>(&patch), sizeof patch}, g::BufferUsage::Vertex);
  const TerrainGpu& t = bench.terrain();
  expect_material_colour(bench.draw(t.terrain, [&](g::RenderPass& pass) {
    // Slot 0 holds the mesh that all patches share and slot 1 the record that places this one;
    // both pipelines that use the patch mesh expect this order.
    pass.set_vertex_buffer(0, t.patch_vertices);
    pass.set_vertex_buffer(1, instances);
    pass.set_index_buffer(t.patch_indices, g::IndexFormat::Uint32);
    pass.draw_indexed(t.patch_index_count, 1);
  }), kCells - 1);  // vertices are clamped to the last cell's corner, so the last row and column stay clear
  EXPECT_TRUE(bench.uncaptured().empty()) << bench.uncaptured().front();
}

TEST(TerrainPasses, TheBlockyPassDrawsCellTopsWithThePatchInstanceAtLocationsFiveToSeven) {
  ShaderBench bench;
  ASSERT_TRUE(bench.ready());
  flat_noon(bench);
  // The step is a whole cell here, twice that of the smooth test, because blocky tops are drawn
  // cell by cell.
  const Instance patch{{0.0f, 0.0f}, 1.0f, 0};
  g::Buffer instances = bench.device().create_buffer_init(
      "instances", {reinterpret_cast<const uint8_t*>(&patch), sizeof patch}, g::BufferUsage::Vertex);
  const TerrainGpu& t = bench.terrain();
  expect_material_colour(bench.draw(t.blocky, [&](g::RenderPass& pass) {
    pass.set_vertex_buffer(0, t.blocky_vertices);
    pass.set_vertex_buffer(1, instances);
    pass.set_index_buffer(t.blocky_indices, g::IndexFormat::Uint32);
    pass.draw_indexed(t.blocky_index_count, 1);
  }), kCells - 1);
  EXPECT_TRUE(bench.uncaptured().empty()) << bench.uncaptured().front();
}

// The smooth and water passes read each quad's planes once, at one of its vertices: every pixel
// must still show its own cell's material and water, not a neighbour's, for cells whose
// materials differ from every neighbour's and lakes in a checkerboard.
TEST(TerrainPasses, EveryQuadShowsItsOwnCellsMaterialAndWater) {
  ShaderBench bench;
  ASSERT_TRUE(bench.ready());
  flat_noon(bench);
  const std::array<Vec4, 4> colours = {Vec4{0.2f, 0.4f, 0.6f, 1}, Vec4{0.8f, 0.2f, 0.2f, 1}, Vec4{0.2f, 0.8f, 0.2f, 1},
                                       Vec4{0.9f, 0.9f, 0.1f, 1}};
  // Four colours far enough apart that a neighbour's colour cannot pass within the tolerance of
  // one step.
  for (size_t k = 0; k < colours.size(); ++k) bench.uniforms().palette[k] = colours[k];
  // Cells 0 … 15 × 0 … 15 are the fine page in slot 1.
  auto material = [](uint32_t x, uint32_t z) { return static_cast<uint8_t>((3 * x + 5 * z) % 4); };
  // Cells that share a side always differ, so water taken from the cell next door would flip the
  // result at once.
  auto wet = [](uint32_t x, uint32_t z) { return (x + z) % 2 == 0; };
  std::vector<uint8_t> surface(size_t{kPageSize} * kPageSize);
  std::vector<int16_t> tw(size_t{kPageSize} * kPageSize);
  for (uint32_t z = 0; z < kPageSize; ++z) {
    for (uint32_t x = 0; x < kPageSize; ++x) {
      // The formula behind this adds 3 for a step in x and 5 for a step in z, neither a multiple
      // of 4, so cells that share a side have different materials: (0, 0) has 0, (1, 0) has 3 and
      // (0, 1) has 1.
      surface[z * kPageSize + x] = material(x, z);
      // A lake at 80 stands above the ground at 64. The other cells fall back to the sea, which is
      // level with the ground and so not drawn.
      tw[z * kPageSize + x] = wet(x, z) ? int16_t{80} : int16_t{-32768};
    }
  }
  bench.set_fine(bench.surface(), 1, surface);
  bench.set_fine(bench.tile_water(), 1, tw);
  // With a step of 1 each quad of the mesh covers exactly one cell, so reading the planes at the
  // wrong vertex would show in the pixels.
  const Instance patch{{0.0f, 0.0f}, 1.0f, 0};
  g::Buffer instances = bench.device().create_buffer_init(
      "instances", {reinterpret_cast<const uint8_t*>(&patch), sizeof patch}, g::BufferUsage::Vertex);
  const TerrainGpu& t = bench.terrain();
  auto record = [&](g::RenderPass& pass) {
    pass.set_vertex_buffer(0, t.patch_vertices);
    pass.set_vertex_buffer(1, instances);
    pass.set_index_buffer(t.patch_indices, g::IndexFormat::Uint32);
    pass.draw_indexed(t.patch_index_count, 1);
  };
  const std::vector<uint8_t> ground = bench.draw(t.terrain, record);
  // The water pass is drawn alone on the cleared target, without the ground, so an untouched pixel
  // means the pass put no water there.
  const std::vector<uint8_t> water = bench.draw(t.water, record);
  ASSERT_EQ(ground.size(), size_t{kCells} * kCells * 4);
  size_t wrong_ground = 0, wrong_water = 0;
  // Only the page in slot 1 got its own materials and lakes, so only its 16 × 16 cells are
  // compared.
  for (uint32_t z = 0; z < kPageSize; ++z) {
    for (uint32_t x = 0; x < kPageSize; ++x) {
      const size_t i = (size_t{z} * kCells + x) * 4;
      const Vec4& want = colours[material(x, z)];
      bool near = true;
      for (int c = 0; c < 3; ++c) near = near && std::abs(ground[i + c] - std::lround(want[c] * 255.0f)) <= 1;
      wrong_ground += !near;
      // The clear colour is magenta; water covers only the lakes.
      const bool cleared = water[i] == 255 && water[i + 1] == 0 && water[i + 2] == 255;
      // Counts both kinds of mistake: a lake cell still in the clear colour and a dry cell that
      // was painted.
      wrong_water += cleared == wet(x, z);
    }
  }
  EXPECT_EQ(wrong_ground, 0u);
  EXPECT_EQ(wrong_water, 0u);
  EXPECT_TRUE(bench.uncaptured().empty()) << bench.uncaptured().front();
}

// A pass drawn with the parts of the program its frame needs, the others left out, gives the
// pixels of the program with every part, for scenes that need different parts.
TEST(TerrainPasses, ProgramsWithoutTheUnneededPartsDrawWhatTheFullProgramsDraw) {
  ShaderBench bench;
  ASSERT_TRUE(bench.ready());
  flat_noon(bench);
  // Water over part of the map: a local lake in the fine page of slot 1 (cells 0 … 15 × 0 … 15).
  std::vector<int16_t> tw(size_t{kPageSize} * kPageSize, -32768);
  // The first 96 texels are six full rows, cells 0 to 15 in x and 0 to 5 in z, leaving a shore
  // inside the page.
  for (size_t i = 0; i < 96; ++i) tw[i] = 80;
  bench.set_fine(bench.tile_water(), 1, tw);
  struct Scene {
    const char* name;
    // Applied after flat_noon, so a scene states only how it differs from the plain noon map.
    std::function<void(Uniforms&)> set;
  };
  const Scene scenes[] = {
      {"nothing but the ground", [](Uniforms&) {}},
      {"block textures on", [](Uniforms& u) { u.d[0] = 1; }},
      {"a material mixing blocks", [](Uniforms& u) {
         // Block textures have to be on as well for this scene; material 0 then mixes two blocks
         // by white noise, half and half.
         u.d[0] = 1;
         u.mat_mix[0] = {0, 2, 0, 0};
         u.mat_cum[0] = {0.5f, 1, 1, 1};
       }},
      {"a biome colour shown", [](Uniforms& u) { u.biomes[0] = {0.9f, 0.1f, 0.1f, 1}; }},
      {"the selection highlight on", [](Uniforms& u) { u.d[3] = 1; }},
      {"the first-person camera under the lake", [](Uniforms& u) { u.e = {4, 70, 4, 1}; }},
  };
  // The patch has 64 steps, so a step of 0.25 spans 16 cells.
  const Instance interior{{4.0f, 4.0f}, 0.25f, 0};  // cells 4 … 20: clear of the map's border
  const Instance whole{{0.0f, 0.0f}, 0.5f, 0};
  // The test leaves out the map-edge part for the interior patch, so it first makes sure that the
  // library sorts both patches as the draws below assume.
  ASSERT_FALSE(reaches_map_edge(interior, float(kCells), float(kCells)));
  ASSERT_TRUE(reaches_map_edge(whole, float(kCells), float(kCells)));
  TerrainGpu& t = bench.terrain();
  auto instance_buffer = [&](const Instance& patch) {
    return bench.device().create_buffer_init("instances", {reinterpret_cast<const uint8_t*>(&patch), sizeof patch},
                                             g::BufferUsage::Vertex);
  };
  const g::Buffer interior_patch = instance_buffer(interior), whole_patch = instance_buffer(whole);
  const g::Buffer blocky_patch = instance_buffer(Instance{{0.0f, 0.0f}, 1.0f, 0});
  // The returned function keeps references to the buffer and to `t`, so it must be given a named
  // buffer that outlives the draws; a temporary one would be gone by the time the pass is
  // recorded.
  auto patch_draw = [&t](const g::Buffer& instances, bool blocky) {
    return [&t, &instances, blocky](g::RenderPass& pass) {
      pass.set_vertex_buffer(0, blocky ? t.blocky_vertices : t.patch_vertices);
      pass.set_vertex_buffer(1, instances);
      pass.set_index_buffer(blocky ? t.blocky_indices : t.patch_indices, g::IndexFormat::Uint32);
      pass.draw_indexed(blocky ? t.blocky_index_count : t.patch_index_count, 1);
    };
  };
  struct Draw {
    PaintPass pass;
    // True for the patch that stays clear of the border, whose program may be built without the
    // map-edge part.
    bool interior_only;
    std::function<void(g::RenderPass&)> record;
  };
  const Draw draws[] = {
      {PaintPass::Terrain, true, patch_draw(interior_patch, false)},
      {PaintPass::Terrain, false, patch_draw(whole_patch, false)},
      {PaintPass::Blocky, false, patch_draw(blocky_patch, true)},
      {PaintPass::Water, false, patch_draw(whole_patch, false)},
      {PaintPass::Sky, false, [](g::RenderPass& pass) { pass.draw(3); }},
      {PaintPass::Map, false, [](g::RenderPass& pass) { pass.draw(4); }},
  };
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    // Resets only the fields flat_noon writes. The entries of mat_mix, mat_cum and biomes set by
    // an earlier scene remain in force for the later ones, and so does the lake.
    flat_noon(bench);
    scene.set(bench.uniforms());
    // Worked out from the uniforms after the scene has changed them, since they determine which
    // parts the frame needs.
    const uint32_t parts = frame_parts(bench.uniforms());
    for (const Draw& d : draws) {
      SCOPED_TRACE(static_cast<int>(d.pass));
      const uint32_t wanted = d.interior_only ? parts & ~kPartMapEdge : parts;
      // The program has to be built before it is fetched on the next line.
      t.build_program(bench.device(), d.pass, wanted);
      const g::RenderPipeline& fewer = t.program(d.pass, wanted);
      // If the pass, with these parts, comes out as needing all of them, both lookups must return
      // the same pipeline object; otherwise they must differ, which shows that a reduced program
      // really is being compared.
      EXPECT_EQ(&fewer == &t.program(d.pass, kAllParts), pass_parts(d.pass, wanted) == kAllParts);
      const std::vector<uint8_t> full = bench.draw(t.program(d.pass, kAllParts), d.record);
      // The pixels must be identical, without any tolerance, because leaving out an unneeded part
      // may not change the image at all.
      EXPECT_EQ(bench.draw(fewer, d.record), full);
    }
  }
  EXPECT_TRUE(bench.uncaptured().empty()) << bench.uncaptured().front();
}

}  // namespace
}  // namespace quarrend::render::terrain3d
