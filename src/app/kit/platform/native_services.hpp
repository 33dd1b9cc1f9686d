// What the application asks of the operating system, behind one interface so that tests run the
// whole application with fakes: file and folder pickers, message boxes, opening a file or an
// address with the desktop's handler, starting a process, the wall clock, the memory figures and
// ending the process.
//
// `SystemServices` shows pickers and message boxes through the desktop's zenity (native_dialog/),
// which answer "cancelled" without a display, and its `*_later` boxes beside the frames; processes are started from an argument vector,
// never through a shell. UI thread only, apart from `unix_seconds`, `unix_nanos`
// and `ram_status`, which any thread may call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/native_dialog/box_runner.hpp"
#include "app/kit/native_dialog/native_dialog.hpp"
#include "core/bytes.hpp"
#include "core/result.hpp"
#include "core/store/plane_storage.hpp"

namespace quarrend::app::platform {

using FileFilter = app::native_dialog::FileFilter;
using BoxLevel = app::native_dialog::BoxLevel;

class NativeServices {
 public:
  virtual ~NativeServices() = default;

  // Modal pickers; none when cancelled or unavailable.
  virtual std::optional<std::filesystem::path> pick_open_file(const std::string& title,
                                                              const std::vector<FileFilter>& filters) = 0;
  virtual std::vector<std::filesystem::path> pick_open_files(const std::string& title,
                                                             const std::vector<FileFilter>& filters) = 0;
  // `start_folder` may be empty: the picker's own choice.
  virtual std::optional<std::filesystem::path> pick_save_file(const std::string& title,
                                                              const std::vector<FileFilter>& filters,
                                                              const std::string& proposed_name,
                                                              const std::filesystem::path& start_folder) = 0;
  virtual std::optional<std::filesystem::path> pick_folder(const std::string& title,
                                                           const std::filesystem::path& start_folder) = 0;
  // False when no message box can be shown at all (no display or no dialog program), so a
  // sequence of questions can stop asking instead of reading every answer as "closed".
  virtual bool boxes_available() const { return true; }
  // A modal message box with one OK button.
  virtual void message_box(const std::string& title, const std::string& body) = 0;
  // A modal box with one or two buttons of its own: the index clicked, none when it was closed.
  virtual std::optional<size_t> ask(const std::string& title, const std::string& body,
                                    const std::vector<std::string>& buttons, BoxLevel level) = 0;

  // ---- the same boxes without holding the frames ----------------------------------------------
  // `then` gets the answer on the UI thread: at once from services whose boxes answer at once
  // (these defaults, which ask the modal forms above), otherwise in the frame whose `step_boxes`
  // finds the box closed, so that the window goes on drawing while the box is up. One box at a
  // time: false, and `then` never runs, while another is open. The caller must expect either:
  // nothing it does after the request may undo what `then` did.
  using PathAnswer = std::function<void(std::optional<std::filesystem::path>)>;
  using PathsAnswer = std::function<void(std::vector<std::filesystem::path>)>;
  using ButtonAnswer = std::function<void(std::optional<size_t>)>;
  virtual bool pick_open_file_later(const std::string& title, const std::vector<FileFilter>& filters, PathAnswer then) {
    then(pick_open_file(title, filters));
    return true;
  }
  virtual bool pick_open_files_later(const std::string& title, const std::vector<FileFilter>& filters,
                                     PathsAnswer then) {
    then(pick_open_files(title, filters));
    return true;
  }
  virtual bool pick_save_file_later(const std::string& title, const std::vector<FileFilter>& filters,
                                    const std::string& proposed_name, const std::filesystem::path& start_folder,
                                    PathAnswer then) {
    then(pick_save_file(title, filters, proposed_name, start_folder));
    return true;
  }
  virtual bool pick_folder_later(const std::string& title, const std::filesystem::path& start_folder, PathAnswer then) {
    then(pick_folder(title, start_folder));
    return true;
  }
  virtual bool ask_later(const std::string& title, const std::string& body, const std::vector<std::string>& buttons,
                         BoxLevel level, ButtonAnswer then) {
    then(ask(title, body, buttons, level));
    return true;
  }
  // A box asked for above is still up.
  virtual bool box_open() const { return false; }
  // Hands a closed box's answer to its `then`; once a frame.
  virtual void step_boxes() {}
  // Ends an open box; its answer is dropped (the window closes, the process ends).
  virtual void close_box() {}

