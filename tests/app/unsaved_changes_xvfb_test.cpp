// The unsaved-changes question in the real window under a private X server, driven by X key and
// pointer events; the pickers are the fake services'. A user opens a project and changes it, then:
// Ctrl+O, "Don't save" and a file that fails to load leave the project as it was (its file, its
// lock, its changes, and no recent entry for the failed file); Import › Heightmap asks again and,
// after "Don't save", opens the picker and the import window; the imported map is a new project
// without a file, so Ctrl+S asks where instead of writing over the project it replaced. The
// question is kept as "unsaved_question_xvfb.png" and the imported map as
// "unsaved_import_xvfb.png" beside the test binary for a person to look at.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <functional>
#include <string>
#include <vector>

#include "app/app_window.hpp"
#include "app/kit/platform/window.hpp"
#include "app/quarrend_app.hpp"
#include "io/image/png.hpp"
#include "io/project_file/project_save.hpp"
#include "support/fake_app_host.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;

constexpr unsigned long kControl = 0xFFE3;  // Control_L

// One step of the user's hour: what it does once, then what the window must show before the
// next step starts.
struct Step {
  const char* what;
  std::function<void()> act;
  std::function<bool()> until = [] { return true; };
};

// The title the window manager shows.
std::string x_title(GLFWwindow* window) {
  char* name = nullptr;
  std::string title;
  if (XFetchName(glfwGetX11Display(), glfwGetX11Window(window), &name) && name) title = name;
  if (name) XFree(name);
  return title;
}

// The centre of the `index`th button (from 0) of the row that ends with the window's last item:
// the buttons stand side by side from the window's left edge, each as wide as its label.
ImVec2 row_button(const ImGuiWindow* window, const std::vector<std::string>& labels, size_t index) {
  const ImGuiStyle& style = ImGui::GetStyle();
  float x = window->DC.CursorStartPos.x;
  const auto width = [&](size_t i) { return ImGui::CalcTextSize(labels[i].c_str()).x + 2 * style.FramePadding.x; };
  for (size_t i = 0; i < index; ++i) x += width(i) + style.ItemSpacing.x;
  const float w = width(index);
  return ImVec2(x + w * 0.5f, window->DC.CursorPosPrevLine.y + window->DC.PrevLineSize.y * 0.5f);
}

// The window drawn last frame whose name holds `part` and not `unless`.
const ImGuiWindow* window_named_like(const std::string& part, const std::string& unless = "\x01") {
  for (const ImGuiWindow* w : GImGui->Windows) {
    const std::string name = w->Name;
    if (w->WasActive && name.find(part) != std::string::npos && name.find(unless) == std::string::npos) return w;
  }
  return nullptr;
}

