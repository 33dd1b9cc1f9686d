// Preview pictures, statistics and noise pictures (preview.hpp).
#include "app/panels/nodes_panel/running/preview.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/codec/record_fixed.hpp"
#include "core/noise.hpp"
#include "core/field/field_util.hpp"
#include "core/numeric.hpp"

namespace quarrend::app::nodes_panel {

using core::image::Rgba8Image;

namespace {

Rgba8Image solid(uint32_t w, uint32_t h, uint8_t grey) {
  Rgba8Image img{w, h, {}};
  img.pixels.resize(img.pixel_count() * 4);
  for (size_t i = 0; i < img.pixel_count(); ++i) {
    img.pixels[4 * i] = img.pixels[4 * i + 1] = img.pixels[4 * i + 2] = grey;
    img.pixels[4 * i + 3] = 255;
  }
  return img;
}

uint32_t ceil_div(uint32_t a, uint32_t b) { return a / b + (a % b != 0 ? 1 : 0); }

uint8_t byte_of(float v) { return core::round_saturating<uint8_t>(v); }

}  // namespace

Rgba8Image build_field_preview_image(const std::vector<float>& values, uint32_t w, uint32_t h) {
  if (w == 0 || h == 0 || values.size() != size_t{w} * h) return solid(1, 1, 0);
  const uint32_t g = std::max<uint32_t>(ceil_div(std::max(w, h), 96), 1);
  const uint32_t ow = ceil_div(w, g), oh = ceil_div(h, g);
  float lo = std::numeric_limits<float>::infinity(), hi = -std::numeric_limits<float>::infinity();
  for (float v : values) {
    if (std::isnan(v)) continue;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  if (std::fabs(hi - lo) < 1e-6f) return solid(ow, oh, std::fabs(lo) > 1e-6f ? 255 : 0);
  // All NaN leaves lo above hi, an infinite difference: the fallback range keeps every grey 0.
  const float diff = hi - lo;
  const float range = diff > 1e-6f ? diff : 1e-6f;
  Rgba8Image img = solid(ow, oh, 0);
  for (uint32_t r = 0; r < oh; ++r) {
    for (uint32_t c = 0; c < ow; ++c) {
      const uint32_t x = std::min(c * g, w - 1), z = std::min(r * g, h - 1);
      const float v = values[x + size_t{w} * z];
      const uint8_t l = std::isnan(v) ? 0 : byte_of(std::clamp((v - lo) / range * 255.0f, 0.0f, 255.0f));
      uint8_t* px = &img.pixels[4 * (c + size_t{ow} * r)];
      px[0] = px[1] = px[2] = l;
    }
  }
  return img;
}

std::optional<Rgba8Image> build_overlay_image(const std::vector<core::EvalSink>& sinks, uint32_t w, uint32_t h) {
  if (sinks.empty()) return std::nullopt;
  const uint32_t v = std::max<uint32_t>(ceil_div(std::max(w, h), 384), 1);
  Rgba8Image img{ceil_div(w, v), ceil_div(h, v), {}};
  img.pixels.assign(img.pixel_count() * 4, 0);
  if (w == 0 || h == 0) return img;
  const size_t cells = size_t{w} * h;
  for (const core::EvalSink& sink : sinks) {
    if (sink.mask.size() != cells) continue;
    for (uint32_t j = 0; j < img.height; ++j) {
      for (uint32_t c = 0; c < img.width; ++c) {
        const size_t at = std::min(c * v, w - 1) + size_t{w} * std::min(j * v, h - 1);
        if (sink.mask[at] != 1) continue;
        uint8_t s = 255;
        if (sink.alpha) {
          const float strength = at < sink.alpha->size() ? (*sink.alpha)[at] : 0.0f;
          s = byte_of(std::clamp(std::clamp(strength, 0.0f, 1.0f) * 255.0f, 0.0f, 255.0f));
        }
        if (s == 0) continue;
        const uint8_t a = byte_of(std::clamp(static_cast<float>(s) * 150.0f / 255.0f, 0.0f, 255.0f));
        uint8_t* px = &img.pixels[4 * (c + size_t{img.width} * j)];
        for (int k = 0; k < 3; ++k) {
          const uint8_t col = sink.color[static_cast<size_t>(k)];
          px[k] = a == 255 ? col
                           : core::saturating_cast<uint8_t>(std::clamp(
                                 std::floor(static_cast<float>(a) / 255.0f * static_cast<float>(col) + 0.5f), 0.0f,
                                 255.0f));
        }
        px[3] = a;
      }
    }
  }
  return img;
}

std::optional<FieldStats> field_stats(const std::vector<float>& values) {
  if (values.empty()) return std::nullopt;
  FieldStats s{std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0.0f};
  double sum = 0.0;
  for (float v : values) {
    if (!std::isnan(v)) {
      s.min = std::min(s.min, v);
      s.max = std::max(s.max, v);
    }
    sum += static_cast<double>(v);
  }
  s.mean = static_cast<float>(sum / static_cast<double>(values.size()));
  return s;
}

std::optional<FieldStats> field_stats(const core::PreviewField& field) {
  if (const auto* values = std::get_if<core::NodeValue::Scalar>(&field.form)) return field_stats(*values);
  return std::nullopt;
}

Rgba8Image opaque_rgba(const core::image::Rgb8Image& rgb) {
  Rgba8Image img{rgb.width, rgb.height, {}};
  const size_t n = std::min(rgb.pixel_count(), rgb.pixels.size() / 3);
  img.pixels.assign(img.pixel_count() * 4, 0);
  for (size_t i = 0; i < n; ++i) {
    img.pixels[4 * i] = rgb.pixels[3 * i];
    img.pixels[4 * i + 1] = rgb.pixels[3 * i + 1];
    img.pixels[4 * i + 2] = rgb.pixels[3 * i + 2];
    img.pixels[4 * i + 3] = 255;
  }
  return img;
}

Rgba8Image preview_thumbnail(const core::PreviewField& field, uint32_t w, uint32_t h) {
  if (const auto* values = std::get_if<core::NodeValue::Scalar>(&field.form)) {
    return build_field_preview_image(*values, w, h);
  }
  return opaque_rgba(std::get<core::image::Rgb8Image>(field.form));
}

std::string format_stat(float x) {
  char buf[64];
  std::snprintf(buf, sizeof buf, std::fabs(x) < 10.0f ? "%.2f" : "%.1f", static_cast<double>(x));
  return buf;
}

// ---- noise pictures -------------------------------------------------------------------------------

std::optional<uint64_t> noise_cache_key(const core::NodeKind& kind) {
  core::rec::Fnv1a h;
  if (const auto* f = kind.get<core::kinds::NoiseField>()) {
    h.put(static_cast<uint8_t>(0));
    h.put(static_cast<uint8_t>(f->noise_type));
    h.put(std::bit_cast<uint32_t>(f->scale));
    h.put(f->octaves);
    h.put(std::bit_cast<uint32_t>(f->jitter));
    h.put(f->seed);
    return h.value();
  }
  if (const auto* z = kind.get<core::kinds::NoiseZone>()) {
    h.put(static_cast<uint8_t>(1));
    h.put(static_cast<uint8_t>(z->noise_type));
    h.put(std::bit_cast<uint32_t>(z->scale));
    h.put(std::bit_cast<uint32_t>(z->jitter));
    h.put(z->octaves);
    h.put(z->seed);
    for (float t : core::nodes::sorted_thresholds(z->thresholds)) h.put(std::bit_cast<uint32_t>(t));
    return h.value();
  }
  return std::nullopt;
}

namespace {

float white_noise(uint32_t seed, float x, float y) {
  const auto a = static_cast<uint32_t>(core::saturating_cast<int32_t>(std::floor(x)));
  const auto b = static_cast<uint32_t>(core::saturating_cast<int32_t>(std::floor(y)));
  const uint32_t r = (b * 0x85ebca6bu) ^ (seed * 0x27d4eb2fu);
  uint32_t h = (a * 0x9e3779b1u) ^ r;
  h ^= h >> 16;
  h *= 0x7feb352du;
  return static_cast<float>((h >> 8) ^ (h >> 23)) * (1.0f / 16777216.0f);
}

float noise_value(core::NoiseType type, uint32_t seed, uint32_t octaves, float jitter, float x, float y) {
  switch (type) {
    case core::NoiseType::White: return white_noise(seed, x, y);
    case core::NoiseType::Simplex: {
      if (octaves < 2) return core::noise::simplex_seeded(seed, x, y);
      float total = 0.0f, norm = 0.0f, amp = 1.0f, freq = 1.0f;
      for (uint32_t i = 0; i < octaves; ++i) {
        const float off = 137.31f * static_cast<float>(i);
        total += amp * (2.0f * core::noise::simplex_seeded(seed, x * freq + off, y * freq + off) - 1.0f);
        norm += amp;
        amp *= 0.5f;
        freq *= 2.0f;
      }
      return total / norm * 0.5f + 0.5f;
    }
    case core::NoiseType::Voronoi: return core::noise::voronoi_seeded(seed, x, y, jitter);
    case core::NoiseType::Ridged: {
      const uint32_t o = std::max<uint32_t>(octaves, 1);
      const float e = std::clamp(jitter, 0.0f, 1.0f) * 3.0f + 1.0f;
      float total = 0.0f, norm = 0.0f, amp = 1.0f, freq = 1.0f;
      for (uint32_t i = 0; i < o; ++i) {
        const float fi = static_cast<float>(i);
        const float theta = 2.399963f * fi + 0.53f;
        const float u = x * freq, w = y * freq;
        const float c = std::cos(theta), s = std::sin(theta);
        const float u2 = u * c - w * s + 137.31f * fi;
        const float w2 = u * s + w * c + 71.93f * fi;
        const float n = 1.0f - std::fabs(2.0f * core::noise::simplex_seeded(seed, u2, w2) - 1.0f);
        total += amp * std::pow(n, e);
        norm += amp;
        amp *= 0.5f;
        freq *= 2.0f;
      }
      return total / norm;
    }
  }
  return 0.0f;
}

}  // namespace

Rgba8Image noise_preview_image(const core::NodeKind& kind) {
  core::NoiseType type{};
  float scale = 1.0f, jitter = 0.0f;
  uint32_t octaves = 0, seed = 0;
  std::optional<std::vector<float>> bands;
  if (const auto* f = kind.get<core::kinds::NoiseField>()) {
    type = f->noise_type, scale = f->scale, jitter = f->jitter, octaves = f->octaves, seed = f->seed;
  } else if (const auto* z = kind.get<core::kinds::NoiseZone>()) {
    type = z->noise_type, scale = z->scale, jitter = z->jitter, octaves = z->octaves, seed = z->seed;
    bands = core::nodes::sorted_thresholds(z->thresholds);
  } else {
    return solid(1, 1, 0);
  }
  const float f = type == core::NoiseType::White ? 1.0f : scale;
  Rgba8Image img = solid(64, 64, 0);
  for (uint32_t py = 0; py < 64; ++py) {
    for (uint32_t px = 0; px < 64; ++px) {
      const float x = static_cast<float>(px) * (1.0f / 64.0f) * 100.0f * f;
      const float y = static_cast<float>(py) * (1.0f / 64.0f) * 100.0f * f;
      const float v = noise_value(type, seed, octaves, jitter, x, y);
      float grey = 0.0f;
      if (!bands) {
        grey = std::clamp(v, 0.0f, 1.0f) * 255.0f;
      } else if (bands->empty()) {
        grey = 255.0f;
      } else {
        const auto c = static_cast<float>(std::count_if(bands->begin(), bands->end(), [v](float t) { return t <= v; }));
        grey = c / static_cast<float>(bands->size()) * 255.0f;
      }
      uint8_t* p = &img.pixels[4 * (px + 64 * size_t{py})];
      p[0] = p[1] = p[2] = byte_of(std::clamp(grey, 0.0f, 255.0f));
    }
  }
  return img;
}

}  // namespace quarrend::app::nodes_panel
