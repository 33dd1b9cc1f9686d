// Whether the texts of a translation table fit where a frame drew them: each run of glyphs the
// frame drew (drawn_text.hpp) is told apart by the table text it shows a part of, and is at fault
// when the clipping cut it sideways (a label wider than its button, a tab past the end of its bar,
// a row past the edge of its window), when it was shortened with an ellipsis, or when it runs over
// another text of the same window. Texts that show no part of a looked-up key's text (numbers,
// paths, names) are never judged. Call after ImGui::Render, on the thread that drew the frame.
#pragma once

#include <algorithm>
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

// Whether `drawn` (what was drawn of a text, perhaps cut) shows a part of the table text: it lies
// inside one of its fixed parts, or holds a whole one of at least four characters.
inline bool shows_part_of(std::string_view drawn, std::string_view table_text) {
  using namespace text_fit_detail;
  const std::string d = without_spaces(drawn);
  if (d.size() < 2) return false;
  for (const std::string& part : fixed_parts(table_text)) {
    if (part.size() >= 2 && part.find(d) != std::string::npos) return true;
    if (part.size() >= 4 && d.find(part) != std::string::npos) return true;
  }
  return false;
}

// Whether `drawn` shows the table text only up to somewhere before its end: what the clipping
// leaves of a text that goes on past the edge. Either it stops inside a fixed part, or it holds
// a fixed part but not the one after it.
inline bool stops_inside(std::string_view drawn, std::string_view table_text) {
  using namespace text_fit_detail;
  const std::string d = without_spaces(drawn);
  if (d.size() < 2) return false;
  const std::vector<std::string> parts = fixed_parts(table_text);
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
inline bool shortens(std::string_view drawn, std::string_view table_text) {
  using namespace text_fit_detail;
  const std::optional<std::string> kept = before_ellipsis(drawn);
  if (!kept || kept->size() < 2) return false;
  for (const std::string& part : fixed_parts(table_text)) {
    if (part.size() <= kept->size() || part.compare(0, kept->size(), *kept) != 0) continue;
    // A text that ends in an ellipsis itself ("Edit world…") shown whole is not shortened.
    const std::string_view rest = std::string_view(part).substr(kept->size());
    if (rest != "\xE2\x80\xA6" && rest != "...") return true;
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

// The keys of `seen` whose text in `locale` satisfies `matches`.
template <class Match>
std::vector<std::string> keys_showing(const std::vector<std::string>& seen, const core::localization::Locale& locale,
                                      Match matches) {
  std::vector<std::pair<size_t, std::string>> found;
  for (const std::string& key : seen) {
    const auto it = locale.entries.find(key);
    if (it != locale.entries.end() && matches(it->second)) found.emplace_back(it->second.size(), key);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> out;
  for (size_t i = 0; i < found.size() && i < 3; ++i) out.push_back(found[i].second);
  return out;
}

// The faults among `texts`, judged against the keys `seen` in `locale`; texts of windows for which
// `skip` answers true (views that scroll their contents under their edges) are left out.
template <class Skip>
std::vector<TextFault> text_faults(const std::vector<DrawnText>& texts, const std::vector<std::string>& seen,
                                   const core::localization::Locale& locale, Skip skip) {
  const auto shown_by = [&](const std::string& drawn) {
    return keys_showing(seen, locale, [&](const std::string& text) { return shows_part_of(drawn, text); });
  };
  std::vector<TextFault> faults;
  for (size_t i = 0; i < texts.size(); ++i) {
    const DrawnText& a = texts[i];
    if (skip(a.window)) continue;
    // Cut through a glyph, or, when the edge fell between two glyphs, stopped at the edge of its
    // clip rectangle with the text going on.
    std::vector<std::string> cut_keys;
    if (a.cut_px > 1.5f) {
      cut_keys = shown_by(a.text);
    } else if (a.max.x >= a.clip_max_x - 2.0f) {
      cut_keys = keys_showing(seen, locale, [&](const std::string& text) { return stops_inside(a.text, text); });
    }
    if (!cut_keys.empty()) {
      faults.push_back({"cut by its edge at x " + std::to_string(static_cast<int>(a.clip_max_x)), a.window, a.text,
                        cut_keys});
    }
    if (std::vector<std::string> keys =
            keys_showing(seen, locale, [&](const std::string& text) { return shortens(a.text, text); });
        !keys.empty()) {
      faults.push_back({"shortened with an ellipsis", a.window, a.text, keys});
    }
    for (size_t j = i + 1; j < texts.size(); ++j) {
      const DrawnText& b = texts[j];
      if (b.window != a.window || b.text == a.text) continue;
      const float w = std::min(a.max.x, b.max.x) - std::max(a.min.x, b.min.x);
      const float h = std::min(a.max.y, b.max.y) - std::max(a.min.y, b.min.y);
      if (w <= 2.0f || h <= 2.0f) continue;
      std::vector<std::string> keys = shown_by(a.text);
      for (std::string& k : shown_by(b.text)) keys.push_back(std::move(k));
      if (!keys.empty()) faults.push_back({"runs over \"" + b.text + "\"", a.window, a.text, keys});
    }
  }
  return faults;
}

}  // namespace quarrend::test
