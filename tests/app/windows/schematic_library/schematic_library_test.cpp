// The schematics library window headless: its model (opening, history, search, selection, grid
// measures, keys, the tile menu), the operations on the library folder and the project, the
// requests' order, and the thumbnails without a GPU, all under a fresh data folder with
// schematics written by the format registry's writers.
#include <gtest/gtest.h>
#include <imgui.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/windows/schematic_library/model.hpp"
#include "app/windows/schematic_library/ops.hpp"
#include "app/windows/schematic_library/thumbnails.hpp"
#include "app/windows/schematic_library/window.hpp"
#include "app/kit/keymap/input_frame.hpp"
#include "app/map_tools/tools/state.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/platform/file.hpp"
#include "io/image/decode.hpp"
#include "io/import/schematic/blueprint.hpp"
#include "io/import/schematic/load_any.hpp"
#include "io/import/asset_library/asset_library.hpp"
#include "render/gpu/gpu_error.hpp"
#include "support/app_fixture.hpp"
#include "support/gpu_device.hpp"
#include "support/keeping_store.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app::schematic_library {
namespace {

namespace fs = std::filesystem;

core::Schematic block_of(std::string block, uint16_t side = 1) {
  core::Schematic s;
  s.palette = {std::move(block)};
  s.air_mask = core::schematic::compute_air_mask(s.palette);
  s.size = {side, side, side};
  s.blocks.assign(size_t{side} * side * side, 0);
  return s;
}

Bytes file_bytes(const fs::path& p) { return core::read_whole_file(p, uint64_t{1} << 30).value(); }

void write_bytes(const fs::path& p, const Bytes& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<long>(bytes.size()));
}

// An RGBA picture whose pixel (x, y) is (x, y, 7, 255) modulo 256, rows top first.
Bytes ramp(uint32_t w, uint32_t h) {
  Bytes out(size_t{w} * h * 4);
  for (uint32_t y = 0; y < h; ++y) {
    for (uint32_t x = 0; x < w; ++x) {
      uint8_t* p = &out[(size_t{y} * w + x) * 4];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = 7;
      p[3] = 255;
    }
  }
  return out;
}

// A PNG of its signature, a header declaring a size, and an empty data chunk and end chunk: the
// reader gets through the header to the first data chunk, where a decoder that trusted the size
// would allocate it.
Bytes png_declaring(uint32_t w, uint32_t h) {
  Bytes out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  const auto chunk = [&out](const char* type, const Bytes& data) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(data.size() >> s));
    Bytes body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    const uLong crc = crc32(0, body.data(), static_cast<uInt>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(crc >> s));
  };
  Bytes header;
  for (uint32_t v : {w, h}) {
    for (int s = 24; s >= 0; s -= 8) header.push_back(static_cast<uint8_t>(v >> s));
  }
  for (uint8_t b : {8, 6, 0, 0, 0}) header.push_back(b);
  chunk("IHDR", header);
  chunk("IDAT", {});
  chunk("IEND", {});
  return out;
}

// The application with an empty schematics library.
struct Lib : test::AppFixture {
  fs::path root = data_folder() / "schematics";
  explicit Lib(std::optional<render::RenderState> gpu = std::nullopt)
      : test::AppFixture({"quarrend"}, std::move(gpu)) {
    app->splash.show = false;
    fs::create_directories(root);
  }
  SchematicLibraryState& lib() { return app->schematic_library; }
  LibraryDeps deps() {
    LibraryDeps d{*app, app->schematic_library, app->tools.library_for_placing};
    d.textures = &gui.textures();
    d.library_layer = {};
    d.choose_for_placing = [this](uint64_t i) { chosen = i; };
    return d;
  }
  fs::path schem(const fs::path& rel, const std::string& block = "minecraft:stone") {
    const fs::path p = root / rel;
    fs::create_directories(p.parent_path());
    EXPECT_TRUE(io::schems::save_schematic_any(block_of(block), p)) << p;
    return p;
  }
  void open(std::optional<LibraryTarget> target = std::nullopt) { app->open_library(std::move(target)); }
  size_t index_of(const std::string& file) {
    for (size_t i = 0; i < lib().entries.size(); ++i) {
      if (lib().entries[i].path.filename() == file) return i;
    }
    ADD_FAILURE() << file << " not listed";
    return 0;
  }
  std::vector<std::string> listing() {
    std::vector<std::string> out;
    for (const LibraryEntry& e : lib().entries) out.push_back(display_name(e));
    return out;
  }
  std::optional<uint64_t> chosen;
};

// ---- model ------------------------------------------------------------------------------------

