#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>

#include "app/quarrend_app.hpp"
#include "app/kit/settings/options.hpp"
#include "app/map_tools/tools/state.hpp"
#include "core/project/generated_project.hpp"
#include "core/store/residency.hpp"
#include "io/project_file/project_load.hpp"
#include "io/project_file/project_save.hpp"
#include "support/app_fixture.hpp"
#include "support/project_compare.hpp"

namespace quarrend::app {
namespace {

std::shared_ptr<core::TerrainProject> flat(uint64_t w, uint64_t d, float level = 64.0f) {
  auto made = core::TerrainProject::new_flat(w, d);
  EXPECT_TRUE(made);
  auto p = std::make_shared<core::TerrainProject>(std::move(made).value());
  for (uint64_t i = 0; i < w * d; ++i) p->set_height_at(i, level);
  return p;
}

// A headless application on a small project, its files in a temporary folder.
struct Workflow : test::AppFixture {
  Workflow() {
    app->splash.show = false;
    app->adopt_new_project(flat(512, 512));
  }
  bool settle() {
    return frames_until([&] { return !app->jobs.save && !app->jobs.load && !app->jobs.world; });
  }
  std::filesystem::path file(const std::string& name) const { return dir / name; }
  test::TempDir dir;
};

std::vector<std::string> saved_recent(const test::AppFixture& f) {
  auto read = Options::from_json_text(test::read_file(f.data_folder() / "options.json"));
  return read ? read->recent_files : std::vector<std::string>{};
}

// ---- new project --------------------------------------------------------------------------------

TEST(Workflows, NewProjectRunsItsJobAndAdoptsADocumentWithoutFile) {
  Workflow f;
  f.app->project_path = f.file("old.quarrend");
  f.app->create_lock();
  f.app->perform_action(f.host, pending::NewProject{f.app->default_new_project_settings()});
  ASSERT_TRUE(f.app->new_project_window.dialog.has_value());
  f.app->answer_new_project(true, false);
  ASSERT_TRUE(f.app->jobs.world.has_value());
  EXPECT_FALSE(std::filesystem::exists(f.file("old.quarrend.lock"))) << "the old lock goes before the project exists";
  // The progress pair lives with the job, which the frame pass frees once it takes the result:
  // read it when the worker is done, before any frame runs.
  for (int i = 0; i < 6000 && !f.app->jobs.world->job.finished(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(f.app->jobs.world->job.finished());
  const io::Progress& progress = f.app->jobs.world->job.progress();
  EXPECT_EQ(progress.total.load(), 1024u);
  EXPECT_EQ(progress.done.load(), 1024u);
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.app->status, "New project created");
  EXPECT_EQ(f.app->project->width, 1024u);
  EXPECT_EQ(f.app->project->name, "Untitled terrain");
  ASSERT_EQ(f.app->project->object_layers.size(), 1u);
  EXPECT_EQ(f.app->project->object_layers[0].name, "Oak tree");
  EXPECT_FALSE(f.app->project_path.has_value());
  EXPECT_FALSE(f.app->dirty);
}

TEST(Workflows, NewFlatAndVoidProjectsStandAtTheirLevel) {
  for (TerrainKind kind : {TerrainKind::Flat, TerrainKind::Void}) {
    Workflow f;
    NewProjectSettings s = f.app->default_new_project_settings();
    s.terrain = kind;
    s.width = 700;  // rounded up to 1024
    s.length = 512;
    f.app->new_project(s);
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.app->project->width, 1024u);
    EXPECT_EQ(f.app->project->depth, 512u);
    EXPECT_FLOAT_EQ(f.app->project->get(3, 3), kind == TerrainKind::Flat ? 60.0f : -64.0f);
  }
}

TEST(Workflows, ANewMapFarLargerThanMemoryIsPagedWithoutHoldingItsTiles) {
  Workflow f;
  // 3 GiB available of 4: a paging budget of 1.5 GiB, against 36 GiB of planes.
  f.services->ram = core::planes::MemFigures{uint64_t{4} << 30, uint64_t{3} << 30};
  NewProjectSettings s = f.app->default_new_project_settings();
  s.terrain = TerrainKind::Flat;
  s.width = s.length = 65536;
  f.app->new_project(s);
  for (int i = 0; i < 3000 && !f.app->jobs.world->job.finished(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(f.app->jobs.world->job.finished());
  ASSERT_TRUE(f.settle());
  const core::TerrainProject& p = *f.app->project;
  EXPECT_EQ(p.width, 65536u);
  ASSERT_TRUE(p.is_paged());
  EXPECT_EQ(p.planes.store()->budget(), uint64_t{3} << 29);
  EXPECT_LE(p.planes.store()->resident_count(), 4u) << "at most what the views looked at";
  EXPECT_EQ(f.app->height_range, (std::pair<int16_t, int16_t>{60, 60}));
  EXPECT_EQ(p.height_at(p.cells() - 1), 60.0f);
}

// ---- save ---------------------------------------------------------------------------------------

TEST(Workflows, SaveAsksForAFileThenSavesLocksAndRemembersIt) {
  Workflow f;
  f.services->save_answer = f.file("terrain.quarrend");
  f.app->dirty = true;
  f.app->save();
  ASSERT_EQ(f.services->proposed_names, (std::vector<std::string>{"terrain.quarrend"}));
  ASSERT_EQ(f.services->last_filters.size(), 1u);
  EXPECT_EQ(f.services->last_filters[0].extensions, (std::vector<std::string>{"quarrend"}));
  EXPECT_EQ(f.app->status, "Saving…");
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.app->status, "Project saved");
  EXPECT_FALSE(f.app->dirty);
  EXPECT_EQ(f.app->project_path, f.file("terrain.quarrend"));
  EXPECT_TRUE(std::filesystem::exists(f.file("terrain.quarrend.lock")));
  EXPECT_EQ(saved_recent(f).front(), f.file("terrain.quarrend").string());
  // A new project reaches its stored form at its first opening; from then on it reopens equal.
  f.app->load_and_open(f.file("terrain.quarrend"));
  ASSERT_TRUE(f.settle());
  f.app->save();
  ASSERT_TRUE(f.settle());
  auto reopened = io::load_project(f.file("terrain.quarrend"), nullptr);
  ASSERT_TRUE(reopened);
  test::expect_same_project(*f.app->project, reopened->project);
}

TEST(Workflows, SaveRequestCarriesIndexRegionsSamePathAndObjectCount) {
  Workflow f;
  std::vector<SaveRequest> seen;
  f.app->save_writer = [&seen](const SaveRequest& r, io::Progress& p) {
    seen.push_back(r);
    return write_save_request(r, p);
  };
  f.app->save_to_path(f.file("a.quarrend"));
  ASSERT_TRUE(f.settle());
  const io::QuarrendIndex first = *f.app->project_index;
  f.app->dirty = true;
  f.app->dirty_regions = {{0, 0}};
  f.app->save();
  ASSERT_TRUE(f.settle());
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_FALSE(seen[0].same_path);
  EXPECT_FALSE(seen[0].index.has_value());
  EXPECT_TRUE(seen[1].same_path);
  EXPECT_EQ(seen[1].index, first);
  EXPECT_EQ(seen[1].regions, (std::set<std::pair<int64_t, int64_t>>{{0, 0}}));
  EXPECT_EQ(seen[1].schematic_count, 0u);
  EXPECT_TRUE(f.app->dirty_regions.empty());

  f.app->save_to_path(f.file("b.quarrend"));
  ASSERT_TRUE(f.settle());
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_FALSE(seen[2].same_path);
  EXPECT_FALSE(std::filesystem::exists(f.file("a.quarrend.lock"))) << "Save As elsewhere drops the old lock";
  EXPECT_TRUE(std::filesystem::exists(f.file("b.quarrend.lock")));
}

TEST(Workflows, SaveWritesTheEditorGraphEvenWhileAJobSharesTheProject) {
  Workflow f;
  core::Node node;
  node.id = 7;
  f.app->node_graph.nodes.push_back(node);
  SharedProject held = f.app->project;  // a preview holds it: the project cannot take the graph
  f.app->save_to_path(f.file("graph.quarrend"));
  ASSERT_TRUE(f.settle());
  EXPECT_TRUE(f.app->project->node_graph.nodes.empty());
  auto reopened = io::load_project(f.file("graph.quarrend"), nullptr);
  ASSERT_TRUE(reopened);
  ASSERT_EQ(reopened->project.node_graph.nodes.size(), 1u);
  EXPECT_EQ(reopened->project.node_graph.nodes[0].id, 7u);
}

TEST(Workflows, FailedSaveKeepsTheFileAndTheState) {
  Workflow f;
  f.app->save_to_path(f.file("keep.quarrend"));
  ASSERT_TRUE(f.settle());
  const std::string before = test::read_file(f.file("keep.quarrend"));
  const auto index = f.app->project_index;
  // The save's temporary file cannot be created where a folder of that name stands. A changed
  // layer list makes the save write the whole file, which goes through that temporary file (an
  // incremental save writes into the target and has its own failure tests).
  std::filesystem::create_directory(f.file("keep.quarrend.tmp"));
  f.app->dirty = true;
  f.app->dirty_regions = {{0, 0}};
  f.app->layers_changed = true;
  f.app->quit_after_save = true;
  f.app->save();
  f.app->save();  // a second request while one runs does nothing
  ASSERT_TRUE(f.settle());
  ASSERT_TRUE(f.app->message.has_value());
  EXPECT_EQ(f.app->message->title, "Save failed");
  EXPECT_NE(f.app->message->body.find("keep.quarrend.tmp"), std::string::npos) << f.app->message->body;
  EXPECT_EQ(test::read_file(f.file("keep.quarrend")), before);
  EXPECT_TRUE(f.app->dirty);
  EXPECT_EQ(f.app->project_path, f.file("keep.quarrend"));
  EXPECT_EQ(f.app->project_index, index);
  EXPECT_EQ(f.app->dirty_regions.size(), 1u);
  EXPECT_FALSE(f.app->quit_after_save);
  EXPECT_EQ(f.host.close_commands, 0) << "the window stays open";
}

TEST(Workflows, SaveToAFullDiskFails) {
  Workflow f;
  // The save's temporary file leads to the full device: every write fails with no space left.
  std::filesystem::create_symlink("/dev/full", f.file("full.quarrend.tmp"));
  f.app->save_to_path(f.file("full.quarrend"));
  ASSERT_TRUE(f.settle());
  ASSERT_TRUE(f.app->message.has_value());
  EXPECT_EQ(f.app->message->title, "Save failed");
  EXPECT_FALSE(f.app->project_path.has_value());
  EXPECT_FALSE(std::filesystem::exists(f.file("full.quarrend")));
  EXPECT_TRUE(std::filesystem::is_character_file("/dev/full"));
}

TEST(Workflows, SaveOverSomethingOtherThanAFileIsRefused) {
  Workflow f;
  ASSERT_EQ(mkfifo(f.file("pipe.quarrend").c_str(), 0600), 0);
  f.app->save_to_path(f.file("pipe.quarrend"));
  ASSERT_TRUE(f.settle());
  ASSERT_TRUE(f.app->message.has_value());
  EXPECT_NE(f.app->message->body.find("not a regular file"), std::string::npos) << f.app->message->body;
  EXPECT_TRUE(std::filesystem::is_fifo(f.file("pipe.quarrend")));
}

TEST(Workflows, SaveAfterAReadFaultKeepsThePreviousFile) {
  Workflow f;
  f.app->save_to_path(f.file("faulted.quarrend"));
  ASSERT_TRUE(f.settle());
  const std::string good = test::read_file(f.file("faulted.quarrend"));
  f.app->dirty = true;
  core::residency::record("test", core::FaultKind::Read);
  f.frame();
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(test::read_file(f.file("faulted.quarrend.bak1")), good);
  f.app->dirty = true;
  f.app->save();
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(test::read_file(f.file("faulted.quarrend.bak1")), good) << "an ordinary save keeps no backup";
}

// ---- open ---------------------------------------------------------------------------------------

struct Opened : Workflow {
  Opened() {
    auto other = flat(512, 1024, 30.0f);
    other->name = "other";
    EXPECT_TRUE(io::save_project_atomic_with_progress(file("other.quarrend"), *other, nullptr, std::nullopt));
  }
};

TEST(Workflows, LockedFileAsksAndOpenAnywayTakesIt) {
  Opened f;
  test::write_file(f.file("other.quarrend.lock"), "not a number");
  f.services->open_answer = f.file("other.quarrend");
  f.app->open_dialog();
  ASSERT_TRUE(f.app->message.has_value());
  EXPECT_EQ(f.app->message->title, "File locked");
  EXPECT_EQ(f.app->message->body, f.file("other.quarrend").string() + " is already open in another instance.\nOpen anyway?");
  EXPECT_FALSE(f.app->jobs.load.has_value());
  f.app->answer_message(QuarrendApp::MessageChoice::Ok);
  EXPECT_FALSE(f.app->jobs.load.has_value());
  EXPECT_TRUE(std::filesystem::exists(f.file("other.quarrend.lock")));

  f.app->open_dialog();
  f.app->answer_message(QuarrendApp::MessageChoice::OpenAnyway);
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.app->project->name, "other");
  EXPECT_EQ(f.app->status, "Project loaded");
  EXPECT_EQ(test::read_file(f.file("other.quarrend.lock")), std::to_string(*f.services->seconds));
  EXPECT_EQ(saved_recent(f).front(), f.file("other.quarrend").string());

  f.app->open_dialog();  // the project open here: its own lock is not a reason to ask
  EXPECT_FALSE(f.app->message.has_value());
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.app->project_path, f.file("other.quarrend"));
}

TEST(Workflows, ReopeningTheProjectOpenHereByAnotherSpellingDoesNotAsk) {
  // The window opened the project by one spelling of its path (the command line's relative path, a
  // folder reached through a link, ".."); the file picker answers with the absolute one.
  struct Case {
    const char* what;
    std::function<std::filesystem::path(const Opened&)> spelling;
  };
  const Case cases[] = {{"relative to the working folder",
                         [](const Opened& f) {
                           return std::filesystem::relative(f.file("other.quarrend"), std::filesystem::current_path());
                         }},
                        {"through a linked folder",
                         [](const Opened& f) {
                           std::filesystem::create_directory_symlink(f.dir.path(), f.dir.path() / "linked");
                           return f.dir.path() / "linked" / "other.quarrend";
                         }},
                        {"with a step back", [](const Opened& f) {
                           std::filesystem::create_directory(f.dir.path() / "sub");
                           return f.dir.path() / "sub" / ".." / "other.quarrend";
                         }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Opened f;
    const std::filesystem::path spelled = c.spelling(f);
    ASSERT_NE(spelled, f.file("other.quarrend"));
    f.app->load_and_open(spelled);
    ASSERT_TRUE(f.settle());
    ASSERT_EQ(f.app->project->name, "other");
    ASSERT_TRUE(std::filesystem::exists(f.file("other.quarrend.lock"))) << "the window holds the project";

    f.services->open_answer = f.file("other.quarrend");
    f.app->open_dialog();
    EXPECT_FALSE(f.app->message.has_value()) << (f.app->message ? f.app->message->body : "");
    EXPECT_FALSE(f.app->dialogs.locked_path.has_value());
    EXPECT_TRUE(f.app->jobs.load.has_value()) << "the project opens again without a question";
    ASSERT_TRUE(f.settle());
    EXPECT_EQ(f.app->project_path, f.file("other.quarrend"));
    EXPECT_TRUE(std::filesystem::exists(f.file("other.quarrend.lock")));
  }
}

TEST(Workflows, FailedLoadKeepsTheCurrentProjectItsFileAndItsLock) {
  struct Case {
    const char* what;
    std::function<void(Workflow&, const std::filesystem::path&)> open;
  };
  const Case cases[] = {
      {"load_and_open", [](Workflow& f, const std::filesystem::path& p) { f.app->load_and_open(p); }},
      {"File > Open", [](Workflow& f, const std::filesystem::path& p) {
         f.services->open_answer = p;
         f.app->open_dialog();
       }},
      {"recent list and start screen", [](Workflow& f, const std::filesystem::path& p) { f.app->open_recent_guarded(p); }},
      {"dropped file", [](Workflow& f, const std::filesystem::path& p) { f.app->route_dropped_files({p}); }},
  };
  for (const Case& c : cases) {
    Workflow f;
    f.app->project_path = f.file("mine.quarrend");
    f.app->create_lock();
    const auto current = f.app->project;
    c.open(f, f.file("missing.quarrend"));
    ASSERT_TRUE(f.settle()) << c.what;
    EXPECT_EQ(f.app->project, current) << c.what;
    EXPECT_EQ(f.app->status.rfind("Load failed: ", 0), 0u) << c.what << ": " << f.app->status;
    EXPECT_EQ(f.app->project_path, f.file("mine.quarrend")) << c.what;
    EXPECT_TRUE(std::filesystem::exists(f.file("mine.quarrend.lock"))) << c.what;
    EXPECT_TRUE(f.app->options.recent_files.empty()) << c.what;
  }
}

TEST(Workflows, AFailedOpenAfterDontSaveChangesNothing) {
  Opened f;
  f.app->save_to_path(f.file("mine.quarrend"));
  ASSERT_TRUE(f.settle());
  const std::string saved = test::read_file(f.file("mine.quarrend"));
  const auto current = f.app->project;
  f.app->dirty = true;
  test::write_file(f.file("broken.quarrend"), "not a project");
  f.services->open_answer = f.file("broken.quarrend");
  ASSERT_TRUE(f.app->guard_dirty(pending::Open{}));
  f.app->answer_dirty(f.host, QuarrendApp::DirtyAnswer::Discard);
  ASSERT_TRUE(f.app->jobs.load.has_value());
  EXPECT_TRUE(std::filesystem::exists(f.file("mine.quarrend.lock"))) << "the lock stays while the load runs";
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.app->status.rfind("Load failed: ", 0), 0u) << f.app->status;
  EXPECT_EQ(f.app->project, current);
  EXPECT_EQ(f.app->project_path, f.file("mine.quarrend"));
  EXPECT_TRUE(f.app->dirty) << "the changes were not replaced: they are still unsaved";
  EXPECT_TRUE(std::filesystem::exists(f.file("mine.quarrend.lock")));
  EXPECT_FALSE(std::filesystem::exists(f.file("broken.quarrend.lock")));
  const std::vector<std::string> only_saved{f.file("mine.quarrend").string()};
  EXPECT_EQ(f.app->options.recent_files, only_saved) << "a failed open is not a recent file";
  EXPECT_EQ(saved_recent(f), only_saved);
  EXPECT_EQ(test::read_file(f.file("mine.quarrend")), saved);
  EXPECT_TRUE(f.app->guard_dirty(pending::Open{})) << "the next guarded action asks again";

  // Don't save again, and this time the file opens: the lock and the recent entry move to it.
  f.services->open_answer = f.file("other.quarrend");
  f.app->answer_dirty(f.host, QuarrendApp::DirtyAnswer::Discard);
  EXPECT_TRUE(f.app->options.recent_files == only_saved) << "recorded once it opened, not before";
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.app->project->name, "other");
  EXPECT_FALSE(f.app->dirty);
  EXPECT_FALSE(std::filesystem::exists(f.file("mine.quarrend.lock")));
  EXPECT_TRUE(std::filesystem::exists(f.file("other.quarrend.lock")));
  EXPECT_EQ(saved_recent(f).front(), f.file("other.quarrend").string());
}

