// Fakes of what the application asks of the toolkit and of the operating system: a host that
// records window commands and repaint requests, and services with set answers that record exits.
#pragma once

#include <filesystem>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/kit/platform/native_services.hpp"
#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/app_host.hpp"
#include "core/platform/localization.hpp"
#include "core/store/plane_storage.hpp"
#include "render/ui_textures.hpp"
#include "support/fake_clock.hpp"

namespace quarrend::test {

class FakeServices final : public app::platform::NativeServices {
 public:
  std::optional<std::filesystem::path> pick_open_file(const std::string& title,
                                                      const std::vector<app::platform::FileFilter>& filters) override {
    ++open_pickers;
    open_titles.push_back(title);
    last_filters = filters;
    if (system_open_file) return app::platform::SystemServices{}.pick_open_file(title, filters);
    return open_answer;
  }
  std::vector<std::filesystem::path> pick_open_files(const std::string& title,
                                                     const std::vector<app::platform::FileFilter>& filters) override {
    ++open_pickers;
    open_titles.push_back(title);
    last_filters = filters;
    if (system_open_files) return app::platform::SystemServices{}.pick_open_files(title, filters);
    return open_files_answer;
  }
  std::optional<std::filesystem::path> pick_save_file(const std::string&, const std::vector<app::platform::FileFilter>& filters,
                                                      const std::string& proposed, const std::filesystem::path&) override {
    proposed_names.push_back(proposed);
    last_filters = filters;
    if (!save_answers.empty()) {
      std::optional<std::filesystem::path> next = save_answers.front();
      save_answers.erase(save_answers.begin());
      return next;
    }
    return save_answer;
  }
  std::optional<std::filesystem::path> pick_folder(const std::string&, const std::filesystem::path& start) override {
    folder_starts.push_back(start);
    return folder_answer;
  }
  bool boxes_available() const override { return boxes_shown; }
  void message_box(const std::string& title, const std::string&) override { boxes.push_back(title); }
  std::optional<size_t> ask(const std::string& title, const std::string& body, const std::vector<std::string>& buttons,
                            app::platform::BoxLevel) override {
    boxes.push_back(title);
    asked.push_back({body, buttons});
    if (!ask_answers.empty()) {
      const std::optional<size_t> next = ask_answers.front();
      ask_answers.erase(ask_answers.begin());
      return next;
    }
    return ask_answer;
  }
  // The boxes beside the frames: the running system's when `system_boxes` is set; held when
  // `hold_boxes` is (below); otherwise answered at once, as the modal forms above answer.
  bool pick_open_file_later(const std::string& title, const std::vector<app::platform::FileFilter>& filters,
                            PathAnswer then) override {
    if (system_boxes) return system_boxes->pick_open_file_later(title, filters, std::move(then));
    return later([this, title, filters, then] { then(pick_open_file(title, filters)); });
  }
  bool pick_open_files_later(const std::string& title, const std::vector<app::platform::FileFilter>& filters,
                             PathsAnswer then) override {
    if (system_boxes) return system_boxes->pick_open_files_later(title, filters, std::move(then));
    return later([this, title, filters, then] { then(pick_open_files(title, filters)); });
  }
  bool pick_save_file_later(const std::string& title, const std::vector<app::platform::FileFilter>& filters,
                            const std::string& proposed, const std::filesystem::path& start, PathAnswer then) override {
    if (system_boxes) return system_boxes->pick_save_file_later(title, filters, proposed, start, std::move(then));
    return later([this, title, filters, proposed, start, then] { then(pick_save_file(title, filters, proposed, start)); });
  }
  bool pick_folder_later(const std::string& title, const std::filesystem::path& start, PathAnswer then) override {
    if (system_boxes) return system_boxes->pick_folder_later(title, start, std::move(then));
    return later([this, title, start, then] { then(pick_folder(title, start)); });
  }
  bool ask_later(const std::string& title, const std::string& body, const std::vector<std::string>& buttons,
                 app::platform::BoxLevel level, ButtonAnswer then) override {
    if (system_boxes) return system_boxes->ask_later(title, body, buttons, level, std::move(then));
    return later([this, title, body, buttons, level, then] { then(ask(title, body, buttons, level)); });
  }
  bool box_open() const override { return system_boxes ? system_boxes->box_open() : held_box != nullptr; }
  void step_boxes() override {
    if (system_boxes) return system_boxes->step_boxes();
    if (!held_box || !held_box_closed) return;
    std::function<void()> answer = std::exchange(held_box, nullptr);
    answer();
  }
  void close_box() override {
    if (system_boxes) return system_boxes->close_box();
    if (held_box) ++boxes_ended;
    held_box = nullptr;
  }
  // Lets the held box close: the next frame's step_boxes hands over its answer, which is the
  // fixed answer above as it stands then.
  void close_held_box() { held_box_closed = true; }

  bool open_with_desktop(const std::string& target) override {
    opened.push_back(target);
    return opener_installed;
  }
  bool spawn(const std::vector<std::string>& argv) override {
    spawned.push_back(argv);
    if (on_spawn) on_spawn(argv);
    return true;
  }
  std::optional<uint64_t> unix_seconds() const override { return seconds; }
  std::optional<unsigned __int128> unix_nanos() const override { return nanos; }
  std::optional<core::planes::MemFigures> ram_status() const override { return ram; }
  void exit(int status) override { exits.push_back(status); }

