// Files the program carries inside its executable, generated at build time from the font
// packages and from data/ (see cmake/embed.cmake). Each span lives for the whole process.
#pragma once

#include <span>

#include "core/embedded.hpp"  // core::embedded::dejavu_sans(), also drawn by the core

namespace quarrend::app::embedded {

std::span<const unsigned char> inter_regular();     // Inter Regular (OpenType CFF)
std::span<const unsigned char> inter_medium();      // Inter Medium (OpenType CFF)
std::span<const unsigned char> dejavu_sans_mono();  // DejaVu Sans Mono (TrueType)
std::span<const unsigned char> app_icon_svg();      // data/icon/quarrend.svg
std::span<const unsigned char> new_script_template_rhai();  // data/templates/new_script.rhai

}  // namespace quarrend::app::embedded
