/*
 * Finds the table row whose version range holds a parsed text and answers every property from that
 * row. The row number is the family, so an object stores nothing else, and each getter is a plain
 * index into the table. A readable version that lies in no range gives none, just like an
 * unreadable one.
 */
#include "core/worldgen/target_version.hpp"

#include <limits>

#include "core/text/unicode_space.hpp"

namespace quarrend::core::worldgen {
namespace {

struct Row {
  std::string_view label;
  std::string_view version_name;
  uint32_t data_version;
  uint32_t pack_format;
  VersionTriple min_version;
  std::optional<VersionTriple> max_version;
  bool dimension_folders;
  uint8_t compression;
};

// Rows must stay in the order of the Family enumerators, because lookup and getters convert
// between the two without a check. Both ends of a range are inclusive.
constexpr std::array<Row, TargetVersion::kCount> kRows{{
    {"1.19 - 1.20.4", "1.20.1", 3465, 15, {1, 19, 0}, VersionTriple{1, 20, 4}, false, kCompressionZlib},
    {"1.20.5 - 1.21.11", "1.20.5", 3837, 41, {1, 20, 5}, VersionTriple{1, 21, 11}, false, kCompressionLz4},
    {"26.1+", "26.1", 4786, 101, {26, 1, 0}, std::nullopt, true, kCompressionLz4},
}};

// One piece of a version: an optional "+", then one or more decimal digits, at most 2^32 - 1.
std::optional<uint32_t> parse_piece(std::string_view p) {
  if (!p.empty() && p.front() == '+') p.remove_prefix(1);
  if (p.empty()) return std::nullopt;
  uint64_t v = 0;
  for (char c : p) {
    if (c < '0' || c > '9') return std::nullopt;
    v = v * 10 + static_cast<uint64_t>(c - '0');
    // Checking after each digit keeps `v` below 2^32, so the next multiplication cannot overflow
    // 64 bits however long the text is.
    if (v > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  }
  return static_cast<uint32_t>(v);
}

}  // namespace

std::optional<TargetVersion> TargetVersion::from_version_str(std::string_view text) {
  text = core::trim_unicode_space(text);

  VersionTriple v{0, 0, 0};
  for (size_t piece = 0; piece < 3; ++piece) {
    const size_t dot = text.find('.');
    const auto value = parse_piece(text.substr(0, dot));
    if (!value) return std::nullopt;
    v[piece] = *value;
    if (dot == std::string_view::npos) break;
    // After "1." the rest is empty, so the next round fails on an empty piece.
    text.remove_prefix(dot + 1);
    // A dot after the third piece starts what is ignored.
  }
  for (size_t i = 0; i < kRows.size(); ++i) {
    const Row& row = kRows[i];
    // Pieces compare as numbers from left to right: "1.20" becomes {1, 20, 0} and fits the first
    // row, "1.20.5" the second, while "1.22" lies above {1, 21, 11} and below {26, 1, 0} and fits
    // none.
    if (row.min_version <= v && (!row.max_version || v <= *row.max_version)) {
      return TargetVersion(static_cast<Family>(i));
    }
  }
  return std::nullopt;
}

std::string_view TargetVersion::label() const { return kRows[family_].label; }
std::string_view TargetVersion::version_name() const { return kRows[family_].version_name; }
uint32_t TargetVersion::data_version() const { return kRows[family_].data_version; }
uint32_t TargetVersion::pack_format() const { return kRows[family_].pack_format; }
VersionTriple TargetVersion::min_version() const { return kRows[family_].min_version; }
std::optional<VersionTriple> TargetVersion::max_version() const { return kRows[family_].max_version; }
bool TargetVersion::dimension_folders() const { return kRows[family_].dimension_folders; }
uint8_t TargetVersion::compression() const { return kRows[family_].compression; }

}  // namespace quarrend::core::worldgen