TEST(SchematicLibraryModel, OpeningShowsTheRootWithEmptyHistoryAndKeepsTheSearch) {
  Lib f;
  f.schem("trees/oak.schem");
  f.open();
  f.app->library_navigate("trees");
  f.lib().search = "oak";
  f.lib().selected = 0;
  f.lib().rename = std::pair{f.root / "trees" / "oak.schem", std::string("x")};
  f.app->tools.library_for_placing = true;
  f.open(LibraryTarget{edit_target::Project{2}});
  EXPECT_TRUE(f.lib().open);
  EXPECT_TRUE(f.lib().raise);
  EXPECT_EQ(f.lib().dir, fs::path());
  EXPECT_TRUE(f.lib().history.empty());
  EXPECT_EQ(f.lib().history_pos, 0u);
  EXPECT_FALSE(f.lib().selected);
  EXPECT_FALSE(f.lib().rename);
  EXPECT_FALSE(f.app->tools.library_for_placing) << "pickers set the flag after opening";
  EXPECT_EQ(f.lib().target, LibraryTarget{edit_target::Project{2}});
  EXPECT_EQ(f.lib().search, "oak");
  EXPECT_EQ(f.listing(), (std::vector<std::string>{"trees"}));
  EXPECT_EQ(f.lib().entries[0].count, 1u);
}

TEST(SchematicLibraryModel, HistoryStepsStopAtBothEndsAndNavigationDropsTheForwardPart) {
  Lib f;
  for (const char* d : {"a", "b", "c"}) fs::create_directories(f.root / d);
  f.open();
  SchematicLibraryState& s = f.lib();
  history_step(s, HistoryStep::Back, nullptr);
  EXPECT_EQ(s.dir, fs::path()) << "back with no history";
  f.app->library_navigate("a");
  f.app->library_navigate("b");
  EXPECT_EQ(s.history, (std::vector<fs::path>{"", "a", "b"}));
  s.selected = 0;
  s.multi = {0};
  f.app->library_navigate("b");
  EXPECT_EQ(s.history.size(), 3u) << "the folder shown is only rescanned";
  EXPECT_FALSE(s.selected);
  EXPECT_TRUE(s.multi.empty());
  history_step(s, HistoryStep::Forward, nullptr);
  EXPECT_EQ(s.dir, fs::path("b")) << "forward at the last position";
  for (int i = 0; i < 3; ++i) history_step(s, HistoryStep::Back, nullptr);
  EXPECT_EQ(s.dir, fs::path()) << "back at the first position";
  EXPECT_EQ(s.history_pos, 0u);
  history_step(s, HistoryStep::Forward, nullptr);
  f.app->library_navigate("c");
  EXPECT_EQ(s.history, (std::vector<fs::path>{"", "a", "c"}));
}

TEST(SchematicLibraryModel, BackspaceGoesToTheParentButNotAboveTheRootNorWhileRenaming) {
  SchematicLibraryState s;
  const auto back = [&](fs::path dir) {
    s.dir = std::move(dir);
    LibraryRequests req;
    library_keys(s, false, LibraryKeys{false, true, false}, req);
    return req.navigate;
  };
  EXPECT_FALSE(back(""));
  EXPECT_EQ(back("a"), fs::path());
  EXPECT_EQ(back("a/b"), fs::path("a"));
  s.rename = std::pair{fs::path("x"), std::string("y")};
  EXPECT_FALSE(back("a/b"));
}

TEST(SchematicLibraryModel, SearchIgnoresCaseIncludesTheExtensionAndFiltersFolders) {
  Lib f;
  f.schem("oak_tree.bp");
  f.schem("Birch.schem");
  f.schem("pine.litematic");
  fs::create_directories(f.root / "Oak folder");
  f.open();
  struct Case {
    std::string search;
    std::vector<std::string> shown;
  };
  for (const Case& c : std::vector<Case>{{"", {"Oak folder", "Birch.schem", "oak_tree.bp", "pine.litematic"}},
                                         {"OAK", {"Oak folder", "oak_tree.bp"}},
                                         {".BP", {"oak_tree.bp"}},
                                         {"birch", {"Birch.schem"}},
                                         {"maple", {}}}) {
    f.lib().search = c.search;
    std::vector<std::string> got;
    for (size_t i : shown_indexes(f.lib())) got.push_back(display_name(f.lib().entries[i]));
    EXPECT_EQ(got, c.shown) << c.search;
  }
}

TEST(SchematicLibraryModel, GridWidthAndColumns) {
  struct Case {
    float split, available, width;
    size_t columns;
  };
  for (const Case& c : std::vector<Case>{{0.5f, 390.0f, 200.0f, 2},
                                         {0.8f, 399.0f, 200.0f, 2},
                                         {0.5f, 1000.0f, 500.0f, 4},
                                         {0.1f, 1000.0f, 200.0f, 2},
                                         {0.9f, 1000.0f, 800.0f, 7},
                                         {0.5f, 600.0f, 300.0f, 2},
                                         {0.52f, 600.0f, 312.0f, 3}}) {
    const float w = grid_width(c.split, c.available);
    EXPECT_FLOAT_EQ(w, c.width) << c.split << " of " << c.available;
    EXPECT_EQ(grid_columns(w), c.columns) << w;
  }
  EXPECT_FLOAT_EQ(dragged_split(500.0f, 400.0f, 1000.0f), 0.8f);
  EXPECT_FLOAT_EQ(dragged_split(500.0f, -100.0f, 1000.0f), 0.4f);
  EXPECT_EQ(grid_columns(95.0f), 1u) << "at least one column";
}

