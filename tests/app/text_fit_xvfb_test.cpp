// The interface in German and in French in the real window under a private X server, every step a
// pointer or key event sent through X: Preferences opened from the File menu and the language
// chosen in its list, then, in that language, the Import menu opened, the preferences, the
// Minecraft export window, the Scripts tab, the node editor's Add menu and the Layers tab. Each is
// kept as "text_fit_<language>_<what>_xvfb.png" beside the test binary for a person to look at,
// and each of those frames' texts is read back from its draw data (support/text_fit.hpp): no text
// from a translation table may be cut off by its widget, its window or its tab bar, shortened with
// an ellipsis, nor run over another text; a failure names the key, the language and the window.
//
// And a French run that crashes shows the crash box in French (its box goes to a stand-in zenity).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <X11/keysym.h>

#include <csignal>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/quarrend_app.hpp"
#include "app/kit/startup/data_folder.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/platform/localization.hpp"
#include "core/platform/panic_hook.hpp"
#include "core/platform/telemetry.hpp"
#include "support/app_fixture.hpp"
#include "support/child_process.hpp"
#include "support/lookup_recorder.hpp"
#include "support/temp_dir.hpp"
#include "support/text_fit.hpp"
#include "support/window_events.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;

// Windows whose texts are clipped by design: the terrain views and the node canvas scroll their
// contents under their edges, the code editor its text, and the status bar cuts its message at the
// end of its slot (shown whole on hover).
bool clipped_by_design(const std::string& window) {
  // The views' floating tool palette labels its groups with fixed English words in a fixed
  // column, cut with an ellipsis where a word is longer ("Schemati…" in every language).
  for (const char* part : {"nodes_scene", "view2d", "view3d", "##viewport", "minimap", "code_editor", "status_bar",
                           "##tools_overlay"}) {
    if (window.find(part) != std::string::npos) return true;
  }
  return false;
}

// ---- the session ---------------------------------------------------------------------------------

// The text of a key in the application's current language, read from its table without a look-up.
std::string label(const QuarrendApp& app, std::string_view key) {
  if (auto it = app.locale.entries.find(key); it != app.locale.entries.end()) return it->second;
  if (auto it = core::localization::en_data().find(key); it != core::localization::en_data().end()) return it->second;
  return std::string(key);
}

struct FitSession {
  // The data folder seeded as the program's start seeds it (the example scripts among its files).
  FitSession() { (void)startup::init_app_dirs(); }

  test::WindowSession s;
  test::LookupRecorder recorder;
  const fs::path dir = test::kept_output_dir();
  std::vector<std::string> shots;  // the pictures taken, in order
  std::map<std::string, std::vector<test::TextFault>> faults;  // by picture
  std::vector<std::string> switched;  // the languages the preferences switched to
  std::vector<std::string> missed;    // the waits that ran out

  QuarrendApp& app() { return s.app(); }
  // Whether `tab` is the one its leaf shows.
  bool front_tab(Tab tab) {
    const auto at = app().dock_area.dock ? app().dock_area.dock->find(tab) : std::nullopt;
    if (!at) return false;
    const dock::Tree* tree = app().dock_area.dock->tree(at->surface);
    const dock::Leaf* leaf = tree ? tree->leaf(at->node) : nullptr;
    return leaf && leaf->active == at->tab;
  }

  // A click on the control named by the key's text as the interface shows it when the step runs.
  void click_key(std::string key) {
    s.steps.click([this, key] {
      const auto c = widgets::find_named(label(app(), key));
      return c ? test::centre(*c) : ImVec2(-1, -1);
    });
  }
  void click_named(std::string name) {
    s.steps.click([name] {
      const auto c = widgets::find_named(name);
      return c ? test::centre(*c) : ImVec2(-1, -1);
    });
  }
  // Waits until `done` holds, at most `frames` frames; a wait that runs out is noted as `what`.
  void wait_for(std::string what, std::function<bool()> done, int frames = 200) {
    auto left = std::make_shared<int>(frames);
    s.script.then([this, what, done, left] {
      if (done()) return true;
      if (--*left > 0) return false;
      missed.push_back(what);
      return true;
    });
  }
  // A few frames for the window to settle, then the picture and the check of this frame's texts.
  void shoot(const std::string& lang, const std::string& what) {
    s.script.wait(4);
    s.script.then([this, lang, what] {
      const std::string name = "text_fit_" + lang + "_" + what + "_xvfb.png";
      test::save_screenshot(*s.frame, dir / name);
      shots.push_back(name);
      std::vector<std::string> seen;
      for (const auto& [key, record] : recorder.seen()) seen.push_back(key);
      faults[lang + " " + what] =
          test::TextJudge(seen, app().locale).faults(test::drawn_texts(*ImGui::GetDrawData()), clipped_by_design);
      return true;
    });
  }
  // A click on the status bar's left end, where nothing answers it, closes the open menu or popup.
  void close_popups() {
    s.steps.click([this] { return ImVec2(4.0f, static_cast<float>(s.frame->window.content_rect().height) - 4.0f); });
  }

