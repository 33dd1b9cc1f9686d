// Writes a seed corpus for every fuzz target into OUTPUT/<target>/, made by the project's own
// writers: small projects of several kinds saved as project files (and their headers, indexes,
// region slots, stack lists and meta texts taken apart), small worlds exported for each family
// (chunks as stored and as NBT, level.dat), NBT trees with every tag, options files, the built-in
// translation tables, superflat presets, layer records in both stored forms, node kinds, and
// pictures. A fuzzer started from these reaches the deep parts of each reader at once instead of
// guessing its magic numbers and checksums. The output is the same on every run apart from save times.
//
// Sections: seed folder · projects · project-file seeds · world seeds · NBT · texts · records ·
// node kinds · pictures · scripts · main.
//
// Usage: make_fuzz_seeds OUTPUT
#include <gif_lib.h>
#include <tiffio.h>
#include <webp/encode.h>

#include <cstdio>  // before jpeglib.h, which uses FILE without including it
#include <jpeglib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "app/kit/settings/options.hpp"
#include "../tests/scripting/rhai/conformance_cases.hpp"
#include "../tests/io/import/worldpainter/stream_builder.hpp"
#include "../tests/io/jar/test_archives.hpp"
#include "core/codec/json_parser.hpp"
#include "core/codec/json_writer.hpp"
#include "core/codec/record_fixed.hpp"
#include "core/codec/record_json.hpp"
#include "core/codec/zstd.hpp"
#include "core/layers/constraints.hpp"
#include "core/nodes/kinds/node_kind_editor.hpp"
#include "core/nodes/node_graph.hpp"
#include "core/platform/file.hpp"
#include "core/platform/localization.hpp"
#include "core/project/generated_project.hpp"
#include "core/project/terrain_project.hpp"
#include "core/schematic/schematic.hpp"
#include "core/store/layer_inst.hpp"
#include "core/worldgen/world_config.hpp"
#include "fuzz/record_types.hpp"
#include "io/anvil/chunk_compression.hpp"
#include "io/anvil/export_anvil.hpp"
#include "io/anvil/level_dat.hpp"
#include "io/anvil/nbt.hpp"
#include "io/anvil/nbt_reader.hpp"
#include "io/import/schematic/blueprint.hpp"
#include "io/import/schematic/litematica.hpp"
#include "io/import/schematic/sponge.hpp"
#include "io/anvil/region_writer.hpp"
#include "io/brushes/builtin_brushes.hpp"
#include "io/image/png.hpp"
#include "io/project_file/container.hpp"
#include "io/project_file/layer_file.hpp"
#include "io/project_file/legacy_meta.hpp"
#include "io/project_file/meta.hpp"
#include "io/project_file/node_library.hpp"
#include "io/project_file/project_save.hpp"
#include "tests/support/glb_writer.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quarrend;
using core::LayerKind;
using core::TerrainProject;
using core::worldgen::TargetVersion;
using core::worldgen::WorldGenerator;

// ---- seed folder ----------------------------------------------------------------------------------

// One folder per target below the output; identical seeds of a target are written once.
class SeedFolder {
 public:
  explicit SeedFolder(fs::path root) : root_(std::move(root)) {}

  const fs::path& root() const { return root_; }

