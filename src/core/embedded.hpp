// Files the core library carries inside itself, generated at build time from the font packages
// (see cmake/embed.cmake). Each span lives for the whole process.
#pragma once

#include <span>

namespace quarrend::core::embedded {

std::span<const unsigned char> dejavu_sans();  // DejaVu Sans (TrueType), Book face

}  // namespace quarrend::core::embedded
