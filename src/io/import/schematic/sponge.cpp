#include "io/import/schematic/sponge.hpp"

#include <algorithm>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace quarrend::io::schems {
namespace {

constexpr int32_t kDataVersion = 3953;
constexpr int32_t kLargestIndex = 65535;

// A size entry: a Short read as unsigned, or an Int within the Short range by its low 16 bits.
std::optional<uint16_t> dimension(const Nbt* v) {
  if (!v) return std::nullopt;
  if (const auto* s = v->get<int16_t>()) return static_cast<uint16_t>(*s);
  if (const auto* i = v->get<int32_t>(); i && *i >= -32768 && *i <= 32767) return static_cast<uint16_t>(*i & 0xFFFF);
  return std::nullopt;
}

bool filled_compound(const Nbt* v) {
  const auto* c = v ? v->get<Nbt::Compound>() : nullptr;
  return c && !c->entries.empty();
}

// Names by index from a name -> index compound; positions no entry names stay empty (not air).
Result<std::vector<std::string>> read_palette(const Nbt::Compound& palette) {
  const auto invalid = [&] {
    return Error::invalid_data("invalid palette (" + std::to_string(palette.entries.size()) + " entries)");
  };
  std::optional<int32_t> largest;
  for (const auto& entry : palette.entries) {
    if (const std::optional<int32_t> v = entry.second.as_int()) largest = std::max(largest.value_or(*v), *v);
  }
  if (!largest || *largest < 0 || *largest > kLargestIndex) return invalid();
  std::vector<std::string> names(static_cast<size_t>(*largest) + 1);
  for (const auto& [name, value] : palette.entries) {
    const std::optional<int32_t> v = value.as_int();
    if (v && *v >= 0) names[static_cast<size_t>(*v)] = name;
  }
  return names;
}

// The first `count` LEB128 values of the data, each at most `largest`; later bytes are ignored.
Result<std::vector<uint16_t>> read_block_data(const Nbt::ByteArray& data, uint64_t count, uint32_t largest,
                                              const std::array<uint16_t, 3>& size) {
  std::vector<uint16_t> blocks;
  // A declared volume never reserves more than the data could hold (one byte per value at least).
  blocks.reserve(static_cast<size_t>(std::min<uint64_t>(count, data.size())));
  size_t at = 0;
  while (blocks.size() < count && at < data.size()) {
    uint32_t value = 0;
    for (int shift = 0;; shift += 7) {
      if (at == data.size()) return Error::invalid_data("truncated BlockData varint");
      const auto byte = static_cast<uint8_t>(data[at++]);
      if (shift == 28 && (byte & 0x80) != 0) return Error::invalid_data("BlockData varint too large");
      value |= static_cast<uint32_t>(byte & 0x7F) << shift;
      if ((byte & 0x80) == 0) break;
    }
    if (value > largest) return Error::invalid_data("block index " + std::to_string(value) + " outside palette");
    blocks.push_back(static_cast<uint16_t>(value));
  }
  if (blocks.size() < count) {
    return Error::invalid_data("BlockData has " + std::to_string(blocks.size()) + " blocks, expected " +
                               std::to_string(count) + " (" + std::to_string(size[0]) + "x" + std::to_string(size[1]) +
                               "x" + std::to_string(size[2]) + ")");
  }
  return blocks;
}

// The MCEdit (Alpha) layout: "Blocks" a byte array of numeric ids, or a "Materials" text, where a
// Sponge schematic keeps a palette of block-state names.
bool legacy_numeric(const Nbt& container) {
  const Nbt* blocks = container.find("Blocks");
  if (blocks && blocks->get<Nbt::ByteArray>()) return true;
  const Nbt* materials = container.find("Materials");
  return materials && materials->get<std::string>() && !container.find("Palette");
}

Result<core::Schematic> read_container(const Nbt& root) {
  const Nbt* wrapped = root.find("Schematic");
  const Nbt& container = wrapped ? *wrapped : root;
  if (!filled_compound(&container)) return Error::invalid_data("missing Width tag");
  std::array<uint16_t, 3> size{};
  const char* const axes[] = {"Width", "Height", "Length"};
  for (size_t a = 0; a < 3; ++a) {
    const std::optional<uint16_t> d = dimension(container.find(axes[a]));
    if (!d) return Error::invalid_data(std::string("missing ") + axes[a] + " tag");
    size[a] = *d;
  }
  if (legacy_numeric(container)) {
    return Error(ErrorKind::Unsupported,
                 "MCEdit schematic (.schematic): it has no block palette, only numeric block ids of Minecraft "
                 "before 1.13 in \"Blocks\" and \"Data\", which name no block; save it as a Sponge .schem "
                 "(version 2 or 3) in an editor that converts them");
  }
  const Nbt* palette = nullptr;
  const Nbt* data = nullptr;
  if (const Nbt* blocks = container.find("Blocks")) {
    if (!filled_compound(blocks)) return Error::invalid_data("missing block palette");
    palette = blocks->find("Palette");
    data = blocks->find("Data");
  } else {
    palette = container.find("Palette");
    data = container.find("BlockData");
  }
  const auto* pc = palette ? palette->get<Nbt::Compound>() : nullptr;
  if (!pc) return Error::invalid_data("missing block palette");
  const auto* bytes = data ? data->get<Nbt::ByteArray>() : nullptr;
  if (!bytes) return Error::invalid_data("missing block data");

  core::Schematic out;
  QRN_TRY(out.palette, read_palette(*pc));
  const uint64_t count = uint64_t{size[0]} * size[1] * size[2];
  QRN_TRY(out.blocks, read_block_data(*bytes, count, static_cast<uint32_t>(out.palette.size() - 1), size));
  out.air_mask = core::schematic::compute_air_mask(out.palette);
  out.size = size;
  out.origin = {size[0] / 2, 0, size[2] / 2};
  return out;
}

// ---- writing ----

void put_u16(Bytes& out, uint16_t v) {
  out.push_back(static_cast<uint8_t>(v >> 8));
  out.push_back(static_cast<uint8_t>(v));
}

void put_i32(Bytes& out, int32_t v) {
  const auto u = static_cast<uint32_t>(v);
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(u >> s));
}

