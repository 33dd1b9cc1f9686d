// The GPU device is lost: nothing drawn can be shown any more, so the user is asked through native
// message boxes whether to save, and the program starts itself again on the project and ends.
// Every path ends in the restart; without any message box the sequence saves once and restarts,
// so it can never loop on answers that nobody can give.
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/quarrend_app.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/platform/log.hpp"

namespace quarrend::app {
namespace {

constexpr const char* kSelf = "/proc/self/exe";

// The new instance's arguments: the running executable, with "--open" and the path when there is
// one; none when the executable cannot be found.
std::optional<std::vector<std::string>> restart_argv(const std::optional<std::filesystem::path>& path) {
  std::error_code ec;
  if (!std::filesystem::exists(kSelf, ec)) return std::nullopt;
  std::vector<std::string> argv{kSelf};
  if (path) {
    argv.push_back("--open");
    argv.push_back(path->string());
  }
  return argv;
}

}  // namespace

void QuarrendApp::handle_device_lost() {
  device_lost = true;
  log::info("[gpu] device lost: saving and restarting");
  const std::string title = locale.get("dialog.gpu_lost_title").str();
  (void)join_save();
  const std::optional<std::filesystem::path> restart_path = project_path;

  if (!services->boxes_available()) {
    // Nobody can answer: one save attempt where a save would go, then the restart on what it
    // wrote (or on the last saved file when it failed).
    std::optional<std::filesystem::path> target = project_path;
    if (!target) {
      if (const std::optional<std::filesystem::path> data = app_dirs::app_data_dir()) target = *data / "recovery.quarrend";
    }
    if (!dirty || !target) return quit_sequence(restart_argv(restart_path));
    save_to_path(*target);
    const std::optional<std::string> failed = join_save();
    if (failed) log::info("[gpu] recovery save failed: " + *failed);
    return quit_sequence(restart_argv(failed ? restart_path : target));
  }

  if (!dirty) {
    (void)services->ask(title, locale.get("dialog.gpu_lost_body_clean").str(),
                        {locale.get("dialog.gpu_lost_restart").str()}, platform::BoxLevel::Error);
    return quit_sequence(restart_argv(restart_path));
  }

  std::string text = locale.get("dialog.gpu_lost_body_dirty").str();
  const std::vector<std::string> buttons{locale.get("dialog.gpu_lost_save").str(),
                                         locale.get("dialog.gpu_lost_discard").str()};
  for (;;) {
    if (services->ask(title, text, buttons, platform::BoxLevel::Error) == size_t{1}) {
      return quit_sequence(restart_argv(restart_path));
    }
    std::optional<std::filesystem::path> target = project_path;
    if (!target) {
      const platform::FileFilter filter{locale.get("file.filter_project").str(), {"quarrend"}};
      target = services->pick_save_file(title, {filter}, locale.get("file.default_name").str(), {});
      if (!target) continue;
    }
    save_to_path(*target);
    const std::optional<std::string> failed = join_save();
    if (!failed) return quit_sequence(restart_argv(target));
    text = locale.getf("dialog.gpu_lost_save_failed", {*failed});
  }
}

}  // namespace quarrend::app
