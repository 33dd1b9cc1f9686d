// The crash helper's event and box.
#include "app/kit/crash_box/crash_box.hpp"

#include <iterator>

#include "app/kit/native_dialog/native_dialog.hpp"
#include "core/platform/localization.hpp"
#include "core/platform/telemetry.hpp"

namespace quarrend::app::crash_box {

BoxText box_text(const core::crash::Notice& n) {
  using core::localization::Locale;
  const Locale locale = n.lang.empty() ? Locale::from_system() : Locale::from_lang(n.lang);
  std::string body = locale.get("crash.intro").str() + "\n\n" + locale.getf("crash.reason", {n.reason}) + "\n" +
                     locale.getf("crash.location", {n.location}) + "\n" + locale.getf("crash.thread", {n.thread});
  if (!n.report.empty()) body += "\n\n" + locale.getf("crash.saved_to", {n.report});
  return {locale.get("crash.title").str(), body};
}

int run_helper(std::istream& in) {
  const std::string stream((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::optional<core::crash::Notice> notice = core::crash::parse_notice(stream);
  if (!notice) return 1;
  // The failing process's switch and GPU record, as its own report would have read them.
  core::telemetry::OPT_IN.store(notice->opt_in);
  if (!notice->gpu.empty()) core::telemetry::record_adapter(notice->gpu, notice->vram_bytes);
  core::telemetry::record_slot_cap(notice->slot_cap);
  core::telemetry::record_coarse_drop(notice->coarse_drop);
  core::telemetry::record_tier(notice->max_tier);
  core::telemetry::send_report(
      {"app-crash", "/crash", notice->thread, notice->location, notice->reason, notice->offsets});
  if (native_dialog::display_available()) {
    const BoxText box = box_text(*notice);
    (void)native_dialog::show_message(box.title, box.body, native_dialog::BoxLevel::Error);
  }
  return 0;
}

}  // namespace quarrend::app::crash_box