// The map on screen is replaced when the load or the new project ends: an edit made meanwhile
// would be dropped unseen, so the map is held against edits (which show the busy text) until then,
// and a load that fails gives it back as it was.
TEST(Workflows, TheMapOnScreenIsHeldAgainstEditsWhileAnotherTakesItsPlace) {
  Opened f;
  auto release = std::make_shared<std::atomic<bool>>(false);
  f.app->project_loader = [release](const std::filesystem::path& path, io::Progress* p) -> Result<io::LoadedProject> {
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (path.filename() == "missing.quarrend") return Error::other("no such file");
    return io::load_project(path, p);
  };
  const core::TerrainProject* current = f.app->project.get();
  ASSERT_EQ(f.app->project_mut(), current);
  f.app->load_and_open(f.file("missing.quarrend"));
  EXPECT_EQ(f.app->project_mut(), nullptr) << "held while the file loads";
  *release = true;
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.app->project.get(), current);
  EXPECT_EQ(f.app->project_mut(), current) << "a failed load gives it back";

  *release = false;
  f.app->load_and_open(f.file("other.quarrend"));
  EXPECT_EQ(f.app->project_mut(), nullptr);
  *release = true;
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.app->project->name, "other");
  EXPECT_NE(f.app->project_mut(), nullptr);

  f.app->perform_action(f.host, pending::NewProject{f.app->default_new_project_settings()});
  f.app->answer_new_project(true, false);
  ASSERT_TRUE(f.app->jobs.world.has_value());
  EXPECT_EQ(f.app->project_mut(), nullptr) << "held while the new project is made";
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.app->project->name, "Untitled terrain");
  EXPECT_NE(f.app->project_mut(), nullptr);
}

