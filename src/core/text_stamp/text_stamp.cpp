// Sections: the font · laying the text out · the passes over its pixels · the entry points.
//
// A stamp is made in passes over the laid-out glyphs rather than by keeping every covered cell:
// the layout notes where each glyph goes, a first pass finds the box that centres the whole text
// (for a turned text a second one finds the turned box), and the last pass keeps only the cells
// that fall inside the caller's window. Each distinct glyph is rendered once and its pixels kept
// while they fit a small budget; past it a glyph is rendered again in each pass.
#include "core/text_stamp/text_stamp.hpp"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cmath>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/embedded.hpp"
#include "core/numeric.hpp"
#include "core/text/utf8.hpp"

namespace quarrend::core::text_stamp {
namespace {

// ---- the font ------------------------------------------------------------------------------------

// The process-wide font: created once, never released. A FreeType face serves one thread at a
// time, so every use holds `lock`.
struct Font {
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  std::mutex lock;
};

Font& font() {
  static Font f;
  static std::once_flag once;
  std::call_once(once, [] {
    const std::span<const unsigned char> bytes = embedded::dejavu_sans();
    const bool ok = FT_Init_FreeType(&f.library) == 0 &&
                    FT_New_Memory_Face(f.library, bytes.data(), static_cast<FT_Long>(bytes.size()), 0, &f.face) == 0;
    // The stored file is built into the program and always parses.
    assert(ok && "police DejaVuSans.ttf invalide");
    (void)ok;
  });
  return f;
}

// The next code point of valid UTF-8 at `i`, advancing `i`.
uint32_t next_code_point(const std::string& s, size_t& i) {
  const auto b = [&](size_t k) { return static_cast<uint32_t>(static_cast<unsigned char>(s[k])); };
  const uint32_t lead = b(i);
  if (lead < 0x80) {
    i += 1;
    return lead;
  }
  if (lead < 0xE0) {
    i += 2;
    return ((lead & 0x1F) << 6) | (b(i - 1) & 0x3F);
  }
  if (lead < 0xF0) {
    i += 3;
    return ((lead & 0x0F) << 12) | ((b(i - 2) & 0x3F) << 6) | (b(i - 1) & 0x3F);
  }
  i += 4;
  return ((lead & 0x07) << 18) | ((b(i - 3) & 0x3F) << 12) | ((b(i - 2) & 0x3F) << 6) | (b(i - 1) & 0x3F);
}

// ---- laying the text out ---------------------------------------------------------------------------

// Pixels of distinct glyphs kept between the passes of one call; a glyph past it is rendered again.
constexpr size_t kKeptPixelBytes = size_t{16} << 20;

// One distinct glyph at the call's size. Its covered pixels (coverage 128 or more) lie in columns
// c0..c1 and rows r0..r1 of its bitmap; `covered` holds a flag per bitmap pixel when it was kept.
struct Glyph {
  bool loaded = false;  // false: the font could not load it, so it neither draws nor advances
  bool drawn = false;   // it covers at least one pixel
  float advance = 0.0f;
  int left = 0, top = 0;  // the bitmap's left column and top row from the pen on the baseline (y up)
  unsigned width = 0, rows = 0;
  unsigned c0 = 0, c1 = 0, r0 = 0, r1 = 0;
  std::vector<uint8_t> covered;
};

// A drawn glyph at its pen position.
struct Placement {
  FT_UInt glyph = 0;
  float pen = 0.0f;
};

// The cell column of bitmap column c, computed in floats as the pen is.
int32_t cell_x(unsigned c, int left, float pen) {
  return saturating_cast<int32_t>(std::floor(static_cast<float>(c) + (static_cast<float>(left) + pen)));
}

class Layout {
 public:
  Layout(FT_Face face, float px) : face_(face) {
    FT_Set_Char_Size(face_, 0, static_cast<FT_F26Dot6>(std::lround(px * 64.0f)), 72, 72);
    px_ = px;
  }

