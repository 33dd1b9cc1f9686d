// The update state of the application: the pending check and installation, the release on offer,
// a failure to show and a few flags, and the update dialog drawn from them. poll runs once per
// frame before anything is drawn and says whether the dialog shows; the dialog's buttons start an
// installation, decline a release (remembered in the preferences, so later automatic checks skip
// it) or ask for a restart, which the application runs through its unsaved-changes guard.
//
// Dialog states, the first that applies: failure, up to date, installed, downloading, offer. A
// failed check is told apart from a failed installation: it offers no download of a release that
// nobody found.
// UI thread only; the check and installer threads reach this state only through their channels.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/app_host.hpp"
#include "core/update/check.hpp"
#include "core/update/install.hpp"

namespace quarrend::app::update {

// How checks and installations are started: the real ones by default; tests give their own
// (another key, a dummy executable).
struct UpdateStarters {
  std::function<core::update::Receiver<core::update::CheckResult>()> check = core::update::spawn_check;
  std::function<core::update::Receiver<core::update::InstallEvent>(core::update::Manifest)> install =
      [](core::update::Manifest m) { return core::update::spawn_install(std::move(m), core::update::builtin_target()); };
};

// What a shown failure came from: an installation (the way out is the manual download), or a
// manual check that could not reach the update server or could not read its answer (no release
// was found, so there is nothing to download).
enum class FailureSource : uint8_t { Install, CheckUnreachable, CheckAnswer };

struct UpdateUi {
  std::optional<std::pair<uint64_t, uint64_t>> progress;  // (downloaded, total) while installing
  std::optional<core::update::Receiver<core::update::CheckResult>> check_rx;
  std::optional<core::update::Receiver<core::update::InstallEvent>> install_rx;
  std::optional<core::update::Manifest> available;
  std::optional<std::string> error;
  FailureSource failure = FailureSource::Install;  // what `error` came from
  std::optional<std::string> skipped;  // the version declined with "Later", compared exactly
  bool installed = false;
  bool dismissed = false;
  bool manual = false;
  bool up_to_date = false;
  // The running executable's path as read at start: what "Restart now" starts.
  std::optional<std::filesystem::path> executable;
  UpdateStarters starters;

  // The automatic check of every start, with the declined version of the preferences.
  void start_automatic_check(std::optional<std::string> skipped_version);
  // Takes what the check and the installer sent; true when the dialog shows this frame.
  bool poll();
  void start_manual_check();
  // Starts installing the offered release; nothing without one.
  void start_install();
  // A check or an installation is running (the menu's check entry waits for it).
  bool running() const { return check_rx.has_value() || install_rx.has_value(); }
  // Nothing pending, offered or installed, and not closed by the user: what the About window and
  // the start screen need before they count the changelog as seen.
  bool rests() const { return !check_rx && !available && !progress && !installed && !dismissed; }
};

// What the dialog's buttons asked of the application this frame.
struct DialogOutcome {
  bool restart = false;  // "Restart now"
};

// Draws the dialog (only in frames where poll returned true) and applies its buttons to the
// state; "Later" on an offer writes the declined version to the preferences at once.
DialogOutcome draw_dialog(UpdateUi& ui, AppContext& ctx, AppHost& host);

// The progress bar's fraction and text for (downloaded, total): "{d} Mo" with an unknown total
// (fraction 0, drawn as indeterminate), else "{d} / {t} Mo", counts in whole mebibytes.
std::pair<float, std::string> progress_text(uint64_t downloaded, uint64_t total);

// Where the failure's link sends the user: the web host's root page at its download section.
std::string download_page();

}  // namespace quarrend::app::update
