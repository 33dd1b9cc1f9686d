/*
 * Checks the binary project container from its smallest parts up to whole files. A fixed header
 * gives the region grid and the offset of an index; the index lists slots, each with an offset, a
 * reserved capacity and a used length. The tests first fix the slot rules, then the exact bytes
 * and refusals of index and header, and then write, update and damage complete containers. The end
 * offset ties these together, since a payload that outgrows its slot is appended there.
 */
#include "io/project_file/container.hpp"

#include <sys/mman.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>

#include "core/codec/fixed.hpp"
#include "core/slot_capacity.hpp"
#include "support/temp_dir.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::io {
namespace {

// Fills byte i with seed + 7 * i, cut to eight bits. Neighbouring bytes differ and the seed shifts
// the whole run, so data read from a wrong offset or left over from another payload shows up in a
// comparison.
Bytes pattern(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

core::File create(const std::filesystem::path& path) {
  auto f = core::File::open(path, core::File::Mode::Create);
  // The non-fatal check is used because gtest's fatal assertions can only return from void
  // functions. The helpers below that return values do the same.
  EXPECT_THAT(f, test::IsOk());
  return std::move(f).value();
}

uint64_t file_size(const core::File& f) {
  auto n = f.size();
  EXPECT_THAT(n, test::IsOk());
  return n.value_or(0);
}

// ---- Region grid ----

TEST(ContainerGrid, MapOf1000By513HasTwoByTwoRegionsAndNarrowEdges) {
  // Lengths are divided by 512 and rounded up. The last region takes what is left: 1000 - 512 =
  // 488, and 513 - 512 = 1.
  const uint64_t rx = regions_along(1000);
  const uint64_t rz = regions_along(513);
  EXPECT_EQ(rx, 2u);
  EXPECT_EQ(rz, 2u);
  EXPECT_EQ(rx * rz * kPlanesPerRegion, 44u);
  EXPECT_EQ(region_extent(1000, 0), 512u);
  EXPECT_EQ(region_extent(1000, 1), 488u);
  EXPECT_EQ(region_extent(513, 1), 1u);
  EXPECT_EQ(regions_along(0), 0u);
  EXPECT_EQ(regions_along(512), 1u);
  // Plane 3 of region (1, 1) in a grid two regions wide.
  EXPECT_EQ(region_slot_number(1, 1, 3, rx, kPlanesPerRegion), 36u);
  EXPECT_EQ(region_slot_number(1, 0, 0, rx, kPlanesPerRegion), 11u);
}

// ---- Slots ----

TEST(ContainerSlots, PackedSlotsReserveByTheCapacityRule) {
  struct Case {
    size_t len;
    uint32_t capacity;
  };
  // Capacity is the length plus half of it, rounded down, plus 256: 1001 + 500 + 256 = 1757. An
  // empty payload still gets 256 bytes.
  const Case cases[] = {{0, 256}, {1000, 1756}, {1001, 1757}};
  test::TempDir tmp;
  core::File f = create(tmp / "packed.bin");
  uint64_t cursor = 64;
  for (const Case& c : cases) {
    // The writer moves the cursor on by the full capacity, so the start has to be saved first.
    const uint64_t start = cursor;
    auto e = write_slot_packed(f, cursor, pattern(c.len, 3));
    ASSERT_THAT(e, test::IsOk());
    EXPECT_EQ(*e, (SlotEntry{start, c.capacity, static_cast<uint32_t>(c.len)}));
    EXPECT_EQ(cursor, start + c.capacity);
    EXPECT_EQ(*f.tell(), cursor);  // the file position follows the cursor
  }
  // Once the file reaches past the last slot, as the save's final length does, every slot reads
  // its payload and then zeros: the spare room is never written, and reads as zeros.
  ASSERT_THAT(f.truncate(cursor), test::IsOk());
  uint64_t start = 64;
  for (const Case& c : cases) {
    auto stored = f.read_at(start, c.capacity);
    ASSERT_THAT(stored, test::IsOk());
    Bytes expect = pattern(c.len, 3);
    expect.resize(c.capacity, 0);
    EXPECT_EQ(*stored, expect);
    start += c.capacity;
  }
  EXPECT_EQ(file_size(f), cursor);
}

TEST(ContainerSlots, RewriteStaysInPlaceUpToCapacityAndAppendsBeyond) {
  test::TempDir tmp;
  core::File f = create(tmp / "slots.bin");
  uint64_t cursor = 0;
  auto packed = write_slot_packed(f, cursor, pattern(1000, 1));
  ASSERT_THAT(packed, test::IsOk());
  ASSERT_EQ(packed->capacity, 1756u);

  // Exactly the capacity: in place, end offset unchanged.
  SlotEntry e = *packed;
  uint64_t eof = cursor;
  const Bytes fits = pattern(1756, 9);
  ASSERT_THAT(overwrite_slot(f, e, eof, fits), test::IsOk());
  EXPECT_EQ(e, (SlotEntry{0, 1756, 1756}));
  EXPECT_EQ(eof, 1756u);
  EXPECT_EQ(*read_slot(f, e.offset, e.len), fits);

  // One byte more: appended at the end offset with a fresh capacity; only the payload is written.
  const Bytes grown = pattern(1757, 5);
  ASSERT_THAT(overwrite_slot(f, e, eof, grown), test::IsOk());
  EXPECT_EQ(e, (SlotEntry{1756, 2891, 1757}));
  EXPECT_EQ(eof, 1756u + 2891u);
  // The end offset counts the full room of 2891 bytes, but the file is only as long as the 1757
  // bytes written. A save must therefore extend the file itself before it can end at that offset.
  EXPECT_EQ(file_size(f), 1756u + 1757u);
  EXPECT_EQ(*read_slot(f, e.offset, e.len), grown);
  // The old room is dead space and keeps its last content.
  EXPECT_EQ(*read_slot(f, 0, 1756), fits);
}

TEST(ContainerSlots, ShorterRewriteLeavesTheOldTailAlone) {
  test::TempDir tmp;
  core::File f = create(tmp / "slots.bin");
  uint64_t cursor = 0;
  SlotEntry e = *write_slot_packed(f, cursor, Bytes(100, 0xAA));
  uint64_t eof = cursor;
  ASSERT_THAT(overwrite_slot(f, e, eof, Bytes(10, 0x11)), test::IsOk());
  EXPECT_EQ(e.len, 10u);
  // Bytes 10 to 99 still hold the old payload, so a reader must rely on the stored length to know
  // where the content stops.
  Bytes expect(100, 0xAA);
  std::fill(expect.begin(), expect.begin() + 10, 0x11);
  EXPECT_EQ(*read_slot(f, 0, 100), expect);
}

TEST(ContainerSlots, MissingSlotAlwaysAppends) {
  test::TempDir tmp;
  core::File f = create(tmp / "slots.bin");
  ASSERT_THAT(f.write(Bytes(500, 0)), test::IsOk());
  // Length 0 would fit a capacity of 0, but an entry without room must still be given a real slot.
  // Entry and end offset are reset in each round, so the rounds do not depend on each other.
  for (size_t len : {0u, 1u, 300u}) {
    SlotEntry e{};  // an object without schematic, a file without preview
    uint64_t eof = 500;
    ASSERT_THAT(overwrite_slot(f, e, eof, pattern(len, 2)), test::IsOk());
    EXPECT_EQ(e.offset, 500u);
    EXPECT_EQ(e.capacity, *core::slot_capacity(len));
    EXPECT_EQ(e.len, len);
    EXPECT_EQ(eof, 500u + e.capacity);
  }
}

TEST(ContainerSlots, ReadSlotIsExactAndRefusesToRunPastTheEnd) {
  test::TempDir tmp;
  core::File f = create(tmp / "slots.bin");
  ASSERT_THAT(f.write(pattern(100, 4)), test::IsOk());
  // A zero length succeeds even at an offset far beyond the 100 bytes of the file.
  auto empty = read_slot(f, 12345, 0);
  ASSERT_THAT(empty, test::IsOk());
  EXPECT_TRUE(empty->empty());
  const Bytes all = pattern(100, 4);
  EXPECT_EQ(*read_slot(f, 90, 10), Bytes(all.begin() + 90, all.end()));
  EXPECT_FALSE(read_slot(f, 90, 11).has_value());
  // Offset plus length would wrap around to 5 here, which a plain comparison with the file size
  // would accept.
  EXPECT_FALSE(read_slot(f, UINT64_MAX - 2, 8).has_value());
  // A damaged length never allocates more than the file holds.
  EXPECT_FALSE(read_slot(f, 0, UINT32_MAX).has_value());
}

TEST(ContainerSlots, PayloadWhoseCapacityOverflows32BitsIsRefusedBeforeWriting) {
  // A span over reserved, never-touched address space: the writer must refuse it by its size.
  const size_t len = 2863311360ull;
  // The pages have no access rights, so reading even one byte of the span would crash the test.
  // That proves the size is checked before the payload is touched.
  void* area = ::mmap(nullptr, len, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (area == MAP_FAILED) GTEST_SKIP() << "cannot reserve address space";
  const ByteSpan huge(static_cast<const uint8_t*>(area), len);
  test::TempDir tmp;
  core::File f = create(tmp / "slots.bin");
  uint64_t cursor = 0;
  auto packed = write_slot_packed(f, cursor, huge);
  ASSERT_FALSE(packed.has_value());
  EXPECT_EQ(packed.error().kind(), ErrorKind::Unsupported);
  EXPECT_EQ(cursor, 0u);
  SlotEntry e{};
  uint64_t eof = 0;
  EXPECT_FALSE(overwrite_slot(f, e, eof, huge).has_value());
  // A refused write must leave entry, end offset and file as they were, so that the caller's
  // bookkeeping still matches the disk.
  EXPECT_EQ(e, SlotEntry{});
  EXPECT_EQ(eof, 0u);
  EXPECT_EQ(file_size(f), 0u);
  ::munmap(area, len);
}

TEST(ContainerSlots, AppendAtADamagedEndOffsetFailsInsteadOfWrapping) {
  test::TempDir tmp;
  core::File f = create(tmp / "slots.bin");
  SlotEntry e{};
  // Four bytes need a capacity of 4 + 2 + 256 = 262, which would carry this end offset past 2^64.
  uint64_t eof = UINT64_MAX - 10;
  EXPECT_FALSE(overwrite_slot(f, e, eof, Bytes(4, 1)).has_value());
  EXPECT_EQ(eof, UINT64_MAX - 10);
  EXPECT_EQ(e, SlotEntry{});
}

// ---- Index ----

TEST(ContainerIndex, EncodesFieldsInOrderAtExactSize) {
  FileIndex index;
  index.meta = {0x40, 0x100, 0x20};
  index.regions = {{0x140, 0x200, 0x30}};
  const Bytes enc = encode_file_index(index);
  // Integers are little-endian. Each entry takes 16 bytes, and both lists start with a 64-bit
  // count, which is present even when the list is empty.
  const Bytes expect = {
      0x40, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x01, 0, 0, 0x20, 0, 0, 0,  // meta: offset, capacity, len
      1,    0, 0, 0, 0, 0, 0, 0,                                  // one region entry
      0x40, 1, 0, 0, 0, 0, 0, 0, 0x00, 0x02, 0, 0, 0x30, 0, 0, 0,  // region 0
      0,    0, 0, 0, 0, 0, 0, 0,                                  // no objects
  };
  EXPECT_EQ(enc, expect);
  // The buffer is reserved at its final size, with no spare capacity.
  EXPECT_EQ(enc.capacity(), enc.size());
}

TEST(ContainerIndex, OneRegionAndThreeObjectsIs256BytesAndReadsBack) {
  FileIndex index;
  index.meta = {64, 300, 12};
  for (uint32_t i = 0; i < kPlanesPerRegion; ++i) index.regions.push_back({1000 + i * 256ull, 256, i});
  index.objects = {{5000, 400, 100}, {}, {6000, 256, 0}};
  // 16 for meta, 8 + 11 * 16 for the regions and 8 + 3 * 16 for the objects make 256.
  EXPECT_EQ(file_index_size(11, 3), 256u);
  Bytes enc = encode_file_index(index);
  EXPECT_EQ(enc.size(), 256u);
  enc.insert(enc.end(), {9, 9, 9});  // whatever follows the index is ignored
  auto back = decode_file_index(enc);
  ASSERT_THAT(back, test::IsOk());
  EXPECT_EQ(*back, index);
}

TEST(ContainerIndex, InputEndingInsideARecordIsRefusedAtEveryCut) {
  FileIndex index;
  index.meta = {64, 256, 1};
  index.regions = {{1, 2, 3}, {4, 5, 6}};
  index.objects = {{7, 8, 9}};
  const Bytes enc = encode_file_index(index);
  // Tries each proper prefix of the 80 bytes, including the empty one, so cuts fall inside
  // offsets, capacities, lengths and both counts.
  for (size_t cut = 0; cut < enc.size(); ++cut) {
    auto r = decode_file_index(ByteSpan(enc.data(), cut));
    ASSERT_FALSE(r.has_value()) << "cut at " << cut;
    EXPECT_EQ(r.error().message(), "unexpected end of file");
  }
}

TEST(ContainerIndex, AbsurdCountIsRefusedWithoutReservingForIt) {
  // Sixteen zero bytes stand as a valid meta entry, so decoding gets as far as the region count.
  Bytes enc(16, 0);
  core::fixed::Writer w(enc);
  // 2^60 entries of 16 bytes are 2^64 bytes, which wraps to 0 in 64 bits. A size check that
  // multiplies would find nothing missing.
  w.count(uint64_t{1} << 60);
  w.u64(1);  // half an entry
  auto r = decode_file_index(enc);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message(), "unexpected end of file");
}

// ---- Header ----

ProjectHeader sample_header() {
  ProjectHeader h;
  h.regions_x = 2;
  h.regions_z = 3;
  h.object_count = 4;
  // Eight different bytes, so a swapped byte order or a shifted field is visible in the encoded
  // header.
  h.index_offset = 0x0102030405060708ull;
  h.preview = {0x1122, 0x33, 0x44};
  h.save_time = 1700000000;
  return h;
}

TEST(ContainerHeader, EncodesTheSixtyFourByteLayout) {
  const auto bytes = encode_header(sample_header());
  const std::array<uint8_t, kHeaderSize> expect = {
      'Q', 'R', 'N', 'P', 'R', 'O', 'J', 0,            // magic
      2, 0, 0, 0,                                      // version
      0, 2, 0, 0,                                      // region size 512
      2, 0, 0, 0,                                      // regions along x
      3, 0, 0, 0,                                      // regions along z
      11, 0, 0, 0,                                     // planes per region
      4, 0, 0, 0,                                      // object slot count
      8, 7, 6, 5, 4, 3, 2, 1,                          // index offset
      0x22, 0x11, 0, 0, 0, 0, 0, 0, 0x33, 0, 0, 0, 0x44, 0, 0, 0,  // preview slot
      0x00, 0xF1, 0x53, 0x65, 0, 0, 0, 0,              // save time 1,700,000,000
  };
  EXPECT_EQ(bytes, expect);
  auto back = decode_header(bytes);
  ASSERT_THAT(back, test::IsOk());
  EXPECT_EQ(*back, sample_header());
}

TEST(ContainerHeader, WriteHeaderRewritesOffsetZeroAndCutsWideCounts) {
  test::TempDir tmp;
  core::File f = create(tmp / "h.quarrend");
  ASSERT_THAT(f.write(Bytes(200, 0xEE)), test::IsOk());
  const SlotEntry preview{100, 50, 40};
  // The width count loses its upper 32 bits: 2^32 + 5 is stored as 5.
  ASSERT_THAT(write_header(f, (uint64_t{1} << 32) + 5, 7, kPlanesPerRegion, 3, 136, preview, 99), test::IsOk());
  EXPECT_EQ(*f.tell(), kHeaderSize);
  EXPECT_EQ(file_size(f), 200u);  // nothing past the header is touched
  auto h = read_header(f);
  ASSERT_THAT(h, test::IsOk());
  EXPECT_EQ(h->version, kProjectVersion);
  EXPECT_EQ(h->region_size, kRegionSize);
  EXPECT_EQ(h->regions_x, 5u);
  EXPECT_EQ(h->regions_z, 7u);
  EXPECT_EQ(h->planes_per_region, kPlanesPerRegion);
  EXPECT_EQ(h->object_count, 3u);
  EXPECT_EQ(h->index_offset, 136u);
  EXPECT_EQ(h->preview, preview);
  EXPECT_EQ(h->save_time, 99u);
  // The first byte behind the 64-byte header still has its filler value.
  EXPECT_EQ(*read_slot(f, 64, 1), Bytes{0xEE});
}

TEST(ContainerHeader, ReaderAcceptsVersionsUpToTwoAndRefusesDamage) {
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;  // empty: accepted
  };
  // Replaces a single byte of a good header. Byte 8 is the lowest byte of the version, and bytes 0
  // to 7 are the magic with its zero terminator.
  auto with = [](size_t at, uint8_t v) {
    auto b = encode_header(sample_header());
    b[at] = v;
    return std::string(b.begin(), b.end());
  };
  const auto good = encode_header(sample_header());
  const std::string whole(good.begin(), good.end());
  // A file shorter than the header fails with the read error, not with the magic message.
  const std::string read_error = "file ends at";
  const Case cases[] = {
      {"version 0", with(8, 0), ""},
      {"version 1", with(8, 1), ""},
      {"version 2", whole, ""},
      {"version 3", with(8, 3), "unsupported project version 3 (this build reads up to V2); update Quarrend to open it"},
      {"magic", with(0, 'X'), "not a Quarrend project file"},
      {"magic terminator", with(7, 1), "not a Quarrend project file"},
      {"empty file", "", read_error},
      {"ends inside the header", whole.substr(0, 63), read_error},
      {"ends inside the magic", "QRX", read_error},
  };
  test::TempDir tmp;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::write_file(tmp / "p.quarrend", c.bytes);
    auto f = core::File::open(tmp / "p.quarrend", core::File::Mode::Read);
    ASSERT_THAT(f, test::IsOk());
    auto h = read_header(*f);
    if (c.error.empty()) {
      ASSERT_THAT(h, test::IsOk());
      EXPECT_EQ(h->version, static_cast<uint8_t>(c.bytes[8]));
      continue;
    }
    ASSERT_FALSE(h.has_value());
    // Read errors are matched by a fragment of the message, the others in full.
    if (c.error == read_error) {
      EXPECT_NE(h.error().message().find(read_error), std::string::npos) << h.error().message();
    } else {
      EXPECT_EQ(h.error().message(), c.error);
    }
  }
}