TEST(SchematicLibraryModel, ClicksSelectDeselectToggleAndSelectShownRanges) {
  Lib f;
  for (const char* n : {"1a.schem", "2a.schem", "3b.schem", "4a.schem", "5a.schem"}) f.schem(n);
  f.open();
  SchematicLibraryState& s = f.lib();
  const auto click = [&](size_t i, ClickMods m = {}) {
    LibraryRequests req;
    tile_click(s, i, m, req);
    if (req.select) apply_select(s, *req.select);
    return req;
  };
  s.preview_distance = 9.0f;
  click(1);
  EXPECT_EQ(s.selected, 1u);
  EXPECT_EQ(s.multi, (std::set<size_t>{1}));
  EXPECT_EQ(s.preview_distance, 0.0f) << "a new primary selection re-frames the preview";
  click(1);
  EXPECT_FALSE(s.selected) << "a second plain click deselects";
  EXPECT_TRUE(s.multi.empty());
  click(1);
  click(4, {true, false});
  EXPECT_EQ(s.multi, (std::set<size_t>{1, 2, 3, 4}));
  EXPECT_EQ(s.selected, 1u) << "the anchor stays";
  s.search = "a";
  click(4, {true, false});
  EXPECT_EQ(s.multi, (std::set<size_t>{1, 3, 4})) << "only the shown tiles between";
  s.search = "b";
  click(2, {true, false});
  EXPECT_EQ(s.multi, (std::set<size_t>{1, 3, 4})) << "a hidden anchor changes nothing";
  s.search.clear();
  click(1, {false, true});
  EXPECT_EQ(s.multi, (std::set<size_t>{3, 4}));
  ASSERT_TRUE(s.selected);
  EXPECT_TRUE(s.multi.contains(*s.selected)) << "the primary moves to another selected tile";
  click(0, {false, true});
  EXPECT_EQ(s.multi, (std::set<size_t>{0, 3, 4}));
  s.multi = {2};
  s.selected = 2;
  click(2, {false, true});
  EXPECT_FALSE(s.selected) << "removing the last one selects nothing";
}

TEST(SchematicLibraryModel, EnterAndDoubleClickPlaceWhenPickingAndAddOtherwise) {
  Lib f;
  fs::create_directories(f.root / "sub");
  f.schem("tree.schem");
  f.open();
  SchematicLibraryState& s = f.lib();
  const size_t file = f.index_of("tree.schem"), folder = f.index_of("sub");
  s.selected = file;
  struct Case {
    bool target, picking;
    std::optional<size_t> place;
    bool add, close;
  };
  for (const Case& c : std::vector<Case>{{false, false, std::nullopt, false, false},
                                         {true, false, std::nullopt, true, true},
                                         {false, true, file, false, false},
                                         {true, true, file, false, false}}) {
    s.target = c.target ? std::optional<LibraryTarget>(edit_target::Project{0}) : std::nullopt;
    LibraryRequests req;
    library_keys(s, c.picking, LibraryKeys{false, false, true}, req);
    EXPECT_EQ(req.place, c.place) << c.target << c.picking;
    EXPECT_EQ(req.add_to_layer.has_value(), c.add) << c.target << c.picking;
    EXPECT_EQ(req.close, c.close) << c.target << c.picking;
  }
  LibraryRequests dbl;
  s.target.reset();
  tile_double_click(s, false, file, dbl);
  EXPECT_EQ(dbl.add_to_layer, std::vector<size_t>{file});
  EXPECT_FALSE(dbl.close) << "no target: the window stays";
  tile_double_click(s, false, folder, dbl);
  EXPECT_EQ(dbl.navigate, fs::path("sub"));
  s.selected = folder;
  LibraryRequests on_folder;
  library_keys(s, true, LibraryKeys{false, false, true}, on_folder);
  EXPECT_FALSE(on_folder.place) << "Enter on a folder";
}

TEST(SchematicLibraryModel, TileMenuOffersWhatTheTargetsAllow) {
  Lib f;
  fs::create_directories(f.root / "sub");
  f.schem("a.schem");
  f.schem("b.bp");
  f.open();
  SchematicLibraryState& s = f.lib();
  const size_t a = f.index_of("a.schem"), b = f.index_of("b.bp"), sub = f.index_of("sub");
  TileMenu m = tile_menu(s, a);
  EXPECT_EQ(m.convert_to, (std::vector<std::string>{"bp", "litematic"}));
  EXPECT_TRUE(m.place);
  EXPECT_FALSE(m.add_to_layer);
  EXPECT_TRUE(m.rename);
  s.multi = {b, a, sub};
  m = tile_menu(s, b);
  EXPECT_EQ(m.targets, (std::vector<size_t>{sub, a, b}));
  EXPECT_EQ(m.files, (std::vector<size_t>{a, b}));
  EXPECT_EQ(m.convert_to, (std::vector<std::string>{"bp", "schem", "litematic"}));
  EXPECT_FALSE(m.place);
  EXPECT_FALSE(m.rename);
  s.target = edit_target::Project{0};
  EXPECT_TRUE(tile_menu(s, b).add_to_layer);
  s.multi.clear();
  m = tile_menu(s, sub);
  EXPECT_TRUE(m.convert_to.empty()) << "a folder converts nothing";
  EXPECT_FALSE(m.add_to_layer);
  EXPECT_TRUE(m.rename);
}

