// Shortest round-trip printing of f32 and f64 for JSON text.
//
// The digits are the shortest that read back to the same value (std::to_chars); they are laid out
// like the ryu printer that the original program used: plain decimals for moderate magnitudes with
// ".0" kept on whole values (100.0, 0.5, 0.0001), an exponent without "+" and without leading
// zeros otherwise (1e20, 1.5e-7). A value printed here always reads back as a float (never as an
// integer) and as the identical value of its width. Non-finite values have no JSON text: the
// JSON writers print `null` for them; these functions print "NaN", "inf" and "-inf".
//
// Pure functions; safe from any thread.
#pragma once

#include <string>

namespace quarrend::core::json {

void append_f32(std::string& out, float v);
void append_f64(std::string& out, double v);
std::string format_f32(float v);
std::string format_f64(double v);

}  // namespace quarrend::core::json
