#include "io/import/schematic/litematica.hpp"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

#include "core/text/quote.hpp"

namespace quarrend::io::schems {
namespace {

constexpr int32_t kDataVersion = 3953;

using Vec3 = std::array<int64_t, 3>;

// "x", "y", "z" of a compound with at least one entry (each missing or non-integer one 0); all 0
// for anything else.
Vec3 read_xyz(const Nbt* v) {
  const auto* c = v ? v->get<Nbt::Compound>() : nullptr;
  if (!c || c->entries.empty()) return {0, 0, 0};
  Vec3 out{};
  const char* const keys[] = {"x", "y", "z"};
  for (size_t a = 0; a < 3; ++a) {
    const Nbt* e = v->find(keys[a]);
    out[a] = e ? e->as_int().value_or(0) : 0;
  }
  return out;
}

// One region as the second pass needs it: where its cells go and what their values mean.
struct RegionPlan {
  Vec3 min{};
  Vec3 extent{};
  uint32_t bits = 2;
  std::vector<uint32_t> merged;  // region palette value -> merged index, or MergedPalette::kAir
  const std::vector<int64_t>* longs = nullptr;
};

// Walks the region's cells in order, calling f(x, y, z, merged index) for each non-air one.
// Fails on the first missing long or value past the palette; a second walk of a region that
// passed cannot fail.
template <class F>
Status walk_region(const RegionPlan& r, F&& f) {
  const uint64_t n = r.merged.size();
  const uint64_t available = r.longs->size();
  // The volume can pass 2^64; the walk stops at the first missing long long before that.
  const unsigned __int128 cells =
      static_cast<unsigned __int128>(r.extent[0]) * static_cast<unsigned __int128>(r.extent[1]) * r.extent[2];
  int64_t x = 0, y = 0, z = 0;
  for (uint64_t i = 0; i < cells; ++i) {
    const uint64_t last_long = (i * r.bits + r.bits - 1) / 64;
    if (last_long >= available) {
      return Error::invalid_data("BlockStates trop court (long " + std::to_string(last_long) + " / " +
                                 std::to_string(available) + ")");
    }
    const uint32_t v = unpack_spanning(*r.longs, i, r.bits);
    if (v >= n) {
      return Error::invalid_data("block index " + std::to_string(v) + " outside region palette (" +
                                 std::to_string(n) + ")");
    }
    if (r.merged[v] != MergedPalette::kAir) f(r.min[0] + x, r.min[1] + y, r.min[2] + z, r.merged[v]);
    if (++x == r.extent[0]) {
      x = 0;
      if (++z == r.extent[2]) {
        z = 0;
        ++y;
      }
    }
  }
  return ok();
}

// The plan of one region, or none when the region is skipped (a zero size or an empty palette).
Result<std::optional<RegionPlan>> plan_region(const std::string& name, const Nbt& region, MergedPalette& palette) {
  const auto* c = region.get<Nbt::Compound>();
  if (!c || c->entries.empty() || !region.find("Size")) {
    return Error::invalid_data("region " + core::debug_quoted(name) + " without Size");
  }
  const Vec3 position = read_xyz(region.find("Position"));
  const Vec3 size = read_xyz(region.find("Size"));
  if (size[0] == 0 || size[1] == 0 || size[2] == 0) return std::optional<RegionPlan>();
  RegionPlan plan;
  for (size_t a = 0; a < 3; ++a) {
    plan.extent[a] = std::abs(size[a]);
    plan.min[a] = size[a] < 0 ? position[a] + size[a] + 1 : position[a];
  }
  const Nbt* list = region.find("BlockStatePalette");
  const auto* entries = list ? list->get<Nbt::List>() : nullptr;
  if (!entries) return Error::invalid_data("region " + core::debug_quoted(name) + " without BlockStatePalette");
  if (entries->items.empty()) return std::optional<RegionPlan>();
  QRN_TRY(plan.merged, palette.map_region(*entries));
  const Nbt* states = region.find("BlockStates");
  plan.longs = states ? states->get<Nbt::LongArray>() : nullptr;
  if (!plan.longs) return Error::invalid_data("region " + core::debug_quoted(name) + " without BlockStates");
  plan.bits = litematic_bits(plan.merged.size());
  return std::optional<RegionPlan>(std::move(plan));
}

Result<core::Schematic> read_regions(const Nbt& root, uint64_t max_bytes) {
  const Nbt* regions = root.find("Regions");
  const auto* rc = regions ? regions->get<Nbt::Compound>() : nullptr;
  if (!rc) return Error::invalid_data("missing Regions compound");
  if (rc->entries.empty()) return Error::invalid_data("litematic has no region");
  MergedPalette palette;
  CellBox box;
  std::vector<RegionPlan> plans;
  for (const auto& [name, region] : rc->entries) {
    QRN_TRY(std::optional<RegionPlan> plan, plan_region(name, region, palette));
    if (!plan) continue;
    QRN_CHECK(walk_region(*plan, [&](int64_t x, int64_t y, int64_t z, uint32_t) { box.add(x, y, z); }));
    plans.push_back(std::move(*plan));
  }
  if (!box.any) return Error::invalid_data("litematic has no blocks");
  QRN_TRY(core::Schematic out, empty_volume(palette.take_names(), box, "litematic", max_bytes));
  for (const RegionPlan& plan : plans) {
    const Status again =
        walk_region(plan, [&](int64_t x, int64_t y, int64_t z, uint32_t index) { put_cell(out, box, x, y, z, index); });
    assert(again.has_value() && "a region that was walked once walks again");
    (void)again;
  }
  return out;
}

// ---- writing ----

Tag xyz(int64_t x, int64_t y, int64_t z) {
  Tag t = Tag::make_compound();
  t.add("x", Tag::make_int(static_cast<int32_t>(x)));
  t.add("y", Tag::make_int(static_cast<int32_t>(y)));
  t.add("z", Tag::make_int(static_cast<int32_t>(z)));
  return t;
}

// The file palette ("minecraft:air" first, then each used non-air value in order of first use)
// and the packed cells.
struct PackedRegion {
  std::vector<std::string_view> names{"minecraft:air"};
  std::vector<int64_t> longs;
  int32_t non_air = 0;
};

PackedRegion pack_region(const core::Schematic& s) {
  PackedRegion out;
  const size_t known = std::min(s.air_mask.size(), s.palette.size());
  std::vector<uint32_t> file_index(known, 0);  // 0: not seen yet (air keeps 0 for good)
  std::vector<uint32_t> values(s.blocks.size(), 0);
  for (size_t i = 0; i < s.blocks.size(); ++i) {
    const uint16_t v = s.blocks[i];
    if (v >= known || s.air_mask[v]) continue;
    if (file_index[v] == 0) {
      file_index[v] = static_cast<uint32_t>(out.names.size());
      out.names.push_back(s.palette[v]);
    }
    values[i] = file_index[v];
    ++out.non_air;
  }
  const uint32_t bits = litematic_bits(out.names.size());
  const uint64_t total_bits = uint64_t{bits} * values.size();
  out.longs.assign(std::max<size_t>(1, static_cast<size_t>((total_bits + 63) / 64)), 0);
  for (size_t i = 0; i < values.size(); ++i) {
    if (values[i] != 0) pack_spanning(out.longs, i, bits, values[i]);
  }
  return out;
}

}  // namespace

uint32_t litematic_bits(size_t n) {
  if (n <= 4) return 2;
  return static_cast<uint32_t>(std::bit_width(static_cast<uint64_t>(n - 1)));
}

void pack_spanning(std::vector<int64_t>& longs, uint64_t cell, uint32_t bits, uint32_t value) {
  const uint64_t start = cell * bits;
  const uint64_t word = start / 64;
  const uint32_t offset = static_cast<uint32_t>(start % 64);
  const uint64_t v = value & ((uint64_t{1} << bits) - 1);
  longs[word] = static_cast<int64_t>(static_cast<uint64_t>(longs[word]) | (v << offset));
  if (offset + bits > 64) {
    longs[word + 1] = static_cast<int64_t>(static_cast<uint64_t>(longs[word + 1]) | (v >> (64 - offset)));
  }
}

uint32_t unpack_spanning(const std::vector<int64_t>& longs, uint64_t cell, uint32_t bits) {
  const uint64_t start = cell * bits;
  const uint64_t word = start / 64;
  const uint32_t offset = static_cast<uint32_t>(start % 64);
  uint64_t v = static_cast<uint64_t>(longs[word]) >> offset;
  if (offset + bits > 64) v |= static_cast<uint64_t>(longs[word + 1]) << (64 - offset);
  return static_cast<uint32_t>(v & ((uint64_t{1} << bits) - 1));
}

Result<core::Schematic> load_litematic_bytes(Bytes bytes, uint64_t max_bytes) {
  QRN_TRY(Bytes raw, gunzip_if_gzip(std::move(bytes), max_bytes).context("decompressing gzip"));
  QRN_TRY(Nbt root, decode_nbt(raw).context("decoding NBT"));
  Bytes().swap(raw);
  return read_regions(root, max_bytes);
}

Result<core::Schematic> load_litematic(const std::filesystem::path& path, uint64_t max_bytes) {
  QRN_TRY(Bytes bytes, read_schematic_file(path, max_bytes));
  return load_litematic_bytes(std::move(bytes), max_bytes);
}

Result<Bytes> litematic_document(const core::Schematic& schematic, std::string_view region_name, int64_t time_ms) {
  PackedRegion packed = pack_region(schematic);
  const auto [w, h, l] = schematic.size;
  const auto volume = static_cast<uint32_t>(uint64_t{w} * h * l);

  Tag metadata = Tag::make_compound();
  metadata.add("Name", Tag::make_string(std::string(region_name)));
  metadata.add("Author", Tag::make_string(""));
  metadata.add("Description", Tag::make_string(""));
  metadata.add("Software", Tag::make_string("Quarrend"));
  metadata.add("RegionCount", Tag::make_int(1));
  metadata.add("TotalBlocks", Tag::make_int(packed.non_air));
  metadata.add("TotalVolume", Tag::make_int(static_cast<int32_t>(volume)));
  metadata.add("EnclosingSize", xyz(w, h, l));
  metadata.add("TimeCreated", Tag::make_long(time_ms));
  metadata.add("TimeModified", Tag::make_long(time_ms));

  std::vector<Tag> palette;
  palette.reserve(packed.names.size());
  for (std::string_view name : packed.names) palette.push_back(palette_entry(name));
  Tag region = Tag::make_compound();
  region.add("Position", xyz(0, 0, 0));
  region.add("Size", xyz(w, h, l));
  region.add("BlockStatePalette", Tag::make_list(anvil::TagType::Compound, std::move(palette)));
  region.add("BlockStates", Tag::make_long_array(std::move(packed.longs)));
  for (const char* empty : {"Entities", "TileEntities", "PendingBlockTicks", "PendingFluidTicks"}) {
    region.add(empty, Tag::make_list(anvil::TagType::End));
  }
  Tag regions = Tag::make_compound();
  regions.add(region_name, std::move(region));

  Tag root = Tag::make_compound();
  root.add("MinecraftDataVersion", Tag::make_int(kDataVersion));
  root.add("Version", Tag::make_int(6));
  root.add("SubVersion", Tag::make_int(1));
  root.add("Metadata", std::move(metadata));
  root.add("Regions", std::move(regions));
  return encode_root(root);
}

Status save_litematic(const core::Schematic& schematic, const std::filesystem::path& path) {
  const int64_t now = std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  QRN_TRY(Bytes document, litematic_document(schematic, file_stem_or(path, "Unnamed"), now));
  QRN_TRY(Bytes packed, gzip_document(document, "compressing litematic", "finishing gzip stream"));
  return write_schematic_file(path, packed);
}

}  // namespace quarrend::io::schems
