// Whether the texts of a translation table fit where a frame drew them: each run of glyphs the
// frame drew (drawn_text.hpp) is told apart by the table text it shows a part of, and is at fault
// when the clipping cut it sideways (a label wider than its button, a tab past the end of its bar,
// a row past the edge of its window), when it was shortened with an ellipsis, or when it runs over
// another text of the same window. Texts that show no part of a looked-up key's text (numbers,
// paths, names) are never judged. Call after ImGui::Render, on the thread that drew the frame.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/platform/localization.hpp"
#include "support/drawn_text.hpp"

namespace quarrend::test {

namespace text_fit_detail {

inline std::string without_spaces(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c != ' ') out += c;
  }
  return out;
}

// The parts of a table text between its placeholders, without spaces.
inline std::vector<std::string> fixed_parts(std::string_view text) {
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= text.size()) {
    const size_t open = text.find('{', at);
    parts.push_back(without_spaces(text.substr(at, open == std::string_view::npos ? std::string_view::npos : open - at)));
    if (open == std::string_view::npos) break;
    const size_t close = text.find('}', open);
    if (close == std::string_view::npos) break;
    at = close + 1;
  }
  return parts;
}

// What was drawn, without the ellipsis an ellipsis-cut text ends in; none when it ends in none.
inline std::optional<std::string> before_ellipsis(std::string_view drawn) {
  for (std::string_view mark : {std::string_view("\xE2\x80\xA6"), std::string_view("...")}) {
    if (drawn.size() > mark.size() && drawn.substr(drawn.size() - mark.size()) == mark) {
      return without_spaces(drawn.substr(0, drawn.size() - mark.size()));
    }
  }
  return std::nullopt;
}

}  // namespace text_fit_detail

// The tests below take a table text as its fixed parts (text_fit_detail::fixed_parts).

// Whether `drawn` (what was drawn of a text, perhaps cut) shows a part of the table text: it lies
// inside one of its fixed parts, or holds a whole one of at least four characters.
inline bool shows_part_of(std::string_view drawn, const std::vector<std::string>& parts) {
  const std::string d = text_fit_detail::without_spaces(drawn);
  if (d.size() < 2) return false;
  for (const std::string& part : parts) {
    if (part.size() >= 2 && part.find(d) != std::string::npos) return true;
    if (part.size() >= 4 && d.find(part) != std::string::npos) return true;
  }
  return false;
}

// Whether `drawn` shows the table text only up to somewhere before its end: what the clipping
// leaves of a text that goes on past the edge. Either it stops inside a fixed part, or it holds
// a fixed part but not the one after it.
inline bool stops_inside(std::string_view drawn, const std::vector<std::string>& parts) {
  const std::string d = text_fit_detail::without_spaces(drawn);
  if (d.size() < 2) return false;
  for (size_t i = 0; i < parts.size(); ++i) {
    const std::string& part = parts[i];
    if (const size_t at = part.find(d); part.size() >= 2 && at != std::string::npos) return at + d.size() < part.size();
    if (part.size() < 4 || d.find(part) == std::string::npos) continue;
    for (size_t j = i + 1; j < parts.size(); ++j) {
      if (!parts[j].empty() && d.find(parts[j]) == std::string::npos) return true;
    }
  }
  return false;
}

// Whether `drawn` is the table text shortened with an ellipsis: what precedes the ellipsis begins
// a fixed part of the text that goes on further.
inline bool shortens(std::string_view drawn, const std::vector<std::string>& parts) {
  const std::optional<std::string> kept = text_fit_detail::before_ellipsis(drawn);
  if (!kept || kept->size() < 2) return false;
  for (const std::string& part : parts) {
    if (part.size() <= kept->size() || part.compare(0, kept->size(), *kept) != 0) continue;
    // A text that ends in an ellipsis itself ("Edit world…") shown whole is not shortened.
    const std::string_view rest = std::string_view(part).substr(kept->size());
    if (rest != "\xE2\x80\xA6" && rest != "...") return true;
  }
  return false;
}

// Whether `drawn`, ellipsis and all, lies inside one fixed part of the table text.
inline bool holds_whole(std::string_view drawn, const std::vector<std::string>& parts) {
  const std::string d = text_fit_detail::without_spaces(drawn);
  for (const std::string& part : parts) {
    if (part.find(d) != std::string::npos) return true;
  }
  return false;
}

