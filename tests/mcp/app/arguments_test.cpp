// How the tools read their arguments against their rows: a reply names what it ignored or changed
// and the keys the tool does not know, and every tool takes the defaults, ranges and allowed texts
// of its keys from its row, so that the schema a client sees is the reading the handler does.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "core/codec/json_parser.hpp"
#include "app/agent/server/agent_calls.hpp"
#include "core/codec/json_writer.hpp"
#include "mcp/app/ops.hpp"
#include "mcp/app/tool_args.hpp"
#include "support/door_fixture.hpp"
#include "support/fake_app_host.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::mcp {
namespace {

using args::ArgType;
using core::json::Array;
using core::json::Object;
using core::json::Value;

Value parsed(std::string_view text) { return core::json::parse(text).value(); }

// Every text the reply holds: its items' texts, or its error text.
std::string reply_text(const app::McpOutcome& out) {
  if (!std::holds_alternative<app::McpReply>(out)) return "<deferred>";
  const app::McpReply& reply = std::get<app::McpReply>(out);
  if (const std::string* e = std::get_if<std::string>(&reply)) return *e;
  std::string all;
  for (const Value& item : std::get<std::vector<Value>>(reply)) {
    const Value* text = item.is_object() ? item.as_object().find("text") : nullptr;
    if (text && text->is_string()) all += text->as_string() + "\n";
  }
  return all;
}

// The last text item of a success, or the lines of an error after its first.
std::string notes_of(const app::McpOutcome& out) {
  const app::McpReply& reply = std::get<app::McpReply>(out);
  if (const std::string* e = std::get_if<std::string>(&reply)) {
    const size_t line = e->find('\n');
    return line == std::string::npos ? std::string() : e->substr(line + 1);
  }
  const std::vector<Value>& items = std::get<std::vector<Value>>(reply);
  if (items.size() < 2) return {};
  const Value* text = items.back().as_object().find("text");
  return text && text->as_string().starts_with("Arguments not taken as given:") ? text->as_string() : std::string();
}

TEST(ToolArguments, RepliesNameTheKeysIgnoredOrChangedAndWhy) {
  struct Case {
    const char* tool;
    const char* args;
    const char* notes;  // as the reply ends
  };
  const Case cases[] = {
      // A wrong type, a number out of range and an unknown key on three tools.
      {"project_new", R"({"width": "512", "height": 0, "colour": "red"})",
       "Arguments not taken as given:\n"
       "- 'colour': not an argument of this tool; ignored\n"
       "- 'width': expected an integer, got a string; 1024 used\n"
       "- 'height': 0 is below the minimum 1; 1 used"},
      {"sample_cells", R"({"x": "ten", "width": 100, "fields": ["height"], "depth": 3})",
       "Arguments not taken as given:\n"
       "- 'depth': not an argument of this tool; ignored\n"
       "- 'x': expected an integer, got a string; 0 used\n"
       "- 'width': 100 is above the maximum 64; 64 used"},
      {"tool_sculpt", R"({"path": [{"x": 3, "z": 3}], "radius": 5000, "strength": "hard", "size": 4})",
       "Arguments not taken as given:\n"
       "- 'size': not an argument of this tool; ignored\n"
       "- 'radius': 5000 is above the maximum 4096; 4096 used\n"
       "- 'strength': expected a number, got a string; 1.0 used"},
      // A float where an integer is read counts as missing, and says so after the error.
      {"object_remove", R"({"index": 2.5})",
       "Arguments not taken as given:\n- 'index': expected an integer, got a number with a fraction; treated as missing"},
      // A value clamped to the map by the handler itself.
      {"sample_cells", R"({"x": 9000, "width": 1, "height": 1})",
       "Arguments not taken as given:\n- 'x': 9000 is outside 0..63; 63 used"},
      // Arguments that are no object.
      {"project_info", R"([1, 2])",
       "Arguments not taken as given:\n- the arguments are a list, not an object: every key counts as missing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.args);
    test::DoorFixture f;
    const app::McpOutcome out = f.call(c.tool, parsed(c.args));
    ASSERT_TRUE(std::holds_alternative<app::McpReply>(out));
    EXPECT_EQ(notes_of(out), c.notes) << reply_text(out);
  }
}

TEST(ToolArguments, AReplyWithNothingIgnoredHasNoNotesAndTheBusyAnswerStaysBare) {
  test::DoorFixture f;
  const app::McpOutcome fine = f.call("sample_cells", parsed(R"({"width": 2, "height": 2})"));
  EXPECT_EQ(std::get<std::vector<Value>>(std::get<app::McpReply>(fine)).size(), 1u);
  // While a job holds the project the call is retried as it stands: its notes come with the retry.
  std::shared_ptr<const core::TerrainProject> held = f.ctx.project;
  const app::McpOutcome busy = f.call("project_set", parsed(R"({"seed": 3, "colour": 1})"));
  EXPECT_EQ(std::get<std::string>(std::get<app::McpReply>(busy)), app::kRetryText);
}

// A call that waits for its job gets its notes with the job's reply, not lost with the deferral.
TEST(ToolArguments, ACallThatWaitsForItsJobGetsItsNotesWithTheJobsReply) {
  test::DoorFixture f;
  test::FakeHost host{f.gui.textures()};
  // The export's row, with a handler that reads a key and waits as the export does.
  const ScopedTool waiting(
      "export_world",
      [](const app::AgentDoor&, const Value& a) -> app::McpOutcome {
        (void)args::row_flag(a, "dry_run");
        return app::McpDeferred{app::McpJob::Export};
      },
      "export", find_tool("export_world")->args);
  auto queue = std::make_shared<app::McpCallQueue>();
  f.agent_calls.server.emplace(queue);
  std::vector<app::McpReply> answers;
  queue->push(app::McpCall{[&](app::McpReply r) { answers.push_back(std::move(r)); }, "export_world",
                           parsed(R"({"path": "w", "dry_run": "yes", "colour": 1})")});
  const auto exec = [&](const std::string& tool, const Value& args) { return f.call(tool, args); };
  const auto label = [](std::optional<uint64_t>, const std::string&, app::McpReply&) {};
  app::agent::step_call(f.agent_calls, f.ctx, host, f.nodes_ui, false, exec, label);
  ASSERT_TRUE(f.agent_calls.job.has_value());
  EXPECT_TRUE(answers.empty());
  app::agent::job_done(f.agent_calls, app::McpJob::Export, app::mcp_ok("Export finished."), label);
  ASSERT_EQ(answers.size(), 1u);
  EXPECT_EQ(reply_text(answers[0]),
            "Export finished.\n"
            "Arguments not taken as given:\n"
            "- 'colour': not an argument of this tool; ignored\n"
            "- 'dry_run': expected a boolean (true or false), got a string; false used\n");
}

TEST(ToolArguments, TheSchemaNamesNestedValuesAndTheKeysACallCannotDoWithout) {
  const auto schema_of = [](std::string_view tool) { return args::schema_json(find_tool(tool)->args); };
  const auto at = [](const Value& v, std::string_view key) -> const Value& {
    static const Value kNone;
    const Value* found = v.is_object() ? v.as_object().find(key) : nullptr;
    return found ? *found : kNone;
  };
  struct Case {
    const char* tool;
    const char* required;
  };
  const Case needed[] = {{"tool_paint", R"(["target", "path"])"},
                         {"annotation", R"(["text"])"},
                         {"tool_water", R"(["x", "z"])"},
                         {"tool_curve", R"(["target", "points"])"}};
  for (const Case& c : needed) EXPECT_EQ(at(schema_of(c.tool), "required"), parsed(c.required)) << c.tool;
  EXPECT_EQ(at(schema_of("import_heightmap"), "anyOf"), parsed(R"([{"required": ["path"]}, {"required": ["paths"]}])"));
  EXPECT_EQ(at(schema_of("script_run"), "anyOf"), parsed(R"([{"required": ["script"]}, {"required": ["node_id"]}])"));

  const Value paint = at(schema_of("tool_paint"), "properties");
  EXPECT_EQ(at(at(at(paint, "path"), "items"), "required"), parsed(R"(["x", "z"])"));
  EXPECT_EQ(at(at(paint, "target"), "required"), parsed(R"(["kind", "id"])"));
  EXPECT_EQ(at(at(at(at(paint, "target"), "properties"), "kind"), "enum"),
            parsed(R"(["material", "biome", "cover", "object", "annotation", "resource", "feature", "combined"])"));
  EXPECT_EQ(at(at(paint, "constraints"), "required"), parsed(R"(["logic", "rows"])"));
  const Value fields = at(at(schema_of("sample_cells"), "properties"), "fields");
  EXPECT_EQ(at(at(fields, "items"), "enum"), parsed(R"(["height", "material", "biome", "water"])"));
  const Value river = at(schema_of("tool_river"), "properties");
  EXPECT_EQ(at(at(river, "points"), "minItems"), Value(2));
  EXPECT_EQ(at(at(river, "profile"), "default"), Value("gentle"));
  EXPECT_EQ(at(at(at(schema_of("clipboard"), "properties"), "scope"), "default"), Value("all"));
  EXPECT_EQ(at(at(at(schema_of("posterize"), "properties"), "count"), "default"), Value(12));
  // What {} makes: a flat map with its water at the minimum height.
  EXPECT_EQ(at(at(at(schema_of("project_new"), "properties"), "sea_level"), "default"), Value(-64));
  // The node kinds by name: a plain kind as a word, a kind with parameters as a one-key object.
  const Value add = schema_of("nodes_add");
  const Value& kinds = at(at(at(add, "properties"), "kind"), "oneOf");
  ASSERT_TRUE(kinds.is_array() && kinds.as_array().size() == 2);
  const Value& plain = at(kinds.as_array()[0], "enum");
  const Value& records = at(at(kinds.as_array()[1], "propertyNames"), "enum");
  ASSERT_TRUE(plain.is_array() && records.is_array());
  EXPECT_EQ(plain.as_array().size() + records.as_array().size(), core::node_kind_names().size() - 1);
  EXPECT_NE(std::find(records.as_array().begin(), records.as_array().end(), Value("Slope")), records.as_array().end());
}

// ---- every tool against its row -----------------------------------------------------------------

// A value of a key's own type from its schema alone (default, else first allowed text, else a
// value inside its range), with files pointing into the test's folder.
Value fill(const Value& p, std::string_view key, const std::filesystem::path& folder, int depth = 0) {
  const Object& o = p.as_object();
  if (const Value* d = o.find("default")) return *d;
  if (const Value* e = o.find("enum")) return e->as_array().front();
  // A stroke's "path" is a list of points, filled as any list; another names files.
  const Value* listed = o.find("items");
  const bool points = listed && listed->is_object() && listed->as_object().find("properties");
  if ((key == "path" || key == "paths") && !points) {
    const Value file((folder / "none").string());
    return o.find("items") ? Value(Array{file}) : file;
  }
  if (const Value* alternatives = o.find("oneOf")) return fill(alternatives->as_array().front(), key, folder, depth + 1);
  const Value* type = o.find("type");
  const std::string word = type && type->is_string() ? type->as_string() : std::string("null");
  if (word == "integer" || word == "number") {
    const Value* lo = o.find("minimum");
    return lo ? *lo : Value(0);
  }
  if (word == "string") return Value("x");
  if (word == "boolean") return Value(false);
  if (word == "array") {
    Array out;
    const Value* items = o.find("items");
    const Value* least = o.find("minItems");
    const int64_t n = least ? least->as_i64().value_or(1) : 1;
    for (int64_t i = 0; items && i < n && depth < 8; ++i) out.push_back(fill(*items, "", folder, depth + 1));
    return Value(std::move(out));
  }
  if (word == "object") {
    Object out;
    if (const Value* props = o.find("properties"); props && depth < 8) {
      for (const core::json::Member& m : props->as_object().members()) out.insert(m.key, fill(m.value, m.key, folder, depth + 1));
    }
    return Value(std::move(out));
  }
  return Value(nullptr);
}

// The keys a call cannot do without, filled: what each drive below adds its key to.
Object base_args(const ToolRow& row, const std::filesystem::path& folder) {
  const Value schema = args::schema_json(row.args);
  const Object& properties = schema.as_object().find("properties")->as_object();
  Object out;
  for (const args::ArgSpec& s : row.args) {
    if (s.required) out.insert(s.key, fill(*properties.find(s.key), s.key, folder));
  }
  // New and resized maps stay small, whatever key a drive pushes past its bound.
  if (row.name == "project_new" || row.name == "project_resize") {
    out.insert("width", Value(8));
    out.insert("height", Value(6));
  }
  if (!row.args.one_of_needed.empty()) {
    const std::string& first = row.args.one_of_needed.front().front();
    out.insert(first, fill(*properties.find(first), first, folder));
  }
  return out;
}

Value with(Object base, const std::string& key, Value v) {
  base.insert(key, std::move(v));
  return Value(std::move(base));
}

Value without(Object base, const std::string& key) {
  base.erase(key);
  return Value(std::move(base));
}

// A value past a bound of the row: below the minimum or above the maximum.
Value past(const args::ArgSpec& s, bool low) {
  const double bound = low ? *s.min : *s.max;
  const double beyond = low ? bound - 1000.0 : bound + 1000.0;
  if (s.type == ArgType::Integer) return Value(static_cast<int64_t>(beyond));
  return Value(beyond);
}

// A bake a call started ends before the next call, as the window waits for it: the fakes of the
// door start no other job.
void settle(test::DoorFixture& f) {
  while (f.ctx.jobs.bake && !f.ctx.jobs.bake->job.finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  if (f.ctx.jobs.bake) (void)f.ctx.jobs.bake->job.join();
  f.ctx.jobs.bake.reset();
}

TEST(ToolArguments, EveryToolTakesTheDefaultsRangesAndWordsOfItsKeysFromItsRow) {
  size_t defaults = 0, ranges = 0, words = 0;
  for (const ToolRow& row : catalogue()) {
    SCOPED_TRACE(row.name);
    const auto started = std::chrono::steady_clock::now();
    test::TempDir folder;
    test::DoorFixture f;
    const Object base = base_args(row, folder.path());
    const auto drive = [&](const Value& a) {
      app::McpOutcome out = f.call(row.name, a);
      settle(f);
      // A call the agent's reading job answers is read from that answer, with the call's notes as
      // the window adds them.
      if (const auto* deferred = std::get_if<app::McpDeferred>(&out); deferred && f.agent_calls.reading) {
        app::McpReply reply = f.finish_reading();
        app::add_notes(reply, deferred->notes);
        return app::McpOutcome(std::move(reply));
      }
      // So is one an editing job answers (a map pushed past its size bound is made on a worker).
      if (const auto* deferred = std::get_if<app::McpDeferred>(&out); deferred && f.agent_calls.editing) {
        app::McpReply reply = f.finish_editing();
        app::add_notes(reply, deferred->notes);
        return app::McpOutcome(std::move(reply));
      }
      return out;
    };
    for (const args::ArgSpec& s : row.args) {
      SCOPED_TRACE(s.key);
      // Without the key: a key the handler reads with a default of the row's is read through it.
      if (!s.fallback.is_null()) {
        const Value a = without(base, s.key);
        args::ArgProbe probe(a);
        (void)drive(a);
        bool heard = false, through_row = false;
        for (const args::ArgProbe::Read& r : probe.reads()) {
          if (r.key != s.key) continue;
          heard = true;
          through_row = through_row || r.through_row;
        }
        if (heard) {
          EXPECT_TRUE(through_row) << "reads a default of its own for a key whose row gives "
                                   << core::json::to_text(s.fallback);
          ++defaults;
        }
      }
      // Past each bound: the value is clamped and the reply says so, or the call is refused naming
      // the key.
      for (const bool low : {true, false}) {
        if (!(low ? s.min : s.max)) continue;
        const Value a = with(base, s.key, past(s, low));
        args::ArgProbe probe(a);
        const std::string text = reply_text(drive(a));
        const bool heard = std::any_of(probe.reads().begin(), probe.reads().end(),
                                       [&](const args::ArgProbe::Read& r) { return r.key == s.key; });
        if (!heard) continue;
        EXPECT_NE(text.find("'" + s.key + "'"), std::string::npos) << (low ? "below: " : "above: ") << text;
        ++ranges;
      }
      // Each allowed text is taken; another is refused or noted.
      if (s.allowed.empty()) continue;
      for (const std::string& w : s.allowed) {
        const std::string text = reply_text(drive(with(base, s.key, Value(w))));
        EXPECT_EQ(text.find("Unknown " + s.key), std::string::npos) << w << ": " << text;
        EXPECT_EQ(text.find("is not one of"), std::string::npos) << w << ": " << text;
        ++words;
      }
      const Value odd = with(base, s.key, Value("zzz"));
      args::ArgProbe probe(odd);
      const std::string other = reply_text(drive(odd));
      const bool heard = std::any_of(probe.reads().begin(), probe.reads().end(),
                                     [&](const args::ArgProbe::Read& r) { return r.key == s.key; });
      if (heard) EXPECT_NE(other.find("zzz"), std::string::npos) << "a text outside the row's words passes unseen: " << other;
    }
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started);
    if (ms.count() > 2000) std::printf("%s: %lld ms\n", row.name.c_str(), static_cast<long long>(ms.count()));
  }
  // The drive reached the keys it checks (most tools read their keys on an empty project).
  EXPECT_GT(defaults, 60u);
  EXPECT_GT(ranges, 30u);
  EXPECT_GT(words, 40u);
}

// A resource layer's ores and a feature layer's cave generators are described key by key: an item
// made of its required keys alone, filled from the schema, is taken, and every key it left out
// reads as the default the schema shows.
TEST(ToolArguments, ResourceOresAndCaveBatchesAreDescribedWholeWithTheReadersDefaults) {
  test::TempDir dir;
  const Value schema = args::schema_json(find_tool("layer_create")->args);
  const Value& alternatives = *schema.as_object().find("properties")->as_object().find("definition")->as_object().find("anyOf");
  const auto alternative = [&](std::string_view title) -> const Object& {
    for (const Value& a : alternatives.as_array()) {
      if (a.as_object().find("title")->as_string() == title) return a.as_object();
    }
    ADD_FAILURE() << "no alternative " << title;
    static const Object kNone;
    return kNone;
  };
  struct Case {
    const char* kind;
    const char* list;  // the key of the layer's items
    std::vector<std::string> required;
  };
  const Case cases[] = {
      {"resource", "blocks", {"block", "altitude_profile", "veins_per_chunk", "vein_size"}},
      {"feature", "batches", {"kind", "color", "seed", "min_y", "max_y", "seal_surface"}},
  };
  for (const Case& c : cases) {
    const Object& items = alternative(c.kind).find("properties")->as_object().find(c.list)->as_object().find("items")->as_object();
    std::vector<std::string> required;
    for (const Value& key : items.find("required")->as_array()) required.push_back(key.as_string());
    EXPECT_EQ(required, c.required) << c.kind;
    const Object& properties = items.find("properties")->as_object();
    Object item;
    for (const std::string& key : required) item.insert(key, fill(*properties.find(key), key, dir.path()));
    if (c.kind == std::string_view("resource")) item.insert("block", Value("minecraft:iron_ore"));

    test::DoorFixture f;
    Object definition;
    definition.insert("name", Value(std::string("filled ") + c.kind));
    definition.insert("color", Value(Array{Value(1), Value(2), Value(3)}));
    definition.insert(c.list, Value(Array{Value(item)}));
    Object call;
    call.insert("kind", Value(c.kind));
    call.insert("definition", Value(std::move(definition)));
    const app::McpReply made = f.run("layer_create", Value(std::move(call)));
    ASSERT_TRUE(std::holds_alternative<std::vector<Value>>(made)) << c.kind << ": " << std::get<std::string>(made);
    const std::string text = reply_text(made);
    const size_t id_at = text.rfind("id ");
    ASSERT_NE(id_at, std::string::npos) << text;
    Object get;
    get.insert("kind", Value(c.kind));
    get.insert("id", Value(static_cast<int64_t>(std::stoll(text.substr(id_at + 3)))));
    const Value got = parsed(reply_text(f.run("layer_get", Value(std::move(get)))));
    const Object& read = got.as_object().find("definition")->as_object().find(c.list)->as_array().front().as_object();
    for (const core::json::Member& m : properties.members()) {
      const Value* d = m.value.as_object().find("default");
      const Value* was = read.find(m.key);
      if (!d) continue;
      ASSERT_NE(was, nullptr) << c.kind << " " << m.key;
      // A number the schema writes as 0 is the 0.0 the record holds.
      if (d->is_number() && was->is_number()) {
        EXPECT_EQ(was->as_double(), d->as_double()) << c.kind << " " << m.key;
      } else {
        EXPECT_EQ(*was, *d) << c.kind << " " << m.key;
      }
    }
  }
}

}  // namespace
}  // namespace quarrend::mcp
