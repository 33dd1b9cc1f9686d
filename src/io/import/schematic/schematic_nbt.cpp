#include "io/import/schematic/schematic_nbt.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include "core/platform/file.hpp"
#include "core/store/plane_storage.hpp"
#include "core/text/unicode_space.hpp"
#include "core/text/utf8.hpp"
#include "io/anvil/chunk_compression.hpp"

namespace quarrend::io::schems {

// ---- NBT reading ------------------------------------------------------------------------------

anvil::NbtReadLimits schematic_nbt_limits() {
  anvil::NbtReadLimits limits;
  limits.replace_invalid_utf8 = true;
  limits.ignore_trailing_bytes = true;
  limits.lenient_counts = true;
  limits.reserve_cap = 4096;
  limits.replace_repeated_names = true;
  limits.plain_messages = true;
  return limits;
}

Result<Nbt> decode_nbt(ByteSpan bytes) {
  if (bytes.empty()) return Error::invalid_data("truncated NBT data");
  if (bytes[0] != static_cast<uint8_t>(anvil::TagType::Compound)) {
    return Error::invalid_data("NBT root is not a compound (tag " + std::to_string(bytes[0]) + ")");
  }
  QRN_TRY(anvil::NamedNbt root, anvil::read_nbt(bytes, schematic_nbt_limits()));
  return std::move(root.value);
}

// ---- block states -----------------------------------------------------------------------------

Result<std::string> block_state_string(const Nbt& entry) {
  const auto* c = entry.get<Nbt::Compound>();
  const Nbt* name = c && !c->entries.empty() ? entry.find("Name") : nullptr;
  const auto* text = name ? name->get<std::string>() : nullptr;
  if (!text) return Error::invalid_data("palette entry without Name");
  const Nbt* props = entry.find("Properties");
  const auto* pc = props ? props->get<Nbt::Compound>() : nullptr;
  if (!pc || pc->entries.empty()) return *text;
  std::vector<std::pair<std::string_view, std::string_view>> pairs;
  pairs.reserve(pc->entries.size());
  for (const auto& [key, value] : pc->entries) {
    const auto* v = value.get<std::string>();
    pairs.emplace_back(key, v ? std::string_view(*v) : std::string_view());
  }
  std::sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::string out = *text + "[";
  for (size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += ',';
    out.append(pairs[i].first).append("=").append(pairs[i].second);
  }
  out += ']';
  return out;
}

Tag palette_entry(std::string_view name) {
  std::string_view base = name;
  std::string_view props;
  const size_t open = name.find('[');
  const size_t close = name.rfind(']');
  if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
    base = name.substr(0, open);
    props = name.substr(open + 1, close - open - 1);
  }
  Tag entry = Tag::make_compound();
  entry.add("Name", Tag::make_string(std::string(base)));
  Tag properties = Tag::make_compound();
  bool any = false;
  for (size_t at = 0;;) {
    const size_t comma = props.find(',', at);
    const std::string_view piece = core::trim_unicode_space(props.substr(at, comma - at));
    if (!piece.empty()) {
      const size_t eq = piece.find('=');
      const std::string_view key = core::trim_unicode_space(piece.substr(0, eq));
      const std::string_view value = eq == std::string_view::npos ? std::string_view()
                                                                  : core::trim_unicode_space(piece.substr(eq + 1));
      properties.add(key, Tag::make_string(std::string(value)));
      any = true;
    }
    if (comma == std::string_view::npos) break;
    at = comma + 1;
  }
  if (any) entry.add("Properties", std::move(properties));
  return entry;
}

// ---- files and compression ----------------------------------------------------------------------

uint64_t memory_budget() { return core::planes::usable_bytes(core::planes::ram_status()); }

Result<Bytes> gunzip_if_gzip(Bytes bytes, uint64_t max_bytes) {
  if (bytes.size() < 2 || bytes[0] != 0x1F || bytes[1] != 0x8B) return bytes;
  const auto cap = static_cast<size_t>(std::min<uint64_t>(max_bytes, std::numeric_limits<size_t>::max()));
  return anvil::inflate_stream(bytes, cap, true);
}

Status write_payload(Bytes& buffer, const Tag& tag) { return anvil::write_tag_content(buffer, tag); }

Result<Bytes> encode_root(const Tag& tag) {
  Bytes out;
  QRN_CHECK(anvil::write_named_tag(out, "", tag));
  return out;
}

