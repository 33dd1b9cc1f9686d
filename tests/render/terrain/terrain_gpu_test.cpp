/*
 * Checks what TerrainGpu::make builds on a test device (pipelines, layouts, samplers, buffers and
 * the layer limit), then the mesh builders and shader texts, which need no device. Each device
 * test opens its own device and stops if that failed, before dereferencing the result, so the
 * tests share no state. The expected counts are literals, so a change to a mesh, a layout or the
 * uniform struct has to be repeated here. The buffer sizes and the mesh tests describe the same
 * geometry and must change together.
 */
#include "render/terrain/terrain_gpu.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>

#include "render/terrain/terrain_shader.hpp"
#include "support/gpu_device.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::render::terrain3d {
namespace {

using gpu::TextureFormat;

// The parameter is the colour target's format; the depth format is expected to stay the same for
// each value.
class TerrainGpuFormats : public testing::TestWithParam<TextureFormat> {};

TEST_P(TerrainGpuFormats, CreatesSevenPipelinesThreeLayoutsAndSamplersOnTheFormat) {
  // Collects the errors the device reports outside a direct result, so a rejected shader or layout
  // fails the test even if make returns normally.
  std::vector<std::string> uncaptured;
  auto device = test::open_test_device({}, &uncaptured);
  ASSERT_THAT(device, test::IsOk());
  const TerrainGpu t = TerrainGpu::make(*device, GetParam());
  // The streamed message is evaluated only on failure, so front() is not called on an empty
  // vector.
  EXPECT_TRUE(uncaptured.empty()) << uncaptured.front();
  // Must keep the order of pipelines(), as the loop pairs label and pipeline by index.
  const std::vector<std::string> labels = {"terrain", "water", "map2d", "sky", "blocky", "billboard", "ghost_voxel"};
  const auto pipelines = t.pipelines();
  for (size_t i = 0; i < pipelines.size(); ++i) {
    SCOPED_TRACE(labels[i]);
    ASSERT_TRUE(pipelines[i]->valid());
    EXPECT_EQ(pipelines[i]->label(), labels[i]);
    EXPECT_EQ(pipelines[i]->target_formats(), std::vector<TextureFormat>{GetParam()});
    EXPECT_EQ(pipelines[i]->descriptor().depth_stencil->format, TextureFormat::Depth24Plus);
  }
  // Water is blended over the ground already drawn, while the ground itself replaces what is in
  // the target.
  EXPECT_TRUE(t.water.descriptor().targets[0].blend.has_value());
  EXPECT_FALSE(t.terrain.descriptor().targets[0].blend.has_value());
  EXPECT_EQ(t.terrain_layout.descriptor().label, "terrain");
  // Sixteen bindings, then coarse arrays 1 and 2 of each of the six planes.
  EXPECT_EQ(t.terrain_layout.descriptor().entries.size(), 16u + 6 * (terrain3d::kCoarseArrays - 1));
  EXPECT_EQ(t.billboard_layout.descriptor().label, "billboard");
  // Uniforms, thumbnail array 0 and its sampler, then thumbnail arrays 1 … 7.
  EXPECT_EQ(t.billboard_layout.descriptor().entries.size(), 3u + terrain3d::kThumbArrays - 1);
  EXPECT_EQ(t.block_model_layout.descriptor().label, "ghost_voxel");
  EXPECT_EQ(t.block_model_layout.descriptor().entries.size(), 3u);
  ASSERT_TRUE(t.block_tex_sampler.valid() && t.billboard_sampler.valid() && t.ghost_voxel_sampler.valid());
  EXPECT_EQ(t.block_tex_sampler.descriptor().label, "block_tex_sampler");
  EXPECT_EQ(t.block_tex_sampler.descriptor().address_mode_u, gpu::AddressMode::Repeat);
  EXPECT_EQ(t.block_tex_sampler.descriptor().min_filter, gpu::FilterMode::Linear);
  EXPECT_EQ(t.billboard_sampler.descriptor().label, "billboard_sampler");
  EXPECT_EQ(t.ghost_voxel_sampler.descriptor().label, "ghost_voxel_sampler");
}

INSTANTIATE_TEST_SUITE_P(Formats, TerrainGpuFormats,
                         testing::Values(TextureFormat::Rgba8Unorm, TextureFormat::Rgba8UnormSrgb,
                                         TextureFormat::Bgra8Unorm));

TEST(TerrainGpu, TheLinkedTerrainProgramsUniformBlockHasTheDeclaredLayout) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  const TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8Unorm);
  // These five programs read the same uniform block, so one C++ struct must fit the layout linked
  // into each of them.
  for (const gpu::RenderPipeline* pipeline : {&t.terrain, &t.water, &t.map2d, &t.sky, &t.blocky}) {
    SCOPED_TRACE(pipeline->label());
    auto block = pipeline->uniform_block("Uniforms");
    ASSERT_TRUE(block.has_value());
    EXPECT_EQ(block->size, 41200u);
    EXPECT_EQ(block->size, sizeof(Uniforms));
    std::map<std::string, uint32_t> offsets;
    // Drops the block's prefix up to the first dot, if there is one. Without a dot, find gives
    // npos, npos + 1 wraps to 0 and the whole name is kept.
    for (const auto& [name, offset] : block->members) offsets[name.substr(name.find('.') + 1)] = offset;
    // The matrix takes 64 bytes and a to g 16 each, so the tables start at 64 + 7 × 16 = 176. Ten
    // tables of 4096 bytes follow, up to 41136, and the last matrix of 64 bytes ends the block at
    // 41200.
    const std::map<std::string, uint32_t> want = {
        {"mvp", 0},           {"a", 64},           {"b", 80},         {"c", 96},
        {"d", 112},           {"e", 128},          {"f", 144},        {"g", 160},
        {"palette[0]", 176},  {"covers[0]", 4272}, {"objects[0]", 8368}, {"biomes[0]", 12464},
        {"resources[0]", 16560}, {"features[0]", 20656}, {"combined[0]", 24752},
        {"annotations[0]", 28848}, {"mat_mix[0]", 32944}, {"mat_cum[0]", 37040}, {"inv_mvp", 41136}};
    for (const auto& [name, offset] : want) {
      // Checked before the lookup below, since operator[] would insert a missing name with offset
      // 0.
      ASSERT_TRUE(offsets.count(name)) << name;
      EXPECT_EQ(offsets[name], offset) << name;
    }
  }
}