  [[nodiscard]] Status put(std::string_view target, const std::string& name, ByteSpan bytes) {
    auto& seen = seen_[std::string(target)];
    if (!seen.insert(Bytes(bytes.begin(), bytes.end())).second) return ok();
    const fs::path folder = root_ / target;
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) return Error::other("creating " + folder.string() + ": " + ec.message());
    return core::write_file_atomic(folder / name, bytes);
  }
  [[nodiscard]] Status put_text(std::string_view target, const std::string& name, std::string_view text) {
    return put(target, name, ByteSpan(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
  }
  // The bytes after one leading byte that a target reads as its selector.
  [[nodiscard]] Status put_tagged(std::string_view target, const std::string& name, uint8_t tag, ByteSpan body) {
    Bytes b{tag};
    b.insert(b.end(), body.begin(), body.end());
    return put(target, name, b);
  }

  void report() const {
    for (const auto& [target, seeds] : seen_) {
      size_t largest = 0;
      for (const Bytes& s : seeds) largest = std::max(largest, s.size());
      std::printf("%-28s %4zu seeds, largest %zu bytes\n", target.c_str(), seeds.size(), largest);
    }
  }

 private:
  fs::path root_;
  std::map<std::string, std::set<Bytes>> seen_;
};

ByteSpan span_of(std::string_view text) { return {reinterpret_cast<const uint8_t*>(text.data()), text.size()}; }

// ---- projects ---------------------------------------------------------------------------------------

std::shared_ptr<const core::Schematic> schematic(uint16_t sx, uint16_t sy, uint16_t sz, int seed) {
  core::Schematic s;
  s.palette = {"minecraft:air", "minecraft:oak_log[axis=y]", "minecraft:stone"};
  s.air_mask = core::schematic::compute_air_mask(s.palette);
  s.size = {sx, sy, sz};
  s.origin = {-1, seed, 2};
  for (size_t i = 0; i < size_t{sx} * sy * sz; ++i) s.blocks.push_back(static_cast<uint16_t>((i + seed) % 3));
  return std::make_shared<const core::Schematic>(std::move(s));
}

core::SchematicEntry entry(std::string name, std::shared_ptr<const core::Schematic> s) {
  core::SchematicEntry e;
  e.name = std::move(name);
  e.schematic = std::move(s);
  e.weight = 1.5f;
  e.trunk_variation = {true, 4};
  return e;
}

// Every list a project's meta holds gets at least one entry: object layers with and without
// volumes, placed objects, a combined layer, nodes with a wire and a frame, both path sets, stand
// points and export switches.
void add_definitions(TerrainProject& p) {
  for (core::Material& m : p.materials) m.smooth_blocks.resize(m.blocks.size());
  p.materials[0].smooth = true;
  p.materials[1].distribution = core::Simplex{0.05f};
  core::ObjectLayer trees;
  trees.name = "Trees";
  trees.color = {10, 120, 10};
  trees.density = 0.3f;
  trees.random_rotation = true;
  trees.schematics = {entry("oak", schematic(3, 5, 3, 1)), entry("none", nullptr),
                      entry("pine", schematic(1, 7, 1, 2))};
  p.object_layers = {trees};
  p.object_order = {0};
  p.placed_schematics = {entry("house", schematic(4, 3, 2, 3))};
  p.placed_objects = {{0, 5, 6, -1, 2}, {0, 1, 1, 3, 1}};
  p.feature_layers.push_back(core::FeatureLayer::make("Tunnels", core::Rgb{200, 10, 10}, 7));
  p.feature_order = {0, 1};
  p.combined_layers.push_back({"Mix", {9, 9, 9}, {core::combined_ref::Material{1}, core::combined_ref::Biome{2},
                                                  core::combined_ref::Stack{LayerKind::Object, 1}}});
  p.combined_order = {0};
  p.stand_points[2] = core::StandPoint{3.5f, 80.0f, 1.25f, 90.0f, -10.0f, false};
  core::PathBranch branch;
  branch.points = {{1.0f, 1.0f, 5.0f, std::nullopt, std::nullopt},
                   {10.0f, 4.0f, std::nullopt, 2.0f, std::array<float, 2>{0.5f, -0.5f}}};
  p.river_paths.branches = {branch};
  branch.anchor = std::array<uint64_t, 2>{0, 1};
  p.curve_paths.branches = {branch, branch};
  p.curve_paths.defaults.width = 3.0f;
  core::Node node;
  node.id = 7;
  node.pos = {10.0f, -20.0f};
  node.kind = core::kinds::Math{core::MathOp::Max, 0.5f, 0.0f, 2, {}};
  node.custom_width = 120.0f;
  p.node_graph.nodes = {node};
  p.node_graph.connections = {{7, 0, 7, 1}};
  p.node_graph.next_id = 8;
  p.node_graph.frames = {core::Frame{1, "Frame", 2, {0.0f, 0.0f}, {100.0f, 50.0f}, {7}, false, std::nullopt}};
  p.node_graph.next_frame_id = 2;
  p.export_steps = core::ExportSteps{};
  p.export_steps->animals = true;
  p.export_steps->feature_layers = {"Tunnels"};
  p.seed = 1234567890;
}

// Varied cells in every plane and stacks of every layer kind, some crossing region borders, one
// corner block fully covered (which a load keeps in its compact form).
void paint_cells(TerrainProject& p) {
  const uint64_t w = p.width, d = p.depth;
  for (uint64_t z = 0; z < d; ++z) {
    for (uint64_t x = 0; x < w; ++x) {
      const uint64_t i = x + z * w;
      p.set_height_at(i, 64.0f + 30.0f * std::sin(static_cast<float>(x) * 0.05f) + static_cast<float>(z % 17));
      p.set_surface_at(i, static_cast<uint8_t>((x / 7 + z / 5) % 6));
      p.set_tile_water_at(i, (x + 2 * z) % 9 == 0 ? int16_t{62} : core::Tile::kNoWater);
      p.set_fluid_at(i, static_cast<uint8_t>(x % 2));
      p.set_biome_at(i, static_cast<uint8_t>(z % 3));
    }
  }
  for (size_t k = 0; k < core::kLayerKindCount; ++k) {
    core::StackGrid& grid = p.stack_grid_mut(static_cast<LayerKind>(k));
    for (uint64_t i = k; i < w * d; i += 37 + k) {
      grid.insert(static_cast<uint32_t>(i), {{static_cast<uint8_t>(1 + k % 2), static_cast<uint8_t>(i % 256)}});
    }
  }
  for (uint64_t z = 0; z < std::min<uint64_t>(d, 16); ++z) {
    for (uint64_t x = 0; x < std::min<uint64_t>(w, 16); ++x) {
      p.stack_grid_mut(LayerKind::GroundCover).insert(static_cast<uint32_t>(x + z * w), {{1, 255}});
    }
  }
  p.range_dirty = true;
}

Result<TerrainProject> varied(uint64_t w, uint64_t d) {
  QRN_TRY(TerrainProject p, TerrainProject::new_flat(w, d));
  p.name = "Varied " + std::to_string(w) + "x" + std::to_string(d);
  p.water_level = 61;
  add_definitions(p);
  paint_cells(p);
  p.spawn_x = 1;
  p.spawn_z = d - 1;
  return p;
}

// A paged project: its planes live in a scratch file from the start.
Result<TerrainProject> paged(uint64_t w, uint64_t d) {
  QRN_TRY(core::NewProject made, TerrainProject::new_flat_auto(w, d, 0));
  TerrainProject p = std::move(made.project);
  p.name = "Paged";
  paint_cells(p);
  return p;
}

Result<TerrainProject> generated(uint64_t w, uint64_t d, int16_t min, int16_t max) {
  const auto offsets = core::terrain_offsets_from_time(std::chrono::nanoseconds(3));
  QRN_TRY(core::NewProject made, core::new_sinusoidal_with_offsets(w, d, min, max, std::nullopt, offsets, nullptr));
  TerrainProject p = std::move(made.project);
  p.name = "Generated";
  p.seed = 987654321;
  return p;
}

Result<TerrainProject> flat(uint64_t w, uint64_t d, int16_t min, int16_t max, int16_t level) {
  QRN_TRY(core::NewProject made, core::new_flat_level(w, d, min, max, level));
  TerrainProject p = std::move(made.project);
  p.seed = 1000000000;
  return p;
}

struct NamedProject {
  std::string name;
  TerrainProject project;
  std::optional<Bytes> preview;
  // A file of an older format version, whose meta the load migrates.
  std::optional<uint32_t> version;
};

Result<Bytes> small_png();

Result<std::vector<NamedProject>> projects() {
  std::vector<NamedProject> out;
  auto add = [&](std::string name, Result<TerrainProject> p) -> Status {
    if (!p) return std::move(p).error().context(name);
    out.push_back({std::move(name), std::move(p).value(), std::nullopt, std::nullopt});
    return ok();
  };
  QRN_CHECK(add("varied_40x30", varied(40, 30)));
  QRN_CHECK(add("varied_513x3", varied(513, 3)));
  QRN_CHECK(add("varied_2x600", varied(2, 600)));
  QRN_CHECK(add("varied_1x1", varied(1, 1)));
  QRN_CHECK(add("generated_64x48", generated(64, 48, -64, 320)));
  QRN_CHECK(add("generated_low_17x9", generated(17, 9, 0, 64)));
  QRN_CHECK(add("flat_1x1", flat(1, 1, -64, 320, 64)));
  QRN_CHECK(add("flat_tall_9x7", flat(9, 7, -2032, 2031, 2000)));
  QRN_CHECK(add("paged_33x17", paged(33, 17)));
  QRN_CHECK(add("preview_24x24", varied(24, 24)));
  QRN_TRY(out.back().preview, small_png());
  // Version 1 projects stored air in a ground cover's block list.
  QRN_CHECK(add("version1_16x16", varied(16, 16)));
  out.back().project.ground_covers[0].blocks.push_back({"minecraft:air", 3.0f, {}});
  out.back().version = 1;
  return out;
}

// ---- project-file seeds ---------------------------------------------------------------------------

// The slot blob as the tile target takes it: slot number (high bit: raw bytes the harness
// compresses), the tile's width and depth less one, then the blob.
Bytes tile_input(size_t slot, bool raw, uint64_t width, uint64_t depth, ByteSpan blob) {
  Bytes b{static_cast<uint8_t>(slot | (raw ? 0x80 : 0)), static_cast<uint8_t>((width - 1) & 0xFF),
          static_cast<uint8_t>((width - 1) >> 8), static_cast<uint8_t>((depth - 1) & 0xFF),
          static_cast<uint8_t>((depth - 1) >> 8)};
  b.insert(b.end(), blob.begin(), blob.end());
  return b;
}

// The file's region slots as tile seeds (stored and raw), its stack slots as cell-stack lists and
// its meta as a JSON text.
Status put_slots(SeedFolder& seeds, const std::string& name, const Bytes& file, const io::ProjectHeader& header,
                 const io::FileIndex& index, uint64_t width, uint64_t depth) {
  auto slot_bytes = [&](const io::SlotEntry& e) { return ByteSpan(file).subspan(e.offset, e.len); };
  for (uint64_t rz = 0; rz < header.regions_z; ++rz) {
    for (uint64_t rx = 0; rx < header.regions_x; ++rx) {
      const uint64_t w = io::region_extent(width, rx), d = io::region_extent(depth, rz);
      for (uint64_t plane = 0; plane < header.planes_per_region; ++plane) {
        const io::SlotEntry& e =
            index.regions[io::region_slot_number(rx, rz, plane, header.regions_x, header.planes_per_region)];
        if (e.len == 0) continue;
        const std::string slot = name + "_r" + std::to_string(rx) + "." + std::to_string(rz) + "_p" +
                                 std::to_string(plane);
        QRN_CHECK(seeds.put("store_tile_slot_fuzz", slot, tile_input(plane, false, w, d, slot_bytes(e))));
        QRN_TRY(const Bytes raw, core::zstd::decompress(slot_bytes(e), 1 << 24));
        QRN_CHECK(seeds.put("store_tile_slot_fuzz", slot + "_raw", tile_input(plane, true, w, d, raw)));
        if (plane >= 5) QRN_CHECK(seeds.put("cell_stack_list_fuzz", slot, raw));
      }
    }
  }
  QRN_TRY(const Bytes meta, core::zstd::decompress(slot_bytes(index.meta), io::kMaxMetaBytes));
  return seeds.put("json_parse_fuzz", name + "_meta.json", meta);
}

// Saves the project, then hands the file and its parts to the targets that read them.
Status put_project(SeedFolder& seeds, const NamedProject& np, const fs::path& scratch) {
  const fs::path path = scratch / (np.name + ".quarrend");
  std::optional<ByteSpan> preview;
  if (np.preview) preview = ByteSpan(*np.preview);
  QRN_TRY(const io::QuarrendIndex saved, io::save_project_atomic_with_progress(path, np.project, nullptr, preview));
  QRN_TRY(Bytes file, core::read_whole_file(path, uint64_t{1} << 30));
  fs::remove(path);
  QRN_TRY(io::ProjectHeader header, io::decode_header(file));
  if (np.version) {
    header.version = *np.version;
    const auto head = io::encode_header(header);
    std::copy(head.begin(), head.end(), file.begin());
  }
  const ByteSpan tail = ByteSpan(file).subspan(header.index_offset);
  QRN_TRY(const io::FileIndex index, io::decode_file_index(tail));
  const std::string file_name = np.name + ".quarrend";
  QRN_CHECK(seeds.put("project_file_load_fuzz", file_name, file));
  // Small maps only: the paged target skips maps of more than 16 regions.
  if (uint64_t{header.regions_x} * header.regions_z <= 16) {
    QRN_CHECK(seeds.put("paged_load_fuzz", file_name, file));
    QRN_CHECK(seeds.put("paged_in_place_load_fuzz", file_name, file));
  }
  QRN_CHECK(seeds.put("container_file_fuzz", file_name, file));
  QRN_CHECK(seeds.put("container_header_fuzz", np.name + ".header", ByteSpan(file).first(io::kHeaderSize)));
  QRN_CHECK(seeds.put("container_index_fuzz", np.name + ".index", tail));
  return put_slots(seeds, np.name, file, header, index, saved.width, saved.depth);
}

// ---- world seeds ------------------------------------------------------------------------------------

uint32_t be32(const Bytes& b, size_t at) {
  return (uint32_t{b[at]} << 24) | (uint32_t{b[at + 1]} << 16) | (uint32_t{b[at + 2]} << 8) | b[at + 3];
}

// The first `most` records of a region file as (scheme, stored bytes), in table order.
std::vector<std::pair<uint8_t, Bytes>> region_records(const Bytes& file, size_t most) {
  std::vector<std::pair<uint8_t, Bytes>> out;
  for (size_t slot = 0; slot < 1024 && out.size() < most && file.size() >= io::anvil::kRegionHeaderBytes; ++slot) {
    const uint32_t loc = be32(file, slot * 4);
    const size_t at = size_t{loc >> 8} * io::anvil::kSectorBytes;
    if (loc == 0 || at + 5 > file.size()) continue;
    const uint32_t len = be32(file, at);
    if (len == 0 || at + 4 + len > file.size()) continue;
    out.emplace_back(file[at + 4], Bytes(file.begin() + at + 5, file.begin() + at + 4 + len));
  }
  return out;
}

// A chunk as the stream target takes it (selector: scheme - 1; with the high bit, bytes the
// harness compresses and expects back) and as plain NBT.
Status put_chunk(SeedFolder& seeds, const std::string& name, uint8_t scheme, const Bytes& stored) {
  QRN_CHECK(seeds.put_tagged("nbt_chunk_stream_fuzz", name, static_cast<uint8_t>(scheme - 1), stored));
  QRN_TRY(const Bytes nbt, io::anvil::decompress_chunk(stored, scheme, 1 << 24));
  QRN_CHECK(seeds.put("nbt_reader_fuzz", name + ".nbt", nbt));
  QRN_CHECK(seeds.put_tagged("nbt_chunk_stream_fuzz", name + "_plain", 2, nbt));
  return seeds.put_tagged("nbt_chunk_stream_fuzz", name + "_again", static_cast<uint8_t>(0x80 | (scheme - 1)), nbt);
}

// Rolling grassland around a lake, three biomes, a painted feature layer and ore stacks: with
// every pass on, its chunks carry caves, ores, plants and animals.
Result<TerrainProject> world_project() {
  QRN_TRY(TerrainProject p, TerrainProject::new_flat(96, 80));
  p.name = "World";
  p.seed = 1234567890;
  p.feature_layers.push_back(core::FeatureLayer::make("Tunnels", core::Rgb{}, 7));
  for (uint64_t z = 0; z < p.depth; ++z) {
    for (uint64_t x = 0; x < p.width; ++x) {
      const uint64_t i = x + z * p.width;
      const float h =
          66.0f + 8.0f * std::sin(static_cast<float>(x) / 9.0f) + 5.0f * std::cos(static_cast<float>(z) / 7.0f);
      p.set_height_at(i, h);
      p.set_surface_at(i, h < 62.0f ? uint8_t{2} : uint8_t{0});
      if (h < 60.0f) p.set_tile_water_at(i, 60);
      p.set_biome_at(i, static_cast<uint8_t>(x / 32 % p.biome_defs.size()));
      if (i % 5 == 0) p.stack_grid_mut(LayerKind::Feature).add_layer(static_cast<uint32_t>(i), 2, 200);
      if (i % 3 == 0) p.stack_grid_mut(LayerKind::Resource).add_layer(static_cast<uint32_t>(i), 1, 255);
    }
  }
  p.range_dirty = true;
  return p;
}

core::ExportSteps every_pass(const TerrainProject& p) {
  core::ExportSteps s;
  s.vanilla_caves = s.vanilla_ores = s.cactus = s.grass_patches = s.flowers = s.sugar_cane = s.animals = true;
  for (const auto& f : p.feature_layers) s.feature_layers.push_back(f.name);
  for (const auto& r : p.resource_layers) s.resource_layers.push_back(r.name);
  return s;
}

// Exports the world for every family (each with another generator) into a scratch folder and
// keeps a few chunks of each region and entity file, level.dat and the generation settings.
Status put_worlds(SeedFolder& seeds, const fs::path& scratch) {
  QRN_TRY(const TerrainProject p, world_project());
  const std::array<std::pair<TargetVersion, WorldGenerator>, 3> runs = {{
      {TargetVersion::V1_19, {WorldGenerator::Vanilla{}}},
      {TargetVersion::V1_20_5, {WorldGenerator::Superflat{70}}},
      {TargetVersion::V26_1, {WorldGenerator::Custom{"minecraft:bedrock,3*minecraft:stone;minecraft:plains"}}},
  }};
  for (const auto& [target, generator] : runs) {
    const std::string family = "f" + std::to_string(target.index());
    const fs::path world = scratch / ("world_" + family);
    QRN_TRY(const core::worldgen::WorldConfig config,
            core::worldgen::WorldConfig::from_project_steps(p, every_pass(p), target));
    QRN_CHECK(io::anvil::export_anvil(p, config, io::anvil::ExportSink(world), "Seeds", nullptr, false, generator, 0)
                  .context("exporting for " + std::string(target.label())));
    for (const auto& file : fs::recursive_directory_iterator(world)) {
      if (!file.is_regular_file()) continue;
      const std::string leaf = file.path().filename().string();
      const std::string kind = file.path().parent_path().filename().string();
      QRN_TRY(const Bytes bytes, core::read_whole_file(file.path(), uint64_t{1} << 28));
      if (file.path().extension() == ".mca") {
        const auto records = region_records(bytes, kind == "entities" ? 4 : 3);
        for (size_t i = 0; i < records.size(); ++i) {
          const std::string name = family + "_" + kind + "_" + leaf + "_" + std::to_string(i);
          QRN_CHECK(put_chunk(seeds, name, records[i].first, records[i].second));
        }
      } else if (file.path().extension() == ".dat") {
        QRN_CHECK(seeds.put_tagged("nbt_chunk_stream_fuzz", family + "_" + leaf, 0, bytes));
        QRN_TRY(const Bytes nbt, io::anvil::inflate_stream(bytes, 1 << 24, true));
        QRN_CHECK(seeds.put("nbt_reader_fuzz", family + "_" + leaf + ".nbt", nbt));
      }
    }
    fs::remove_all(world);
  }
  return ok();
}

// ---- NBT ----------------------------------------------------------------------------------------------

// A tree with every tag type, empty and nested lists, a list of lists and a text that modified
// UTF-8 changes (a NUL and a character beyond U+FFFF).
io::anvil::NbtValue every_tag() {
  using io::anvil::NbtValue;
  using io::anvil::TagType;
  NbtValue root = NbtValue::make_compound();
  root.add("byte", NbtValue::make_byte(-3));
  root.add("short", NbtValue::make_short(-300));
  root.add("int", NbtValue::make_int(70000));
  root.add("long", NbtValue::make_long(-5000000000));
  root.add("float", NbtValue::make_float(0.5f));
  root.add("double", NbtValue::make_double(-2.25));
  root.add("bytes", NbtValue::make_byte_array({1, -2, 3}));
  root.add("text", NbtValue::make_string(std::string("a\0b\xF0\x9F\x98\x80", 7)));
  root.add("ints", NbtValue::make_int_array({1, -1, 1 << 30}));
  root.add("longs", NbtValue::make_long_array({1, -1, int64_t{1} << 40}));
  root.add("empty", NbtValue::make_list(TagType::End));
  NbtValue inner = NbtValue::make_compound();
  inner.add("Name", NbtValue::make_string("minecraft:stone"));
  root.add("compounds", NbtValue::make_list(TagType::Compound, {inner, NbtValue::make_compound()}));
  NbtValue shorts = NbtValue::make_list(TagType::Short, {NbtValue::make_short(1), NbtValue::make_short(2)});
  root.add("lists", NbtValue::make_list(TagType::List, {shorts, NbtValue::make_list(TagType::End)}));
  return root;
}

Status put_nbt(SeedFolder& seeds) {
  const io::anvil::NbtValue tree = every_tag();
  Bytes named;
  QRN_CHECK(io::anvil::write_named_tag(named, "root", tree));
  QRN_CHECK(seeds.put("nbt_reader_fuzz", "every_tag.nbt", named));
  for (uint8_t scheme : {1, 2, 4}) {
    Bytes packed;
    if (scheme == 1) {
      QRN_TRY(packed, io::anvil::encode_gzip_nbt(tree));
    } else {
      QRN_TRY(packed, io::anvil::compress_chunk(named, scheme));
    }
    QRN_CHECK(seeds.put_tagged("nbt_chunk_stream_fuzz", "every_tag_" + std::to_string(scheme), scheme - 1, packed));
  }
  return seeds.put_tagged("nbt_chunk_stream_fuzz", "every_tag_plain", 2, named);
}

// ---- schematics ---------------------------------------------------------------------------------------

// A small schematic with block states, air variants and a repeated name: every writer's output is a
// seed of its reader, plain and compressed, and every NBT document one of decode_nbt.
Status put_schematics(SeedFolder& seeds) {
  core::Schematic s;
  s.palette = {"minecraft:air", "minecraft:oak_log[axis=y]", "minecraft:cave_air", "minecraft:stone",
               "minecraft:oak_stairs[facing=north,half=bottom]", "minecraft:stone"};
  s.air_mask = core::schematic::compute_air_mask(s.palette);
  s.size = {5, 4, 3};
  s.origin = {2, 0, 1};
  for (size_t i = 0; i < 60; ++i) s.blocks.push_back(static_cast<uint16_t>((i * 7) % 6));
  QRN_TRY(Bytes sponge, io::schems::sponge_document(s));
  QRN_TRY(Bytes litematic, io::schems::litematic_document(s, "seed", 0));
  QRN_TRY(Bytes blueprint, io::schems::save_blueprint_bytes(s, "seed", std::nullopt));
  for (const auto& [name, doc] : {std::pair<const char*, const Bytes*>{"sponge", &sponge}, {"litematic", &litematic}}) {
    QRN_TRY(Bytes packed, io::anvil::gzip_stream(*doc, 6));
    const std::string target = std::string("schematic_") + name + "_fuzz";
    QRN_CHECK(seeds.put(target, std::string(name) + ".nbt", *doc));
    QRN_CHECK(seeds.put(target, std::string(name) + ".gz", packed));
    QRN_CHECK(seeds.put("schematic_nbt_fuzz", std::string(name) + ".nbt", *doc));
  }
  QRN_CHECK(seeds.put("schematic_blueprint_fuzz", "seed.bp", blueprint));
  Bytes named;
  QRN_CHECK(io::anvil::write_named_tag(named, "root", every_tag()));
  return seeds.put("schematic_nbt_fuzz", "every_tag.nbt", named);
}

// ---- texts --------------------------------------------------------------------------------------------

app::Options rich_options() {
  app::Options o = app::Options::defaults();
  o.brush_radius = 42;
  o.annotation_text = "Ça « va »";
  o.locale = "fr";
  o.export_path = "/tmp/worlds/Mon monde";
  o.export_version = "1.20.1";
  o.generator = WorldGenerator{WorldGenerator::Custom{"minecraft:bedrock,2*minecraft:dirt;minecraft:plains"}};
  o.recent_files = {"/tmp/a.quarrend", "/tmp/b.quarrend"};
  o.image_overlays = {{"/tmp/map.png", 1.0f, 2.0f, 300.0f, 200.0f, 0.5f, 0.25f, true}};
  o.layer_filter = "ore";
  o.layer_cat_shown[3] = false;
  o.last_changelog_version = "0.1.0";
  return o;
}

// The text of a superflat list as the game writes it: "count*block,...;biome".
std::string preset_text(const io::anvil::FlatPreset& preset) {
  std::string text;
  for (const io::anvil::FlatLayer& l : preset.layers) {
    if (!text.empty()) text += ',';
    if (l.count != 1) text += std::to_string(l.count) + '*';
    text += l.block;
  }
  return text + ';' + std::string(preset.biome);
}

Status put_texts(SeedFolder& seeds) {
  const std::vector<std::pair<std::string, std::string>> options = {
      {"defaults.json", app::Options::defaults().to_json_text()},
      {"document.json", std::string(app::default_options_document())},
      {"rich.json", rich_options().to_json_text()},
  };
  for (const auto& [name, text] : options) {
    QRN_CHECK(seeds.put_text("options_reader_fuzz", name, text));
    QRN_CHECK(seeds.put_text("json_parse_fuzz", "options_" + name, text));
  }
  using namespace core::brush;
  const std::array<ConstraintPreset, 3> sets = {
      ConstraintPreset{},
      ConstraintPreset{ConstraintLogic::Any,
                       {row::Altitude{60, 90}, row::Slope{0.0f, 30.0f}, row::Layer{core::LayerRef::Cover(0), true},
                        row::Water{false}, row::Selection{true}, row::Near{core::LayerRef::Biome(2), 4, false, true}}},
      ConstraintPreset{ConstraintLogic::All, {row::Slope{NAN, INFINITY}, row::Near{core::LayerRef::Combined(9), 255, true, false}}},
  };
  for (size_t i = 0; i < sets.size(); ++i) {
    const std::string text = constraint_preset_to_text(sets[i]);
    QRN_CHECK(seeds.put_text("constraint_set_text_fuzz", "set_" + std::to_string(i) + ".json", text));
    QRN_CHECK(seeds.put_text("constraint_set_value_fuzz", "set_" + std::to_string(i) + ".json", text));
  }
  QRN_CHECK(seeds.put_text("constraint_set_text_fuzz", "arrays.json", R"(["Any", [{"Near": [{"Cover": 1}, 3, true]}]])"));
  for (const core::localization::BuiltinTable& t : core::localization::builtin_tables()) {
    QRN_CHECK(seeds.put_text("translation_table_fuzz", std::string(t.code) + ".toml", t.toml));
  }
  const std::array<WorldGenerator, 4> generators = {{{WorldGenerator::EndlessOcean{}},
                                                     {WorldGenerator::Superflat{-60}},
                                                     {WorldGenerator::Superflat{100}},
                                                     {WorldGenerator::Void{}}}};
  for (size_t i = 0; i < generators.size(); ++i) {
    const auto preset = io::anvil::overworld_flat_layers(generators[i], 62, -64, 384);
    if (preset) QRN_CHECK(seeds.put_text("flat_preset_fuzz", "generator_" + std::to_string(i), preset_text(*preset)));
  }
  // What people type: spaces, block states, a trailing structures part, no biome.
  const std::array<std::string_view, 4> typed = {
      " minecraft:bedrock , 2*minecraft:dirt,minecraft:grass_block ;minecraft:plains;village",
      "minecraft:snow[layers=3],10*minecraft:stone;minecraft:snowy_plains",
      "64*minecraft:sandstone",
      "3*minecraft:air;;",
  };
  for (size_t i = 0; i < typed.size(); ++i) {
    QRN_CHECK(seeds.put_text("flat_preset_fuzz", "typed_" + std::to_string(i), typed[i]));
  }
  return ok();
}

// ---- records ------------------------------------------------------------------------------------------

template <class... T>
using SampleLists = std::tuple<std::vector<T>...>;
using AllSamples = SampleLists<core::Material, core::GroundCover, core::BiomeDef, core::ObjectLayer,
                               core::SchematicEntry, core::TrunkVariation, core::PlacedObject, core::ResourceLayer,
                               core::ResourceBlock, core::AltitudePoint, core::FeatureLayer, core::FeatureBatch,
                               core::FeatureKind, core::CombinedLayer, core::CombinedRef, core::NamedLayerRef,
                               std::optional<core::ExportSteps>, core::BlockMix, core::BlockProperty,
                               core::Disposition, LayerKind, core::PropType, std::vector<core::Material>,
                               std::vector<core::NamedLayerRef>, std::vector<core::PlacedObject>>;

template <class T>
void append(std::vector<T>& to, const std::vector<T>& from) {
  to.insert(to.end(), from.begin(), from.end());
}

// Values of every record type, drawn from a project's own lists where it has them.
AllSamples record_samples(const TerrainProject& p) {
  AllSamples s;
  auto& [materials, covers, biomes, objects, entries, trunks, placed, resources, ores, points, features, batches,
         kinds, combined, refs, named, steps, mixes, props, dispositions, layer_kinds, prop_types, material_lists,
         named_lists, placed_lists] = s;
  materials = p.materials;
  covers = p.ground_covers;
  biomes = p.biome_defs;
  objects = p.object_layers;
  for (const core::ObjectLayer& o : p.object_layers) append(entries, o.schematics);
  for (core::SchematicEntry& e : entries) e.schematic = nullptr;
  for (core::ObjectLayer& o : objects) {
    for (core::SchematicEntry& e : o.schematics) e.schematic = nullptr;
  }
  trunks = {{}, {true, 7}};
  placed = p.placed_objects;
  resources = p.resource_layers;
  for (const core::ResourceLayer& r : p.resource_layers) append(ores, r.blocks);
  for (const core::ResourceBlock& o : ores) append(points, o.altitude_profile);
  features = p.feature_layers;
  for (const core::FeatureLayer& f : p.feature_layers) append(batches, f.batches);
  for (const core::FeatureBatch& b : batches) kinds.push_back(b.kind);
  combined = p.combined_layers;
  for (const core::CombinedLayer& c : p.combined_layers) append(refs, c.components);
  named = {core::named_ref::Material{"Grass"}, core::named_ref::Biome{"Plains"},
           core::named_ref::Stack{LayerKind::Resource, "Ores"}};
  steps = {std::nullopt, p.export_steps};
  for (const core::Material& m : p.materials) append(mixes, m.blocks);
  props = {{"layers", core::PropType::Number, true, true, "", 1, 8},
           {"snowy", core::PropType::Boolean, false, false, "true", 0, 0}};
  for (const core::BlockMix& m : mixes) append(props, m.properties);
  dispositions = {core::WhiteNoise{}, core::Simplex{0.05f}, core::Layered{}};
  layer_kinds = {LayerKind::GroundCover, LayerKind::Object, LayerKind::Resource, LayerKind::Feature,
                 LayerKind::Combined, LayerKind::Annotation};
  prop_types = {core::PropType::Boolean, core::PropType::String, core::PropType::Number};
  material_lists = {{}, p.materials};
  named_lists = {{}, named};
  placed_lists = {{}, p.placed_objects};
  return s;
}

// Every sample of type T in one stored form, behind the type's selector byte; the first one also
// as pretty JSON for the parser.
template <class T>
struct RecordSeeds {
  static Status run(SeedFolder& seeds, const AllSamples& samples, uint8_t tag, bool json) {
    const auto& values = std::get<std::vector<T>>(samples);
    for (size_t i = 0; i < values.size(); ++i) {
      const std::string name = "t" + std::to_string(tag) + "_" + std::to_string(i);
      if (!json) {
        QRN_CHECK(seeds.put_tagged("records_fixed_fuzz", name, tag, core::rec::encode_to_bytes(values[i])));
        continue;
      }
      QRN_CHECK(seeds.put_tagged("records_json_fuzz", name, tag, span_of(core::rec::to_json_text(values[i]))));
      if (i == 0) {
        const std::string pretty = core::rec::to_json_text(values[i], core::json::Style::Pretty);
        QRN_CHECK(seeds.put_text("json_parse_fuzz", "record_" + name, pretty));
      }
    }
    return ok();
  }
};

using SeedFn = Status (*)(SeedFolder&, const AllSamples&, uint8_t, bool);

// The node clipboard takes a whole graph or its own record, which is the same lists under a format
// number: one of each, the second with variadic nodes, a Reroute chain and nested frames.
Status put_node_clips(SeedFolder& seeds, const core::NodeGraph& small) {
  QRN_CHECK(seeds.put_text("node_clip_fuzz", "graph.json", small.serialize()));
  core::NodeGraph g;
  const auto add = [&](core::NodeKindIndex kind, float x) {
    core::Node n;
    n.id = g.next_id++;
    n.kind = core::new_node_kind(kind);
    n.pos = {x, 0.0f};
    g.nodes.push_back(std::move(n));
    return g.nodes.back().id;
  };
  using K = core::NodeKindIndex;
  const uint32_t a = add(K::Everywhere, 0), h = add(K::HeightInput, 0), r = add(K::Reroute, 50);
  const uint32_t comb = add(K::Combine, 100), math = add(K::Math, 100), out = add(K::ApplyMaterial, 200);
  g.connect(a, 0, r, 0);
  g.connect(r, 0, comb, 0);
  g.connect(a, 0, comb, 1);
  g.connect(h, 0, math, 0);
  g.connect(h, 0, math, 1);
  g.connect(comb, 0, out, 0);
  const std::optional<uint32_t> outer = g.add_frame("outer", {0, 0}, {300, 200}, {a, h}, std::nullopt);
  if (outer) g.add_frame("inner", {90, 0}, {60, 60}, {comb, math}, outer);
  const std::string text = g.serialize();
  QRN_CHECK(seeds.put_text("node_clip_fuzz", "graph_variadic.json", text));
  // The clipboard record: the graph's lists after the format number.
  const size_t nodes = text.find("\"nodes\"");
  if (nodes == std::string::npos) return {};
  return seeds.put_text("node_clip_fuzz", "clip.json", "{\"quarrend_nodes\":1," + text.substr(nodes));
}

Status put_records(SeedFolder& seeds, const TerrainProject& p) {
  const AllSamples samples = record_samples(p);
  constexpr auto fixed = fuzz::table_of<RecordSeeds, SeedFn>(fuzz::FixedRecordTypes{});
  for (size_t i = 0; i < fixed.size(); ++i) QRN_CHECK(fixed[i](seeds, samples, static_cast<uint8_t>(i), false));
  constexpr auto json = fuzz::table_of<RecordSeeds, SeedFn>(fuzz::JsonRecordTypes{});
  for (size_t i = 0; i < json.size(); ++i) QRN_CHECK(json[i](seeds, samples, static_cast<uint8_t>(i), true));
  QRN_CHECK(seeds.put_text("json_parse_fuzz", "node_graph.json", p.node_graph.serialize()));
  return put_node_clips(seeds, p.node_graph);
}

// The project's definitions as an older file's fixed-width meta record: each layer list cut back
// to the leading fields its legacy record holds.
io::MetaV0 legacy_record_of(const TerrainProject& p) {
  io::MetaV0 m;
  m.name = p.name;
  m.width = p.width;
  m.height = p.depth;
  m.min_height = p.min_height;
  m.max_height = p.max_height;
  m.water_level = p.water_level;
  for (const core::Material& x : p.materials) m.materials.push_back({x.name, x.color, x.blocks, x.distribution});
  for (const core::GroundCover& x : p.ground_covers) {
    m.ground_covers.push_back({x.name, x.color, x.blocks, x.offset, x.thickness, x.smooth, x.tall, x.distribution});
  }
  auto entries = [](const std::vector<core::SchematicEntry>& from) {
    std::vector<io::SchematicEntryV2> out;
    for (const core::SchematicEntry& e : from) out.push_back({e.name, e.source_path, e.weight});
    return out;
  };
  for (const core::ObjectLayer& x : p.object_layers) {
    m.object_layers.push_back({x.name, x.color, x.density, x.random_rotation, entries(x.schematics)});
  }
  m.placed_objects = p.placed_objects;
  m.placed_schematics = entries(p.placed_schematics);
  m.resource_layers = p.resource_layers;
  m.feature_layers = p.feature_layers;
  m.combined_layers = p.combined_layers;
  m.biome_defs = p.biome_defs;
  m.material_order = p.material_order;
  m.cover_order = p.cover_order;
  m.object_order = p.object_order;
  m.resource_order = p.resource_order;
  m.feature_order = p.feature_order;
  m.combined_order = p.combined_order;
  m.biome_order = p.biome_order;
  m.spawn_x = p.spawn_x;
  m.spawn_z = p.spawn_z;
  m.stand_points = p.stand_points;
  m.seed = p.seed;
  return m;
}

// Older metas: the whole chain, the meta record alone, and a chain whose graph is cut short.
Status put_legacy_metas(SeedFolder& seeds, const TerrainProject& p, const core::NodeGraph& graph) {
  const Bytes record = core::rec::encode_to_bytes(legacy_record_of(p));
  Bytes chain = record;
  const Bytes g = core::rec::encode_to_bytes(graph);
  chain.insert(chain.end(), g.begin(), g.end());
  core::ExportSteps picked;
  picked.vanilla_caves = true;
  picked.feature_layers = {"Caves"};
  const Bytes steps = core::rec::encode_to_bytes(std::optional<core::ExportSteps>(picked));
  chain.insert(chain.end(), steps.begin(), steps.end());
  QRN_CHECK(seeds.put("decode_meta_fuzz", "chain.bin", chain));
  QRN_CHECK(seeds.put("decode_meta_fuzz", "meta_only.bin", record));
  Bytes cut = record;
  cut.insert(cut.end(), g.begin(), g.begin() + static_cast<ptrdiff_t>(g.size() / 2));
  return seeds.put("decode_meta_fuzz", "graph_cut.bin", cut);
}

// ---- node kinds ------------------------------------------------------------------------------------

// Every kind as a new node starts, plus a Script node declaring one input and output of each kind.
Status put_node_kinds(SeedFolder& seeds) {
  using namespace core::script_input;
  const std::vector<core::ScriptInput> inputs = {
      {"n", "Count", Int{-5, 10, true, 3}}, {"f", "Factor", Float{0.0, 1.0, true, 0.25}},
      {"m", "Map", Map2d{}},                {"c", "Tint", Color{{10, 20, 30}}},
      {"mat", "Material", Material{7}},     {"b", "Flag", Bool{true}},
      {"t", "Name", Text{"x"}},             {"ch", "Mode", Choice{{"a", "b"}, 1}},
      {"l", "Layer", Layer{core::LayerPick::Any, core::LayerPick::Cover, 3}}};
  const std::vector<core::ScriptOutput> outputs = {{"h", "Height", core::ScriptOutputKind::Map2d},
                                                   {"c", "Colour", core::ScriptOutputKind::Color},
                                                   {"m", "Material", core::ScriptOutputKind::Material}};
  std::vector<core::NodeKind> all;
  for (size_t i = 0; i < core::kNodeKindCount; ++i) all.push_back(core::new_node_kind(static_cast<core::NodeKindIndex>(i)));
  all.push_back(core::kinds::Script{"s.rhai", "S", inputs, outputs, 3});
  for (const core::NodeKind& k : all) {
    const std::string name(k.name());
    QRN_CHECK(seeds.put_text("node_kind_text_fuzz", name + ".json", core::node_kind_to_text(k)));
    QRN_CHECK(seeds.put_text("node_kind_text_fuzz", name + "_pretty.json", core::node_kind_to_text(k, core::json::Style::Pretty)));
    QRN_CHECK(seeds.put_text("node_kind_value_fuzz", name + ".json", core::json::to_text(core::node_kind_to_value(k))));
  }
  core::NodeGraph graph;
  for (const core::NodeKind& k : all) {
    core::Node n;
    n.kind = k;
    (void)graph.add_node_copy(n, {1.5f, -2.0f});
  }
  (void)graph.connect(19, 0, 22, 0);  // Constant into Math
  (void)graph.connect(0, 0, 20, 1);   // Everywhere into Combine
  (void)graph.add_frame("Frame", {0, 0}, {100, 50}, {19, 22}, std::nullopt);
  QRN_CHECK(seeds.put_text("node_graph_text_fuzz", "graph.json", graph.serialize()));
  QRN_TRY(const TerrainProject small, TerrainProject::new_flat(40, 24));
  QRN_CHECK(put_legacy_metas(seeds, small, graph));
  core::NodeGroup group;
  group.title = "Group";
  group.nodes = graph.nodes;
  group.connections = graph.connections;
  group.frames = graph.frames;
  group.layers = {{core::LayerRef::Cover(1), "Grass"}};
  QRN_CHECK(seeds.put_text("node_group_parse_fuzz", "group.quarrendgrp", io::node_library::group_text(group)));
  QRN_CHECK(seeds.put_tagged("script_ports_record_fuzz", "inputs", 0, core::script_inputs_bytes(inputs)));
  return seeds.put_tagged("script_ports_record_fuzz", "outputs", 1, core::rec::encode_to_bytes(outputs));
}

// ---- pictures -----------------------------------------------------------------------------------------

core::image::Rgba8Image gradient(uint32_t w, uint32_t h) {
  core::image::Rgba8Image img{w, h, std::vector<uint8_t>(size_t{w} * h * 4)};
  for (size_t i = 0; i < img.pixel_count(); ++i) {
    img.pixels[i * 4] = static_cast<uint8_t>(i * 37);
    img.pixels[i * 4 + 1] = static_cast<uint8_t>(i * 11);
    img.pixels[i * 4 + 2] = static_cast<uint8_t>(255 - i);
    img.pixels[i * 4 + 3] = static_cast<uint8_t>(i % 3 == 0 ? 128 : 255);
  }
  return img;
}

Result<Bytes> small_png() { return io::image::encode_png_rgba8(gradient(6, 4)); }

void le(Bytes& b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// An uncompressed BMP of 24 or 32 bits a pixel, rows bottom-up and padded to four bytes.
Bytes bmp(const core::image::Rgba8Image& img, int bits) {
  const uint32_t row = (img.width * (bits / 8) + 3) / 4 * 4;
  Bytes b = {'B', 'M'};
  le(b, 54 + row * img.height, 4);
  le(b, 0, 4);
  le(b, 54, 4);
  le(b, 40, 4);
  le(b, img.width, 4);
  le(b, img.height, 4);
  le(b, 1, 2);
  le(b, static_cast<uint32_t>(bits), 2);
  for (int i = 0; i < 6; ++i) le(b, 0, 4);
  for (uint32_t y = img.height; y-- > 0;) {
    const size_t start = b.size();
    for (uint32_t x = 0; x < img.width; ++x) {
      const uint8_t* p = &img.pixels[(size_t{y} * img.width + x) * 4];
      b.insert(b.end(), {p[2], p[1], p[0]});
      if (bits == 32) b.push_back(p[3]);
    }
    b.resize(start + row, 0);
  }
  return b;
}

// An uncompressed true-colour TGA of 32 bits a pixel, rows top-down.
Bytes tga(const core::image::Rgba8Image& img) {
  Bytes b = {0, 0, 2};
  le(b, 0, 4);
  b.push_back(0);
  le(b, 0, 4);
  le(b, img.width, 2);
  le(b, img.height, 2);
  b.insert(b.end(), {32, 0x28});
  for (size_t i = 0; i < img.pixel_count(); ++i) {
    const uint8_t* p = &img.pixels[i * 4];
    b.insert(b.end(), {p[2], p[1], p[0], p[3]});
  }
  return b;
}

// A baseline or progressive JPEG of the colours (or their grey), from libjpeg's memory writer.
Bytes jpeg(const core::image::Rgba8Image& img, bool grey, bool progressive) {
  jpeg_compress_struct c;
  jpeg_error_mgr err;
  c.err = jpeg_std_error(&err);
  jpeg_create_compress(&c);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&c, &out, &size);
  c.image_width = img.width;
  c.image_height = img.height;
  c.input_components = grey ? 1 : 3;
  c.in_color_space = grey ? JCS_GRAYSCALE : JCS_RGB;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, 85, TRUE);
  if (progressive) jpeg_simple_progression(&c);
  jpeg_start_compress(&c, TRUE);
  std::vector<uint8_t> row(size_t{img.width} * 3);
  while (c.next_scanline < c.image_height) {
    for (uint32_t x = 0; x < img.width; ++x) {
      const uint8_t* p = &img.pixels[(size_t{c.next_scanline} * img.width + x) * 4];
      if (grey) row[x] = p[1];
      else std::copy(p, p + 3, &row[size_t{x} * 3]);
    }
    JSAMPROW rows[1] = {row.data()};
    jpeg_write_scanlines(&c, rows, 1);
  }
  jpeg_finish_compress(&c);
  jpeg_destroy_compress(&c);
  Bytes b(out, out + size);
  std::free(out);
  return b;
}