  // Places the text's glyphs; false when it went past the bounds and the rest was left out.
  bool place(const std::string& text) {
    float pen = 0.0f;
    uint64_t characters = 0;
    for (size_t i = 0; i < text.size();) {
      if (characters == kMaxTextCharacters || std::fabs(pen) > static_cast<float>(kMaxTextSpan)) return false;
      ++characters;
      const uint32_t cp = next_code_point(text, i);
      const FT_UInt id = FT_Get_Char_Index(face_, cp);  // 0: the missing-glyph box
      const Glyph& g = glyph(id);
      if (cp == U' ') {
        pen += std::max(g.loaded ? g.advance : 0.0f, 0.25f * px_);
        continue;
      }
      if (!g.loaded) continue;
      if (g.drawn) placements_.push_back({id, pen});
      pen += g.advance;
    }
    // Glyphs drawn twice at one pen position (marks that do not advance) add nothing the second time.
    std::sort(placements_.begin(), placements_.end(), [](const Placement& a, const Placement& b) {
      return std::pair(a.glyph, std::bit_cast<uint32_t>(a.pen)) < std::pair(b.glyph, std::bit_cast<uint32_t>(b.pen));
    });
    placements_.erase(std::unique(placements_.begin(), placements_.end(),
                                  [](const Placement& a, const Placement& b) {
                                    return a.glyph == b.glyph && std::bit_cast<uint32_t>(a.pen) == std::bit_cast<uint32_t>(b.pen);
                                  }),
                      placements_.end());
    return true;
  }

  const std::vector<Placement>& placements() const { return placements_; }
  const Glyph& info(FT_UInt id) const { return glyphs_.at(id); }

  // Calls f(c, r) for every covered pixel of the glyph, from its kept flags or rendered again.
  template <class F>
  void for_each_pixel(FT_UInt id, F&& f) {
    const Glyph& g = glyphs_.at(id);
    if (!g.covered.empty()) {
      for (unsigned r = g.r0; r <= g.r1; ++r) {
        const uint8_t* row = g.covered.data() + static_cast<size_t>(r) * g.width;
        for (unsigned c = g.c0; c <= g.c1; ++c) {
          if (row[c]) f(c, r);
        }
      }
      return;
    }
    if (FT_Load_Glyph(face_, id, FT_LOAD_DEFAULT) != 0 || FT_Render_Glyph(face_->glyph, FT_RENDER_MODE_NORMAL) != 0) return;
    const FT_Bitmap& bm = face_->glyph->bitmap;
    for (unsigned r = 0; r < bm.rows; ++r) {
      const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
      for (unsigned c = 0; c < bm.width; ++c) {
        if (row[c] >= 128) f(c, r);
      }
    }
  }

 private:
  const Glyph& glyph(FT_UInt id) {
    const auto found = glyphs_.find(id);
    if (found != glyphs_.end()) return found->second;
    Glyph& g = glyphs_[id];
    if (FT_Load_Glyph(face_, id, FT_LOAD_DEFAULT) != 0) return g;
    g.loaded = true;
    const FT_GlyphSlot slot = face_->glyph;
    g.advance = static_cast<float>(slot->advance.x) / 64.0f;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = slot->bitmap_top;
    g.width = bm.width;
    g.rows = bm.rows;
    const size_t pixels = static_cast<size_t>(bm.width) * bm.rows;
    const bool keep = kept_bytes_ + pixels <= kKeptPixelBytes;
    if (keep) {
      g.covered.assign(pixels, 0);
      kept_bytes_ += pixels;
    }
    for (unsigned r = 0; r < bm.rows; ++r) {
      const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
      for (unsigned c = 0; c < bm.width; ++c) {
        if (row[c] < 128) continue;
        if (keep) g.covered[static_cast<size_t>(r) * bm.width + c] = 1;
        if (!g.drawn) {
          g.c0 = g.c1 = c;
          g.r0 = g.r1 = r;
          g.drawn = true;
        }
        g.c0 = std::min(g.c0, c), g.c1 = std::max(g.c1, c), g.r0 = std::min(g.r0, r), g.r1 = std::max(g.r1, r);
      }
    }
    if (!g.drawn) g.covered.clear();
    return g;
  }

