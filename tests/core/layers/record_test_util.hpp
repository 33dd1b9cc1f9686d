// Helpers of the layer record tests: byte fixtures written as hex and text, and reader messages.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/bytes.hpp"
#include "core/codec/record_json.hpp"

namespace quarrend::core::test {

// "06 00 CD" -> {0x06, 0x00, 0xCD}.
inline Bytes hex(std::string_view s) {
  Bytes out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::strtoul(std::string(s.substr(i, 2)).c_str(), nullptr, 16)));
    i += 2;
  }
  return out;
}

inline Bytes ascii(std::string_view s) { return Bytes(s.begin(), s.end()); }

inline Bytes cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The message of reading `text` as a T, or "(read)" when it reads.
template <class T>
std::string json_error(std::string_view text) {
  auto r = rec::from_json_text<T>(text);
  if (r) return "(read)";
  return r.error().message();
}

}  // namespace quarrend::core::test
