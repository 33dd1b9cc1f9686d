// The file side of node bodies and graph inputs: picture fingerprints and the decode cache, the
// thumbnail sizes, and the 16-bit heightmap export read back by an independent decoder.
#include "app/panels/nodes_panel/files/node_files.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <limits>
#include <optional>
#include <thread>

#include "app/kit/shell/graph_inputs.hpp"
#include "io/image/png.hpp"
#include "support/context_fixture.hpp"
#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::nodes_panel {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

void write_png(const std::filesystem::path& path, uint32_t w, uint32_t h, uint8_t value) {
  std::vector<uint8_t> rgb(size_t{w} * h * 3, value);
  ASSERT_TRUE(io::image::write_png_rgb8(path, w, h, rgb));
}

core::NodeGraph image_graph(std::vector<std::string> paths) {
  core::NodeGraph g;
  for (std::string& p : paths) {
    core::Node n;
    n.kind = core::kinds::ImageInput{std::move(p)};
    g.add_node_copy(n, {0, 0});
  }
  return g;
}

TEST(NodeImages, FingerprintOfMissingFileIsZeroAndTouchingChangesIt) {
  test::TempDir dir;
  EXPECT_EQ(image_file_fingerprint(dir / "none.png"), 0u);
  write_png(dir / "a.png", 2, 2, 10);
  const uint64_t before = image_file_fingerprint(dir / "a.png");
  EXPECT_NE(before, 0u);
  std::filesystem::last_write_time(dir / "a.png", std::filesystem::last_write_time(dir / "a.png") + std::chrono::seconds(5));
  EXPECT_NE(image_file_fingerprint(dir / "a.png"), before);
}

TEST(NodeImages, SharedPathsDecodeOnceAndChangesAreNoticed) {
  test::TempDir dir;
  const std::string a = (dir / "a.png").string();
  write_png(a, 3, 2, 40);
  NodeImageCache cache;
  EXPECT_EQ(images_for_nodes(image_graph({"", ""}), cache), nullptr);
  const core::NodeGraph g = image_graph({a, "", a, (dir / "missing.png").string(), "web:x"});
  const core::ImagesSlot first = images_for_nodes(g, cache);
  ASSERT_TRUE(first);
  ASSERT_EQ(first->size(), 1u);  // the missing file and the web path give no entry
  const core::SharedRgbImage decoded = first->at(a).image;
  EXPECT_EQ(decoded->width, 3u);
  EXPECT_EQ(decoded->pixels[0], 40);
  EXPECT_EQ(images_for_nodes(g, cache)->at(a).image.get(), decoded.get());  // not decoded again
  EXPECT_TRUE(cache.contains((dir / "missing.png").string()));
  EXPECT_FALSE(cache.at((dir / "missing.png").string()).image);
  // Replaced on disk: decoded again. Made unreadable: its picture goes.
  write_png(a, 5, 1, 90);
  std::filesystem::last_write_time(a, std::filesystem::last_write_time(a) + std::chrono::seconds(5));
  EXPECT_EQ(images_for_nodes(g, cache)->at(a).image->width, 5u);
  std::ofstream(a, std::ios::trunc) << "not a picture";
  EXPECT_TRUE(images_for_nodes(g, cache)->empty());
  // A web path takes only what the cache already holds.
  cache["web:x"] = NodeImageEntry{42, decoded};
  EXPECT_EQ(images_for_nodes(g, cache)->at("web:x").fingerprint, 42u);
}

