#include "io/import/schematic/blueprint.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "io/anvil/chunk_compression.hpp"
#include "io/image/png.hpp"

namespace quarrend::io::schems {
namespace {

constexpr int kSectionCells = 4096;
constexpr std::string_view kNothingToExport = "schematic sans bloc plein, rien à exporter";

uint32_t read_be32(ByteSpan b, uint64_t at) {
  return static_cast<uint32_t>(b[at]) << 24 | static_cast<uint32_t>(b[at + 1]) << 16 |
         static_cast<uint32_t>(b[at + 2]) << 8 | static_cast<uint32_t>(b[at + 3]);
}

void put_be32(Bytes& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

bool has_magic(ByteSpan bytes) { return bytes.size() >= 8 && std::memcmp(bytes.data(), kBlueprintMagic, 4) == 0; }

// The block data of a container, every length checked against the input before it is used.
Result<ByteSpan> block_data_of(ByteSpan bytes) {
  const uint64_t n = bytes.size();
  if (!has_magic(bytes)) return Error::invalid_data("not an Axiom blueprint (bad magic)");
  const uint64_t h = read_be32(bytes, 4);
  if (12 + h > n) return Error::invalid_data("truncated blueprint header");
  const uint64_t p = read_be32(bytes, 8 + h);
  if (12 + h + p > n) return Error::invalid_data("blueprint thumbnail out of bounds");
  if (16 + h + p > n) return Error::invalid_data("truncated blueprint header");
  const uint64_t d = read_be32(bytes, 12 + h + p);
  if (16 + h + p + d > n) return Error::invalid_data("blueprint block data out of bounds");
  return bytes.subspan(static_cast<size_t>(16 + h + p), static_cast<size_t>(d));
}

// One section as the second pass needs it.
struct SectionPlan {
  std::array<int64_t, 3> base{};  // world coordinates of its cell 0
  uint32_t bits = 4;
  std::vector<uint32_t> merged;  // section palette value -> merged index, or MergedPalette::kAir
  const std::vector<int64_t>* longs = nullptr;
};

// Calls f(x, y, z, merged index) for each non-air cell in order. Fails on a missing long or a value
// past the palette; a second walk of a section that passed cannot fail.
template <class F>
Status walk_section(const SectionPlan& s, F&& f) {
  const uint32_t per_long = 64 / s.bits;
  const uint64_t mask = (uint64_t{1} << s.bits) - 1;
  for (int i = 0; i < kSectionCells; ++i) {
    const auto word = static_cast<size_t>(i) / per_long;
    if (word >= s.longs->size()) return Error::invalid_data("region data too short");
    const auto v = static_cast<uint32_t>((static_cast<uint64_t>((*s.longs)[word]) >> ((i % per_long) * s.bits)) & mask);
    if (v >= s.merged.size()) {
      return Error::invalid_data("block index " + std::to_string(v) + " outside region palette");
    }
    if (s.merged[v] == MergedPalette::kAir) continue;
    f(s.base[0] + i % 16, s.base[1] + i / 256, s.base[2] + (i / 16) % 16, s.merged[v]);
  }
  return ok();
}

// The plan of one list element, or none when it is skipped.
Result<std::optional<SectionPlan>> plan_section(const Nbt& element, MergedPalette& palette) {
  const auto* c = element.get<Nbt::Compound>();
  if (!c || c->entries.empty()) return std::optional<SectionPlan>();
  SectionPlan plan;
  const char* const keys[] = {"X", "Y", "Z"};
  for (size_t a = 0; a < 3; ++a) {
    const Nbt* v = element.find(keys[a]);
    plan.base[a] = int64_t{v ? v->as_int().value_or(0) : 0} * 16;
  }
  const Nbt* states = element.find("BlockStates");
  if (!states) return std::optional<SectionPlan>();
  const auto* sc = states->get<Nbt::Compound>();
  const Nbt* list = sc && !sc->entries.empty() ? states->find("palette") : nullptr;
  const auto* entries = list ? list->get<Nbt::List>() : nullptr;
  if (!entries) return Error::invalid_data("region without palette");
  if (entries->items.empty()) return std::optional<SectionPlan>();
  QRN_TRY(plan.merged, palette.map_region(*entries));
  const Nbt* data = states->find("data");
  plan.longs = data ? data->get<Nbt::LongArray>() : nullptr;
  if (!plan.longs) return Error::invalid_data("region without data");
  plan.bits = blueprint_bits(plan.merged.size());
  return std::optional<SectionPlan>(std::move(plan));
}

Result<core::Schematic> read_sections(const Nbt& root, uint64_t max_bytes) {
  const Nbt* region = root.find("BlockRegion");
  const auto* list = region ? region->get<Nbt::List>() : nullptr;
  if (!list) return Error::invalid_data("missing BlockRegion list");
  MergedPalette palette;
  CellBox box;
  std::vector<SectionPlan> plans;
  for (const Nbt& element : list->items) {
    QRN_TRY(std::optional<SectionPlan> plan, plan_section(element, palette));
    if (!plan) continue;
    QRN_CHECK(walk_section(*plan, [&](int64_t x, int64_t y, int64_t z, uint32_t) { box.add(x, y, z); }));
    plans.push_back(std::move(*plan));
  }
  if (!box.any) return Error::invalid_data("blueprint has no blocks");
  QRN_TRY(core::Schematic out, empty_volume(palette.take_names(), box, "blueprint", max_bytes));
  for (const SectionPlan& plan : plans) {
    const Status again = walk_section(
        plan, [&](int64_t x, int64_t y, int64_t z, uint32_t index) { put_cell(out, box, x, y, z, index); });
    assert(again.has_value() && "a section that was walked once walks again");
    (void)again;
  }
  return out;
}

// ---- writing ----

int64_t floor_div16(int64_t v) { return v >= 0 ? v / 16 : -((-v + 15) / 16); }

// The sections of a schematic placed with its origin at world (0, 0, 0), as NBT compounds.
class SectionWriter {
 public:
  explicit SectionWriter(const core::Schematic& s) : s_(s) {
    // Indices naming the same block state share one section entry: the first index of the name.
    const size_t known = std::min(s.air_mask.size(), s.palette.size());
    first_of_name_.resize(known);
    std::unordered_map<std::string_view, uint32_t> first;
    for (size_t v = 0; v < known; ++v) {
      first_of_name_[v] = first.emplace(s.palette[v], static_cast<uint32_t>(v)).first->second;
    }
    section_index_.assign(known, 0);
  }

  // The compound of section (sx, sy, sz), or none when it holds no block.
  std::optional<Tag> section(int64_t sx, int64_t sy, int64_t sz) {
    std::vector<uint32_t> values(kSectionCells, 0);
    std::vector<std::string_view> names{"minecraft:void_air"};
    for (const uint32_t v : touched_) section_index_[v] = 0;
    touched_.clear();
    for (int i = 0; i < kSectionCells; ++i) {
      const int64_t x = sx * 16 + i % 16 + s_.origin[0];
      const int64_t y = sy * 16 + i / 256 + s_.origin[1];
      const int64_t z = sz * 16 + (i / 16) % 16 + s_.origin[2];
      if (x < 0 || y < 0 || z < 0 || x >= s_.size[0] || y >= s_.size[1] || z >= s_.size[2]) continue;
      const uint16_t v = s_.blocks[s_.index(static_cast<size_t>(x), static_cast<size_t>(y), static_cast<size_t>(z))];
      if (v >= first_of_name_.size() || s_.air_mask[v]) continue;
      const uint32_t key = first_of_name_[v];
      if (section_index_[key] == 0) {
        section_index_[key] = static_cast<uint32_t>(names.size());
        names.push_back(s_.palette[key]);
        touched_.push_back(key);
      }
      values[static_cast<size_t>(i)] = section_index_[key];
      ++block_count_;
    }
    if (names.size() == 1) return std::nullopt;
    const uint32_t bits = blueprint_bits(names.size());
    const uint32_t per_long = 64 / bits;
    std::vector<int64_t> longs((kSectionCells + per_long - 1) / per_long, 0);
    for (int i = 0; i < kSectionCells; ++i) {
      const auto word = static_cast<size_t>(i) / per_long;
      longs[word] = static_cast<int64_t>(static_cast<uint64_t>(longs[word]) |
                                         uint64_t{values[static_cast<size_t>(i)]} << ((i % per_long) * bits));
    }
    std::vector<Tag> palette;
    palette.reserve(names.size());
    for (std::string_view name : names) palette.push_back(palette_entry(name));
    Tag states = Tag::make_compound();
    states.add("palette", Tag::make_list(anvil::TagType::Compound, std::move(palette)));
    states.add("data", Tag::make_long_array(std::move(longs)));
    Tag out = Tag::make_compound();
    out.add("X", Tag::make_int(static_cast<int32_t>(sx)));
    out.add("Y", Tag::make_int(static_cast<int32_t>(sy)));
    out.add("Z", Tag::make_int(static_cast<int32_t>(sz)));
    out.add("BlockStates", std::move(states));
    return out;
  }

  int32_t block_count() const { return static_cast<int32_t>(block_count_); }

 private:
  const core::Schematic& s_;
  std::vector<uint32_t> first_of_name_;
  std::vector<uint32_t> section_index_;  // by first index of a name; 0 while not in the section
  std::vector<uint32_t> touched_;
  uint64_t block_count_ = 0;
};

// The gzip-compressed block data and the number of blocks in it.
Result<std::pair<Bytes, int32_t>> block_data(const core::Schematic& s) {
  std::array<int64_t, 3> lo{}, hi{};
  for (size_t a = 0; a < 3; ++a) {
    if (s.size[a] == 0) return Error::invalid_data(std::string(kNothingToExport));
    lo[a] = floor_div16(-int64_t{s.origin[a]});
    hi[a] = floor_div16(int64_t{s.size[a]} - 1 - s.origin[a]);
  }
  SectionWriter writer(s);
  std::vector<Tag> sections;
  for (int64_t sy = lo[1]; sy <= hi[1]; ++sy) {
    for (int64_t sz = lo[2]; sz <= hi[2]; ++sz) {
      for (int64_t sx = lo[0]; sx <= hi[0]; ++sx) {
        if (std::optional<Tag> section = writer.section(sx, sy, sz)) sections.push_back(std::move(*section));
      }
    }
  }
  if (sections.empty()) return Error::invalid_data(std::string(kNothingToExport));
  Tag root = Tag::make_compound();
  root.add("BlockRegion", Tag::make_list(anvil::TagType::Compound, std::move(sections)));
  QRN_TRY(Bytes document, encode_root(root));
  QRN_TRY(Bytes packed, gzip_document(document, "compressing blueprint blocks", "finishing gzip stream"));
  return std::pair<Bytes, int32_t>(std::move(packed), writer.block_count());
}

}  // namespace

uint32_t blueprint_bits(size_t n) {
  if (n <= 16) return 4;
  return static_cast<uint32_t>(std::bit_width(static_cast<uint64_t>(n - 1)));
}

Result<core::Schematic> load_blueprint_bytes(ByteSpan bytes, uint64_t max_bytes) {
  QRN_TRY(ByteSpan packed, block_data_of(bytes));
  const auto cap = static_cast<size_t>(std::min<uint64_t>(max_bytes, std::numeric_limits<size_t>::max()));
  QRN_TRY(Bytes raw, anvil::inflate_stream(packed, cap, true).context("decompressing blueprint block data"));
  QRN_TRY(Nbt root, decode_nbt(raw).context("decoding blueprint NBT"));
  Bytes().swap(raw);
  return read_sections(root, max_bytes);
}

Result<core::Schematic> load_blueprint(const std::filesystem::path& path, uint64_t max_bytes) {
  QRN_TRY(Bytes bytes, read_schematic_file(path, max_bytes));
  return load_blueprint_bytes(bytes, max_bytes);
}

Result<Bytes> save_blueprint_bytes(const core::Schematic& schematic, std::string_view name,
                                   std::optional<ByteSpan> thumbnail) {
  QRN_TRY(auto blocks, block_data(schematic));
  Bytes placeholder;
  if (!thumbnail || thumbnail->empty()) {
    QRN_TRY(placeholder, generate_thumbnail_png());
    thumbnail = ByteSpan(placeholder);
  }
  Tag header = Tag::make_compound();
  header.add("Name", Tag::make_string(std::string(name)));
  header.add("Author", Tag::make_string("Quarrend"));
  header.add("Version", Tag::make_int(1));
  header.add("BlockCount", Tag::make_int(blocks.second));
  header.add("ContainsAir", Tag::make_byte(0));
  QRN_TRY(Bytes head, encode_root(header));
  const auto length = [](size_t n) -> Result<uint32_t> {
    if (n > std::numeric_limits<uint32_t>::max()) return Error::invalid_data("a blueprint part of more than 4 GiB");
    return static_cast<uint32_t>(n);
  };
  QRN_TRY(uint32_t thumbnail_length, length(thumbnail->size()));
  QRN_TRY(uint32_t data_length, length(blocks.first.size()));
  Bytes out(kBlueprintMagic, kBlueprintMagic + 4);
  out.reserve(16 + head.size() + thumbnail->size() + blocks.first.size());
  put_be32(out, static_cast<uint32_t>(head.size()));
  out.insert(out.end(), head.begin(), head.end());
  put_be32(out, thumbnail_length);
  out.insert(out.end(), thumbnail->begin(), thumbnail->end());
  put_be32(out, data_length);
  out.insert(out.end(), blocks.first.begin(), blocks.first.end());
  return out;
}

Status save_blueprint_with_thumbnail(const core::Schematic& schematic, const std::filesystem::path& path,
                                     std::optional<ByteSpan> thumbnail) {
  QRN_TRY(Bytes file, save_blueprint_bytes(schematic, file_stem_or(path, "schematic"), thumbnail));
  return write_schematic_file(path, file);
}

std::optional<Bytes> read_thumbnail_bytes(ByteSpan bytes) {
  if (!has_magic(bytes)) return std::nullopt;
  const uint64_t h = read_be32(bytes, 4);
  if (bytes.size() < 12 + h) return std::nullopt;
  const uint64_t p = read_be32(bytes, 8 + h);
  if (p == 0 || bytes.size() < 12 + h + p) return std::nullopt;
  const auto start = bytes.begin() + static_cast<ptrdiff_t>(12 + h);
  return Bytes(start, start + static_cast<ptrdiff_t>(p));
}

Result<Bytes> generate_thumbnail_png() {
  constexpr uint32_t kSide = 16;
  const Bytes grey(kSide * kSide * 3, 128);
  return io::image::encode_png_rgb8(kSide, kSide, grey).context("encoding placeholder thumbnail");
}

Bytes flip_rgba_rows(uint32_t width, uint32_t height, ByteSpan rgba) {
  if (width == 0 || height == 0) return {};
  const uint64_t row = uint64_t{width} * 4;
  const uint64_t need = row * height;
  if (rgba.size() < need) return Bytes(rgba.begin(), rgba.end());
  Bytes out;
  out.reserve(static_cast<size_t>(need));
  for (uint64_t y = height; y-- > 0;) {
    const auto start = rgba.begin() + static_cast<ptrdiff_t>(y * row);
    out.insert(out.end(), start, start + static_cast<ptrdiff_t>(row));
  }
  return out;
}

}  // namespace quarrend::io::schems