Result<Bytes> webp(const core::image::Rgba8Image& img, bool lossless) {
  uint8_t* out = nullptr;
  const int stride = static_cast<int>(img.width * 4);
  const int w = static_cast<int>(img.width), h = static_cast<int>(img.height);
  const size_t size = lossless ? WebPEncodeLosslessRGBA(img.pixels.data(), w, h, stride, &out)
                               : WebPEncodeRGBA(img.pixels.data(), w, h, stride, 80.0f, &out);
  if (size == 0) return Error::other("WebP encoding failed");
  Bytes b(out, out + size);
  WebPFree(out);
  return b;
}

// A GIF of 256 colours whose pixels walk the palette.
Result<Bytes> gif(uint32_t w, uint32_t h) {
  Bytes out;
  auto put = [](GifFileType* g, const GifByteType* data, int n) {
    auto* b = static_cast<Bytes*>(g->UserData);
    b->insert(b->end(), data, data + n);
    return n;
  };
  int error = 0;
  GifFileType* g = EGifOpen(&out, put, &error);
  if (g == nullptr) return Error::other("GIF writer: " + std::to_string(error));
  GifColorType colours[256];
  for (int i = 0; i < 256; ++i) colours[i] = {static_cast<GifByteType>(i), static_cast<GifByteType>(255 - i), 128};
  ColorMapObject* map = GifMakeMapObject(256, colours);
  bool good = EGifPutScreenDesc(g, static_cast<int>(w), static_cast<int>(h), 8, 0, map) == GIF_OK &&
              EGifPutImageDesc(g, 0, 0, static_cast<int>(w), static_cast<int>(h), false, nullptr) == GIF_OK;
  std::vector<GifPixelType> line(w);
  for (uint32_t y = 0; y < h && good; ++y) {
    for (uint32_t x = 0; x < w; ++x) line[x] = static_cast<GifPixelType>((x * 17 + y * 3) % 256);
    good = EGifPutLine(g, line.data(), static_cast<int>(w)) == GIF_OK;
  }
  GifFreeMapObject(map);
  if (EGifCloseFile(g, &error) != GIF_OK || !good) return Error::other("GIF writer: " + std::to_string(error));
  return out;
}

