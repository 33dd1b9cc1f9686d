// The interface's text styles and the fonts baked for them.
//
// Three families: proportional (Inter Regular), "ui-medium" (Inter Medium) and monospace (DejaVu
// Sans Mono), each backed by DejaVu Sans for the symbols Inter lacks. Every (family, size) that a
// text style uses is baked into the ImGui font atlas at the content scale, so text stays sharp
// on scaled displays; the atlas is rebuilt when the scale changes. Sizes are in points.
// UI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <imgui.h>

namespace quarrend::app::theme {

enum class FontFamily { Proportional, UiMedium, Monospace };

struct TextStyle {
  float size = 0;  // points
  FontFamily family = FontFamily::Proportional;
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// The text styles, in the order of kTextStyles; Section and Numeric are the two named styles
// "section" and "numeric".
enum class TextStyleId { Heading, Body, Button, Small, Monospace, Section, Numeric };
inline constexpr size_t kTextStyleCount = 7;
inline constexpr std::array<TextStyle, kTextStyleCount> kTextStyles = {{
    {15.0f, FontFamily::UiMedium},
    {12.5f, FontFamily::Proportional},
    {12.5f, FontFamily::Proportional},
    {11.0f, FontFamily::Proportional},
    {12.0f, FontFamily::Monospace},
    {11.0f, FontFamily::UiMedium},
    {12.0f, FontFamily::Monospace},
}};

class Fonts {
 public:
  // Clears the atlas and bakes every text style's font at the scale (pixels per point), then
  // builds the atlas' pixels. The body font becomes the atlas' first font, ImGui's default.
  void build(ImFontAtlas& atlas, float scale);
  // The font of a text style; null before build.
  ImFont* get(TextStyleId style) const { return by_style_[static_cast<size_t>(style)]; }
  // Every distinct baked font.
  const std::vector<ImFont*>& all() const { return baked_; }
  float scale() const { return scale_; }
  // Counts builds, so that a renderer can tell its copy of the atlas is stale.
  uint64_t generation() const { return generation_; }

  // A family baked at a size in pixels outside the text styles (the node canvas's text at each
  // of its draw scales): the font once baked; before that null, the size noted so that the next
  // build (between frames, `wants_build`) bakes it too. Sizes are rounded to quarter pixels; a
  // baked size stays in every later build.
  ImFont* sized(FontFamily family, float pixels);
  // Sizes asked for while the full atlas is held back wait for it (the text falls back to a
  // baked size meanwhile), rather than bake the atlas once more in the frames it holds back.
  bool wants_build() const { return (!wanted_.empty() && !held_) || full_wanted_; }

  // A start's first frame waits on the atlas: the next build bakes only the glyphs that frame
  // can show (the scripts of the translations and their few symbols, `first_frame_ranges`), and
  // once a frame has been shown (`frame_shown`) the following build bakes every range.
  void start_small() { small_next_ = true; }
  // A start whose first frames have more to show than the interface (its map, still to be drawn)
  // holds the full atlas back until `release_full`: the frame after the one shown then bakes it.
  void hold_full() { held_ = true; }
  void release_full() { held_ = false; }
  bool held() const { return held_; }
  // Called after each frame is presented.
  void frame_shown() {
    if (held_) return;
    full_wanted_ = full_wanted_ || small_baked_;
    small_baked_ = false;
  }
  // Whether the atlas holds only the first frame's glyphs.
  bool small() const { return small_; }
  // True when `atlas` already holds what a build at `scale` would bake now (a start's atlas baked
  // ahead on a worker), so that no build is needed; the start_small it answers is then used up.
  bool keep(const ImFontAtlas& atlas, float scale);

 private:
  struct Sized {
    FontFamily family = FontFamily::Proportional;
    float pixels = 0.0f;
    ImFont* font = nullptr;
  };
  std::vector<Sized> sized_;
  std::vector<Sized> wanted_;
  std::array<ImFont*, kTextStyleCount> by_style_{};
  std::vector<ImFont*> baked_;
  float scale_ = 0.0f;
  uint64_t generation_ = 0;
  bool small_next_ = false;
  bool small_ = false;
  bool small_baked_ = false;
  bool full_wanted_ = false;
  bool held_ = false;
};

// Frees an atlas made with IM_NEW outside a GUI context.
struct AtlasDelete {
  void operator()(ImFontAtlas* atlas) const { IM_DELETE(atlas); }
};
using AtlasPtr = std::unique_ptr<ImFontAtlas, AtlasDelete>;

// A window's first atlas (the first frame's glyphs, `start_small`) baked on a worker while the
// window opens, at the scale the window is expected to get, with the RGBA copy of its pixels
// that the GUI's renderer uploads. The worker uses no GUI context, and
// none may exist until `take` has returned: ImGui counts its allocations in the current context.
// Construction, take and destruction on the UI thread.
class FontBakeAhead {
 public:
  // Starts the worker; without a scale there is nothing to bake.
  explicit FontBakeAhead(std::optional<float> scale);
  // Starts the worker before the scale is known; it bakes once `scale` has its value (nothing
  // without a scale, or when the value never comes). A thread started while the GL driver loads
  // only runs once the loader lets it, some 10 ms later: one started ahead bakes at once.
  explicit FontBakeAhead(std::shared_future<std::optional<float>> scale);
  ~FontBakeAhead();
  FontBakeAhead(const FontBakeAhead&) = delete;
  FontBakeAhead& operator=(const FontBakeAhead&) = delete;
  // Waits for the worker, moves its fonts into `fonts` and returns the atlas they are baked in
  // (for the GUI context to share); null, and `fonts` untouched, when nothing was baked.
  AtlasPtr take(Fonts& fonts);

 private:
  void start(std::shared_future<std::optional<float>> scale);

  AtlasPtr atlas_;
  Fonts fonts_;
  bool baked_ = false;  // written by the worker, read after it is joined
  std::thread worker_;
};

// The font baked for a text style in the current ImGui context's atlas (found by the name each
// primary font is given, e.g. "ui-medium 11"); the atlas' default font when there is none.
ImFont* font_of(TextStyleId style);

// The code point ranges baked (zero-terminated pairs, ImGui's form).
const ImWchar* glyph_ranges();
// The part of them a start's first frame bakes: Latin, punctuation, currency, arrows, the house
// the warning sign and the reset arrow.
const ImWchar* first_frame_ranges();

}  // namespace quarrend::app::theme