TEST(Workflows, ASecondOpenReplacesTheFirst) {
  Opened f;
  auto release = std::make_shared<std::atomic<bool>>(false);
  f.app->project_loader = [release](const std::filesystem::path& path, io::Progress* p) {
    if (path.filename() == "slow.quarrend") {
      while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return io::load_project(path, p);
  };
  f.app->load_and_open(f.file("missing.quarrend"));
  ASSERT_TRUE(f.settle());
  f.app->load_and_open(f.file("slow.quarrend"));
  f.app->load_and_open(f.file("other.quarrend"));
  ASSERT_TRUE(f.settle());
  *release = true;
  EXPECT_EQ(f.app->project_path, f.file("other.quarrend"));
  EXPECT_EQ(f.app->jobs.load.has_value(), false);
  // Neither the failed open nor the replaced one is a recent file.
  EXPECT_EQ(f.app->options.recent_files, (std::vector<std::string>{f.file("other.quarrend").string()}));
  EXPECT_EQ(saved_recent(f), f.app->options.recent_files);
}

TEST(Workflows, LoadWarningsAreShownOnceTheProjectIsAdopted) {
  Opened f;
  f.app->project_loader = [](const std::filesystem::path& path, io::Progress* p) -> Result<io::LoadedProject> {
    auto loaded = io::load_project(path, p);
    if (loaded) loaded->warnings.push_back("object 3 (Oak) could not be read and was left out");
    return loaded;
  };
  f.app->load_and_open(f.file("other.quarrend"));
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.app->project->name, "other");
  ASSERT_TRUE(f.app->message.has_value());
  EXPECT_EQ(f.app->message->body, "object 3 (Oak) could not be read and was left out");
}