TEST(SchematicLibraryModel, RefreshDropsSelectionsAndThumbnailsPastTheListing) {
  Lib f;
  const fs::path a = f.schem("a.schem"), b = f.schem("b.schem");
  f.open();
  SchematicLibraryState& s = f.lib();
  s.selected = 1;
  s.multi = {0, 1};
  s.thumbs[a] = std::nullopt;
  s.thumbs[b] = std::nullopt;
  s.schems[b] = nullptr;
  fs::remove(b);
  f.app->refresh_library();
  EXPECT_FALSE(s.selected);
  EXPECT_EQ(s.multi, (std::set<size_t>{0}));
  EXPECT_TRUE(s.thumbs.contains(a));
  EXPECT_FALSE(s.thumbs.contains(b));
  EXPECT_TRUE(s.schems.contains(b)) << "the schematic cache is not pruned by a rescan";
}

TEST(SchematicLibraryModel, RelPathStripsTheSchematicsFolderOnly) {
  Lib f;
  EXPECT_EQ(rel_path(f.root / "a" / "b"), fs::path("a/b"));
  EXPECT_EQ(rel_path(f.root), fs::path());
  EXPECT_EQ(rel_path("/elsewhere/x"), fs::path("/elsewhere/x"));
}

// ---- operations -------------------------------------------------------------------------------

TEST(SchematicLibraryOps, ImportNumbersClashesCountsSuccessesAndKeepsTheLastFailure) {
  Lib f;
  test::TempDir outside;
  const fs::path tree = outside.path() / "tree.schem";
  ASSERT_TRUE(io::schems::save_schematic_any(block_of("minecraft:oak_log"), tree));
  const fs::path rock = outside.path() / "rock.bp";
  ASSERT_TRUE(io::schems::save_schematic_any(block_of("minecraft:stone"), rock));
  f.schem("tree.schem");
  f.open();
  f.app->set_status("before");
  f.services->open_files_answer = {};
  f.app->import_schematics_to_library();
  EXPECT_EQ(f.app->status, "before") << "a cancelled dialog changes nothing";
  f.services->open_files_answer = {tree, outside.path() / "missing.schem", rock};
  f.app->import_schematics_to_library();
  EXPECT_EQ(f.app->status, "2 schematic(s) added to the library");
  EXPECT_EQ(f.listing(), (std::vector<std::string>{"rock.bp", "tree.schem", "tree (1).schem"}));
  f.services->open_files_answer = {outside.path() / "missing.schem"};
  f.app->import_schematics_to_library();
  EXPECT_EQ(f.app->status.rfind("Schematic error: ", 0), 0u) << f.app->status;
}

// A one-block MCEdit file, plain NBT: root "Schematic" { Short Width/Height/Length 1,
// String Materials "Alpha", ByteArray Blocks [1], ByteArray Data [0] }.
void write_mcedit(const fs::path& path) {
  std::string b;
  const auto name = [&](uint8_t tag, std::string_view n) {
    b += static_cast<char>(tag);
    b += static_cast<char>(n.size() >> 8);
    b += static_cast<char>(n.size() & 0xFF);
    b += n;
  };
  name(10, "Schematic");
  for (const char* axis : {"Width", "Height", "Length"}) {
    name(2, axis);
    b += std::string("\0\1", 2);
  }
  name(8, "Materials");
  b += std::string("\0\5Alpha", 7);
  for (const char* array : {"Blocks", "Data"}) {
    name(7, array);
    b += std::string("\0\0\0\1", 4);
    b += array[0] == 'B' ? '\1' : '\0';
  }
  b += '\0';
  std::ofstream(path, std::ios::binary) << b;
}

// A file the library cannot read is refused with the reader's reason, never counted as added
// and left unlisted.
TEST(SchematicLibraryOps, AnUnreadableFileIsRefusedNotAdded) {
  Lib f;
  test::TempDir outside;
  const fs::path old = outside.path() / "castle.schematic";
  write_mcedit(old);
  f.open();
  f.services->open_files_answer = {old};
  f.app->import_schematics_to_library();
  EXPECT_EQ(f.app->status.rfind("Schematic error: castle.schematic: MCEdit schematic (.schematic): it has no block "
                                "palette",
                                0),
            0u)
      << f.app->status;
  EXPECT_TRUE(f.listing().empty());
  EXPECT_FALSE(fs::exists(f.root / "castle.schematic"));
}

