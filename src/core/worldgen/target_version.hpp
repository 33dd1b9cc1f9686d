// The three families of Minecraft Java Edition versions a world can be written for, with every
// version-dependent value the exporter writes: the DataVersion of chunks, entity chunks and
// level.dat, the version name, the datapack format, the folder layout of region files and the
// region compression scheme. A version text (typed by the user, stored in the options, given on
// the command line) maps to its family with `from_version_str`.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace quarrend::core::worldgen {

// A version as (major, minor, patch), compared lexicographically.
using VersionTriple = std::array<uint32_t, 3>;

// Region compression scheme bytes.
inline constexpr uint8_t kCompressionZlib = 2;
inline constexpr uint8_t kCompressionLz4 = 4;

class TargetVersion {
 public:
  // The families in table order; the value is the row.
  enum Family : uint8_t { V1_19, V1_20_5, V26_1 };
  static constexpr size_t kCount = 3;

  constexpr TargetVersion(Family family) : family_(family) {}

  // The family whose version range holds the text, or none. The text is trimmed of Unicode white
  // space and read as up to three "."-separated decimal pieces (major, then minor and patch,
  // which default to 0); a piece may start with "+"; anything after the third piece is ignored.
  // An empty piece, a sign alone, a "-", any other character or a piece past 2^32 - 1 gives none.
  static std::optional<TargetVersion> from_version_str(std::string_view text);

  Family family() const { return family_; }
  size_t index() const { return family_; }

  // Shown in the export dialog, the command line and the export log ("1.19 - 1.20.4").
  std::string_view label() const;
  // The concrete version the world claims to be ("1.20.1"); also the version text stored.
  std::string_view version_name() const;
  uint32_t data_version() const;
  uint32_t pack_format() const;
  VersionTriple min_version() const;
  // None for the open-ended newest family.
  std::optional<VersionTriple> max_version() const;
  // Region and entity files below "dimensions/minecraft/overworld", and the level.dat form of the
  // newest family with world_gen_settings.dat beside it.
  bool dimension_folders() const;
  // kCompressionZlib or kCompressionLz4.
  uint8_t compression() const;

  bool operator==(const TargetVersion&) const = default;

 private:
  Family family_;
};

}  // namespace quarrend::core::worldgen