TEST(Workflows, LoadProgressNamesTheFileOrAQuestionMark) {
  Workflow f;
  auto release = std::make_shared<std::atomic<bool>>(false);
  f.app->project_loader = [release](const std::filesystem::path& path, io::Progress* p) {
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return io::load_project(path, p);
  };
  f.app->load_and_open(f.file("island.quarrend"));
  EXPECT_EQ(f.app->jobs.load->display_name, "island.quarrend");
  f.app->load_and_open(f.file("\xFF\xFE.quarrend"));
  EXPECT_EQ(f.app->jobs.load->display_name, "?");
  f.frame();
  EXPECT_EQ(f.app->status_progress_label, "Loading ?…");
  *release = true;
  ASSERT_TRUE(f.settle());
}

// ---- pickers answering in a later frame -----------------------------------------------------------

// The desktop's pickers run beside the frames: their answer comes in a later frame, when what it
// was asked for may have changed.
TEST(Workflows, AnOpenPickerAnsweredAfterAnotherProjectTookTheWindowIsDropped) {
  Opened f;
  f.services->hold_boxes = true;
  f.services->open_answer = f.file("other.quarrend");
  f.app->open_dialog();
  ASSERT_TRUE(f.services->box_open());
  f.frame();
  EXPECT_FALSE(f.app->jobs.load) << "nothing before the answer";
  f.app->adopt_new_project(flat(512, 512, 10.0f));
  f.services->close_held_box();
  f.frame();
  EXPECT_FALSE(f.services->box_open());
  EXPECT_FALSE(f.app->jobs.load) << "the answer was for the project that went";

  // The same answer for the project still open is acted on.
  f.app->open_dialog();
  f.services->close_held_box();
  f.frame();
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.app->project->name, "other");
}

