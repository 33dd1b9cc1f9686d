/*
 * Checks the binary record of one placed object, its compressed slot, and the list of optional
 * records. small_tree supplies a valid record that tests encode, damage or convert to a schematic.
 * encode_object_blob writes records without checking them, which lets the tests build bad ones,
 * while compress_object and decompress_object both refuse a record whose block count does not fit
 * its volume.
 */
#include "io/project_file/object_blob.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "core/codec/zstd.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::io {
namespace {

namespace fixed = core::fixed;

// The volume is 2 × 3 × 1, so there are six block indices, all below the palette size of 3.
ObjectBlob small_tree() {
  ObjectBlob b;
  b.width = 2;
  b.height = 3;
  b.length = 1;
  b.offset = {-1, 0, -7};
  b.palette = {"minecraft:air", "minecraft:oak_log[axis=y]", "minecraft:cave_air"};
  b.blocks = {0, 1, 1, 0, 2, 1};
  return b;
}

TEST(ObjectBlob, EmptyVolumeEncodesToThirtyFourBytesAndReadsBack) {
  ObjectBlob b;
  // The lowest 32-bit value is written as a subtraction because 2147483648 does not fit in an int.
  b.offset = {-5, 64, -2147483647 - 1};
  const Bytes bytes = encode_object_blob(b);
  // Three 2-byte sizes, three 4-byte offsets, and two 8-byte counts for palette and blocks: 6 + 12
  // + 16 = 34.
  ASSERT_EQ(bytes.size(), 34u);
  EXPECT_EQ(object_blob_size(b), 34u);
  fixed::Reader r = fixed::Reader::slice(bytes);
  auto back = decode_object_blob(r);
  ASSERT_THAT(back, test::IsOk());
  EXPECT_EQ(*back, b);
}

TEST(ObjectBlob, FieldsSitAtTheirByteOffsets) {
  const ObjectBlob b = small_tree();
  const Bytes bytes = encode_object_blob(b);
  EXPECT_EQ(bytes.size(), object_blob_size(b));
  // Each palette name takes an 8-byte length plus its text, and each block index 2 bytes: 34 + 21
  // + 33 + 26 + 12 = 126.
  EXPECT_EQ(bytes.size(), 34u + (8 + 13) + (8 + 25) + (8 + 18) + 2 * 6);
  // width 2, height 3, length 1; offset x = -1 at byte 6; palette count 3 at byte 18.
  EXPECT_EQ(bytes[0], 2);
  // The sizes are two bytes apart with the low byte first; -1 fills bytes 6 to 9 with 0xFF.
  EXPECT_EQ(bytes[2], 3);
  EXPECT_EQ(bytes[4], 1);
  EXPECT_EQ(bytes[6], 0xFF);
  EXPECT_EQ(bytes[9], 0xFF);
  EXPECT_EQ(bytes[18], 3);
}

TEST(ObjectBlob, SchematicRoundTripsThroughASlotWithAirFlagsRecomputed) {
  core::Schematic s = schematic_from_blob(small_tree());
  // The record has no air flags; they are worked out from the palette names, where air and
  // cave_air count and the log does not.
  EXPECT_EQ(s.air_mask, (std::vector<bool>{true, false, true}));
  EXPECT_EQ(s.size, (std::array<uint16_t, 3>{2, 3, 1}));
  EXPECT_EQ(s.origin, (std::array<int32_t, 3>{-1, 0, -7}));
  auto slot = compress_object(s);
  ASSERT_THAT(slot, test::IsOk());
  auto back = decompress_object(*slot);
  ASSERT_THAT(back, test::IsOk());
  EXPECT_EQ(*back, s);
}

TEST(ObjectBlob, BytesAfterTheRecordAreIgnored) {
  Bytes raw = encode_object_blob(small_tree());
  raw.insert(raw.end(), {1, 2, 3});
  auto slot = core::zstd::compress(raw);
  ASSERT_THAT(slot, test::IsOk());
  auto back = decompress_object(*slot);
  ASSERT_THAT(back, test::IsOk());
  EXPECT_EQ(back->blocks, small_tree().blocks);
}

TEST(ObjectBlob, UnusableOrDamagedBlobsAreRefused) {
  struct Case {
    const char* what;
    Bytes slot;
    const char* message_part;
  };
  auto compressed = [](const Bytes& raw) { return core::zstd::compress(raw).value(); };
  ObjectBlob short_blocks = small_tree();
  // Five indices remain for a volume of six.
  short_blocks.blocks.pop_back();
  ObjectBlob past_palette = small_tree();
  // The palette has three entries, so 2 is the last valid index.
  past_palette.blocks[4] = 3;
  Bytes truncated = encode_object_blob(small_tree());
  // Losing one byte cuts the last 2-byte block index in half.
  truncated.resize(truncated.size() - 1);
  Bytes bad_utf8 = encode_object_blob(small_tree());
  // Byte 34 follows the palette count at 18 and the first name's length at 26. 0xFF cannot occur
  // in UTF-8.
  bad_utf8[18 + 8 + 8] = 0xFF;  // first byte of the first palette name
  const Case cases[] = {
      {"block count differs from the volume", compressed(encode_object_blob(short_blocks)), "holds 5 block indices"},
      {"index past the palette", compressed(encode_object_blob(past_palette)), "palette index 3"},
      {"record cut short", compressed(truncated), "unexpected end"},
      {"name not UTF-8", compressed(bad_utf8), "utf8"},
      {"not a zstd frame", Bytes{1, 2, 3, 4, 5}, ""},
  };
  for (const Case& c : cases) {
    auto r = decompress_object(c.slot);
    ASSERT_FALSE(r.has_value()) << c.what;
    EXPECT_NE(r.error().to_string().find(c.message_part), std::string::npos) << c.what << ": " << r.error().to_string();
  }
}

TEST(ObjectBlob, WriterRefusesWhatTheReaderWould) {
  core::Schematic s = schematic_from_blob(small_tree());
  // Seven indices for a volume of six: the writer must fail here rather than produce a slot that
  // cannot be read.
  s.blocks.push_back(0);
  auto r = compress_object(s);
  ASSERT_FALSE(r.has_value());
  EXPECT_NE(r.error().message().find("block indices"), std::string::npos);
}

TEST(ObjectBlob, DecompressionStopsAtTheCap) {
  // Two frames of 4 KiB of zeros: small enough to read under a cap of 8 KiB, refused under 6 KiB
  // once the second frame grows past it (the cap holds across frames, not only per frame).
  const Bytes zeros(4096, 0);
  const Bytes frame = core::zstd::compress(zeros).value();
  Bytes two = frame;
  two.insert(two.end(), frame.begin(), frame.end());
  // The two frames expand to 8192 bytes against a cap of 6144, although either one alone would
  // fit.
  auto under = decompress_object(two, 6 * 1024);
  ASSERT_FALSE(under.has_value());
  EXPECT_NE(under.error().message().find("6144"), std::string::npos) << under.error().to_string();
  // Under the default cap the same bytes decompress and then read as a record (of zero sizes,
  // an empty palette and no blocks), the zeros after it being ignored.
  EXPECT_THAT(decompress_object(two), test::IsOk());
}

TEST(ObjectBlob, OptionalBlobListKeepsTheGaps) {
  const OptionalBlobs blobs = {small_tree(), std::nullopt, ObjectBlob{}};
  const Bytes bytes = fixed::encode_exact([&](auto& sink) { encode_optional_blobs(sink, blobs); });
  // count, tag 1 + record, tag 0, tag 1 + record.
  ASSERT_EQ(bytes.size(), 8 + 1 + object_blob_size(small_tree()) + 1 + 1 + 34);
  EXPECT_EQ(bytes[8], 1);
  // The first record fills bytes 9 to 134, so the tag of the empty entry is at 135.
  EXPECT_EQ(bytes[9 + object_blob_size(small_tree())], 0);
  fixed::Reader r = fixed::Reader::slice(bytes);
  auto back = decode_optional_blobs(r);
  ASSERT_THAT(back, test::IsOk());
  EXPECT_EQ(*back, blobs);
}

TEST(ObjectBlob, OptionalBlobListRefusesAnUnknownTagAndShortInput) {
  Bytes bad_tag = fixed::encode_exact([&](auto& sink) {
    const OptionalBlobs one = {std::nullopt};
    encode_optional_blobs(sink, one);
  });
  // Byte 8 is the tag of the single entry, right after the 8-byte count; 0 and 1 are the values
  // the writer uses.
  bad_tag[8] = 2;
  fixed::Reader r1 = fixed::Reader::slice(bad_tag);
  auto tag = decode_optional_blobs(r1);
  ASSERT_FALSE(tag.has_value());
  EXPECT_NE(tag.error().message().find("tag"), std::string::npos);

  Bytes count_only(8, 0);
  // The count promises two entries, but the input ends before the first tag.
  count_only[0] = 2;
  fixed::Reader r2 = fixed::Reader::slice(count_only);
  EXPECT_FALSE(decode_optional_blobs(r2).has_value());
}

}  // namespace
}  // namespace quarrend::io