TEST(NodeImages, SyncFillsEverySlotAndBuildsBlockColoursOnlyWhenNeeded) {
  test::ContextFixture f;
  int built = 0;
  f.ctx.block_color_source = [&built] {
    ++built;
    return std::vector<core::BlockColor>{{"minecraft:stone", {50, 0, 0}}};
  };
  f.ctx.sync_node_graph_inputs();
  EXPECT_EQ(built, 0);
  EXPECT_EQ(f.ctx.node_graph.block_colors, nullptr);
  EXPECT_EQ(f.ctx.node_graph.selection, nullptr);  // nothing selected: absent, not empty
  EXPECT_EQ(f.ctx.node_graph.images, nullptr);
  EXPECT_NE(f.ctx.node_graph.constraint_presets, nullptr);
  EXPECT_NE(f.ctx.node_graph.script_results, nullptr);
  core::Node n;
  n.kind = core::kinds::NearestBlockColor{};
  f.ctx.node_graph.add_node_copy(n, {0, 0});
  f.ctx.sync_node_graph_inputs();
  f.ctx.sync_node_graph_inputs();
  EXPECT_EQ(built, 1);
  ASSERT_NE(f.ctx.node_graph.block_colors, nullptr);
  EXPECT_EQ(f.ctx.node_graph.block_colors->at(0).name, "minecraft:stone");
}

TEST(NodeImages, ThumbnailSizesAndPictureState) {
  const std::pair<std::pair<uint32_t, uint32_t>, std::pair<uint32_t, uint32_t>> cases[] = {
      {{1000, 500}, {128, 64}}, {{1920, 1080}, {128, 72}}, {{100, 40}, {100, 40}}, {{3000, 1}, {128, 1}}, {{0, 0}, {1, 1}}};
  for (const auto& [in, out] : cases) EXPECT_EQ(image_thumb_size(in.first, in.second), out) << in.first << "x" << in.second;
  const core::image::Rgb8Image thumb = image_thumbnail(core::image::Rgb8Image{256, 2, std::vector<uint8_t>(256 * 2 * 3, 7)});
  EXPECT_EQ(thumb.width, 128u);
  EXPECT_EQ(thumb.height, 1u);
  NodeImageCache cache{{"/x/gone.png", NodeImageEntry{5, nullptr}}};
  const ImageState gone = image_state("/x/gone.png", cache);
  EXPECT_EQ(gone.name, "gone.png");
  EXPECT_TRUE(gone.missing);
  const ImageState fresh = image_state("/x/new.png", cache);
  EXPECT_FALSE(fresh.missing);
  EXPECT_EQ(fresh.fingerprint, 0u);
  EXPECT_EQ(image_state("", cache).name, "");
}

TEST(HeightmapExport, SamplesFollowTheNormalizeRule) {
  struct Case {
    std::vector<float> field;
    bool normalize;
    std::vector<uint16_t> want;
  };
  const Case cases[] = {
      {{0.25f, 0.25f}, true, {16384, 16384}},  // no range: the clamped rule
      {{0.25f, 0.25f}, false, {16384, 16384}},
      {{-1.0f, 0.0f, 1.0f, kNaN}, true, {0, 32768, 65535, 0}},
      {{-0.5f, 2.0f, kNaN, 0.5f}, false, {0, 65535, 0, 32768}},
  };
  for (const Case& c : cases) EXPECT_EQ(heightmap_samples(c.field, c.normalize).samples, c.want);
  const HeightmapSamples r = heightmap_samples({3.0f, kNaN, -2.0f}, true);
  EXPECT_EQ(r.lo, -2.0f);
  EXPECT_EQ(r.hi, 3.0f);
}

