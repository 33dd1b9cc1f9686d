#include "render/block_provider.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "io/block_sources/block_sources.hpp"
#include "io/image/png.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::render {
namespace {

namespace bs = io::block_sources;
using block_textures::Cell;

std::string png(std::array<uint8_t, 4> colour) {
  core::image::Rgba8Image img{16, 16, {}};
  for (size_t i = 0; i < 256; ++i) img.pixels.insert(img.pixels.end(), colour.begin(), colour.end());
  Result<Bytes> bytes = io::image::encode_png_rgba8(img);
  return std::string(bytes->begin(), bytes->end());
}

uint8_t red_of(const std::optional<Cell>& c) { return c ? (*c)[0] : 0; }

constexpr const char* kUpperRecords = R"({
  "minecraft:both": {"texture": "up_side", "shape": "slab"},
  "minecraft:broken_up": {"texture": 7},
  "minecraft:only_up": {"texture": "up_side", "top": "up_top", "full_cube": true, "color": [1, 2, 3]},
  "minecraft:cross": {"texture": "up_side", "shape": "cross", "tex": {"#cross": "up_top"}},
  "minecraft:foreign": {"texture": "othermod:leaf"},
  "minecraft:invisible": {"texture": "", "top": "up_top", "full_cube": true, "color": [0, 0, 0]},
  "minecraft:leafy": {"texture": "up_side", "top": "up_top-tint", "shape": "cross"}
})";
constexpr const char* kLowerRecords = R"({
  "minecraft:both": {"texture": "low_side", "top": "low_top", "full_cube": true, "color": [5, 5, 5], "shape": "slab"},
  "minecraft:broken_up": {"texture": "low_side", "full_cube": true, "color": [4, 4, 4]},
  "minecraft:only_low": {"texture": "low_side", "full_cube": false, "color": [6, 6, 6]},
  "minecraft:b": {"texture": "low_side", "full_cube": true},
  "minecraft:ba": {"texture": "low_side", "full_cube": true, "color": [9, 9, 9]}
})";
constexpr const char* kUpperShapes =
    R"({"shapes":{"slab":[{"from":[0,0,0],"to":[16,8,16],"faces":{"up":{"texture":"#top"}}}],)"
    R"("cross":[{"from":[8,0,0],"to":[8,16,16],"faces":{"east":{"texture":"#cross","tintindex":0}}}]}})";
constexpr const char* kLowerShapes =
    R"({"shapes":{"slab":[{"from":[0,0,0],"to":[16,16,16],"faces":{"up":{"texture":"#top"},"down":{"texture":"#x"}}}],)"
    R"("low_only":[]}})";

// Two enabled sources under a fresh data folder, "upper" above "lower", with conflicting records,
// shapes and textures; textures' red channel names their file.
struct TwoSources {
  test::TempDir dir;
  test::ScopedEnv xdg{"XDG_DATA_HOME", dir.path().string()};
  TwoSources() {
    write("upper", kUpperRecords, kUpperShapes, {{"up_side", 10}, {"up_top", 11}, {"shared", 12}});
    write("lower", kLowerRecords, kLowerShapes, {{"low_side", 20}, {"low_top", 21}, {"shared", 22}});
    EXPECT_TRUE(bs::write_source_texture_bytes("lower", "othermod", "leaf", as_bytes(png({30, 0, 0, 255}))));
    bs::set_stack({{"upper", true}, {"lower", true}});
  }
  ~TwoSources() {
    block_textures::set_texture_read_hook(nullptr);
    bs::set_stack({});
  }
  static void write(const char* id, const char* records, const char* shapes, std::map<std::string, uint8_t> textures) {
    EXPECT_TRUE(bs::write_source_namespace_json(id, "minecraft", as_bytes(records)));
    EXPECT_TRUE(bs::write_source_models_json(id, "minecraft", as_bytes(shapes)));
    for (const auto& [name, red] : textures) {
      EXPECT_TRUE(bs::write_source_texture_bytes(id, "minecraft", name, as_bytes(png({red, 0, 0, 255}))));
    }
  }
};