  FT_Face face_;
  float px_ = 1.0f;
  std::unordered_map<FT_UInt, Glyph> glyphs_;
  std::vector<Placement> placements_;
  size_t kept_bytes_ = 0;
};

// ---- the passes over its pixels --------------------------------------------------------------------

struct Box {
  int64_t x0 = INT64_MAX, z0 = INT64_MAX, x1 = INT64_MIN, z1 = INT64_MIN;
  void add(int64_t x, int64_t z) {
    x0 = std::min(x0, x), x1 = std::max(x1, x), z0 = std::min(z0, z), z1 = std::max(z1, z);
  }
  // The shift that centres the box, halves rounding towards zero.
  int64_t centre_x() const { return (x0 + x1) / 2; }
  int64_t centre_z() const { return (z0 + z1) / 2; }
  bool meets(const OffsetRect& w) const { return x0 <= w.x1 && x1 >= w.x0 && z0 <= w.z1 && z1 >= w.z0; }
};

bool inside(const OffsetRect& w, int64_t x, int64_t z) { return x >= w.x0 && x <= w.x1 && z >= w.z0 && z <= w.z1; }

// The box of a placement's covered cells before centring.
Box placed_box(const Glyph& g, float pen) {
  Box b;
  b.add(cell_x(g.c0, g.left, pen), static_cast<int32_t>(g.r0) - g.top);
  b.add(cell_x(g.c1, g.left, pen), static_cast<int32_t>(g.r1) - g.top);
  return b;
}

// A turn of the centred cells: rounded, halves away from zero.
struct Turn {
  float s = 0.0f, c = 1.0f;
  std::pair<int32_t, int32_t> operator()(int32_t x, int32_t z) const {
    const float fx = static_cast<float>(x), fz = static_cast<float>(z);
    return {round_saturating<int32_t>(c * fx - s * fz), round_saturating<int32_t>(s * fx + c * fz)};
  }
  // A box holding the turned cells of every cell in `b` (its corners turned, widened by the
  // rounding).
  Box of(const Box& b) const {
    Box out;
    for (const int64_t x : {b.x0, b.x1}) {
      for (const int64_t z : {b.z0, b.z1}) {
        const auto [tx, tz] = (*this)(static_cast<int32_t>(x), static_cast<int32_t>(z));
        out.add(tx, tz);
      }
    }
    out.x0 -= 2, out.z0 -= 2, out.x1 += 2, out.z1 += 2;
    return out;
  }
};

// The kept cells: sorted and made distinct now and then, so that overlapping glyphs never hold
// more than a few times the window's share of the text.
class Kept {
 public:
  void add(int32_t x, int32_t z) {
    cells_.emplace_back(x, z);
    if (cells_.size() >= compact_at_) compact();
  }
  std::vector<CellOffset> take() {
    compact();
    return std::move(cells_);
  }

