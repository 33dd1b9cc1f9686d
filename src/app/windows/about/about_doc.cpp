// The About window's documents turned into drawing operations (about_doc.hpp).
#include "app/windows/about/about_doc.hpp"

#include "core/text/trim.hpp"

namespace quarrend::app::dialogs {

namespace {

// A link's text without code marks: a link shows in one style.
std::string without_backticks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '`') out += c;
  }
  return out;
}

}  // namespace

void render_inline(std::vector<DocOp>& out, std::string_view line) {
  while (!line.empty()) {
    const size_t open = line.find_first_of("[`");
    if (open == std::string_view::npos) {
      out.push_back({DocOp::Kind::Label, 0.0f, std::string(line), {}});
      return;
    }
    if (open > 0) out.push_back({DocOp::Kind::Label, 0.0f, std::string(line.substr(0, open)), {}});
    if (line[open] == '`') {
      // A code span runs to the next backtick; a lone backtick is plain text.
      const size_t end = line.find('`', open + 1);
      if (end == std::string_view::npos) {
        out.push_back({DocOp::Kind::Label, 0.0f, "`", {}});
      } else if (end > open + 1) {
        out.push_back({DocOp::Kind::Code, 0.0f, std::string(line.substr(open + 1, end - open - 1)), {}});
      }
      line.remove_prefix(end == std::string_view::npos ? open + 1 : end + 1);
      continue;
    }
    const size_t mid = line.find("](", open + 1);
    const size_t close = mid == std::string_view::npos ? mid : line.find(')', mid + 2);
    if (close == std::string_view::npos) {
      out.push_back({DocOp::Kind::Label, 0.0f, "[", {}});
      line.remove_prefix(open + 1);
      continue;
    }
    out.push_back({DocOp::Kind::Link, 0.0f, without_backticks(line.substr(open + 1, mid - open - 1)),
                   std::string(line.substr(mid + 2, close - mid - 2))});
    line.remove_prefix(close + 1);
  }
}

void render_changelog(std::vector<DocOp>& out, std::string_view text) {
  while (true) {
    const size_t nl = text.find('\n');
    const std::string_view line = core::trim_ascii(text.substr(0, nl));
    if (line.empty()) {
      out.push_back({DocOp::Kind::Gap, 2.0f, {}, {}});
    } else if (line.starts_with("# ")) {
      // A document title: not shown.
    } else if (line.starts_with("## ")) {
      out.push_back({DocOp::Kind::Gap, 8.0f, {}, {}});
      out.push_back({DocOp::Kind::Heading, 16.0f, std::string(line.substr(3)), {}});
      out.push_back({DocOp::Kind::Gap, 4.0f, {}, {}});
    } else if (line.starts_with("### ")) {
      out.push_back({DocOp::Kind::Heading, 14.0f, std::string(line.substr(4)), {}});
    } else if (line.starts_with("- ")) {
      out.push_back({DocOp::Kind::RowBegin, 0.0f, {}, {}});
      out.push_back({DocOp::Kind::Label, 0.0f, "  \u2022  ", {}});
      render_inline(out, line.substr(2));
      out.push_back({DocOp::Kind::RowEnd, 0.0f, {}, {}});
    } else {
      out.push_back({DocOp::Kind::RowBegin, 0.0f, {}, {}});
      render_inline(out, line);
      out.push_back({DocOp::Kind::RowEnd, 0.0f, {}, {}});
    }
    if (nl == std::string_view::npos) return;
    text.remove_prefix(nl + 1);
  }
}

}  // namespace quarrend::app::dialogs
