// The texts a frame drew, read back from its draw data: every run of glyphs with the window that
// drew it, where it lies, and how much of it the clipping cut away sideways (a label wider than
// its button, a tab past the end of its bar, a row past the edge of its window). Glyphs are told
// from other shapes by their texture coordinates, which name a glyph of the font atlas; a glyph
// that was cut keeps the corner it was not cut at.
// Call after ImGui::Render and before the next frame, on the thread that drew the frame.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quarrend::test {

struct DrawnText {
  std::string window;   // the owner of the draw list ("Parent/child_1234ABCD" for child windows)
  std::string text;     // the glyphs drawn, a space where the gap between two glyphs left one
  ImVec2 min{}, max{};  // the glyphs' full extent, before any clipping
  float cut_px = 0.0f;  // how much of the widest-cut glyph's width the clipping hid, left or right
  float clip_max_x = 0.0f;  // the right edge of the clip rectangle it was drawn with
};

namespace drawn_text_detail {

struct GlyphInfo {
  ImWchar codepoint = 0;
  float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// The atlas's glyphs by the texture corners a quad keeps when it is cut on the other side.
struct GlyphIndex {
  std::map<std::pair<float, float>, GlyphInfo> by_left_top, by_right_top;
  explicit GlyphIndex(const ImFontAtlas& atlas) {
    for (const ImFont* font : atlas.Fonts) {
      for (const ImFontGlyph& g : font->Glyphs) {
        if (!g.Visible) continue;
        const GlyphInfo info{static_cast<ImWchar>(g.Codepoint), g.U0, g.V0, g.U1, g.V1};
        by_left_top.emplace(std::make_pair(g.U0, g.V0), info);
        by_right_top.emplace(std::make_pair(g.U1, g.V0), info);
      }
    }
  }
  const GlyphInfo* find(float u0, float v0, float u1) const {
    if (auto it = by_left_top.find({u0, v0}); it != by_left_top.end()) return &it->second;
    if (auto it = by_right_top.find({u1, v0}); it != by_right_top.end()) return &it->second;
    return nullptr;
  }
};

inline void append_utf8(std::string& out, unsigned c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// One glyph quad as ImFont::RenderText writes it: four corners, top-left first, clockwise, and
// the six indices a, a+1, a+2, a, a+2, a+3.
struct Quad {
  float x0, y0, x1, y1, u0, v0, u1, v1;
};

inline std::optional<Quad> quad_at(const ImDrawList& list, const ImDrawCmd& cmd, unsigned i) {
  if (i + 6 > cmd.IdxOffset + cmd.ElemCount) return std::nullopt;
  const ImDrawIdx* idx = list.IdxBuffer.Data + i;
  const unsigned a = idx[0];
  if (idx[1] != a + 1 || idx[2] != a + 2 || idx[3] != a || idx[4] != a + 2 || idx[5] != a + 3) return std::nullopt;
  const unsigned base = cmd.VtxOffset + a;
  if (base + 4 > static_cast<unsigned>(list.VtxBuffer.Size)) return std::nullopt;
  const ImDrawVert* v = list.VtxBuffer.Data + base;
  if (v[0].pos.y != v[1].pos.y || v[1].pos.x != v[2].pos.x || v[2].pos.y != v[3].pos.y || v[3].pos.x != v[0].pos.x) {
    return std::nullopt;
  }
  if (v[0].uv.y != v[1].uv.y || v[1].uv.x != v[2].uv.x || v[0].uv.x >= v[1].uv.x || v[0].uv.y >= v[3].uv.y) {
    return std::nullopt;
  }
  return Quad{v[0].pos.x, v[0].pos.y, v[2].pos.x, v[2].pos.y, v[0].uv.x, v[0].uv.y, v[2].uv.x, v[2].uv.y};
}

}  // namespace drawn_text_detail

// Every run of text in the draw data, in drawing order.
inline std::vector<DrawnText> drawn_texts(const ImDrawData& data) {
  using namespace drawn_text_detail;
  const ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
  const GlyphIndex glyphs(atlas);
  std::vector<DrawnText> out;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    const std::string owner = list._OwnerName ? list._OwnerName : "";
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      if (cmd.UserCallback != nullptr || cmd.TextureId != atlas.TexID) continue;
      DrawnText run;
      bool in_run = false;
      float last_x1 = 0.0f;
      const auto flush = [&] {
        if (in_run) out.push_back(std::move(run));
        in_run = false;
      };
      for (unsigned i = cmd.IdxOffset; i < cmd.IdxOffset + cmd.ElemCount;) {
        const std::optional<Quad> q = quad_at(list, cmd, i);
        const GlyphInfo* g = q ? glyphs.find(q->u0, q->v0, q->u1) : nullptr;
        if (g == nullptr) {
          ++i;
          continue;
        }
        i += 6;
        // The glyph's full width, from the share of its texture the quad kept.
        const float kept = (q->u1 - q->u0) / std::max(g->u1 - g->u0, 1e-9f);
        const float full_w = (q->x1 - q->x0) / std::max(kept, 1e-6f);
        const bool cut_left = q->u0 > g->u0;
        const float gx0 = cut_left ? q->x1 - full_w : q->x0;
        const float gx1 = gx0 + full_w;
        const float h = q->y1 - q->y0;
        // Cut on the processor (the quad shrank) or by the scissor rectangle (it reaches past it).
        float cut = full_w - (q->x1 - q->x0);
        cut = std::max(cut, std::max(q->x1 - cmd.ClipRect.z, cmd.ClipRect.x - q->x0));
        // Glyphs of one line overlap it in height (a full stop sits low, a capital high); the
        // next line starts lower and back at the left.
        const bool same_line = in_run && q->y0 < run.max.y && q->y1 > run.min.y;
        const float em = std::max(run.max.y - run.min.y, h);
        const bool continues = same_line && gx0 >= last_x1 - 2.0f && gx0 - last_x1 < em * 1.2f;
        if (!continues) {
          flush();
          run = DrawnText{owner, "", ImVec2(gx0, q->y0), ImVec2(gx1, q->y1), 0.0f, cmd.ClipRect.z};
          in_run = true;
        } else if (gx0 - last_x1 > em * 0.2f) {
          run.text += ' ';
        }
        append_utf8(run.text, g->codepoint);
        run.min = ImVec2(std::min(run.min.x, gx0), std::min(run.min.y, q->y0));
        run.max = ImVec2(std::max(run.max.x, gx1), std::max(run.max.y, q->y1));
        run.cut_px = std::max(run.cut_px, cut);
        last_x1 = gx1;
      }
      flush();
    }
  }
  return out;
}

}  // namespace quarrend::test