// ---- A whole container ----

// Writes a container the way a full save lays it out: header placeholder, meta, region slots,
// object slots, preview, index, header, length fixed at the end of the index.
struct Written {
  Bytes meta;
  std::vector<Bytes> regions;
  std::vector<Bytes> objects;  // empty: no slot
  Bytes preview;
  QuarrendIndex index;
};

// Builds a container and returns both its payloads and the index that a reader should arrive at.
// The cursor passes from slot to slot, so the order of the calls is the order in the file.
Written write_container(const std::filesystem::path& path, uint32_t rx, uint32_t rz) {
  Written w;
  core::File f = create(path);
  // Zeros hold the place of the header, because the index offset and the preview slot are not
  // known until everything before them is written.
  EXPECT_THAT(f.write(Bytes(kHeaderSize, 0)), test::IsOk());
  uint64_t cursor = kHeaderSize;
  w.meta = pattern(70, 1);
  FileIndex fi;
  fi.meta = *write_slot_packed(f, cursor, w.meta);
  for (uint32_t i = 0; i < rx * rz * kPlanesPerRegion; ++i) {
    // Lengths vary from slot to slot, and slot 0 is empty. Unlike an empty object, an empty region
    // still gets a slot of its own.
    w.regions.push_back(pattern(i * 37 % 300, static_cast<uint8_t>(i)));
    fi.regions.push_back(*write_slot_packed(f, cursor, w.regions.back()));
  }
  w.objects = {pattern(500, 2), Bytes{}, pattern(20, 3)};
  for (const Bytes& o : w.objects) {
    fi.objects.push_back(o.empty() ? SlotEntry{} : *write_slot_packed(f, cursor, o));
  }
  w.preview = pattern(90, 4);
  const SlotEntry preview = *write_slot_packed(f, cursor, w.preview);
  const uint64_t index_offset = cursor;
  const Bytes enc = encode_file_index(fi);
  EXPECT_THAT(f.seek(index_offset), test::IsOk());
  EXPECT_THAT(f.write(enc), test::IsOk());
  EXPECT_THAT(write_header(f, rx, rz, kPlanesPerRegion, fi.objects.size(), index_offset, preview, now_unix()), test::IsOk());
  EXPECT_THAT(f.truncate(index_offset + enc.size()), test::IsOk());
  // The index comes last in a fresh file, so its end is also the end of the file.
  w.index = QuarrendIndex{fi.regions, fi.objects, rx, rz, kRegionSize, kPlanesPerRegion, fi.meta, preview,
                          index_offset, index_offset + enc.size(), rx * 512ull, rz * 512ull};
  return w;
}