  void tour(const std::string& lang) {
    // Preferences from the File menu, and the language from its list.
    click_key("menu.file");
    click_key("menu.preferences");
    wait_for(lang + ": the preferences",
             [this] { return app().preferences.open && widgets::find_named(label(app(), "menu.language")); });
    click_key("menu.language");
    click_named(lang);
    wait_for(lang + ": the language switched", [this, lang] { return app().locale.lang == lang; });
    s.script.then([this, lang] {
      switched.push_back(app().locale.lang);
      recorder.clear();
      return true;
    });
    shoot(lang, "preferences");
    s.script.then([this] {
      app().close_preferences();
      return true;
    });
    // The Import menu, the longest of the bar's.
    click_key("menu.import");
    shoot(lang, "menu");
    close_popups();
    // The Minecraft export window from the Export menu.
    click_key("menu.export_map");
    click_key("menu.export_minecraft");
    wait_for(lang + ": the export window", [this] { return app().export_world.dialog.has_value(); });
    shoot(lang, "export");
    s.script.then([this] {
      app().export_world = {};
      return true;
    });
    click_key("tab.scripts");
    wait_for(lang + ": the Scripts tab", [this] { return front_tab(Tab::Scripts); });
    shoot(lang, "scripts");
    click_key("tab.node_editor");
    wait_for(lang + ": the node editor", [this] { return front_tab(Tab::NodeEditor); });
    click_key("nodes.add");
    wait_for(lang + ": the Add menu", [] { return ImGui::GetTopMostPopupModal() == nullptr && ImGui::GetCurrentContext()->OpenPopupStack.Size > 0; });
    shoot(lang, "nodes_add");
    close_popups();
    click_key("tab.layers");
    wait_for(lang + ": the Layers tab", [this] { return front_tab(Tab::Layers); });
    shoot(lang, "layers");
  }
};

std::string describe(const std::map<std::string, std::vector<test::TextFault>>& faults) {
  std::ostringstream out;
  for (const auto& [shot, list] : faults) {
    for (const test::TextFault& f : list) {
      out << "  " << shot << ": \"" << f.drawn << "\" " << f.what << " in " << f.window << "; key";
      for (const std::string& k : f.keys) out << " " << k;
      out << "\n";
    }
  }
  return out.str();
}

TEST(TextFitXvfb, GermanAndFrenchChosenInPreferencesFitTheirMenusWindowsAndTabs) {
  FitSession f;
  const auto ready = [&](int number) {
    if (number == 2) {
      // The node editor in the dock; the 3D view, whose software rendering would take most of
      // every frame, left out (the 2D view takes its place).
      f.app().options.show_nodes_panel = true;
      f.app().options.show_tools_panel = true;
      f.app().options.show_3d_view = false;
    }
    return number > 6 && widgets::find_named(label(f.app(), "menu.file")).has_value();
  };
  const auto start = [&] {
    for (const char* lang : {"de", "fr"}) f.tour(lang);
    f.s.script.then([&] {
      f.s.close();
      return true;
    });
  };
  ASSERT_TRUE(f.s.run({}, 6000, ready, start));
  EXPECT_EQ(f.switched, (std::vector<std::string>{"de", "fr"})) << "the preferences' list switched the language";
  EXPECT_TRUE(f.missed.empty()) << "never reached: " << testing::PrintToString(f.missed);
  EXPECT_EQ(f.shots.size(), 12u);
  for (const std::string& shot : f.shots) EXPECT_TRUE(fs::exists(f.dir / shot)) << shot;
  size_t count = 0;
  for (const auto& [shot, list] : f.faults) count += list.size();
  EXPECT_EQ(count, 0u) << "texts cut off or running over others:\n" << describe(f.faults);
}

// ---- the crash box of a French run -------------------------------------------------------------

// The application started in French (the system's language, as the parent set it), then a crash.
const test::ChildBody french_run_crashes("french-run-crashes", [] {
  test::AppFixture f{{"quarrend"}, std::nullopt, [] { (void)startup::init_app_dirs(); }};
  if (f.app->locale.lang != "fr") std::_Exit(7);
  f.frame();
  core::log::install_panic_hook();
  core::telemetry::check_unclean_exit();
  std::raise(SIGSEGV);
});

TEST(TextFitXvfb, AFrenchRunsCrashBoxIsInFrench) {
  GTEST_FLAG_SET(death_test_style, "fast");
  test::TempDir bin;
  const fs::path boxes = bin / "boxes.txt";
  test::write_file(bin / "zenity", "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done >> \"" + boxes.string() + "\"\n");
  ::chmod((bin / "zenity").c_str(), 0755);
  test::ScopedEnv path("PATH", bin.path().string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin"));
  test::ScopedEnv language("LANGUAGE", "fr");
  EXPECT_EXIT(test::exec_child("french-run-crashes"), [](int status) { return !WIFEXITED(status) || WEXITSTATUS(status) != 0; },
              "");
  const std::string box = test::read_file(boxes);
  EXPECT_NE(box.find("--title=Quarrend — Rapport de plantage\n"), std::string::npos) << box;
  EXPECT_NE(box.find("--text=Quarrend a rencontré une erreur fatale et doit se fermer.\n\nRaison : fatal signal SIGSEGV"),
            std::string::npos)
      << box;
  EXPECT_NE(box.find("\nThread : main\n\nRapport complet enregistré dans :\n"), std::string::npos) << box;
}

}  // namespace
}  // namespace quarrend::app
