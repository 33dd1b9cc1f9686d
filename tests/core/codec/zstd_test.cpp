#include "core/codec/zstd.hpp"

#include <gtest/gtest.h>

namespace quarrend::core::zstd {
namespace {

TEST(Zstd, RoundTripsAndRespectsTheCap) {
  Bytes input(100000);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>((i * 7) ^ (i >> 5));
  auto packed = compress(input);
  ASSERT_TRUE(packed.has_value());
  EXPECT_LT(packed->size(), input.size());

  auto back = decompress(*packed, input.size());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, input);

  auto capped = decompress(*packed, input.size() - 1);
  EXPECT_FALSE(capped.has_value());
}

TEST(Zstd, EmptyInputCompressesToAFrameThatDecodesEmpty) {
  auto packed = compress(ByteSpan{});
  ASSERT_TRUE(packed.has_value());
  auto back = decompress(*packed, 0);
  ASSERT_TRUE(back.has_value());
  EXPECT_TRUE(back->empty());
}

TEST(Zstd, GarbageAndTruncationAreErrors) {
  Bytes junk = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_FALSE(decompress(junk, 1000).has_value());
  EXPECT_FALSE(decompress(ByteSpan{}, 1000).has_value());

  Bytes input(5000, 42);
  auto packed = compress(input);
  ASSERT_TRUE(packed.has_value());
  Bytes cut(packed->begin(), packed->end() - 3);
  EXPECT_FALSE(decompress(cut, 10000).has_value());
}

}  // namespace
}  // namespace quarrend::core::zstd