// A TIFF of 8-bit RGBA or 16-bit grey, written through a scratch file (libtiff writes files).
Result<Bytes> tiff(const fs::path& scratch, const core::image::Rgba8Image& img, bool grey16) {
  const fs::path path = scratch / "picture.tif";
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (t == nullptr) return Error::other("creating " + path.string());
  const uint16_t samples = grey16 ? 1 : 4;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, img.width);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, img.height);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, grey16 ? 16 : 8);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, grey16 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 2);
  if (!grey16) {
    const uint16_t alpha[1] = {EXTRASAMPLE_UNASSALPHA};
    TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, alpha);
  }
  std::vector<uint16_t> grey_row(img.width);
  bool good = true;
  for (uint32_t y = 0; y < img.height && good; ++y) {
    void* row = const_cast<uint8_t*>(&img.pixels[size_t{y} * img.width * 4]);
    if (grey16) {
      for (uint32_t x = 0; x < img.width; ++x) grey_row[x] = static_cast<uint16_t>((x + y * img.width) * 2039);
      row = grey_row.data();
    }
    good = TIFFWriteScanline(t, row, y, 0) == 1;
  }
  TIFFClose(t);
  if (!good) return Error::other("writing " + path.string());
  QRN_TRY(Bytes b, core::read_whole_file(path, uint64_t{1} << 24));
  fs::remove(path);
  return b;
}