// Reads the container back as a load does and checks every payload.
QuarrendIndex read_container(const std::filesystem::path& path, const Written& w) {
  // Follows the chain a reader depends on: the header gives the index offset, the index gives the
  // slots, and the end offset is worked out from both. Width and depth are copied from the
  // expected value, since neither header nor index holds them.
  auto f = core::File::open(path, core::File::Mode::Read);
  EXPECT_THAT(f, test::IsOk());
  auto h = read_header(*f);
  EXPECT_THAT(h, test::IsOk());
  auto idx = read_file_index(*f, *h);
  EXPECT_THAT(idx, test::IsOk());
  const FileIndex& fi = idx->index;
  EXPECT_EQ(*read_slot(*f, fi.meta.offset, fi.meta.len), w.meta);
  EXPECT_EQ(fi.regions.size(), w.regions.size());
  for (size_t i = 0; i < fi.regions.size() && i < w.regions.size(); ++i) {
    EXPECT_EQ(*read_slot(*f, fi.regions[i].offset, fi.regions[i].len), w.regions[i]) << "region slot " << i;
  }
  EXPECT_EQ(fi.objects.size(), w.objects.size());
  for (size_t i = 0; i < fi.objects.size() && i < w.objects.size(); ++i) {
    EXPECT_EQ(*read_slot(*f, fi.objects[i].offset, fi.objects[i].len), w.objects[i]) << "object slot " << i;
  }
  EXPECT_EQ(*read_slot(*f, h->preview.offset, h->preview.len), w.preview);
  const uint64_t eof = compute_eof(h->index_offset, idx->tail_len, fi, h->preview.offset, h->preview.capacity);
  return QuarrendIndex{fi.regions, fi.objects, h->regions_x, h->regions_z, h->region_size, h->planes_per_region,
                       fi.meta, h->preview, h->index_offset, eof, w.index.width, w.index.depth};
}