TEST(Workflows, AnOpenPickerAnsweredAfterChangesWereMadeAsksAboutThemFirst) {
  Opened f;
  ASSERT_FALSE(f.app->dirty);
  f.services->hold_boxes = true;
  f.services->open_answer = f.file("other.quarrend");
  f.app->open_dialog();
  f.app->dirty = true;  // an agent's edit while the picker was up
  f.services->close_held_box();
  f.frame();
  EXPECT_FALSE(f.app->jobs.load);
  ASSERT_TRUE(f.app->dialogs.pending_action.has_value());
  const auto* held = std::get_if<pending::OpenRecent>(&*f.app->dialogs.pending_action);
  ASSERT_NE(held, nullptr);
  EXPECT_EQ(held->path, f.file("other.quarrend"));
}

TEST(Workflows, SaveInTheUnsavedQuestionWaitsForThePickerThenHoldsTheAction) {
  struct Case {
    const char* what;
    PendingAction action;
    bool quits;
  };
  for (const Case& c : {Case{"a quit", pending::Quit{}, true}, Case{"an open", pending::Open{}, false}}) {
    SCOPED_TRACE(c.what);
    Workflow f;
    f.services->hold_boxes = true;
    f.app->dirty = true;
    ASSERT_FALSE(f.app->project_path);
    ASSERT_TRUE(f.app->guard_dirty(c.action));
    f.app->answer_dirty(f.host, QuarrendApp::DirtyAnswer::Save);
    ASSERT_TRUE(f.services->box_open()) << "the save picker is up";
    f.frame();
    EXPECT_FALSE(f.app->jobs.save);
    f.services->save_answer = f.file("kept.quarrend");
    f.services->close_held_box();
    f.frame();
    EXPECT_EQ(f.app->quit_after_save, c.quits);
    EXPECT_EQ(f.app->action_after_save.has_value(), !c.quits) << "the action waits for the save";
    ASSERT_TRUE(f.settle());
    EXPECT_TRUE(std::filesystem::exists(f.file("kept.quarrend")));
  }
}

