// The start screen: its helpers (eliding, dates, cover fit against a direct Lanczos-3 sum), the
// cards from the recent files, closing by a press outside or Escape or by a project the agent
// installs, the choices through the unsaved-changes guard, and the illustration's fall-back.
#include "app/kit/splash/splash.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <future>
#include <memory>
#include <thread>

#include "core/codec/json_parser.hpp"
#include "core/image/resample.hpp"
#include "core/text/utf8.hpp"
#include "io/project_file/project_save.hpp"
#include "support/app_fixture.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {

// Ten points per character (whole UTF-8 sequences).
float ten_per_char(std::string_view s) {
  float n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80 ? 10.0f : 0.0f;
  return n;
}

TEST(Splash, ElideStartKeepsTheEndAndWholeCharacters) {
  struct Case {
    const char* text;
    float max;
    const char* out;
  };
  const Case cases[] = {
      {"/home/ana/maps", 140, "/home/ana/maps"},
      {"/home/ana/maps", 60, "\u2026/maps"},
      {"/é/ü/ß/ø", 45, "\u2026ß/ø"},
      {"/home", 5, "\u2026"},
  };
  for (const Case& c : cases) {
    const std::string got = splash::elide_start(c.text, c.max, ten_per_char);
    EXPECT_EQ(got, c.out) << c.text;
    EXPECT_TRUE(utf8::is_valid(got));
  }
}

TEST(Splash, DateTexts) {
  test::ScopedEnv tz("TZ", "UTC");
  tzset();
  const auto loc = core::localization::Locale::from_lang("en");
  const uint64_t now = 1700000000;  // 2023-11-14 22:13 UTC
  EXPECT_EQ(splash::date_text(now - 3600, now, loc), "Today");
  EXPECT_EQ(splash::date_text(now - 86400, now, loc), "Yesterday");
  EXPECT_EQ(splash::date_text(now - 2 * 86400, now, loc), "12/11/2023");
  EXPECT_EQ(splash::date_text(now + 3 * 86400, now, loc), "17/11/2023") << "a future time shows its date";
  EXPECT_EQ(splash::date_text(std::nullopt, now, loc), "Unknown date");
}

TEST(Splash, FitCoverMatchesADirectLanczosSumOverTheCentredCrop) {
  core::image::Rgba8Image img{8, 6, {}};
  for (uint32_t i = 0; i < 48; ++i) {
    img.pixels.insert(img.pixels.end(), {static_cast<uint8_t>(i * 5), static_cast<uint8_t>(255 - i * 3),
                                         static_cast<uint8_t>((i * 37) % 256), 255});
  }
  const core::image::Rgba8Image out = splash::fit_cover(img, 20.0, 20.0);
  ASSERT_EQ(out.width, 20u);
  ASSERT_EQ(out.height, 20u);
  // Scale 20 / 6: the intermediate is 27 × 20 and the crop starts 3 columns in.
  const uint32_t w = 27, h = 20, left = 3;
  int worst = 0;
  for (uint32_t y = 0; y < 20; ++y) {
    for (uint32_t x = 0; x < 20; ++x) {
      const double cx = (x + left + 0.5) * 8.0 / w, cy = (y + 0.5) * 6.0 / h;
      double acc[3] = {0, 0, 0}, sum = 0;
      for (int jy = static_cast<int>(std::floor(cy)) - 4; jy <= static_cast<int>(std::ceil(cy)) + 4; ++jy) {
        for (int jx = static_cast<int>(std::floor(cx)) - 4; jx <= static_cast<int>(std::ceil(cx)) + 4; ++jx) {
          const double wgt = core::image::lanczos3(jx + 0.5 - cx) * core::image::lanczos3(jy + 0.5 - cy);
          const uint8_t* p = &img.pixels[(std::clamp(jy, 0, 5) * 8 + std::clamp(jx, 0, 7)) * 4];
          for (int c = 0; c < 3; ++c) acc[c] += wgt * p[c];
          sum += wgt;
        }
      }
      for (int c = 0; c < 3; ++c) {
        const long expected = std::lround(std::clamp(acc[c] / sum, 0.0, 255.0));
        worst = std::max(worst, static_cast<int>(std::abs(expected - out.pixels[(y * 20 + x) * 4 + c])));
      }
    }
  }
  EXPECT_LE(worst, 1);
}

