/*
 * Checks how ensure_block_textures turns a project's materials into one byte array of texture
 * layers plus two small tables per material. A fake provider supplies cells whose bytes name their
 * block, so reading the first byte of a layer shows where it came from. Each block takes a side
 * layer and a top layer, and a material with several blocks adds a side and a top average after
 * them. Later tests cover fallbacks, the layer budget, distributions and skipped rebuilds. The
 * last two decode the embedded spawn skins and check how a broken image is reported.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "render/terrain/spawn_skins.hpp"
#include "render/terrain/terrain_renderer.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::render {
namespace {

using block_textures::Cell;
using block_textures::kCellBytes;

// Knows blocks "b<N>": side cells filled with N, top cells with N + 100; counts its requests.
class FakeProvider : public BlockProvider {
 public:
  explicit FakeProvider(int* calls) : calls_(calls) {}
  std::optional<Cell> cell_for_block(std::string_view b) override { return cell(b, 0); }
  std::optional<Cell> cell_for_top(std::string_view b) override { return cell(b, 100); }

 private:
  std::optional<Cell> cell(std::string_view b, int add) {
    ++*calls_;
    // Must come before the number is parsed: the name starts with 'b', and std::stoi would throw
    // on "ad".
    if (b == "bad") return Cell(16, 1);  // not a full cell
    if (b.size() < 2 || b[0] != 'b') return std::nullopt;
    return Cell(kCellBytes, static_cast<uint8_t>(std::stoi(std::string(b.substr(1))) + add));
  }
  // Points into the fixture, so the count carries on when the factory makes a new provider.
  int* calls_;
};

// Blocks are name and weight pairs. Tests spot a fallback to the flat colour by its first byte, 7
// by default.
core::Material material(std::vector<std::pair<std::string, float>> blocks, core::Rgb colour = {7, 8, 9}) {
  core::Material m;
  m.color = colour;
  for (auto& [b, w] : blocks) m.blocks.push_back(core::BlockMix{b, w, {}});
  return m;
}

struct Fixture {
  core::TerrainProject project = core::TerrainProject::new_flat(4, 4).value();
  TerrainRenderer renderer = TerrainRenderer::make(project);
  int calls = 0;

  Fixture() {
    // The lambda holds this fixture's address, so a fixture must stay where it was built.
    renderer.block_provider = [this] { return std::make_unique<FakeProvider>(&calls); };
  }
  // Returns a copy taken under the lock, so callers can read it without holding the mutex.
  std::vector<uint8_t> bytes() {
    std::lock_guard lock(renderer.shared->mutex);
    return renderer.shared->shared.block_texture_bytes.bytes;
  }
  // The first byte of layer i.
  uint8_t layer(size_t i) { return bytes().at(i * kCellBytes); }
};

TEST(BlockTextureLayers, LayersFollowThePaletteWithAveragesForMixes) {
  Fixture f;
  f.project.materials = {material({{"b1", 1.0f}}), material({{"b2", 1.0f}, {"b3", 3.0f}}), material({}),
                         material({{"b1", 1}, {"b2", 1}, {"b3", 1}, {"b4", 1}, {"b5", 1}, {"b6", 1}})};
  f.renderer.ensure_block_textures(f.project);
  const auto& mix = f.renderer.mat_mix;
  // The first two entries are the first layer and the number of blocks. One block needs 2 layers
  // and no averages, so the next material starts at 2; its two blocks and averages take 6, so the
  // third starts at 8.
  EXPECT_EQ(mix[0], (std::array<float, 4>{0, 1, 0, 0}));
  EXPECT_EQ(mix[1], (std::array<float, 4>{2, 2, 0, 0}));
  EXPECT_EQ(mix[2], (std::array<float, 4>{8, 1, 0, 0})) << "no blocks: two layers, n = 1";
  EXPECT_EQ(mix[3], (std::array<float, 4>{10, 4, 0, 0})) << "six blocks: the first four";
  EXPECT_EQ(mix[4], (std::array<float, 4>{}));
  // 2 + 6 + 2 + 10 layers: four blocks at two layers each, plus two averages, make the last 10.
  EXPECT_EQ(f.bytes().size(), 20 * kCellBytes);
  const std::vector<uint8_t> expected_first{1, 101, 2, 102, 3, 103};
  for (size_t i = 0; i < expected_first.size(); ++i) EXPECT_EQ(f.layer(i), expected_first[i]) << i;
  // Also shows that averages are rounded, not cut off, which would give 2.
  EXPECT_EQ(f.layer(6), 3) << "side average (2 × 1 + 3 × 3) / 4 = 2.75";
  EXPECT_EQ(f.layer(7), 103);
  EXPECT_EQ(f.layer(8), 7) << "a material without blocks shows its colour";
  // Running sums of the weights 1 and 3 over their total: 1/4, then 4/4; unused slots hold 1.
  EXPECT_EQ(f.renderer.mat_cum[1], (std::array<float, 4>{0.25f, 1.0f, 1.0f, 1.0f}));
  // Taken only after the last layer() call, since bytes() locks the same mutex.
  std::lock_guard lock(f.renderer.shared->mutex);
  EXPECT_EQ(f.renderer.shared->shared.block_texture_bytes.generation, 1u) << "one per rebuild";
}

TEST(BlockTextureLayers, UnknownBlocksFallBackToColourThenSide) {
  Fixture f;
  f.project.materials = {material({{"minecraft:unknown", 1.0f}}), material({{"bad", 1.0f}})};
  f.renderer.ensure_block_textures(f.project);
  // Layer 0 has no side cell and takes the colour; layer 1 has no top cell and takes that side.
  EXPECT_EQ(f.layer(0), 7);
  EXPECT_EQ(f.layer(1), 7);
  EXPECT_EQ(f.layer(2), 7) << "a cell that is not 16 × 16 is not used";
}

TEST(BlockTextureLayers, SmoothBlocksReplaceTheTopUnlessAir) {
  Fixture f;
  core::Material snow = material({{"b1", 1.0f}, {"b2", 1.0f}});
  snow.smooth = true;
  snow.smooth_blocks = {"  b9 ", "minecraft:air"};
  core::Material own = material({{"b3", 1.0f}});
  own.smooth = true;
  own.smooth_blocks = {"   "};
  f.project.materials = {snow, own};
  f.renderer.ensure_block_textures(f.project);
  // The name is trimmed to "b9", and 109 is its top cell, not its side cell (9).
  EXPECT_EQ(f.layer(1), 109);
  EXPECT_EQ(f.layer(3), 102) << "an air smooth block leaves the block's own top";
  EXPECT_EQ(f.layer(7), 103) << "a blank entry means the block itself";
}

TEST(BlockTextureLayers, TheLayerBudgetCapsThenStops) {
  Fixture f;
  f.project.materials.assign(60, material({{"b1", 1}, {"b2", 1}, {"b3", 1}, {"b4", 1}}));
  f.renderer.ensure_block_textures(f.project);
  // Each material needs 10 layers, so number 50 takes 500 … 509 and leaves 2 of the 512.
  EXPECT_EQ(f.renderer.mat_mix[50], (std::array<float, 4>{500, 4, 0, 0}));
  // Those two layers fit one block's side and top without averages; the next material gets an
  // all-zero entry.
  EXPECT_EQ(f.renderer.mat_mix[51], (std::array<float, 4>{510, 1, 0, 0})) << "falls back to one block";
  EXPECT_EQ(f.renderer.mat_mix[52], (std::array<float, 4>{}));
  EXPECT_EQ(f.renderer.mat_cum[52], (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_EQ(f.bytes().size(), 512 * kCellBytes);
}

TEST(BlockTextureLayers, DistributionTables) {
  Fixture f;
  core::Material zero = material({{"b1", 0.0f}, {"b2", -3.0f}});
  core::Material layered = material({{"b1", 2.4f}, {"b2", 3.6f}});
  layered.distribution = core::Layered{};
  core::Material huge = material({{"b1", 3e9f}, {"b2", 2147483647.0f}, {"b3", std::nanf("")}, {"b4", 1e30f}});
  huge.distribution = core::Layered{};
  core::Material simplex = material({{"b1", 1.0f}});
  simplex.distribution = core::Simplex{0.05f};
  f.project.materials = {zero, layered, huge, simplex};
  f.renderer.ensure_block_textures(f.project);
  EXPECT_EQ(f.renderer.mat_cum[0], (std::array<float, 4>{1, 1, 1, 1}));
  EXPECT_EQ(f.layer(4), 7) << "the averages of all-zero weights are the flat colour";
  // Layer thicknesses are rounded before they are summed: 2.4 becomes 2 and 3.6 becomes 4, giving
  // 2 and 6.
  EXPECT_EQ(f.renderer.mat_cum[1], (std::array<float, 4>{2, 6, 1, 1}));
  // The third entry is the mode, 2 for layered, and the fourth its parameter, here the total
  // thickness 6.
  EXPECT_EQ(f.renderer.mat_mix[1], (std::array<float, 4>{6, 2, 2, 6}));
  const float t = 2147483647.0f;
  // Each thickness is capped at t and NaN counts as 0, so the third sum repeats the second. The
  // sums themselves are not capped.
  EXPECT_EQ(f.renderer.mat_cum[2], (std::array<float, 4>{t, 2 * t, 2 * t, 3 * t}));
  EXPECT_EQ(f.renderer.mat_mix[2][3], 3 * t);
  // Mode 1 is simplex, and the fourth entry carries its scale.
  EXPECT_EQ(f.renderer.mat_mix[3], (std::array<float, 4>{22, 1, 1, 0.05f}));
}

TEST(BlockTextureLayers, AnUnchangedProjectCostsOneHash) {
  Fixture f;
  f.project.materials = {material({{"b1", 1.0f}})};
  f.renderer.ensure_block_textures(f.project);
  const int calls = f.calls;
  // Neither heights nor names enter the signature, so this call must not ask the provider for
  // anything; a changed weight must.
  f.project.set_height_at(3, 99.0f);
  f.project.materials[0].name = "renamed";
  f.renderer.ensure_block_textures(f.project);
  EXPECT_EQ(f.calls, calls);
  f.project.materials[0].blocks[0].weight = 2.0f;
  f.renderer.ensure_block_textures(f.project);
  EXPECT_GT(f.calls, calls);
  f.renderer.block_texture_signature = 0;  // what a block-source import does
  const int before = f.calls;
  f.renderer.ensure_block_textures(f.project);
  EXPECT_GT(f.calls, before);
}

TEST(SpawnSkins, BothEmbeddedImagesDecode) {
  const TerrainRenderer r = TerrainRenderer::make(core::TerrainProject::new_flat(4, 4).value());
  for (const auto& skin : r.spawn_skins) {
    ASSERT_TRUE(skin.has_value());
    EXPECT_EQ(skin->width, 16u);
    EXPECT_EQ(skin->height, 32u);
    EXPECT_EQ(skin->rgba.size(), 16u * 32 * 4);
    EXPECT_EQ(skin->rgba[3], 0) << "transparent background";
  }
  EXPECT_NE(r.spawn_skins[0], r.spawn_skins[1]);
}

TEST(SpawnSkins, AnUndecodableImageIsLoggedAndLeftAbsent) {
  test::TempDir dir;
  // Sends the log into the temporary directory. Declared after dir, it is destroyed first, while
  // the directory object still exists.
  test::ScopedEnv xdg("XDG_DATA_HOME", dir.path().string());
  // Begins like a PNG but breaks off, so decoding fails.
  const std::vector<uint8_t> junk{0x89, 'P', 'N', 'G', 1, 2, 3};
  EXPECT_FALSE(TerrainRenderer::init_spawn_skin(junk, "steve_skin.png").has_value());
  const std::string log = test::read_file(dir / "Quarrend" / "app.log");
  EXPECT_NE(log.find("] [renderer] failed to load steve_skin.png: "), std::string::npos) << log;
}

}  // namespace
}  // namespace quarrend::render
