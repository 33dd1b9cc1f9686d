// The asset and placed-object tools through the dispatcher, with real library files under the
// fixture's data folder: the path rule, the word filter, the schematic library listing, object
// layers' schematic lists, placed objects with their undo steps, and the layer library.
#include "mcp/app/assets.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/quarrend_app.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/platform/app_dirs.hpp"
#include "io/import/schematic/load_any.hpp"
#include "support/app_fixture.hpp"
#include "support/placed_schematic.hpp"
#include "support/tool_calls.hpp"

namespace quarrend::app {
namespace {

namespace fs = std::filesystem;
using core::json::Array;
using core::json::Value;
using test::at;
using test::error_of;
using test::json;
using test::json_of;
using test::run;
using test::text_at;

constexpr std::string_view kOutside = "Path is outside the library.";

std::vector<std::string> strings(const Value& v) {
  std::vector<std::string> out;
  if (v.is_array()) {
    for (const Value& s : v.as_array()) out.push_back(s.as_string());
  }
  return out;
}

// A small project and a schematic library holding trees/Big_Oak_Tree.schem, trees/Oak.schem,
// trees/broken.schem (not a schematic), rock.schem and the empty folder empty/.
struct Library {
  test::AppFixture f;
  fs::path root;
  Library() {
    EXPECT_EQ(error_of(run(*f.app, "project_new", R"({"width": 16, "height": 12})")), "<success>");
    root = *core::app_dirs::schematics_dir();
    fs::create_directories(root / "trees");
    fs::create_directories(root / "empty");
    for (const char* name : {"trees/Big_Oak_Tree.schem", "trees/Oak.schem", "rock.schem"}) {
      EXPECT_TRUE(io::schems::save_schematic_any(*test::red_under_blue(), root / name)) << name;
    }
    std::ofstream(root / "trees/broken.schem") << "not a schematic";
  }
  McpReply call(const std::string& tool, std::string_view args = "{}") { return run(*f.app, tool, args); }
  core::TerrainProject& project() { return *f.app->project_mut(); }
};

// ---- helpers ----------------------------------------------------------------------------------------

TEST(AssetPaths, OnlyPlainNamesStayInsideTheLibrary) {
  test::TempDir data;
  test::ScopedEnv xdg{"XDG_DATA_HOME", data.path().string()};
  const fs::path root = data.path() / "Quarrend" / "schematics";
  struct Case {
    const char* relative;
    std::optional<fs::path> full;
  };
  const Case cases[] = {
      {"", root},
      {"trees/oak.schem", root / "trees/oak.schem"},
      {"trees/", root / "trees/"},
      {"..", std::nullopt},
      {"../x", std::nullopt},
      {"trees/../../x", std::nullopt},
      {"trees/../rock", std::nullopt},
      {"./rock", std::nullopt},
      {"/etc/passwd", std::nullopt},
  };
  for (const Case& c : cases) {
    Result<fs::path> full = mcp::assets::library_path(c.relative);
    Result<fs::path> inside = mcp::assets::inside_library(c.relative);
    ASSERT_EQ(full.has_value(), c.full.has_value()) << c.relative;
    EXPECT_EQ(inside.has_value(), c.full.has_value()) << c.relative;
    if (c.full) {
      EXPECT_EQ(*full, *c.full) << c.relative;
    } else {
      EXPECT_EQ(full.error().to_string(), kOutside) << c.relative;
      EXPECT_EQ(inside.error().to_string(), kOutside) << c.relative;
    }
  }
}

TEST(AssetWords, FilterWordsArePrefixesOfTheNamesWords) {
  EXPECT_EQ(mcp::assets::filter_words(json(R"({"filter": "Big-oak_TREE"})")),
            (std::vector<std::string>{"big", "oak", "tree"}));
  EXPECT_EQ(mcp::assets::filter_words(json(R"({"filter": "  Éra--2 "})")), (std::vector<std::string>{"éra", "2"}));
  EXPECT_TRUE(mcp::assets::filter_words(json(R"({"filter": 3})")).empty());
  EXPECT_TRUE(mcp::assets::filter_words(json("{}")).empty());
  struct Case {
    const char* name;
    std::vector<std::string> words;
    bool matches;
  };
  const Case cases[] = {
      {"Big_Oak_Tree", {"oa", "tr"}, true},   {"Oak", {"oa", "tr"}, false},   {"Oak", {}, true},
      {"Big_Oak_Tree", {"oak", "tre"}, true}, {"oak", {"oak", "tre"}, false}, {"Big_Oak_Tree", {"ak"}, false},
      {"ÉRABLE rouge", {"éra"}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(mcp::assets::matches_words(c.name, c.words), c.matches) << c.name;
}

TEST(AssetIds, AnImportedLayerGetsTheNextIdOfItsKind) {
  core::ProjectDefinitions p;
  p.materials.resize(3);
  p.ground_covers.resize(3);
  EXPECT_EQ(mcp::assets::next_layer_id(p, core::ExportedLayer{core::Material{}}), 3u);
  EXPECT_EQ(mcp::assets::next_layer_id(p, core::ExportedLayer{core::GroundCover{}}), 4u);
  EXPECT_EQ(mcp::assets::next_layer_id(p, core::ExportedLayer{core::ObjectLayer{}}), 1u);
}

TEST(AssetLoad, ErrorsNameTheirCause) {
  Library l;
  const std::string missing = mcp::assets::load_schematic(l.root / "nothing.schem").error().to_string();
  EXPECT_EQ(missing.rfind("Cannot read: ", 0), 0u) << missing;
  const std::string broken = mcp::assets::load_schematic(l.root / "trees/broken.schem").error().to_string();
  EXPECT_EQ(broken.rfind("Cannot read schematic: ", 0), 0u) << broken;
  Result<core::Schematic> read = mcp::assets::load_schematic(l.root / "rock.schem");
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(*read, *test::red_under_blue());
}

// ---- schematics_library -----------------------------------------------------------------------------

TEST(SchematicsLibrary, ListsFoldersAndPagesOfMatchingSchematics) {
  Library l;
  const Value top = json_of(l.call("schematics_library"));
  EXPECT_EQ(at(top, "folders"), json(R"([{"children": 0, "path": "empty"}, {"children": 3, "path": "trees"}])"));
  EXPECT_EQ(strings(at(top, "schematics")), std::vector<std::string>{"rock.schem"});
  struct Case {
    const char* args;
    std::vector<std::string> schematics;
    int64_t total, page, pages;
  };
  const Case cases[] = {
      {R"({"folder": "trees"})", {"trees/Big_Oak_Tree.schem", "trees/broken.schem", "trees/Oak.schem"}, 3, 1, 1},
      {R"({"folder": "trees", "page_size": 0, "page": 2})", {"trees/broken.schem"}, 3, 2, 3},
      {R"({"folder": "trees", "page": 99})", {}, 3, 99, 1},
      {R"({"folder": "trees", "filter": "oa tr"})", {"trees/Big_Oak_Tree.schem"}, 1, 1, 1},
      {R"({"folder": "trees", "filter": "pine"})", {}, 0, 1, 1},
      {R"({"folder": "no such folder"})", {}, 0, 1, 1},
  };
  for (const Case& c : cases) {
    const Value page = json_of(l.call("schematics_library", c.args));
    EXPECT_EQ(strings(at(page, "schematics")), c.schematics) << c.args;
    EXPECT_EQ(at(page, "total").as_i64(), c.total) << c.args;
    EXPECT_EQ(at(page, "page").as_i64(), c.page) << c.args;
    EXPECT_EQ(at(page, "pages").as_i64(), c.pages) << c.args;
  }
  for (const char* folder : {"..", "../Quarrend", "/", "/tmp", "trees/../.."}) {
    const std::string args = R"({"folder": ")" + std::string(folder) + R"("})";
    EXPECT_EQ(error_of(l.call("schematics_library", args)), kOutside) << folder;
  }
}

// ---- layer_add_schematic / layer_remove_schematic ---------------------------------------------------

TEST(LayerSchematics, AddsFilesOrMatchingFolderEntriesAndRemovesByIndex) {
  Library l;
  l.project().object_layers.push_back(core::ObjectLayer{"trees", {0, 90, 0}, 0.5f, false, {}});
  const std::string id = std::to_string(l.project().object_layers.size());
  const auto& list = l.project().object_layers.back().schematics;
  struct Refusal {
    std::string args;
    std::string error;
  };
  const Refusal refusals[] = {
      {R"({"path": "rock.schem"})", "Missing field 'layer_id' (object layer, 1-based)."},
      {R"({"layer_id": 0, "path": "rock.schem"})", "'layer_id' must be at least 1, got 0."},
      {R"({"layer_id": )" + id + "}", "Missing field 'path' (see schematics_library)."},
      {R"({"layer_id": )" + id + R"(, "path": ""})",
       "Missing field 'path' (see schematics_library).\nArguments not taken as given:\n- 'path': an empty text names no file; treated as missing"},
      {R"({"layer_id": )" + id + R"(, "path": "../rock.schem"})", std::string(kOutside)},
      {R"({"layer_id": )" + id + R"(, "path": "trees", "filter": "pine"})", "No schematic matches in this folder."},
      {R"({"layer_id": 99, "path": "rock.schem"})", "Object layer 99 not found."},
      {R"({"layer_id": )" + id + R"(, "path": "remove_schematic"})", "<prefix>Cannot read: "},
      {R"({"layer_id": )" + id + R"(, "path": "trees"})", "<prefix>Cannot read schematic: "},
      {R"({"layer_id": )" + id + R"(, "index": 0})", "<remove>Schematic index out of range."},
      {R"({"layer_id": )" + id + "}", "<remove>Fields 'layer_id' and 'index' are required."},
      {R"({"layer_id": )" + id + R"(, "index": -1})", "<remove>'index' must be at least 0, got -1."},
  };
  for (const Refusal& r : refusals) {
    const bool remove = r.error.starts_with("<remove>");
    const std::string got = error_of(l.call(remove ? "layer_remove_schematic" : "layer_add_schematic", r.args));
    if (r.error.starts_with("<prefix>")) {
      EXPECT_EQ(got.rfind(r.error.substr(8), 0), 0u) << r.args << ": " << got;
    } else {
      EXPECT_EQ(got, remove ? r.error.substr(8) : r.error) << r.args;
    }
    EXPECT_TRUE(list.empty()) << r.args << ": a refusal adds nothing";
  }
  EXPECT_FALSE(l.f.app->layers_changed);

  EXPECT_EQ(text_at(l.call("layer_add_schematic", R"({"layer_id": )" + id + R"(, "path": "rock.schem", "weight": -2})")),
            "'rock' added to layer " + id + "; 1 schematic(s) in total.");
  EXPECT_EQ(text_at(l.call("layer_add_schematic", R"({"layer_id": )" + id + R"(, "path": "trees", "filter": "oak", "weight": 2.5})")),
            "2 schematics added to layer " + id + "; 3 in total.");
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].weight, 0.0f);
  EXPECT_EQ(list[1].name, "Big_Oak_Tree");
  EXPECT_EQ(list[1].source_path, (l.root / "trees/Big_Oak_Tree.schem").string());
  EXPECT_EQ(list[2].weight, 2.5f);
  EXPECT_EQ(list[2].trunk_variation, (core::TrunkVariation{false, 3}));
  EXPECT_TRUE(list[2].schematic);
  EXPECT_TRUE(l.f.app->layers_changed);
  EXPECT_TRUE(l.f.app->dirty);
  EXPECT_EQ(text_at(l.call("layer_remove_schematic", R"({"layer_id": )" + id + R"(, "index": 1})")),
            "'Big_Oak_Tree' removed from layer " + id + ".");
  EXPECT_EQ(list[1].name, "Oak");
}

// ---- placed objects -----------------------------------------------------------------------------------

TEST(ObjectPlace, ChecksItsArgumentsBeforeReadingAnyFile) {
  Library l;
  struct Case {
    const char* args;
    std::string error;
  };
  const Case cases[] = {
      {R"({"x": 1, "z": 1})", "Missing field 'path' (see schematics_library)."},
      {R"({"path": "rock.schem", "x": 16, "z": 0})", "Coordinates are outside the map: (16, 0) is not within x 0..15, z 0..11."},
      {R"({"path": "rock.schem", "x": 0, "z": 12})", "Coordinates are outside the map: (0, 12) is not within x 0..15, z 0..11."},
      {R"({"path": "rock.schem", "x": -1, "z": 0})", "Coordinates are outside the map: (-1, 0) is not within x 0..15, z 0..11."},
      {R"({"path": "rock.schem", "x": 1.0, "z": 0})",
       "Coordinates are outside the map: 'x' and 'z' (the cell) are required.\nArguments not taken as given:\n- 'x': expected an integer, got a number with a fraction; treated as missing"},
      {R"({"path": "rock.schem", "z": 0})", "Coordinates are outside the map: 'x' and 'z' (the cell) are required."},
      {R"({"path": "../schematics/rock.schem", "x": 0, "z": 0})", std::string(kOutside)},
      {R"({"path": "/etc/hostname", "x": 0, "z": 0})", std::string(kOutside)},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(l.call("object_place", c.args)), c.error) << c.args;
  EXPECT_TRUE(l.project().placed_schematics.empty());
  EXPECT_EQ(l.f.app->undo.undo_count(), 0u);
}

TEST(ObjectPlace, TheSameFileTwiceGivesOneSchematicAndTwoObjectsTurnedModuloFour) {
  Library l;
  EXPECT_EQ(text_at(l.call("object_place", R"({"path": "rock.schem", "x": 15, "z": 11, "rotation": 5, "y_offset": -3})")),
            "Object placed at (15, 11), index 0.");
  EXPECT_EQ(text_at(l.call("object_place", R"({"path": "rock.schem", "x": 2, "z": 3, "rotation": -1})")),
            "Object placed at (2, 3), index 1.");
  ASSERT_EQ(l.project().placed_schematics.size(), 1u);
  EXPECT_EQ(l.project().placed_schematics[0].name, "rock");
  EXPECT_EQ(l.project().placed_schematics[0].weight, 1.0f);
  EXPECT_EQ(l.project().placed_objects,
            (std::vector<core::PlacedObject>{{0, 15, 11, -3, 1}, {0, 2, 3, 0, 3}}));
  EXPECT_TRUE(l.f.app->layers_changed);
  EXPECT_EQ(json_of(l.call("object_list")),
            json(R"({"count": 2, "objects": [
              {"index": 0, "rotation": 1, "schematic": "rock", "x": 15, "y_offset": -3, "z": 11},
              {"index": 1, "rotation": 3, "schematic": "rock", "x": 2, "y_offset": 0, "z": 3}]})"));
  l.project().placed_objects[1].schem_idx = 7;
  EXPECT_TRUE(at(at(json_of(l.call("object_list")), "objects").as_array()[1], "schematic").is_null());
}

TEST(ObjectRemove, RefusesBadIndicesAndClearsTheSelection) {
  Library l;
  ASSERT_EQ(error_of(l.call("object_place", R"({"path": "rock.schem", "x": 1, "z": 1})")), "<success>");
  ASSERT_EQ(error_of(l.call("object_place", R"({"path": "trees/Oak.schem", "x": 2, "z": 2})")), "<success>");
  EXPECT_EQ(error_of(l.call("object_remove", R"({"index": -1})")), "Missing field 'index'.");
  EXPECT_EQ(error_of(l.call("object_remove", R"({"index": "0"})")),
            "Missing field 'index'.\nArguments not taken as given:\n- 'index': expected an integer, got a string; treated as missing");
  EXPECT_EQ(error_of(l.call("object_remove", R"({"index": 2})")), "Index out of range.");
  l.f.app->tools.placed_selected = 1;
  EXPECT_EQ(text_at(l.call("object_remove", R"({"index": 0})")), "Object 0 removed.");
  EXPECT_FALSE(l.f.app->tools.placed_selected.has_value());
  ASSERT_EQ(l.project().placed_objects.size(), 1u);
  EXPECT_EQ(l.project().placed_objects[0].x, 2);
  EXPECT_EQ(l.project().placed_schematics.size(), 2u) << "the schematic list stays";
}

TEST(PlacedObjectUndo, PlaceAndRemoveAreOneLabelledStepEachThatUndoAndRedoRestore) {
  Library l;
  const McpReply placed = l.call("object_place", R"({"path": "rock.schem", "x": 4, "z": 5})");
  ASSERT_EQ(l.f.app->undo.undo_count(), 1u);
  EXPECT_EQ(l.f.app->agent_calls.mcp_step_labels.at(*l.f.app->undo.last_id()), "object_place: " + text_at(placed));
  const std::vector<core::PlacedObject> one = l.project().placed_objects;
  ASSERT_EQ(error_of(l.call("object_remove", R"({"index": 0})")), "<success>");
  ASSERT_EQ(l.f.app->undo.undo_count(), 2u);
  EXPECT_EQ(l.f.app->agent_calls.mcp_step_labels.at(*l.f.app->undo.last_id()), "object_remove: Object 0 removed.");

  struct Step {
    bool forward;
    size_t objects;
  };
  const Step steps[] = {{false, 1}, {false, 0}, {true, 1}, {true, 0}};
  for (const Step& s : steps) {
    const uint64_t revision = l.project().placed_revision;
    l.f.app->history_step(s.forward);
    EXPECT_EQ(l.project().placed_objects.size(), s.objects);
    if (s.objects == 1) {
      EXPECT_EQ(l.project().placed_objects, one);
    }
    EXPECT_GT(l.project().placed_revision, revision);
  }
}

// ---- layer_library ------------------------------------------------------------------------------------

TEST(LayerLibrary, SavesListsAndImportsLayersByPathOrName) {
  Library l;
  core::TerrainProject& p = l.project();
  ASSERT_FALSE(p.ground_covers.empty());
  const std::string name = p.ground_covers[0].name;
  EXPECT_EQ(error_of(l.call("layer_library", R"({"action": "drop"})")), "Unknown action: drop (list, import or save)");
  EXPECT_EQ(error_of(l.call("layer_library", R"({"action": "save", "kind": "cover", "id": 0})")), "Id out of range.");
  EXPECT_EQ(error_of(l.call("layer_library", R"({"action": "save", "kind": "cover", "id": 1, "folder": "../up"})")),
            kOutside);
  const std::string saved = text_at(l.call("layer_library", R"({"action": "save", "kind": "cover", "id": 1, "folder": "mine"})"));
  EXPECT_EQ(saved.rfind("Layer '" + name + "' saved: mine/", 0), 0u) << saved;
  const std::string rel = saved.substr(saved.find("mine/"));
  const Value listed = json_of(l.call("layer_library"));
  EXPECT_EQ(at(listed, "count").as_i64(), 1);
  EXPECT_EQ(at(listed, "entries"), json(R"([{"kind": "GroundCover", "name": ")" + name + R"(", "path": ")" + rel + R"("}])"));

  struct Refusal {
    std::string args;
    std::string error;
  };
  const Refusal refusals[] = {
      {R"({"action": "import"})", "Missing field 'path' or 'name'."},
      {R"({"action": "import", "path": "../layers/)" + rel + R"("})", std::string(kOutside)},
      {R"({"action": "import", "path": "/)" + rel + R"("})", std::string(kOutside)},
      {R"({"action": "import", "name": "nobody"})", "Layer 'nobody' is not in the library."},
  };
  for (const Refusal& r : refusals) EXPECT_EQ(error_of(l.call("layer_library", r.args)), r.error) << r.args;

  const size_t covers = p.ground_covers.size();
  const std::string by_path = R"({"action": "import", "path": ")" + rel + R"("})";
  EXPECT_EQ(text_at(l.call("layer_library", by_path)), "Layer '" + name + "' is already in the project: cover 1.");
  EXPECT_EQ(text_at(l.call("layer_library", R"({"action": "import", "name": ")" + name + R"("})")),
            "Layer '" + name + "' is already in the project: cover 1.");
  EXPECT_EQ(p.ground_covers.size(), covers);
  EXPECT_FALSE(l.f.app->dirty);

  // The project's layer of that name now differs from the library's.
  p.ground_covers[0].thickness = 7;
  EXPECT_EQ(error_of(l.call("layer_library", by_path)),
            "A different layer '" + name + "' is already in the project (cover 1): pass on_conflict 'replace' or 'copy'.");
  EXPECT_EQ(p.ground_covers[0].thickness, 7);
  EXPECT_EQ(text_at(l.call("layer_library", by_path.substr(0, by_path.size() - 1) + R"(, "on_conflict": "replace"})")),
            "Layer '" + name + "' replaced in the project: cover 1.");
  EXPECT_NE(p.ground_covers[0].thickness, 7);
  EXPECT_TRUE(l.f.app->dirty);
  p.ground_covers[0].thickness = 7;
  EXPECT_EQ(text_at(l.call("layer_library", by_path.substr(0, by_path.size() - 1) + R"(, "on_conflict": "anything"})")),
            "Layer '" + name + "' imported into the project: cover " + std::to_string(covers + 1) + ".");
  EXPECT_EQ(p.ground_covers.size(), covers + 1);

  // A second file of the same name makes the name ambiguous.
  ASSERT_EQ(error_of(l.call("layer_library", R"({"action": "save", "kind": "cover", "id": 1})")), "<success>");
  const std::string several = error_of(l.call("layer_library", R"({"action": "import", "name": ")" + name + R"("})"));
  EXPECT_EQ(several.rfind("Several layers named '" + name + "': pick a 'path' among ", 0), 0u) << several;
}

}  // namespace
}  // namespace quarrend::app
