// The About window's documents: a small Markdown subset (headings "## " and "### ", "- " entries,
// inline links "[text](target)", code spans "`text`" in the monospace face, lines "# " hidden)
// turned into a list of drawing operations, which the window then draws.
//
// Pure apart from `draw_doc`, which draws on the current ImGui window (UI thread).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace quarrend::app::dialogs {

struct DocOp {
  enum class Kind : uint8_t {
    Gap,       // vertical space of `size` points
    Heading,   // strong text of `size` points
    RowBegin,  // a wrapping row without spacing between its items
    Label,     // plain text
    Link,      // `text` linking to `target`
    Code,      // text in the monospace face (a code span, its backticks dropped)
    RowEnd,
  };
  Kind kind = Kind::Gap;
  float size = 0.0f;
  std::string text;
  std::string target;
  friend bool operator==(const DocOp&, const DocOp&) = default;
};

// One document, line by line.
void render_changelog(std::vector<DocOp>& out, std::string_view text);
// One line's plain text and links.
void render_inline(std::vector<DocOp>& out, std::string_view line);

// Draws the operations; a clicked link opens through `open_link`.
template <class OpenLink>
void draw_doc(const std::vector<DocOp>& ops, OpenLink&& open_link);

}  // namespace quarrend::app::dialogs

#include "app/windows/about/about_doc_draw.inl"
