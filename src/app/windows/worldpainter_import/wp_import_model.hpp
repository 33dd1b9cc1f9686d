// The texts of a WorldPainter import: the world's shown name, the one-line summary an agent call
// is answered with, an agent's text of a failure, and the report window's text with its warnings.
#pragma once

#include <filesystem>
#include <string>

#include "core/platform/localization.hpp"
#include "io/import/worldpainter/import_world.hpp"

namespace quarrend::app {

// The world's name as the window and the job show it: the file name when valid UTF-8, else "world".
std::string wp_world_name(const std::filesystem::path& path);
// The one-line summary of a finished import (not localized) and the report window's text.
std::string wp_summary_line(const std::string& name, const io::worldpainter::WpImportResult& result);
std::string wp_report_text(const core::localization::Locale& locale, const io::worldpainter::WpImportResult& result);
std::string wp_warning_text(const core::localization::Locale& locale, const io::worldpainter::ImportWarning& warning);
// The reader's error chain as an agent reads it: its French texts in English, whatever the window
// shows (the status line keeps the chain as it came). Paths and numbers stay as they are.
std::string wp_agent_error(std::string chain);

}  // namespace quarrend::app
