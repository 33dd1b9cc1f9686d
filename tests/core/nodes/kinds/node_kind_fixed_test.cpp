// The positional fixed-width record of every node kind: the bytes the generator script writes from
// the kinds' field tables, the documented byte examples, and the reader's refusals.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>

#include "core/codec/record_fixed.hpp"
#include "core/nodes/kinds/node_kind.hpp"
#include "kind_samples.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::core {
namespace {

// Taking int lets a row mix numbers and characters without narrowing errors. Each value has to lie
// in 0..255, as the cast keeps just the low eight bits.
Bytes hex(std::initializer_list<int> b) {
  Bytes out;
  for (int v : b) out.push_back(static_cast<uint8_t>(v));
  return out;
}

// The generator's kinds.bin: each record preceded by its length as a u32.
std::vector<Bytes> generated_records() {
  const std::string all = test::read_file(std::filesystem::path(QUARREND_TEST_DATA) / "legacy_meta" / "kinds.bin");
  std::vector<Bytes> out;
  size_t at = 0;
  // The loop ends when fewer than four bytes are left, since no further length can be read from
  // them.
  while (at + 4 <= all.size()) {
    uint32_t n = 0;
    // The length is put together low byte first. Going through uint8_t matters where char is
    // signed: a byte of 0xF6 would otherwise widen to -10 and set all the higher bits.
    for (int i = 0; i < 4; ++i) n |= uint32_t{static_cast<uint8_t>(all[at + i])} << (8 * i);
    at += 4;
    out.emplace_back(all.begin() + static_cast<ptrdiff_t>(at), all.begin() + static_cast<ptrdiff_t>(at + n));
    at += n;
  }
  return out;
}

// A bounded read as the legacy meta reader does it: the budget is the whole blob.
Result<NodeKind> read_kind(const Bytes& b) {
  fixed::Reader r = fixed::Reader::bounded(b, 0, b.size());
  return rec::decode<NodeKind>(r);
}

TEST(NodeKindFixed, EveryKindWritesTheGeneratorsBytesAndReadsBackEqual) {
  const std::vector<NodeKind> kinds = test::sample_kinds();
  const std::vector<Bytes> records = generated_records();
  // The loop below indexes `records` by sample, so a wrong count has to end the test here.
  ASSERT_EQ(records.size(), kNodeKindCount);
  for (size_t i = 0; i < kinds.size(); ++i) {
    SCOPED_TRACE(std::string(kinds[i].name()));
    const Bytes written = rec::encode_to_bytes(kinds[i]);
    EXPECT_EQ(written, records[i]);
    // The size is checked against the bytes actually written, so a field missing from the size
    // calculation shows up.
    EXPECT_EQ(rec::encoded_size(kinds[i]), written.size());
    // Decoding starts from the generator's record and not from `written`, which ties the reader to
    // the outside bytes on its own account.
    Result<NodeKind> back = read_kind(records[i]);
    ASSERT_THAT(back, test::IsOk());
    EXPECT_EQ(*back, kinds[i]);
  }
}

TEST(NodeKindFixed, DocumentedRecordsReadAsTheirKinds) {
  struct Case {
    const char* what;
    Bytes bytes;
    NodeKind kind;
  };
  // A record opens with the kind index as four bytes, low byte first. Altitude then has two 16-bit
  // numbers: -10 is 0xFFF6, stored as F6 FF, and 120 is 78 00. An optional text is a presence
  // byte, an eight-byte length and the characters. Remove has a four-byte target index, and
  // Category adds a four-byte layer index, 2 for Cover.
  const std::vector<Case> cases = {
      {"Altitude -10..120", hex({0x01, 0, 0, 0, 0xF6, 0xFF, 0x78, 0x00}), kinds::Altitude{-10, 120}},
      {"Preview", hex({0x17, 0, 0, 0}), kinds::Preview{}},
      {"NearestBlockColor without pick", hex({0x27, 0, 0, 0, 0x00}), kinds::NearestBlockColor{}},
      {"NearestBlockColor with pick",
       hex({0x27, 0, 0, 0, 0x01, 5, 0, 0, 0, 0, 0, 0, 0, 's', 't', 'o', 'n', 'e'}),
       kinds::NearestBlockColor{"stone"}},
      {"Remove All", hex({0x35, 0, 0, 0, 0, 0, 0, 0}), kinds::Remove{remove_target::All{}}},
      {"Remove Category Cover", hex({0x35, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}),
       kinds::Remove{remove_target::Category{LayerCat::Cover}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Result<NodeKind> k = read_kind(c.bytes);
    ASSERT_THAT(k, test::IsOk());
    EXPECT_EQ(*k, c.kind);
    EXPECT_EQ(rec::encode_to_bytes(c.kind), c.bytes);
  }
}

TEST(NodeKindFixed, RecordSizesFollowTheFieldTypes) {
  // Four bytes each for kind index, noise type, scale and jitter make 16; octaves and seed take
  // the other 8.
  EXPECT_EQ(rec::encoded_size(NodeKind(kinds::NoiseField{NoiseType::Simplex, 0.5f, 4, 0.1f, 7})), 24u);
  const Bytes zone = rec::encode_to_bytes(NodeKind(kinds::NoiseZone{NoiseType::White, 2.0f, {0.25f, 0.75f}, 0.5f, 1, 0}));
  ASSERT_EQ(zone.size(), 40u);
  // The count 2 and the two thresholds stand between `scale` (bytes 8..11) and `jitter`.
  EXPECT_EQ(Bytes(zone.begin() + 12, zone.begin() + 20), hex({2, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Bytes(zone.begin() + 20, zone.begin() + 24), rec::encode_to_bytes(0.25f));
  // The list has no fixed width: its eight-byte count and two floats push `jitter` to byte 12 + 8
  // + 8 = 28.
  EXPECT_EQ(Bytes(zone.begin() + 28, zone.begin() + 32), rec::encode_to_bytes(0.5f));
  EXPECT_EQ(rec::encoded_size(NodeKind(kinds::NearLayer{})), 13u);
  // Four bytes of index, one for the colour count and eight for the seed make 13.
  EXPECT_EQ(rec::encoded_size(NodeKind(kinds::Posterize{})), 13u);
  EXPECT_EQ(rec::encoded_size(NodeKind(kinds::Remove{remove_target::Layer{LayerRef::Object(1)}})), 13u);
}

TEST(NodeKindFixed, BrokenRecordsAreRefusedWithTheReadersMessage) {
  struct Case {
    const char* what;
    Bytes bytes;
    uint64_t budget;
    const char* message;
  };
  // The budget is given apart from the data, and whichever is exceeded first decides the message.
  // A text length of 4294967295 breaks a budget of 13, while a length of 40 fits a budget of 1000
  // and then fails at the end of the data.
  const std::vector<Case> cases = {
      {"kind index 54", hex({0x36, 0, 0, 0}), 4, "invalid value: integer `54`, expected variant index 0 <= i < 54"},
      {"NearLayer beyond byte 2", hex({0x0B, 0, 0, 0, 1, 0, 0, 0, 3, 10, 2, 0, 0}), 13, ""},
      {"ConstantColor cut after two bytes", hex({0x26, 0, 0, 0, 90, 140}), 100, "failed to fill whole buffer"},
      {"Water scope index 3", hex({0x03, 0, 0, 0, 0, 3, 0, 0, 0}), 9, "variant index 0 <= i < 3"},
      {"pick tag 2", hex({0x27, 0, 0, 0, 0x02}), 5, ""},
      {"text count past the budget", hex({0x29, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 'a'}), 13,
       "the size limit has been reached"},
      {"text count within the budget, past the data", hex({0x29, 0, 0, 0, 40, 0, 0, 0, 0, 0, 0, 0, 'a'}), 1000,
       "failed to fill whole buffer"},
      {"text not UTF-8", hex({0x29, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0xFF}), 13, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fixed::Reader r = fixed::Reader::bounded(c.bytes, 0, c.budget);
    Result<NodeKind> k = rec::decode<NodeKind>(r);
    ASSERT_FALSE(k.has_value());
    EXPECT_THAT(k, test::HasMessage(c.message));
  }
}

TEST(NodeKindFixed, ANanConstantKeepsItsFourBytes) {
  // The low bits make this NaN differ from the usual quiet one, so code that replaced it by a
  // standard NaN would be noticed.
  const float nan = std::bit_cast<float>(uint32_t{0x7FC01234});
  const Bytes b = rec::encode_to_bytes(NodeKind(kinds::Constant{nan}));
  EXPECT_EQ(b, hex({0x13, 0, 0, 0, 0x34, 0x12, 0xC0, 0x7F}));
  Result<NodeKind> back = read_kind(b);
  ASSERT_THAT(back, test::IsOk());
  // The bits are compared because a NaN is not equal to itself as a float.
  EXPECT_EQ(std::bit_cast<uint32_t>(back->get<kinds::Constant>()->value), 0x7FC01234u);
}

TEST(NodeKindFixed, AHugeListCountFailsWhenTheDataRunsOut) {
  // NoiseZone: type, scale, then a threshold count of 2^40 followed by three floats' worth of bytes.
  Bytes b = hex({0x0E, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0x80, 0x3F});
  // The count is written as a 64-bit number to match the eight bytes that a list count takes in
  // the record.
  const Bytes count = rec::encode_to_bytes(uint64_t{1} << 40);
  b.insert(b.end(), count.begin(), count.end());
  b.insert(b.end(), 12, 0);
  // The budget equals the 32 bytes present, so three floats can be read and the fourth cannot.
  // Reserving room by the count alone would ask for 2^40 * 4 bytes, or 4 TiB, before reading any
  // element.
  fixed::Reader r = fixed::Reader::bounded(b, 0, b.size());
  Result<NodeKind> k = rec::decode<NodeKind>(r);
  ASSERT_FALSE(k.has_value());
  EXPECT_THAT(k, test::HasMessage("the size limit has been reached"));
}

}  // namespace
}  // namespace quarrend::core