// Each picture twice: the first byte's low bit picks the 8-bit colour or the 16-bit grey decoder.
Status put_pictures(SeedFolder& seeds, const fs::path& scratch) {
  std::vector<std::pair<std::string, Bytes>> pictures;
  for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{1, 1}, {5, 3}, {16, 16}}) {
    const core::image::Rgba8Image img = gradient(w, h);
    const std::string size = std::to_string(w) + "x" + std::to_string(h);
    QRN_TRY(Bytes rgba, io::image::encode_png_rgba8(img));
    pictures.emplace_back("rgba_" + size + ".png", std::move(rgba));
    Bytes rgb;
    for (size_t i = 0; i < img.pixel_count(); ++i) rgb.insert(rgb.end(), &img.pixels[i * 4], &img.pixels[i * 4 + 3]);
    QRN_TRY(Bytes rgb_png, io::image::encode_png_rgb8(w, h, rgb));
    pictures.emplace_back("rgb_" + size + ".png", std::move(rgb_png));
    core::image::Grey16Image grey{w, h, std::vector<uint16_t>(img.pixel_count())};
    for (size_t i = 0; i < grey.pixels.size(); ++i) grey.pixels[i] = static_cast<uint16_t>(i * 4099);
    QRN_TRY(Bytes grey_png, io::image::encode_png_grey16(grey));
    pictures.emplace_back("grey16_" + size + ".png", std::move(grey_png));
    pictures.emplace_back("bgr_" + size + ".bmp", bmp(img, 24));
    pictures.emplace_back("bgra_" + size + ".bmp", bmp(img, 32));
    pictures.emplace_back("bgra_" + size + ".tga", tga(img));
    pictures.emplace_back("rgb_" + size + ".jpg", jpeg(img, false, false));
    pictures.emplace_back("grey_" + size + ".jpg", jpeg(img, true, true));
    QRN_TRY(Bytes lossy, webp(img, false));
    pictures.emplace_back("lossy_" + size + ".webp", std::move(lossy));
    QRN_TRY(Bytes lossless, webp(img, true));
    pictures.emplace_back("lossless_" + size + ".webp", std::move(lossless));
    QRN_TRY(Bytes palette, gif(w, h));
    pictures.emplace_back("palette_" + size + ".gif", std::move(palette));
    QRN_TRY(Bytes rgba_tiff, tiff(scratch, img, false));
    pictures.emplace_back("rgba_" + size + ".tif", std::move(rgba_tiff));
    QRN_TRY(Bytes grey_tiff, tiff(scratch, img, true));
    pictures.emplace_back("grey16_" + size + ".tif", std::move(grey_tiff));
  }
  for (const io::brushes::BuiltinBrushImage& img : io::brushes::kBuiltinBrushImages) {
    QRN_CHECK(seeds.put_text("brush_picture_fuzz", std::string(img.name) + ".png", img.png));
  }
  for (const auto& [name, bytes] : pictures) {
    QRN_CHECK(seeds.put("brush_picture_fuzz", name, bytes));
    QRN_CHECK(seeds.put_tagged("image_decode_fuzz", "colour_" + name, 0, bytes));
    QRN_CHECK(seeds.put_tagged("image_decode_fuzz", "grey_" + name, 1, bytes));
    QRN_CHECK(seeds.put("heightmap_decode_fuzz", name, bytes));
  }
  return ok();
}

