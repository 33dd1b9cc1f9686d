#include "core/store/plane_storage.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include "core/store/plane_pages.hpp"
#include "core/store/residency.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::core {
namespace {

using planes::MemFigures;
using test::ScopedEnv;
using test::TempDir;

TEST(Meminfo, ParsesTotalAndAvailableInKibibytes) {
  struct Case {
    const char* text;
    std::optional<MemFigures> want;
  };
  const Case cases[] = {
      {"MemTotal:       16 kB\nMemFree:  3 kB\nMemAvailable:    8 kB\n", MemFigures{16384, 8192}},
      {"MemAvailable: 8 kB\r\nMemTotal: +16 kB\r\n", MemFigures{16384, 8192}},
      {"MemTotal: 16 kB\nMemAvailable: abc kB\nMemAvailable: 8 kB\n", std::nullopt},
      {"MemTotal: 16 kB\nMemFree: 8 kB\n", std::nullopt},
      {"MemTotal:\nMemAvailable: 8 kB\n", std::nullopt},
      {"MemTotal: 16kB\nMemAvailable: 8 kB\n", std::nullopt},
      {"MemTotal: 99999999999999999999 kB\nMemAvailable: 8 kB\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(planes::parse_meminfo(c.text), c.want) << c.text;
}

TEST(Meminfo, AMissingFileGivesNoFigures) {
  TempDir dir;
  EXPECT_EQ(planes::ram_status_from(dir / "absent"), std::nullopt);
  test::write_file(dir / "meminfo", "MemTotal: 2 kB\nMemAvailable: 1 kB\n");
  EXPECT_EQ(planes::ram_status_from(dir / "meminfo"), (MemFigures{2048, 1024}));
}

TEST(Meminfo, KeysFarIntoALongFileAreFoundAndTextPastTheBoundIsNot) {
  TempDir dir;
  // The file is read in pieces; the keys sit past the first few of them.
  const std::string filler(20000, 'x');
  test::write_file(dir / "long", filler + "\nMemTotal: 2 kB\n" + filler + "\nMemAvailable: 1 kB\n");
  EXPECT_EQ(planes::ram_status_from(dir / "long"), (MemFigures{2048, 1024}));
  // Whatever lies past the first MiB is not part of the text.
  test::write_file(dir / "huge", "MemTotal: 2 kB\n" + std::string(size_t{1} << 20, 'x') + "\nMemAvailable: 1 kB\n");
  EXPECT_EQ(planes::ram_status_from(dir / "huge"), std::nullopt);
}

TEST(ProcessLimits, TheSmallestLimitAndTheSmallestRoomCutTheMachineFigures) {
  planes::ProcessLimits limits;
  EXPECT_EQ(planes::apply_limits(MemFigures{100, 80}, limits), (MemFigures{100, 80}));
  EXPECT_EQ(planes::apply_limits(std::nullopt, limits), std::nullopt);
  limits.add(90, 40);  // room 50
  limits.add(70, 5);   // room 65: the smaller limit leaves more room
  EXPECT_EQ(limits, (planes::ProcessLimits{70, 50}));
  EXPECT_EQ(planes::apply_limits(MemFigures{100, 80}, limits), (MemFigures{70, 50}));
  EXPECT_EQ(planes::apply_limits(MemFigures{60, 30}, limits), (MemFigures{60, 30}));
  EXPECT_EQ(planes::apply_limits(std::nullopt, limits), (MemFigures{70, 50}));
  limits.add(80, 95);  // already past this one
  EXPECT_EQ(planes::apply_limits(MemFigures{100, 80}, limits), (MemFigures{70, 0}));
}

TEST(ProcessLimits, FindsTheMemoryControllersGroup) {
  using planes::CgroupMember;
  struct Case {
    const char* text;
    std::optional<CgroupMember> want;
  };
  const Case cases[] = {
      {"0::/user.slice/app.scope\n", CgroupMember{"/user.slice/app.scope", false}},
      {"5:cpu,memory:/box/a:b\n0::/\n", CgroupMember{"/box/a:b", true}},
      {"0::/\n4:memory:/box\n", CgroupMember{"/box", true}},
      {"3:cpuset:/\n", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(planes::cgroup_memory_member(c.text), c.want) << c.text;
  EXPECT_EQ(planes::parse_cgroup_bytes("1073741824\n"), uint64_t{1} << 30);
  EXPECT_EQ(planes::parse_cgroup_bytes("max\n"), std::nullopt);
  EXPECT_EQ(planes::parse_cgroup_bytes(""), std::nullopt);
}

// A planted copy of the control-group hierarchy holding this process, under a temporary root:
// the process's own group folder made, and the names of the limit and usage files of its version.
struct PlantedGroups {
  TempDir root;
  planes::CgroupMember member;
  std::filesystem::path hierarchy = member.v1 ? root / "memory" : root.path();
  std::filesystem::path own = hierarchy / std::filesystem::path(member.path).relative_path();
  const char* max_name = member.v1 ? "memory.limit_in_bytes" : "memory.max";
  const char* current_name = member.v1 ? "memory.usage_in_bytes" : "memory.current";
  explicit PlantedGroups(planes::CgroupMember m) : member(std::move(m)) { std::filesystem::create_directories(own); }
};

TEST(ProcessLimits, AnEnclosingGroupsLimitBindsThisProcess) {
  const std::optional<planes::CgroupMember> member =
      planes::cgroup_memory_member(test::read_file("/proc/self/cgroup"));
  if (!member) GTEST_SKIP() << "no control group holds this process's memory";
  PlantedGroups g(*member);
  test::write_file(g.own / g.max_name, member->v1 ? "9223372036854771712\n" : "max\n");
  test::write_file(g.own / g.current_name, "1000\n");
  // The limit sits on the hierarchy's root, the one folder every member lies in.
  test::write_file(g.hierarchy / g.max_name, "1000000\n");
  test::write_file(g.hierarchy / g.current_name, "400000\n");
  const planes::ProcessLimits limits = planes::process_limits(g.root.path());
  ASSERT_TRUE(limits.limit.has_value());
  EXPECT_LE(*limits.limit, 1000000u);
  EXPECT_LE(*limits.room, 600000u);
}

// A group that has read a large map holds its pages as cache: the limits count that cache as room,
// as the kernel does, or every budget under a memory limit shrinks to what the cache left over.
TEST(ProcessLimits, AGroupsInactiveFileCacheCountsAsRoom) {
  const std::optional<planes::CgroupMember> member =
      planes::cgroup_memory_member(test::read_file("/proc/self/cgroup"));
  if (!member) GTEST_SKIP() << "no control group holds this process's memory";
  PlantedGroups g(*member);
  test::write_file(g.own / g.max_name, "3000000000\n");
  test::write_file(g.own / g.current_name, "2990000000\n");
  test::write_file(g.own / "memory.stat", member->v1 ? "inactive_file 1\ntotal_inactive_file 1700000000\n"
                                                     : "active_file 5\ninactive_file 1700000000\n");
  const planes::ProcessLimits limits = planes::process_limits(g.root.path());
  ASSERT_TRUE(limits.room.has_value());
  EXPECT_LE(*limits.room, 1710000000u);
  EXPECT_GE(*limits.room, 1700000000u) << "the cache is room";
}

TEST(PressureRoom, AGroupsInactiveFileCacheCountsAsRoom) {
  const std::optional<planes::CgroupMember> member =
      planes::cgroup_memory_member(test::read_file("/proc/self/cgroup"));
  if (!member) GTEST_SKIP() << "no control group holds this process's memory";
  PlantedGroups g(*member);
  test::write_file(g.own / g.max_name, "1000000\n");
  test::write_file(g.own / g.current_name, "900000\n");
  const std::filesystem::path no_meminfo = g.root / "no-meminfo";
  EXPECT_EQ(planes::pressure_room(no_meminfo, g.root.path()), 100000u) << "without memory.stat all usage is taken";
  test::write_file(g.own / "memory.stat", member->v1 ? "inactive_file 1\ntotal_inactive_file 300000\n"
                                                     : "active_file 5\ninactive_file 300000\n");
  EXPECT_EQ(planes::pressure_room(no_meminfo, g.root.path()), 400000u);
  test::write_file(g.own / g.current_name, "2000000\n");
  EXPECT_EQ(planes::pressure_room(no_meminfo, g.root.path()), 0u) << "past the limit";
}

TEST(DenseCopyFits, KeepsAFifthOfTheAvailableMemoryFree) {
  constexpr uint64_t kMax = std::numeric_limits<uint64_t>::max();
  struct Case {
    uint64_t cells;
    std::optional<MemFigures> figures;
    bool fits;
  };
  const Case cases[] = {
      {888, MemFigures{0, 10000}, true},   // 7992 <= 8000
      {889, MemFigures{0, 10000}, false},  // 8001 > 8000
      {0, MemFigures{0, 9}, true},
      {1, MemFigures{0, 9}, false},  // limit 4
      {kMax, std::nullopt, true},
      {kMax / 9 + 1, MemFigures{kMax, kMax}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(planes::dense_copy_fits_with(c.cells, c.figures), c.fits) << c.cells;
}

TEST(DensePlanes, NewFlatHoldsTheBlankValues) {
  const DensePlanes d = DensePlanes::new_flat(3);
  EXPECT_EQ(d.heights, (PlaneArray<float>{64.0f, 64.0f, 64.0f}));
  EXPECT_EQ(d.water, (PlaneArray<int16_t>(3, Tile::kNoWater)));
  EXPECT_EQ(d.surface, (PlaneArray<uint8_t>(3, 0)));
  EXPECT_EQ(d.fluid, (PlaneArray<uint8_t>(3, 0)));
  EXPECT_EQ(d.biome, (PlaneArray<uint8_t>(3, 0)));
  EXPECT_EQ(DensePlanes::new_flat(0).cells(), 0u);
}

// Whether this kernel maps pages on advice; one without it leaves them to the first writes.
bool populate_advice_works() {
  void* probe = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  EXPECT_NE(probe, MAP_FAILED);
  const bool advised = madvise(probe, 4096, MADV_POPULATE_WRITE) == 0;
  munmap(probe, 4096);
  return advised;
}

// The pages of [p, p + bytes) in memory now (0 when the range cannot be asked about).
size_t resident_pages(const void* p, size_t bytes) {
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  std::vector<unsigned char> in((bytes + page - 1) / page);
  if (mincore(const_cast<void*>(p), bytes, in.data()) != 0) return size_t{0};
  return static_cast<size_t>(std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; }));
}

TEST(DensePlanes, UnfilledLargePlanesHaveTheirPagesMappedBeforeAnyWrite) {
  if (!populate_advice_works()) GTEST_SKIP() << "no MADV_POPULATE_WRITE here";
  const uint64_t n = uint64_t{5} << 20;  // 20 MiB of heights, 5 MiB byte planes: all past 4 MiB
  const DensePlanes d = DensePlanes::unfilled(n);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  EXPECT_EQ(resident_pages(d.heights.data(), n * sizeof(float)), n * sizeof(float) / page);
  EXPECT_EQ(resident_pages(d.water.data(), n * sizeof(int16_t)), n * sizeof(int16_t) / page);
  for (const PlaneArray<uint8_t>* plane : {&d.surface, &d.fluid, &d.biome}) {
    EXPECT_EQ(resident_pages(plane->data(), n), n / page);
  }
}

// Planes whose pages are left to the caller: the pieces cover the planes to be written exactly,
// each inside one of them, none of the zeroed planes; nothing is mapped until the pieces are, in
// whatever order, and then every page of those planes is.
TEST(DensePlanes, UnfilledPlanesLeaveTheirPagesToPiecesTheCallerMaps) {
  if (!populate_advice_works()) GTEST_SKIP() << "no MADV_POPULATE_WRITE here";
  plane_memory::release_retained();  // kept blocks would come back with their pages in
  const uint64_t n = uint64_t{9} << 20;  // 36 MiB of heights: several pieces per plane
  const Plane zeroed[] = {Plane::Fluid};
  std::vector<std::span<uint8_t>> pieces;
  DensePlanes d = unfilled_planes_unmapped(n, zeroed, pieces);
  const std::pair<const void*, size_t> written[] = {
      {d.heights.data(), n * sizeof(float)}, {d.surface.data(), n}, {d.water.data(), n * sizeof(int16_t)}, {d.biome.data(), n}};
  size_t covered = 0;
  for (const std::span<uint8_t> piece : pieces) {
    const auto inside = [&](const std::pair<const void*, size_t>& plane) {
      const auto* base = static_cast<const uint8_t*>(plane.first);
      return piece.data() >= base && piece.data() + piece.size() <= base + plane.second;
    };
    EXPECT_EQ(std::count_if(std::begin(written), std::end(written), inside), 1);
    covered += piece.size();
  }
  EXPECT_EQ(covered, n * (sizeof(float) + 1 + sizeof(int16_t) + 1));
  EXPECT_GT(pieces.size(), 4u);
  for (const auto& [p, bytes] : written) EXPECT_EQ(resident_pages(p, bytes), 0u);
  std::reverse(pieces.begin(), pieces.end());
  for (const std::span<uint8_t> piece : pieces) plane_memory::populate_piece(piece);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  for (const auto& [p, bytes] : written) EXPECT_EQ(resident_pages(p, bytes), bytes / page);
  EXPECT_EQ(resident_pages(d.fluid.data(), n), 0u);
  EXPECT_EQ(d.fluid[n / 2], 0);
}

TEST(DensePlanes, ZeroedPlanesHoldZeroAndTheMappedOnesTakeNoMemoryUntilWritten) {
  const auto resident_pages = [](const void* p, size_t bytes) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> in((bytes + page - 1) / page);
    if (mincore(const_cast<void*>(p), bytes, in.data()) != 0) return ~size_t{0};
    return static_cast<size_t>(std::count_if(in.begin(), in.end(), [](unsigned char c) { return (c & 1) != 0; }));
  };
  // A freed plane of the same size comes back with its old bytes, from the heap or mapped, which
  // the zeroed planes must not show.
  for (const uint64_t n : {uint64_t{1000}, uint64_t{5} << 20}) {
    SCOPED_TRACE(n);
    { DensePlanes dirty = DensePlanes::new_flat(n); std::fill(dirty.biome.begin(), dirty.biome.end(), 7); }
    const Plane zeroed[] = {Plane::Biome, Plane::Heights};
    const DensePlanes d = DensePlanes::unfilled(n, zeroed);
    EXPECT_TRUE(std::all_of(d.biome.begin(), d.biome.end(), [](uint8_t v) { return v == 0; }));
    EXPECT_TRUE(std::all_of(d.heights.begin(), d.heights.end(), [](float v) { return v == 0.0f; }));
  }
  // 6 megacells: every plane past 4 MiB, so mapped. Freed planes of that size serve the next
  // ones with their old bytes in them; zeroed, none takes a page, and each sits on a huge-page
  // boundary.
  const uint64_t n = uint64_t{6} << 20;
  {
    DensePlanes dirty = DensePlanes::new_flat(n);
    std::fill(dirty.biome.begin(), dirty.biome.end(), 7);
    std::fill(dirty.surface.begin(), dirty.surface.end(), 7);
  }
  const Plane all[] = {Plane::Heights, Plane::Surface, Plane::Water, Plane::Fluid, Plane::Biome};
  DensePlanes d = DensePlanes::unfilled(n, all);
  EXPECT_EQ(resident_pages(d.heights.data(), n * sizeof(float)), 0u);
  EXPECT_EQ(resident_pages(d.water.data(), n * sizeof(int16_t)), 0u);
  for (const PlaneArray<uint8_t>* plane : {&d.surface, &d.fluid, &d.biome}) {
    EXPECT_EQ(resident_pages(plane->data(), n), 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(plane->data()) % (uintptr_t{2} << 20), 0u);
  }
  EXPECT_EQ(d.biome[n - 1], 0);
  d.biome[n - 1] = 9;
  EXPECT_EQ(d.biome[n - 1], 9);
  EXPECT_EQ(d.heights[n / 2], 0.0f);
  EXPECT_EQ(d.surface[n / 3], 0);
  EXPECT_EQ(d.water[7], 0);
}

// Whether this process runs without the limits under which freed plane memory is never kept.
bool keeps_freed_planes() {
  rlimit as{}, data{};
  return getrlimit(RLIMIT_AS, &as) == 0 && getrlimit(RLIMIT_DATA, &data) == 0 && as.rlim_cur == RLIM_INFINITY &&
         data.rlim_cur == RLIM_INFINITY;
}

constexpr size_t kMiB = size_t{1} << 20;

TEST(PlaneMemory, AFreedMappedArrayServesTheNextOfItsSizeNewestFirstWithinALimit) {
  if (!keeps_freed_planes()) GTEST_SKIP() << "runs under an address-space or data limit";
  plane_memory::release_retained();
  void* a = plane_memory::allocate(64 * kMiB);
  void* b = plane_memory::allocate(64 * kMiB);
  void* c = plane_memory::allocate(96 * kMiB);
  void* small = plane_memory::allocate(2 * kMiB);  // from the heap, which keeps its own
  plane_memory::deallocate(a, 64 * kMiB);
  plane_memory::deallocate(b, 64 * kMiB);
  plane_memory::deallocate(c, 96 * kMiB);
  plane_memory::deallocate(small, 2 * kMiB);
  EXPECT_EQ(plane_memory::retained_bytes(), 224 * kMiB);
  void* again_b = plane_memory::allocate(64 * kMiB);
  void* again_a = plane_memory::allocate(64 * kMiB);
  void* fresh = plane_memory::allocate(64 * kMiB);
  EXPECT_EQ(again_b, b);
  EXPECT_EQ(again_a, a);
  EXPECT_NE(fresh, a);
  EXPECT_NE(fresh, b);
  EXPECT_EQ(plane_memory::retained_bytes(), 96 * kMiB);
  for (void* p : {again_a, again_b, fresh}) plane_memory::deallocate(p, 64 * kMiB);

  // Past 1 GiB in all, the oldest go: of five 256 MiB arrays freed, the last four are kept.
  std::vector<void*> big;
  for (int i = 0; i < 5; ++i) big.push_back(plane_memory::allocate(256 * kMiB));
  for (void* p : big) plane_memory::deallocate(p, 256 * kMiB);
  EXPECT_EQ(plane_memory::retained_bytes(), 1024 * kMiB);
  EXPECT_EQ(plane_memory::allocate(256 * kMiB), big[4]);
  plane_memory::deallocate(big[4], 256 * kMiB);
  plane_memory::release_retained();
  EXPECT_EQ(plane_memory::retained_bytes(), 0u);
}

TEST(PlaneMemory, NothingIsKeptUnderAnAddressSpaceLimit) {
  if (!keeps_freed_planes()) GTEST_SKIP() << "runs under an address-space or data limit";
  plane_memory::release_retained();
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = RLIM_INFINITY - 1;  // a limit, though one nothing reaches
  ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
  plane_memory::deallocate(plane_memory::allocate(64 * kMiB), 64 * kMiB);
  const size_t kept = plane_memory::retained_bytes();
  ASSERT_EQ(setrlimit(RLIMIT_AS, &saved), 0);
  EXPECT_EQ(kept, 0u);
}

TEST(ProcessLimits, KeptPlaneMemoryIsGivenBackBeforeALimitBelowTheMachinesIsMeasured) {
  if (!keeps_freed_planes()) GTEST_SKIP() << "runs under an address-space or data limit";
  plane_memory::release_retained();
  plane_memory::deallocate(plane_memory::allocate(64 * kMiB), 64 * kMiB);
  const MemFigures machine{uint64_t{8} << 30, uint64_t{6} << 30};
  int calls = 0;
  const auto limits_of = [&](uint64_t limit) {
    return [&calls, limit] {
      ++calls;
      planes::ProcessLimits l;
      l.add(limit, uint64_t{1} << 30);
      return l;
    };
  };
  // A limit past the machine's memory binds nothing: the kept memory stays.
  EXPECT_EQ(planes::ram_status_with(machine, limits_of(uint64_t{16} << 30))->available, uint64_t{6} << 30);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(plane_memory::retained_bytes(), 64 * kMiB);
  // One below it is measured again with the kept memory given back.
  EXPECT_EQ(planes::ram_status_with(machine, limits_of(uint64_t{2} << 30))->available, uint64_t{1} << 30);
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(plane_memory::retained_bytes(), 0u);
}

TEST(DensePlanes, LargePlanesSitOnHugePageBoundariesAndCopyAsUsual) {
  // 2 megacells: a 8 MiB heights plane, past the size where planes move to huge-page memory.
  DensePlanes d = DensePlanes::unfilled(uint64_t{2} << 20);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(d.heights.data()) % (uintptr_t{2} << 20), 0u);
  std::fill(d.heights.begin(), d.heights.end(), 3.5f);
  d.heights.back() = 7.0f;
  const DensePlanes copy = d;
  EXPECT_EQ(copy.heights, d.heights);
  d.heights.resize(10);  // shrinking keeps the block; growing past it moves
  d.heights.resize(uint64_t{3} << 20, 1.0f);
  EXPECT_EQ(d.heights[5], 3.5f);
  EXPECT_EQ(d.heights.back(), 1.0f);
}

// Dense planes of a 1000 × 700 map whose every cell differs from its neighbours in every plane.
DensePlanes patterned(uint64_t w, uint64_t d) {
  DensePlanes p = DensePlanes::new_flat(w * d);
  for (uint64_t i = 0; i < w * d; ++i) {
    p.heights[i] = static_cast<float>(i) * 0.5f;
    p.surface[i] = static_cast<uint8_t>(i);
    p.water[i] = static_cast<int16_t>(i * 3);
    p.fluid[i] = static_cast<uint8_t>(i * 5);
    p.biome[i] = static_cast<uint8_t>(i * 7);
  }
  return p;
}

TEST(PlaneStorage, CloneOfPagedPlanesPutsEdgeTilesInTheirPlace) {
  TempDir dir;
  const DensePlanes source = patterned(1000, 700);
  PlaneStorage paged(TileStore::new_scratch_planes(source, 1000, 700, dir / "c.scratch", 1).value());
  Result<PlaneStorage> copy = paged.clone();
  ASSERT_THAT(copy, test::IsOk());
  ASSERT_FALSE(copy->is_paged());
  EXPECT_EQ(copy->dense()->cells(), 700000u);
  EXPECT_TRUE(*copy->dense() == source);
}

class PagedFaults : public ::testing::Test {
 protected:
  void SetUp() override { residency::testing::reset(); }
  void TearDown() override { residency::testing::reset(); }
  TempDir dir_;
  ScopedEnv xdg_{"XDG_DATA_HOME", dir_.path().string()};
};

TEST_F(PagedFaults, CloneFailsInsteadOfCopyingBlankTerrain) {
  const DensePlanes source = patterned(600, 600);
  PlaneStorage paged(TileStore::new_scratch_planes(source, 600, 600, dir_ / "f.scratch", 1).value());
  std::filesystem::resize_file(paged.store()->backing().scratch_file()->path(), 0);
  Result<PlaneStorage> copy = paged.clone();
  ASSERT_THAT(copy, test::FailsWith(ErrorKind::InvalidData));
  EXPECT_EQ(copy.error().message(), "copying tile (0, 0) of the paged planes");
  EXPECT_EQ(residency::take_fault(), FaultKind::Read);
  const std::string log = test::read_file(dir_ / "Quarrend" / "app.log");
  EXPECT_NE(log.find("[paging] densify: "), std::string::npos) << log;
}

TEST_F(PagedFaults, CellsOfAnUnloadableTileReadBlankAndDropWrites) {
  const DensePlanes source = patterned(600, 600);
  PlaneStorage paged(TileStore::new_scratch_planes(source, 600, 600, dir_ / "g.scratch", 1).value());
  std::filesystem::resize_file(paged.store()->backing().scratch_file()->path(), 0);
  const uint64_t a = 5 + 5 * 600;          // tile (0, 0), in-tile index 5 + 5 × 512
  const uint64_t b = 512 + 5 + 5 * 600;    // tile (1, 0), same in-tile index
  EXPECT_FALSE(paged.set<Plane::Heights>(a, 100.0f));
  EXPECT_FALSE(paged.set<Plane::Water>(a, 7));
  EXPECT_EQ(paged.get<Plane::Heights>(a), 64.0f) << "the dropped write is not read back";
  EXPECT_EQ(paged.get<Plane::Heights>(b), 64.0f) << "nor does it show up in another failed tile";
  EXPECT_EQ(paged.get<Plane::Water>(b), Tile::kNoWater);
  EXPECT_EQ(paged.load_failures(), 5u);
  EXPECT_EQ(paged.store()->sidecar(0), source.carve_tile(600, 600, 0, 0).minmax) << "no range grown for a dropped write";
}

}  // namespace
}  // namespace quarrend::core
