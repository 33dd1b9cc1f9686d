// The GPU device is lost (device_lost.hpp).
#include "app/kit/document/device_lost.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/app_dirs.hpp"
#include "core/platform/log.hpp"

namespace quarrend::app::document {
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

void handle_device_lost(AppContext& ctx, const Recovery& recovery) {
  core::log::info("[gpu] device lost: saving and restarting");
  // The questions below wait for their answers in this frame, and the process ends after them: a
  // box still up from before goes first.
  ctx.services->close_box();
  const std::string title = ctx.locale.get("dialog.gpu_lost_title").str();
  (void)recovery.join_save();
  const std::optional<std::filesystem::path> restart_path = ctx.project_path;

  if (!ctx.services->boxes_available()) {
    // Nobody can answer: one save attempt where a save would go, then the restart on what it
    // wrote (or on the last saved file when it failed).
    std::optional<std::filesystem::path> target = ctx.project_path;
    if (!target) {
      if (const std::optional<std::filesystem::path> data = core::app_dirs::app_data_dir())
        target = *data / "recovery.quarrend";
    }
    if (!ctx.dirty || !target) return recovery.quit(restart_argv(restart_path));
    recovery.save_to_path(*target);
    const std::optional<std::string> failed = recovery.join_save();
    if (failed) core::log::info("[gpu] recovery save failed: " + *failed);
    return recovery.quit(restart_argv(failed ? restart_path : target));
  }

  if (!ctx.dirty) {
    (void)ctx.services->ask(title, ctx.locale.get("dialog.gpu_lost_body_clean").str(),
                            {ctx.locale.get("dialog.gpu_lost_restart").str()}, platform::BoxLevel::Error);
    return recovery.quit(restart_argv(restart_path));
  }

  std::string text = ctx.locale.get("dialog.gpu_lost_body_dirty").str();
  const std::vector<std::string> buttons{ctx.locale.get("dialog.gpu_lost_save").str(),
                                         ctx.locale.get("dialog.gpu_lost_discard").str()};
  for (;;) {
    if (ctx.services->ask(title, text, buttons, platform::BoxLevel::Error) == size_t{1}) {
      return recovery.quit(restart_argv(restart_path));
    }
    std::optional<std::filesystem::path> target = ctx.project_path;
    if (!target) {
      const platform::FileFilter filter{ctx.locale.get("file.filter_project").str(), {"quarrend"}};
      target = ctx.services->pick_save_file(title, {filter}, ctx.locale.get("file.default_name").str(), {});
      if (!target) continue;
    }
    recovery.save_to_path(*target);
    const std::optional<std::string> failed = recovery.join_save();
    if (!failed) return recovery.quit(restart_argv(target));
    text = ctx.locale.getf("dialog.gpu_lost_save_failed", {*failed});
  }
}

}  // namespace quarrend::app::document
