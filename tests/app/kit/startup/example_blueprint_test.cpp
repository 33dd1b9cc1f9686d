#include "app/kit/startup/example_blueprint.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>

namespace quarrend::app::startup {
namespace {

uint32_t be32(const Bytes& b, size_t at) {
  return uint32_t{b[at]} << 24 | uint32_t{b[at + 1]} << 16 | uint32_t{b[at + 2]} << 8 | b[at + 3];
}

// Inflates a stream made only of stored blocks; empty on anything else.
Bytes inflate_stored(const Bytes& b, size_t at, size_t end) {
  Bytes out;
  while (at + 5 <= end) {
    const uint8_t header = b[at];
    const size_t len = b[at + 1] | size_t{b[at + 2]} << 8;
    const size_t nlen = b[at + 3] | size_t{b[at + 4]} << 8;
    if ((header & 6) != 0 || (len ^ 0xFFFF) != nlen || at + 5 + len > end) return {};
    out.insert(out.end(), b.begin() + static_cast<ptrdiff_t>(at + 5), b.begin() + static_cast<ptrdiff_t>(at + 5 + len));
    at += 5 + len;
    if (header & 1) return out;
  }
  return {};
}

TEST(ExampleBlueprint, ContainerHoldsHeaderThumbnailAndBlockData) {
  const Bytes bp = example_oak_tree_blueprint();
  ASSERT_GT(bp.size(), 16u);
  EXPECT_EQ(Bytes(bp.begin(), bp.begin() + 4), (Bytes{0x0A, 0xE5, 0xBB, 0x36}));
  const size_t h = be32(bp, 4);
  const size_t p = be32(bp, 8 + h);
  const size_t d = be32(bp, 12 + h + p);
  ASSERT_EQ(bp.size(), 16 + h + p + d);

  const std::string header(bp.begin() + 8, bp.begin() + 8 + static_cast<ptrdiff_t>(h));
  EXPECT_EQ(header.substr(0, 3), std::string("\x0A\x00\x00", 3));  // root compound, empty name
  EXPECT_NE(header.find("oak_tree"), std::string::npos);
  EXPECT_NE(header.find("Quarrend"), std::string::npos);

  const std::string png(bp.begin() + 12 + static_cast<ptrdiff_t>(h), bp.begin() + 12 + static_cast<ptrdiff_t>(h + p));
  EXPECT_EQ(png.substr(0, 8), "\x89PNG\r\n\x1A\n");

  const size_t gz = 16 + h + p;
  EXPECT_EQ(bp[gz], 0x1F);
  EXPECT_EQ(bp[gz + 1], 0x8B);
  const Bytes nbt = inflate_stored(bp, gz + 10, bp.size() - 8);
  ASSERT_FALSE(nbt.empty());
  const uint32_t isize = bp[bp.size() - 4] | uint32_t{bp[bp.size() - 3]} << 8 | uint32_t{bp[bp.size() - 2]} << 16 |
                         uint32_t{bp[bp.size() - 1]} << 24;
  EXPECT_EQ(nbt.size(), isize);
  const std::string text(nbt.begin(), nbt.end());
  EXPECT_NE(text.find("BlockRegion"), std::string::npos);
  EXPECT_NE(text.find("minecraft:oak_log"), std::string::npos);
  EXPECT_NE(text.find("minecraft:oak_leaves"), std::string::npos);
}

TEST(ExampleBlueprint, BytesStayThoseReadersWereGiven) {
  // Size and CRC-32 of the file as first published; readers of the library may key on its bytes.
  const Bytes bp = example_oak_tree_blueprint();
  EXPECT_EQ(bp.size(), 10011u);
  EXPECT_EQ(crc32(crc32(0L, Z_NULL, 0), bp.data(), static_cast<uInt>(bp.size())), 0xB74D88D5u);
}

}  // namespace
}  // namespace quarrend::app::startup
