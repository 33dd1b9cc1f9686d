// Helpers of the layer record tests: byte fixtures written as hex and text, and reader messages.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/bytes.hpp"
#include "core/codec/record_fixed.hpp"
#include "core/codec/record_json.hpp"

#include <gtest/gtest.h>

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

// The value in every stored form reads back equal: compact and pretty text, the value tree, the
// array form (which nothing writes but every reader takes), and the fixed-width form through both
// readers, whose every truncation fails. Also: the size pass is exact and the hash follows the
// value.
template <class T>
void expect_all_forms_round_trip(const T& v) {
  SCOPED_TRACE(rec::to_json_text(v));
  for (json::Style style : {json::Style::Compact, json::Style::Pretty}) {
    auto text = rec::from_json_text<T>(rec::to_json_text(v, style));
    ASSERT_TRUE(text) << text.error().to_string();
    EXPECT_TRUE(*text == v);
  }
  auto tree = rec::from_json_value<T>(rec::to_json_value(v));
  ASSERT_TRUE(tree) << tree.error().to_string();
  EXPECT_TRUE(*tree == v);
  if constexpr (rec::Record<T>) {
    std::string array_text;
    json::Writer w(array_text);
    rec::detail::write_fields_array(w, v);
    auto array = rec::from_json_text<T>(array_text);
    ASSERT_TRUE(array) << array_text << ": " << array.error().to_string();
    EXPECT_TRUE(*array == v);
  }
  const Bytes bytes = rec::encode_to_bytes(v);
  EXPECT_EQ(bytes.size(), rec::encoded_size(v));
  auto slice = rec::decode_bytes<T>(bytes);
  ASSERT_TRUE(slice) << slice.error().to_string();
  EXPECT_TRUE(*slice == v);
  fixed::Reader bounded = fixed::Reader::bounded(bytes, 0, bytes.size());
  auto from_bounded = rec::decode<T>(bounded);
  ASSERT_TRUE(from_bounded) << from_bounded.error().to_string();
  EXPECT_TRUE(*from_bounded == v);
  EXPECT_EQ(bounded.position(), bytes.size());
  for (size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(rec::decode_bytes<T>(ByteSpan(bytes.data(), n))) << "truncated to " << n;
  }
  EXPECT_EQ(rec::hash(v), rec::hash(T(v)));
}

}  // namespace quarrend::core::test