// A tag's id and name; the names written here are the format's own, all short ASCII.
void put_name(Bytes& out, anvil::TagType type, std::string_view name) {
  out.push_back(static_cast<uint8_t>(type));
  put_u16(out, static_cast<uint16_t>(name.size()));
  out.insert(out.end(), name.begin(), name.end());
}

void put_varint(Bytes& out, uint32_t v) {
  while (v >= 0x80) {
    out.push_back(static_cast<uint8_t>(v | 0x80));
    v >>= 7;
  }
  out.push_back(static_cast<uint8_t>(v));
}

// The palette to write (one index per distinct name) and every stored index's new index.
struct WrittenPalette {
  std::vector<std::string_view> names;
  std::vector<uint16_t> remap;
};

WrittenPalette distinct_names(const std::vector<std::string>& palette) {
  WrittenPalette out;
  out.remap.reserve(palette.size());
  std::unordered_map<std::string_view, uint16_t> first;
  for (const std::string& name : palette) {
    const auto [it, added] = first.emplace(name, static_cast<uint16_t>(out.names.size()));
    if (added) out.names.push_back(name);
    out.remap.push_back(it->second);
  }
  return out;
}

}  // namespace

Result<core::Schematic> load_schematic_bytes(Bytes bytes, uint64_t max_bytes) {
  QRN_TRY(Bytes raw, gunzip_if_gzip(std::move(bytes), max_bytes).context("decompressing gzip"));
  QRN_TRY(Nbt root, decode_nbt(raw).context("decoding NBT"));
  Bytes().swap(raw);  // the tree holds what is needed
  return read_container(root);
}

Result<core::Schematic> load_schematic(const std::filesystem::path& path, uint64_t max_bytes) {
  QRN_TRY(Bytes bytes, read_schematic_file(path, max_bytes));
  return load_schematic_bytes(std::move(bytes), max_bytes);
}

Result<Bytes> sponge_document(const core::Schematic& schematic) {
  const WrittenPalette palette = distinct_names(schematic.palette);
  Bytes out;
  put_name(out, anvil::TagType::Compound, "Schematic");
  put_name(out, anvil::TagType::Int, "Version");
  put_i32(out, 2);
  put_name(out, anvil::TagType::Int, "DataVersion");
  put_i32(out, kDataVersion);
  const char* const axes[] = {"Width", "Height", "Length"};
  for (size_t a = 0; a < 3; ++a) {
    put_name(out, anvil::TagType::Short, axes[a]);
    put_u16(out, schematic.size[a]);
  }
  put_name(out, anvil::TagType::Compound, "Palette");
  for (size_t i = 0; i < palette.names.size(); ++i) {
    const std::string_view name = palette.names[i];
    // A longer name's length would not fit its 16 bits: the file would read as garbage.
    if (name.size() > anvil::kMaxNbtStringBytes) {
      return Error::invalid_data("a palette name of " + std::to_string(name.size()) + " bytes is longer than the " +
                                 std::to_string(anvil::kMaxNbtStringBytes) + " an NBT string can hold");
    }
    put_name(out, anvil::TagType::Int, name);
    put_i32(out, static_cast<int32_t>(i));
  }
  out.push_back(0);
  Bytes data;
  data.reserve(schematic.blocks.size());
  for (const uint16_t v : schematic.blocks) put_varint(data, v < palette.remap.size() ? palette.remap[v] : v);
  if (data.size() > static_cast<size_t>(std::numeric_limits<int32_t>::max())) {
    return Error::invalid_data("block data of " + std::to_string(data.size()) + " bytes is more than a file can hold");
  }
  put_name(out, anvil::TagType::ByteArray, "BlockData");
  put_i32(out, static_cast<int32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  out.push_back(0);
  return out;
}

Status save_schematic(const core::Schematic& schematic, const std::filesystem::path& path) {
  QRN_TRY(Bytes document, sponge_document(schematic));
  QRN_TRY(Bytes packed, gzip_document(document, {}, {}));
  return write_schematic_file(path, packed);
}

}  // namespace quarrend::io::schems