// The PNG as Python's zlib and struct read it, without the program's decoder: "width height depth
// colour-type sample…" on one line; none when no Python with zlib is at hand.
std::optional<std::string> read_grey16_png(const std::filesystem::path& png, const std::filesystem::path& scratch) {
  const std::optional<std::string> python = test::python_with("zlib", scratch);
  if (!python) return std::nullopt;
  const std::filesystem::path script = scratch / "read.py";
  std::ofstream(script) << R"PY(
import struct, sys, zlib
data = open(sys.argv[1], 'rb').read()
assert data[:8] == b'\x89PNG\r\n\x1a\n'
pos, idat, ihdr = 8, b'', None
while pos < len(data):
    n, kind = struct.unpack('>I4s', data[pos:pos + 8])
    body = data[pos + 8:pos + 8 + n]
    if kind == b'IHDR': ihdr = struct.unpack('>IIBBBBB', body)
    if kind == b'IDAT': idat += body
    pos += 12 + n
w, h, depth, colour = ihdr[:4]
raw = zlib.decompress(idat)
stride = w * 2
out, prev = [], bytearray(stride)
for y in range(h):
    f = raw[y * (stride + 1)]
    line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
    for i in range(stride):
        a = line[i - 2] if i >= 2 else 0
        b = prev[i]
        c = prev[i - 2] if i >= 2 else 0
        if f == 1: line[i] = (line[i] + a) & 255
        elif f == 2: line[i] = (line[i] + b) & 255
        elif f == 3: line[i] = (line[i] + (a + b) // 2) & 255
        elif f == 4:
            p = a + b - c; pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
            line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
    out += [struct.unpack('>H', line[2 * x:2 * x + 2])[0] for x in range(w)]
    prev = line
print(w, h, depth, colour, *out)
)PY";
  const std::filesystem::path out = scratch / "out.txt";
  if (test::run_process({*python, script.string(), png.string()}, out) != 0) return "<decoder failed>";
  std::ifstream in(out);
  std::string line;
  std::getline(in, line);
  return line;
}

TEST(HeightmapExport, PngReadBackByAnIndependentDecoder) {
  test::TempDir dir;
  const Result<std::filesystem::path> written = write_heightmap_png(dir / "h", 3, 2, {0, 1, 16384, 65535, 258, 7});
  ASSERT_TRUE(written);
  EXPECT_EQ(written->filename(), "h.png");
  const std::optional<std::string> read = read_grey16_png(*written, dir.path());
  if (!read) GTEST_SKIP() << "no Python";
  EXPECT_EQ(*read, "3 2 16 0 0 1 16384 65535 258 7");
}

// The node's own export, read back the same way: a field of 0.25 is 16384 everywhere, normalized
// or not; a normalized ramp runs from 0 to 65535.
TEST(HeightmapExport, TheNodesExportReadBackByAnIndependentDecoder) {
  test::ContextFixture f;
  test::TempDir dir;
  auto ramp = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(4, 2).value());
  for (uint64_t i = 0; i < 8; ++i) ramp->set_height_at(i, static_cast<float>(10 * i));
  f.ctx.replace_project(std::move(ramp));
  core::NodeGraph& g = f.ctx.node_graph;
  core::Node e;
  e.kind = core::kinds::ExportHeightmap{true};
  const uint32_t exp = g.add_node_copy(e, {0, 0}).value();
  core::Node c;
  c.kind = core::kinds::Constant{0.25f};
  const uint32_t constant = g.add_node_copy(c, {0, 0}).value();
  core::Node h;
  h.kind = core::kinds::HeightInput{};
  const uint32_t height = g.add_node_copy(h, {0, 0}).value();
  std::map<uint32_t, std::pair<float, float>> ranges;
  struct Case {
    uint32_t source;
    bool normalize;
    std::string read;
  };
  const Case cases[] = {
      {constant, true, "4 2 16 0 16384 16384 16384 16384 16384 16384 16384 16384"},
      {constant, false, "4 2 16 0 16384 16384 16384 16384 16384 16384 16384 16384"},
      {height, true, "4 2 16 0 0 9362 18724 28086 37449 46811 56173 65535"},
  };
  for (const Case& k : cases) {
    g.connections = {{k.source, 0, exp, 0}};
    std::get<core::kinds::ExportHeightmap>(g.nodes[0].kind.params).normalize = k.normalize;
    const std::filesystem::path png = dir / "export.png";
    export_heightmap_node(f.ctx, ranges, exp, png);
    ASSERT_EQ(f.ctx.status, "Heightmap exported");
    const std::optional<std::string> read = read_grey16_png(png, dir.path());
    if (!read) GTEST_SKIP() << "no Python";
    EXPECT_EQ(*read, k.read) << k.normalize;
  }
}