// ---- adoption -----------------------------------------------------------------------------------

TEST(Workflows, AdoptionPlacesTheCamerasAndEmptiesTheEditingState) {
  Workflow f;
  auto p = flat(1024, 1024, 0.0f);
  p->water_level = 62;
  p->set_height_at(512 + 512 * 1024, 70.4f);
  test::push_height_step(*f.app);
  f.app->tools.stroke.active = true;
  f.app->map2d.zoom = 3.0f;
  f.app->hovered_cell = std::pair<int64_t, int64_t>{1, 1};
  f.app->dirty = true;
  f.app->adopt_new_project(p);
  EXPECT_FLOAT_EQ(f.app->fp_camera.position[0], 512.5f);
  EXPECT_FLOAT_EQ(f.app->fp_camera.position[1], 71.62f);
  EXPECT_FLOAT_EQ(f.app->fp_camera.position[2], 512.5f);
  EXPECT_EQ(f.app->orbit_camera.target, (std::array<float, 3>{512.0f, 62.0f, 512.0f}));
  EXPECT_FLOAT_EQ(f.app->orbit_camera.distance, 1433.6f);
  EXPECT_EQ(f.app->undo.undo_count(), 0u);
  EXPECT_FALSE(f.app->tools.stroke.active);
  EXPECT_EQ(f.app->map2d.zoom, 1.0f);
  EXPECT_FALSE(f.app->hovered_cell.has_value());
  EXPECT_FALSE(f.app->dirty);
  EXPECT_TRUE(f.app->dock_area.fov_request);

  auto low = flat(64, 64, 10.0f);
  low->water_level = 62;
  f.app->adopt_new_project(low);
  EXPECT_FLOAT_EQ(f.app->fp_camera.position[1], 63.62f) << "a centre under water stands above the water";
  EXPECT_TRUE(test::file_names(f.dir.path(), ".lock").empty()) << "a new document has no lock";
}

