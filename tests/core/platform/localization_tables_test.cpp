// The built-in translation tables: each is its file in data/translations, byte for byte, and
// every table there is built in; the English table keeps its layout of sections and counts; the
// four tables hold the same keys, every translation keeps its English text's placeholders, no
// text is empty and a translation repeats its English text only where that was reviewed.
//
// Index: files · the English layout · the same keys · placeholders · empty and untranslated
// texts · the disk-full text.
#include "core/platform/localization_tables.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/platform/localization.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::core::localization {
namespace {

// The build supplies QUARREND_SOURCE_DATA as the data folder. The file tests read the translation
// files from there, so they compare the compiled tables with what is on disk now.
const std::filesystem::path kFolder = std::filesystem::path(QUARREND_SOURCE_DATA) / "translations";

// ---- files ---------------------------------------------------------------------------------------

TEST(LocalizationTables, EachBuiltInTableIsItsFileInData) {
  for (const BuiltinTable& t : kBuiltinTables) {
    const std::string file = test::read_file(kFolder / (std::string(t.code) + ".toml"));
    // Stops at an empty text, because an empty table would otherwise equal an empty file and pass.
    ASSERT_FALSE(file.empty()) << t.code;
    // A plain string comparison, so a changed comment, line ending or final newline in the .toml
    // file fails it even when the parsed entries would be the same.
    EXPECT_EQ(t.toml, file) << t.code;
  }
}

// The opposite direction of the test before it: that one goes from the built-in tables to their
// files, this one from the folder back to the tables. A .toml file added to the folder without a
// built-in table shows up here.
TEST(LocalizationTables, EveryTableInDataIsBuiltIn) {
  std::vector<std::string> built_in;
  for (const BuiltinTable& t : kBuiltinTables) built_in.push_back(std::string(t.code) + ".toml");
  // Vectors are compared element by element, so the names are sorted first and the order of
  // kBuiltinTables does not matter. A code built in twice would still fail, as a folder holds a
  // name once.
  std::sort(built_in.begin(), built_in.end());
  EXPECT_EQ(built_in, test::file_names(kFolder, ".toml"));
}

// ---- the English layout ----------------------------------------------------------------------

// The English table's layout, the list translators work from: every section, in the order the
// list gives them, with the number of texts it holds.
struct SectionCount {
  // The dotted prefix of the keys as section_of returns it, so a nested section such as "node.op"
  // has its own row and its texts are not counted under "node".
  std::string_view section;
  size_t keys;
};
// LayoutListsEachSectionOnce fixes the number of rows and the sum of the counts as literals, so a
// change here has to be matched there. A text that goes into kAddedKeys leaves both totals alone.
constexpr SectionCount kLayout[] = {
    {"general", 4},           {"dialog_unsaved", 5},       {"dialog_load", 1},
    {"status", 58},           {"menu", 54},                {"tab", 11},
    {"scripts", 13},          {"script_editor", 7},        {"dock", 3},
    {"tool", 29},             {"tool_name", 21},           {"tool_desc", 21},
    {"overlay", 3},           {"path", 22},                {"river", 2},
    {"curve", 3},             {"symmetry", 2},             {"ruler", 1},
    {"select_shape", 6},      {"annotation_shape", 7},     {"render", 51},
    {"layer", 49},            {"smooth_cfg", 6},           {"layer_delete", 6},
    {"layer_clear", 7},       {"layer_editor", 38},        {"library", 22},
    {"model_import", 17},     {"preview", 6},              {"block_props", 16},
    {"brush", 1},             {"brush_settings", 8},       {"constraints", 33},
    {"info", 13},             {"world", 6},                {"view", 1},
    {"brush_stroke", 17},     {"dialog", 36},              {"dialog_edit_world", 13},
    {"dialog_heightmap", 23}, {"dialog_wp", 41},           {"dialog_global_paint", 3},
    {"dialog_erosion", 7},    {"dialog_posterize", 16},    {"file", 12},
    {"sources", 11},          {"preferences", 12},         {"dialog_drop_image", 4},
    {"clipboard", 25},        {"progress", 1},             {"dialog_jar", 1},
    {"dialog_export", 36},    {"dialog_heightmap_export", 12}, {"nodes", 138},
    {"node", 54},             {"node.noise_type", 4},      {"node.op", 3},
    {"node.math_op", 7},      {"node.height_mode", 2},     {"update", 11},
    {"resource_block", 14},   {"feature", 12},             {"combined", 8},
    {"command_palette", 5},   {"compass", 4},              {"crash", 6},
    {"error", 1},             {"splash", 12},              {"keymap", 22},
    {"action", 28},           {"layer_library", 30},       {"palette_browser", 7},
};

// Texts the program needed beyond that layout, each with what it is for. A key added to the
// English table needs its line here (and its translations), or the layout test names it.
struct AddedKey {
  // The full key, section included. section_of takes the section from it, which decides whose
  // expected count goes up by one.
  std::string_view key;
  std::string_view why;
};
// Each row raises its section's expected count by one. The six "tool.group_" rows, for example,
// lift "tool" from 29 in the layout to 35. A row for a key that English lacks therefore upsets the
// section count as well as the test of the added keys.
constexpr AddedKey kAddedKeys[] = {
    {"tab.constraints", "an earlier title of the Tool constraints tab; nothing looks it up now"},
    {"status.layer_limit", "posterize could not add a material: every layer of that kind is taken"},
    {"status.erosion_failed", "the answer when the erosion worker dies"},
    {"status.project_busy", "the busy answer while a job holds the project"},
    {"status.undo_incomplete", "an edit went through, but part of it could not be kept for undo"},
    {"status.world_edit_replaced", "why a world edit's result was dropped: another project was opened meanwhile"},
    {"status.web_page_not_opened", "no desktop program opened a Help web page, so its address is shown"},
    {"status.place_object_cut", "a placed schematic reaches past the world's heights: what the export cuts"},
    {"view.preparing", "what a view shows while the start terrain is made after the first frame"},
    {"dialog.load_warnings_title", "title of the message listing what a project opened with warnings skipped"},
    {"file.export_layer_title", "title of the save dialog that exports one layer"},
    {"file.export_layers_title", "title of the folder dialog that exports several layers"},
    {"nodes.capture_failed", "the graph image could not be copied to the clipboard"},
    {"nodes.apply_failed", "applying the node graph to the terrain failed"},
    {"nodes.applied_partly", "the node graph was applied, but some cells could not be written"},
    {"nodes.filter_png", "file-type name of the node editor's picture picker"},
    {"scripts.folder", "hover text of the Scripts tab's folder button"},
    {"preferences.mcp_copy_token", "button that copies the agent server's access token"},
    {"overlay.filter_images", "file-type name of the image overlay's picture picker"},
    {"status.erosion_cancelled", "the whole-map erosion job was cancelled before it had a result"},
    {"tool.group_general", "group label of the tool palette"},
    {"tool.group_sculpt", "group label of the tool palette"},
    {"tool.group_paint", "group label of the tool palette"},
    {"tool.group_schematics", "group label of the tool palette"},
    {"tool.group_fluids", "group label of the tool palette"},
    {"tool.group_measure", "group label of the tool palette"},
    {"nodes.wire_refused_type", "why a wire was not made: the output's type does not fit the input"},
    {"nodes.wire_refused_loop", "why a wire was not made: it would close a loop"},
    {"scripts.run_failed", "a script run ended on an error: the interpreter's text in the interface's words"},
    {"scripts.cancelled_restored", "a cancelled script run whose project was put back as it was"},
    {"scripts.cancelled_kept", "a cancelled script run whose finished passes stay applied"},
    {"update.check_unreachable", "a manual update check that could not reach the update server"},
    {"update.check_failed", "a manual update check whose answer could not be read"},
    {"brush_stroke.global_paint_too_large", "a whole-map paint put back: its undo step would not fit the history"},
    {"brush_stroke.undoing", "the progress label of an undo written a share per frame over a big map"},
    {"brush_stroke.redoing", "the progress label of a redo written a share per frame over a big map"},
    {"brush_stroke.painting_map", "the progress label of a whole-map paint written a share per frame"},
    {"brush_stroke.global_paint_failed", "a whole-map paint whose planning worker failed"},
    {"progress.exporting_heightmap", "the progress label of a big map's heightmap export written on a worker"},
    {"progress.decoding_heightmap", "the progress label of a big heightmap picture decoded on a worker before its import window opens"},
    {"dialog_edit_world.reading_map", "the world edit preview while a paged map's samples are read on a worker"},
    {"clipboard.applying", "the float's options while a big float is applied beside the frames"},
    {"clipboard.cancelling", "the float's options while a big float's terrain is put back beside the frames"},
};

// Sections that hold fewer texts than the layout gives them: no screen of the program shows the
// missing texts yet. A line goes when the screen and its text arrive.
constexpr SectionCount kNotYetWritten[] = {
    {"status", 1}, {"menu", 1}, {"render", 1}, {"library", 1}, {"brush_stroke", 1},
};

// "node.op.union" lies in the section "node.op".
std::string_view section_of(std::string_view key) {
  // Searches from the end, so "node.op.union" gives "node.op" and not "node". A key without a dot
  // gives an empty section, which the layout does not list, so the layout test reports it. The
  // result is a view into the key and lasts no longer than the key's text.
  const size_t dot = key.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : key.substr(0, dot);
}

// Works out how many keys each English section should hold. For "status" that is 58 from the
// layout, plus 8 added keys, less 1 not yet written: 65. A section named only by an added key gets
// an entry too and then counts as expected.
std::map<std::string, size_t, std::less<>> expected_counts() {
  std::map<std::string, size_t, std::less<>> counts;
  for (const SectionCount& s : kLayout) counts[std::string(s.section)] += s.keys;
  for (const AddedKey& a : kAddedKeys) ++counts[std::string(section_of(a.key))];
  // The counts are unsigned. A section taken from here must already have at least this many texts,
  // or the subtraction wraps round to a huge number; LayoutListsEachSectionOnce checks that each
  // such section is in the layout.
  for (const SectionCount& s : kNotYetWritten) counts[std::string(s.section)] -= s.keys;
  return counts;
}

// A code without a built-in table gives an empty table and no error. Loops over the result then do
// nothing, so a caller that needs the table has to check for it separately.
Entries table_of(std::string_view code) {
  const auto text = builtin_table(code);
  return text ? parse_toml_str(*text) : Entries{};
}

// Copies the keys out and sorts them, so failure messages list them in the same order whatever
// order Entries iterates in. The copies do not depend on the table staying alive.
std::vector<std::string> sorted_keys(const Entries& table) {
  std::vector<std::string> keys;
  for (const auto& [key, text] : table) keys.push_back(key);
  std::sort(keys.begin(), keys.end());
  return keys;
}

// Joins the items for a failure message and cuts a long list short. With the default limit, 43
// items give the first 40 followed by ", … (3 more)"; exactly 40 are printed with no tail. An
// empty list gives an empty string.
std::string joined(const std::vector<std::string>& items, size_t limit = 40) {
  std::string out;
  for (size_t i = 0; i < items.size() && i < limit; ++i) out += (i ? ", " : "") + items[i];
  if (items.size() > limit) out += ", … (" + std::to_string(items.size() - limit) + " more)";
  return out;
}

TEST(LocalizationTables, LayoutListsEachSectionOnce) {
  std::set<std::string_view> seen;
  // insert reports false in its second value when the section was already seen. Without this check
  // a section listed twice would go unnoticed, because expected_counts adds the counts of equal
  // sections together.
  for (const SectionCount& s : kLayout) EXPECT_TRUE(seen.insert(s.section).second) << s.section;
  EXPECT_EQ(seen.size(), 72u);
  size_t total = 0;
  for (const SectionCount& s : kLayout) total += s.keys;
  // The sum is written out by hand, so raising or lowering one section's count in kLayout to match
  // the table fails here until this number is changed as well.
  EXPECT_EQ(total, 1191u);
  // A row for a section outside the layout would have nothing to subtract from in expected_counts.
  for (const SectionCount& s : kNotYetWritten) EXPECT_TRUE(seen.count(s.section)) << s.section;
}

TEST(LocalizationTables, EveryAddedKeyIsInTheEnglishTableOnceWithItsReason) {
  const Entries& en = en_data();
  std::set<std::string_view> seen;
  for (const AddedKey& a : kAddedKeys) {
    // A key listed twice would raise its section's expected count by two while the table holds the
    // key once.
    EXPECT_TRUE(seen.insert(a.key).second) << a.key << " is listed twice";
    EXPECT_TRUE(en.count(a.key)) << a.key << " is listed as added, but English lacks it";
    EXPECT_FALSE(a.why.empty()) << a.key;
  }
}

// Per section: the layout's count plus the added keys, less the texts not yet written. A section
// whose count is off names the keys that are neither listed as added nor translated everywhere
// yet (where a new key is), or all its keys when that tells nothing; a section the layout lacks
// is named with its keys.
TEST(LocalizationTables, EnglishSectionsHoldTheLayoutAndTheAddedKeys) {
  const Entries& en = en_data();
  // These translations serve the failure message alone: they help pick out which keys are likely
  // new. A further language would have to be named here to take part, but the pass or fail result
  // does not depend on it.
  const std::vector<Entries> others = {table_of("fr"), table_of("es"), table_of("de")};
  std::map<std::string, std::vector<std::string>, std::less<>> by_section;
  // The keys arrive sorted, so each section's list is sorted too and reads the same from run to
  // run.
  for (const std::string& key : sorted_keys(en)) by_section[std::string(section_of(key))].push_back(key);
  std::set<std::string_view> added;
  for (const AddedKey& a : kAddedKeys) added.insert(a.key);

  const auto expected = expected_counts();
  for (const auto& [section, count] : expected) {
    const auto found = by_section.find(section);
    // A section that has lost its last key is absent from by_section, so it counts as holding 0
    // and is still reported against its expected number.
    const size_t have = found == by_section.end() ? 0 : found->second.size();
    // The number of keys is what is compared, not their names. A layout key renamed within its
    // section keeps the count right and needs no change in the lists above.
    if (have == count) continue;
    std::vector<std::string> suspects;
    if (found != by_section.end()) {
      for (const std::string& key : found->second) {
        // True as soon as one of the three translations lacks the key. A key just added to English
        // is usually in this state, which is why it marks a suspect.
        const bool untranslated =
            std::any_of(others.begin(), others.end(), [&](const Entries& t) { return !t.count(key); });
        if (!added.count(key) && untranslated) suspects.push_back(key);
      }
      // An empty list means that the surplus key is already translated everywhere or that a key
      // was removed. A list as long as the section singles nothing out. In both cases the whole
      // section is printed, so the reader has something to compare with the layout.
      if (suspects.empty() || suspects.size() == found->second.size()) suspects = found->second;
    }
    // The list's own size is passed as the limit, so joined prints every suspect and does not stop
    // at 40. ADD_FAILURE lets the loop go on, and one run reports all sections that are off.
    ADD_FAILURE() << "section [" << section << "] holds " << have << " keys, " << count
                  << " expected; a key added without its line in kAddedKeys (or one removed) is among: "
                  << joined(suspects, suspects.size());
  }
  // The loop above starts from the expected sections and cannot meet one that exists in the
  // English table alone. This pass finds those, including the empty section of a key without a
  // dot.
  for (const auto& [section, keys] : by_section) {
    if (!expected.count(section)) ADD_FAILURE() << "section [" << section << "] is not in the layout: " << joined(keys);
  }
}

// ---- the same keys -----------------------------------------------------------------------------

TEST(LocalizationTables, EveryTableParsesAndHoldsTheEnglishKeys) {
  const Entries& en = en_data();
  // With no English keys the comparison below would find nothing missing, so the test stops here
  // first.
  ASSERT_FALSE(en.empty());
  for (const BuiltinTable& t : builtin_tables()) {
    const Entries table = parse_toml_str(t.toml);
    // An empty result is taken as a failed parse. The assertion ends the whole test, so tables
    // after a broken one are not compared in that run.
    ASSERT_FALSE(table.empty()) << t.code << " does not parse";
    // The two directions are gathered separately: missing holds English keys the table lacks,
    // extra holds keys that English does not have, such as one left behind after a rename.
    std::vector<std::string> missing, extra;
    for (const std::string& key : sorted_keys(en)) {
      if (!table.count(key)) missing.push_back(key);
    }
    for (const std::string& key : sorted_keys(table)) {
      if (!en.count(key)) extra.push_back(key);
    }
    EXPECT_TRUE(missing.empty()) << t.code << " lacks " << missing.size() << " keys: " << joined(missing);
    EXPECT_TRUE(extra.empty()) << t.code << " has keys English lacks: " << joined(extra);
  }
}

// ---- placeholders --------------------------------------------------------------------------------

// Every "{...}" of a text, sorted: positional, named and the fixed ones alike. An unclosed "{"
// is not one.
std::vector<std::string> placeholders(std::string_view text) {
  std::vector<std::string> out;
  for (size_t at = text.find('{'); at != std::string_view::npos; at = text.find('{', at + 1)) {
    const size_t close = text.find('}', at);
    // If no "}" follows this "{", none follows a later one either, so the search can end here.
    if (close == std::string_view::npos) break;
    // The piece keeps both braces: with "{0}" at position 0 the closing brace is at 2, and 2 - 0 +
    // 1 takes three characters.
    out.emplace_back(text.substr(at, close - at + 1));
  }
  // A translation may put its placeholders in another order, so they are sorted before they are
  // compared: "{1} de {0}" matches "{0} / {1}". Repeats are kept, and a text that uses {0} twice
  // needs it twice in the translation.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(LocalizationTables, PlaceholderReaderTakesEveryBracedPiece) {
  struct Case {
    std::string_view text;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"plain", {}},
      {"{1} de {0}", {"{0}", "{1}"}},
      {"{app_name}: {0} {0}", {"{0}", "{0}", "{app_name}"}},
      {"{primary} = draw", {"{primary}"}},
      {"open {0", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(placeholders(c.text), c.expected) << c.text;
}

TEST(LocalizationTables, EveryTranslationKeepsItsEnglishPlaceholders) {
  const Entries& en = en_data();
  for (const BuiltinTable& t : builtin_tables()) {
    // English would be compared with itself.
    if (t.code == "en") continue;
    const Entries table = parse_toml_str(t.toml);
    for (const std::string& key : sorted_keys(table)) {
      const auto english = en.find(key);
      if (english == en.end()) continue;  // named by the same-keys test
      EXPECT_EQ(placeholders(table.at(key)), placeholders(english->second))
          << t.code << " " << key << ": \"" << table.at(key) << "\" against \"" << english->second << "\"";
    }
  }
}

// ---- empty and untranslated texts ------------------------------------------------------------

TEST(LocalizationTables, NoTextIsEmpty) {
  // Looks for texts of length zero, so one made of spaces passes. A table that does not parse
  // yields no keys to look at here; EveryTableParsesAndHoldsTheEnglishKeys reports that case.
  for (const BuiltinTable& t : builtin_tables()) {
    const Entries table = parse_toml_str(t.toml);
    for (const std::string& key : sorted_keys(table)) EXPECT_FALSE(table.at(key).empty()) << t.code << " " << key;
  }
}

// Texts every language writes as English does: symbols and bare placeholders.
constexpr std::string_view kSameInEveryLanguage[] = {
    "general.unsaved_marker", "general.window_title_dirty", "dock.window_title", "keymap.empty_slot",
    "render.deg",             "layer_editor.schem_dims",    "brush_settings.pct", "resource_block.pct",
};

// Per language, the reviewed texts that are the English word too (proper names, loanwords).
struct SameAsEnglish {
  // Must match the code of a built-in table; the test stops at a row whose code has none.
  std::string_view code;
  std::vector<std::string_view> keys;
};
// Being listed allows a text to equal the English one but does not demand it, so a listed text may
// later be translated without touching its row. The array is const and not constexpr because its
// vectors allocate memory that lasts as long as the program.
const SameAsEnglish kSameAsEnglish[] = {
    {"fr",
     {
        "menu.documentation", "tab.scripts", "render.mode", "render.distance", "render.ticks",
        "layer.biomes", "layer.annotations", "layer.visible", "tool.annotation",
        "tool_name.annotation", "dialog.ok", "dialog.terrain_type", "dialog_edit_world.dimensions",
        "dialog_heightmap.zone_x", "dialog_heightmap.zone_z", "file.default_name",
        "file.filter_image", "path.preset_v", "path.preset_canal", "info.biome", "info.annotation",
        "nodes.type_image", "nodes.port_near_source", "nodes.distance", "nodes.port_red",
        "nodes.port_blue", "nodes.port_luminance", "nodes.port_image", "nodes.octaves", "nodes.min",
        "nodes.max", "nodes.filter_png", "nodes.port_zone", "node.point", "node.mask_distance",
        "node.script", "node.noise_type.simplex", "node.math_op.divide", "node.math_op.min",
        "node.math_op.max", "constraints.altitude", "constraints.min", "constraints.max",
        "constraints.distance", "scripts.iter_pause", "clipboard.height_additive",
        "clipboard.rotation", "clipboard.height_short", "dialog_posterize.file_filter",
        "dialog_wp.annotations", "dialog_wp.biomes", "preferences.autosave_interval",
        "dialog_export.vanilla_option", "dialog_export.cactus", "compass.n", "compass.s", "compass.e",
        "brush_settings.rotation", "symmetry.count", "select_shape.rectangle", "select_shape.lasso",
        "annotation_shape.rectangle", "annotation_shape.lasso", "palette_browser.vanilla",
        "sources.kind_jar", "sources.kind_pack", "sources.base_vanilla", "block_props.min",
        "block_props.max", "feature.kind", "feature.min_y", "feature.max_y", "resource_block.y",
        "resource_block.add_point", "combined.cat_biome", "preview.simplex", "overlay.filter_images",
        "model_import.image", "model_import.mode",
     }},
    {"es",
     {
        "keymap.cat_global", "tab.scripts", "render.chunks", "render.ticks", "layer.lava",
        "layer.visible", "tool.fluid_lava", "path.preset_v", "path.preset_canal", "info.lava",
        "info.material", "nodes.type_color", "nodes.type_material", "nodes.port_red",
        "nodes.port_green", "nodes.port_blue", "nodes.filter_png", "nodes.port_group_color",
        "node.portal", "node.script", "node.constant_material", "node.noise_type.simplex",
        "node.noise_type.voronoi", "constraints.no", "dialog_posterize.material",
        "preferences.autosave_interval", "dialog_export.vanilla_option", "dialog_export.cactus",
        "compass.n", "compass.s", "compass.e", "layer_editor.color", "palette_browser.vanilla",
        "sources.kind_jar", "sources.base_vanilla", "resource_block.y", "combined.cat_material",
        "preview.simplex", "model_import.error", "tool.group_general",
     }},
    {"de",
     {
        "render.objects_billboard", "render.section_schematics", "layer.objects", "layer.lava",
        "layer.schem_count", "tool.fluid_lava", "tool.erosion", "tool_name.erosion", "crash.thread",
        "dialog.ok", "dialog_heightmap.zone_x", "dialog_heightmap.zone_z", "file.default_name",
        "file.filter_schem", "path.preset_v", "info.lava", "info.material", "info.objects",
        "nodes.type_material", "nodes.port_red", "nodes.port_green", "nodes.port_blue", "nodes.min",
        "nodes.max", "nodes.radius", "nodes.filter_png", "nodes.cat_combine", "nodes.port_band",
        "nodes.port_zone", "node.erosion", "node.portal", "node.constant_material",
        "node.noise_type.simplex", "node.noise_type.voronoi", "node.math_op.min", "node.math_op.max",
        "constraints.min", "constraints.max", "clipboard.height_short", "dialog_posterize.material",
        "preferences.autosave_interval", "dialog_export.void_world", "dialog_export.vanilla_option",
        "compass.n", "compass.s", "compass.w", "brush_settings.radius", "select_shape.lasso",
        "annotation_shape.lasso", "annotation_shape.text", "annotation_shape.text_field",
        "layer_editor.name", "layer_editor.schematics", "palette_browser.vanilla", "sources.kind_jar",
        "block_props.min", "block_props.max", "feature.min_y", "feature.max_y", "resource_block.y",
        "combined.cat_material", "combined.cat_object", "preview.simplex", "tool.group_schematics",
     }},
};

TEST(LocalizationTables, TranslationsRepeatEnglishOnlyWhereReviewed) {
  const Entries& en = en_data();
  for (std::string_view key : kSameInEveryLanguage) {
    // Catches entries left behind when a key is renamed or removed, so the lists do not gather
    // names that excuse nothing.
    EXPECT_TRUE(en.count(key)) << key << " is allowed, English lacks it";
  }
  // The loop runs over the rows of kSameAsEnglish, so a language is compared with English once it
  // has a row, even one with no keys.
  for (const SameAsEnglish& lang : kSameAsEnglish) {
    ASSERT_TRUE(builtin_table(lang.code).has_value()) << lang.code;
    // Built afresh for each language, so a word accepted in one does not excuse another.
    // "tab.scripts" may equal the English in French and Spanish, but in German it has to differ.
    std::set<std::string_view> allowed(std::begin(kSameInEveryLanguage), std::end(kSameInEveryLanguage));
    for (std::string_view key : lang.keys) {
      EXPECT_TRUE(en.count(key)) << lang.code << " allows " << key << ", English lacks it";
      allowed.insert(key);
    }
    const Entries table = table_of(lang.code);
    for (const std::string& key : sorted_keys(table)) {
      const auto english = en.find(key);
      // A key unknown to English has nothing to be compared with and is reported by the same-keys
      // test.
      if (english == en.end() || allowed.count(key)) continue;
      EXPECT_NE(table.at(key), english->second)
          << lang.code << " " << key << " is still the English \"" << english->second
          << "\" (translate it, or list it as reviewed)";
    }
  }
}

// ---- the disk-full text ----------------------------------------------------------------------

// Written from worker threads in the user's language whatever else a table holds, so each
// language's text is fixed here byte for byte.
TEST(LocalizationTables, DiskFullTextOfEachTable) {
  struct Case {
    std::string_view code;
    std::string_view text;
  };
  const Case cases[] = {
      {"en", "Disk full: no space left to write {0} ({1})"},
      {"fr", "Disque plein : plus d'espace disponible pour écrire {0} ({1})"},
      {"es", "Disco lleno: no queda espacio para escribir {0} ({1})"},
      {"de", "Datenträger voll: kein Platz mehr zum Schreiben von {0} ({1})"},
  };
  // There are four cases, so a fifth built-in table stops the test until its text has a row here.
  ASSERT_EQ(builtin_tables().size(), std::size(cases));
  for (const Case& c : cases) {
    const Entries table = table_of(c.code);
    const auto found = table.find("error.disk_full");
    // Asserted before found is dereferenced. It also covers a code without a table, since table_of
    // then returns no entries.
    ASSERT_NE(found, table.end()) << c.code;
    EXPECT_EQ(found->second, c.text) << c.code;
  }
}

}  // namespace
}  // namespace quarrend::core::localization
