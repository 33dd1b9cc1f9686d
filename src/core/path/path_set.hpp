// The drawn paths a project carries for its river and curve tools (`PathSet`): branches of control
// points with per-set defaults, among them the riverbed cross-section (`RiverProfile`). Plain
// values, described once for their JSON form (core/codec/record.hpp); member initialisers are the
// JSON defaults. Sampling, carving and editing live with the tools that use them.
//
// Pure values; safe to copy and read from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "core/codec/record.hpp"
#include "core/codec/record_json.hpp"

namespace quarrend::core {

// A riverbed cross-section: normalised distance from the centre line (0) to the bed's edge (1)
// against the height of the bed between its bottom (0) and the bank (1). Always built through
// `make`, so the first `count` points are sorted by x at least 0.02 apart, start at (0, 0), end at
// (1, 1), and the unused slots hold (0, 0).
struct RiverProfile {
  using Point = std::array<float, 2>;  // (x, y)
  static constexpr size_t kMaxPoints = 8;
  static constexpr float kMinSpacing = 0.02f;
  static constexpr std::array<Point, 4> kDefaultPoints = {{{0.0f, 0.0f}, {0.4f, 0.08f}, {0.75f, 0.55f}, {1.0f, 1.0f}}};

  std::array<Point, kMaxPoints> points{};
  uint8_t count = 0;

  // Normalises any list of points: non-finite ones dropped, coordinates clamped into [0, 1],
  // sorted by x (stable), points closer than 0.02 to the last kept one dropped, at most eight
  // kept, the ends forced to (0, 0) and (1, 1). Fewer than two points give the default profile.
  static RiverProfile make(std::span<const Point> input);
  static RiverProfile default_profile() { return make(kDefaultPoints); }

  std::span<const Point> used() const { return {points.data(), count}; }

  // The bed height between bottom (0) and bank (1) at normalised distance x from the centre line:
  // a monotone cubic through the points, flat at the centre, clamped into [0, 1]. Defined with the
  // carver that uses it (core/river/profile.cpp).
  float eval(float x) const;

  friend bool operator==(const RiverProfile&, const RiverProfile&) = default;
};

// One control point of a branch, in cell coordinates.
struct PathPoint {
  float x = 0.0f;
  float z = 0.0f;
  std::optional<float> width;                  // absent: the set's default width
  std::optional<float> depth;                  // absent: the set's default depth
  std::optional<std::array<float, 2>> tangent;  // handle offset (dx, dz); absent: automatic

  static constexpr std::string_view kRecordName = "PathPoint";
  template <class F>
  static void fields(F&& f) {
    f("x", &PathPoint::x, rec::required);
    f("z", &PathPoint::z, rec::required);
    // Optional values: a missing key reads as absent, but the array form must carry them.
    f("width", &PathPoint::width, rec::required);
    f("depth", &PathPoint::depth, rec::required);
    f("tangent", &PathPoint::tangent, rec::defaulted);
  }
  friend bool operator==(const PathPoint&, const PathPoint&) = default;
};

struct PathBranch {
  // (branch index, point index) of the point of another branch this one starts at.
  std::optional<std::array<uint64_t, 2>> anchor;
  std::vector<PathPoint> points;

  static constexpr std::string_view kRecordName = "PathBranch";
  template <class F>
  static void fields(F&& f) {
    f("anchor", &PathBranch::anchor, rec::defaulted);
    f("points", &PathBranch::points, rec::required);
  }
  friend bool operator==(const PathBranch&, const PathBranch&) = default;
};

struct PathDefaults {
  float width = 7.0f;
  float depth = 3.0f;
  RiverProfile profile = RiverProfile::default_profile();
  std::optional<float> water;  // water line as a fill fraction of the channel depth

  static constexpr std::string_view kRecordName = "PathDefaults";
  template <class F>
  static void fields(F&& f) {
    f("width", &PathDefaults::width, rec::required);
    f("depth", &PathDefaults::depth, rec::required);
    f("profile", &PathDefaults::profile, rec::defaulted);
    f("water", &PathDefaults::water, rec::defaulted);
  }
  friend bool operator==(const PathDefaults&, const PathDefaults&) = default;
};

// A default-constructed set is the default set: no branches, width 7.0, depth 3.0, the default
// profile, no water line.
struct PathSet {
  std::vector<PathBranch> branches;
  PathDefaults defaults;

  static constexpr std::string_view kRecordName = "PathSet";
  template <class F>
  static void fields(F&& f) {
    f("branches", &PathSet::branches, rec::defaulted);
    f("defaults", &PathSet::defaults, rec::defaulted);
  }
  friend bool operator==(const PathSet&, const PathSet&) = default;
};
template <>
inline constexpr bool rec::kCompiledOnce<PathSet> = true;

// A profile's JSON form: the array of its used points, each [x, y]; read back through
// RiverProfile::make, so any stored profile is normalised on load.
template <>
struct rec::Json<RiverProfile> {
  static void write(json::Writer& w, const RiverProfile& p);
  static json::Value to_value(const RiverProfile& p);
  [[nodiscard]] static Result<RiverProfile> read(json::Value&& v, const ReadContext& ctx);
};

}  // namespace quarrend::core
