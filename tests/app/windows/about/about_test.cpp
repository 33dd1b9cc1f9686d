// The About window: its documents turned into drawing operations, the logo's size, and closing
// recording the changelog as seen.
#include "app/windows/about/about_doc.hpp"

#include <gtest/gtest.h>

#include "app/kit/theme/embedded.hpp"
#include "app/kit/platform/icon.hpp"
#include "support/app_fixture.hpp"
#include "support/window_clicks.hpp"

namespace quarrend::app::dialogs {
namespace {

using K = DocOp::Kind;

DocOp gap(float s) { return {K::Gap, s, {}, {}}; }
DocOp heading(float s, const char* t) { return {K::Heading, s, t, {}}; }
DocOp label(const char* t) { return {K::Label, 0, t, {}}; }
DocOp link(const char* t, const char* target) { return {K::Link, 0, t, target}; }
DocOp code(const char* t) { return {K::Code, 0, t, {}}; }
DocOp row() { return {K::RowBegin, 0, {}, {}}; }
DocOp end() { return {K::RowEnd, 0, {}, {}}; }

TEST(AboutDocs, ChangelogLinesBecomeTheirOperations) {
  struct Case {
    const char* text;
    std::vector<DocOp> ops;
  };
  const Case cases[] = {
      {"# Title", {}},
      {"#Title", {row(), label("#Title"), end()}},
      {"## 1.10.2 - Granite", {gap(8), heading(16, "1.10.2 - Granite"), gap(4)}},
      {"#### deep", {row(), label("#### deep"), end()}},
      {"### Fixed", {heading(14, "Fixed")}},
      {"  - see [docs](https://x.test/d) now  ",
       {row(), label("  \u2022  "), label("see "), link("docs", "https://x.test/d"), label(" now"), end()}},
      {"", {gap(2)}},
      {"x", {row(), label("x"), end()}},
      {"a\r\n\r\nb", {row(), label("a"), end(), gap(2), row(), label("b"), end()}},
  };
  for (const Case& c : cases) {
    std::vector<DocOp> ops;
    render_changelog(ops, c.text);
    EXPECT_EQ(ops, c.ops) << c.text;
  }
}

TEST(AboutDocs, InlineLinksAndStrayBrackets) {
  struct Case {
    const char* line;
    std::vector<DocOp> ops;
  };
  const Case cases[] = {
      {"plain", {label("plain")}},
      {"a [b then [c](u) d", {label("a "), link("b then [c", "u"), label(" d")}},
      {"[x] and [y](v)", {link("x] and [y", "v")}},
      {"[no link", {label("["), label("no link")}},
      {"[t](a)b)", {link("t", "a"), label("b)")}},
      {"[t](open", {label("["), label("t](open")}},
      {"run `quarrend --open` now", {label("run "), code("quarrend --open"), label(" now")}},
      {"`[not](a link)`", {code("[not](a link)")}},
      {"[see `docs`](u)", {link("see docs", "u")}},
      {"a `lone", {label("a "), label("`"), label("lone")}},
      {"``empty", {label("empty")}},
  };
  for (const Case& c : cases) {
    std::vector<DocOp> ops;
    render_inline(ops, c.line);
    EXPECT_EQ(ops, c.ops) << c.line;
  }
}

TEST(AboutDocs, LogoIsRasterizedToFitOneHundredTwentyEight) {
  const auto logo = app::platform::rasterize_svg(embedded::app_icon_svg(), 128.0);
  ASSERT_TRUE(logo);
  EXPECT_EQ(logo->width, 119u);
  EXPECT_EQ(logo->height, 128u);
}

}  // namespace
}  // namespace quarrend::app::dialogs

namespace quarrend::app {
namespace {

TEST(AboutWindow, ClosingRecordsTheChangelogAsSeen) {
  test::AppFixture f;
  f.app->splash.show = false;
  f.app->options.last_changelog_version.reset();
  f.app->run_command(f.host, Command::of(Command::Kind::About));
  f.frame();
  ASSERT_TRUE(f.app->about_logo);
  // The drawing (119 × 128) centred on a square, which the window draws square.
  EXPECT_EQ(f.app->about_logo->width, 128u);
  EXPECT_EQ(f.app->about_logo->height, 128u);
  EXPECT_FALSE(f.app->options.last_changelog_version);
  test::click_close_control(f, "About###about");
  EXPECT_FALSE(f.app->dialogs.about);
  EXPECT_EQ(f.app->options.last_changelog_version, std::optional<std::string>("1.10.2"));
  EXPECT_EQ(Options::from_json_text(test::read_file(f.data_folder() / "options.json"))->last_changelog_version,
            std::optional<std::string>("1.10.2"));
}

}  // namespace
}  // namespace quarrend::app