TEST(TerrainGpu, BuffersHaveTheirLabelsSizesAndUsages) {
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  const TerrainGpu t = TerrainGpu::make(*device, TextureFormat::Rgba8UnormSrgb);
  struct Case {
    const gpu::Buffer& buffer;
    const char* label;
    uint64_t size;
    uint32_t usage;
  };
  using gpu::BufferUsage::CopyDst, gpu::BufferUsage::Index, gpu::BufferUsage::Vertex;
  // The patch has 65 × 65 grid vertices and 4 × 65 skirt vertices, 4485 of three floats each, and
  // (64 × 64 + 4 × 64) × 6 = 26112 indices. The blocky mesh has 4096 cells of five faces: 4
  // vertices of ten floats and 6 indices a face. An instance takes 147456 / 4096 = 36 bytes. The
  // block mesh buffers are valid at size 0, before any mesh is uploaded.
  const Case cases[] = {
      {t.patch_vertices, "patch_vertices", 4485 * 12, Vertex},
      {t.patch_indices, "patch_indices", 26112 * 4, Index},
      {t.blocky_vertices, "blocky_vertices", 81920 * 40, Vertex},
      {t.blocky_indices, "blocky_indices", 122880 * 4, Index},
      {t.object_meshes.vertices, "block_mesh_vertices", 0, Vertex},
      {t.object_meshes.indices, "block_mesh_indices", 0, Index},
      {t.ghost_instances.buffer, "ghost_instances", 147456, Vertex | CopyDst},
      {t.cover_instances.buffer, "cover_instances", 147456, Vertex | CopyDst},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_TRUE(c.buffer.valid());
    EXPECT_EQ(c.buffer.label(), c.label);
    EXPECT_EQ(c.buffer.size(), c.size);
    EXPECT_EQ(c.buffer.usage(), c.usage);
  }
  EXPECT_EQ(t.patch_index_count, 26112u);
  EXPECT_EQ(t.blocky_index_count, 122880u);
  EXPECT_EQ(t.ghost_instances.capacity, 4096u);
  EXPECT_EQ(t.cover_instances.capacity, 4096u);
  EXPECT_EQ(t.ghost_instances.count, 0u);
  EXPECT_TRUE(t.views.empty());
  EXPECT_EQ(t.max_layers, device->limits().max_texture_array_layers);
}

// The limit must come from the opened device, which was asked for 12 layers, and not from a
// constant.
TEST(TerrainGpu, TheLayerLimitIsTheDevicesLoweredOne) {
  gpu::DeviceDescriptor d;
  d.max_texture_array_layers = 12;
  auto device = test::open_test_device(d);
  ASSERT_THAT(device, test::IsOk());
  EXPECT_EQ(TerrainGpu::make(*device, TextureFormat::Rgba8Unorm).max_layers, 12u);
}

