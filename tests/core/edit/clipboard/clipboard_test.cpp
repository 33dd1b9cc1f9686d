// The terrain clipboard: popup lines, copies, lifts and pastes at any transform, and a paste
// committed under an undo capture that undoes bit for bit.
#include "core/edit/clipboard/clipboard.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <numbers>

#include "core/edit/clipboard/region_backup.hpp"
#include "core/edit/undo/undo_redo.hpp"
#include "core/platform/localization.hpp"

namespace quarrend::core {
namespace {

// New flat ground stands at height 64 with INT16_MIN for water, and the tests below count on both
// as the mark of an untouched cell.
TerrainProject flat(uint64_t w, uint64_t d) { return TerrainProject::new_flat(w, d).value(); }
// In the same order as CLIPBOARD_LABEL_KEYS, which the key test below checks one by one.
const std::array<std::string, 4> kLabels = {"Copy All", "All layers", "Height", "Water"};

// A 12 × 10 map with a varied 4 × 3 patch at (2, 2).
TerrainProject varied() {
  TerrainProject p = flat(12, 10);
  for (uint64_t z = 2; z < 5; ++z) {
    for (uint64_t x = 2; x < 6; ++x) {
      const uint64_t i = x + z * 12;
      // Every patch cell gets a height of its own, from 82 at (2, 2) to 105 at (5, 4), so a value
      // that lands in the wrong cell shows.
      p.set_height_at(i, static_cast<float>(60 + x + 10 * z));
      // Odd columns hold material 1 and even ones material 0, so the patch has exactly two
      // materials to list.
      p.set_surface_at(i, static_cast<uint8_t>(x % 2));
      p.set_biome_at(i, static_cast<uint8_t>(z % 2));
    }
  }
  p.set_tile_water_at(3 + 3 * 12, 80);
  p.set_fluid_at(3 + 3 * 12, 1);
  // Two covers in one cell let a test copy one id and see the other left behind.
  p.stack_grid_mut(LayerKind::GroundCover).insert(4 + 2 * 12, LayerStack{{1, 100}, {2, 50}});
  p.stack_grid_mut(LayerKind::Annotation).insert(5 + 4 * 12, LayerStack{{3, 255}});
  return p;
}

TEST(ClipboardEntries, FixedLinesFirstThenWhatTheCellsHold) {
  TerrainProject p = varied();
  // The lines for materials 0 and 1 expected below need both ids in the project's list.
  ASSERT_GE(p.materials.size(), 2u);
  const SelectionMask none(12, 12);
  // An empty mask leaves no cell to look at, so just the three fixed lines remain; a null mask
  // means the whole box.
  EXPECT_EQ(ClipboardData::available_entries(p, 2, 2, 5, 4, &none, kLabels).size(), 3u);
  const auto lines = ClipboardData::available_entries(p, 2, 2, 5, 4, nullptr, kLabels);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[0].label, "Copy All");
  EXPECT_EQ(lines[2].entry, ClipboardEntry{ClipboardEntry::Height{}});
  EXPECT_EQ(lines[3].entry, ClipboardEntry{ClipboardEntry::Material{0}});
  EXPECT_EQ(lines[4].entry, ClipboardEntry{ClipboardEntry::Material{1}});
  EXPECT_EQ(lines[5].entry, ClipboardEntry{ClipboardEntry::Water{}}) << "water after the materials";
  EXPECT_EQ(lines[5].color, (Rgb{60, 120, 200}));
  std::vector<ClipboardEntry> rest;
  // Three fixed lines, two materials and water fill indices 0 to 5. The lines after them are
  // searched, not matched by position.
  for (size_t i = 6; i < lines.size(); ++i) rest.push_back(lines[i].entry);
  EXPECT_NE(std::ranges::find(rest, ClipboardEntry{ClipboardEntry::Annotation{3}}), rest.end());
  EXPECT_EQ(lines.back().label, "Yellow");
  // A layer id beyond the project's list gives no line.
  p.stack_grid_mut(LayerKind::Object).insert(2 + 2 * 12, LayerStack{{200, 1}});
  // Id 200 is the only object in the map, so no object line at all may appear.
  for (const auto& l : ClipboardData::available_entries(p, 2, 2, 5, 4, nullptr, kLabels)) {
    EXPECT_FALSE(std::holds_alternative<ClipboardEntry::Object>(l.entry.v));
  }
}

// Every key the clipboard names, and the undo and redo status lines, resolve to their English
// text in the built-in table (a missing key would show as the key itself).
TEST(ClipboardKeys, TheClipboardAndUndoKeysResolveInEnglish) {
  const localization::Locale en = localization::Locale::from_data("en", localization::en_data());
  for (const std::string_view key : CLIPBOARD_LABEL_KEYS) EXPECT_TRUE(localization::en_data().contains(std::string(key))) << key;
  for (const std::string_view key : HEIGHT_BLEND_KEYS) EXPECT_TRUE(localization::en_data().contains(std::string(key))) << key;
  struct Case {
    std::string_view key;
    std::string_view text;
  };
  // Indexing HEIGHT_BLEND_KEYS by the enum value ties the order of that array to the enumerators:
  // a reordered array fails here even though each key still exists.
  const Case cases[] = {
      {CLIPBOARD_LABEL_KEYS[0], "Copy All"},
      {CLIPBOARD_LABEL_KEYS[1], "All layers"},
      {CLIPBOARD_LABEL_KEYS[2], "Height"},
      {CLIPBOARD_LABEL_KEYS[3], "Water"},
      {HEIGHT_BLEND_KEYS[static_cast<size_t>(HeightBlend::Absolute)], "Absolute"},
      {HEIGHT_BLEND_KEYS[static_cast<size_t>(HeightBlend::Additive)], "Additive"},
      {HEIGHT_BLEND_KEYS[static_cast<size_t>(HeightBlend::Merge)], "Merge"},
      {"clipboard.copy_checked", "Copy"},
      {"clipboard.copied", "Copied — Ctrl+V to paste"},
      {"brush_stroke.undo", "Undo"},
      {"brush_stroke.redo", "Redo"},
      {"brush_stroke.nothing_to_undo", "Nothing to undo"},
      {"brush_stroke.nothing_to_redo", "Nothing to redo"},
  };
  for (const Case& c : cases) EXPECT_EQ(en.get(c.key).str(), c.text) << c.key;
  EXPECT_EQ(en.getf("clipboard.selection", {"12", "7"}), "Selection: 12×7");
}

TEST(ClipboardSnapshot, EntriesDecideWhatIsCopied) {
  const TerrainProject p = varied();
  using E = ClipboardEntry;
  // The four flags say which optional planes the copy must hold; layers is the expected size of
  // its layer list.
  struct Case {
    std::vector<ClipboardEntry> entries;
    bool heights, materials, water, biomes;
    size_t layers;
  };
  // AllLayers takes every plane but the heights, and All adds those. An empty list copies no
  // values, yet the clipboard still has its size.
  const std::vector<Case> cases = {
      {{E{E::Height{}}}, true, false, false, false, 0},
      {{E{E::AllLayers{}}}, false, true, true, true, 3},
      {{E{E::All{}}}, true, true, true, true, 3},
      {{E{E::Cover{2}}}, false, false, false, false, 1},
      {{E{E::Annotation{3}}}, false, false, false, false, 1},
      {{E{E::Material{1}}}, false, true, false, false, 0},
      {{}, false, false, false, false, 0},
  };
  for (const Case& c : cases) {
    const ClipboardData d = ClipboardData::snapshot(p, 2, 2, 5, 4, c.entries, nullptr);
    // Both corners are inclusive: x 2 to 5 is 4 cells and z 2 to 4 is 3.
    EXPECT_EQ(d.width, 4u);
    EXPECT_EQ(d.depth, 3u);
    EXPECT_EQ(d.heights.has_value(), c.heights);
    EXPECT_EQ(d.materials.has_value(), c.materials);
    EXPECT_EQ(d.water.has_value(), c.water);
    EXPECT_EQ(d.biomes.has_value(), c.biomes);
    EXPECT_EQ(d.layers.size(), c.layers);
  }
  const ClipboardData cover = ClipboardData::snapshot(p, 2, 2, 5, 4, std::vector{E{E::Cover{2}}}, nullptr);
  // A cover does not replace what lies in the target, while an annotation does. The water and
  // layers test below shows how a cover meets one already there.
  EXPECT_FALSE(cover.layers[0].replace);
  ASSERT_EQ(cover.layers[0].stacks.size(), 1u);
  // Stacks are keyed by the cell's place in the box, not in the map: (4, 2) less the corner (2, 2)
  // gives 2 + 0 * 4 = 2. Cover 1 of the same cell is not copied.
  EXPECT_EQ(cover.layers[0].stacks.at(2), (LayerStack{{2, 50}}));
  const ClipboardData note = ClipboardData::snapshot(p, 2, 2, 5, 4, std::vector{E{E::Annotation{3}}}, nullptr);
  EXPECT_TRUE(note.layers[0].replace);
  const ClipboardData mat = ClipboardData::snapshot(p, 2, 2, 5, 4, std::vector{E{E::Material{1}}}, nullptr);
  // Box cell 1 is x = 3, which holds material 1. Cell 0 holds material 0, which was not asked for,
  // and must read as empty and not as id 0.
  EXPECT_EQ((*mat.materials)[1], 1);
  EXPECT_EQ((*mat.materials)[0], std::nullopt);
  // The mask is 12 wide like the map, so the same x + z * 12 index names a cell in both.
  const auto some = SelectionMask::from_indices(12, 12, {3 + 3 * 12});
  const ClipboardData masked = ClipboardData::snapshot(p, 2, 2, 5, 4, std::vector{E{E::All{}}}, &some);
  EXPECT_EQ(std::ranges::count(masked.mask, true), 1);
  EXPECT_EQ((*masked.heights)[0], p.height_at(2 + 2 * 12)) << "unmasked cells still carry their values";
}

TEST(ClipboardLift, OneCellTakesTheMeanOfItsNeighboursAndLosesItsStacks) {
  TerrainProject p = varied();
  const auto one = SelectionMask::from_indices(12, 12, {4 + 2 * 12});
  const ClipboardData d = ClipboardData::snapshot(p, 4, 2, 4, 2, std::vector{ClipboardEntry{ClipboardEntry::All{}}}, &one);
  // The neighbours are 83, 85, 64 and 94, the 64 being flat ground above the patch, so the mean is
  // 81.5 where the cell itself held 84.
  const float mean = (p.height_at(3 + 2 * 12) + p.height_at(5 + 2 * 12) + p.height_at(4 + 1 * 12) + p.height_at(4 + 3 * 12)) / 4;
  // Read before the lift, so that the check after it compares with the old material.
  const uint8_t surface = p.surface_at(4 + 2 * 12);
  ClipboardData::lift(d, p, 4, 2);
  EXPECT_FLOAT_EQ(p.height_at(4 + 2 * 12), mean);
  EXPECT_TRUE(p.stack_at(LayerKind::GroundCover, 4 + 2 * 12).empty());
  EXPECT_EQ(p.surface_at(4 + 2 * 12), surface);
  EXPECT_TRUE(p.range_dirty);
}

TEST(ClipboardLift, AnnulusFixesItsHole) {
  TerrainProject p = flat(9, 9);
  p.set_height_at(4 + 4 * 9, 100.0f);
  SelectionMask ring(9, 9);
  for (uint32_t z = 3; z <= 5; ++z) {
    for (uint32_t x = 3; x <= 5; ++x) {
      // The mask takes the eight cells around (4, 4). The centre lies inside the box but is not
      // selected.
      if (x != 4 || z != 4) ring.insert(x, z);
    }
  }
  // No entries are needed: the lift works from the mask, whatever was copied.
  const ClipboardData d = ClipboardData::snapshot(p, 3, 3, 5, 5, {}, &ring);
  ClipboardData::lift(d, p, 3, 3);
  EXPECT_EQ(p.height_at(4 + 4 * 9), 100.0f);
  // (3, 4) touches the hole. A fill that looked only at the ground outside the ring would give 64
  // here, so a higher value shows that the 100 in the hole counts as a fixed neighbour.
  EXPECT_GT(p.height_at(3 + 4 * 9), 64.5f) << "the fill follows the hole";
}

// Takes the corner where the clipboard's first cell should land and turns it into the centre that
// a transform holds. A 4 × 3 copy put at (2, 2) gets the centre (4, 3.5). This fits an unscaled,
// unturned paste; a test that changes the scale has to move the centre itself.
PasteTransform centred(const ClipboardData& d, float cx, float cz) {
  PasteTransform t;
  t.center_x = cx + static_cast<float>(d.width) / 2;
  t.center_z = cz + static_cast<float>(d.depth) / 2;
  return t;
}

TEST(ClipboardPaste, IdentityWritesEveryCellBack) {
  TerrainProject p = varied();
  const ClipboardData d = ClipboardData::snapshot(p, 2, 2, 5, 4, std::vector{ClipboardEntry{ClipboardEntry::All{}}}, nullptr);
  TerrainProject q = flat(12, 10);
  ClipboardData::apply(d, q, centred(d, 2, 2), HeightBlend::Absolute, nullptr);
  // All 120 cells are compared, not just the patch: both maps are flat outside it, so a paste that
  // spills over its box fails too.
  for (uint64_t i = 0; i < 120; ++i) {
    EXPECT_EQ(q.height_at(i), p.height_at(i)) << i;
    EXPECT_EQ(q.surface_at(i), p.surface_at(i));
    EXPECT_EQ(q.tile_water_at(i), p.tile_water_at(i));
    EXPECT_EQ(q.biome_at(i), p.biome_at(i));
    EXPECT_TRUE(std::ranges::equal(q.stack_at(LayerKind::GroundCover, static_cast<uint32_t>(i)),
                                   p.stack_at(LayerKind::GroundCover, static_cast<uint32_t>(i))));
  }
}

TEST(ClipboardPaste, QuarterTurnsMapExactlyAndScaleRepeats) {
  TerrainProject p = flat(20, 20);
  for (uint64_t z = 0; z < 2; ++z) {
    // The six cells get the distinct numbers 1 to 6, so a cell lost or written twice by a turn can
    // be told.
    for (uint64_t x = 0; x < 3; ++x) p.set_surface_at(x + z * 20, static_cast<uint8_t>(1 + x + 3 * z));
  }
  const ClipboardData d = ClipboardData::snapshot(p, 0, 0, 2, 1, std::vector{ClipboardEntry{ClipboardEntry::All{}}}, nullptr);
  // The first angle is slightly off a quarter turn, as an angle summed up from small steps may be,
  // and must still map cell to cell.
  for (float angle : {std::numbers::pi_v<float> / 2 + 0.00001f, -std::numbers::pi_v<float> / 2}) {
    TerrainProject q = flat(20, 20);
    PasteTransform t;
    // Around (10, 10) the turned box spans z 8.5 to 11.5, so it does not sit on whole cells.
    // Exactly six cells must come out all the same.
    t.center_x = 10.0f;
    t.center_z = 10.0f;
    t.rotation = angle;
    std::vector<std::pair<uint64_t, uint64_t>> covered;
    ClipboardData::for_each_cell(d, t, 20, 20, [&](uint64_t x, uint64_t z) { covered.emplace_back(x, z); });
    ASSERT_EQ(covered.size(), 6u);
    // Taking the extent from the first and last cell relies on the walk starting at the lowest x
    // and z and ending at the highest.
    EXPECT_EQ(covered.back().first - covered.front().first + 1, 2u) << "a 3 × 2 clipboard becomes 2 × 3";
    EXPECT_EQ(covered.back().second - covered.front().second + 1, 3u);
    ClipboardData::apply(d, q, t, HeightBlend::Absolute, nullptr);
    std::vector<uint8_t> seen;
    for (auto [x, z] : covered) seen.push_back(q.surface_at(x + z * 20));
    // The two turns put the numbers in different orders. Sorted, they show that each source cell
    // landed exactly once.
    std::ranges::sort(seen);
    EXPECT_EQ(seen, (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
  }
  TerrainProject q = flat(20, 20);
  PasteTransform t = centred(d, 5, 5);
  t.scale_x = 2.0f;
  // Scaling keeps the centre, so the centre moves to hold the left edge at 5: the 3 columns become
  // 6, and half of that is 3.
  t.center_x = 5.0f + 3.0f;
  ClipboardData::apply(d, q, t, HeightBlend::Absolute, nullptr);
  // Each source column now covers two cells: 5 and 6 read column 0, and 7 starts column 1.
  EXPECT_EQ(q.surface_at(5 + 5 * 20), 1);
  EXPECT_EQ(q.surface_at(6 + 5 * 20), 1);
  EXPECT_EQ(q.surface_at(7 + 5 * 20), 2);
}

TEST(ClipboardPaste, WaterLayersAllowedAndEmptyPastes) {
  TerrainProject p = flat(10, 10);
  p.set_tile_water_at(1, 70);
  // These heights are not among the copied entries. They differ from 64 so that a height pasted by
  // mistake would show.
  p.set_height_at(0, 60.0f);
  p.set_height_at(1, 61.0f);
  p.stack_grid_mut(LayerKind::GroundCover).insert(0, LayerStack{{1, 100}});
  p.stack_grid_mut(LayerKind::GroundCover).insert(1, LayerStack{{1, 200}});
  const ClipboardData d = ClipboardData::snapshot(
      p, 0, 0, 1, 0, std::vector{ClipboardEntry{ClipboardEntry::Water{}}, ClipboardEntry{ClipboardEntry::Cover{1}}}, nullptr);
  TerrainProject q = flat(10, 10);
  // An alpha of 150 lies between the 100 and 200 being pasted, so one cell tests a weaker cover
  // and the other a stronger one.
  q.stack_grid_mut(LayerKind::GroundCover).insert(5 + 5 * 10, LayerStack{{1, 150}});
  q.stack_grid_mut(LayerKind::GroundCover).insert(6 + 5 * 10, LayerStack{{1, 150}});
  PasteTransform t = centred(d, 5, 5);
  t.lift = 3.0f;
  ClipboardData::apply(d, q, t, HeightBlend::Absolute, nullptr);
  // The lift must not be added to the empty mark: INT16_MIN + 3 would read as very deep water.
  EXPECT_EQ(q.tile_water_at(5 + 5 * 10), INT16_MIN) << "no water stays no water";
  EXPECT_EQ(q.tile_water_at(6 + 5 * 10), 73) << "transformed about m = 0 without heights";
  // Without copied heights the lift of 3 moves the water, 70 to 73, but leaves the ground alone.
  EXPECT_EQ(q.height_at(6 + 5 * 10), 64.0f);
  // The stronger alpha wins: 150 stays over the pasted 100, and 200 replaces 150 in the next cell.
  EXPECT_EQ(q.stack_at(LayerKind::GroundCover, 5 + 5 * 10)[0].alpha, 150);
  EXPECT_EQ(q.stack_at(LayerKind::GroundCover, 6 + 5 * 10)[0].alpha, 200);

  // One flag for each of the two pasted cells. The second is 0, so (6, 5) does not get the water
  // of 70.
  const std::vector<uint8_t> allowed = {1, 0};
  TerrainProject r = flat(10, 10);
  ClipboardData::apply(d, r, centred(d, 5, 5), HeightBlend::Absolute, &allowed);
  EXPECT_EQ(r.tile_water_at(6 + 5 * 10), INT16_MIN) << "a cell not allowed keeps its values";

  TerrainProject s = flat(10, 10);
  ClipboardData::apply(d, s, centred(d, 40, 40), HeightBlend::Absolute, nullptr);
  EXPECT_FALSE(s.range_dirty) << "a box beyond the edge changes nothing";
  // A copy without values still covers cells, so this paste runs its course and marks the range,
  // unlike the one beyond the edge. Merge has to cope with the absent heights.
  const ClipboardData outline = ClipboardData::snapshot(p, 0, 0, 1, 0, {}, nullptr);
  ClipboardData::apply(outline, s, centred(outline, 5, 5), HeightBlend::Merge, nullptr);
  EXPECT_TRUE(s.range_dirty);
  EXPECT_EQ(s.tile_water_at(5 + 5 * 10), INT16_MIN);
}

TEST(ClipboardPaste, HeightBlends) {
  TerrainProject p = flat(10, 10);
  p.set_height_at(0, 70.0f);
  p.set_height_at(1, 72.0f);
  const ClipboardData d = ClipboardData::snapshot(p, 0, 0, 1, 0, std::vector{ClipboardEntry{ClipboardEntry::Height{}}}, nullptr);
  // Cell centres lie at half units, 0.5 and 1.5 here, so x = 1 is midway between 70 and 72.
  EXPECT_FLOAT_EQ(ClipboardData::sample_height(d, *d.heights, 1.0f, 0.5f), 71.0f);
  TerrainProject q = flat(10, 10);
  ClipboardData::apply(d, q, centred(d, 4, 4), HeightBlend::Additive, nullptr);
  // Additive adds the rise above 70, the lowest height here, and not the height itself: 64 + 0 and
  // 64 + 2.
  EXPECT_EQ(q.height_at(4 + 4 * 10), 64.0f);
  EXPECT_EQ(q.height_at(5 + 4 * 10), 66.0f);
  PasteTransform high = centred(d, 4, 4);
  high.lift = 1000.0f;
  ClipboardData::apply(d, q, high, HeightBlend::Absolute, nullptr);
  // 70 + 1000 is cut to the project's limit.
  EXPECT_EQ(q.height_at(4 + 4 * 10), static_cast<float>(q.max_height));
}

TEST(ClipboardPaste, AnyAngleAndScaleStaysInsideTheMap) {
  TerrainProject p = flat(40, 30);
  for (uint64_t i = 0; i < p.cells(); ++i) p.set_height_at(i, static_cast<float>(i % 17) + 60.0f);
  const ClipboardData d = ClipboardData::snapshot(p, 0, 0, 39, 29, std::vector{ClipboardEntry{ClipboardEntry::All{}}}, nullptr);
  for (float deg : {0.0f, 90.0f, -90.0f, 37.0f}) {
    for (float scale : {0.5f, 1.0f, 3.0f}) {
      for (HeightBlend blend : {HeightBlend::Absolute, HeightBlend::Additive, HeightBlend::Merge}) {
        TerrainProject q = flat(40, 30);
        PasteTransform t;
        // Near a corner the box hangs over two edges: unturned at scale 1 it spans x 18 to 58 and
        // z -13 to 17. A negative z that was not clipped would wrap to a huge unsigned value and
        // fail the bounds check.
        t.center_x = 38.0f;
        t.center_z = 2.0f;
        t.scale_x = t.scale_z = scale;
        t.rotation = deg * std::numbers::pi_v<float> / 180.0f;
        uint64_t n = 0;
        ClipboardData::for_each_cell(d, t, 40, 30, [&](uint64_t x, uint64_t z) {
          EXPECT_LT(x, 40u);
          EXPECT_LT(z, 30u);
          ++n;
        });
        // Without this a walk that visits nothing would pass the bounds checks.
        EXPECT_GT(n, 0u);
        ClipboardData::apply(d, q, t, blend, nullptr);
      }
    }
  }
}

TEST(ClipboardPaste, CommittedAsTheSelectionToolDoesIsOneStepThatUndoesBitForBit) {
  TerrainProject p = flat(600, 40);
  for (uint64_t i = 0; i < p.cells(); ++i) {
    p.set_height_at(i, static_cast<float>(i % 23) + 50.25f);
    p.set_surface_at(i, static_cast<uint8_t>(i % 3));
  }
  // Negative zero equals zero and a NaN never equals itself under ==, so these two cells show
  // whether the terrain is compared and kept by its bits.
  p.set_height_at(7, -0.0f);
  p.set_height_at(8, std::bit_cast<float>(0x7FC00042u));
  // The object stands inside the selection, so the lift and the undo have a stack to handle as
  // well as planes.
  p.stack_grid_mut(LayerKind::Object).insert(510 + 5 * 600, LayerStack{{1, 30}});
  const TerrainProject start = p.clone().value();
  SelectionMask sel(600, 40);
  for (uint32_t z = 2; z < 12; ++z) {
    for (uint32_t x = 500; x < 520; ++x) sel.insert(x, z);
  }
  const ClipboardData d = ClipboardData::snapshot(p, 500, 2, 519, 11, std::vector{ClipboardEntry{ClipboardEntry::All{}}}, &sel);
  PasteTransform t = centred(d, 505, 20);
  // The turned 20 × 10 box reaches about x 504 to 526 and z 15 to 35. The area below must hold
  // this and the source, x 500 to 519 and z 2 to 11, because both get written.
  t.rotation = 0.6f;
  // Preview over a backup, then the commit: restore, capture, lift, apply, close.
  const RegionBackup::Area area{480, 540, 0, 39};
  const RegionBackup backup = RegionBackup::capture(p, area);
  ClipboardData::lift(d, p, 500, 2);
  ClipboardData::apply(d, p, t, HeightBlend::Merge, nullptr);
  backup.restore(p);
  EXPECT_EQ(UndoDiff::compute(start, p), std::nullopt) << "the backup takes the preview back exactly";
  UndoRedo undo(100, 268435456);
  undo.begin_tiles();
  // The capture comes after the restore and before the lift; taken later, it would keep a hole or
  // a pasted look as the state to go back to.
  undo.capture_tiles_rect(p, area.x0, area.z0, area.x1, area.z1);
  ClipboardData::lift(d, p, 500, 2);
  ClipboardData::apply(d, p, t, HeightBlend::Merge, nullptr);
  undo.record_rect(area.x0, area.z0, area.x1, area.z1);
  EXPECT_FALSE(undo.end_stroke(p).any());
  // Lift and paste share one stroke, so a single undo takes back both.
  EXPECT_EQ(undo.undo_count(), 1u);
  // Shows that the commit changed the terrain; otherwise the check after the undo would pass with
  // nothing undone.
  ASSERT_NE(UndoDiff::compute(start, p), std::nullopt);
  ASSERT_TRUE(undo.undo(p).has_value());
  EXPECT_EQ(UndoDiff::compute(start, p), std::nullopt) << "undo gives the terrain back bit for bit";
}

}  // namespace
}  // namespace quarrend::core
