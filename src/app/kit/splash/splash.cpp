// The start screen's pure helpers.
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <ctime>
#include <vector>

#include "app/kit/splash/splash.hpp"
#include "core/image/resample.hpp"

namespace quarrend::app::splash {

namespace {

// The byte length of the UTF-8 sequence a lead byte starts (1 for stray continuation bytes).
size_t sequence_length(unsigned char lead) {
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;
}

}  // namespace

std::string elide_start(std::string_view text, float max_width, const std::function<float(std::string_view)>& width) {
  if (width(text) <= max_width) return std::string(text);
  const std::string ellipsis = "\u2026";
  size_t start = 0;
  while (start < text.size()) {
    start += std::min(sequence_length(static_cast<unsigned char>(text[start])), text.size() - start);
    const std::string candidate = ellipsis + std::string(text.substr(start));
    if (width(candidate) <= max_width) return candidate;
  }
  return ellipsis;
}

std::optional<uint64_t> file_modified_unix(const std::filesystem::path& path) {
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0 || st.st_mtim.tv_sec < 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_mtim.tv_sec);
}

std::string date_text(std::optional<uint64_t> modified, uint64_t now, const core::localization::Locale& loc) {
  constexpr uint64_t kMaxTime = uint64_t{1} << 48;  // far beyond any calendar a tm can hold
  if (!modified || *modified > kMaxTime || now > kMaxTime) return loc.get("splash.date_unknown").str();
  const time_t when = static_cast<time_t>(*modified);
  const time_t today = static_cast<time_t>(now);
  std::tm w{}, t{};
  if (!localtime_r(&when, &w) || !localtime_r(&today, &t)) return loc.get("splash.date_unknown").str();
  // Calendar days apart, compared through noon of each local date so summer time cannot shift them.
  std::tm wd = w, td = t;
  wd.tm_hour = td.tm_hour = 12;
  wd.tm_min = td.tm_min = wd.tm_sec = td.tm_sec = 0;
  wd.tm_isdst = td.tm_isdst = -1;
  const double days = std::round(std::difftime(std::mktime(&td), std::mktime(&wd)) / 86400.0);
  if (days == 0.0) return loc.get("splash.today").str();
  if (days == 1.0) return loc.get("splash.yesterday").str();
  char buf[32];
  std::strftime(buf, sizeof buf, "%d/%m/%Y", &w);
  return buf;
}

core::image::Rgba8Image fit_cover(const core::image::Rgba8Image& image, double width, double height) {
  const auto side = [](double v) {
    const double r = std::round(v);
    return r >= 1.0 ? static_cast<uint32_t>(std::min(r, 4294967295.0)) : 1u;
  };
  const uint32_t tw = side(width), th = side(height);
  if (image.width == 0 || image.height == 0) return core::image::resize_lanczos3(image, tw, th);
  const double s = std::max(static_cast<double>(tw) / image.width, static_cast<double>(th) / image.height);
  const uint32_t w = std::max(side(s * image.width), tw);
  const uint32_t h = std::max(side(s * image.height), th);
  const core::image::Rgba8Image big = core::image::resize_lanczos3(image, w, h);
  const uint32_t left = std::min(w, (w - tw) / 2);
  const uint32_t top = std::min(h, (h - th) / 2);
  const uint32_t cw = std::min(w - left, tw);
  const uint32_t ch = std::min(h - top, th);
  core::image::Rgba8Image out;
  out.width = cw;
  out.height = ch;
  out.pixels.resize(size_t{cw} * ch * 4);
  for (uint32_t y = 0; y < ch; ++y) {
    const uint8_t* src = &big.pixels[(size_t{top + y} * w + left) * 4];
    std::copy(src, src + size_t{cw} * 4, &out.pixels[size_t{y} * cw * 4]);
  }
  return out;
}

float fade_factor(float t) {
  const auto g = [](float x) { return x * x * (3.0f - 2.0f * x); };
  return g(g(t));
}

