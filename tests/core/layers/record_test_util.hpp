// Helpers of the layer record tests: byte fixtures written as hex and text, and reader messages.
#pragma once

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "core/bytes.hpp"
#include "core/codec/record_fixed.hpp"
#include "core/codec/record_json.hpp"
#include "support/result_matchers.hpp"

#include <gtest/gtest.h>

namespace quarrend::core::test {

// This namespace hides quarrend::test inside core: the Result matchers are named here as well.
using quarrend::test::FailsWith;
using quarrend::test::HasMessage;
using quarrend::test::IsOk;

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
    ASSERT_THAT(text, test::IsOk());
    EXPECT_TRUE(*text == v);
  }
  auto tree = rec::from_json_value<T>(rec::to_json_value(v));
  ASSERT_THAT(tree, test::IsOk());
  EXPECT_TRUE(*tree == v);
  if constexpr (rec::Record<T>) {
    std::string array_text;
    json::Writer w(array_text);
    rec::detail::write_fields_array(w, v);
    auto array = rec::from_json_text<T>(array_text);
    ASSERT_THAT(array, test::IsOk()) << array_text;
    EXPECT_TRUE(*array == v);
  }
  const Bytes bytes = rec::encode_to_bytes(v);
  EXPECT_EQ(bytes.size(), rec::encoded_size(v));
  auto slice = rec::decode_bytes<T>(bytes);
  ASSERT_THAT(slice, test::IsOk());
  EXPECT_TRUE(*slice == v);
  fixed::Reader bounded = fixed::Reader::bounded(bytes, 0, bytes.size());
  auto from_bounded = rec::decode<T>(bounded);
  ASSERT_THAT(from_bounded, test::IsOk());
  EXPECT_TRUE(*from_bounded == v);
  EXPECT_EQ(bounded.position(), bytes.size());
  for (size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_THAT(rec::decode_bytes<T>(ByteSpan(bytes.data(), n)), test::FailsWith(ErrorKind::InvalidData))
        << "truncated to " << n;
  }
  EXPECT_EQ(rec::hash(v), rec::hash(T(v)));
}

}  // namespace quarrend::core::test
