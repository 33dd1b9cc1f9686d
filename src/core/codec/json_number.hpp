// Shortest round-trip printing of f32 and f64 for JSON text.
//
// The digits are the shortest that read back to the same value (std::to_chars). They are laid out
// in one of two forms, chosen by magnitude:
//   plain     from 1e-5 up to below 1e16 for f64 (1e-6 and 1e13 for f32), with ".0" kept on a
//             whole value: 100.0, 0.5, 0.0001, 123456.0;
//   exponent  beyond those: the first digit, the others after a point, "e" and the exponent
//             without "+" and without leading zeros: 1e20, 1.5e-7, -2.25e16.
// A value printed here always reads back as a float (never as an integer) and as the identical
// value of its width. Non-finite values have no JSON text: the JSON writers print `null` for them;
// these functions print "NaN", "inf" and "-inf".
//
// The layout is fixed, thresholds included: saved projects, layer and preset files hold these
// texts, and keys are hashed from them (a ground cover's distribution text, core/layers/block.hpp),
// so a file saved again comes out byte-identical and a key computed now equals the one computed
// before. Any change to the digits or the layout rewrites stored files and invalidates those keys.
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
