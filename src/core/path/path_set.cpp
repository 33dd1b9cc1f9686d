/*
 * Builds normalised riverbed profiles and converts them to and from JSON. Reading parses a plain
 * list of points and passes it through make, so loaded profiles obey the same rules as built ones.
 */
#include "core/path/path_set.hpp"
#include "core/codec/record_json_define.hpp"

#include <algorithm>
#include <cmath>

// The JSON codecs of the records declared beside this file, compiled here once.
QRN_JSON_COMPILED_ONCE(quarrend::core::PathSet);

namespace quarrend::core {

RiverProfile RiverProfile::make(std::span<const Point> input) {
  std::vector<Point> pts;
  pts.reserve(input.size());
  for (const Point& p : input) {
    // Non-finite values must go before the sort, because a NaN would break the ordering the
    // comparison relies on.
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) continue;
    pts.push_back({std::clamp(p[0], 0.0f, 1.0f), std::clamp(p[1], 0.0f, 1.0f)});
  }
  // default_profile calls make again, but with four valid, well-spaced points, so the recursion
  // stops there.
  if (pts.size() < 2) return default_profile();
  // Every x is finite and inside [0, 1] here, so ordinary comparison is a total order.
  std::stable_sort(pts.begin(), pts.end(), [](const Point& a, const Point& b) { return a[0] < b[0]; });

  std::vector<Point> kept;
  for (const Point& p : pts) {
    // The gap is measured from the last kept point: of x = 0, 0.01 and 0.03, the second is dropped
    // and the third stays.
    if (!kept.empty() && p[0] - kept.back()[0] < kMinSpacing) continue;
    kept.push_back(p);
    if (kept.size() == kMaxPoints) break;
  }
  if (kept.size() < 2) return default_profile();
  // The ends can move only outwards, so the order and the minimum spacing survive.
  kept.front() = {0.0f, 0.0f};
  kept.back() = {1.0f, 1.0f};

  RiverProfile out;
  std::copy(kept.begin(), kept.end(), out.points.begin());
  out.count = static_cast<uint8_t>(kept.size());
  return out;
}

void rec::Json<RiverProfile>::write(json::Writer& w, const RiverProfile& p) {
  w.begin_array();
  for (const RiverProfile::Point& pt : p.used()) Json<RiverProfile::Point>::write(w, pt);
  w.end_array();
}

json::Value rec::Json<RiverProfile>::to_value(const RiverProfile& p) {
  json::Array a;
  for (const RiverProfile::Point& pt : p.used()) a.push_back(Json<RiverProfile::Point>::to_value(pt));
  return json::Value(std::move(a));
}

Result<RiverProfile> rec::Json<RiverProfile>::read(json::Value&& v, const ReadContext& ctx) {
  QRN_TRY(std::vector<RiverProfile::Point> pts, Json<std::vector<RiverProfile::Point>>::read(std::move(v), ctx));
  return RiverProfile::make(pts);
}

}  // namespace quarrend::core