TEST(UnsavedChangesXvfb, AFailedOpenChangesNothingAndAHeldImportBuildsAProjectWithoutFile) {
  test::TempDir data, files;
  test::ScopedEnv xdg("XDG_DATA_HOME", data.path().string());
  const fs::path mine = files / "mine.quarrend", broken = files / "broken.quarrend", hill = files / "hill.png";
  {
    auto project = core::TerrainProject::new_flat(512, 512).value();
    project.name = "mine";
    ASSERT_TRUE(io::save_project_atomic_with_progress(mine, project, nullptr, std::nullopt));
    test::write_file(broken, "not a project");
    std::vector<uint16_t> s(64 * 64);
    for (size_t i = 0; i < s.size(); ++i) s[i] = static_cast<uint16_t>((i % 64) * 1000);
    ASSERT_THAT(io::image::write_png_grey16(hill, {64, 64, std::move(s)}), test::IsOk());
  }
  const std::string saved = test::read_file(mine);
  const auto shots = test::kept_output_dir();

  test::WindowApp window;
  test::FakeServices& services = *window.services;
  GLFWwindow* w = nullptr;
  platform::FrameContext* current = nullptr;
  const auto editor = [&]() -> QuarrendApp& { return window.app(); };
  const auto click = [&](ImVec2 at) {
    test::move_pointer(w, at.x, at.y);
    test::send_button(w, true, at.x, at.y);
    test::send_button(w, false, at.x, at.y);
  };
  const auto question = [] { return window_named_like("###dirty_dialog"); };
  // The heightmap import window's form, whose last row holds Import and Cancel.
  const auto import_form = [] { return window_named_like("###heightmap_import/##hm_form", "##hm_rows"); };
  const auto dont_save = [&] {
    click(row_button(question(), {editor().locale.get("dialog_unsaved.save").str(),
                                  editor().locale.get("dialog_unsaved.discard").str()},
                     1));
  };
  // Import › Heightmap: a click on File opens the bar's menus; the pointer then moves right
  // along the bar, each menu opening in turn, until the fourth (Import) is open; its first entry
  // is Heightmap.
  int menus_seen = 0, sweep_x = 18;
  ImGuiID open_menu = 0;
  const auto popup = []() -> const ImGuiWindow* {
    return GImGui->OpenPopupStack.Size > 0 ? GImGui->OpenPopupStack[0].Window : nullptr;
  };

  bool failed_open_kept = false, asked_again = false, import_window = false, imported_without_file = false;
  std::string title_after_failure, title_after_import;
  std::vector<Step> steps;
  // Ctrl and the key go down in one frame and up in the next: the input queue hands each key's
  // transitions over one a frame.
  const auto ctrl = [&](unsigned long key) {
    test::send_key(w, kControl, true);
    test::send_key(w, key, true);
    test::send_key(w, key, false);
    test::send_key(w, kControl, false);
  };
  steps.push_back({"mine opens", [&] {
                     glfwFocusWindow(w);
                     editor().close_splash();
                     // The terrain views are not what this test looks at: software rendering draws
                     // them slowly.
                     editor().options.show_3d_view = false;
                     editor().options.show_fov_view = false;
                     editor().load_and_open(mine);
                   },
                   [&] { return !editor().jobs.load && editor().project_path == mine; }});
  steps.push_back({"an edit, then Ctrl+O on a broken file", [&] {
                     editor().dirty = true;
                     services.open_answer = broken;
                     ctrl('o');
                   },
                   [&] { return question() != nullptr; }});
  steps.push_back({"Don't save", [&] {
                     test::save_screenshot(*current, shots / "unsaved_question_xvfb.png");
                     dont_save();
                   },
                   [&] { return !editor().dialogs.pending_action && !editor().jobs.load; }});
  steps.push_back({"the File menu", [&] {
                     title_after_failure = x_title(w);
                     failed_open_kept = editor().status.rfind("Load failed: ", 0) == 0 &&
                                        editor().project_path == mine && editor().dirty &&
                                        editor().project->name == "mine" &&
                                        fs::exists(files / "mine.quarrend.lock") &&
                                        editor().options.recent_files == std::vector<std::string>{mine.string()};
                     services.open_files_answer = {hill};
                     click(ImVec2(18, 14));
                   },
                   [&] { return popup() != nullptr; }});
  steps.push_back({"to the Import menu",
                   [] {},
                   [&] {
                     if (!popup()) return false;
                     if (GImGui->OpenPopupStack[0].PopupId != open_menu) {
                       open_menu = GImGui->OpenPopupStack[0].PopupId;
                       ++menus_seen;
                     }
                     if (menus_seen == 4) return true;
                     sweep_x += 24;  // narrower than any menu's label
                     test::move_pointer(w, static_cast<float>(sweep_x), 14);
                     return false;
                   }});
  steps.push_back({"Heightmap", [&] {
                     const ImGuiWindow* menu = popup();
                     const ImVec2 first = menu->DC.CursorStartPos;
                     click(ImVec2(first.x + 30, first.y + ImGui::GetFontSize() * 0.5f));
                   },
                   [&] { return question() != nullptr || editor().heightmap_import.dialog.has_value(); }});
  steps.push_back({"Don't save", [&] {
                     asked_again = question() != nullptr && !editor().heightmap_import.dialog;
                     if (asked_again) dont_save();
                   },
                   [&] { return import_form() != nullptr; }});
  steps.push_back({"Import", [&] {
                     import_window = services.open_pickers == 2;
                     click(row_button(import_form(), {editor().locale.get("dialog_heightmap.import").str()}, 0));
                   },
                   [&] { return !editor().heightmap_import.dialog && !editor().jobs.heightmap_import; }});
  steps.push_back({"the imported map, then Ctrl+S", [&] {
                     test::save_screenshot(*current, shots / "unsaved_import_xvfb.png");
                     title_after_import = x_title(w);
                     imported_without_file = editor().status == "Imported heightmap hill.png" &&
                                             !editor().project_path && editor().dirty &&
                                             !fs::exists(files / "mine.quarrend.lock");
                     ctrl('s');
                   },
                   [&] { return !services.proposed_names.empty(); }});

  size_t at = 0;
  bool acted = false;
  int waited = 0;
  std::string stuck;
  auto observer = [&](platform::FrameContext& frame, int) {
    frame.repaint.request_now();
    w = frame.window.handle();
    current = &frame;
    if (at < steps.size()) {
      if (!acted) {
        steps[at].act();
        acted = true;
        waited = 0;
      } else if (steps[at].until()) {
        ++at;
        acted = false;
      } else if (++waited > 120) {
        stuck = steps[at].what;
        at = steps.size();
      }
    }
    if (at >= steps.size()) glfwSetWindowShouldClose(w, GLFW_TRUE);
  };
  ASSERT_TRUE(platform::run_frame_loop(app::platform::WindowSettings{}, window.create(), observer).has_value());
  EXPECT_EQ(stuck, "") << "the window never reached this step";
  EXPECT_TRUE(failed_open_kept) << "the failed open kept the project, its file, its lock and its changes";
  EXPECT_NE(title_after_failure.find(mine.string()), std::string::npos) << title_after_failure;
  EXPECT_TRUE(asked_again) << "the next guarded action asked the question again";
  EXPECT_TRUE(import_window) << "Don't save opened the heightmap picker, then the import window";
  EXPECT_TRUE(imported_without_file) << "the imported map has no file and the replaced file's lock is gone";
  EXPECT_EQ(title_after_import.find(mine.string()), std::string::npos) << title_after_import;
  EXPECT_EQ(services.proposed_names.size(), 1u) << "Ctrl+S asked where to save the imported map";
  EXPECT_EQ(test::read_file(mine), saved) << "the project the import replaced is untouched";
}

}  // namespace
}  // namespace quarrend::app