  // With `hold_boxes`, a `*_later` box stays up until `close_held_box`, as the desktop's do:
  // box_open is true meanwhile and a second request is refused.
  bool hold_boxes = false;
  std::function<void()> held_box;
  bool held_box_closed = false;
  int boxes_refused = 0;
  int boxes_ended = 0;  // boxes close_box ended while they were up
  std::shared_ptr<app::platform::SystemServices> system_boxes;
  std::optional<std::filesystem::path> open_answer;
  std::optional<std::filesystem::path> save_answer;  // none: the save picker is cancelled
  std::vector<std::filesystem::path> open_files_answer;  // empty: the picker is cancelled
  bool system_open_file = false;   // the one-file picker is the running system's (zenity on PATH)
  bool system_open_files = false;  // the multi-file picker is the running system's (zenity on PATH)
  std::optional<std::filesystem::path> folder_answer;    // none: the folder picker is cancelled
  std::vector<std::filesystem::path> folder_starts;
  std::optional<size_t> ask_answer;
  // Answers given in turn before the fixed ones above.
  std::vector<std::optional<size_t>> ask_answers;
  std::vector<std::optional<std::filesystem::path>> save_answers;
  bool boxes_shown = true;  // false: no message box can be shown at all
  struct Asked {
    std::string body;
    std::vector<std::string> buttons;
  };
  std::vector<Asked> asked;
  int open_pickers = 0;
  std::vector<std::string> proposed_names;
  std::vector<app::platform::FileFilter> last_filters;
  std::vector<std::string> open_titles;  // of every open picker, in order
  std::optional<uint64_t> seconds = 1700000000;
  std::optional<unsigned __int128> nanos = static_cast<unsigned __int128>(1700000000) * 1'000'000'000u + 123'456'789u;
  std::optional<core::planes::MemFigures> ram;  // unknown unless a test sets it
  std::vector<std::string> boxes;
  std::vector<std::string> opened;
  bool opener_installed = true;  // false: open_with_desktop fails as with no desktop opener
  std::vector<std::vector<std::string>> spawned;
  // What the spawned process does at once, e.g. a new release confirming its first start.
  std::function<void(const std::vector<std::string>&)> on_spawn;
  std::vector<int> exits;

 private:
  bool later(std::function<void()> answer) {
    if (!hold_boxes) {
      answer();
      return true;
    }
    if (held_box) {
      ++boxes_refused;
      return false;
    }
    held_box = std::move(answer);
    held_box_closed = false;
    return true;
  }
};

class FakeHost final : public app::AppHost {
 public:
  explicit FakeHost(render::UiTextureStore& textures) : textures_(textures) {}
  bool close_requested() const override { return close; }
  void cancel_close() override {
    close = false;
    ++cancels;
  }
  void request_close() override { ++close_commands; }
  void maximize() override { ++maximizes; }
  void set_title(std::string_view t) override {
    title = std::string(t);
    ++titles_sent;
  }
  float content_width() const override { return width; }
  void request_repaint() override { ++repaints; }
  void request_repaint_after(app::platform::Duration d) override { delayed.push_back(d); }
  render::UiTextureStore& textures() override { return textures_; }
  const app::platform::Clock& clock() const override { return clock_; }
  void apply_theme(std::string_view name) override {
    themes.push_back(std::string(name));
    dark = name != "light";
  }
  bool dark_theme() const override { return dark; }
  bool fullscreen() const override { return full; }
  void set_fullscreen(bool on) override { fullscreen_requests.push_back(on); }
  void set_cursor_grab(bool grab) override { cursor_requests.push_back(grab ? "grab" : "release"); }
  void set_cursor_visible(bool visible) override { cursor_requests.push_back(visible ? "visible" : "hidden"); }
  bool has_focus() const override { return focused; }
  app::InputFrame& input() override { return frame_input; }
  std::vector<std::filesystem::path> take_dropped_paths() override { return std::exchange(dropped, {}); }

  FakeClock& fake_clock() { return clock_; }

  bool close = false;
  int cancels = 0;
  int close_commands = 0;
  int maximizes = 0;
  int repaints = 0;
  float width = 1280;
  std::string title;
  int titles_sent = 0;
  std::vector<app::platform::Duration> delayed;
  std::vector<std::string> themes;
  std::vector<std::filesystem::path> dropped;  // handed to the next frame
  bool dark = true;
  bool full = false;
  std::vector<bool> fullscreen_requests;
  std::vector<std::string> cursor_requests;
  bool focused = true;
  app::InputFrame frame_input;  // tests fill it before a frame; the fixture empties it after

 private:
  render::UiTextureStore& textures_;
  FakeClock clock_;
};

// A context as the window hands it to a feature: English texts, fake services and `project`
// (none when null).
inline void english_context(app::AppContext& ctx, std::shared_ptr<core::TerrainProject> project = nullptr) {
  ctx.project = std::move(project);
  ctx.locale = core::localization::Locale::from_lang("en");
  ctx.services = std::make_shared<FakeServices>();
}

}  // namespace quarrend::test
