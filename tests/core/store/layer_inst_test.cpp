/*
 * Pins the byte layout of layer stacks and cell stack lists by comparing encoder output with
 * hand-written bytes, then decoding those bytes back. A list is an 8-byte little-endian count
 * followed by its entries, and a cell's entry nests a second such list behind its 4-byte cell
 * number. The other tests cover storage growth, truncated and overlong input, and the layer kind
 * lookups.
 */
#include "core/store/layer_inst.hpp"

#include <gtest/gtest.h>

#include "core/layers/layer_kind.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::core {
namespace {

TEST(LayerInst, LayerInstanceListOfOne) {
  Bytes out;
  fixed::Writer w(out);
  LayerStack stack{{3, 255}};
  encode_layer_stack(w, stack.span());
  EXPECT_EQ(out, (Bytes{1, 0, 0, 0, 0, 0, 0, 0, 3, 0xFF}));
  fixed::Reader r = fixed::Reader::slice(out);
  auto back = decode_layer_stack(r);
  ASSERT_THAT(back, test::IsOk());
  EXPECT_EQ(*back, stack);
}

TEST(LayerInst, CellStackListWorkedExamples) {
  std::vector<CellStack> one = {{5, LayerStack{{1, 255}, {2, 128}}}};
  const Bytes expect5 = {1, 0, 0, 0, 0, 0, 0, 0, 5, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 1, 0xFF, 2, 0x80};
  // 24 is 8 for the outer count, 4 for the cell, 8 for the inner count and 2 bytes for each of the
  // two layers.
  EXPECT_EQ(cell_stack_list_size(one), 24u);
  Bytes enc = encode_cell_stack_list(one);
  EXPECT_EQ(enc, expect5);
  // No slack in the buffer: its allocation matches the computed size exactly.
  EXPECT_EQ(enc.capacity(), enc.size());

  std::vector<CellStack> tile = {{513, LayerStack{{3, 255}, {2, 128}}}};
  // Cell 513 is 0x0201, so its low byte 0x01 comes first; cell 5 could not show the order of all
  // the bytes.
  const Bytes expect513 = {1, 0, 0, 0, 0, 0, 0, 0, 0x01, 0x02, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 3, 0xFF, 2, 0x80};
  EXPECT_EQ(encode_cell_stack_list(tile), expect513);

  auto back = decode_cell_stack_list(expect513);
  ASSERT_THAT(back, test::IsOk());
  EXPECT_EQ(*back, tile);
}

TEST(LayerInst, EmptyListIsEightZeroBytes) {
  EXPECT_EQ(encode_cell_stack_list({}), Bytes(8, 0));
  auto back = decode_cell_stack_list(Bytes(8, 0));
  ASSERT_THAT(back, test::IsOk());
  EXPECT_TRUE(back->empty());
}

TEST(LayerInst, StacksUpToEightStayInlineAndNineReserveSixteen) {
  for (size_t n : {8u, 9u}) {
    LayerStack s;
    for (size_t i = 0; i < n; ++i) s.push_back({static_cast<uint8_t>(i + 1), 200});
    Bytes out;
    fixed::Writer w(out);
    encode_layer_stack(w, s.span());
    fixed::Reader r = fixed::Reader::slice(out);
    auto back = decode_layer_stack(r);
    ASSERT_THAT(back, test::IsOk());
    EXPECT_EQ(*back, s);
    EXPECT_EQ(back->spilled(), n > 8);
    if (n == 9) {
      EXPECT_EQ(back->capacity(), 16u);
    }
  }
}

TEST(LayerInst, HugeInstanceCountFailsAsTruncatedWithoutAllocating) {
  Bytes in;
  fixed::Writer w(in);
  // The count claims 2^40 entries while the two bytes after it hold just one, so the decoder must
  // run out of input instead of trusting the count for a reservation.
  w.count(uint64_t{1} << 40);
  w.u8(1);
  w.u8(2);
  fixed::Reader r = fixed::Reader::slice(in);
  auto back = decode_layer_stack(r);
  ASSERT_THAT(back, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(back.error().message(), "unexpected end of file");
}

TEST(LayerInst, TrailingBytesAfterListAreIgnored) {
  Bytes enc = encode_cell_stack_list(std::vector<CellStack>{{7, LayerStack{{1, 1}}}});
  enc.push_back(0xAA);
  EXPECT_THAT(decode_cell_stack_list(enc), test::IsOk());
}

TEST(LayerKind, IndexAndNames) {
  EXPECT_EQ(index_of(LayerKind::Combined), 4u);
  EXPECT_EQ(layer_kind_from_name("Combined"), LayerKind::Combined);
  EXPECT_FALSE(layer_kind_from_name("combined").has_value());
  // Index 6 is out of range and gives an empty optional, not a made-up kind.
  EXPECT_FALSE(layer_kind_from_index(6).has_value());
}

}  // namespace
}  // namespace quarrend::core