TEST(ContainerFile, WrittenContainerReadsBackAndEndsWhereComputed) {
  test::TempDir tmp;
  const auto path = tmp / "world.quarrend";
  const Written w = write_container(path, 2, 1);
  const QuarrendIndex back = read_container(path, w);
  EXPECT_EQ(back, w.index);
  EXPECT_EQ(back.eof, std::filesystem::file_size(path));
  EXPECT_EQ(back.eof, back.index_offset + file_index_size(22, 3));
}

TEST(ContainerFile, IncrementalRewritesReadBackAndEndWhereComputed) {
  test::TempDir tmp;
  const auto path = tmp / "world.quarrend";
  Written w = write_container(path, 1, 2);
  QuarrendIndex k = read_container(path, w);
  {
    auto f = core::File::open(path, core::File::Mode::ReadWrite);
    ASSERT_THAT(f, test::IsOk());
    uint64_t eof = k.eof;
    // Meta grows past its room and moves; region 3 shrinks in place; region 15 grows past its room.
    w.meta = pattern(70 + 35 + 256 + 1, 8);
    ASSERT_THAT(overwrite_slot(*f, k.meta, eof, w.meta), test::IsOk());
    w.regions[3] = pattern(5, 6);
    ASSERT_THAT(overwrite_slot(*f, k.regions[3], eof, w.regions[3]), test::IsOk());
    // This slot held 15 * 37 % 300 = 255 bytes and has room for 638, so 2000 bytes go to the end,
    // behind the moved meta.
    w.regions[15] = pattern(2000, 7);
    ASSERT_THAT(overwrite_slot(*f, k.regions[15], eof, w.regions[15]), test::IsOk());
    w.preview = pattern(40, 9);
    ASSERT_THAT(overwrite_slot(*f, k.preview, eof, w.preview), test::IsOk());
    // Index rewritten in place (same counts, same size), then the header, then the file extended
    // so that every appended slot's room lies inside it.
    const Bytes enc = encode_file_index(FileIndex{k.meta, k.regions, k.objects});
    ASSERT_THAT(f->seek(k.index_offset), test::IsOk());
    ASSERT_THAT(f->write(enc), test::IsOk());
    // Appended slots lie behind the index, so the file ends at whichever of the two reaches
    // further.
    const uint64_t end = std::max(eof, k.index_offset + enc.size());
    ASSERT_TRUE(write_header(*f, k.regions_x, k.regions_z, k.planes_per_region, k.objects.size(), k.index_offset,
                             k.preview, now_unix())
                    .has_value());
    // Appending writes just the payload, so the file can stop short of the last slot's reserved
    // room. Without the extension, its size would not match the computed end.
    if (*f->size() < end) {
      ASSERT_THAT(f->truncate(end), test::IsOk());
    }
    k.eof = end;
  }
  EXPECT_GT(k.eof, k.index_offset + file_index_size(22, 3));  // slots now lie after the index
  const QuarrendIndex back = read_container(path, w);
  EXPECT_EQ(back, k);
  EXPECT_EQ(back.eof, std::filesystem::file_size(path));
}

