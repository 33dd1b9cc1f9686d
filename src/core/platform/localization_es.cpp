// Built-in Spanish interface texts.
#include "core/platform/localization_tables.hpp"

namespace quarrend::localization {

// Supplies the Spanish texts as one raw TOML string; {0} and {1} are numbered, so a translation
// may reorder them within its sentence but must keep their numbers.
const std::string_view kTableEs = R"toml(# Textos de la interfaz de {app_name}: español.

[menu]
file = "Archivo"

[crash]
title = "{app_name} — Informe de error"
intro = "{app_name} ha encontrado un error grave y debe cerrarse."
reason = "Motivo: {0}"
location = "Ubicación: {0}"
thread = "Hilo: {0}"
saved_to = "Informe completo guardado en:\n{0}"

[error]
disk_full = "Disco lleno: no queda espacio para escribir {0} ({1})"
)toml";

}  // namespace quarrend::localization