TEST(HeightmapExport, OtherExtensionFailsAndAFailingWriteKeepsTheOldFile) {
  test::TempDir dir;
  const Result<std::filesystem::path> jpeg = write_heightmap_png(dir / "h.jpg", 1, 1, {1});
  ASSERT_FALSE(jpeg);
  EXPECT_FALSE(std::filesystem::exists(dir / "h.jpg"));
  ASSERT_TRUE(write_heightmap_png(dir / "keep.png", 1, 1, {1}));
  const uintmax_t size = std::filesystem::file_size(dir / "keep.png");
  EXPECT_FALSE(write_heightmap_png(dir / "keep.png", 2, 2, {1}));  // wrong sample count
  EXPECT_EQ(std::filesystem::file_size(dir / "keep.png"), size);
  // A write that fails on the disk: the temporary file cannot be made beside the old one.
  std::ifstream old_in(dir / "keep.png", std::ios::binary);
  const std::string old_bytes((std::istreambuf_iterator<char>(old_in)), std::istreambuf_iterator<char>());
  std::filesystem::create_directory(dir / "keep.png.tmp");
  EXPECT_FALSE(write_heightmap_png(dir / "keep.png", 2, 2, {9, 9, 9, 9}));
  std::ifstream new_in(dir / "keep.png", std::ios::binary);
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(new_in)), std::istreambuf_iterator<char>()), old_bytes);
}

TEST(HeightmapExport, NodeExportStatusesAndRange) {
  test::ContextFixture f;
  test::TempDir dir;
  f.ctx.replace_project(std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(8, 4).value()));
  core::NodeGraph& g = f.ctx.node_graph;
  core::Node e;
  e.kind = core::kinds::ExportHeightmap{};
  const uint32_t exp = g.add_node_copy(e, {0, 0}).value();
  std::map<uint32_t, std::pair<float, float>> ranges;
  export_heightmap_node(f.ctx, ranges, exp, dir / "none.png");
  EXPECT_EQ(f.ctx.status, "Nothing to apply");
  EXPECT_FALSE(std::filesystem::exists(dir / "none.png"));
  core::Node c;
  c.kind = core::kinds::Constant{0.25f};
  const uint32_t constant = g.add_node_copy(c, {0, 0}).value();
  g.connections.push_back({constant, 0, exp, 0});
  // Switched off by its own flag or by a disabled frame: nothing is evaluated or written.
  g.nodes[0].disabled = true;
  export_heightmap_node(f.ctx, ranges, exp, dir / "off.png");
  EXPECT_EQ(f.ctx.status, "Nothing to apply");
  g.nodes[0].disabled = false;
  const uint32_t frame = g.add_frame("f", {0, 0}, {1, 1}, {exp}, std::nullopt).value();
  g.frames[0].disabled = true;
  export_heightmap_node(f.ctx, ranges, exp, dir / "off.png");
  EXPECT_EQ(f.ctx.status, "Nothing to apply");
  EXPECT_FALSE(std::filesystem::exists(dir / "off.png"));
  EXPECT_TRUE(ranges.empty());
  g.remove_frame(frame);
  export_heightmap_node(f.ctx, ranges, exp, dir / "out");
  EXPECT_EQ(f.ctx.status, "Heightmap exported");
  EXPECT_TRUE(std::filesystem::exists(dir / "out.png"));
  EXPECT_EQ(ranges.at(exp), (std::pair<float, float>{0.25f, 0.25f}));
  export_heightmap_node(f.ctx, ranges, exp, dir / "out.bmp");
  EXPECT_EQ(f.ctx.status.rfind("Export failed : ", 0), 0u) << f.ctx.status;
  f.services->ram = core::planes::MemFigures{1024, 16};
  export_heightmap_node(f.ctx, ranges, exp, dir / "small.png");
  EXPECT_EQ(f.ctx.status.rfind("Export failed : ", 0), 0u) << f.ctx.status;
  EXPECT_FALSE(std::filesystem::exists(dir / "small.png"));
}

}  // namespace
}  // namespace quarrend::app::nodes_panel