TEST(SchematicLibraryOps, CreatedFoldersAreNumberedAndTheNewOneIsRenamedAtOnce) {
  Lib f;
  f.open();
  LibraryDeps d = f.deps();
  create_folder(d);
  create_folder(d);
  EXPECT_EQ(f.listing(), (std::vector<std::string>{"New folder", "New folder (1)"}));
  ASSERT_TRUE(f.lib().rename);
  EXPECT_EQ(f.lib().rename->first, f.root / "New folder (1)");
  EXPECT_EQ(f.lib().rename->second, "New folder (1)");
  EXPECT_TRUE(f.lib().rename_focus);
}

TEST(SchematicLibraryOps, RenameTrimsKeepsTheExtensionAndRefusesEmptyNames) {
  Lib f;
  const fs::path tree = f.schem("tree.schem");
  f.open();
  f.lib().schems[tree] = nullptr;
  f.lib().thumbs[tree] = std::nullopt;
  f.lib().rename = std::pair{tree, std::string("x")};
  LibraryDeps d = f.deps();
  commit_rename(d, tree, "   ");
  EXPECT_FALSE(f.lib().rename);
  EXPECT_NE(f.app->status.find("le nom ne peut pas etre vide"), std::string::npos) << f.app->status;
  commit_rename(d, tree, "  oak  ");
  EXPECT_EQ(f.listing(), (std::vector<std::string>{"oak.schem"}));
  EXPECT_FALSE(f.lib().schems.contains(tree));
  EXPECT_FALSE(f.lib().thumbs.contains(tree));
}

TEST(SchematicLibraryOps, ConvertSkipsFilesAlreadyInTheFormatAndReportsTheCount) {
  Lib f;
  f.schem("a.schem");
  f.schem("b.bp");
  f.schem("c.litematic");
  f.open();
  LibraryDeps d = f.deps();
  convert(d, {f.index_of("a.schem"), f.index_of("b.bp")}, "schem");
  EXPECT_EQ(f.app->status, "Converted to .schem");
  const std::vector<std::string> names = f.listing();
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()),
            (std::set<std::string>{"a.schem", "b.bp", "b.schem", "c.litematic"}));
  convert(d, {f.index_of("a.schem"), f.index_of("c.litematic")}, "bp");
  EXPECT_EQ(f.app->status, "2 schematics converted to .bp");
  const Result<core::Schematic> back = io::schems::load_schematic_any(f.root / "c.bp");
  ASSERT_TRUE(back);
  EXPECT_EQ(back->palette.back(), "minecraft:stone");
}

TEST(SchematicLibraryOps, ConvertingNeverReplacesAFileOfTheSameName) {
  Lib f;
  f.schem("a.schem", "minecraft:oak_log");
  const fs::path own = f.schem("a.bp", "minecraft:gold_block");
  const Bytes before = file_bytes(own);
  f.open();
  LibraryDeps d = f.deps();
  convert(d, {f.index_of("a.schem")}, "bp");
  EXPECT_EQ(file_bytes(own), before) << "the user's own a.bp is left byte for byte";
  const Result<core::Schematic> made = io::schems::load_schematic_any(f.root / "a (1).bp");
  ASSERT_TRUE(made);
  EXPECT_EQ(made->palette.back(), "minecraft:oak_log");
  EXPECT_EQ(f.app->status, "Converted to .bp");
}

TEST(SchematicLibraryOps, AFailedConversionReportsItsError) {
  Lib f;
  write_bytes(f.root / "bad.schem", Bytes{1, 2, 3});
  f.open();
  f.app->set_status("before");
  LibraryDeps d = f.deps();
  convert(d, {0}, "bp");
  EXPECT_EQ(f.app->status.rfind("Schematic error: ", 0), 0u) << f.app->status;
  EXPECT_EQ(f.listing(), (std::vector<std::string>{"bad.schem"}));
}

TEST(SchematicLibraryOps, DeleteAsksWithTheCountThenRemovesFoldersWithTheirContent) {
  Lib f;
  f.schem("trees/oak.schem");
  const fs::path a = f.schem("a.schem"), b = f.schem("b.bp");
  f.open();
  const std::vector<fs::path> three = {f.root / "trees", a, b};
  EXPECT_EQ(delete_question(*f.app, three), "Permanently delete 3 schematics from the library?");
  EXPECT_EQ(delete_list(three), (std::vector<std::string>{"trees", "a.schem", "b.bp"}));
  EXPECT_EQ(delete_question(*f.app, {a}), "Permanently delete \"a.schem\" from the library?");
  EXPECT_TRUE(delete_list({a}).empty());
  f.lib().pending_delete = std::vector<fs::path>{f.root / "trees", a};
  f.lib().thumbs[a] = std::nullopt;
  f.lib().selected = 0;
  f.lib().multi = {0, 1};
  confirm_delete(f.deps());
  EXPECT_EQ(f.listing(), (std::vector<std::string>{"b.bp"}));
  EXPECT_FALSE(fs::exists(f.root / "trees"));
  EXPECT_FALSE(f.lib().pending_delete);
  EXPECT_FALSE(f.lib().selected);
  EXPECT_TRUE(f.lib().multi.empty());
  EXPECT_FALSE(f.lib().thumbs.contains(a));
}