TEST(ContainerFile, DamagedIndexIsRefusedWithItsMessage) {
  test::TempDir tmp;
  const auto path = tmp / "world.quarrend";
  const Written w = write_container(path, 1, 1);
  const std::string good = test::read_file(path);
  const uint64_t at = w.index.index_offset;
  // Overwrites eight bytes in little-endian order. In the header, position 32 is the index offset.
  // In the index, the region count is at 16 and the object count follows the 11 entries that start
  // at 24.
  auto put_u64 = [](std::string s, uint64_t pos, uint64_t v) {
    for (int i = 0; i < 8; ++i) s[pos + i] = static_cast<char>(v >> (8 * i));
    return s;
  };
  struct Case {
    const char* what;
    std::string bytes;
    std::string error;
  };
  const Case cases[] = {
      {"index cut inside the region table", good.substr(0, at + 24 + 16 * 5), "unexpected end of file"},
      {"index cut inside the object count", good.substr(0, at + 24 + 16 * 11 + 3), "unexpected end of file"},
      {"index cut inside the meta entry", good.substr(0, at + 7), "unexpected end of file"},
      {"index offset past the end", put_u64(good, 32, good.size() + 100), "unexpected end of file"},
      {"index offset at the very end", put_u64(good, 32, good.size()), "unexpected end of file"},
      {"index offset near 2^64", put_u64(good, 32, UINT64_MAX - 3), "unexpected end of file"},
      {"region count too large for the file", put_u64(good, at + 16, uint64_t{1} << 59), "unexpected end of file"},
      {"object count too large for the file", put_u64(good, at + 24 + 16 * 11, UINT64_MAX), "unexpected end of file"},
      {"region count wrong but decodable", put_u64(put_u64(good, at + 16, 10), at + 24 + 16 * 10, 1),
       "region index has 10 entries, expected 11"},
      {"header asks for more regions", put_u64(good, 16, 0x0000000300000002ull),  // rx 2, rz 3
       "region index has 11 entries, expected 66"},
      {"header grid beyond 64 bits", put_u64(put_u64(good, 16, UINT64_MAX), 24, 0xFFFFFFFF00000000ull | 11u),
       "region index has 11 entries, expected 202914184716315787275"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::write_file(path, c.bytes);
    auto f = core::File::open(path, core::File::Mode::Read);
    ASSERT_THAT(f, test::IsOk());
    auto h = read_header(*f);
    ASSERT_THAT(h, test::IsOk());
    auto idx = read_file_index(*f, *h);
    ASSERT_FALSE(idx.has_value());
    EXPECT_EQ(idx.error().message(), c.error);
  }
}

TEST(ContainerFile, BytesAfterTheIndexAreIgnored) {
  test::TempDir tmp;
  const auto path = tmp / "world.quarrend";
  const Written w = write_container(path, 1, 1);
  test::write_file(path, test::read_file(path) + std::string(1000, '\x7F'));
  auto f = core::File::open(path, core::File::Mode::Read);
  auto idx = read_file_index(*f, *read_header(*f));
  ASSERT_THAT(idx, test::IsOk());
  EXPECT_EQ(idx->index.regions, w.index.regions);
  // The tail runs from the index offset to the end of the file, so it counts the extra bytes as
  // well as the index.
  EXPECT_EQ(idx->tail_len, file_index_size(11, 3) + 1000);
}

// ---- End offset ----

TEST(ContainerEof, OnlyReservedSlotsRaiseTheEnd) {
  FileIndex fi;
  fi.meta = {100, 50, 10};                                // ends at 150
  fi.regions = {{1'000'000, 0, 0}, {200, 100, 100}};      // capacity 0 never counts
  fi.objects = {{999'999'999, 0, 5}, {300, 256, 0}};      // ends at 556
  EXPECT_EQ(compute_eof(400, 32, fi, 0, 0), 556u);
  // Here the tail itself reaches furthest: 600 + 64 = 664, beyond the last slot's 556.
  EXPECT_EQ(compute_eof(600, 64, fi, 0, 0), 664u);
  EXPECT_EQ(compute_eof(400, 32, fi, 5'000'000, 0), 556u);  // preview without room
  EXPECT_EQ(compute_eof(400, 32, fi, 700, 300), 1000u);
}

TEST(ContainerEof, DamagedOffsetsSaturateInsteadOfWrapping) {
  FileIndex fi;
  fi.regions = {{UINT64_MAX - 10, 256, 1}};
  // The sum would wrap to 245 and make the end look smaller than the tail's 96. The cap keeps a
  // damaged offset at the top, where a later append fails.
  EXPECT_EQ(compute_eof(64, 32, fi, 0, 0), UINT64_MAX);
  EXPECT_EQ(compute_eof(UINT64_MAX - 1, 32, FileIndex{}, 0, 0), UINT64_MAX);
  EXPECT_EQ(compute_eof(64, 32, FileIndex{}, UINT64_MAX, 1), UINT64_MAX);
}

// ---- Clock ----

TEST(ContainerClock, NowUnixIsTheSystemClockInWholeSeconds) {
  // Two readings of the same clock bracket the call, so the test holds even when a second passes
  // in between.
  const auto before = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch()).count();
  const uint64_t now = now_unix();
  const auto after = std::chrono::duration_cast<std::chrono::seconds>(
      std::chrono::system_clock::now().time_since_epoch()).count();
  EXPECT_GE(now, static_cast<uint64_t>(before));
  EXPECT_LE(now, static_cast<uint64_t>(after));
}

}  // namespace
}  // namespace quarrend::io