TEST(Splash, FadeIsASmoothstepAppliedTwice) {
  EXPECT_EQ(splash::fade_factor(0.0f), 0.0f);
  EXPECT_EQ(splash::fade_factor(1.0f), 1.0f);
  EXPECT_FLOAT_EQ(splash::fade_factor(0.5f), 0.5f);
  EXPECT_NEAR(splash::fade_factor(0.25f), 0.0656128f, 1e-6);
}

// The window hides an area only when the area lies inside its rounded shape: a corner of the area
// in one of the window's rounded-off corners, or past an edge, shows it.
TEST(Splash, HidesAnAreaOnlyInsideTheWindowsRoundedShape) {
  const splash::Box window{100, 50, 400, 250};
  struct Case {
    splash::Box area;
    float rounding;
    bool hidden;
  };
  const Case cases[] = {
      {{150, 80, 350, 220}, 14, true},     // well inside
      {{100, 64, 400, 236}, 14, true},     // the full width, clear of the corners' heights
      {{114, 50, 386, 250}, 14, true},     // the full height, clear of the corners' widths
      {{100, 50, 400, 250}, 0, true},      // the whole box of a square-cornered window
      {{100, 50, 400, 250}, 14, false},    // the whole box: its corners are cut off
      {{102, 52, 300, 200}, 14, false},    // a corner in the rounded-off part
      {{105, 55, 300, 200}, 14, true},     // a corner just inside the rounding's circle
      {{99, 80, 300, 200}, 14, false},     // past the left edge
      {{150, 80, 350, 251}, 14, false},    // past the bottom edge
      {{500, 80, 600, 200}, 14, false},    // beside the window
      {{150, 80, 150, 200}, 14, false},    // empty
      {{110, 60, 390, 240}, 14, true},
      {{110, 60, 390, 240}, 1000, false},  // a rounding past half the box rounds it by half its height
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "area " << c.area.x0 << "," << c.area.y0 << " - " << c.area.x1 << ","
                                    << c.area.y1 << " rounding " << c.rounding);
    EXPECT_EQ(splash::hides(window, c.rounding, c.area), c.hidden);
  }
}

// Every framebuffer pixel of the screen lies in exactly one band or in the inside, which the window's
// opaque background covers (its box inset by the rounding); the bands' edges are whole pixels, as
// the renderer's scissor takes them.
TEST(Splash, ShadowBandsTileTheScreenAroundTheWindowsInside) {
  struct Case {
    splash::Box window;
    float rounding;
    splash::Box screen;
    float scale;
    bool split;
  };
  const Case cases[] = {
      {{30.5f, 20.25f, 130.5f, 80.263f}, 14.0f, {0, 0, 160, 120}, 1.0f, true},
      {{30.5f, 20.25f, 130.5f, 80.263f}, 14.0f, {0, 0, 160, 120}, 2.0f, true},
      {{-20.0f, -10.0f, 90.0f, 70.0f}, 14.0f, {0, 0, 80, 60}, 1.0f, true},   // wider than the screen
      {{40.0f, 30.0f, 120.0f, 90.0f}, 6.0f, {10, 5, 170, 125}, 1.0f, true},   // a screen not at the origin
      {{30.0f, 20.0f, 50.0f, 40.0f}, 14.0f, {0, 0, 160, 120}, 1.0f, false},   // no inside left
      {{30.0f, 20.0f, 130.0f, 80.0f}, 14.0f, {0, 0, 160, 120}, 0.0f, false},  // no scale
  };
  for (const Case& c : cases) {
    const std::vector<splash::Box> bands = splash::shadow_bands(c.window, c.rounding, c.screen, c.scale);
    SCOPED_TRACE(testing::Message() << "window " << c.window.x0 << "," << c.window.y0 << " scale " << c.scale);
    ASSERT_EQ(!bands.empty(), c.split);
    if (!c.split) continue;
    const auto to_pixels = [&](float v, float origin) { return (v - origin) * c.scale; };
    for (const splash::Box& b : bands) {
      for (const float v : {to_pixels(b.x0, c.screen.x0), to_pixels(b.x1, c.screen.x0), to_pixels(b.y0, c.screen.y0),
                            to_pixels(b.y1, c.screen.y0)}) {
        EXPECT_EQ(v, std::round(v));
      }
    }
    const int w = static_cast<int>(to_pixels(c.screen.x1, c.screen.x0)),
              h = static_cast<int>(to_pixels(c.screen.y1, c.screen.y0));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        int covering = 0;
        for (const splash::Box& b : bands) {
          covering += x >= to_pixels(b.x0, c.screen.x0) && x < to_pixels(b.x1, c.screen.x0) &&
                      y >= to_pixels(b.y0, c.screen.y0) && y < to_pixels(b.y1, c.screen.y0);
        }
        // The pixel's centre in screen points, and whether the window's inside holds it.
        const float px = c.screen.x0 + (x + 0.5f) / c.scale, py = c.screen.y0 + (y + 0.5f) / c.scale;
        const bool inside = px > c.window.x0 + c.rounding && px < c.window.x1 - c.rounding &&
                            py > c.window.y0 + c.rounding && py < c.window.y1 - c.rounding;
        ASSERT_LE(covering, 1) << "pixel " << x << "," << y << " in two bands";
        if (!inside) {
          ASSERT_EQ(covering, 1) << "pixel " << x << "," << y << " outside the inside, in no band";
        }
      }
    }
    // The shadow is no longer drawn under the window's middle.
    const float mx = (std::max(c.window.x0, c.screen.x0) + std::min(c.window.x1, c.screen.x1)) * 0.5f,
                my = (std::max(c.window.y0, c.screen.y0) + std::min(c.window.y1, c.screen.y1)) * 0.5f;
    for (const splash::Box& b : bands) EXPECT_FALSE(mx >= b.x0 && mx < b.x1 && my >= b.y0 && my < b.y1);
  }
}

