#include "core/codec/zstd.hpp"

#include <gtest/gtest.h>

#include "support/result_matchers.hpp"

namespace quarrend::core::zstd {
namespace {

TEST(Zstd, RoundTripsAndRespectsTheCap) {
  Bytes input(100000);
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>((i * 7) ^ (i >> 5));
  auto packed = compress(input);
  ASSERT_THAT(packed, test::IsOk());
  EXPECT_LT(packed->size(), input.size());

  auto back = decompress(*packed, input.size());
  ASSERT_THAT(back, test::IsOk());
  EXPECT_EQ(*back, input);

  auto capped = decompress(*packed, input.size() - 1);
  EXPECT_THAT(capped, test::FailsWith(ErrorKind::InvalidData));
}

TEST(Zstd, EmptyInputCompressesToAFrameThatDecodesEmpty) {
  auto packed = compress(ByteSpan{});
  ASSERT_THAT(packed, test::IsOk());
  auto back = decompress(*packed, 0);
  ASSERT_THAT(back, test::IsOk());
  EXPECT_TRUE(back->empty());
}

TEST(Zstd, GarbageAndTruncationAreErrors) {
  Bytes junk = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  EXPECT_THAT(decompress(junk, 1000), test::FailsWith(ErrorKind::InvalidData));
  EXPECT_THAT(decompress(ByteSpan{}, 1000), test::FailsWith(ErrorKind::InvalidData));

  Bytes input(5000, 42);
  auto packed = compress(input);
  ASSERT_THAT(packed, test::IsOk());
  Bytes cut(packed->begin(), packed->end() - 3);
  EXPECT_THAT(decompress(cut, 10000), test::FailsWith(ErrorKind::InvalidData));
}

}  // namespace
}  // namespace quarrend::core::zstd