// A text at fault and the looked-up keys whose text it shows (at most three, the shortest texts
// first).
struct TextFault {
  std::string what;  // "cut by its edge at x 412", "shortened with an ellipsis" or "runs over \"...\""
  std::string window;
  std::string drawn;
  std::vector<std::string> keys;
};

// The judge of one frame's texts against the texts of the keys looked up, in one language.
class TextJudge {
 public:
  TextJudge(const std::vector<std::string>& keys, const core::localization::Locale& locale) {
    for (const std::string& key : keys) {
      const auto it = locale.entries.find(key);
      if (it != locale.entries.end()) known_.push_back({key, it->second.size(), text_fit_detail::fixed_parts(it->second)});
    }
    std::stable_sort(known_.begin(), known_.end(), [](const Known& a, const Known& b) { return a.length < b.length; });
  }

  // The faults among `texts`; texts of windows for which `skip` answers true (views that scroll
  // their contents under their edges) are left out.
  template <class Skip>
  std::vector<TextFault> faults(const std::vector<DrawnText>& texts, Skip skip) const {
    std::vector<TextFault> out;
    for (size_t i = 0; i < texts.size(); ++i) {
      const DrawnText& a = texts[i];
      if (skip(a.window)) continue;
      // Cut through a glyph, or, when the edge fell between two glyphs, stopped at the edge of its
      // clip rectangle with the text going on.
      std::vector<std::string> cut;
      if (a.cut_px > 1.5f) {
        cut = keys_where([&](const auto& parts) { return shows_part_of(a.text, parts); });
      } else if (a.max.x >= a.clip_max_x - 2.0f && !wraps_on(a, i + 1 < texts.size() ? &texts[i + 1] : nullptr)) {
        cut = keys_where([&](const auto& parts) { return stops_inside(a.text, parts); });
      }
      if (!cut.empty()) {
        out.push_back({"cut by its edge at x " + std::to_string(static_cast<int>(a.clip_max_x)), a.window, a.text, cut});
      }
      // An ellipsis some table text is written with ("Import layers…") shortens nothing, even
      // where the words before it also begin a longer text ("Import layers from files").
      if (auto keys = keys_where([&](const auto& parts) { return shortens(a.text, parts); });
          !keys.empty() && keys_where([&](const auto& parts) { return holds_whole(a.text, parts); }).empty()) {
        out.push_back({"shortened with an ellipsis", a.window, a.text, keys});
      }
      for (size_t j = i + 1; j < texts.size(); ++j) {
        const DrawnText& b = texts[j];
        if (b.window != a.window || b.text == a.text) continue;
        const float w = std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x);
        const float h = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
        if (w <= 2.0f || h <= 2.0f) continue;
        std::vector<std::string> keys = keys_where([&](const auto& parts) { return shows_part_of(a.text, parts); });
        for (std::string& k : keys_where([&](const auto& parts) { return shows_part_of(b.text, parts); })) {
          keys.push_back(std::move(k));
        }
        if (!keys.empty()) out.push_back({"runs over \"" + b.text + "\"", a.window, a.text, keys});
      }
    }
    return out;
  }

 private:
  // Whether `next`, the run drawn after `a`, is `a`'s text going on in the next line at the same
  // left edge: a wrapped text whose line ended at the edge, not a cut one.
  static bool wraps_on(const DrawnText& a, const DrawnText* next) {
    if (next == nullptr || next->window != a.window) return false;
    const float h = a.max.y - a.min.y;
    return std::abs(next->min.x - a.min.x) < 2.0f && next->min.y > a.min.y + 0.5f * h && next->min.y < a.max.y + 1.5f * h;
  }

  struct Known {
    std::string key;
    size_t length;
    std::vector<std::string> parts;
  };
  template <class Match>
  std::vector<std::string> keys_where(Match matches) const {
    std::vector<std::string> out;
    for (const Known& k : known_) {
      if (matches(k.parts)) out.push_back(k.key);
      if (out.size() == 3) break;
    }
    return out;
  }
  std::vector<Known> known_;  // shortest texts first
};

}  // namespace quarrend::test