struct SplashFixture : test::AppFixture {
  std::filesystem::path project(const std::string& name) {
    const auto p = data.path() / name;
    test::write_file(p, "not a project");
    return p;
  }
};

TEST(SplashCards, TwoCardsAtMostSkippingMissingFilesAndForgetMovesTheThirdUp) {
  SplashFixture f;
  const auto a = f.project("a.quarrend"), b = f.project("b.quarrend"), c = f.project("c.quarrend");
  f.app->options.recent_files = {a.string(), (f.data.path() / "gone.quarrend").string(), b.string(), c.string()};
  f.frame();
  ASSERT_TRUE(f.app->splash.recents);
  ASSERT_EQ(f.app->splash.recents->size(), 2u);
  EXPECT_EQ((*f.app->splash.recents)[0].name, "a");
  EXPECT_EQ((*f.app->splash.recents)[1].name, "b");
  EXPECT_EQ((*f.app->splash.recents)[0].folder, f.data.path().string());
  EXPECT_FALSE((*f.app->splash.recents)[0].preview) << "not a project file: no preview";
  EXPECT_TRUE((*f.app->splash.recents)[0].modified) << "the file's own time";
  f.app->apply_splash_action(f.host, splash_action::ForgetRecent{a});
  EXPECT_TRUE(f.app->splash.show) << "forgetting leaves it open";
  f.frame();
  ASSERT_EQ(f.app->splash.recents->size(), 2u);
  EXPECT_EQ((*f.app->splash.recents)[1].name, "c");
  EXPECT_EQ(Options::from_json_text(test::read_file(f.data_folder() / "options.json"))->recent_files.size(), 3u);
}

TEST(SplashWindow, PressOutsideClosesExceptInTheFrameAfterACardMenu) {
  for (const bool menu_was_open : {false, true}) {
    test::AppFixture f;
    f.frame();
    f.app->splash.menu_open = menu_was_open;
    f.gui.io().MousePos = ImVec2(10, 400);
    f.gui.io().MouseDown[0] = true;
    f.frame();
    EXPECT_EQ(f.app->splash.show, menu_was_open);
  }
}

TEST(SplashWindow, EscapeClosesAndRecordsTheChangelogAsSeen) {
  test::AppFixture f;
  f.frame();
  f.host.frame_input.events.push_back(InputEvent::key_press(Key::Escape));
  f.frame();
  EXPECT_FALSE(f.app->splash.show);
  EXPECT_FALSE(f.app->splash.recents);
  EXPECT_EQ(f.app->options.last_changelog_version, std::optional<std::string>("1.10.2"));
}

TEST(SplashWindow, ChoicesGoThroughTheGuard) {
  const SplashAction choices[] = {splash_action::NewProject{}, splash_action::OpenProject{},
                                  splash_action::OpenRecent{"/maps/isle.quarrend"}};
  for (const SplashAction& choice : choices) {
    test::AppFixture f;
    f.app->dirty = true;
    f.app->apply_splash_action(f.host, choice);
    EXPECT_FALSE(f.app->splash.show);
    EXPECT_TRUE(f.app->dialogs.pending_action.has_value()) << choice.index();
    EXPECT_FALSE(f.app->new_project_window.dialog);
  }
  test::AppFixture f;
  f.app->apply_splash_action(f.host, splash_action::NewProject{});
  ASSERT_TRUE(f.app->new_project_window.dialog);
  EXPECT_EQ(f.app->new_project_window.dialog->width, 1024u);
}

