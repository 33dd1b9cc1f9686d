// Font baking for the text styles.
#include "app/kit/theme/fonts.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <span>
#include <string>
#include <utility>

#include "app/kit/theme/embedded.hpp"
#include "core/platform/thread_start.hpp"

namespace quarrend::app::theme {
namespace {

std::span<const unsigned char> primary_font(FontFamily family) {
  switch (family) {
    case FontFamily::Proportional: return embedded::inter_regular();
    case FontFamily::UiMedium: return embedded::inter_medium();
    case FontFamily::Monospace: return embedded::dejavu_sans_mono();
  }
  return embedded::inter_regular();
}

std::string font_name(const TextStyle& style) {
  const char* family = style.family == FontFamily::UiMedium    ? "ui-medium"
                       : style.family == FontFamily::Monospace ? "monospace"
                                                               : "proportional";
  char size[16];
  std::snprintf(size, sizeof size, "%g", style.size);
  return std::string(family) + " " + size;
}

ImFont* add_font(ImFontAtlas& atlas, std::span<const unsigned char> bytes, float pixels, bool merge,
                 const ImWchar* ranges, const std::string& name = {}) {
  ImFontConfig config;
  std::snprintf(config.Name, sizeof config.Name, "%s", name.c_str());
  // The bytes are the executable's own constants: the atlas must not free them.
  config.FontDataOwnedByAtlas = false;
  config.MergeMode = merge;
  // ImGui takes a mutable pointer but only reads the font data.
  void* data = const_cast<unsigned char*>(bytes.data());
  return atlas.AddFontFromMemoryTTF(data, static_cast<int>(bytes.size()), pixels, &config, ranges);
}

}  // namespace

ImFont* font_of(TextStyleId style) {
  const std::string name = font_name(kTextStyles[static_cast<size_t>(style)]);
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  for (ImFont* font : atlas.Fonts) {
    if (font->ConfigData != nullptr && name == font->ConfigData->Name) return font;
  }
  return ImGui::GetIO().FontDefault != nullptr ? ImGui::GetIO().FontDefault : ImGui::GetFont();
}

const ImWchar* glyph_ranges() {
  // Latin (with the extended blocks of the translations), Greek, Cyrillic, punctuation, currency,
  // letter-like symbols, arrows, mathematical operators, the house (the library's root crumb),
  // box drawing, geometric shapes, the miscellaneous symbols (the warning sign) and the
  // supplemental arrows (the reset arrow). A character outside these is drawn as "?".
  static const ImWchar ranges[] = {
      0x0020, 0x024F, 0x0370, 0x03FF, 0x0400, 0x04FF, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2100, 0x214F,
      0x2190, 0x21FF, 0x2200, 0x22FF, 0x2302, 0x2302, 0x2500, 0x25FF, 0x2600, 0x26FF, 0x27F0, 0x27FF, 0,
  };
  return ranges;
}

const ImWchar* first_frame_ranges() {
  // Every character of the translations lies here; the symbol blocks beyond them are most of the
  // glyphs and wait for the second build.
  static const ImWchar ranges[] = {
      0x0020, 0x024F, 0x2000, 0x206F, 0x20A0, 0x20CF, 0x2190, 0x21FF,
      0x2302, 0x2302, 0x26A0, 0x26A0, 0x27F2, 0x27F2, 0,
  };
  return ranges;
}

void Fonts::build(ImFontAtlas& atlas, float scale) {
  atlas.Clear();
  baked_.clear();
  by_style_.fill(nullptr);
  scale_ = scale;
  // A scale changed while the full atlas is held back bakes the small one again.
  small_ = std::exchange(small_next_, false) || (held_ && small_);
  small_baked_ = small_;
  full_wanted_ = false;
  const ImWchar* ranges = small_ ? first_frame_ranges() : glyph_ranges();
  // The body style first, so that its font is ImGui's default.
  const size_t body = static_cast<size_t>(TextStyleId::Body);
  std::array<size_t, kTextStyleCount> order{};
  order[0] = body;
  for (size_t i = 0, n = 1; i < kTextStyleCount; ++i) {
    if (i != body) order[n++] = i;
  }
  for (size_t i : order) {
    const TextStyle& style = kTextStyles[i];
    for (size_t j = 0; j < kTextStyleCount; ++j) {
      if (by_style_[j] != nullptr && kTextStyles[j] == style) by_style_[i] = by_style_[j];
    }
    if (by_style_[i] != nullptr) continue;
    const float pixels = style.size * scale;
    ImFont* font = add_font(atlas, primary_font(style.family), pixels, false, ranges, font_name(style));
    add_font(atlas, core::embedded::dejavu_sans(), pixels, true, ranges);
    by_style_[i] = font;
    baked_.push_back(font);
  }
  for (const Sized& w : wanted_) sized_.push_back(w);
  wanted_.clear();
  for (Sized& f : sized_) {
    f.font = add_font(atlas, primary_font(f.family), f.pixels, false, ranges);
    add_font(atlas, core::embedded::dejavu_sans(), f.pixels, true, ranges);
  }
  atlas.Build();
  ++generation_;
}

bool Fonts::keep(const ImFontAtlas& atlas, float scale) {
  const bool baked = generation_ > 0 && scale == scale_ && !baked_.empty() && !atlas.Fonts.empty() &&
                     atlas.Fonts[0] == baked_[0] && wanted_.empty() && !full_wanted_ && small_next_ == small_;
  if (baked) small_next_ = false;
  return baked;
}

FontBakeAhead::FontBakeAhead(std::optional<float> scale) {
  if (!scale) return;
  std::promise<std::optional<float>> known;
  known.set_value(scale);
  start(known.get_future().share());
}

FontBakeAhead::FontBakeAhead(std::shared_future<std::optional<float>> scale) { start(std::move(scale)); }

void FontBakeAhead::start(std::shared_future<std::optional<float>> scale) {
  atlas_.reset(IM_NEW(ImFontAtlas)());
  worker_ = core::threads::start([this, scale = std::move(scale)] {
    std::optional<float> pixels_per_point;
    try {
      pixels_per_point = scale.get();
    } catch (const std::future_error&) {
      return;  // the scale's promise was dropped unkept
    }
    if (!pixels_per_point) return;
    fonts_.start_small();
    fonts_.build(*atlas_, *pixels_per_point);
    // The GUI's renderer uploads the atlas as RGBA: converted here, it is ready when taken.
    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas_->GetTexDataAsRGBA32(&pixels, &width, &height);
    baked_ = true;
  });
}

FontBakeAhead::~FontBakeAhead() {
  if (worker_.joinable()) worker_.join();
}

AtlasPtr FontBakeAhead::take(Fonts& fonts) {
  if (worker_.joinable()) worker_.join();
  if (!baked_ || !atlas_) {
    atlas_.reset();
    return nullptr;
  }
  fonts = std::move(fonts_);
  return std::move(atlas_);
}

ImFont* Fonts::sized(FontFamily family, float pixels) {
  const float px = std::max(1.0f, std::round(pixels * 4.0f) * 0.25f);
  for (const Sized& f : sized_) {
    if (f.family == family && f.pixels == px) return f.font;
  }
  const bool noted = std::any_of(wanted_.begin(), wanted_.end(),
                                 [&](const Sized& w) { return w.family == family && w.pixels == px; });
  if (!noted) wanted_.push_back({family, px, nullptr});
  return nullptr;
}

}  // namespace quarrend::app::theme
