// File › Open in the real window under a private X server, with the running system's boxes and a
// zenity of our own first on PATH that stays up until the test lets it answer: while it is up the
// window goes on presenting frames, a click on the menu bar opens nothing, and once it answers the
// chosen project opens.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <filesystem>
#include <string>

#include "app/kit/platform/native_services.hpp"
#include "app/quarrend_app.hpp"
#include "core/project/terrain_project.hpp"
#include "io/project_file/project_save.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;

bool window_active(const char* name) {
  const ImGuiWindow* w = ImGui::FindWindowByName(name);
  return w && w->WasActive;
}

TEST(FileBoxXvfb, TheWindowGoesOnDrawingWhileTheOpenPickerIsUp) {
  test::TempDir files;
  const fs::path other = files / "other.quarrend", release = files / "release";
  {
    auto project = core::TerrainProject::new_flat(512, 512).value();
    project.name = "other";
    ASSERT_TRUE(io::save_project_atomic_with_progress(other, project, nullptr, std::nullopt));
  }
  // Up until the test lets it go (at most ten seconds, so that a window that waits for it is
  // told by a failure, not a hang).
  const fs::path bin = files / "bin";
  fs::create_directories(bin);
  test::write_file(bin / "zenity", "#!/bin/sh\n"
                                   "i=0\n"
                                   "while [ ! -e '" + release.string() + "' ] && [ $i -lt 200 ]; do\n"
                                   "  sleep 0.05; i=$((i+1))\n"
                                   "done\n"
                                   "printf '%s\\n' '" + other.string() + "'\n");
  fs::permissions(bin / "zenity", fs::perms::owner_all);
  test::ScopedEnv path("PATH", bin.string() + ":/usr/bin:/bin");

  test::WindowSession s;
  s.window.services->system_boxes = std::make_shared<platform::SystemServices>();
  int frames_while_up = 0;
  bool shielded = false, menu_opened_under_box = false, box_seen = false;
  std::string opened_name;
  s.every_frame = [&] {
    if (!s.app().services->box_open()) return;
    box_seen = true;
    ++frames_while_up;
    shielded = shielded || window_active("##box_shield");
    menu_opened_under_box = menu_opened_under_box || GImGui->OpenPopupStack.Size > 0;
  };
  const auto ready = [&](int number) {
    return number > 5 && !s.app().jobs.load && widgets::find_named("File").has_value();
  };
  const auto start = [&] {
    s.click_named("File");
    s.script.then([] { return widgets::find_named("Open").has_value(); });
    s.click_named("Open");
    s.script.then([&] { return s.app().services->box_open(); });
    // The box is up: the frames go on, and a click on the menu bar reaches nothing.
    s.script.wait(20);
    s.click_named("File");
    s.script.wait(10);
    s.script.then([&] {
      test::write_file(release, "");
      return true;
    });
    s.script.then([&] { return !s.app().services->box_open() && s.app().project_path == other && !s.app().jobs.load; });
    s.script.then([&] {
      opened_name = s.app().project->name;
      s.close();
      return true;
    });
  };
  ASSERT_TRUE(s.run({}, 1500, ready, start));
  ASSERT_TRUE(s.started);
  EXPECT_TRUE(box_seen) << "File > Open showed the picker beside the frames";
  EXPECT_TRUE(s.script.done()) << "the session ran to its end";
  EXPECT_GE(frames_while_up, 30) << "frames were presented while the picker was up";
  EXPECT_TRUE(shielded) << "a window over the interface took its input";
  EXPECT_FALSE(menu_opened_under_box) << "the menu bar took no click while the picker was up";
  EXPECT_EQ(opened_name, "other");
}

}  // namespace
}  // namespace quarrend::app
