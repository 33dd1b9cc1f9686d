// The update dialog in the real window under a private X server, against the loopback HTTPS stub
// and with a key of the test's own (minisign-made) handed to the installer, every step an X
// pointer event: Help › "Check for updates" says the built-in release is the latest; a manifest
// that is not JSON shows the check's failure (the answer could not be read, nothing to download); an offer shows with its notes; "Install now" downloads it,
// shows the progress, and replaces a dummy executable at the path the test gives; with a modified
// project "Restart now" asks first, "Cancel" keeps the window, "Save" saves and then starts that
// path alone. The five states are kept beside the test binary for a person to look at:
// update_up_to_date_xvfb.png, update_failure_xvfb.png, update_offer_xvfb.png,
// update_downloading_xvfb.png and update_installed_xvfb.png.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <atomic>
#include <thread>

#include "app/quarrend_app.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/update/check.hpp"
#include "core/update/install.hpp"
#include "support/release_signer.hpp"
#include "support/stats_stub.hpp"
#include "support/window_events.hpp"
#include "support/window_session.hpp"

namespace quarrend::app {
namespace {

namespace cu = core::update;
namespace fs = std::filesystem;

bool dialog_shown() {
  for (const ImGuiWindow* w : GImGui->Windows) {
    if (w->WasActive && std::string(w->Name).ends_with("###update")) return true;
  }
  return false;
}

TEST(UpdateWindowXvfb, ChecksInstallsAndRestartsThroughTheUnsavedChangesQuestion) {
  test::StatsStub stub;
  ASSERT_TRUE(stub.ready());
  test::ReleaseSigner signer;
  ASSERT_TRUE(signer.ready()) << "minisign is missing";
  test::TempDir files;
  const fs::path exe = files / "quarrend";
  test::write_file(exe, "old program");
  fs::permissions(exe, fs::perms(0755));
  std::string release;
  for (int i = 0; i < 20000; ++i) release += "new program 1.10.3\n";
  stub.serve("/releases/quarrend-1.10.3", release);
  const std::string manifest =
      nlohmann::json{{"version", "1.10.3"},
                     {"url", stub.url("/releases/quarrend-1.10.3")},
                     {"sha256", test::ReleaseSigner::sha256(release)},
                     {"signature", signer.sign(release)},
                     {"notes", "Rivers carve deeper.\nThe erosion brush is twice as fast."}}
          .dump();
  // The automatic check at start finds the built-in release itself.
  stub.serve(std::string(cu::kManifestPath), R"({"version":"1.10.2","url":"u","sha256":"h","signature":"s"})");

  test::WindowSession s;
  test::FakeServices& services = *s.window.services;
  const fs::path project = files / "mine.quarrend";
  services.save_answer = project;
  // The release started by the restart confirms its first start, as the real program does at once.
  services.on_spawn = [](const std::vector<std::string>& argv) {
    core::update::confirm_started(std::filesystem::path(argv.front()));
  };
  const auto shots = test::kept_output_dir();
  // The installer holds the download until the downloading state has been kept.
  auto release_gate = std::make_shared<std::atomic<bool>>(false);
  const std::string key = signer.public_key();

  bool up_to_date_said = false, failure_said = false, offered = false, downloading_shown = false;
  bool replaced = false, asked = false, kept_after_cancel = false;
  std::string offer_title, failure_text;
  const auto ready = [&](int number) {
    QuarrendApp& a = s.app();
    if (number == 1) {
      a.options.show_3d_view = false;
      a.options.show_fov_view = false;
      // What the test's window replaces and restarts in place of the test binary.
      a.update_ui.executable = exe;
      a.update_ui.starters.install = [release_gate, key, exe](cu::Manifest m) {
        auto [tx, rx] = cu::make_channel<cu::InstallEvent>();
        std::thread([m = std::move(m), tx = std::move(tx), release_gate, key, exe]() mutable {
          (void)tx.send(cu::Progress{12u << 20, 48u << 20});
          while (!*release_gate) std::this_thread::sleep_for(std::chrono::milliseconds(10));
          if (quarrend::Result<void> st = cu::install_blocking(m, tx, {key, exe}); !st) (void)tx.send(cu::InstallError{st.error().message()});
        }).detach();
        return std::move(rx);
      };
    }
    return number > 3 && !a.update_ui.check_rx;
  };
  const auto check_for_updates = [&] {
    s.click_named("Help");
    s.script.wait(3);
    s.click_named("Check for updates");
  };
  const auto shot = [&](const char* name) {
    s.script.wait(3);
    s.script.then([&s, &shots, name] {
      test::save_screenshot(*s.frame, shots / name);
      return true;
    });
  };
  const auto start = [&] {
    check_for_updates();
    s.script.then([&] { return s.app().update_ui.up_to_date && dialog_shown(); });
    shot("update_up_to_date_xvfb.png");
    s.script.then([&] {
      up_to_date_said = widgets::find_named("OK").has_value() && !s.app().update_ui.available;
      return true;
    });
    s.click_named("OK");
    s.script.then([&] { return !dialog_shown(); });

    s.script.then([&] {
      stub.serve(std::string(cu::kManifestPath), "<html>moved</html>");
      return true;
    });
    check_for_updates();
    s.script.then([&] { return s.app().update_ui.error.has_value() && dialog_shown(); });
    shot("update_failure_xvfb.png");
    s.script.then([&] {
      failure_text = *s.app().update_ui.error;
      // A check that failed found no release: it offers no download of one.
      failure_said = s.app().update_ui.failure == update::FailureSource::CheckAnswer &&
                     !widgets::find_named("Download the new version manually").has_value();
      return true;
    });
    s.click_named("OK");
    s.script.then([&] { return !dialog_shown(); });

    s.script.then([&] {
      stub.serve(std::string(cu::kManifestPath), manifest);
      return true;
    });
    check_for_updates();
    s.script.then([&] { return s.app().update_ui.available.has_value() && dialog_shown(); });
    shot("update_offer_xvfb.png");
    s.script.then([&] {
      offered = widgets::find_named("Install now").has_value() && widgets::find_named("Later").has_value();
      return true;
    });
    s.click_named("Install now");
    s.script.then([&] { return widgets::find_named("12 / 48 Mo").has_value(); });
    shot("update_downloading_xvfb.png");
    s.script.then([&] {
      downloading_shown = s.app().update_ui.progress.has_value() && test::read_file(exe) == "old program";
      *release_gate = true;
      return true;
    });
    s.script.then([&] { return s.app().update_ui.installed && widgets::find_named("Restart now").has_value(); });
    shot("update_installed_xvfb.png");
    s.script.then([&] {
      replaced = test::read_file(exe) == release && (fs::status(exe).permissions() & fs::perms::mask) == fs::perms(0755);
      s.app().dirty = true;
      return true;
    });
    s.click_named("Restart now");
    s.script.then([&] { return s.app().dialogs.pending_action.has_value(); });
    s.script.wait(3);
    s.script.then([&] {
      asked = std::holds_alternative<pending::Restart>(*s.app().dialogs.pending_action);
      return true;
    });
    s.click_named("Cancel");
    s.script.wait(5);
    s.script.then([&] {
      kept_after_cancel = !s.app().dialogs.pending_action && services.spawned.empty() && services.exits.empty() &&
                          s.app().update_ui.installed && dialog_shown();
      return true;
    });
    s.click_named("Restart now");
    s.script.then([&] { return s.app().dialogs.pending_action.has_value(); });
    s.script.wait(3);
    s.click_named("Save");
    s.script.then([&] { return !services.spawned.empty(); });
    s.script.then([&] {
      s.close();
      return true;
    });
  };
  const bool ran = s.run({}, 6000, ready, start);
  *release_gate = true;
  ASSERT_TRUE(ran);
  ASSERT_TRUE(s.started) << "the automatic check ended";
  EXPECT_TRUE(s.script.done());
  EXPECT_TRUE(up_to_date_said);
  EXPECT_TRUE(failure_said);
  EXPECT_EQ(failure_text.rfind("expected value at line 1 column 1", 0), 0u) << failure_text;
  EXPECT_TRUE(offered);
  EXPECT_TRUE(downloading_shown);
  EXPECT_TRUE(replaced) << "the dummy executable holds the release, mode kept";
  EXPECT_TRUE(asked) << "Restart now asked about the unsaved changes";
  EXPECT_TRUE(kept_after_cancel);
  EXPECT_TRUE(fs::exists(project)) << "Save saved before the restart";
  ASSERT_EQ(services.spawned.size(), 1u);
  EXPECT_EQ(services.spawned[0], std::vector<std::string>{exe.string()}) << "the path read at start alone";
  EXPECT_EQ(services.exits, std::vector<int>{0});
}

}  // namespace
}  // namespace quarrend::app