TEST(SchematicLibraryOps, MovingIntoTheSameFolderKeepsFilesButRedoesTheirThumbnails) {
  Lib f;
  const fs::path a = f.schem("a.schem");
  fs::create_directories(f.root / "sub");
  f.open();
  f.lib().thumbs[a] = std::nullopt;
  LibraryDeps d = f.deps();
  move_entries(d, {a}, f.root);
  EXPECT_TRUE(fs::exists(a));
  EXPECT_FALSE(f.lib().thumbs.contains(a)) << "produced again on the next frame";
  move_entries(d, {a}, f.root / "sub");
  EXPECT_TRUE(fs::exists(f.root / "sub" / "a.schem"));
  EXPECT_EQ(f.listing(), (std::vector<std::string>{"sub"}));
  move_entries(d, {f.root / "sub"}, f.root / "sub");
  EXPECT_EQ(f.app->status.rfind("Schematic error: ", 0), 0u) << "a folder into itself: " << f.app->status;
}

TEST(SchematicLibraryOps, AddToLayerAppendsInTileOrderWithWeightOne) {
  Lib f;
  f.schem("a.schem", "minecraft:oak_log");
  f.schem("b.schem", "minecraft:birch_log");
  write_bytes(f.root / "c.schem", Bytes{9});
  core::TerrainProject& p = *f.app->project_mut();
  p.object_layers.push_back(core::ObjectLayer{});
  const size_t layer = p.object_layers.size() - 1;
  f.open(LibraryTarget{edit_target::Project{layer}});
  f.app->dirty = false;
  f.app->layers_changed = false;
  LibraryRequests req;
  req.add_to_layer = std::vector<size_t>{0, 1, 2, 17};
  carry_out(f.deps(), req);
  const std::vector<core::SchematicEntry>& got = f.app->project->object_layers[layer].schematics;
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0].name, "a");
  EXPECT_EQ(got[1].name, "b");
  EXPECT_EQ(got[0].weight, 1.0f);
  EXPECT_EQ(got[0].trunk_variation.max_extra, 3);
  EXPECT_FALSE(got[0].trunk_variation.enabled);
  ASSERT_NE(got[1].schematic, nullptr);
  EXPECT_EQ(got[1].schematic->palette[0], "minecraft:birch_log");
  EXPECT_EQ(got[2].schematic, nullptr) << "an unreadable file is added without a schematic";
  EXPECT_EQ(got[2].source_path, (f.root / "c.schem").string());
  EXPECT_TRUE(f.app->dirty);
  EXPECT_TRUE(f.app->layers_changed);
  // A target that no longer exists adds nothing.
  f.lib().target = edit_target::Project{layer + 5};
  LibraryRequests more;
  more.add_to_layer = std::vector<size_t>{0};
  carry_out(f.deps(), more);
  EXPECT_EQ(f.app->project->object_layers[layer].schematics.size(), 3u);
}

TEST(SchematicLibraryOps, PlacingReusesAnEntryOfTheSamePathAndClosesTheWindow) {
  Lib f;
  const fs::path a = f.schem("a.schem");
  f.schem("b.schem");
  f.open();
  f.app->tools.library_for_placing = true;
  core::TerrainProject& p = *f.app->project_mut();
  p.placed_schematics.clear();
  core::SchematicEntry known;
  known.name = "known";
  known.source_path = a.string();
  p.placed_schematics.push_back(known);
  EXPECT_TRUE(place(f.deps(), f.index_of("a.schem")));
  EXPECT_EQ(f.chosen, 0u);
  EXPECT_EQ(f.app->project->placed_schematics.size(), 1u);
  EXPECT_FALSE(f.lib().open);
  EXPECT_FALSE(f.app->tools.library_for_placing);
  f.open();
  EXPECT_TRUE(place(f.deps(), f.index_of("b.schem")));
  EXPECT_EQ(f.chosen, 1u);
  ASSERT_EQ(f.app->project->placed_schematics.size(), 2u);
  EXPECT_EQ(f.app->project->placed_schematics[1].name, "b");
}

TEST(SchematicLibraryOps, EnterWhilePickingChoosesTheToolsSchematic) {
  Lib f;
  use_glfw_key_codes(f.gui.io());
  f.schem("a.schem");
  f.app->tools.place_schematic.reset();
  f.app->select_tool(tool_number(Tool::PlaceObject));
  EXPECT_TRUE(f.lib().open) << "the tool without a schematic opens the window";
  EXPECT_TRUE(f.app->tools.library_for_placing);
  f.frame();
  f.lib().selected = f.index_of("a.schem");
  const int enter = ImGui::GetKeyIndex(ImGuiKey_Enter);
  f.gui.io().KeysDown[enter] = true;
  f.frame();
  f.gui.io().KeysDown[enter] = false;
  f.frame();
  ASSERT_TRUE(f.app->tools.place_schematic);
  const core::SchematicEntry& chosen = f.app->project->placed_schematics.at(*f.app->tools.place_schematic);
  EXPECT_EQ(chosen.source_path, (f.root / "a.schem").string());
  EXPECT_EQ(f.app->tools.tool, Tool::PlaceObject);
  EXPECT_FALSE(f.lib().open);
}

