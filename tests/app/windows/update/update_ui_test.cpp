#include "app/windows/update/update_ui.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>

#include "app/kit/widgets/widgets.hpp"
#include "support/app_fixture.hpp"
#include "support/drawn_text.hpp"
#include "support/temp_dir.hpp"
#include "support/window_clicks.hpp"

namespace quarrend::app::update {
namespace {

namespace cu = core::update;
using ::testing::HasSubstr;
using test::read_file;
using test::ScopedEnv;
using test::TempDir;

cu::Manifest offer(std::string version, std::string notes = "") {
  return {std::move(version), "https://h/q", "00", "sig", std::move(notes)};
}

// An UpdateUi whose checks and installations are channels the test feeds by hand.
struct Fed {
  TempDir data;
  ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  std::vector<cu::Sender<cu::CheckResult>> checks;
  std::vector<cu::Sender<cu::InstallEvent>> installs;
  std::vector<cu::Manifest> installing;
  UpdateUi ui;

  Fed() {
    ui.starters.check = [this] {
      auto [tx, rx] = cu::make_channel<cu::CheckResult>();
      checks.push_back(std::move(tx));
      return std::move(rx);
    };
    ui.starters.install = [this](cu::Manifest m) {
      installing.push_back(std::move(m));
      auto [tx, rx] = cu::make_channel<cu::InstallEvent>();
      installs.push_back(std::move(tx));
      return std::move(rx);
    };
  }
  std::string log() const { return read_file(data.path() / "Quarrend" / "app.log"); }
};

// ---- checks ------------------------------------------------------------------------------------

TEST(UpdateUiCheck, AnAutomaticCheckShowsOnlyAnOfferNotDeclined) {
  struct Case {
    const char* name;
    std::optional<std::string> skipped;
    cu::CheckResult result;
    bool shows;
  };
  const Case cases[] = {
      {"up to date", std::nullopt, cu::UpToDate{}, false},
      {"failure", std::nullopt, cu::CheckError{"boom"}, false},
      {"offer", std::nullopt, cu::Available{offer("1.10.3")}, true},
      {"declined offer", "1.10.3", cu::Available{offer("1.10.3")}, false},
      // Compared exactly: white space makes another version text.
      {"declined with a space", " 1.10.3", cu::Available{offer("1.10.3")}, true},
      {"newer than the declined", "1.10.3", cu::Available{offer("1.10.4")}, true},
  };
  for (const Case& c : cases) {
    Fed f;
    f.ui.start_automatic_check(c.skipped);
    EXPECT_FALSE(f.ui.poll()) << c.name << ": nothing arrived yet";
    EXPECT_TRUE(f.ui.check_rx) << c.name;
    ASSERT_TRUE(f.checks.back().send(c.result));
    EXPECT_EQ(f.ui.poll(), c.shows) << c.name;
    EXPECT_FALSE(f.ui.check_rx) << c.name;
    EXPECT_FALSE(f.ui.up_to_date) << c.name;
    EXPECT_FALSE(f.ui.error) << c.name;
  }
}

TEST(UpdateUiCheck, FailuresAreLoggedWhateverTheTrigger) {
  Fed f;
  f.ui.start_automatic_check(std::nullopt);
  ASSERT_TRUE(f.checks.back().send(cu::CheckError{"HTTP status 500"}));
  EXPECT_FALSE(f.ui.poll());
  EXPECT_THAT(f.log(), HasSubstr("[update] check: HTTP status 500"));
  f.ui.start_manual_check();
  ASSERT_TRUE(f.checks.back().send(cu::CheckError{"Could not connect"}));
  EXPECT_TRUE(f.ui.poll());
  EXPECT_EQ(f.ui.error, "Could not connect");
  EXPECT_THAT(f.log(), HasSubstr("[update] check: Could not connect"));
}

TEST(UpdateUiCheck, AManualCheckSaysUpToDateAndOffersADeclinedVersionAgain) {
  Fed f;
  f.ui.start_automatic_check("1.10.3");
  f.ui.dismissed = true;  // an earlier dialog was closed
  f.ui.start_manual_check();
  EXPECT_FALSE(f.ui.skipped);
  EXPECT_FALSE(f.ui.dismissed);
  EXPECT_TRUE(f.ui.manual);
  ASSERT_TRUE(f.checks.back().send(cu::UpToDate{}));
  EXPECT_TRUE(f.ui.poll());
  EXPECT_TRUE(f.ui.up_to_date);
  EXPECT_FALSE(f.ui.manual);
  f.ui.start_manual_check();
  EXPECT_FALSE(f.ui.up_to_date);
  ASSERT_TRUE(f.checks.back().send(cu::Available{offer("1.10.3")}));
  EXPECT_TRUE(f.ui.poll());
  ASSERT_TRUE(f.ui.available);
  EXPECT_EQ(f.ui.available->version, "1.10.3");
}

TEST(UpdateUiCheck, AManualCheckReplacesThePendingOne) {
  Fed f;
  f.ui.start_automatic_check(std::nullopt);
  f.ui.start_manual_check();
  // The first check's receiver is gone: its result is dropped at the sender.
  EXPECT_FALSE(f.checks[0].send(cu::Available{offer("9.0.0")}));
  ASSERT_TRUE(f.checks[1].send(cu::UpToDate{}));
  EXPECT_TRUE(f.ui.poll());
  EXPECT_TRUE(f.ui.up_to_date);
  EXPECT_FALSE(f.ui.available);
}

TEST(UpdateUiCheck, ACheckThreadGoneWithoutResultChangesNothing) {
  Fed f;
  f.ui.start_automatic_check(std::nullopt);
  f.checks.clear();
  EXPECT_FALSE(f.ui.poll());
  EXPECT_TRUE(f.ui.check_rx);
  EXPECT_FALSE(f.ui.error);
}

// ---- installation ------------------------------------------------------------------------------

TEST(UpdateUiInstall, StartsOnlyWithAnOfferAndKeepsTheNewestProgress) {
  Fed f;
  f.ui.start_install();
  EXPECT_TRUE(f.installing.empty());
  f.ui.available = offer("1.10.3");
  f.ui.error = "an earlier failure";
  f.ui.start_install();
  ASSERT_EQ(f.installing.size(), 1u);
  EXPECT_EQ(f.installing[0], offer("1.10.3"));
  EXPECT_FALSE(f.ui.error);
  EXPECT_EQ(f.ui.progress, (std::pair<uint64_t, uint64_t>(0, 0)));
  EXPECT_TRUE(f.ui.running());
  ASSERT_TRUE(f.installs[0].send(cu::Progress{10, 100}));
  ASSERT_TRUE(f.installs[0].send(cu::Progress{60, 100}));
  EXPECT_TRUE(f.ui.poll());
  EXPECT_EQ(f.ui.progress, (std::pair<uint64_t, uint64_t>(60, 100)));
  EXPECT_TRUE(f.ui.available) << "the offer stays underneath";
  ASSERT_TRUE(f.installs[0].send(cu::Done{}));
  EXPECT_TRUE(f.ui.poll());
  EXPECT_TRUE(f.ui.installed);
  EXPECT_FALSE(f.ui.progress);
  EXPECT_FALSE(f.ui.install_rx);
}

TEST(UpdateUiInstall, EndsInAFailureShownWhateverTheTrigger) {
  struct Case {
    const char* name;
    bool send_error;
    const char* want;
  };
  const Case cases[] = {
      {"error message", true, "sha256 invalide (binaire corrompu ou alteré)"},
      {"thread gone without a word", false, "thread d'installation interrompu"},
  };
  for (const Case& c : cases) {
    Fed f;
    f.ui.available = offer("1.10.3");
    f.ui.start_install();
    ASSERT_TRUE(f.installs[0].send(cu::Progress{5, 0}));
    if (c.send_error) {
      ASSERT_TRUE(f.installs[0].send(cu::InstallError{c.want}));
    }
    f.installs.clear();  // the installer thread ends
    EXPECT_TRUE(f.ui.poll()) << c.name;
    EXPECT_EQ(f.ui.error, c.want) << c.name;
    EXPECT_FALSE(f.ui.progress) << c.name;
    EXPECT_FALSE(f.ui.install_rx) << c.name;
    EXPECT_FALSE(f.ui.installed) << c.name;
  }
}

TEST(UpdateUiInstall, RestsOnlyWithNothingPendingOfferedOrInstalled) {
  Fed f;
  EXPECT_TRUE(f.ui.rests());
  f.ui.start_automatic_check(std::nullopt);
  EXPECT_FALSE(f.ui.rests());
  ASSERT_TRUE(f.checks.back().send(cu::UpToDate{}));
  (void)f.ui.poll();
  EXPECT_TRUE(f.ui.rests());
  f.ui.installed = true;
  EXPECT_FALSE(f.ui.rests());
  f.ui.installed = false;
  f.ui.dismissed = true;
  EXPECT_FALSE(f.ui.rests());
}

TEST(UpdateUiDialog, ProgressTextInWholeMebibytes) {
  EXPECT_EQ(progress_text(12u << 20, 48u << 20), (std::pair<float, std::string>(0.25f, "12 / 48 Mo")));
  EXPECT_EQ(progress_text((3u << 20) + 5, 0), (std::pair<float, std::string>(0.0f, "3 Mo")));
  EXPECT_EQ(progress_text(0, 100), (std::pair<float, std::string>(0.0f, "0 / 0 Mo")));
}

// ---- the dialog in the application's frame -----------------------------------------------------

// The application with its update state fed by hand, the automatic check already answered.
struct AppWithUpdate : test::AppFixture {
  std::vector<cu::Sender<cu::CheckResult>> checks;
  std::vector<cu::Sender<cu::InstallEvent>> installs;
  AppWithUpdate() {
    UpdateUi& ui = app->update_ui;
    ui.check_rx.reset();
    ui.starters.check = [this] {
      auto [tx, rx] = cu::make_channel<cu::CheckResult>();
      checks.push_back(std::move(tx));
      return std::move(rx);
    };
    ui.starters.install = [this](cu::Manifest) {
      auto [tx, rx] = cu::make_channel<cu::InstallEvent>();
      installs.push_back(std::move(tx));
      return std::move(rx);
    };
    app->close_splash();
  }
  UpdateUi& ui() { return app->update_ui; }
  const ImGuiWindow* dialog() const {
    for (const ImGuiWindow* w : GImGui->Windows) {
      if (w->WasActive && std::string(w->Name).ends_with("###update")) return w;
    }
    return nullptr;
  }
  std::string title() const {
    const ImGuiWindow* w = dialog();
    if (!w) return {};
    const std::string name = w->Name;
    return name.substr(0, name.find("###"));
  }
  void click(const std::string& label) {
    const auto c = widgets::find_named(label);
    ASSERT_TRUE(c) << label;
    gui.io().MousePos = ImVec2((c->min.x + c->max.x) * 0.5f, (c->min.y + c->max.y) * 0.5f);
    frame();
    gui.io().MouseDown[0] = true;
    frame();
    gui.io().MouseDown[0] = false;
    frame();
    // A window closed by the click is gone from the frame after.
    frame();
    frame();
  }
};

TEST(UpdateUiDialog, TheHelpEntryStartsAManualCheckOnlyWhenNoneRuns) {
  AppWithUpdate f;
  const auto check_entry = [&] {
    for (const Menu& m : f.app->menu_bar_menus(f.host)) {
      for (const MenuEntry& e : m.entries) {
        if (e.label == "Check for updates") return e;
      }
    }
    ADD_FAILURE() << "no Check for updates entry";
    return MenuEntry{};
  };
  MenuEntry entry = check_entry();
  ASSERT_TRUE(entry.enabled);
  entry.act();
  ASSERT_EQ(f.checks.size(), 1u);
  EXPECT_TRUE(f.ui().manual);
  EXPECT_FALSE(check_entry().enabled) << "one check at a time";
  ASSERT_TRUE(f.checks.back().send(cu::UpToDate{}));
  f.frame();
  EXPECT_TRUE(check_entry().enabled);
  // While an installation runs the entry waits too.
  f.ui().available = offer("1.10.3");
  f.ui().start_install();
  EXPECT_FALSE(check_entry().enabled);
}

TEST(UpdateUiDialog, TheStartScreenAsksForFramesWhileACheckIsPending) {
  AppWithUpdate f;
  f.app->splash.show = true;
  f.ui().start_manual_check();
  f.host.delayed.clear();
  f.frame();
  EXPECT_NE(std::find(f.host.delayed.begin(), f.host.delayed.end(), std::chrono::milliseconds(200)), f.host.delayed.end());
  ASSERT_TRUE(f.checks.back().send(cu::UpToDate{}));
  f.frame();
  f.host.delayed.clear();
  f.frame();
  EXPECT_EQ(std::find(f.host.delayed.begin(), f.host.delayed.end(), std::chrono::milliseconds(200)), f.host.delayed.end());
}

TEST(UpdateUiDialog, TheMenusManualCheckShowsUpToDateUntilOk) {
  AppWithUpdate f;
  f.frame();
  EXPECT_EQ(f.dialog(), nullptr);
  f.ui().start_manual_check();
  ASSERT_TRUE(f.checks.back().send(cu::UpToDate{}));
  f.frame();
  f.frame();
  EXPECT_EQ(f.title(), "Check for updates");
  EXPECT_EQ(f.app->locale.getf("update.up_to_date", {"1.10.2"}), "Quarrend 1.10.2 is the latest version.");
  f.click("OK");
  f.frame();
  EXPECT_EQ(f.dialog(), nullptr);
  EXPECT_TRUE(f.ui().dismissed);
  EXPECT_FALSE(f.ui().up_to_date);
}

TEST(UpdateUiDialog, LaterOnAnOfferRecordsTheVersionInTheOptionsFile) {
  AppWithUpdate f;
  f.ui().available = offer("1.10.3", "Faster erosion.");
  f.frame();
  f.frame();
  EXPECT_EQ(f.title(), "Update available");
  EXPECT_TRUE(widgets::find_named("Install now"));
  f.click("Later");
  EXPECT_EQ(f.dialog(), nullptr);
  EXPECT_FALSE(f.ui().available);
  EXPECT_TRUE(f.ui().dismissed);
  EXPECT_EQ(f.app->options.skipped_update_version, "1.10.3");
  const auto saved = nlohmann::json::parse(read_file(f.data_folder() / "options.json"));
  EXPECT_EQ(saved.value("skipped_update_version", ""), "1.10.3");
}

TEST(UpdateUiDialog, WhiteSpaceNotesGiveNoNotesArea) {
  for (const char* notes : {"  \n\t ", "Faster erosion."}) {
    AppWithUpdate f;
    f.ui().available = offer("1.10.3", notes);
    f.frame();
    f.frame();
    const ImGuiWindow* w = f.dialog();
    ASSERT_NE(w, nullptr);
    bool notes_area = false;
    for (const ImGuiWindow* c : GImGui->Windows) {
      if (c->WasActive && c->ParentWindow == w && std::string(c->Name).find("##update_notes") != std::string::npos) notes_area = true;
    }
    EXPECT_EQ(notes_area, std::string(notes) == "Faster erosion.") << notes;
  }
}

TEST(UpdateUiDialog, InstallNowShowsTheDownloadThenTheRestartChoice) {
  AppWithUpdate f;
  f.ui().available = offer("1.10.3");
  f.frame();
  f.frame();
  f.click("Install now");
  ASSERT_EQ(f.installs.size(), 1u);
  ASSERT_TRUE(f.installs[0].send(cu::Progress{12u << 20, 48u << 20}));
  f.frame();
  EXPECT_TRUE(widgets::find_named("12 / 48 Mo"));
  EXPECT_FALSE(widgets::find_named("Later")) << "no way to close while downloading";
  ASSERT_TRUE(f.installs[0].send(cu::Progress{7u << 20, 0}));
  f.frame();
  EXPECT_TRUE(widgets::find_named("7 Mo")) << "indeterminate without a length";
  ASSERT_TRUE(f.installs[0].send(cu::Done{}));
  f.frame();
  f.frame();
  EXPECT_TRUE(widgets::find_named("Restart now"));
  f.click("Later");
  EXPECT_EQ(f.dialog(), nullptr);
  EXPECT_FALSE(f.ui().installed);
  EXPECT_FALSE(f.app->options.skipped_update_version) << "the restart's Later declines nothing";
}

TEST(UpdateUiDialog, AFailedCheckIsTitledAsTheCheckAndAFailedInstallAsTheOffer) {
  struct Case {
    const char* name;
    bool offered;
    const char* title;
  };
  for (const Case& c : {Case{"check without network", false, "Check for updates"},
                        Case{"installation of an offer", true, "Update available"}}) {
    AppWithUpdate f;
    if (c.offered) f.ui().available = offer("1.10.3");
    f.ui().error = "could not resolve host";
    f.frame();
    f.frame();
    EXPECT_EQ(f.title(), c.title) << c.name;
  }
}

TEST(UpdateUiDialog, AFailureLinksToTheDownloadPage) {
  AppWithUpdate f;
  f.ui().error = "HTTP status 404";
  f.frame();
  f.frame();
  EXPECT_EQ(f.title(), "Check for updates");
  f.click("Download the new version manually");
  ASSERT_FALSE(f.services->opened.empty());
  EXPECT_EQ(f.services->opened.back(), "https://127.0.0.1:9/#download");
  EXPECT_NE(f.dialog(), nullptr);
  f.click("OK");
  EXPECT_EQ(f.dialog(), nullptr);
  EXPECT_FALSE(f.ui().error);
}

// A manual check that failed found no release: the window says what went wrong with the check
// and offers no download of a new version, whatever kept the answer from arriving.
TEST(UpdateUiDialog, AFailedCheckSaysSoAndOffersNoDownload) {
  struct Case {
    const char* name;
    cu::CheckError failure;
    const char* says;
  };
  for (const Case& c : {Case{"no network", cu::CheckError{"Could not connect to server", true},
                             "The check could not reach the update server."},
                        Case{"an unreadable answer", cu::CheckError{"missing \"version\"", false},
                             "The update server's answer could not be read."}}) {
    AppWithUpdate f;
    f.ui().start_manual_check();
    ASSERT_TRUE(f.checks.back().send(c.failure));
    f.frame();
    f.frame();
    EXPECT_EQ(f.title(), "Check for updates") << c.name;
    std::vector<std::string> shown;
    for (const test::DrawnText& d : test::drawn_texts(*ImGui::GetDrawData())) shown.push_back(d.text);
    EXPECT_NE(std::find(shown.begin(), shown.end(), c.says), shown.end()) << c.name;
    EXPECT_EQ(std::find(shown.begin(), shown.end(), "The update failed."), shown.end()) << c.name;
    EXPECT_FALSE(widgets::find_named("Download the new version manually")) << c.name;
    f.click("OK");
    EXPECT_EQ(f.dialog(), nullptr) << c.name;
  }
}

// An installation that failed still says so and links to the manual download.
TEST(UpdateUiDialog, AFailedInstallationLinksToTheDownload) {
  AppWithUpdate f;
  f.ui().available = offer("1.10.3");
  f.ui().start_install();
  ASSERT_TRUE(f.installs.back().send(cu::InstallError{"sha256 invalide"}));
  f.frame();
  f.frame();
  std::vector<std::string> shown;
  for (const test::DrawnText& d : test::drawn_texts(*ImGui::GetDrawData())) shown.push_back(d.text);
  EXPECT_NE(std::find(shown.begin(), shown.end(), "The update failed."), shown.end());
  EXPECT_TRUE(widgets::find_named("Download the new version manually"));
}

TEST(UpdateUiDialog, RestartNowOnACleanProjectQuitsIntoTheNewExecutable) {
  AppWithUpdate f;
  f.ui().installed = true;
  f.ui().executable = "/opt/quarrend/quarrend";
  f.app->dirty = false;
  f.frame();
  f.frame();
  f.click("Restart now");
  ASSERT_EQ(f.services->spawned.size(), 1u);
  EXPECT_EQ(f.services->spawned[0], (std::vector<std::string>{"/opt/quarrend/quarrend"}));
  EXPECT_EQ(f.services->exits, std::vector<int>{0});
}

TEST(UpdateUiDialog, RestartNowWithUnsavedChangesAsksFirst) {
  AppWithUpdate f;
  f.ui().installed = true;
  f.ui().executable = "/opt/quarrend/quarrend";
  f.app->dirty = true;
  f.frame();
  f.frame();
  f.click("Restart now");
  EXPECT_TRUE(f.services->spawned.empty());
  ASSERT_TRUE(f.app->dialogs.pending_action);
  EXPECT_TRUE(std::holds_alternative<pending::Restart>(*f.app->dialogs.pending_action));
  f.app->answer_dirty(f.host, DirtyAnswer::Cancel);
  f.frame();
  EXPECT_TRUE(f.services->spawned.empty());
  EXPECT_TRUE(f.services->exits.empty());
  EXPECT_TRUE(f.ui().installed) << "the update stays installed";
}

TEST(UpdateUiDialog, ClosingAboutRecordsTheChangelogOnlyWhileTheStateRests) {
  AppWithUpdate f;
  f.app->options.last_changelog_version = "1.0.0";
  f.ui().available = offer("1.10.3");
  const std::string about = f.app->locale.get("menu.about").str() + "###about";
  f.app->dialogs.about = true;
  f.frame();
  test::click_close_control(f, about.c_str());
  ASSERT_FALSE(f.app->dialogs.about);
  EXPECT_EQ(f.app->options.last_changelog_version, "1.0.0");
  f.ui().available.reset();
  f.app->dialogs.about = true;
  f.frame();
  test::click_close_control(f, about.c_str());
  ASSERT_FALSE(f.app->dialogs.about);
  EXPECT_EQ(f.app->options.last_changelog_version, "1.10.2");
}

}  // namespace
}  // namespace quarrend::app::update