// Every definition kind of the projects saved as a layer file, at most two of each kind.
Status put_layers(SeedFolder& seeds, const std::vector<NamedProject>& all) {
  size_t n = 0;
  const auto put = [&](const core::ExportedLayer& layer, size_t& taken) -> Status {
    if (taken >= 2) return {};
    ++taken;
    QRN_TRY(const Bytes bytes, io::save_layer_to_bytes(layer));
    return seeds.put("layer_file_load_fuzz", "layer" + std::to_string(n++) + ".quarrendl", bytes);
  };
  std::array<size_t, 6> taken{};
  for (const NamedProject& np : all) {
    const core::ProjectDefinitions& d = np.project;
    for (const auto& x : d.materials) QRN_CHECK(put(core::ExportedLayer{x}, taken[0]));
    for (const auto& x : d.ground_covers) QRN_CHECK(put(core::ExportedLayer{x}, taken[1]));
    for (const auto& x : d.biome_defs) QRN_CHECK(put(core::ExportedLayer{x}, taken[2]));
    for (const auto& x : d.object_layers) QRN_CHECK(put(core::ExportedLayer{x}, taken[3]));
    for (const auto& x : d.resource_layers) QRN_CHECK(put(core::ExportedLayer{x}, taken[4]));
    for (const auto& x : d.feature_layers) QRN_CHECK(put(core::ExportedLayer{x}, taken[5]));
  }
  return {};
}