TEST(SchematicLibraryOps, NavigationTakesPrecedenceOverAHistoryStep) {
  Lib f;
  fs::create_directories(f.root / "a");
  fs::create_directories(f.root / "b");
  f.open();
  f.app->library_navigate("a");
  LibraryRequests req;
  req.navigate = fs::path("b");
  req.history_step = HistoryStep::Back;
  req.select = std::optional<size_t>(0);
  carry_out(f.deps(), req);
  EXPECT_EQ(f.lib().dir, fs::path("b"));
  EXPECT_FALSE(f.lib().selected) << "select runs first, then navigation clears it";
}

// ---- thumbnails ---------------------------------------------------------------------------------

TEST(SchematicLibraryThumbs, TenFilesFillInOverThreeFramesAndFailuresAreNotRetried) {
  Lib f;
  for (int i = 0; i < 10; ++i) f.schem("s" + std::to_string(i) + ".schem");
  fs::create_directories(f.root / "folder");
  f.open();
  f.lib().search = "s1";  // hidden files are produced too
  int repaints = 0;
  std::vector<size_t> keys;
  for (int frame = 0; frame < 4; ++frame) {
    ensure_library_thumbnails(f.lib(), {}, &f.gui.textures(), [&] { ++repaints; });
    keys.push_back(f.lib().thumbs.size());
  }
  EXPECT_EQ(keys, (std::vector<size_t>{4, 8, 10, 10}));
  EXPECT_EQ(repaints, 2) << "a repaint only while files remain";
  for (const auto& [path, tex] : f.lib().thumbs) EXPECT_FALSE(tex) << "no GPU: blank " << path;
  f.app->refresh_library();
  ensure_library_thumbnails(f.lib(), {}, &f.gui.textures(), {});
  EXPECT_EQ(f.lib().thumbs.size(), 10u) << "a rescan does not retry";
}

TEST(SchematicLibraryThumbs, EmbeddedPicturesAreShrunkFlippedOrRefused) {
  Lib f;
  const core::Schematic stone = block_of("minecraft:stone");
  const auto bp = [&](const std::string& name, std::optional<Bytes> png) {
    const fs::path p = f.root / name;
    EXPECT_TRUE(io::schems::save_blueprint_with_thumbnail(
        stone, p, png ? std::optional<ByteSpan>(*png) : std::nullopt));
    return p;
  };
  // Stored bottom row first, as blueprints keep them.
  const Bytes wide = ramp(1024, 512);
  const fs::path big = bp("big.bp", encode_rgba_png(1024, 512, io::schems::flip_rgba_rows(1024, 512, wide)));
  const fs::path small = bp("small.bp", encode_rgba_png(16, 16, ramp(16, 16)));
  const fs::path none = bp("none.bp", std::nullopt);
  const fs::path huge = bp("huge.bp", png_declaring(100000, 100000));
  std::optional<core::image::Rgba8Image> pic = embedded_picture(big);
  ASSERT_TRUE(pic);
  EXPECT_EQ(pic->width, 512u);
  EXPECT_EQ(pic->height, 256u);
  // Top rows come first again: green (the source row) grows downwards.
  EXPECT_LT(pic->pixels[1], pic->pixels[(size_t{255} * 512) * 4 + 1]);
  EXPECT_FALSE(embedded_picture(small)) << "under 32 pixels";
  EXPECT_FALSE(embedded_picture(none)) << "the placeholder is 16 x 16";
  EXPECT_FALSE(embedded_picture(huge)) << "a declared size past the bound is refused";
  io::image::DecodeLimits limits;
  limits.max_pixels = kEmbeddedMaxPixels;
  const Result<core::image::Rgba8Image> refused = io::image::decode_rgba8(png_declaring(100000, 100000), limits);
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().to_string().find("exceed the limit"), std::string::npos)
      << "refused by its header, before any pixel is allocated: " << refused.error().to_string();
  test::KeepingStore store;
  f.open();
  ensure_library_thumbnails(f.lib(), {}, &store, {});
  ASSERT_TRUE(f.lib().thumbs.at(big));
  EXPECT_EQ(f.lib().thumbs.at(big)->width, 512u);
  EXPECT_EQ(f.lib().thumbs.at(big)->height, 256u);
  for (const fs::path& p : {small, none, huge}) EXPECT_FALSE(f.lib().thumbs.at(p)) << "no GPU to render " << p;
}