Result<Bytes> gzip_document(ByteSpan document, std::string_view feed_context, std::string_view finish_context) {
  anvil::GzipStage stage = anvil::GzipStage::Feed;
  Result<Bytes> packed = anvil::gzip_stream(document, 6, &stage);
  if (packed) return packed;
  const std::string_view context = stage == anvil::GzipStage::Feed ? feed_context : finish_context;
  if (context.empty()) return packed;
  return std::move(packed).context(std::string(context));
}

Result<Bytes> read_schematic_file(const std::filesystem::path& path, uint64_t max_bytes) {
  const auto read = [&]() -> Result<Bytes> {
    QRN_TRY(core::File f, core::File::open_regular(path));
    QRN_TRY(uint64_t n, f.size());
    if (n > max_bytes) {
      return Error(ErrorKind::OutOfMemory,
                   "the file has " + std::to_string(n) + " bytes, more than the " + std::to_string(max_bytes) +
                       " that memory allows");
    }
    Bytes out(static_cast<size_t>(n));
    QRN_CHECK(f.read_at(0, out.data(), out.size()));
    return out;
  };
  return read().with_context([&] { return "reading " + path.string(); });
}

Status write_schematic_file(const std::filesystem::path& path, ByteSpan bytes) {
  return core::write_file_atomic(path, bytes).with_context([&] { return "writing " + path.string(); });
}

std::string file_stem_or(const std::filesystem::path& path, std::string_view fallback) {
  const std::string stem = path.stem().string();
  return utf8::is_valid(stem) ? stem : std::string(fallback);
}

// ---- merged volumes -----------------------------------------------------------------------------

MergedPalette::MergedPalette() : names_{"minecraft:air"} { index_.emplace(names_[0], 0); }

Result<std::vector<uint32_t>> MergedPalette::map_region(const Nbt::List& palette) {
  constexpr size_t kMaxNames = size_t{1} << 16;
  std::vector<uint32_t> out;
  out.reserve(palette.items.size());
  for (const Nbt& entry : palette.items) {
    QRN_TRY(std::string name, block_state_string(entry));
    if (core::schematic::is_air_name(name)) {
      out.push_back(kAir);
      continue;
    }
    const auto [it, added] = index_.emplace(name, static_cast<uint32_t>(names_.size()));
    if (added) {
      if (names_.size() == kMaxNames) {
        return Error::invalid_data("palette too large (" + std::to_string(names_.size() + 1) + " names)");
      }
      names_.push_back(std::move(name));
    }
    out.push_back(it->second);
  }
  return out;
}

void CellBox::add(int64_t x, int64_t y, int64_t z) {
  const std::array<int64_t, 3> p{x, y, z};
  for (size_t a = 0; a < 3; ++a) {
    min[a] = any ? std::min(min[a], p[a]) : p[a];
    max[a] = any ? std::max(max[a], p[a]) : p[a];
  }
  any = true;
}

std::array<uint64_t, 3> CellBox::size() const {
  std::array<uint64_t, 3> s{};
  for (size_t a = 0; a < 3; ++a) s[a] = static_cast<uint64_t>(max[a] - min[a]) + 1;
  return s;
}

Result<core::Schematic> empty_volume(std::vector<std::string> palette, const CellBox& box, std::string_view kind,
                                     uint64_t max_bytes) {
  const std::array<uint64_t, 3> s = box.size();
  const auto too_large = [&] {
    return Error::invalid_data(std::string(kind) + " too large (" + std::to_string(s[0]) + "x" + std::to_string(s[1]) +
                               "x" + std::to_string(s[2]) + ")");
  };
  constexpr uint64_t kSide = 65536;
  if (s[0] >= kSide || s[1] >= kSide || s[2] >= kSide) return too_large();
  // Sides below 2^16 keep the product of three below 2^48: no overflow.
  const uint64_t cells = s[0] * s[1] * s[2];
  if (cells > max_bytes / 2) return too_large();
  core::Schematic out;
  out.blocks.assign(static_cast<size_t>(cells), 0);
  out.air_mask = core::schematic::compute_air_mask(palette);
  out.palette = std::move(palette);
  out.size = {static_cast<uint16_t>(s[0]), static_cast<uint16_t>(s[1]), static_cast<uint16_t>(s[2])};
  out.origin = {static_cast<int32_t>(s[0] / 2), 0, static_cast<int32_t>(s[2] / 2)};
  return out;
}

}  // namespace quarrend::io::schems
