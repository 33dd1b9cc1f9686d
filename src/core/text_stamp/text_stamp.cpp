#include "core/text_stamp/text_stamp.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <mutex>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "core/embedded.hpp"
#include "core/numeric.hpp"
#include "core/text/utf8.hpp"

namespace quarrend::core::text_stamp {
namespace {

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

void normalize(std::vector<CellOffset>& cells) {
  std::sort(cells.begin(), cells.end());
  cells.erase(std::unique(cells.begin(), cells.end()), cells.end());
  if (cells.empty()) return;
  int64_t min_x = cells.front().first, max_x = cells.back().first;
  int64_t min_z = cells.front().second, max_z = cells.front().second;
  for (const CellOffset& c : cells) {
    min_z = std::min<int64_t>(min_z, c.second);
    max_z = std::max<int64_t>(max_z, c.second);
  }
  const int64_t dx = (min_x + max_x) / 2;  // C++ division rounds towards zero
  const int64_t dz = (min_z + max_z) / 2;
  for (CellOffset& c : cells) {
    c.first = static_cast<int32_t>(c.first - dx);
    c.second = static_cast<int32_t>(c.second - dz);
  }
}

// Draws the text with the pen from x = 0 on the baseline; z < 0 above it.
std::vector<CellOffset> draw(const std::string& text, float px) {
  Font& f = font();
  std::lock_guard guard(f.lock);
  std::vector<CellOffset> cells;
  if (!f.face) return cells;
  FT_Set_Char_Size(f.face, 0, static_cast<FT_F26Dot6>(std::lround(px * 64.0f)), 72, 72);
  float pen = 0.0f;
  for (size_t i = 0; i < text.size();) {
    const uint32_t cp = next_code_point(text, i);
    const FT_UInt glyph = FT_Get_Char_Index(f.face, cp);  // 0: the missing-glyph box
    if (cp == U' ') {
      const float advance = FT_Load_Glyph(f.face, glyph, FT_LOAD_DEFAULT) == 0
                                ? static_cast<float>(f.face->glyph->advance.x) / 64.0f
                                : 0.0f;
      pen += std::max(advance, 0.25f * px);
      continue;
    }
    if (FT_Load_Glyph(f.face, glyph, FT_LOAD_DEFAULT) != 0) continue;
    const FT_GlyphSlot slot = f.face->glyph;
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) == 0) {
      const FT_Bitmap& bm = slot->bitmap;
      const int xmin = slot->bitmap_left;
      const int top = slot->bitmap_top;  // ymin + h, with y up
      for (unsigned r = 0; r < bm.rows; ++r) {
        const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(r) * bm.pitch;
        for (unsigned c = 0; c < bm.width; ++c) {
          if (row[c] < 128) continue;
          const int32_t x = saturating_cast<int32_t>(std::floor(static_cast<float>(c) + (static_cast<float>(xmin) + pen)));
          cells.emplace_back(x, static_cast<int32_t>(r) - top);
        }
      }
    }
    pen += static_cast<float>(slot->advance.x) / 64.0f;
  }
  return cells;
}

}  // namespace

std::vector<CellOffset> rasterize_text_cells(std::string_view text, float size, float rotation_deg) {
  const float px = std::isnan(size) ? 1.0f : std::clamp(size, 1.0f, 512.0f);
  std::vector<CellOffset> cells = draw(utf8::lossy(text), px);
  if (cells.empty()) return cells;
  normalize(cells);
  if (!std::isfinite(rotation_deg)) return cells;
  float a = std::fmod(rotation_deg, 360.0f);
  if (a < 0.0f) a += 360.0f;
  if (a < 0.001f) return cells;
  const float radians = rotation_deg * 0.017453292f;
  const float s = std::sin(radians), c = std::cos(radians);
  for (CellOffset& cell : cells) {
    const float x = static_cast<float>(cell.first), z = static_cast<float>(cell.second);
    cell = {round_saturating<int32_t>(c * x - s * z), round_saturating<int32_t>(s * x + c * z)};
  }
  normalize(cells);
  return cells;
}

}  // namespace quarrend::core::text_stamp