TEST(SchematicLibraryThumbs, ATruncatedSchematicShowsABlankTileAndUnreadableDetails) {
  Lib f;
  const fs::path good = f.schem("good.schem");
  Bytes bytes = file_bytes(good);
  bytes.resize(bytes.size() / 2);
  write_bytes(f.root / "cut.schem", bytes);
  f.open();
  f.lib().selected = f.index_of("cut.schem");
  f.frame();
  EXPECT_TRUE(f.lib().thumbs.contains(f.root / "cut.schem"));
  EXPECT_FALSE(f.lib().thumbs.at(f.root / "cut.schem"));
  ASSERT_TRUE(f.lib().schems.contains(f.root / "cut.schem"));
  EXPECT_EQ(f.lib().schems.at(f.root / "cut.schem"), nullptr);
  EXPECT_TRUE(widgets::find_named("Unreadable file"));
}

TEST(SchematicLibraryThumbs, EncodingRefusesSizesThatDoNotMatchTheBytes) {
  EXPECT_FALSE(encode_rgba_png(2, 2, Bytes(15)));
  EXPECT_FALSE(encode_rgba_png(0, 2, Bytes{}));
  const std::optional<Bytes> png = encode_rgba_png(3, 2, ramp(3, 2));
  ASSERT_TRUE(png);
  const Result<core::image::Rgba8Image> back = io::image::decode_rgba8(*png);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->pixels, ramp(3, 2));
  EXPECT_FALSE(render_schem_thumbnail_png({}, block_of("minecraft:stone"))) << "no renderer";
}

// ---- on a surfaceless GPU -----------------------------------------------------------------------

struct GpuLib {
  GpuLib() : device(test::open_test_device()) {
    render::gpu_error::reset_for_tests();
    if (device) f.emplace(render::render_state_of(*device));
  }
  ~GpuLib() {
    f.reset();
    render::gpu_error::reset_for_tests();
  }
  Result<render::gpu::Device> device;
  std::optional<Lib> f;
};

TEST(SchematicLibraryGpu, AStoneTileIsNotBlankAndAConvertedBlueprintKeepsItsRowsInOrder) {
  GpuLib g;
  ASSERT_TRUE(g.device) << g.device.error().to_string();
  Lib& f = *g.f;
  const fs::path stone = f.schem("stone.schem");
  f.open();
  LibraryDeps d = f.deps();
  test::KeepingStore store;
  d.textures = &store;
  d.gpu = ThumbGpu{&*f.app->render_state, &*f.app->previews.snapshot};
  ensure_library_thumbnails(f.lib(), d.gpu, &store, {});
  ASSERT_TRUE(f.lib().thumbs.at(stone));
  const std::vector<uint8_t>& px = store.pixels.at(f.lib().thumbs.at(stone)->id);
  size_t drawn = 0;
  for (size_t i = 3; i < px.size(); i += 4) drawn += px[i] > 0 ? 1 : 0;
  EXPECT_GT(drawn, px.size() / 4 / 20) << "the stone covers part of the tile";

  convert(d, {f.index_of("stone.schem")}, "bp");
  const std::optional<Bytes> png = io::schems::read_thumbnail_bytes(file_bytes(f.root / "stone.bp"));
  ASSERT_TRUE(png);
  const Result<core::image::Rgba8Image> stored = io::image::decode_rgba8(*png);
  ASSERT_TRUE(stored);
  const render::BillboardSnapshotJob job = render::billboard::snapshot_job(block_of("minecraft:stone"));
  const Result<render::Thumbnail> shot =
      f.app->previews.snapshot->render_thumbnail(f.app->render_state->device, f.app->render_state->queue, job);
  ASSERT_TRUE(shot);
  ASSERT_EQ(stored->width, shot->width);
  EXPECT_EQ(io::schems::flip_rgba_rows(stored->width, stored->height, stored->pixels), shot->rgba)
      << "stored bottom row first, read back top row first";
  const std::optional<core::image::Rgba8Image> shown = embedded_picture(f.root / "stone.bp");
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->pixels, shot->rgba) << "the tile shows the picture upright";
}

// ---- the window in frames ---------------------------------------------------------------------

TEST(SchematicLibraryWindow, DrawsTheEmptyAndNoMatchTextsAndClosesAfterAPlace) {
  Lib f;
  f.open();
  f.frame();
  EXPECT_TRUE(widgets::find_named("No schematics in this folder"));
  for (int i = 0; i < 7; ++i) f.schem("s" + std::to_string(i) + ".schem");
  f.app->refresh_library();
  f.lib().search = "zzz";
  f.frame();
  f.frame();
  EXPECT_EQ(f.lib().thumbs.size(), 7u) << "hidden files got their thumbnails in two frames";
  EXPECT_TRUE(widgets::find_named("library_search"));
  EXPECT_TRUE(widgets::find_named("0 out of 7 elements match this filter"));
  f.lib().open = false;
  f.lib().pending_delete = std::vector<fs::path>{f.root / "s0.schem"};
  f.frame();
  EXPECT_TRUE(fs::exists(f.root / "s0.schem")) << "nothing of a closed window runs";
}

}  // namespace
}  // namespace quarrend::app::schematic_library