TEST(SplashWindow, AProjectTheAgentCreatesOrOpensClosesIt) {
  test::TempDir dir;
  const std::filesystem::path file = dir / "isle.quarrend";
  {
    auto small = core::TerrainProject::new_flat(32, 16);
    ASSERT_TRUE(small);
    ASSERT_TRUE(io::save_project_atomic_with_progress(file, *small, nullptr, std::nullopt));
  }
  struct Case {
    const char* tool;
    std::string args;
    uint64_t width;
  };
  const Case cases[] = {
      {"project_new", R"({"width": 48, "height": 16})", 48},
      {"project_open", R"({"path": ")" + file.string() + R"("})", 32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    test::AppFixture f;
    f.frame();
    ASSERT_TRUE(f.app->splash.show);
    f.app->options.last_changelog_version.reset();
    const McpOutcome outcome = f.app->exec_mcp_tool(c.tool, core::json::parse(c.args).value());
    ASSERT_TRUE(std::holds_alternative<McpReply>(outcome));
    ASSERT_FALSE(std::holds_alternative<std::string>(std::get<McpReply>(outcome)))
        << std::get<std::string>(std::get<McpReply>(outcome));
    ASSERT_EQ(f.app->project->width, c.width);
    EXPECT_FALSE(f.app->splash.show) << "the start screen no longer hides the editor";
    EXPECT_FALSE(f.app->splash.recents) << "its cards are let go";
    f.frame();
    EXPECT_FALSE(f.app->splash.show);
    EXPECT_FALSE(f.app->options.last_changelog_version)
        << "nothing was chosen on the screen: the changelog still counts as unseen";
  }
}

TEST(SplashWindow, ChangelogLinkOpensTheChangelogPage) {
  test::AppFixture f;
  f.app->apply_splash_action(f.host, splash_action::ShowChangelog{});
  EXPECT_FALSE(f.app->splash.show);
  EXPECT_TRUE(f.app->dialogs.about);
  EXPECT_EQ(f.app->dialogs.about_page, AboutPage::Changelog);
}

// Frames until the start screen's picture, made on a worker, is in; false when it never came.
bool frames_until_picture(test::AppFixture& f) {
  for (int i = 0; i < 2000 && !f.app->splash.image; ++i) {
    f.frame();
    if (!f.app->splash.image) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return f.app->splash.image.has_value();
}

TEST(SplashWindow, FirstFrameDoesNotWaitForThePicture) {
  test::AppFixture f;
  // The illustration is held back until the frame has been drawn.
  auto release = std::make_shared<std::promise<void>>();
  std::shared_future<void> released = release->get_future().share();
  f.app->splash.builtin = [released] {
    released.wait();
    return std::optional(splash::builtin_illustration());
  };
  f.frame();
  EXPECT_FALSE(f.app->splash.image);
  release->set_value();
  ASSERT_TRUE(frames_until_picture(f));
  EXPECT_EQ(f.app->splash.image->width, 564u);
  EXPECT_EQ(f.app->splash.image->height, 600u);
}

TEST(SplashWindow, AHeldPictureComesInTheFirstFrameAfterItsRelease) {
  test::AppFixture f;
  f.app->splash.picture_held = true;
  f.frame();
  for (int i = 0; i < 2000 && !f.app->splash.picture_job.finished(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(f.app->splash.picture_job.finished());
  f.frame();
  EXPECT_FALSE(f.app->splash.image) << "a finished picture waits while it is held";
  f.app->splash.picture_held = false;
  f.frame();
  ASSERT_TRUE(f.app->splash.image);
  EXPECT_EQ(f.app->splash.image->width, 564u);
  EXPECT_EQ(f.app->splash.image->height, 600u);
}

TEST(SplashWindow, IllustrationFallsBackToTheAboutLogo) {
  test::AppFixture f;
  f.app->splash.builtin = [] { return std::optional<core::image::Rgba8Image>(); };
  ASSERT_TRUE(frames_until_picture(f));
  ASSERT_TRUE(f.app->about_logo);
  EXPECT_EQ(f.app->splash.image->id, f.app->about_logo->id);
  test::AppFixture g;
  ASSERT_TRUE(frames_until_picture(g));
  EXPECT_EQ(g.app->splash.image->width, 564u);
  EXPECT_EQ(g.app->splash.image->height, 600u);
}

}  // namespace
}  // namespace quarrend::app