  // Opens a file or address with the desktop's handler, not waited for; false when it could not
  // be started.
  virtual bool open_with_desktop(const std::string& target) = 0;
  // Starts argv[0] (looked up in PATH) with the arguments, not waited for; false when it could
  // not be started.
  virtual bool spawn(const std::vector<std::string>& argv) = 0;
  // Starts argv[0] (looked up in PATH) with the arguments, writes `input` to its standard input
  // and waits for it; fails when it cannot be started or ends with another status than 0.
  // Services without processes fail.
  [[nodiscard]] virtual Result<void> run_with_input(const std::vector<std::string>& argv, const Bytes& input) {
    (void)input;
    return Error::other((argv.empty() ? std::string("a program") : argv[0]) + " cannot be run here");
  }

  // Whole seconds since the Unix epoch; none when the clock is before it.
  virtual std::optional<uint64_t> unix_seconds() const = 0;
  // Nanoseconds since the Unix epoch (what time-derived seeds start from); none when the clock is
  // before it. By default the whole seconds, scaled.
  virtual std::optional<unsigned __int128> unix_nanos() const {
    const std::optional<uint64_t> s = unix_seconds();
    if (!s) return std::nullopt;
    return static_cast<unsigned __int128>(*s) * 1'000'000'000u;
  }
  // The machine's memory; none when unknown.
  virtual std::optional<core::planes::MemFigures> ram_status() const = 0;

  // Ends the process with the status, without running static destructors: detached workers may
  // still be using what those would tear down. Fakes record the call and return.
  virtual void exit(int status) = 0;
};

// The services of the running system.
class SystemServices final : public NativeServices {
 public:
  SystemServices();
  std::optional<std::filesystem::path> pick_open_file(const std::string&, const std::vector<FileFilter>&) override;
  std::vector<std::filesystem::path> pick_open_files(const std::string&, const std::vector<FileFilter>&) override;
  std::optional<std::filesystem::path> pick_save_file(const std::string&, const std::vector<FileFilter>&,
                                                      const std::string&, const std::filesystem::path&) override;
  std::optional<std::filesystem::path> pick_folder(const std::string&, const std::filesystem::path&) override;
  bool boxes_available() const override;
  void message_box(const std::string&, const std::string&) override;
  std::optional<size_t> ask(const std::string& title, const std::string& body, const std::vector<std::string>& buttons,
                            BoxLevel level) override;
  bool pick_open_file_later(const std::string& title, const std::vector<FileFilter>& filters, PathAnswer then) override;
  bool pick_open_files_later(const std::string& title, const std::vector<FileFilter>& filters,
                             PathsAnswer then) override;
  bool pick_save_file_later(const std::string& title, const std::vector<FileFilter>& filters,
                            const std::string& proposed_name, const std::filesystem::path& start_folder,
                            PathAnswer then) override;
  bool pick_folder_later(const std::string& title, const std::filesystem::path& start_folder, PathAnswer then) override;
  bool ask_later(const std::string& title, const std::string& body, const std::vector<std::string>& buttons,
                 BoxLevel level, ButtonAnswer then) override;
  bool box_open() const override { return boxes_.open(); }
  void step_boxes() override { boxes_.step(); }
  void close_box() override { boxes_.close(); }
  bool open_with_desktop(const std::string& target) override;
  bool spawn(const std::vector<std::string>& argv) override;
  [[nodiscard]] Result<void> run_with_input(const std::vector<std::string>& argv, const Bytes& input) override;
  std::optional<uint64_t> unix_seconds() const override;
  std::optional<unsigned __int128> unix_nanos() const override;
  std::optional<core::planes::MemFigures> ram_status() const override;
  [[noreturn]] void exit(int status) override;

 private:
  // A box's end wakes an idle window, whose next frame hands the answer over.
  app::native_dialog::BoxRunner boxes_;
};

}  // namespace quarrend::app::platform
