#include "core/siphash.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace quarrend::core {
namespace {

uint64_t of(std::string_view s) { return siphash13({reinterpret_cast<const uint8_t*>(s.data()), s.size()}); }

TEST(SipHash13, KnownValuesUnderTheZeroKey) {
  // Reference values of SipHash-1-3 with the zero key, printed as signed 64-bit numbers by
  // another implementation.
  EXPECT_EQ(of("abc"), static_cast<uint64_t>(int64_t{-4594863902769663758}));
  EXPECT_EQ(of("abcdefghijklmnop"), static_cast<uint64_t>(int64_t{-7712962755478248686}));
}

TEST(SipHash13, TheKeyAndEveryByteCount) {
  EXPECT_NE(of(""), of(std::string_view("\0", 1)));
  EXPECT_NE(of("abcdefgh"), of(std::string_view("abcdefgh\0", 9)));
  const uint8_t b[] = {1, 2, 3};
  EXPECT_NE(siphash13(b, 0, 0), siphash13(b, 1, 0));
  EXPECT_NE(siphash13(b, 0, 0), siphash13(b, 0, 1));
}

}  // namespace
}  // namespace quarrend::core