TEST(DiskBlockProvider, TheTopSourceWinsEachRecordWholeAndAnInvalidOneLetsTheLowerThrough) {
  TwoSources s;
  DiskBlockProvider p;
  ASSERT_TRUE(p.entry("minecraft:both"));
  EXPECT_EQ(p.entry("minecraft:both")->texture, "up_side");
  EXPECT_FALSE(p.entry("minecraft:both")->top) << "no field is taken from the lower record";
  EXPECT_EQ(p.entry("minecraft:broken_up")->texture, "low_side");
  EXPECT_EQ(p.entry("minecraft:only_low[facing=up]")->texture, "low_side");
  EXPECT_FALSE(p.entry("only_low")) << "no namespace: looked up under the bare key";
  EXPECT_FALSE(p.entry("minecraft:nothing"));
}

TEST(DiskBlockProvider, CellsFollowTheRecordsAndTheTextureNames) {
  TwoSources s;
  DiskBlockProvider p;
  struct Case {
    const char* what;
    std::optional<Cell> cell;
    uint8_t red;  // 0: none
  };
  const Case cases[] = {
      {"side of the top record", p.cell_for_block("minecraft:both"), 10},
      {"top without top: the side", p.cell_for_top("minecraft:both"), 10},
      {"top", p.cell_for_top("minecraft:only_up"), 11},
      {"empty texture has no top", p.cell_for_top("minecraft:invisible"), 0},
      {"empty texture has no side", p.cell_for_block("minecraft:invisible"), 0},
      {"another namespace's texture", p.cell_for_block("minecraft:foreign"), 30},
      {"bound face", p.cell_for_face("minecraft:cross", "#cross"), 11},
      {"reference without #", p.cell_for_face("minecraft:cross", "cross"), 0},
      {"unknown block", p.cell_for_block("minecraft:nothing"), 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.cell.has_value(), c.red != 0) << c.what;
    EXPECT_EQ(red_of(c.cell), c.red) << c.what;
  }
}

TEST(DiskBlockProvider, ShapesComeFromTheTopSourceOfEachKey) {
  TwoSources s;
  DiskBlockProvider p;
  const core::block_model::Shape* slab = p.shape_for("minecraft:both");
  ASSERT_TRUE(slab);
  ASSERT_EQ(slab->quads.size(), 1u);
  EXPECT_FLOAT_EQ(slab->quads[0].positions[0][1], 0.5f) << "the upper source's half-high box";
  EXPECT_FALSE(p.shape_for("minecraft:only_up")) << "no shape key";
  EXPECT_FALSE(p.shape_for("minecraft:nothing"));
}

TEST(DiskBlockProvider, ListsAreSortedUniqueAndColoursOnlyOfTexturedFullCubes) {
  TwoSources s;
  DiskBlockProvider p;
  const std::vector<std::string>& ids = p.all_ids();
  EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()).size(), ids.size());
  const auto b = std::find(ids.begin(), ids.end(), "minecraft:b");
  ASSERT_NE(b, ids.end());
  EXPECT_EQ(*(b + 1), "minecraft:ba");
  EXPECT_EQ(std::count(ids.begin(), ids.end(), "minecraft:both"), 1);
  EXPECT_NE(std::find(ids.begin(), ids.end(), "minecraft:stone"), ids.end()) << "the built-in source's blocks";

  std::map<std::string, std::array<double, 3>> colours;
  for (const auto& [id, lab] : p.block_colors()) colours[id] = lab;
  EXPECT_EQ(colours.at("minecraft:only_up"), (std::array<double, 3>{1, 2, 3}));
  EXPECT_EQ(colours.at("minecraft:broken_up"), (std::array<double, 3>{4, 4, 4}));
  EXPECT_FALSE(colours.contains("minecraft:both")) << "the winning record is no full cube";
  EXPECT_FALSE(colours.contains("minecraft:invisible"));
  EXPECT_FALSE(colours.contains("minecraft:only_low"));
  EXPECT_FALSE(colours.contains("minecraft:b")) << "no colour";
}