TEST(Workflows, ANewOrOpenedMapKeepsNoRulerMeasurementsNorCopiedContentOfTheOldOne) {
  struct Case {
    const char* name;
    bool open_a_file;
  };
  for (const Case c : {Case{"new", false}, Case{"open", true}}) {
    Workflow f;
    const std::filesystem::path path = f.file("other.quarrend");
    if (c.open_a_file) {
      f.app->save_to_path(path);
      ASSERT_TRUE(f.settle()) << c.name;
    }
    f.app->tools.ruler.measurements.push_back({Cell{1, 2}, Cell{40, 50}});
    f.app->tools.ruler.selected = 0;
    auto copied = std::make_shared<core::ClipboardData>();
    copied->width = 3;
    copied->depth = 3;
    f.app->tools.content.clipboard = copied;
    if (c.open_a_file) {
      f.app->load_and_open(path);
      ASSERT_TRUE(f.settle()) << c.name;
      ASSERT_EQ(f.app->project_path, path) << c.name;
    } else {
      f.app->adopt_new_project(flat(64, 64));
    }
    EXPECT_TRUE(f.app->tools.ruler.measurements.empty()) << c.name;
    EXPECT_FALSE(f.app->tools.ruler.selected.has_value()) << c.name;
    EXPECT_EQ(f.app->tools.content.clipboard, nullptr) << c.name << ": nothing of the old map to paste";
  }
}

// ---- guard --------------------------------------------------------------------------------------

TEST(Workflows, GuardHoldsOnlyTheLatestActionWhileDirty) {
  Workflow f;
  EXPECT_FALSE(f.app->guard_dirty(pending::Open{})) << "clean: the caller acts";
  EXPECT_FALSE(f.app->dialogs.pending_action.has_value());
  f.app->dirty = true;
  EXPECT_TRUE(f.app->guard_dirty(pending::NewProject{}));
  EXPECT_TRUE(f.app->guard_dirty(pending::Open{}));
  ASSERT_TRUE(f.app->dialogs.pending_action.has_value());
  EXPECT_TRUE(std::holds_alternative<pending::Open>(*f.app->dialogs.pending_action));

  f.app->answer_dirty(f.host, QuarrendApp::DirtyAnswer::Discard);
  EXPECT_EQ(f.services->open_pickers, 1) << "Don't save performs the Open";
  EXPECT_TRUE(f.app->dirty) << "a cancelled picker replaced nothing: the changes are still unsaved";

  f.app->dirty = true;
  (void)f.app->guard_dirty(pending::Open{});
  f.app->answer_dirty(f.host, QuarrendApp::DirtyAnswer::Cancel);
  EXPECT_FALSE(f.app->dialogs.pending_action.has_value());
  EXPECT_TRUE(f.app->dirty);
  EXPECT_EQ(f.services->open_pickers, 1);
}

TEST(Workflows, SaveAnswerWithACancelledPickerOrAFailedSaveDropsTheAction) {
  Workflow f;
  f.app->dirty = true;
  (void)f.app->guard_dirty(pending::Open{});
  f.app->answer_dirty(f.host, QuarrendApp::DirtyAnswer::Save);  // no path, the picker is cancelled
  EXPECT_FALSE(f.app->jobs.save.has_value());
  EXPECT_EQ(f.services->open_pickers, 0);
  EXPECT_TRUE(f.app->dirty);

  f.services->save_answer = f.file("x.quarrend");
  std::filesystem::create_directory(f.file("x.quarrend.tmp"));
  (void)f.app->guard_dirty(pending::Open{});
  f.app->answer_dirty(f.host, QuarrendApp::DirtyAnswer::Save);
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.app->message->title, "Save failed");
  EXPECT_EQ(f.services->open_pickers, 0) << "the changes were not saved: nothing replaces them";
  EXPECT_TRUE(f.app->dirty);

  std::filesystem::remove(f.file("x.quarrend.tmp"));
  (void)f.app->guard_dirty(pending::Open{});
  f.app->answer_dirty(f.host, QuarrendApp::DirtyAnswer::Save);
  EXPECT_EQ(f.services->open_pickers, 0) << "waits for the save";
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(f.services->open_pickers, 1) << "runs once the save succeeded";
}

TEST(Workflows, SaveThenQuitClosesOnlyAfterTheSave) {
  Workflow f;
  f.app->save_to_path(f.file("q.quarrend"));
  ASSERT_TRUE(f.settle());
  f.app->dirty = true;
  f.host.close = true;
  f.frame();
  ASSERT_TRUE(f.app->dialogs.pending_action.has_value());
  f.app->answer_dirty(f.host, QuarrendApp::DirtyAnswer::Save);
  EXPECT_TRUE(f.app->quit_after_save);
  EXPECT_EQ(f.host.close_commands, 0);
  ASSERT_TRUE(f.frames_until([&] { return f.host.close_commands == 1; }));
  f.host.close = true;
  f.frame();
  EXPECT_EQ(f.services->exits, (std::vector<int>{0}));
  EXPECT_FALSE(std::filesystem::exists(f.file("q.quarrend.lock")));
}