 private:
  void compact() {
    std::sort(cells_.begin(), cells_.end());
    cells_.erase(std::unique(cells_.begin(), cells_.end()), cells_.end());
    compact_at_ = std::max<size_t>(cells_.size() * 2, size_t{1} << 20);
  }
  std::vector<CellOffset> cells_;
  size_t compact_at_ = size_t{1} << 20;
};

// The stamp of laid-out glyphs: centred, turned when asked, clipped to the window.
void stamp(Layout& layout, std::optional<Turn> turn, const OffsetRect& window, TextStamp& out) {
  Box whole;
  for (const Placement& p : layout.placements()) {
    const Box b = placed_box(layout.info(p.glyph), p.pen);
    whole.add(b.x0, b.z0);
    whole.add(b.x1, b.z1);
  }
  const int64_t dx = whole.centre_x(), dz = whole.centre_z();
  const auto centred = [&](const Glyph& g, float pen, unsigned c, unsigned r) {
    return std::pair(static_cast<int32_t>(cell_x(c, g.left, pen) - dx),
                     static_cast<int32_t>(static_cast<int32_t>(r) - g.top - dz));
  };
  Kept kept;
  if (!turn) {
    out.extent = OffsetRect{whole.x0 - dx, whole.z0 - dz, whole.x1 - dx, whole.z1 - dz};
    for (const Placement& p : layout.placements()) {
      const Glyph& g = layout.info(p.glyph);
      Box b = placed_box(g, p.pen);
      b.x0 -= dx, b.x1 -= dx, b.z0 -= dz, b.z1 -= dz;
      if (!b.meets(window)) continue;
      layout.for_each_pixel(p.glyph, [&](unsigned c, unsigned r) {
        const auto [x, z] = centred(g, p.pen, c, r);
        if (inside(window, x, z)) kept.add(x, z);
      });
    }
    out.cells = kept.take();
    return;
  }
  // A turned text is centred again on the box of its turned cells, which only every cell gives.
  Box turned;
  for (const Placement& p : layout.placements()) {
    const Glyph& g = layout.info(p.glyph);
    layout.for_each_pixel(p.glyph, [&](unsigned c, unsigned r) {
      const auto [x, z] = centred(g, p.pen, c, r);
      const auto [tx, tz] = (*turn)(x, z);
      turned.add(tx, tz);
    });
  }
  const int64_t tdx = turned.centre_x(), tdz = turned.centre_z();
  out.extent = OffsetRect{turned.x0 - tdx, turned.z0 - tdz, turned.x1 - tdx, turned.z1 - tdz};
  for (const Placement& p : layout.placements()) {
    const Glyph& g = layout.info(p.glyph);
    Box b = placed_box(g, p.pen);
    b.x0 -= dx, b.x1 -= dx, b.z0 -= dz, b.z1 -= dz;
    Box reach = turn->of(b);
    reach.x0 -= tdx, reach.x1 -= tdx, reach.z0 -= tdz, reach.z1 -= tdz;
    if (!reach.meets(window)) continue;
    layout.for_each_pixel(p.glyph, [&](unsigned c, unsigned r) {
      const auto [x, z] = centred(g, p.pen, c, r);
      const auto [tx, tz] = (*turn)(x, z);
      const int64_t fx = tx - tdx, fz = tz - tdz;
      if (inside(window, fx, fz)) kept.add(static_cast<int32_t>(fx), static_cast<int32_t>(fz));
    });
  }
  out.cells = kept.take();
}

// The turn of a rotation, none when it is not finite or a whole number of turns.
std::optional<Turn> turn_of(float rotation_deg) {
  if (!std::isfinite(rotation_deg)) return std::nullopt;
  float a = std::fmod(rotation_deg, 360.0f);
  if (a < 0.0f) a += 360.0f;
  if (a < 0.001f) return std::nullopt;
  const float radians = rotation_deg * 0.017453292f;
  return Turn{std::sin(radians), std::cos(radians)};
}

}  // namespace

// ---- the entry points ------------------------------------------------------------------------------

TextStamp rasterize_text_cells_within(std::string_view text, float size, float rotation_deg, const OffsetRect& window) {
  const float px = std::isnan(size) ? 1.0f : std::clamp(size, 1.0f, 512.0f);
  const std::string valid = utf8::lossy(text);
  Font& f = font();
  std::lock_guard guard(f.lock);
  TextStamp out;
  if (!f.face) return out;
  Layout layout(f.face, px);
  out.cut = !layout.place(valid);
  if (layout.placements().empty()) return out;
  stamp(layout, turn_of(rotation_deg), window, out);
  return out;
}

std::vector<CellOffset> rasterize_text_cells(std::string_view text, float size, float rotation_deg) {
  return rasterize_text_cells_within(text, size, rotation_deg, OffsetRect{}).cells;
}

}  // namespace quarrend::core::text_stamp
