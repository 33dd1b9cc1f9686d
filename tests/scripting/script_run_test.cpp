// Runs of a script's apply(map, p): the parameter map, the texts a failed run ends with, print
// routing, the thread and its handle, and cancellation of scripts that poll and that never do.
#include <poll.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "scripting/api/fns.hpp"
#include "scripting/script_engine.hpp"
#include "scripting/script_fixture.hpp"

namespace quarrend::scripting {
namespace {

using test::project;
using test::run_body;
using test::run_error;
using test::test_host;

// The error a run of `body` ends with: the bodies throw what they found, as text.
std::string thrown(const std::string& body, ScriptRunInputs inputs, core::TerrainProject p = project(4, 3)) {
  return run_error("fn apply(map, p) {\n" + body + "\n}", std::move(p), std::move(inputs));
}

TEST(ScriptRun, TheParameterMapHoldsEachValueAsTheScriptSeesIt) {
  using namespace param_kind;
  using core::LayerPick;
  ScriptRunInputs in;
  auto add = [&](std::string id, ParamKind kind, ParamValue value) {
    in.params.push_back(ParamSpec{id, id, std::move(kind)});
    in.values.push_back(std::move(value));
  };
  add("i", Int{}, int64_t{-7});
  add("f", Float{}, 2.5);
  add("b", Bool{}, true);
  add("t", Text{}, std::string("hello"));
  add("c_in", Choice{0, {"a", "b", "c"}}, param_value::Choice{2});
  add("c_past", Choice{0, {"a", "b", "c"}}, param_value::Choice{5});
  add("c_plain", Int{}, param_value::Choice{4});
  add("rgb", Color{}, param_value::Color{1, 2, 3});
  add("iteration", Int{}, int64_t{99});
  add("dup", Int{}, int64_t{1});
  add("dup", Int{}, int64_t{2});
  in.pass = 3;
  const std::string got = thrown(
      "throw `${p.i}|${p.f}|${p.b}|${p.t}|${p.c_in}|[${p.c_past}]|${p.c_plain}|${p.rgb.r},${p.rgb.g},${p.rgb.b}|${p.iteration}|${p.dup}`;",
      in);
  EXPECT_EQ(got.substr(0, got.find(" (")), "Runtime error: -7|2.5|true|hello|c|[]|4|1,2,3|3|2");
}

TEST(ScriptRun, OnlyPairedDeclarationsAndValuesReachTheScript) {
  ScriptRunInputs more_decls;
  more_decls.params = {ParamSpec{"a", "a", param_kind::Int{}}, ParamSpec{"b", "b", param_kind::Int{}}};
  more_decls.values = {int64_t{1}};
  EXPECT_TRUE(thrown("throw `${\"a\" in p}|${\"b\" in p}`;", more_decls).starts_with("Runtime error: true|false"));
  ScriptRunInputs more_values;
  more_values.params = {ParamSpec{"a", "a", param_kind::Int{}}};
  more_values.values = {int64_t{1}, int64_t{2}};
  EXPECT_TRUE(thrown("throw `${p.len()}`;", more_values).starts_with("Runtime error: 2"));  // a and iteration
}

TEST(ScriptRun, LayerValuesCarryKindIndexAndTheProjectsName) {
  core::TerrainProject p = project(4, 3);
  ASSERT_GE(p.ground_covers.size(), 1u);
  ASSERT_GE(p.materials.size(), 2u);
  struct Case {
    param_value::Layer value;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {{core::LayerPick::Material, 1}, "material|1|" + p.materials[1].name},
      {{core::LayerPick::Material, -4}, "material|-4|" + p.materials[0].name},
      {{core::LayerPick::Cover, 0}, "cover|0|" + p.ground_covers[0].name},
      {{core::LayerPick::Cover, 1}, "cover|1|" + p.ground_covers[0].name},
      {{core::LayerPick::Cover, 1000}, "cover|1000|"},
      {{core::LayerPick::Cover, INT64_MIN}, "cover|-9223372036854775808|" + p.ground_covers[0].name},
      {{core::LayerPick::Annotation, INT64_MIN}, "annotation|-9223372036854775808|Red"},
      {{core::LayerPick::Annotation, 13}, "annotation|13|Light Gray"},
      {{core::LayerPick::Annotation, 0}, "annotation|0|Red"},
      {{core::LayerPick::Annotation, 17}, "annotation|17|"},
      {{core::LayerPick::Any, 3}, "any|3|"},
  };
  for (const Case& c : cases) {
    ScriptRunInputs in;
    in.params = {ParamSpec{"l", "l", param_kind::Layer{}}};
    in.values = {c.value};
    const std::string got = thrown("throw `${p.l.kind}|${p.l.index}|${p.l.name}`;", in, project(4, 3));
    EXPECT_EQ(got.substr(0, got.find(" (")), "Runtime error: " + c.expected);
  }
}

TEST(ScriptRun, GridValuesOfTheMapsSizeArriveSharedOthersEmpty) {
  auto grid = std::make_shared<const std::vector<float>>(12, 1.5f);
  auto wrong = std::make_shared<const std::vector<float>>(11, 1.5f);
  ScriptRunInputs in;
  in.params = {ParamSpec{"g", "g", param_kind::Map2d{}}, ParamSpec{"w", "w", param_kind::Map2d{}},
               ParamSpec{"n", "n", param_kind::Map2d{}}};
  in.values = {param_value::Map2d{grid}, param_value::Map2d{wrong}, param_value::Map2d{}};
  ScriptSuccess r = run_body(
      "if p.g.width() != 4 || p.g.height() != 3 || p.g.get(3, 2) != 1.5 { throw \"g\"; }"
      "if p.w.width() != 0 || p.w.height() != 0 || p.n.width() != 0 { throw \"w\"; }"
      "let g = p.g; g.set(0, 0, 9.0); map.set_output(\"g\", g); map.set_output(\"same\", p.g);",
      project(4, 3), in);
  ASSERT_EQ(r.outputs.size(), 2u);
  const auto& changed = std::get<api::Map2d>(r.outputs.at("g"));
  const auto& same = std::get<api::Map2d>(r.outputs.at("same"));
  EXPECT_EQ(changed.data()[0], 9.0f);
  EXPECT_EQ((*grid)[0], 1.5f) << "the caller's grid is never written";
  EXPECT_EQ(same.shared_data(), grid) << "an unchanged grid is shared, not copied";
}

TEST(ScriptRun, FailuresEndWithTheirTextsAndDropTheProject) {
  struct Case {
    const char* what;
    std::string source;
    std::string prefix;
  };
  const std::vector<Case> cases = {
      {"parse error", "fn apply(map, p) { let = }", "Compilation dans le thread: Syntax error"},
      {"no apply", "fn meta() {}", "missing `fn apply(map, p)`"},
      {"apply of one parameter", "fn apply(map) {}", "missing `fn apply(map, p)`"},
      {"a thrown value, without the call's wrapper", "fn apply(map, p) { throw \"boom\"; }", "Runtime error: boom"},
      {"a value returned", "fn apply(map, p) { 42 }", "Output type incorrect"},
      {"a call without a registration", "fn apply(map, p) { map.get_height(1.5, 2); }", "Function not found: get_height"},
      {"an integer threshold", "fn apply(map, p) { new_map2d(2, 2).neighbor_count(1); }", "Function not found: neighbor_count"},
      {"a native fault", "fn apply(map, p) { fault(); }", "Script panic: kaput"},
      {"a native fault the script tries to catch", "fn apply(map, p) { try { fault(); } catch { } }", "Script panic: kaput"},
      {"a fault without text", "fn apply(map, p) { fault_quietly(); }", "Script panic: script panicked (unknown cause)"},
      {"the project kept past the run", "fn apply(map, p) { keep(map); }", "project still referenced after script execution"},
  };
  std::shared_ptr<api::MapHandle> kept;
  ScriptHost host = test_host();
  host.extend = [&kept](rhai::Engine& e) {
    api::add_fn(e, "fault", []() -> rhai::INT { throw std::runtime_error("kaput"); });
    api::add_fn(e, "fault_quietly", []() -> rhai::INT { throw 7; });
    api::add_fn(e, "keep", [&kept](const api::MapHandle& m) { kept = std::make_shared<api::MapHandle>(m); });
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string error = run_error(c.source, project(4, 3), {}, host);
    EXPECT_TRUE(error.starts_with(c.prefix)) << error;
  }
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->project.use_count(), 1) << "the failed run let go of its project";
}

// A host reporting `available` bytes free, and a process that has grown by `grown_per_measure`
// more at each measure after the run's start, as if the run kept that much each time.
ScriptHost host_with_memory(uint64_t available, uint64_t grown_per_measure) {
  ScriptHost host = test_host();
  host.memory = [=] { return std::optional(core::planes::MemFigures{available * 2, available}); };
  auto measures = std::make_shared<std::atomic<uint64_t>>(0);
  host.process.resident = [=] { return std::optional((uint64_t{1} << 30) + measures->fetch_add(1) * grown_per_measure); };
  host.process.allocated = [] { return std::optional<uint64_t>(); };
  return host;
}

// Scripts that grow one value without end stop at its size limit, and a run that keeps what it
// builds at the memory it may hold, each with a data-too-large error at the script's position;
// the run's project is dropped, so the user's is as it was.
TEST(ScriptRun, GrowingValuesEndAtTheMemoryLimitsWithAnErrorAtTheirPosition) {
  struct Case {
    const char* what;
    std::string body;
    ScriptHost host;
    std::string error;
  };
  const uint64_t mib = uint64_t{1} << 20;
  const Case cases[] = {
      {"a string", "let s = \"abcdefgh\"; loop { s += s; }", host_with_memory(64 * mib, 0), "Length of string exceeds maximum limit (line 2, position"},
      {"an array", "let a = [1]; loop { a += a; }", host_with_memory(64 * mib, 0), "Size of array exceeds maximum limit (line 2, position"},
      {"an array by push", "let a = []; loop { a.push(a.len()); }", host_with_memory(64 * mib, 0), "Size of array exceeds maximum limit (line 2, position"},
      {"a map", "let m = #{}; let i = 0; loop { m[`k${i}`] = i; i += 1; }", host_with_memory(64 * mib, 0),
       "Size of object map exceeds maximum limit (line 2, position"},
      {"many values kept", "let s = \"x\"; for i in 0..20 { s += s; } let a = []; loop { a.push(s + a.len()); }",
       host_with_memory(1024 * mib, 256 * mib), "Memory held by the script (512 MiB of 409 MiB) exceeds maximum limit (line 2, position"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string error = run_error("fn apply(map, p) {\n" + c.body + "\n}", project(4, 3), {}, c.host);
    EXPECT_TRUE(error.starts_with(c.error)) << error;
  }
}

// Another process that takes `bytes` of memory and writes every page of it, then waits to be
// killed; killed and reaped with this object. The child only maps and writes memory, since it is
// a fork of a process with other threads.
class MemoryTaker {
 public:
  explicit MemoryTaker(uint64_t bytes) {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
      if (block != MAP_FAILED) {
        for (uint64_t i = 0; i < bytes; i += 4096) static_cast<volatile char*>(block)[i] = 1;
      }
      const char done = block != MAP_FAILED ? 'y' : 'n';
      if (write(fds[1], &done, 1) != 1) _exit(1);
      for (;;) pause();
    }
    close(fds[1]);
    pollfd ready{fds[0], POLLIN, 0};
    char done = 'n';
    if (pid_ > 0 && poll(&ready, 1, 120'000) == 1 && read(fds[0], &done, 1) == 1) taken_ = done == 'y';
    close(fds[0]);
  }
  ~MemoryTaker() {
    if (pid_ <= 0) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  MemoryTaker(const MemoryTaker&) = delete;
  MemoryTaker& operator=(const MemoryTaker&) = delete;
  bool taken() const { return taken_; }

 private:
  pid_t pid_ = -1;
  bool taken_ = false;
};

// A counting loop that allocates nothing runs to its end while another process takes gigabytes:
// the run holds what this process grew by, not what the machine lost. The machine is seen through
// a window that leaves the run about 800 MiB (its real free memory, less what lies above 2 GiB),
// so that the other process takes far more than the run may hold.
TEST(ScriptRun, ACountingLoopIsNotStoppedWhileAnotherProcessTakesMemory) {
  const uint64_t gib = uint64_t{1} << 30;
  const std::optional<core::planes::MemFigures> machine = core::planes::ram_status();
  if (!machine || machine->available < 3 * gib) GTEST_SKIP() << "less than 3 GiB free";
  const uint64_t take = std::min<uint64_t>(3 * gib, machine->available / 3);
  const uint64_t above = machine->available - 2 * gib;
  ScriptHost host = test_host();
  host.memory = [above]() -> std::optional<core::planes::MemFigures> {
    std::optional<core::planes::MemFigures> now = core::planes::ram_status();
    if (!now) return now;
    now->total -= std::min(now->total, above);
    now->available -= std::min(now->available, above);
    return now;
  };
  // The run's own growth, as the memory watch reads it at every measure.
  struct Seen {
    std::mutex mutex;
    std::vector<uint64_t> resident;
  };
  auto seen = std::make_shared<Seen>();
  host.process.resident = [seen, resident = host.process.resident] {
    std::optional<uint64_t> now = resident();
    std::lock_guard lock(seen->mutex);
    if (now) seen->resident.push_back(*now);
    return now;
  };
  auto taker = std::make_shared<std::optional<MemoryTaker>>();
  host.extend = [taker, take](rhai::Engine& engine) {
    engine.register_fn("take_memory", [taker, take] {
      taker->emplace(take);
      return (*taker)->taken();
    });
  };
  const std::string error = run_error(
      "fn apply(map, p) {\n"
      "  if !take_memory() { throw \"the other process took nothing\"; }\n"
      "  let n = 0;\n"
      "  while n < 40000000 { n += 1; }\n"
      "}",
      project(4, 3), {}, host);
  EXPECT_EQ(error, "");
  ASSERT_TRUE(taker->has_value() && (*taker)->taken());
  std::lock_guard lock(seen->mutex);
  ASSERT_GE(seen->resident.size(), 5u) << "measured while the other process held its memory";
  const uint64_t grown = *std::max_element(seen->resident.begin(), seen->resident.end()) - seen->resident.front();
  std::cout << "another process took " << (take >> 20) << " MiB; the run grew this process by at most " << (grown >> 20)
            << " MiB over " << seen->resident.size() - 1 << " measures\n";
  EXPECT_LT(grown, uint64_t{256} << 20);
}

TEST(ScriptRun, PrintInARunGoesToTheLogAsBackground) {
  auto log = std::make_shared<test::LogLines>();
  run_body("print(\"hello\"); debug(1);", project(2, 2), {}, test_host(log));
  const auto lines = log->copy();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[script:bg] hello");
  EXPECT_EQ(lines[1], "[script:bg:debug] 1 @ 2:17");
}

// Polls the handle until the run ends (or 20 s pass).
ScriptJobHandle::Received wait_for(ScriptJobHandle& job) {
  for (int i = 0; i < 2000; ++i) {
    auto r = job.try_receive();
    if (r.state != ScriptJobHandle::Poll::Running) return r;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

TEST(ScriptRunAsync, SendsOneEventWithTheChangedProjectOnAThreadOfItsOwn) {
  auto job = ScriptEngine::run_async(
      "fn apply(map, p) { map.set_height(1, 1, 90.0); map.set_output_material(\"m\", 3); map.report_progress(5, 10, \"half\"); }",
      project(3, 3), {}, test_host());
  ASSERT_TRUE(job.has_value());
  auto r = wait_for(*job);
  ASSERT_EQ(r.state, ScriptJobHandle::Poll::Ended);
  auto& ok = std::get<ScriptSuccess>(*r.event);
  EXPECT_EQ(ok.project.height_at(4), 90.0f);
  EXPECT_EQ(std::get<api::OutputMaterial>(ok.outputs.at("m")).index, 3);
  EXPECT_EQ(job->progress().done.load(), 5u);
  EXPECT_EQ(job->progress().total.load(), 10u);
  EXPECT_EQ(job->progress().status_copy(), "half");
  EXPECT_EQ(job->try_receive().state, ScriptJobHandle::Poll::Disconnected);
}

TEST(ScriptRunAsync, TheRunsThreadIsNamedScriptRunner) {
  ScriptHost host = test_host();
  host.extend = [](rhai::Engine& e) {
    api::add_fn(e, "thread_name", []() {
      char name[32] = {};
      pthread_getname_np(pthread_self(), name, sizeof name);
      return std::string(name);
    });
  };
  auto job = ScriptEngine::run_async("fn apply(map, p) { throw thread_name(); }", project(2, 2), {}, host);
  ASSERT_TRUE(job.has_value());
  auto r = wait_for(*job);
  ASSERT_EQ(r.state, ScriptJobHandle::Poll::Ended);
  EXPECT_TRUE(std::get<ScriptFailure>(*r.event).error.starts_with("Runtime error: script-runner"));
}

TEST(ScriptRunAsync, AThreadTheSystemRefusesIsAnErrorForTheCaller) {
  ScriptHost host = test_host();
  host.start_thread = [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  auto job = ScriptEngine::run_async("fn apply(map, p) {}", project(2, 2), {}, host);
  ASSERT_FALSE(job.has_value());
  EXPECT_NE(job.error().message().find("could not be started"), std::string::npos);
}

TEST(ScriptRunAsync, AScriptThatPollsStopsWhenCancelledAndSendsSuccess) {
  auto job = ScriptEngine::run_async(
      "fn apply(map, p) { map.set_height(0, 0, 70.0); map.report_progress(1, 2, \"written\"); "
      "while !map.is_cancelled() { } map.set_height(1, 0, 71.0); }",
      project(2, 2), {}, test_host());
  ASSERT_TRUE(job.has_value());
  // Cancelled only once the first write is made: a run cancelled earlier stops before it.
  for (int i = 0; i < 10000 && job->progress().done.load() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(job->try_receive().state, ScriptJobHandle::Poll::Running);
  job->progress().cancel();
  auto r = wait_for(*job);
  ASSERT_EQ(r.state, ScriptJobHandle::Poll::Ended);
  auto& ok = std::get<ScriptSuccess>(*r.event);
  EXPECT_EQ(ok.project.height_at(0), 70.0f);
  EXPECT_TRUE(job->progress().is_cancelled());
}

TEST(ScriptRunAsync, ACancelledScriptThatNeverPollsEndsWithTheProjectAsFarAsItGot) {
  auto job = ScriptEngine::run_async(
      "fn apply(map, p) { map.set_height(0, 0, 70.0); map.report_progress(1, 2, \"written\"); loop { } }", project(2, 2),
      {}, test_host());
  ASSERT_TRUE(job.has_value());
  // Cancelled only once the write is made (a fixed sleep lost that race on a loaded machine).
  for (int i = 0; i < 10000 && job->progress().done.load() != 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  job->progress().cancel();
  auto r = wait_for(*job);
  ASSERT_EQ(r.state, ScriptJobHandle::Poll::Ended);
  ASSERT_TRUE(std::holds_alternative<ScriptSuccess>(*r.event)) << std::get<ScriptFailure>(*r.event).error;
  EXPECT_EQ(std::get<ScriptSuccess>(*r.event).project.height_at(0), 70.0f);
}

TEST(ScriptRunAsync, DroppingTheHandleOfAnEndlessScriptReturns) {
  const auto start = std::chrono::steady_clock::now();
  {
    auto job = ScriptEngine::run_async("fn apply(map, p) { loop { } }", project(2, 2), {}, test_host());
    ASSERT_TRUE(job.has_value());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  // Replacing a running handle with a new one cancels and joins the old run.
  auto first = ScriptEngine::run_async("fn apply(map, p) { loop { } }", project(2, 2), {}, test_host());
  ASSERT_TRUE(first.has_value());
  ScriptJobHandle current = std::move(first).value();
  current = std::move(ScriptEngine::run_async("fn apply(map, p) { }", project(2, 2), {}, test_host()).value());
  EXPECT_EQ(wait_for(current).state, ScriptJobHandle::Poll::Ended);
}

TEST(ScriptRunAsync, TheEventOfARunWhoseHandleIsGoneIsDropped) {
  // The run finishes after its handle was dropped: nothing to receive it, nothing breaks.
  auto job = ScriptEngine::run_async("fn apply(map, p) { map.set_height(0, 0, 1.0); }", project(64, 64), {}, test_host());
  ASSERT_TRUE(job.has_value());
  ScriptJobHandle dropped = std::move(job).value();
  { ScriptJobHandle gone = std::move(dropped); }
  SUCCEED();
}

}  // namespace
}  // namespace quarrend::scripting