TEST(Workflows, DontSavePerformsEveryHeldImportAndACancelledPickerKeepsTheChanges) {
  struct Case {
    const char* what;
    PendingAction action;
    int pickers;  // the open pickers shown
  };
  const Case cases[] = {
      {"Import > Heightmap", pending::ImportHeightmap{}, 1},
      {"Import > WorldPainter", pending::ImportWorldPainter{}, 1},
      {"Open", pending::Open{}, 1},
      {"New project", pending::NewProject{}, 0},
  };
  for (const Case& c : cases) {
    Workflow f;
    f.app->project_path = f.file("mine.quarrend");
    f.app->dirty = true;
    ASSERT_TRUE(f.app->guard_dirty(c.action)) << c.what;
    f.app->answer_dirty(f.host, QuarrendApp::DirtyAnswer::Discard);
    EXPECT_EQ(f.services->open_pickers, c.pickers) << c.what;
    EXPECT_TRUE(f.app->dirty) << c.what;
    EXPECT_EQ(f.app->project_path, f.file("mine.quarrend")) << c.what;
  }
  // A picked world opens the WorldPainter import window.
  Workflow f;
  f.app->dirty = true;
  f.services->open_answer = "/w/isle.world";
  ASSERT_TRUE(f.app->guard_dirty(pending::ImportWorldPainter{}));
  f.app->answer_dirty(f.host, QuarrendApp::DirtyAnswer::Discard);
  ASSERT_TRUE(f.app->dialogs.wp_import.has_value());
  EXPECT_EQ(f.app->dialogs.wp_import->path, std::filesystem::path("/w/isle.world"));
}

TEST(Workflows, DiscardedQuitAsksTheWindowToClose) {
  Workflow f;
  f.app->dirty = true;
  (void)f.app->guard_dirty(pending::Quit{});
  f.app->answer_dirty(f.host, QuarrendApp::DirtyAnswer::Discard);
  EXPECT_EQ(f.host.close_commands, 1);
}

// ---- autosave -----------------------------------------------------------------------------------

TEST(Workflows, AutosaveOnlyWhenItsFourConditionsHold) {
  Workflow f;
  f.app->options.autosave_enabled = true;
  f.app->options.autosave_interval_secs = 60;
  f.app->dirty = true;
  f.host.fake_clock().advance(std::chrono::seconds(61));
  f.frame();
  EXPECT_FALSE(f.app->jobs.save.has_value()) << "never saved: no file to autosave to";
  f.app->project_path = f.file("auto.quarrend");
  f.app->options.autosave_enabled = false;
  f.frame();
  EXPECT_FALSE(f.app->jobs.save.has_value());
  f.app->options.autosave_enabled = true;
  f.app->dirty = false;
  f.frame();
  EXPECT_FALSE(f.app->jobs.save.has_value());
  f.app->dirty = true;
  f.frame();
  EXPECT_EQ(f.app->status, "Project auto-saved");
  ASSERT_TRUE(f.settle());
  EXPECT_TRUE(std::filesystem::exists(f.file("auto.quarrend")));
  f.app->dirty = true;
  f.host.fake_clock().advance(std::chrono::seconds(59));
  f.frame();
  EXPECT_FALSE(f.app->jobs.save.has_value()) << "59 s after the last autosave";
}

TEST(Workflows, AutosaveWaitsWhileALoadReplacesTheProject) {
  Opened f;
  f.app->options.autosave_enabled = true;
  f.app->options.autosave_interval_secs = 0;
  f.app->project_path = f.file("mine.quarrend");
  f.app->dirty = true;  // changes the user chose not to save before opening another file
  auto release = std::make_shared<std::atomic<bool>>(false);
  f.app->project_loader = [release](const std::filesystem::path& path, io::Progress* p) {
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return io::load_project(path, p);
  };
  f.app->load_and_open(f.file("other.quarrend"));
  for (int i = 0; i < 3; ++i) f.frame();
  EXPECT_FALSE(f.app->jobs.save.has_value());
  *release = true;
  ASSERT_TRUE(f.settle());
  EXPECT_FALSE(std::filesystem::exists(f.file("mine.quarrend")));
}

TEST(Workflows, AutosaveWithAZeroIntervalAsksEveryFrameButRunsOneSave) {
  Workflow f;
  f.app->options.autosave_enabled = true;
  f.app->options.autosave_interval_secs = 0;
  f.app->project_path = f.file("zero.quarrend");
  f.app->dirty = true;
  auto release = std::make_shared<std::atomic<bool>>(false);
  int writes = 0;
  f.app->save_writer = [release, &writes](const SaveRequest& r, io::Progress& p) {
    ++writes;
    while (!*release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return write_save_request(r, p);
  };
  for (int i = 0; i < 3; ++i) {
    f.app->set_status("other");
    f.frame();
    EXPECT_EQ(f.app->status, "Project auto-saved");
  }
  *release = true;
  ASSERT_TRUE(f.settle());
  EXPECT_EQ(writes, 1);
}

}  // namespace
}  // namespace quarrend::app