// ---- models -------------------------------------------------------------------------------------------

// OBJ texts with fans, negative indices, comments and a bad vertex line; GLB files with node
// transforms, indices of each width, vertex colours, a material and a texture.
// The small streams of the object-stream corpus, as the Java programs beside them wrote them.
Status put_object_streams(SeedFolder& seeds) {
  const fs::path dir = fs::path(QUARREND_SOURCE_ROOT) / "tests" / "data" / "worldpainter";
  for (const char* name : {"collections.ser", "reset.ser"}) {
    QRN_TRY(const Bytes bytes, core::read_whole_file(dir / name, size_t{1} << 20));
    QRN_CHECK(seeds.put("object_stream_fuzz", name, bytes));
  }
  // A world of one tile with a layer of each kind the walk knows and both kinds of custom object.
  namespace wp = test::wp;
  const std::string P = "org.pepsoft.worldpainter.";
  auto size = [&](const char* s) { return wp::enm(P + "layers.Layer$DataSize", s); };
  auto material = [&](const char* name) {
    return wp::obj("org.pepsoft.minecraft.Material",
                   {{"identity", wp::obj("org.pepsoft.minecraft.Identity",
                                         {{"name", wp::str(name)}, {"properties", wp::hashmap({{wp::str("a"), wp::str("b")}})}})}});
  };
  const wp::JP schem = wp::obj(P + "objects.WPSchematic",
                               {{"name", wp::str("t.schem")}, {"width", wp::i32(1)}, {"height", wp::i32(1)}, {"length", wp::i32(2)},
                                {"palette", wp::objects("M", {material("minecraft:stone"), wp::null()})},
                                {"blocks", wp::prims('I', {0, 1})},
                                {"attributes", wp::hashmap({{wp::str("WPObject.frequency"), wp::obj("java.lang.Integer", {{"value", wp::i32(3)}})}})}});
  const wp::JP point = wp::obj(P + "objects.Point3i", {{"x", wp::i32(1)}, {"y", wp::i32(0)}, {"z", wp::i32(2)}});
  const wp::JP bo2 = wp::obj(P + "objects.Bo2Object",
                             {{"blocks", wp::hashmap({{point, wp::obj("S", {{"material", material("minecraft:dirt")}})}})}});
  const wp::JP objects = wp::obj(P + "layers.Bo2Layer", {{"name", wp::str("Trees")}, {"dataSize", size("BIT_PER_CHUNK")},
                                                        {"objectProvider", wp::obj("T", {{"objects", wp::arraylist({schem, bo2})}})}});
  const wp::JP cover = wp::obj(P + "layers.groundcover.GroundCoverLayer", {{"name", wp::str("Cover")}, {"dataSize", size("NIBBLE")},
                                                                          {"material", material("minecraft:gravel")}});
  const wp::JP frost = wp::obj(P + "layers.Frost", {{"id", wp::str("frost")}, {"dataSize", size("BIT")}});
  const wp::JP biome = wp::obj(P + "layers.Biome", {{"name", wp::str("Biome")}});
  const wp::JP bits = wp::obj("java.util.BitSet", {{"bits", wp::prims('J', {5})}});
  const wp::JP tile = wp::obj(P + "Tile", {{"x", wp::i32(0)}, {"y", wp::i32(0)},
                                           {"heightMap", wp::prims('S', std::vector<int64_t>(16384, 2560))},
                                           {"layerData", wp::hashmap({{cover, wp::prims('B', std::vector<int64_t>(8192, 0x21))},
                                                                      {biome, wp::prims('B', std::vector<int64_t>(16384, 1))}})},
                                           {"bitLayerData", wp::hashmap({{frost, bits}, {objects, bits}})}});
  const wp::JP dim = wp::obj(P + "Dimension", {{"name", wp::str("Surface")}, {"tiles", wp::hashmap({{wp::str("0"), tile}})},
                                               {"customBiomes", wp::arraylist({wp::obj(P + "CustomBiome", {{"id", wp::i32(40)}})})}});
  const wp::JP world = wp::obj(P + "World2", {{"name", wp::str("W")}, {"dimensionsByAnchor", wp::hashmap({{wp::str("d"), dim}})}});
  return seeds.put("object_stream_fuzz", "world.ser",
                   wp::stream({wp::hashmap({{wp::str("name"), wp::str("Meta")}}), world}));
}

