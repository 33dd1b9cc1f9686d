// Colouring and completion over synthetic texts: the spans of each class written as
// "Kind:text" (default text and punctuation left out), and the words offered at the cursor.
#include "app/kit/code_editor/syntax.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/kit/code_editor/editor_state.hpp"
#include "app/kit/code_editor/palette.hpp"
#include "app/windows/script_editor/rhai_syntax.hpp"

namespace quarrend::app::code_editor {
namespace {

const char* kind_name(TokenKind k) {
  switch (k) {
    case TokenKind::Keyword: return "Keyword";
    case TokenKind::ApiWord: return "Api";
    case TokenKind::Special: return "Special";
    case TokenKind::Comment: return "Comment";
    case TokenKind::String: return "String";
    case TokenKind::Number: return "Number";
    case TokenKind::Punctuation: return "Punct";
    case TokenKind::Default: break;
  }
  return "Default";
}

// The coloured words of every line, lines separated by " / ".
std::string coloured(const SyntaxDefinition& syntax, const std::vector<std::string>& lines) {
  std::string out;
  auto spans = highlight(syntax, lines);
  for (size_t l = 0; l < lines.size(); ++l) {
    if (l > 0) out += " /";
    for (const ColorSpan& s : spans[l]) {
      if (s.kind == TokenKind::Punctuation) continue;
      out += std::string(out.empty() ? "" : " ") + kind_name(s.kind) + ":" + lines[l].substr(s.begin, s.end - s.begin);
    }
  }
  return out;
}

TEST(Highlight, ColoursKeywordsApiWordsSpecialWordsCommentsAndStrings) {
  const SyntaxDefinition rhai = script_editor::rhai_syntax();
  struct Case {
    std::vector<std::string> lines;
    const char* expected;
  };
  const Case cases[] = {
      {{"let h = map.get_height(1, 2); // note"}, "Keyword:let Api:get_height Number:1 Number:2 Comment:// note"},
      {{"if true { () } else { false }"}, "Keyword:if Special:true Special:() Keyword:else Special:false"},
      {{"let s = \"a // b\";"}, "Keyword:let String:\"a // b\""},
      {{"\"esc \\\" q\" + 'c' + \"open"}, "String:\"esc \\\" q\" String:'c' String:\"open"},
      // Block comments span lines and nest; back-quoted strings span lines.
      {{"a /* one", "two */ let"}, "Comment:/* one / Comment:two */ Keyword:let"},
      {{"/* a /* b */ c */ fn"}, "Comment:/* a /* b */ c */ Keyword:fn"},
      {{"let t = `x ${y}", "z` + 1"}, "Keyword:let String:`x ${y} / String:z` Number:1"},
      {{"0x1F + 1.5e-3 - 2.max(3)"}, "Number:0x1F Number:1.5e-3 Number:2 Number:3"},
      // Words that merely contain a keyword, and API words used as properties, as written.
      {{"letter inner for_each", "p.apply"}, " / Api:apply"},
      // "()" is the unit value, not a call's parentheses.
      {{"fn apply(map, p) { map.width() }", "let u = ();"}, "Keyword:fn Api:apply Api:width / Keyword:let Special:()"},
  };
  for (const Case& c : cases) EXPECT_EQ(coloured(rhai, c.lines), c.expected) << c.lines[0];
}

TEST(Highlight, FollowsTheDefinitionsCaseAndComments) {
  SyntaxDefinition s;
  s.keywords = {"let"};
  s.line_comment = "#";
  EXPECT_EQ(coloured(s, {"LET x # c", "let"}), "Comment:# c / Keyword:let");
  s.case_sensitive = false;
  EXPECT_EQ(coloured(s, {"LET x // c"}), "Keyword:LET");
  // Without nesting, the first end closes the comment.
  s.block_comment_start = "/*";
  s.block_comment_end = "*/";
  EXPECT_EQ(coloured(s, {"/* a /* b */ let */"}), "Comment:/* a /* b */ Keyword:let");
}

// The completer's words at the cursor "|" of a text.
std::vector<std::string> offered(const Completer& completer, const std::string& marked, size_t min_prefix = 1) {
  size_t bar = marked.find('|');
  std::string text = marked.substr(0, bar) + marked.substr(bar + 1);
  CodeEditorState s(text);
  std::string before = marked.substr(0, bar);
  size_t line = static_cast<size_t>(std::count(before.begin(), before.end(), '\n'));
  size_t nl = before.rfind('\n');
  s.move_to({line, nl == std::string::npos ? bar : bar - nl - 1}, false);
  return completer.candidates(s, min_prefix);
}

TEST(Completer, OffersTheSyntaxWordsAndTheWordsOfTheText) {
  SyntaxDefinition syntax;
  syntax.keywords = {"let", "loop"};
  syntax.api_words = {"get_height", "get_surface"};
  syntax.special_words = {"true", "()"};
  const Completer completer(syntax);
  using Words = std::vector<std::string>;
  struct Case {
    const char* text;
    Words words;
  };
  const Case cases[] = {
      {"lo|", {"loop"}},
      {"get|", {"get_height", "get_surface"}},
      {"let height = 1;\nhe|", {"height"}},
      {"let heat = 1; let height = 2; heat += 1;\nhe|", {"heat", "height"}},
      // The word being typed is not offered to itself, wherever the cursor is in it.
      {"he|ight", {}},
      {"ge|t_height", {"get_height", "get_surface"}},
      {"tr|", {"true"}},
      {"loop|", {}},
      {"(|", {}},
      {"x1 = 12;\n1|", {}},
      {"let état = 1;\né|", {"état"}},
  };
  for (const Case& c : cases) EXPECT_EQ(offered(completer, c.text), c.words) << c.text;
  EXPECT_EQ(offered(completer, "let height;\nhe|", 3), Words{});
}

TEST(Completer, TakingAWordReplacesThePrefixAsOneUndoStep) {
  const Completer completer(script_editor::rhai_syntax());
  CodeEditorState s("let height = 1;\n");
  s.move_to_end(false);
  s.type("h", true);
  s.type("e", true);
  std::vector<std::string> words = completer.candidates(s);
  ASSERT_EQ(words, std::vector<std::string>{"height"});
  s.complete(words[0]);
  EXPECT_EQ(s.text(), "let height = 1;\nheight");
  EXPECT_EQ(s.cursor(), (TextPos{1, 6}));
  s.undo();
  EXPECT_EQ(s.text(), "let height = 1;\nhe");
  // API words of the script language complete too.
  CodeEditorState t("map.report_p");
  t.move_to_end(false);
  EXPECT_EQ(completer.candidates(t), std::vector<std::string>{"report_progress"});
}

TEST(Palettes, AreTheGruvboxColoursByName) {
  auto dark = palette_named("Gruvbox");
  auto light = palette_named("Gruvbox Light");
  ASSERT_TRUE(dark && light);
  EXPECT_EQ(dark->background, (Rgba8{0x28, 0x28, 0x28, 255}));
  EXPECT_EQ(dark->token(TokenKind::Default), (Rgba8{0xeb, 0xdb, 0xb2, 255}));
  EXPECT_EQ(dark->token(TokenKind::Keyword), (Rgba8{0xfb, 0x49, 0x34, 255}));
  EXPECT_EQ(light->background, (Rgba8{0xfb, 0xf1, 0xc7, 255}));
  EXPECT_EQ(light->token(TokenKind::Default), (Rgba8{0x3c, 0x38, 0x36, 255}));
  EXPECT_EQ(light->token(TokenKind::String), (Rgba8{0x79, 0x74, 0x0e, 255}));
  EXPECT_FALSE(palette_named("gruvbox"));
  // Every class of token stands out from the background it is drawn on.
  for (const CodePalette* p : {&gruvbox_palette(), &gruvbox_light_palette()}) {
    for (Rgba8 c : p->tokens) EXPECT_NE(c, p->background) << p->name;
  }
}

}  // namespace
}  // namespace quarrend::app::code_editor
