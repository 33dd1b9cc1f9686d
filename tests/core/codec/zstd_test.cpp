/*
 * Checks compress and decompress against each other, and the refusals decompress must give.
 * Deterministic byte patterns are packed, unpacked under a cap and compared, then the packed bytes
 * are shortened or extended so that decoding has to fail with InvalidData. The zstd library is
 * called directly just to build a frame without a declared size, which is then mixed with frames
 * from compress to reach both ways of decoding.
 */
#include "core/codec/zstd.hpp"

#include <gtest/gtest.h>
#include <zstd.h>

#include <initializer_list>
#include <memory>

#include "support/result_matchers.hpp"

namespace quarrend::core::zstd {
namespace {

TEST(Zstd, RoundTripsAndRespectsTheCap) {
  Bytes input(100000);
  // The pattern repeats after 8192 bytes, so the 100000 bytes hold about twelve copies of it; the
  // size check below relies on that redundancy.
  for (size_t i = 0; i < input.size(); ++i) input[i] = static_cast<uint8_t>((i * 7) ^ (i >> 5));
  auto packed = compress(input);
  ASSERT_THAT(packed, test::IsOk());
  EXPECT_LT(packed->size(), input.size());

  auto back = decompress(*packed, input.size());
  ASSERT_THAT(back, test::IsOk());
  EXPECT_EQ(*back, input);

  // The cap is inclusive: 100000 was accepted above, and 99999 must fail outright instead of
  // returning a shortened result.
  auto capped = decompress(*packed, input.size() - 1);
  EXPECT_THAT(capped, test::FailsWith(ErrorKind::InvalidData));
}

TEST(Zstd, EmptyInputCompressesToAFrameThatDecodesEmpty) {
  auto packed = compress(ByteSpan{});
  ASSERT_THAT(packed, test::IsOk());
  // A cap of 0 still admits a frame that holds nothing. The frame itself has bytes, unlike the
  // empty span, which the next test expects to be refused.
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
  // Losing the last three bytes leaves the frame incomplete. The cap of 10000 is twice the plain
  // size, so the refusal can't come from the cap.
  Bytes cut(packed->begin(), packed->end() - 3);
  EXPECT_THAT(decompress(cut, 10000), test::FailsWith(ErrorKind::InvalidData));
}

// A lone frame that declares its size is decoded in one call, anything else streamed: both must
// give the same bytes, the same cap over every frame of the buffer and the same refusals.
TEST(Zstd, ConcatenatedFramesDecodeWholeUnderOneCap) {
  Bytes a(70000), b(3000);
  for (size_t i = 0; i < a.size(); ++i) a[i] = static_cast<uint8_t>((i * 13) ^ (i >> 7));
  for (size_t i = 0; i < b.size(); ++i) b[i] = static_cast<uint8_t>(i % 251);
  Bytes unsized;  // a frame that does not declare its content size
  {
    std::unique_ptr<ZSTD_CCtx, size_t (*)(ZSTD_CCtx*)> cctx(ZSTD_createCCtx(), ZSTD_freeCCtx);
    // Ending the stream in its first call tells zstd the whole input size, which it would write
    // into the header unless this flag is off.
    ASSERT_FALSE(ZSTD_isError(ZSTD_CCtx_setParameter(cctx.get(), ZSTD_c_contentSizeFlag, 0)));
    unsized.resize(ZSTD_compressBound(b.size()));
    ZSTD_inBuffer in{b.data(), b.size(), 0};
    ZSTD_outBuffer out{unsized.data(), unsized.size(), 0};
    // A return of 0 means the frame is finished and flushed; the buffer of ZSTD_compressBound
    // bytes is what lets one call suffice.
    ASSERT_EQ(ZSTD_compressStream2(cctx.get(), &out, &in, ZSTD_e_end), 0u);
    unsized.resize(out.pos);
    // Without this check the unsized cases could quietly test sized frames a second time.
    ASSERT_EQ(ZSTD_getFrameContentSize(unsized.data(), unsized.size()), ZSTD_CONTENTSIZE_UNKNOWN);
  }
  const Bytes pa = compress(a).value();
  const Bytes pb = compress(b).value();
  const Bytes pe = compress(ByteSpan{}).value();
  // Takes pointers because an initializer list of Bytes would copy each buffer. Packed and plain
  // parts are joined in the same order, so each case's expected bytes follow its frames.
  const auto join = [](std::initializer_list<const Bytes*> parts) {
    Bytes out;
    for (const Bytes* p : parts) out.insert(out.end(), p->begin(), p->end());
    return out;
  };
  struct Case {
    const char* name;
    Bytes packed;
    Bytes plain;
  };
  const Case cases[] = {
      {"one sized frame", pa, a},
      {"two sized frames", join({&pa, &pb}), join({&a, &b})},
      {"an empty frame between", join({&pb, &pe, &pa}), join({&b, &a})},
      {"a sized and an unsized frame", join({&pa, &unsized}), join({&a, &b})},
      {"an unsized frame alone", unsized, b},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto back = decompress(c.packed, c.plain.size());
    ASSERT_THAT(back, test::IsOk());
    EXPECT_EQ(*back, c.plain);
    // Keeps size() - 1 from wrapping to a huge cap if an empty case is added. For two sized frames
    // the cap is 72999: 70000 and 3000 each fit alone, but their sum does not.
    if (!c.plain.empty()) {
      EXPECT_THAT(decompress(c.packed, c.plain.size() - 1), test::FailsWith(ErrorKind::InvalidData));
    }
    // Only the last frame is damaged, so whole frames before it must not turn the result into a
    // success.
    Bytes cut(c.packed.begin(), c.packed.end() - 1);
    EXPECT_THAT(decompress(cut, c.plain.size()), test::FailsWith(ErrorKind::InvalidData));
    Bytes trailing = c.packed;
    // One stray byte is too short to be a frame. The extra 100 in the cap leaves the trailing byte
    // as the only reason to fail.
    trailing.push_back(0x5a);
    EXPECT_THAT(decompress(trailing, c.plain.size() + 100), test::FailsWith(ErrorKind::InvalidData));
  }
}

}  // namespace
}  // namespace quarrend::core::zstd
