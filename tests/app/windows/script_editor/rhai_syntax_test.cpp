#include "app/windows/script_editor/rhai_syntax.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace quarrend::app::script_editor {
namespace {

bool has(const std::vector<std::string>& words, const char* w) { return std::find(words.begin(), words.end(), w) != words.end(); }

TEST(RhaiSyntax, ListsTheLanguagesWordsAndComments) {
  const code_editor::SyntaxDefinition s = rhai_syntax();
  EXPECT_EQ(s.language, "rhai");
  EXPECT_TRUE(s.case_sensitive);
  EXPECT_EQ(s.line_comment, "//");
  EXPECT_EQ(s.block_comment_start, "/*");
  EXPECT_EQ(s.block_comment_end, "*/");
  EXPECT_EQ(s.keywords.size(), 23u);
  EXPECT_EQ(s.api_words.size(), 64u);
  EXPECT_EQ(s.special_words, (std::vector<std::string>{"true", "false", "()"}));
  EXPECT_TRUE(has(s.keywords, "let") && has(s.keywords, "this") && has(s.keywords, "global"));
  EXPECT_TRUE(has(s.api_words, "meta") && has(s.api_words, "set_output_material") && has(s.api_words, "neighbor_count_equal"));
  // No word is listed twice, nor in two classes.
  std::vector<std::string> all = s.keywords;
  all.insert(all.end(), s.api_words.begin(), s.api_words.end());
  all.insert(all.end(), s.special_words.begin(), s.special_words.end());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
}

TEST(RhaiSyntax, IsBuiltAnewOnEachCall) {
  code_editor::SyntaxDefinition first = rhai_syntax();
  first.keywords.clear();
  EXPECT_EQ(rhai_syntax().keywords.size(), 23u);
}

}  // namespace
}  // namespace quarrend::app::script_editor