TEST(TerrainMeshes, PatchMeshHasItsSkirtsAfterTheGrid) {
  const PatchMesh m = build_patch_mesh();
  ASSERT_EQ(m.vertices.size(), 4485u * 3);
  EXPECT_EQ(m.indices.size(), 26112u);
  // The first skirt vertex copies vertex 0 with the skirt flag.
  EXPECT_EQ(std::vector<float>(m.vertices.begin() + 4225 * 3, m.vertices.begin() + 4226 * 3),
            (std::vector<float>{0.0f, 0.0f, 1.0f}));
  // Vertex 65 is (0, 1); the first quad and the first skirt quad.
  EXPECT_EQ(m.vertices[65 * 3 + 1], 1.0f);
  EXPECT_EQ(std::vector<uint32_t>(m.indices.begin(), m.indices.begin() + 6), (std::vector<uint32_t>{0, 65, 1, 65, 66, 1}));
  // The skirt indices start after the grid's 64 × 64 quads of six. Both triangles of this quad end
  // on 4225, the skirt vertex below vertex 0.
  EXPECT_EQ(std::vector<uint32_t>(m.indices.begin() + 64 * 64 * 6, m.indices.begin() + 64 * 64 * 6 + 6),
            (std::vector<uint32_t>{1, 0, 4225, 4226, 1, 4225}));
  // The flat reads of a quad come from the last vertex of each of its triangles: (x + 1, z) in the
  // grid, the skirt vertex under the quad's first edge vertex in a skirt; every vertex of the
  // triangle lies on the quad.
  for (uint32_t q = 0; q < 64 * 64; ++q) {
    // A row has 65 vertices for 64 quads, so i skips one vertex at each row's end: quad 64 is x 0,
    // z 1 and starts at vertex 65.
    const uint32_t x = q % 64, z = q / 64, i = z * 65 + x;
    for (uint32_t t = 0; t < 2; ++t) {
      SCOPED_TRACE(testing::Message() << "quad " << x << ", " << z << " triangle " << t);
      const uint32_t* tri = &m.indices[q * 6 + t * 3];
      EXPECT_EQ(tri[2], i + 1);
      for (int k = 0; k < 3; ++k) EXPECT_TRUE(tri[k] == i || tri[k] == i + 1 || tri[k] == i + 65 || tri[k] == i + 66);
    }
  }
  // Four borders of 64 quads each. Indices 2 and 5 are the last of the two triangles, and the
  // third float of a vertex is its skirt flag.
  for (uint32_t s = 0; s < 4 * 64; ++s) {
    const uint32_t* quad = &m.indices[64 * 64 * 6 + s * 6];
    ASSERT_EQ(quad[2], quad[5]) << "skirt quad " << s;
    EXPECT_EQ(m.vertices[quad[2] * 3 + 2], 1.0f) << "skirt quad " << s;
  }
  // The last border is the column x = 64: its last skirt vertex copies vertex 4224.
  EXPECT_EQ(m.vertices[4484 * 3], 64.0f);
  EXPECT_EQ(m.vertices[4484 * 3 + 1], 64.0f);
  for (uint32_t i : m.indices) ASSERT_LT(i, 4485u);
}

TEST(TerrainMeshes, BlockyMeshWallsSampleTheirNeighbour) {
  const BlockyMesh m = build_blocky_mesh();
  ASSERT_EQ(m.vertices.size(), 81920u * 10);
  EXPECT_EQ(m.indices.size(), 122880u);
  // Copies the ten floats of vertex i: its corner x and z, its own cell's centre, the neighbour's
  // centre, a selector that is 0 on the top, and the face's direction.
  auto vertex = [&](size_t i) { return std::vector<float>(m.vertices.begin() + i * 10, m.vertices.begin() + i * 10 + 10); };
  // Cell (0, 0): top 0..3, +x wall 4..7, -x 8..11, +z 12..15, -z 16..19.
  EXPECT_EQ(vertex(1), (std::vector<float>{1, 0, 0.5f, 0.5f, 0, 0, 0, 0, 1, 0}));
  // The +x wall keeps its own centre (0.5, 0.5) and names the neighbour's at (1.5, 0.5). The -z
  // wall of this border cell names (0.5, -0.5), outside the patch.
  EXPECT_EQ(vertex(4), (std::vector<float>{1, 0, 0.5f, 0.5f, 1.5f, 0.5f, 2, 1, 0, 0}));
  EXPECT_EQ(vertex(5)[6], 1.0f);
  EXPECT_EQ(vertex(16), (std::vector<float>{0, 0, 0.5f, 0.5f, 0.5f, -0.5f, 2, 0, 0, -1}));
  // The top and the wall list their corners in different orders, so the wall's indices are not the
  // top's plus 4.
  EXPECT_EQ(std::vector<uint32_t>(m.indices.begin(), m.indices.begin() + 12),
            (std::vector<uint32_t>{0, 2, 1, 1, 2, 3, 4, 5, 6, 6, 5, 7}));
  // The next cell is (1, 0).
  EXPECT_EQ(vertex(20)[0], 1.0f);
  EXPECT_EQ(vertex(20)[2], 1.5f);
}

TEST(TerrainShaders, BillboardShaderFillsItsTwoConstants) {
  const std::string text = billboard_shader();
  // The numbers replace placeholders in the shader text; one left behind would not compile, hence
  // the two negative checks.
  EXPECT_THAT(text, testing::HasSubstr("BB_RINGS_U = 4u"));
  EXPECT_THAT(text, testing::HasSubstr("BB_PER_RING_U = 10u"));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("BB_RINGS_VAL")));
  EXPECT_THAT(text, testing::Not(testing::HasSubstr("BB_PER_RING_VAL")));
  EXPECT_FALSE(terrain_shader().empty());
  EXPECT_FALSE(block_model_shader().empty());
}

}  // namespace
}  // namespace quarrend::render::terrain3d