Status put_models(SeedFolder& seeds) {
  const std::array<std::pair<const char*, std::string_view>, 4> objs = {{
      {"quad.obj", "# quad\nv 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nvn 0 0 1\nf 1//1 2//1 3//1 4//1\n"},
      {"negative.obj", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0 0.5 0.5 0.5\r\nf -3 -2 -1\r\n"},
      {"cube.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0\nv 0 0 1\nv 1 0 1\nv 0 1 1\nv 1 1 1\n"
                   "f 1 2 4 3\nf 5 6 8 7\nf 1 2 6 5\nf 3 4 8 7\nf 1 3 7 5\nf 2 4 8 6\n"},
      {"bad_vertex.obj", "v 1 2\nf 1 2 3\n"},
  }};
  for (const auto& [name, text] : objs) QRN_CHECK(seeds.put_text("obj_text_fuzz", name, text));

  using json = nlohmann::json;
  const std::vector<float> quad = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  for (int width : {1, 2, 4}) {
    test::GlbWriter glb;
    const int pos = glb.add_floats(quad, "VEC3");
    const int idx = width == 1   ? glb.add_indices<uint8_t>({0, 1, 2, 2, 1, 3})
                    : width == 2 ? glb.add_indices<uint16_t>({0, 1, 2, 2, 1, 3})
                                 : glb.add_indices<uint32_t>({0, 1, 2, 2, 1, 3});
    const int col = glb.add_floats({1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 0.5f}, "VEC4");
    const int uv = glb.add_floats({0, 0, 1, 0, 0, 1, 1.25f, 1}, "VEC2");
    json prim = {{"attributes", {{"POSITION", pos}, {"COLOR_0", col}, {"TEXCOORD_0", uv}}}, {"indices", idx},
                 {"material", 0}};
    glb.doc["materials"] = json::array({json{{"pbrMetallicRoughness", {{"baseColorFactor", {0.5, 1, 1, 1}}}}}});
    if (width == 4) {
      const core::image::Rgba8Image img = gradient(2, 2);
      QRN_TRY(Bytes png, io::image::encode_png_rgba8(img));
      glb.doc["images"] = json::array({json{{"bufferView", glb.add_view(png)}, {"mimeType", "image/png"}}});
      glb.doc["textures"] = json::array({json{{"source", 0}}});
      glb.doc["materials"][0]["pbrMetallicRoughness"]["baseColorTexture"] = {{"index", 0}};
    }
    json points = {{"attributes", {{"POSITION", pos}}}, {"mode", 0}};
    glb.doc["meshes"] = json::array({json{{"primitives", json::array({prim, points})}}});
    glb.doc["nodes"] = json::array({json{{"mesh", 0}, {"translation", {1, 2, 3}}},
                                    json{{"children", {2}}, {"scale", {2, 2, 2}}},
                                    json{{"mesh", 0}, {"rotation", {0, 0, 0.7071, 0.7071}}}});
    glb.doc["scenes"] = json::array({json{{"nodes", {0, 1}}}});
    glb.doc["scene"] = 0;
    QRN_CHECK(seeds.put("glb_read_fuzz", "model_u" + std::to_string(8 * width) + ".glb", glb.bytes()));
  }
  return ok();
}

// ---- scripts -------------------------------------------------------------------------------------------

// The language's conformance snippets start both script fuzzers.
Status put_scripts(SeedFolder& seeds) {
  size_t i = 0;
  auto put = [&](const char* script) -> Status {
    const std::string name = "case_" + std::to_string(i++) + ".rhai";
    QRN_CHECK(seeds.put_text("rhai_parse_fuzz", name, script));
    return seeds.put_text("rhai_eval_fuzz", name, script);
  };
  for (const auto& c : scripting::rhai::conformance::kValues) QRN_CHECK(put(c.script));
  for (const auto& c : scripting::rhai::conformance::kErrors) QRN_CHECK(put(c.script));
  return ok();
}

// ---- jars -------------------------------------------------------------------------------------------

// The import tests' jar whole and as a pack, and its blockstate and model texts one by one.
Status put_jars(SeedFolder& seeds) {
  const std::vector<io::test_zip::Entry> jar = io::test_zip::test_jar();
  QRN_CHECK(seeds.put("jar_archive_fuzz", "test.jar", io::test_zip::make_zip(jar)));
  QRN_CHECK(seeds.put("jar_archive_fuzz", "pack.zip",
                      io::test_zip::make_zip({{"pack.mcmeta", R"({"pack":{"description":"p"}})"},
                                              {"assets/minecraft/textures/block/stone.png", "x"}})));
  size_t i = 0;
  for (const io::test_zip::Entry& e : jar) {
    if (e.name.ends_with(".json")) QRN_CHECK(seeds.put_text("block_json_fuzz", "doc_" + std::to_string(i++) + ".json", e.data));
  }
  return ok();
}

// ---- main ---------------------------------------------------------------------------------------------

Status write_all(SeedFolder& seeds) {
  const fs::path scratch = seeds.root() / ".scratch";
  std::error_code ec;
  fs::create_directories(scratch, ec);
  if (ec) return Error::other("creating " + scratch.string() + ": " + ec.message());
  QRN_TRY(const std::vector<NamedProject> all, projects());
  for (const NamedProject& np : all) QRN_CHECK(put_project(seeds, np, scratch).context(np.name));
  QRN_CHECK(put_layers(seeds, all));
  QRN_CHECK(put_worlds(seeds, scratch));
  QRN_CHECK(put_pictures(seeds, scratch));
  fs::remove_all(scratch, ec);
  QRN_CHECK(put_nbt(seeds));
  QRN_CHECK(put_schematics(seeds));
  QRN_CHECK(put_texts(seeds));
  QRN_CHECK(put_node_kinds(seeds));
  QRN_CHECK(put_models(seeds));
  QRN_CHECK(put_scripts(seeds));
  QRN_CHECK(put_object_streams(seeds));
  QRN_CHECK(put_jars(seeds));
  return put_records(seeds, all.front().project);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  SeedFolder seeds{fs::path(argv[1])};
  if (Status s = write_all(seeds); !s) {
    std::fprintf(stderr, "writing fuzz seeds: %s\n", s.error().to_string().c_str());
    return 1;
  }
  seeds.report();
  return 0;
}
