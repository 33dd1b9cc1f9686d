#include "core/codec/fixed.hpp"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

#include "support/result_matchers.hpp"

namespace quarrend::core::fixed {
namespace {

Bytes hex(std::initializer_list<int> v) {
  Bytes b;
  for (int x : v) b.push_back(static_cast<uint8_t>(x));
  return b;
}

TEST(Fixed, PrimitivesRoundTripAtFullWidth) {
  Bytes buf;
  Writer w(buf);
  w.u8(0xAB);
  w.i8(-2);
  w.u16(0x1234);
  w.i16(-300);
  w.u32(0xDEADBEEF);
  w.i32(std::numeric_limits<int32_t>::min());
  w.u64(0x0102030405060708ull);
  w.i64(-1);
  w.f32(-0.0f);
  w.f32(std::bit_cast<float>(0x7FC00123u));  // a NaN with a payload
  w.f64(0.1);
  w.boolean(true);
  w.string("héllo");
  w.option_tag(false);
  w.variant_index(2);

  Sizer s;
  s.u8(0); s.i8(0); s.u16(0); s.i16(0); s.u32(0); s.i32(0); s.u64(0); s.i64(0);
  s.f32(0); s.f32(0); s.f64(0); s.boolean(false); s.string("héllo"); s.option_tag(false); s.variant_index(0);
  EXPECT_EQ(s.size(), buf.size());
  EXPECT_EQ(buf[2], 0x34);  // little-endian
  EXPECT_EQ(buf[3], 0x12);

  Reader r = Reader::slice(buf);
  EXPECT_EQ(*r.u8(), 0xAB);
  EXPECT_EQ(*r.i8(), -2);
  EXPECT_EQ(*r.u16(), 0x1234);
  EXPECT_EQ(*r.i16(), -300);
  EXPECT_EQ(*r.u32(), 0xDEADBEEF);
  EXPECT_EQ(*r.i32(), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(*r.u64(), 0x0102030405060708ull);
  EXPECT_EQ(*r.i64(), -1);
  const float nz = *r.f32();
  EXPECT_TRUE(std::signbit(nz) && nz == 0.0f);
  EXPECT_EQ(std::bit_cast<uint32_t>(*r.f32()), 0x7FC00123u);
  EXPECT_EQ(*r.f64(), 0.1);
  EXPECT_TRUE(*r.boolean());
  EXPECT_EQ(*r.string(), "héllo");
  EXPECT_FALSE(*r.option_tag());
  EXPECT_EQ(*r.variant_index(3), 2u);
  EXPECT_EQ(r.remaining(), 0u);
}

TEST(Fixed, EmptyStringIsEightZeroBytes) {
  Bytes buf;
  Writer(buf).string("");
  EXPECT_EQ(buf, Bytes(8, 0));
}

struct BadCase {
  const char* name;
  Bytes input;
  bool bounded;
  // 0: u32, 1: bool, 2: string, 3: option tag, 4: variant index of 6
  int what;
  const char* message;
};

class FixedErrors : public testing::TestWithParam<BadCase> {};

TEST_P(FixedErrors, GiveExactMessages) {
  const BadCase& c = GetParam();
  Reader r = c.bounded ? Reader::bounded(c.input, 0, c.input.size()) : Reader::slice(c.input);
  Status s = ok();
  switch (c.what) {
    case 0: if (auto v = r.u32(); !v) s = v.error(); break;
    case 1: if (auto v = r.boolean(); !v) s = v.error(); break;
    case 2: if (auto v = r.string(); !v) s = v.error(); break;
    case 3: if (auto v = r.option_tag(); !v) s = v.error(); break;
    case 4: if (auto v = r.variant_index(6); !v) s = v.error(); break;
  }
  ASSERT_THAT(s, test::FailsWith(ErrorKind::InvalidData)) << c.name;
  EXPECT_EQ(s.error().message(), c.message) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, FixedErrors,
    testing::Values(
        BadCase{"slice_short_u32", hex({1, 2, 3}), false, 0, "unexpected end of file"},
        BadCase{"bounded_short_u32", hex({1, 2, 3}), true, 0, "the size limit has been reached"},
        BadCase{"bool_two", hex({2}), false, 1, "invalid u8 while decoding bool, expected 0 or 1, found 2"},
        BadCase{"slice_string_longer_than_input", hex({9, 0, 0, 0, 0, 0, 0, 0, 'a'}), false, 2, ""},
        BadCase{"bounded_string_over_budget", hex({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}), true, 2,
                "the size limit has been reached"},
        BadCase{"string_not_utf8", hex({2, 0, 0, 0, 0, 0, 0, 0, 0xC3, 0x28}), false, 2, "string is not valid utf8"},
        BadCase{"overlong_utf8", hex({2, 0, 0, 0, 0, 0, 0, 0, 0xC0, 0xAF}), false, 2, "string is not valid utf8"},
        BadCase{"option_tag_two", hex({2}), false, 3, "tag for enum is not valid, found 2"},
        BadCase{"variant_six", hex({6, 0, 0, 0}), false, 4,
                "invalid value: integer `6`, expected variant index 0 <= i < 6"}),
    [](const testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

TEST(Fixed, BoundedReaderWithLargeBudgetReportsUnfilledBuffer) {
  // A later record of a chain gets a budget larger than what remains.
  Bytes in = hex({5, 0, 0, 0, 0, 0, 0, 0, 'a', 'b'});
  Reader r = Reader::bounded(in, 0, 1000);
  auto s = r.string();
  ASSERT_THAT(s, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(s.error().message(), "failed to fill whole buffer");
}

TEST(Fixed, HugeListCountReservesAtMostOneMebibyte) {
  Bytes in;
  Writer w(in);
  w.count(uint64_t{1} << 60);
  w.u32(1);
  w.u32(2);
  w.u32(3);
  Reader r = Reader::slice(in);
  auto list = read_list<uint32_t>(r, [](Reader& rr) { return rr.u32(); });
  ASSERT_THAT(list, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(list.error().message(), "unexpected end of file");
  EXPECT_EQ(Reader::reserve_hint(uint64_t{1} << 60, 4), (1u << 20) / 4);
  EXPECT_EQ(Reader::reserve_hint(3, 4), 3u);
}

TEST(Fixed, TrailingBytesAreNotExamined) {
  Bytes in = hex({7, 0, 0, 0, 0xFF, 0xEE});
  Reader r = Reader::slice(in);
  EXPECT_EQ(*r.u32(), 7u);
  EXPECT_EQ(r.remaining(), 2u);
}

TEST(Fixed, EncodeExactSizesOnce) {
  Bytes out = encode_exact([](auto& sink) {
    sink.count(2);
    sink.string("ab");
    sink.f32(1.0f);
  });
  EXPECT_EQ(out.size(), 8u + 10u + 4u);
  EXPECT_EQ(out.capacity(), out.size());
}

}  // namespace
}  // namespace quarrend::core::fixed
