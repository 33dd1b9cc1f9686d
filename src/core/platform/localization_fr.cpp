// Built-in French interface texts.
#include "core/platform/localization_tables.hpp"

namespace quarrend::localization {

// Supplies the French texts as one raw TOML string; the double-quoted values let the apostrophe in
// "plus d'espace" stand as it is, while a double quote inside a value would need a backslash.
const std::string_view kTableFr = R"toml(# Textes de l'interface de {app_name} : français.

[menu]
file = "Fichier"

[crash]
title = "{app_name} — Rapport de plantage"
intro = "{app_name} a rencontré une erreur fatale et doit se fermer."
reason = "Raison : {0}"
location = "Emplacement : {0}"
thread = "Thread : {0}"
saved_to = "Rapport complet enregistré dans :\n{0}"

[error]
disk_full = "Disque plein : plus d'espace disponible pour écrire {0} ({1})"
)toml";

}  // namespace quarrend::localization
