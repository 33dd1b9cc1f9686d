#include "core/codec/json_number.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace quarrend::core::json {
namespace {

// The layout (json_number.hpp) of a shortest digit string: `digits` (no leading zeros, at least one
// digit) times 10^exp10 where exp10 is the exponent of the first digit. `max_plain` and
// `min_plain` bound kk, the count of digits before the point, for the plain form of the width
// (f64: 16 and -5, f32: 13 and -6).
void lay_out(std::string& out, std::string_view digits, int exp10, int max_plain, int min_plain) {
  const int length = static_cast<int>(digits.size());
  const int kk = exp10 + 1;  // 10^(kk-1) <= v < 10^kk
  const int k = kk - length;  // exponent of the last digit
  if (k >= 0 && kk <= max_plain) {
    out += digits;
    out.append(static_cast<size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= max_plain) {
    out += digits.substr(0, static_cast<size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<size_t>(kk));
  } else if (kk > min_plain && kk <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
}

template <class F>
void append_float(std::string& out, F v, int max_plain, int min_plain) {
  if (std::isnan(v)) {
    out += "NaN";
    return;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
    return;
  }
  // Shortest round-trip digits in scientific form: "-d.ddde+XX".
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string_view s(buf, static_cast<size_t>(res.ptr - buf));
  if (!s.empty() && s[0] == '-') {
    out += '-';
    s.remove_prefix(1);
  }
  const size_t e = s.find('e');
  std::string digits;
  for (char c : s.substr(0, e)) {
    if (c != '.') digits += c;
  }
  const int exp10 = std::atoi(std::string(s.substr(e + 1)).c_str());
  if (digits == "0") {
    out += "0.0";
    return;
  }
  // to_chars may leave trailing zeros off already; strip any that remain.
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  lay_out(out, digits, exp10, max_plain, min_plain);
}

}  // namespace

void append_f32(std::string& out, float v) { append_float(out, v, 13, -6); }
void append_f64(std::string& out, double v) { append_float(out, v, 16, -5); }

std::string format_f32(float v) {
  std::string s;
  append_f32(s, v);
  return s;
}

std::string format_f64(double v) {
  std::string s;
  append_f64(s, v);
  return s;
}

}  // namespace quarrend::core::json
