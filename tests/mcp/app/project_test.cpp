// The project tools through the dispatcher, with real project files in a temporary folder: the
// description, new, open, save, set, resize and layer import, and the cleared-history note.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <thread>

#include "app/quarrend_app.hpp"
#include "app/root_steps.hpp"
#include "core/codec/json_parser.hpp"
#include "core/project/generated_project.hpp"
#include "support/app_fixture.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {

using core::json::Object;
using core::json::Value;
using Items = std::vector<Value>;

Value args(std::vector<std::pair<std::string, Value>> members) {
  Object o;
  for (auto& [key, value] : members) o.insert(key, std::move(value));
  return Value(std::move(o));
}

// Runs a tool as the dispatcher does (the label step included, which adds the history note); a
// map made on a worker (the agent's editing job) is waited for and put in place as the frames do,
// and a save the call started is stepped to its end as the frames step it.
McpReply run(test::AppFixture& f, const std::string& tool, const Value& a = Value(Object{})) {
  QuarrendApp& app = *f.app;
  const std::optional<uint64_t> before = app.undo.last_id();
  McpOutcome outcome = app.exec_mcp_tool(tool, a);
  if (std::holds_alternative<McpDeferred>(outcome) && app.agent_calls.editing) {
    std::optional<McpReply> made;
    while (!app.agent_calls.editing->finished() || !(made = app.agent_calls.editing->finish())) {
      if (app.jobs.save) root::step_save_job(app, f.host);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    app.agent_calls.editing.reset();
    outcome = std::move(*made);
  }
  EXPECT_TRUE(std::holds_alternative<McpReply>(outcome)) << tool;
  McpReply reply = std::holds_alternative<McpReply>(outcome) ? std::get<McpReply>(outcome) : McpReply(std::string());
  app.label_mcp_step(before, tool, reply);
  return reply;
}

// The error text, or "<success>".
std::string error_of(const McpReply& r) {
  return std::holds_alternative<std::string>(r) ? std::get<std::string>(r) : "<success>";
}
std::string text_at(const McpReply& r, size_t i = 0) {
  const Items* items = std::get_if<Items>(&r);
  if (!items || items->size() <= i) return "<none: " + error_of(r) + ">";
  return items->at(i).as_object().find("text")->as_string();
}
Value json_of(const McpReply& r) {
  Result<Value> parsed = core::json::parse(text_at(r));
  EXPECT_TRUE(parsed.has_value()) << text_at(r);
  return parsed ? *parsed : Value();
}
const Value& at(const Value& v, std::string_view key) {
  static const Value missing;
  const Value* found = v.is_object() ? v.as_object().find(key) : nullptr;
  return found ? *found : missing;
}

constexpr std::string_view kClearedNote = "Note: this operation cleared the terrain undo history.";

// A small flat project installed in the app, as "project_new" would leave it.
void small_project(test::AppFixture& f, uint64_t w = 64, uint64_t d = 48, int16_t level = 60) {
  const McpReply made = run(f, "project_new",
                            args({{"width", Value(static_cast<int64_t>(w))},
                                  {"height", Value(static_cast<int64_t>(d))},
                                  {"flat_height", Value(int{level})},
                                  {"sea_level", Value(62)}}));
  ASSERT_EQ(error_of(made), "<success>");
}

// ---- project_info -----------------------------------------------------------------------------------

TEST(ProjectInfo, AProjectWithoutFileGivesNullAndEmptyPaintedListsWithSortedKeys) {
  test::AppFixture f;
  small_project(f);
  const McpReply reply = run(f, "project_info");
  const Value info = json_of(reply);
  EXPECT_TRUE(at(info, "file").is_null());
  for (const char* kind : {"covers", "objects", "resources", "features", "combined"}) {
    EXPECT_TRUE(at(at(info, "painted"), kind).as_array().empty()) << kind;
  }
  EXPECT_EQ(at(info, "width").as_i64(), 64);
  EXPECT_EQ(at(info, "height").as_i64(), 48);
  EXPECT_EQ(at(at(info, "export_defaults"), "version").as_string(), "1.20.1");
  EXPECT_EQ(at(at(info, "export_defaults"), "generator").as_string(), "void");
  EXPECT_FALSE(at(at(at(info, "export_defaults"), "steps"), "vanilla_caves").as_bool());
  EXPECT_FALSE(at(at(info, "history"), "can_undo").as_bool());
  // The written text lists each object's keys alphabetically, two blanks a level.
  const std::string text = text_at(reply);
  std::vector<size_t> positions;
  for (const char* key : {"\n  \"export_defaults\"", "\n  \"file\"", "\n  \"height\"", "\n  \"history\"",
                          "\n  \"max_height\"", "\n  \"min_height\"", "\n  \"modified\"", "\n  \"name\"",
                          "\n  \"nodes\"", "\n  \"painted\"", "\n  \"palettes\"", "\n  \"seed\"", "\n  \"spawn\"",
                          "\n  \"water_level\"", "\n  \"width\""}) {
    positions.push_back(text.find(key));
    EXPECT_NE(positions.back(), std::string::npos) << key;
  }
  EXPECT_TRUE(std::is_sorted(positions.begin(), positions.end())) << text;
}

TEST(ProjectInfo, PaintedCellsAreListedByIdWithTheirDefinitionsName) {
  test::AppFixture f;
  small_project(f);
  core::TerrainProject& p = *f.app->project_mut();
  ASSERT_GE(p.ground_covers.size(), 1u);
  for (uint32_t i = 0; i < 10; ++i) p.stack_grid_mut(core::LayerKind::GroundCover).add_layer(i, 1, 200);
  p.stack_grid_mut(core::LayerKind::GroundCover).add_layer(20, 77, 200);  // no definition
  const Value covers = at(at(json_of(run(f, "project_info")), "painted"), "covers");
  ASSERT_EQ(covers.as_array().size(), 2u);
  EXPECT_EQ(at(covers.as_array()[0], "id").as_i64(), 1);
  EXPECT_EQ(at(covers.as_array()[0], "name").as_string(), p.ground_covers[0].name);
  EXPECT_EQ(at(covers.as_array()[0], "cells").as_i64(), 10);
  EXPECT_EQ(at(covers.as_array()[1], "id").as_i64(), 77);
  EXPECT_EQ(at(covers.as_array()[1], "name").as_string(), "");
}

// ---- project_new --------------------------------------------------------------------------------------

TEST(ProjectNew, ReadsItsArgumentsAsTheTableSays) {
  struct Case {
    const char* what;
    Value args;
    std::string answer;  // the reply text or the error
    uint64_t width, depth;
    int16_t water;
  };
  const std::vector<Case> cases = {
      {"width 0", args({{"width", Value(0)}, {"height", Value(2)}}),
       "Project 'Terrain' created: 1 × 2 blocks, heights -64..320, water level -64.", 1, 2, -64},
      {"width past the limit", args({{"width", Value(100000)}, {"height", Value(1)}}),
       "Project 'Terrain' created: 65536 × 1 blocks, heights -64..320, water level -64.", 65536, 1, -64},
      {"void keeps the sea at the floor", args({{"width", Value(8)}, {"height", Value(8)}, {"terrain", Value("void")}, {"sea_level", Value(70)}}),
       "Project 'Terrain' created: 8 × 8 blocks, heights -64..320, water level -64.", 8, 8, -64},
      {"flat takes the sea level given", args({{"name", Value("Isle")}, {"width", Value(8)}, {"height", Value(8)}, {"sea_level", Value(70)}}),
       "Project 'Isle' created: 8 × 8 blocks, heights -64..320, water level 70.", 8, 8, 70},
  };
  for (const Case& c : cases) {
    test::AppFixture f;
    const McpReply reply = run(f, "project_new", c.args);
    EXPECT_EQ(text_at(reply), c.answer) << c.what;
    EXPECT_EQ(f.app->project->width, c.width) << c.what;
    EXPECT_EQ(f.app->project->depth, c.depth) << c.what;
    EXPECT_EQ(f.app->project->water_level, c.water) << c.what;
    EXPECT_FALSE(f.app->project_path.has_value()) << c.what;
    EXPECT_FALSE(f.app->project->materials.empty()) << c.what;  // the default layers
  }
}

TEST(ProjectNew, RefusedArgumentsChangeNothing) {
  const std::vector<std::pair<Value, std::string>> cases = {
      {args({{"min_height", Value(100)}, {"max_height", Value(100)}}), "max_height must be greater than min_height."},
      {args({{"terrain", Value("mountains")}}), "Unknown terrain: mountains (flat, generated or void)"},
  };
  for (const auto& [a, answer] : cases) {
    test::AppFixture f;
    const core::TerrainProject* before = f.app->project.get();
    EXPECT_EQ(error_of(run(f, "project_new", a)), answer);
    EXPECT_EQ(f.app->project.get(), before);
  }
}

TEST(ProjectNew, EmptiesTheHistoryAndTheDispatcherAddsItsNote) {
  test::AppFixture f;
  test::push_height_step(*f.app);
  const McpReply reply = run(f, "project_new", args({{"width", Value(16)}, {"height", Value(16)}}));
  EXPECT_EQ(f.app->undo.undo_count(), 0u);
  EXPECT_EQ(text_at(reply, 1), kClearedNote);
}

TEST(ProjectNew, AMapFarLargerThanMemoryIsPagedAndAnsweredWithoutHoldingATile) {
  test::AppFixture f;
  // 3 GiB available of 4: a paging budget of 1.5 GiB, against 36 GiB of planes.
  f.services->ram = core::planes::MemFigures{uint64_t{4} << 30, uint64_t{3} << 30};
  const McpReply reply = run(f, "project_new", args({{"width", Value(1000000)}, {"height", Value(1000000)}}));
  EXPECT_EQ(text_at(reply), "Project 'Terrain' created: 65536 × 65536 blocks, heights -64..320, water level -64.");
  const core::TerrainProject& p = *f.app->project;
  ASSERT_TRUE(p.is_paged());
  EXPECT_EQ(p.planes.store()->budget(), uint64_t{3} << 29);
  EXPECT_LE(p.planes.store()->resident_count(), 1u) << "at most the tile the cameras are placed over";
  EXPECT_EQ(f.app->height_range, (std::pair<int16_t, int16_t>{60, 60}));
  EXPECT_EQ(p.height_at(65535 + uint64_t{65535} * 65536), 60.0f);
}

// ---- project_open and project_save --------------------------------------------------------------------

TEST(ProjectSave, WithoutPathOnANeverSavedProjectAsksForOne) {
  test::AppFixture f;
  small_project(f);
  EXPECT_EQ(error_of(run(f, "project_save")), "The project has no file: provide 'path'.");
}

TEST(ProjectSave, WritesTheFileAndItsLockClearsTheFlagsAndTheFileReopensEqual) {
  test::AppFixture f;
  test::TempDir dir;
  small_project(f);
  core::TerrainProject& p = *f.app->project_mut();
  p.set_height_at(5, 91.5f);
  p.stack_grid_mut(core::LayerKind::GroundCover).add_layer(7, 1, 128);
  f.app->after_external_edit(0, 0, 10, 10);
  ASSERT_FALSE(f.app->dirty_regions.empty());
  const std::filesystem::path file = dir.path() / "isle.quarrend";

  EXPECT_EQ(text_at(run(f, "project_save", args({{"path", Value(file.string())}}))), "Project saved: " + file.string());
  EXPECT_TRUE(std::filesystem::exists(file));
  EXPECT_TRUE(std::filesystem::exists(QuarrendApp::lock_path(file)));
  EXPECT_FALSE(f.app->dirty);
  EXPECT_TRUE(f.app->dirty_regions.empty());
  EXPECT_EQ(f.app->project_path, file);
  EXPECT_TRUE(f.app->project_index.has_value());

  // A second save without a path goes to the same file.
  EXPECT_EQ(text_at(run(f, "project_save")), "Project saved: " + file.string());

  run(f, "project_new", args({{"width", Value(8)}, {"height", Value(8)}}));
  EXPECT_EQ(text_at(run(f, "project_open", args({{"path", Value(file.string())}}))),
            "Project opened: " + file.string() + " (64 × 48 blocks).");
  EXPECT_EQ(f.app->project->height_at(5), 91.5f);
  EXPECT_EQ(f.app->project->stack_at(core::LayerKind::GroundCover, 7).size(), 1u);
  EXPECT_EQ(f.app->project_path, file);
  EXPECT_FALSE(f.app->dirty);
}

TEST(ProjectSave, ToASecondPathLeavesNoLockBesideTheFirst) {
  test::AppFixture f;
  test::TempDir dir;
  small_project(f);
  const std::filesystem::path first = dir.path() / "first.quarrend";
  const std::filesystem::path second = dir.path() / "second.quarrend";
  run(f, "project_save", args({{"path", Value(first.string())}}));
  ASSERT_TRUE(std::filesystem::exists(QuarrendApp::lock_path(first)));
  EXPECT_EQ(text_at(run(f, "project_save", args({{"path", Value(second.string())}}))),
            "Project saved: " + second.string());
  EXPECT_FALSE(std::filesystem::exists(QuarrendApp::lock_path(first)));
  EXPECT_TRUE(std::filesystem::exists(QuarrendApp::lock_path(second)));
}

TEST(ProjectSave, WhileAJobHoldsTheProjectAnswersBusyAndWritesNothing) {
  test::AppFixture f;
  test::TempDir dir;
  small_project(f);
  const std::shared_ptr<core::TerrainProject> job_share = f.app->project;
  const std::filesystem::path file = dir.path() / "busy.quarrend";
  EXPECT_EQ(error_of(run(f, "project_save", args({{"path", Value(file.string())}}))), kRetryText);
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Starts the window's save to `file`, whose writer waits until the promise is kept (or dropped):
// the save job runs meanwhile.
std::promise<void> hold_window_save(QuarrendApp& app, const std::filesystem::path& file) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  const SaveWriter real = app.save_writer;
  app.save_writer = [released, real](const SaveRequest& request, io::Progress& progress) {
    released.wait();
    return real(request, progress);
  };
  app.save_to_path(file);
  return release;
}

TEST(ProjectSave, WhileTheWindowsSaveRunsAnswersBusySoTwoWritersNeverRace) {
  test::AppFixture f;
  test::TempDir dir;
  small_project(f);
  const std::filesystem::path file = dir.path() / "window.quarrend";
  std::promise<void> release = hold_window_save(*f.app, file);
  ASSERT_TRUE(f.app->jobs.save.has_value());
  EXPECT_EQ(error_of(run(f, "project_save", args({{"path", Value(file.string())}}))), kRetryText);
  release.set_value();
  EXPECT_TRUE(f.frames_until([&] { return !f.app->jobs.save; }));
  EXPECT_EQ(text_at(run(f, "project_save")), "Project saved: " + file.string());
}

// The window's save ends by marking the project it wrote as saved to its file: a project put in
// its place meanwhile would take that file and flag, and be lost on quitting or written over the
// file. The tools that put another project in place wait for the save instead.
TEST(ProjectSave, ToolsThatReplaceTheProjectWaitForTheWindowsSave) {
  struct Case {
    const char* tool;
    std::string json;  // "{file}" stands for a saved file's path
    std::string answer;
    bool resized;  // the saved project itself, resized: it keeps its file, modified
  };
  const Case cases[] = {
      {"project_new", R"({"width": 16, "height": 16})", "Project 'Terrain' created: 16 × 16 blocks", false},
      {"project_open", R"({"path": "{file}"})", "Project opened: ", false},
      {"project_resize", R"({"width": 32})", "Project resized: 32 × 48 blocks.", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    test::AppFixture f;
    test::TempDir dir;
    small_project(f);
    const std::filesystem::path other = dir.path() / "other.quarrend";
    ASSERT_EQ(error_of(run(f, "project_save", args({{"path", Value(other.string())}}))), "<success>");
    small_project(f);  // unsaved, without a file
    std::string json = c.json;
    if (const size_t at = json.find("{file}"); at != std::string::npos) json.replace(at, 6, other.string());
    const Value call = core::json::parse(json).value();

    const std::filesystem::path saving = dir.path() / "saving.quarrend";
    std::promise<void> release = hold_window_save(*f.app, saving);
    ASSERT_TRUE(f.app->jobs.save.has_value());
    const core::TerrainProject* before = f.app->project.get();
    EXPECT_EQ(error_of(run(f, c.tool, call)), kRetryText);
    EXPECT_EQ(f.app->project.get(), before);
    release.set_value();
    ASSERT_TRUE(f.frames_until([&] { return !f.app->jobs.save; }));
    EXPECT_EQ(f.app->project_path, saving);

    EXPECT_EQ(text_at(run(f, c.tool, call)).rfind(c.answer, 0), 0u);
    if (c.resized) {
      EXPECT_EQ(f.app->project_path, saving);
      EXPECT_TRUE(f.app->dirty);
      EXPECT_FALSE(f.app->project_index.has_value()) << "the next save of the resized map is a full one";
    } else {
      EXPECT_NE(f.app->project_path, std::optional<std::filesystem::path>(saving));
      EXPECT_FALSE(f.app->dirty);
    }
  }
}

TEST(ProjectOpen, AMissingFileKeepsTheProjectAndGivesTheWholeChain) {
  test::AppFixture f;
  test::TempDir dir;
  small_project(f);
  const core::TerrainProject* before = f.app->project.get();
  const std::string missing = (dir.path() / "nowhere.quarrend").string();
  const std::string answer = error_of(run(f, "project_open", args({{"path", Value(missing)}})));
  EXPECT_EQ(answer.rfind("Cannot load: ", 0), 0u) << answer;
  EXPECT_NE(answer.find("nowhere.quarrend"), std::string::npos) << answer;
  EXPECT_EQ(f.app->project.get(), before);
  EXPECT_EQ(error_of(run(f, "project_open", args({{"path", Value("")}}))),
            "Missing path.\nArguments not taken as given:\n- 'path': an empty text names no file; treated as missing");
}

TEST(ProjectOpen, EmptiesTheHistoryAndTheDispatcherAddsItsNote) {
  test::AppFixture f;
  test::TempDir dir;
  small_project(f);
  const std::filesystem::path file = dir.path() / "a.quarrend";
  run(f, "project_save", args({{"path", Value(file.string())}}));
  test::push_height_step(*f.app);
  const McpReply reply = run(f, "project_open", args({{"path", Value(file.string())}}));
  EXPECT_EQ(f.app->undo.undo_count(), 0u);
  EXPECT_EQ(text_at(reply, 1), kClearedNote);
}

TEST(ProjectOpen, AFileAnotherEditorHoldsIsRefusedAndItsLockIsNeverRemovedHere) {
  test::AppFixture f;
  test::TempDir dir;
  small_project(f);
  const std::filesystem::path mine = dir.path() / "mine.quarrend";
  const std::filesystem::path theirs = dir.path() / "theirs.quarrend";
  run(f, "project_save", args({{"path", Value(theirs.string())}}));
  run(f, "project_save", args({{"path", Value(mine.string())}}));
  // Another editor opens "theirs" and takes its lock.
  const std::filesystem::path their_lock = dir.path() / "theirs.quarrend.lock";
  test::write_file(their_lock, "1700000000");
  const std::string answer = error_of(run(f, "project_open", args({{"path", Value(theirs.string())}})));
  EXPECT_NE(answer.find("another editor"), std::string::npos) << answer;
  EXPECT_NE(answer.find(their_lock.string()), std::string::npos) << answer;
  EXPECT_NE(answer.find("1700000000"), std::string::npos) << answer;
  EXPECT_EQ(f.app->project_path, std::optional<std::filesystem::path>(mine));
  EXPECT_EQ(test::read_file(their_lock), "1700000000");

  // A lock written over this editor's own by another one is theirs: moving on leaves it.
  const std::filesystem::path my_lock = dir.path() / "mine.quarrend.lock";
  ASSERT_TRUE(std::filesystem::exists(my_lock));
  std::filesystem::remove(my_lock);
  test::write_file(my_lock, "1700000001");
  run(f, "project_new");
  EXPECT_EQ(test::read_file(my_lock), "1700000001");
  EXPECT_EQ(test::read_file(their_lock), "1700000000");
}

// ---- project_set --------------------------------------------------------------------------------------

TEST(ProjectSet, ChangesWhatItIsGivenAndReportsEachChange) {
  struct Case {
    Value args;
    std::string answer;
  };
  const std::vector<Case> cases = {
      {args({{"water_level", Value(5000)}}), "Project changed: water level = 320."},
      {args({{"offset_heights", Value(10000)}}), "Project changed: terrain shifted by 10000."},
      {args({{"name", Value("Fjord")}, {"seed", Value(-5)}, {"spawn_x", Value(1000)}, {"spawn_z", Value(-3)}}),
       "Project changed: name = Fjord, seed = -5, spawn x = 63, spawn z = 0."},
      {args({{"min_height", Value(0)}, {"clear_local_water", Value(true)}}),
       "Project changed: local water purged, heights 0..320."},
      {args({{"colour", Value("red")}}),
       "No recognized field to change.\nArguments not taken as given:\n- 'colour': not an argument of this tool; ignored"},
      {args({{"clear_local_water", Value(false)}}), "No recognized field to change."},
  };
  for (const Case& c : cases) {
    test::AppFixture f;
    small_project(f);
    f.app->dirty = false;
    const McpReply reply = run(f, "project_set", c.args);
    const bool refused = std::holds_alternative<std::string>(reply);
    EXPECT_EQ(refused ? error_of(reply) : text_at(reply), c.answer);
    EXPECT_EQ(f.app->dirty, !refused) << c.answer;
  }
}

TEST(ProjectSet, AnOffsetIsAppliedWithinItsLimitAndTheHeightBounds) {
  test::AppFixture f;
  small_project(f);
  run(f, "project_set", args({{"min_height", Value(-2032)}, {"max_height", Value(2031)}}));
  run(f, "project_set", args({{"offset_heights", Value(-10000)}}));
  EXPECT_EQ(f.app->project->height_at(0), -2032.0f);  // 60 − 4096 floored at the minimum
  run(f, "project_set", args({{"offset_heights", Value(10000)}}));
  EXPECT_EQ(f.app->project->height_at(0), 2031.0f);  // −2032 + 4096 capped at the maximum
}

TEST(ProjectSet, InvertedBoundsAreRefusedBeforeAnyChange) {
  test::AppFixture f;
  small_project(f);
  f.app->dirty = false;
  f.app->dirty_regions.clear();
  const std::string name = f.app->project->name;
  const float height = f.app->project->height_at(0);
  const McpReply reply = run(f, "project_set",
                             args({{"name", Value("Renamed")}, {"offset_heights", Value(30)},
                                   {"min_height", Value(10)}, {"max_height", Value(5)}}));
  EXPECT_EQ(error_of(reply), "max_height must be greater than min_height.");
  EXPECT_EQ(f.app->project->name, name);
  EXPECT_EQ(f.app->project->height_at(0), height);
  EXPECT_EQ(f.app->project->min_height, -64);
  EXPECT_FALSE(f.app->dirty);
  EXPECT_TRUE(f.app->dirty_regions.empty());
}

// A water level given with new bounds or a purge is held to the bounds the call leaves, and the
// level the reply names is the one the project keeps (sea level 62, bounds -64..320).
TEST(ProjectSet, TheWaterLevelNamedIsTheOneKeptBesideNewBoundsOrAPurge) {
  struct Case {
    Value args;
    std::string answer;
    int16_t level;
  };
  const std::vector<Case> cases = {
      {args({{"water_level", Value(350)}, {"max_height", Value(400)}}),
       "Project changed: water level = 350, heights -64..400.", 350},
      {args({{"water_level", Value(300)}, {"max_height", Value(100)}}),
       "Project changed: water level = 100, heights -64..100.", 100},
      {args({{"water_level", Value(-100)}, {"min_height", Value(-200)}}),
       "Project changed: water level = -100, heights -200..320.", -100},
      {args({{"water_level", Value(70)}, {"clear_local_water", Value(true)}}),
       "Project changed: water level = 70, local water purged.", 70},
      {args({{"clear_local_water", Value(true)}}), "Project changed: local water purged.", -64},
      {args({{"max_height", Value(40)}}), "Project changed: heights -64..40.", 40},
  };
  for (const Case& c : cases) {
    test::AppFixture f;
    small_project(f);
    const McpReply reply = run(f, "project_set", c.args);
    EXPECT_EQ(text_at(reply), c.answer);
    EXPECT_EQ(f.app->project->water_level, c.level) << c.answer;
  }
}

TEST(ProjectSet, WhileAJobHoldsTheProjectAnswersBusy) {
  test::AppFixture f;
  small_project(f);
  const std::shared_ptr<core::TerrainProject> job_share = f.app->project;
  EXPECT_EQ(error_of(run(f, "project_set", args({{"name", Value("x")}}))), kRetryText);
  EXPECT_NE(job_share->name, "x");
}

// ---- project_resize -----------------------------------------------------------------------------------

TEST(ProjectResize, TheCurrentSizeIsRefused) {
  test::AppFixture f;
  small_project(f);
  EXPECT_EQ(error_of(run(f, "project_resize", args({{"width", Value(64)}, {"height", Value(48)}}))),
            "The requested size is already the project size.");
  EXPECT_EQ(error_of(run(f, "project_resize", args({{"mode", Value("crop")}}))),
            "The requested size is already the project size.");
}

TEST(ProjectResize, CropWithAnOffsetMovesTheCellsAndEmptiesTheHistory) {
  test::AppFixture f;
  small_project(f);
  f.app->project_mut()->set_height_at(3 * 64 + 10, 123.0f);  // old cell (10, 3)
  test::push_height_step(*f.app);
  const McpReply reply = run(f, "project_resize",
                             args({{"mode", Value("crop")}, {"offset_x", Value(8)}, {"offset_z", Value(2)},
                                   {"width", Value(64)}, {"height", Value(48)}}));
  EXPECT_EQ(text_at(reply), "Project resized: 64 × 48 blocks.");
  EXPECT_EQ(text_at(reply, 1), kClearedNote);
  EXPECT_EQ(f.app->project->height_at(1 * 64 + 2), 123.0f);  // new cell (2, 1)
  EXPECT_EQ(f.app->project->height_at(47 * 64 + 63), -64.0f);  // outside the old map: the floor
  EXPECT_TRUE(f.app->dirty);
  EXPECT_FALSE(f.app->project_index.has_value());
}

TEST(ProjectResize, ResamplesToTheNewSize) {
  test::AppFixture f;
  small_project(f);
  EXPECT_EQ(text_at(run(f, "project_resize", args({{"width", Value(32)}}))), "Project resized: 32 × 48 blocks.");
  EXPECT_EQ(f.app->project->width, 32u);
  EXPECT_EQ(f.app->project->depth, 48u);
}

TEST(ProjectResize, WithoutMemoryForACopyChangesNothing) {
  test::AppFixture f;
  small_project(f);
  f.services->ram = core::planes::MemFigures{1 << 20, 1000};
  const core::TerrainProject* before = f.app->project.get();
  EXPECT_EQ(error_of(run(f, "project_resize", args({{"width", Value(32)}}))),
            "Not enough free RAM to work on a copy of this map.");
  EXPECT_EQ(f.app->project.get(), before);
}

TEST(ProjectResize, ASizeWhosePlanesMemoryCannotHoldBesideTheCopyChangesNothing) {
  test::AppFixture f;
  small_project(f);
  // 100 KB available: the 64 × 48 copy (27 KB) fits, 128 × 96 more (110 KB) does not.
  f.services->ram = core::planes::MemFigures{1 << 20, 100000};
  const core::TerrainProject* before = f.app->project.get();
  for (const char* mode : {"resample", "crop"}) {
    EXPECT_EQ(error_of(run(f, "project_resize",
                           args({{"mode", Value(mode)}, {"width", Value(128)}, {"height", Value(96)}}))),
              "Not enough free RAM for this operation on a map this size.")
        << mode;
    EXPECT_EQ(f.app->project.get(), before);
  }
  EXPECT_EQ(text_at(run(f, "project_resize", args({{"width", Value(32)}}))), "Project resized: 32 × 48 blocks.");
}

// ---- import_project_layers ----------------------------------------------------------------------------

// Saves the app's project with one more layer definition to `file`, then puts the project back as
// it was: the file then holds exactly one layer the app lacks.
void save_with_extra_layer(test::AppFixture& f, const std::filesystem::path& file, bool combined) {
  QuarrendApp& app = *f.app;
  core::TerrainProject& p = *app.project_mut();
  if (combined) {
    core::CombinedLayer layer;
    layer.name = "Only combined";
    p.combined_layers.push_back(layer);
  } else {
    core::ObjectLayer layer;
    layer.name = "Extra boulders";
    p.object_layers.push_back(layer);
  }
  ASSERT_EQ(error_of(run(f, "project_save", args({{"path", Value(file.string())}}))), "<success>");
  if (combined) {
    app.project_mut()->combined_layers.pop_back();
  } else {
    app.project_mut()->object_layers.pop_back();
  }
}

TEST(ImportProjectLayers, CountsWhatItAddsAndNeverTakesCombinedLayers) {
  test::AppFixture f;
  test::TempDir dir;
  small_project(f);
  save_with_extra_layer(f, dir.path() / "combined.quarrend", true);
  save_with_extra_layer(f, dir.path() / "objects.quarrend", false);
  const size_t objects = f.app->project->object_layers.size();

  const std::string combined = (dir.path() / "combined.quarrend").string();
  EXPECT_EQ(text_at(run(f, "import_project_layers", args({{"path", Value(combined)}}))),
            "0 layer(s) imported from " + combined + ".");
  const std::string with_objects = (dir.path() / "objects.quarrend").string();
  EXPECT_EQ(text_at(run(f, "import_project_layers", args({{"path", Value(with_objects)}}))),
            "1 layer(s) imported from " + with_objects + ".");
  EXPECT_EQ(f.app->project->object_layers.size(), objects + 1);
  EXPECT_EQ(f.app->project->object_layers.back().name, "Extra boulders");
}

TEST(ImportProjectLayers, WhileAJobHoldsTheProjectAddsNothing) {
  test::AppFixture f;
  test::TempDir dir;
  small_project(f);
  save_with_extra_layer(f, dir.path() / "objects.quarrend", false);
  const std::shared_ptr<core::TerrainProject> job_share = f.app->project;
  const std::string file = (dir.path() / "objects.quarrend").string();
  EXPECT_EQ(text_at(run(f, "import_project_layers", args({{"path", Value(file)}}))),
            "0 layer(s) imported from " + file + ".");
}

TEST(ImportProjectLayers, RefusesAMissingPathAndAnUnreadableFile) {
  test::AppFixture f;
  test::TempDir dir;
  EXPECT_EQ(error_of(run(f, "import_project_layers")), "Missing field 'path' (source .quarrend).");
  const std::string answer =
      error_of(run(f, "import_project_layers", args({{"path", Value((dir.path() / "none.quarrend").string())}})));
  EXPECT_EQ(answer.rfind("Cannot read: ", 0), 0u) << answer;
}

}  // namespace
}  // namespace quarrend::app
