// Built-in English interface texts.
#include "core/platform/localization_tables.hpp"

namespace quarrend::localization {

// Supplies the English texts as one TOML document with the same eight keys in three sections as
// the German, Spanish and French ones; a key renamed here alone would no longer match theirs.
const std::string_view kTableEn = R"toml(# {app_name} interface texts: English.
# Keys are "section.name"; {0}, {1}, ... are filled by the caller, {app_name} and {ext} by every
# look-up.

[menu]
file = "File"

[crash]
title = "{app_name} — Crash report"
intro = "{app_name} encountered a fatal error and must close."
reason = "Reason: {0}"
location = "Location: {0}"
thread = "Thread: {0}"
saved_to = "Full report saved to:\n{0}"

[error]
disk_full = "Disk full: no space left to write {0} ({1})"
)toml";

}  // namespace quarrend::localization