TEST(DiskBlockProvider, AReorderedStackAnswersAtTheNextOperationAndInvalidateEmptiesTheCache) {
  TwoSources s;
  DiskBlockProvider p;
  DiskBlockProvider other;
  EXPECT_EQ(red_of(p.cell_for_block("minecraft:both")), 10);
  EXPECT_EQ(red_of(other.cell_for_block("minecraft:both")), 10);
  const size_t ids_before = p.all_ids().size();
  bs::set_stack({{"lower", true}, {"upper", true}});
  EXPECT_EQ(red_of(p.cell_for_block("minecraft:both")), 20);
  EXPECT_EQ(red_of(other.cell_for_top("minecraft:both")), 21);
  const core::block_model::Shape* lower_slab = p.shape_for("minecraft:both");
  ASSERT_TRUE(lower_slab);
  EXPECT_EQ(lower_slab->quads.size(), 2u) << "the lower source's shape now";
  bs::set_stack({{"lower", true}, {"upper", false}});
  EXPECT_LT(p.all_ids().size(), ids_before) << "the disabled source's blocks are gone";
  EXPECT_FALSE(p.entry("minecraft:only_up"));

  // A file changed in place is seen only after invalidate.
  EXPECT_EQ(red_of(p.cell_for_block("minecraft:only_low")), 20);
  TwoSources::write("lower", kLowerRecords, kLowerShapes, {{"low_side", 25}});
  EXPECT_EQ(red_of(other.cell_for_block("minecraft:only_low")), 20);
  const uint64_t reloads = DiskBlockProvider::generation();
  p.invalidate();
  EXPECT_GT(DiskBlockProvider::generation(), reloads);
  EXPECT_EQ(red_of(p.cell_for_block("minecraft:only_low")), 25);
  EXPECT_EQ(red_of(other.cell_for_block("minecraft:only_low")), 25) << "the shared cache was emptied";
}

// The answers of one provider to a fixed run of operations: the red of each side and top cell
// asked for (0 for none), then the lengths of the two lists.
std::vector<size_t> ask(BlockProvider& p) {
  std::vector<size_t> a;
  for (const char* id : {"minecraft:both", "minecraft:only_up", "minecraft:only_low", "minecraft:foreign"}) {
    a.push_back(red_of(p.cell_for_block(id)));
    a.push_back(red_of(p.cell_for_top(id)));
  }
  a.push_back(p.all_ids().size());
  a.push_back(p.block_colors().size());
  return a;
}

std::map<std::tuple<uint64_t, std::string, std::string, std::string>, int> reads;
std::mutex reads_lock;
void count_read(uint64_t generation, std::string_view source, std::string_view ns, std::string_view name) {
  std::lock_guard lock(reads_lock);
  ++reads[{generation, std::string(source), std::string(ns), std::string(name)}];
}

TEST(DiskBlockProvider, ThreadsWithTheirOwnProvidersSeeWholeGenerationsAndReadEachTextureOncePerGeneration) {
  TwoSources s;
  const std::vector<std::vector<core::SourceRef>> stacks{{{"upper", true}, {"lower", true}},
                                                         {{"lower", true}, {"upper", true}}};
  // Each operation's answer in each order of the stack.
  std::vector<std::vector<size_t>> expected;
  for (const auto& stack : stacks) {
    bs::set_stack(stack);
    DiskBlockProvider p;
    expected.push_back(ask(p));
  }
  ASSERT_NE(expected[0], expected[1]);
  reads.clear();
  block_textures::set_texture_read_hook(count_read);
  bs::set_stack(stacks[0]);  // a generation nothing has been read in yet
  std::atomic<bool> stop{false};
  std::atomic<int> mismatches{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      DiskBlockProvider p;
      for (int round = 0; round < 400 && (round < 2 || !stop); ++round) {
        const std::vector<size_t> a = ask(p);
        for (size_t i = 0; i < a.size(); ++i) {
          if (a[i] != expected[0][i] && a[i] != expected[1][i]) ++mismatches;
        }
      }
    });
  }
  for (int i = 0; i < 30; ++i) {
    bs::set_stack(stacks[static_cast<size_t>(i) % stacks.size()]);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  stop = true;
  for (std::thread& t : threads) t.join();
  block_textures::set_texture_read_hook(nullptr);
  EXPECT_EQ(mismatches.load(), 0);
  ASSERT_FALSE(reads.empty());
  for (const auto& [key, count] : reads) {
    EXPECT_EQ(count, 1) << "generation " << std::get<0>(key) << ": " << std::get<1>(key) << "/" << std::get<3>(key);
  }
}

// ---- the built-in source ------------------------------------------------------------------

struct BuiltInOnly {
  test::TempDir dir;
  test::ScopedEnv xdg{"XDG_DATA_HOME", dir.path().string()};
  BuiltInOnly() { bs::set_stack({}); }
};

