/*
 * Clustering works on distinct colours, not pixels: kmeans folds the pixels into weighted Lab
 * points, seeds the centres, then alternates assign and update until nothing changes or
 * kMaxIterations is reached. quantize feeds it a picture rescaled to a fixed longer side. Mapping
 * colours back onto groups goes through nearest_group, which compares RGB bytes instead of Lab.
 * Grid sampling is separate: make computes the taps of each column and row once, and pixel only
 * combines them. Equal inputs give equal groups because the points are sorted, the generator is
 * seeded per call and ties are settled by index.
 */
#include "core/posterize/posterize.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <unordered_map>

#include <tbb/blocked_range.h>
#include <tbb/parallel_reduce.h>

#include "core/image/resize_triangle.hpp"

namespace quarrend::core::posterize {
namespace {

constexpr uint64_t kGolden = 0x9e3779b97f4a7c15ull;

// Small seeded generator local to one kmeans call, so concurrent calls share no state. Changing
// its arithmetic, or the number or order of draws, changes the groups an existing seed produces.
class SplitMix64 {
 public:
  explicit SplitMix64(uint64_t seed) : state_(seed ^ kGolden) {}
  // In [0, 1).
  double next() {
    state_ += kGolden;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    z = z ^ (z >> 31);
    // The top 53 bits fill a double's precision exactly, so the largest result is 1 - 2^-53 and
    // 1.0 is never returned.
    return static_cast<double>(z >> 11) * 0x1.0p-53;
  }

