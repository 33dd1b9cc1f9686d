#include "io/anvil/chunk_compression.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

namespace quarrend::io::anvil {
namespace {

uint32_t le32(const Bytes& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

Bytes random_bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  Bytes b(n);
  for (auto& x : b) x = static_cast<uint8_t>(rng());
  return b;
}

// Compressible but not trivial: repeating runs with a slowly changing byte.
Bytes patterned(size_t n) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>((i / 97) % 7 + (i % 13 == 0 ? 40 : 0));
  return b;
}

const Bytes kEndFrame = {'L', 'Z', '4', 'B', 'l', 'o', 'c', 'k', 0x1C, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};

TEST(ChunkCompression, Xxhash32MatchesPublishedVectors) {
  struct Case {
    std::string input;
    uint32_t seed;
    uint32_t expected;
  };
  std::string stripes;
  for (int k = 0; k < 4; ++k) {
    for (int i = 0; i < 256; ++i) stripes.push_back(static_cast<char>(i));
  }
  std::string seventeen;
  for (int i = 0; i < 17; ++i) seventeen.push_back(static_cast<char>((i * 7 + 3) & 255));
  const Case cases[] = {
      {"", 0, 0x02CC5D05},
      {"", 0x12345678, 0xBD209070},
      {"0", 0, 0x48454CB2},
      {"0", 0x12345678, 0xF53C91BA},
      {"abc", 0, 0x32D153FF},
      {"ABC", 0, 0x80712ED5},
      {"The quick brown fox jumps over the lazy dog", 0, 0xE85EA4DE},
      {stripes, 0, 0x58654D5A},
      {seventeen, 0, 0x450E5F84},
  };
  for (const Case& c : cases) EXPECT_EQ(xxhash32(as_bytes(c.input), c.seed), c.expected) << c.input.size();
}

TEST(ChunkCompression, ZlibStreamRoundTripsAndRepeatsExactly) {
  const Bytes data = patterned(100000);
  auto a = compress_chunk(data, 2);
  auto b = compress_chunk(data, 2);
  ASSERT_TRUE(a.has_value());
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(*a, *b);
  ASSERT_GE(a->size(), 2u);
  EXPECT_EQ((*a)[0], 0x78);  // deflate, 32 KiB window
  EXPECT_EQ(((*a)[0] << 8 | (*a)[1]) % 31, 0);  // the header's check bits
  EXPECT_EQ((*a)[1] & 0x20, 0);                  // no preset dictionary
  EXPECT_LT(a->size(), data.size() / 4);
  auto back = inflate_stream(*a, data.size());
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(*back, data);
  // Any scheme but 4 is zlib.
  EXPECT_EQ(*compress_chunk(data, 7), *a);
  EXPECT_EQ(*compress_chunk({}, 2), *compress_chunk({}, 2));
  EXPECT_EQ(*inflate_stream(*compress_chunk({}, 2), 0), Bytes{});
}

// The fast deflate (where the build has it) and zlib's own write different bytes; any zlib
// reader must get the input back from both, compressible or not, across stored-block and
// 32-bit window boundaries.
TEST(ChunkCompression, FastAndReferenceZlibStreamsBothInflateToTheInput) {
  const Bytes inputs[] = {Bytes{}, Bytes{42}, patterned(100000), random_bytes(200000, 7), patterned(5 << 20),
                          random_bytes(65535 * 3 + 17, 9)};
  for (const Bytes& data : inputs) {
    for (const bool fast : {true, false}) {
      auto packed = fast ? zlib_stream(data) : zlib_stream_with_zlib(data);
      ASSERT_TRUE(packed.has_value()) << packed.error().to_string();
      auto back = inflate_stream(*packed, data.size());
      ASSERT_TRUE(back.has_value()) << data.size() << (fast ? " fast: " : " zlib: ") << back.error().to_string();
      EXPECT_EQ(*back, data) << data.size() << (fast ? " fast" : " zlib");
    }
    EXPECT_EQ(*compress_chunk(data, 2), *zlib_stream(data));
  }
}

TEST(ChunkCompression, Lz4EmptyInputIsTheEndFrameAlone) {
  auto out = compress_chunk({}, 4);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ(*out, kEndFrame);
}

TEST(ChunkCompression, Lz4FramesCarryLengthsChecksumAndToken) {
  const Bytes data = patterned(70000);
  Bytes out;
  lz4_block_compress(data, out);
  ASSERT_GT(out.size(), 21u + 21u);
  EXPECT_EQ(std::memcmp(out.data(), "LZ4Block", 8), 0);
  EXPECT_EQ(out[8], kLz4TokenCompressed);
  const uint32_t compressed = le32(out, 9);
  EXPECT_EQ(le32(out, 13), data.size());
  EXPECT_EQ(le32(out, 17), xxhash32(data, 0x9747B28C) & 0x0FFFFFFF);
  EXPECT_LT(compressed, data.size());
  ASSERT_EQ(out.size(), 21 + compressed + 21);
  EXPECT_EQ(Bytes(out.end() - 21, out.end()), kEndFrame);
  auto back = lz4_block_decompress(out, data.size());
  ASSERT_TRUE(back.has_value()) << back.error().to_string();
  EXPECT_EQ(*back, data);
}

TEST(ChunkCompression, Lz4StoresIncompressibleBlocksRaw) {
  const Bytes data = random_bytes(5000, 1);
  auto out = compress_chunk(data, 4);
  ASSERT_TRUE(out.has_value());
  EXPECT_EQ((*out)[8], kLz4TokenRaw);
  EXPECT_EQ(le32(*out, 9), data.size());
  EXPECT_EQ(le32(*out, 13), data.size());
  EXPECT_EQ(Bytes(out->begin() + 21, out->begin() + 21 + 5000), data);
  EXPECT_EQ(*lz4_block_decompress(*out, data.size()), data);
}

TEST(ChunkCompression, Lz4CutsInputIntoFourMebibyteBlocks) {
  const Bytes data = patterned(5000000);
  auto out = compress_chunk(data, 4);
  ASSERT_TRUE(out.has_value());
  const uint32_t first = le32(*out, 9);
  EXPECT_EQ(le32(*out, 13), 4194304u);
  const size_t second_at = 21 + first;
  EXPECT_EQ(std::memcmp(out->data() + second_at, "LZ4Block", 8), 0);
  EXPECT_EQ(le32(*out, second_at + 13), 805696u);
  const size_t end_at = second_at + 21 + le32(*out, second_at + 9);
  EXPECT_EQ(Bytes(out->begin() + static_cast<ptrdiff_t>(end_at), out->end()), kEndFrame);
  EXPECT_EQ(*lz4_block_decompress(*out, data.size()), data);
  EXPECT_EQ(*compress_chunk(data, 4), *out);
}

TEST(ChunkCompression, Lz4DecoderRefusesDamagedStreams) {
  const Bytes data = patterned(3000);
  const Bytes good = *compress_chunk(data, 4);
  struct Case {
    const char* what;
    Bytes input;
    size_t cap;
    const char* message_part;
  };
  Bytes bad_magic = good;
  bad_magic[0] = 'X';
  Bytes bad_sum = good;
  bad_sum[17] ^= 1;
  Bytes bad_data = good;
  bad_data[30] ^= 0x55;
  Bytes bad_method = good;
  bad_method[8] = 0x3C;
  Bytes too_big = good;  // declares more than a block of its token may hold
  too_big[8] = 0x20;     // level 0: 1 KiB blocks
  Bytes trailing = good;
  trailing.push_back(0);
  const Case cases[] = {
      {"bad magic", bad_magic, 10000, "magic"},
      {"bad checksum", bad_sum, 10000, "checksum"},
      {"bad data", bad_data, 10000, ""},
      {"unknown method", bad_method, 10000, "method"},
      {"block past its size", too_big, 10000, "lengths"},
      {"no end frame", Bytes(good.begin(), good.end() - 21), 10000, "end frame"},
      {"cut inside a frame", Bytes(good.begin(), good.begin() + 40), 10000, "cut short"},
      {"bytes after the end", trailing, 10000, "after the end frame"},
      {"over the cap", good, 2999, "exceeds"},
  };
  for (const Case& c : cases) {
    auto r = lz4_block_decompress(c.input, c.cap);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_NE(r.error().message().find(c.message_part), std::string::npos) << c.what << ": " << r.error().message();
  }
}

TEST(ChunkCompression, ZlibDecoderRefusesDamagedStreams) {
  const Bytes data = patterned(3000);
  const Bytes good = *compress_chunk(data, 2);
  Bytes trailing = good;
  trailing.push_back(1);
  Bytes corrupt = good;
  corrupt[good.size() - 1] ^= 0xFF;  // Adler-32
  EXPECT_FALSE(inflate_stream(Bytes(good.begin(), good.end() - 5), 10000).has_value());
  EXPECT_FALSE(inflate_stream(trailing, 10000).has_value());
  EXPECT_FALSE(inflate_stream(corrupt, 10000).has_value());
  EXPECT_FALSE(inflate_stream(good, 2999).has_value());
  EXPECT_FALSE(inflate_stream(good, 10000, /*gzip=*/true).has_value());
  EXPECT_TRUE(inflate_stream(good, 3000).has_value());
}

TEST(ChunkCompression, DecompressChunkFollowsTheScheme) {
  const Bytes data = patterned(2000);
  EXPECT_EQ(*decompress_chunk(*compress_chunk(data, 2), 2, 2000), data);
  EXPECT_EQ(*decompress_chunk(*compress_chunk(data, 4), 4, 2000), data);
  EXPECT_EQ(*decompress_chunk(data, 3, 2000), data);
  EXPECT_FALSE(decompress_chunk(data, 3, 1999).has_value());
  auto unknown = decompress_chunk(data, 9, 2000);
  ASSERT_FALSE(unknown.has_value());
  EXPECT_EQ(unknown.error().kind(), ErrorKind::Unsupported);
}

}  // namespace
}  // namespace quarrend::io::anvil
