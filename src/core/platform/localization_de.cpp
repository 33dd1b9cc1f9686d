// Built-in German interface texts.
#include "core/platform/localization_tables.hpp"

namespace quarrend::localization {

// Supplies the German texts as one raw TOML string, so the \n in saved_to stays two characters
// here and becomes a line break only when the TOML is parsed.
const std::string_view kTableDe = R"toml(# Oberflächentexte von {app_name}: Deutsch.

[menu]
file = "Datei"

[crash]
title = "{app_name} — Absturzbericht"
intro = "{app_name} ist auf einen schwerwiegenden Fehler gestoßen und muss beendet werden."
reason = "Grund: {0}"
location = "Ort: {0}"
thread = "Thread: {0}"
saved_to = "Vollständiger Bericht gespeichert unter:\n{0}"

[error]
disk_full = "Datenträger voll: kein Platz mehr zum Schreiben von {0} ({1})"
)toml";

}  // namespace quarrend::localization