TEST(DiskBlockProvider, BuiltInBlocksHaveRecordsShapesAndColours) {
  BuiltInOnly b;
  DiskBlockProvider p;
  ASSERT_TRUE(p.entry("minecraft:oak_log[axis=x]"));
  EXPECT_EQ(p.entry("minecraft:oak_log[axis=x]"), p.entry("minecraft:oak_log"));
  EXPECT_FALSE(p.entry("stone"));
  for (const std::string& id : p.all_ids()) {
    const BlockTextureEntry* e = p.entry(id);
    ASSERT_TRUE(e) << id;
    if (e->shape) {
      EXPECT_TRUE(p.shape_for(id)) << id << " names a shape that does not bake";
    }
  }
  const block_textures::BlockColors& colours = p.block_colors();
  ASSERT_FALSE(colours.empty());
  for (size_t i = 1; i < colours.size(); ++i) EXPECT_LT(colours[i - 1].first, colours[i].first);
  for (const auto& [id, lab] : colours) {
    const BlockTextureEntry* e = p.entry(id);
    EXPECT_TRUE(e->full_cube == true && !e->texture.empty() && e->color == lab) << id;
  }
  EXPECT_TRUE(p.cell_for_block("minecraft:stone"));
}

// The built-in records are read once per process: an emptied cache or a new stack without other
// records serves the very same map, read ahead or not; a source above takes its keys and leaves
// the built-in records of every other key as they are.
TEST(DiskBlockProvider, BuiltInRecordsAreReadOncePerProcessAndStayUnderEverySource) {
  std::shared_ptr<const block_textures::RecordMap> builtin;
  {
    BuiltInOnly b;
    builtin = cached_map("minecraft");
    ASSERT_TRUE(builtin && builtin->contains("minecraft:stone"));
    block_textures::empty_block_cache();
    bs::set_stack({});
    EXPECT_EQ(cached_map("minecraft").get(), builtin.get()) << "read again after the cache was emptied";
    read_builtin_records_ahead();
    EXPECT_EQ(cached_map("minecraft").get(), builtin.get());
    EXPECT_TRUE(cached_map("othermod")->empty());
  }
  TwoSources s;
  const std::shared_ptr<const block_textures::RecordMap> merged = cached_map("minecraft");
  ASSERT_NE(merged.get(), builtin.get());
  EXPECT_EQ(merged->at("minecraft:both").texture, "up_side");
  EXPECT_EQ(merged->at("minecraft:only_low").texture, "low_side");
  const std::set<std::string> sourced = {"minecraft:both",  "minecraft:broken_up", "minecraft:only_up", "minecraft:cross",
                                         "minecraft:foreign", "minecraft:invisible", "minecraft:leafy",  "minecraft:only_low",
                                         "minecraft:b",     "minecraft:ba"};
  size_t kept = 0, others = 0;
  for (const auto& [key, record] : *builtin) {
    if (sourced.contains(key)) continue;
    ++others;
    kept += merged->contains(key) && merged->at(key) == record;
  }
  EXPECT_EQ(kept, others) << "every built-in record of a key no source holds, as it is";
  EXPECT_EQ(merged->at("minecraft:stone"), builtin->at("minecraft:stone"));
  bs::set_stack({});
  EXPECT_EQ(cached_map("minecraft").get(), builtin.get()) << "the sources gone, the built-in map again";
}

TEST(RepresentativeCell, TintsOnceWhateverTintedTheTexture) {
  BuiltInOnly b;
  DiskBlockProvider p;
  // Grass's top is a "-tint" texture: the cache tinted it, the tile does not tint again.
  const std::optional<Cell> grass = representative_cell(p, "minecraft:grass_block");
  ASSERT_TRUE(grass);
  EXPECT_EQ(*grass, *p.cell_for_top("minecraft:grass_block"));
  EXPECT_FALSE(representative_cell(p, "minecraft:nothing"));

  // A shape with a tinted quad and a plain texture is tinted by the tile; a "-tint" one is not.
  TwoSources s;
  DiskBlockProvider q;
  std::optional<Cell> cross = representative_cell(q, "minecraft:cross");
  std::optional<Cell> plain = q.cell_for_top("minecraft:cross");
  ASSERT_TRUE(cross && plain);
  block_textures::tint_cell(*plain);
  EXPECT_EQ(*cross, *plain);
  EXPECT_EQ(representative_cell(q, "minecraft:only_up"), q.cell_for_top("minecraft:only_up")) << "no shape: never tinted";
  std::optional<Cell> leafy = representative_cell(q, "minecraft:leafy");
  ASSERT_TRUE(leafy);
  EXPECT_EQ(*leafy, *q.cell_for_top("minecraft:leafy")) << "tinted by the cache only";
  EXPECT_NE((*leafy)[0], 11) << "and tinted there";
}

}  // namespace
}  // namespace quarrend::render