std::vector<Box> shadow_bands(Box window, float rounding, Box screen, float scale) {
  if (!(scale > 0.0f)) return {};
  // The inside's edges on whole framebuffer pixels, as the renderer's scissor takes them (offset
  // from the screen's origin, times the scale); an edge that does not come back whole is refused.
  // The screen's own edges are those of the clip the shadow is drawn in already.
  bool whole = true;
  const auto snap = [&](float v, float origin, bool up) {
    const float pixels = (v - origin) * scale;
    const float edge = (up ? std::ceil(pixels) : std::floor(pixels)) / scale + origin;
    const float back = (edge - origin) * scale;
    if (back != std::round(back)) whole = false;
    return edge;
  };
  const Box inside{snap(std::max(window.x0 + rounding, screen.x0), screen.x0, true),
                   snap(std::max(window.y0 + rounding, screen.y0), screen.y0, true),
                   snap(std::min(window.x1 - rounding, screen.x1), screen.x0, false),
                   snap(std::min(window.y1 - rounding, screen.y1), screen.y0, false)};
  if (!whole || inside.x1 <= inside.x0 || inside.y1 <= inside.y0) return {};
  std::vector<Box> bands;
  for (const Box& b : {Box{screen.x0, screen.y0, screen.x1, inside.y0}, Box{screen.x0, inside.y1, screen.x1, screen.y1},
                       Box{screen.x0, inside.y0, inside.x0, inside.y1}, Box{inside.x1, inside.y0, screen.x1, inside.y1}}) {
    if (b.x1 > b.x0 && b.y1 > b.y0) bands.push_back(b);
  }
  return bands;
}

bool hides(Box window, float rounding, Box area) {
  if (!(area.x1 > area.x0 && area.y1 > area.y0)) return false;
  if (area.x0 < window.x0 || area.y0 < window.y0 || area.x1 > window.x1 || area.y1 > window.y1) return false;
  // The shape is convex, so it holds the area when it holds the area's four corners. A corner is
  // inside when it is within the rounding of the box that the corners' circles are centred on.
  const float r = std::clamp(rounding, 0.0f, 0.5f * std::min(window.x1 - window.x0, window.y1 - window.y0));
  const auto inside = [&](float x, float y) {
    const float dx = x - std::clamp(x, window.x0 + r, window.x1 - r);
    const float dy = y - std::clamp(y, window.y0 + r, window.y1 - r);
    return dx * dx + dy * dy <= r * r;
  };
  return inside(area.x0, area.y0) && inside(area.x1, area.y0) && inside(area.x0, area.y1) && inside(area.x1, area.y1);
}

core::image::Rgba8Image builtin_illustration() {
  constexpr uint32_t kSide = 1009;
  core::image::Rgba8Image img;
  img.width = img.height = kSide;
  img.pixels.resize(size_t{kSide} * kSide * 4);
  // Two ridgelines from sums of sines, a dusk sky above, terraced strata below.
  const auto ridge = [](float x, float base, float a, float f, float phase) {
    return base - a * (0.55f * std::sin(x * f + phase) + 0.3f * std::sin(x * f * 2.3f + phase * 1.7f) +
                       0.15f * std::sin(x * f * 5.1f + phase * 0.3f));
  };
  // The ridgelines depend on the column alone: their sines are taken once a column, not once a
  // pixel (the picture is made while the first frames are drawn, and shares their cores).
  std::vector<float> fars(kSide), nears(kSide);
  for (uint32_t x = 0; x < kSide; ++x) {
    const float u = static_cast<float>(x) / kSide;
    fars[x] = ridge(u, 0.52f, 0.16f, 9.0f, 0.4f);
    nears[x] = ridge(u, 0.66f, 0.14f, 6.0f, 2.1f);
  }
  for (uint32_t y = 0; y < kSide; ++y) {
    for (uint32_t x = 0; x < kSide; ++x) {
      const float v = static_cast<float>(y) / kSide;
      float r = 20 + 40 * v, g = 40 + 90 * v, b = 80 + 120 * (1 - v);  // sky
      const float far = fars[x];
      const float near = nears[x];
      if (v > far) r = 40, g = 75, b = 110;
      if (v > far && v < far + 0.025f) r = 225, g = 235, b = 245;  // snow line
      if (v > near) {
        const int band = static_cast<int>((v - near) * 40.0f);
        const bool grass = band % 3 == 0;
        r = grass ? 62.0f : 96.0f - 4.0f * (band % 5);
        g = grass ? 130.0f : 84.0f - 3.0f * (band % 5);
        b = grass ? 84.0f : 70.0f;
      }
      uint8_t* p = &img.pixels[(size_t{y} * kSide + x) * 4];
      p[0] = static_cast<uint8_t>(std::clamp(r, 0.0f, 255.0f));
      p[1] = static_cast<uint8_t>(std::clamp(g, 0.0f, 255.0f));
      p[2] = static_cast<uint8_t>(std::clamp(b, 0.0f, 255.0f));
      p[3] = 255;
    }
  }
  return img;
}

}  // namespace quarrend::app::splash