 private:
  uint64_t state_;
};

// Squared distance: enough for comparing, and the quantity k-means++ weights its draws by, so no
// root is taken.
double dist2(const color::Lab& a, const color::Lab& b) {
  const double dl = a.l - b.l, da = a.a - b.a, db = a.b - b.b;
  return dl * dl + da * da + db * db;
}

// Distinct colours in ascending key order (r << 16 | g << 8 | b), so the result never depends on
// the order in which the hash table visits them.
std::vector<Pt> distinct_points(std::span<const Color> pixels) {
  std::unordered_map<uint32_t, uint64_t> counts;
  counts.reserve(0x8000);
  // Packing makes one integer per colour, for example (1, 2, 3) becomes 0x010203, and the shifts
  // below undo it.
  for (const Color& c : pixels) ++counts[(uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | c[2]];
  std::vector<std::pair<uint32_t, uint64_t>> sorted(counts.begin(), counts.end());
  std::sort(sorted.begin(), sorted.end());
  std::vector<Pt> points;
  points.reserve(sorted.size());
  for (const auto& [key, count] : sorted) {
    points.push_back(Pt{color::srgb_to_lab(static_cast<uint8_t>(key >> 16), static_cast<uint8_t>(key >> 8),
                                           static_cast<uint8_t>(key)),
                        static_cast<double>(count)});
  }
  return points;
}

// Walks the points subtracting weight(i); the first at which the remainder reaches 0, else the last.
template <class Weight>
size_t draw_point(const std::vector<Pt>& points, double r, Weight&& weight) {
  for (size_t i = 0; i < points.size(); ++i) {
    r -= weight(i);
    if (r <= 0.0) return i;
  }
  // Reached when rounding leaves a small positive remainder after the last subtraction. The points
  // must not be empty, or this index would wrap around.
  return points.size() - 1;
}

// k-means++ seeding after the locked centres.
void seed_centres(const std::vector<Pt>& points, size_t k, SplitMix64& rng, std::vector<color::Lab>& centres) {
  // d holds each point's squared distance to its nearest centre so far. With weights 1, 2, 1 and
  // distances 0, 4, 9, the total is 17, so the second point is drawn with chance 8/17 and the
  // third with 9/17.
  const size_t n = points.size();
  std::vector<double> d(n, std::numeric_limits<double>::infinity());
  // Without locked colours there is no distance to weight by yet, so the first centre is drawn by
  // pixel count alone.
  if (centres.empty()) {
    double total = 0.0;
    for (const Pt& p : points) total += p.weight;
    size_t first = 0;
    if (total > 0.0) first = draw_point(points, rng.next() * total, [&](size_t i) { return points[i].weight; });
    centres.push_back(points[first].lab);
  }
  for (size_t i = 0; i < n; ++i) {
    for (const color::Lab& c : centres) d[i] = std::min(d[i], dist2(points[i].lab, c));
  }
  while (centres.size() < k) {
    double total = 0.0;
    for (size_t i = 0; i < n; ++i) total += points[i].weight * d[i];
    size_t chosen;
    if (total > 0.0) {
      chosen = draw_point(points, rng.next() * total, [&](size_t i) { return points[i].weight * d[i]; });
    } else {
      // With every point already on a centre the weighted draw has nothing to choose by, so the
      // pick is uniform; the modulo keeps the index in range.
      chosen = static_cast<size_t>(std::floor(rng.next() * static_cast<double>(n))) % n;
    }
    const color::Lab c = points[chosen].lab;
    centres.push_back(c);
    // Only the new centre can shorten a distance, so one comparison per point keeps d current.
    for (size_t i = 0; i < n; ++i) d[i] = std::min(d[i], dist2(points[i].lab, c));
  }
}

size_t nearest_centre(const color::Lab& p, const std::vector<color::Lab>& centres) {
  size_t best = 0;
  double best_d = dist2(p, centres[0]);
  for (size_t c = 1; c < centres.size(); ++c) {
    const double d = dist2(p, centres[c]);
    // Strictly less, so the lowest index wins a tie. Locked centres come first and therefore win
    // ties against the others.
    if (d < best_d) {
      best_d = d;
      best = c;
    }
  }
  return best;
}

// Assigns every point to its nearest centre; true when any point changed cluster. Parallel over
// points; the result does not depend on the split.
bool assign(const std::vector<Pt>& points, const std::vector<color::Lab>& centres, std::vector<size_t>& cluster) {
  return tbb::parallel_reduce(
      tbb::blocked_range<size_t>(0, points.size(), 4096), false,
      [&](const tbb::blocked_range<size_t>& r, bool changed) {
        for (size_t i = r.begin(); i < r.end(); ++i) {
          const size_t c = nearest_centre(points[i].lab, centres);
          // Compare before overwriting, or no change would ever be seen. Each index belongs to one
          // range, so the tasks write separate elements without locking.
          changed |= c != cluster[i];
          cluster[i] = c;
        }
        return changed;
      },
      [](bool a, bool b) { return a || b; });
}

// Moves every unlocked centre to its points' weighted mean, or an empty one to the point farthest
// from its own centre; true when an empty cluster moved.
bool update(const std::vector<Pt>& points, const std::vector<size_t>& cluster, size_t locked,
            std::vector<color::Lab>& centres) {
  const size_t k = centres.size();
  std::vector<double> weight(k, 0.0);
  std::vector<color::Lab> sum(k);
  for (size_t i = 0; i < points.size(); ++i) {
    const Pt& p = points[i];
    color::Lab& s = sum[cluster[i]];
    s.l += p.lab.l * p.weight;
    s.a += p.lab.a * p.weight;
    s.b += p.lab.b * p.weight;
    weight[cluster[i]] += p.weight;
  }
  bool moved = false;
  // Starting at locked leaves the locked centres untouched, though points assigned to them still
  // count in the sums above.
  for (size_t c = locked; c < k; ++c) {
    if (weight[c] > 0.0) {
      centres[c] = color::Lab{sum[c].l / weight[c], sum[c].a / weight[c], sum[c].b / weight[c]};
      continue;
    }
    // An empty cluster has no mean, and dividing by its zero weight would give NaN. It takes over
    // the worst-served point instead; on equal distances the later point wins.
    size_t far = 0;
    if (points.size() >= 2) {
      double far_d = -1.0;
      for (size_t i = 0; i < points.size(); ++i) {
        const double d = dist2(points[i].lab, centres[cluster[i]]);
        if (d >= far_d) {
          far_d = d;
          far = i;
        }
      }
    }
    centres[c] = points[far].lab;
    // The point still carries its old cluster index until the next assign, so the caller must run
    // another round.
    moved = true;
  }
  return moved;
}

}  // namespace

std::vector<ColorGroup> kmeans(std::span<const Color> pixels, size_t k, uint64_t seed, std::span<const Color> locked) {
  if (pixels.empty() || k == 0) return {};
  const std::vector<Pt> points = distinct_points(pixels);
  // Never more clusters than distinct colours: k = 20 on a picture of 8 colours gives 8. If locked
  // holds more colours than that, the surplus is ignored.
  const size_t clusters = std::min({k, points.size(), kMaxGroups});
  const size_t locked_count = std::min(locked.size(), clusters);

  std::vector<color::Lab> centres;
  for (size_t i = 0; i < locked_count; ++i) centres.push_back(color::srgb_to_lab(locked[i]));
  SplitMix64 rng(seed);
  if (centres.size() < clusters) seed_centres(points, clusters, rng, centres);

  std::vector<size_t> cluster(points.size(), 0);
  for (int iteration = 0; iteration < kMaxIterations; ++iteration) {
    const bool reassigned = assign(points, centres, cluster);
    const bool moved = update(points, cluster, locked_count, centres);
    // The first round compares against the placeholder zeros in cluster, so an unchanged result
    // there proves nothing. Later, unchanged membership means the means are unchanged too.
    if (iteration > 0 && !reassigned && !moved) break;
  }

  std::vector<double> count(clusters, 0.0);
  for (size_t i = 0; i < points.size(); ++i) count[cluster[i]] += points[i].weight;
  std::vector<ColorGroup> groups;
  for (size_t c = 0; c < clusters; ++c) {
    const bool is_locked = c < locked_count;
    if (!is_locked && !(count[c] > 0.0)) continue;
    ColorGroup g;
    // Clamped first, since converting a double beyond the range of uint32_t is undefined.
    g.count = static_cast<uint32_t>(std::min(count[c], 4294967295.0));
    g.locked = is_locked;
    // A locked colour is returned from the caller's bytes, so no round trip through Lab can alter
    // it.
    g.color = is_locked ? locked[c] : color::lab_to_srgb(centres[c]);
    groups.push_back(g);
  }
  std::stable_sort(groups.begin(), groups.end(), [](const ColorGroup& a, const ColorGroup& b) { return a.count > b.count; });
  return groups;
}

image::Rgb8Image drop_alpha(const image::Rgba8Image& picture) {
  image::Rgb8Image rgb{picture.width, picture.height, std::vector<uint8_t>(picture.pixel_count() * 3)};
  for (size_t i = 0; i < picture.pixel_count(); ++i) {
    for (size_t c = 0; c < 3; ++c) rgb.pixels[i * 3 + c] = picture.pixels[i * 4 + c];
  }
  return rgb;
}

std::vector<ColorGroup> quantize(const image::Rgba8Image& picture, size_t k, uint64_t seed) {
  constexpr uint64_t kSide = 256;
  const uint64_t w = picture.width, h = picture.height;
  if (w == 0 || h == 0) return {};
  // The longer side becomes exactly 256; the shorter keeps the ratio, rounded down, at least 1.
  const uint64_t tw = w >= h ? kSide : std::max<uint64_t>(1, w * kSide / h);
  // A 1024 × 512 picture becomes 256 × 128. For 4000 × 10 the division gives 0, and the minimum of
  // 1 keeps a row to sample.
  const uint64_t th = w >= h ? std::max<uint64_t>(1, h * kSide / w) : kSide;
  const image::Rgb8Image small =
      image::resize_triangle(drop_alpha(picture), static_cast<uint32_t>(tw), static_cast<uint32_t>(th));
  std::vector<Color> pixels(small.pixel_count());
  for (size_t i = 0; i < pixels.size(); ++i) {
    pixels[i] = Color{small.pixels[i * 3], small.pixels[i * 3 + 1], small.pixels[i * 3 + 2]};
  }
  return kmeans(pixels, k, seed);
}

std::string hex(uint32_t packed) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "#";
  // Red sits in the lowest byte and is written first: 0x00ff8010 gives "#1080ff".
  for (int channel = 0; channel < 3; ++channel) {
    const uint32_t v = (packed >> (8 * channel)) & 0xffu;
    out += kDigits[v >> 4];
    out += kDigits[v & 0xfu];
  }
  return out;
}

size_t nearest_group(const Color& c, std::span<const ColorGroup> groups) {
  if (groups.size() < 2) return 0;
  size_t best = 0;
  // -1 marks that no group has been measured yet. Real distances run from 0 to 3 × 255², which
  // fits an int.
  int best_d = -1;
  for (size_t i = 0; i < groups.size(); ++i) {
    int d = 0;
    for (int ch = 0; ch < 3; ++ch) {
      const int diff = int{c[ch]} - int{groups[i].color[ch]};
      d += diff * diff;
    }
    if (best_d < 0 || d < best_d) {
      best_d = d;
      best = i;
    }
  }
  return best;
}

std::vector<size_t> assign_pixels(std::span<const Color> pixels, std::span<const ColorGroup> groups) {
  std::vector<size_t> out;
  out.reserve(pixels.size());
  for (const Color& c : pixels) out.push_back(nearest_group(c, groups));
  return out;
}

Taps triangle_taps(uint32_t i, uint32_t source_len, uint32_t grid_len) {
  assert(source_len >= 1 && grid_len >= 1 && source_len <= grid_len && "taps need a source no larger than the grid");
  const float s = static_cast<float>(source_len) / static_cast<float>(grid_len);
  const float c = (static_cast<float>(i) + 0.5f) * s;
  // Pixel k has its centre at k + 0.5, so v is the position at which whole numbers are pixel
  // centres. For i = 1, source 2 and grid 4: c = 0.75, v = 0.25, and pixels 0 and 1 weigh 0.75 and
  // 0.25.
  const float v = c - 0.5f;
  const int64_t last = int64_t{source_len} - 1;
  const int64_t start = std::clamp<int64_t>(static_cast<int64_t>(std::floor(c - 1.0f)), 0, last);
  int64_t end = std::min<int64_t>(static_cast<int64_t>(std::ceil(c + 1.0f)), source_len);
  if (end <= start) end = start + 1;
  Taps t;
  t.start = static_cast<uint32_t>(start);
  t.len = static_cast<uint32_t>(std::min<int64_t>(end - start, 3));
  t.weights = {0.0f, 0.0f, 0.0f};
  float total = 0.0f;
  for (uint32_t k = 0; k < t.len; ++k) {
    t.weights[k] = std::max(0.0f, 1.0f - std::fabs(static_cast<float>(start + k) - v));
    total += t.weights[k];
  }
  // At the borders part of the tent falls outside the source. For i = 0 in a 2 to 4 stretch, the
  // only nonzero weight is 0.75; dividing by the total makes it 1, so edges do not darken.
  if (total > 0.0f) {
    for (uint32_t k = 0; k < t.len; ++k) t.weights[k] /= total;
  } else {
    t.weights[0] = 1.0f;
  }
  return t;
}

GridSampler GridSampler::make(const image::Rgb8Image& picture, uint32_t grid_width, uint32_t grid_height) {
  GridSampler s;
  if (grid_width == 0 || grid_height == 0 || picture.pixel_count() == 0) {
    // A single black pixel stands in, so source always has an image to return and a non-empty grid
    // over an empty picture samples as black.
    s.owned_ = image::Rgb8Image{1, 1, {0, 0, 0}};
  } else if (picture.width <= grid_width && picture.height <= grid_height) {
    s.borrowed_ = &picture;
  } else {
    // Exceeding the grid on one side is enough to resize both: 100 × 10 on a 64 × 64 grid becomes
    // 64 × 64. The taps then pass each pixel through unchanged.
    s.owned_ = image::resize_triangle(picture, grid_width, grid_height);
  }
  const image::Rgb8Image& src = s.source();
  for (uint32_t x = 0; x < grid_width; ++x) s.x_taps_.push_back(triangle_taps(x, src.width, std::max(grid_width, src.width)));
  for (uint32_t z = 0; z < grid_height; ++z) s.z_taps_.push_back(triangle_taps(z, src.height, std::max(grid_height, src.height)));
  return s;
}

Color GridSampler::pixel(uint32_t x, uint32_t z) const {
  assert(x < x_taps_.size() && z < z_taps_.size() && "grid cell outside the sampler");
  const image::Rgb8Image& src = source();
  const Taps& tx = x_taps_[x];
  const Taps& tz = z_taps_[z];
  float sum[3] = {0.0f, 0.0f, 0.0f};
  for (uint32_t m = 0; m < tz.len; ++m) {
    const size_t row = size_t{tz.start + m} * src.width;
    for (uint32_t k = 0; k < tx.len; ++k) {
      // The two-dimensional weight is the product of the row's and the column's, so at most nine
      // source pixels contribute to a cell.
      const float w = tx.weights[k] * tz.weights[m];
      const uint8_t* p = &src.pixels[3 * (row + tx.start + k)];
      for (int c = 0; c < 3; ++c) sum[c] += w * static_cast<float>(p[c]);
    }
  }
  Color out;
  // The weights sum to 1 only up to float rounding; the clamp keeps a slight excess over 255 from
  // going out of range in the byte conversion.
  for (int c = 0; c < 3; ++c) out[c] = static_cast<uint8_t>(std::round(std::clamp(sum[c], 0.0f, 255.0f)));
  return out;
}

}  // namespace quarrend::core::posterize
