// The agent tools as a real client sees them: the official MCP TypeScript SDK, installed with npm
// into a folder beside the test binary on first use, connects over loopback, lists the tools and
// calls "sample_cells" with arguments built from its schema alone, then every tool the same way on
// a fresh project. Skipped, saying why, when node or npm are missing or the package cannot be
// installed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "core/codec/json_parser.hpp"
#include "core/codec/json_writer.hpp"
#include "mcp/app/ops.hpp"
#include "support/app_fixture.hpp"
#include "support/mcp_client.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {

using core::json::Value;
using namespace std::chrono_literals;

// Builds the arguments of "sample_cells" from the listed schema: every key with a default takes
// it, a key with a minimum takes that; nothing else is known to the client.
constexpr const char* kClient = R"JS(
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [port, token] = process.argv.slice(2);
const transport = new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`), {
  requestInit: { headers: { Authorization: `Bearer ${token}` } },
});
const client = new Client({ name: "schema-check", version: "1.0.0" });
await client.connect(transport);
const { tools } = await client.listTools();
const sample = tools.find((t) => t.name === "sample_cells");
const args = {};
for (const [key, p] of Object.entries(sample.inputSchema.properties)) {
  if ("default" in p) args[key] = p.default;
  else if ("minimum" in p) args[key] = p.minimum;
}
args.width = sample.inputSchema.properties.width.minimum + 1;
args.height = sample.inputSchema.properties.height.minimum + 1;
const called = await client.callTool({ name: "sample_cells", arguments: args });
await client.close();
process.stdout.write(JSON.stringify({ tools, args, called }));
)JS";

// Fills every tool's arguments from its listed schema alone: a key's default, else its first
// allowed text, else the first of its alternatives, else a value of its type inside its range
// (the minimum, else 0; "x" for a text), recursing into the items of a list (as many as it must
// hold, at least one) and the properties of an object. Each tool runs on a fresh 512 x 512 project.
constexpr const char* kFillEveryTool = R"JS(
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StreamableHTTPClientTransport } from "@modelcontextprotocol/sdk/client/streamableHttp.js";

const [port, token] = process.argv.slice(2);
const transport = new StreamableHTTPClientTransport(new URL(`http://127.0.0.1:${port}/mcp`), {
  requestInit: { headers: { Authorization: `Bearer ${token}` } },
});
const client = new Client({ name: "schema-fill", version: "1.0.0" });
await client.connect(transport);
const { tools } = await client.listTools();

function fill(p, depth) {
  if (!p || depth > 8) return null;
  if ("default" in p) return p.default;
  if (Array.isArray(p.enum)) return p.enum[0];
  if (Array.isArray(p.oneOf)) return fill(p.oneOf[0], depth + 1);
  if (Array.isArray(p.anyOf)) return fill(p.anyOf[0], depth + 1);
  const type = Array.isArray(p.type) ? p.type[0] : p.type;
  switch (type) {
    case "integer":
    case "number": {
      let v = 0;
      if ("minimum" in p) v = p.minimum;
      else if ("maximum" in p) v = Math.min(0, p.maximum);
      return v;
    }
    case "string": return "x".repeat(Math.max(1, p.minLength ?? 1));
    case "boolean": return false;
    case "array": {
      const n = Math.max(1, p.minItems ?? 1);
      return p.items ? Array.from({ length: n }, () => fill(p.items, depth + 1)) : [];
    }
    case "object": {
      const out = {};
      for (const [key, q] of Object.entries(p.properties ?? {})) out[key] = fill(q, depth + 1);
      return out;
    }
    default: return null;
  }
}

const results = [];
for (const tool of tools) {
  await client.callTool({ name: "project_new", arguments: { width: 512, height: 512 } });
  const args = {};
  for (const [key, p] of Object.entries(tool.inputSchema.properties ?? {})) args[key] = fill(p, 0);
  let called;
  try {
    called = await client.callTool({ name: tool.name, arguments: args }, undefined, { timeout: 600000 });
  } catch (e) {
    called = { isError: true, content: [{ type: "text", text: `client: ${e.message}` }] };
  }
  results.push({ name: tool.name, args, called });
}
await client.close();
process.stdout.write(JSON.stringify(results));
)JS";

std::string run(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buf[4096];
  size_t n = 0;
  while ((n = fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int status = pclose(pipe);
  return status == 0 ? out : std::string();
}

std::filesystem::path sdk_folder() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "mcp_sdk_client";
}

// Writes `text` beside its final name first, so that a client another test is starting never reads
// a file cut short.
void write_whole(const std::filesystem::path& file, const char* text) {
  const std::filesystem::path part = file.string() + "." + std::to_string(getpid());
  std::ofstream(part) << text;
  std::filesystem::rename(part, file);
}

// The folder with the SDK installed and the client script written; an empty path says why not.
// The tests of this file may run at once: a lock on the folder lets one install while the others
// wait, instead of a second one finding the package half unpacked.
std::pair<std::filesystem::path, std::string> prepared() {
  if (run("node --version 2>/dev/null").empty()) return {{}, "node is not installed"};
  if (run("npm --version 2>/dev/null").empty()) return {{}, "npm is not installed"};
  const std::filesystem::path dir = sdk_folder();
  std::filesystem::create_directories(dir);
  const int lock = open((dir / "install.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (lock < 0 || flock(lock, LOCK_EX) != 0) return {{}, "the SDK folder could not be locked"};
  struct Unlock {
    int fd;
    ~Unlock() { close(fd); }
  } unlock{lock};
  if (!std::filesystem::exists(dir / "node_modules/@modelcontextprotocol/sdk/package.json")) {
    write_whole(dir / "package.json", R"({"name": "mcp-sdk-client", "private": true, "type": "module"})");
    const std::string installed = run("cd '" + dir.string() +
                                      "' && npm install --no-audit --no-fund --silent @modelcontextprotocol/sdk@1 "
                                      ">/dev/null 2>&1 && echo ok");
    if (installed.empty()) return {{}, "npm could not install @modelcontextprotocol/sdk"};
  }
  write_whole(dir / "client.mjs", kClient);
  write_whole(dir / "fill.mjs", kFillEveryTool);
  return {dir, {}};
}

const Value& at(const Value& v, std::string_view key) {
  static const Value kNone;
  const Value* found = v.is_object() ? v.as_object().find(key) : nullptr;
  return found ? *found : kNone;
}

// Serves the application's tools on a free loopback port and runs a client script of `dir` against
// them, drawing frames until it ends or `limit` passes; its output, empty when it did not finish.
std::string served_client(test::AppFixture& f, const std::filesystem::path& dir, const char* script,
                          std::chrono::seconds limit) {
  const uint16_t port = test::free_loopback_port();
  f.app->options.mcp_port = port;
  f.app->set_mcp_server(true);
  EXPECT_TRUE(f.app->agent_calls.server.has_value()) << f.app->status;
  if (!f.app->agent_calls.server) return {};
  std::string token;
  std::getline(std::ifstream(f.data_folder() / "mcp-token"), token);
  auto answer = std::async(std::launch::async, [&] {
    return run("cd '" + dir.string() + "' && node " + script + " " + std::to_string(port) + " " + token);
  });
  const auto until = std::chrono::steady_clock::now() + limit;
  while (answer.wait_for(1ms) != std::future_status::ready && std::chrono::steady_clock::now() < until) f.frame();
  EXPECT_EQ(answer.wait_for(0s), std::future_status::ready) << script << ": the client did not finish";
  if (answer.wait_for(0s) != std::future_status::ready) return {};
  return answer.get();
}

TEST(McpSdkClient, SeesEveryToolsArgumentsAndCallsSampleCellsFromTheSchemaAlone) {
  const auto [dir, why] = prepared();
  if (dir.empty()) GTEST_SKIP() << why;
  test::AppFixture f;
  const std::string out = served_client(f, dir, "client.mjs", 180s);
  ASSERT_FALSE(out.empty()) << "the client failed";
  const Value seen = core::json::parse(out).value();

  // Every tool in catalogue order, with the keys, types, defaults and allowed texts of its row.
  const Value& tools = at(seen, "tools");
  ASSERT_TRUE(tools.is_array());
  ASSERT_EQ(tools.as_array().size(), mcp::catalogue().size());
  for (size_t i = 0; i < tools.as_array().size(); ++i) {
    const mcp::ToolRow& row = mcp::catalogue()[i];
    const Value& tool = tools.as_array()[i];
    SCOPED_TRACE(row.name);
    EXPECT_EQ(at(tool, "name"), Value(row.name));
    const Value& properties = at(at(tool, "inputSchema"), "properties");
    ASSERT_TRUE(properties.is_object());
    EXPECT_EQ(properties.as_object().size(), row.args.size());
    for (const mcp::args::ArgSpec& s : row.args) {
      const Value& p = at(properties, s.key);
      ASSERT_TRUE(p.is_object()) << s.key;
      const std::string_view type = mcp::args::type_word(s.type);
      if (!type.empty()) {
        EXPECT_EQ(at(p, "type"), Value(type)) << s.key;
      }
      // A whole float default travels as JSON text without a fraction and comes back an integer.
      const Value& given = at(p, "default");
      if (s.fallback.is_number()) {
        EXPECT_TRUE(given.is_number() && given.as_double() == s.fallback.as_double()) << s.key;
      } else if (!s.fallback.is_null()) {
        EXPECT_EQ(given, s.fallback) << s.key;
      }
      for (const std::string& w : s.allowed) {
        const Value& words = at(p, "enum");
        ASSERT_TRUE(words.is_array()) << s.key;
        EXPECT_NE(std::find(words.as_array().begin(), words.as_array().end(), Value(w)), words.as_array().end()) << w;
      }
    }
  }
  // The call built from the schema: a 2 × 2 block of the default fields from the map's corner.
  EXPECT_EQ(at(seen, "args"), core::json::parse(R"({"apply_nodes": false, "fields": ["height", "material", "biome",
      "water"], "height": 2, "step": 1, "width": 2, "x": 0, "z": 0})").value());
  const Value& called = at(seen, "called");
  EXPECT_NE(at(called, "isError"), Value(true)) << out;
  const Value& content = at(called, "content");
  ASSERT_TRUE(content.is_array() && !content.as_array().empty()) << out;
  EXPECT_TRUE(at(content.as_array()[0], "text").is_string()) << out;
}

// The texts that complain about an argument as given: a call filled from the schema never gets one.
bool blames_an_argument(const std::string& text) {
  for (const char* word : {"Missing field", "is required", "are required", "must be", "Unknown", "Invalid", "expected ",
                           "not an argument", "Arguments not taken as given"}) {
    if (text.find(word) != std::string::npos) return true;
  }
  return false;
}

TEST(McpSdkClient, EveryToolCalledWithArgumentsFromItsSchemaAloneSucceedsOrNamesAPrecondition) {
  const auto [dir, why] = prepared();
  if (dir.empty()) GTEST_SKIP() << why;
  test::AppFixture f;
  // The files the calls name ("x") land in a folder of the test's own.
  test::TempDir work;
  const std::filesystem::path was = std::filesystem::current_path();
  std::filesystem::current_path(work.path());
  const std::string out = served_client(f, dir, "fill.mjs", 480s);
  std::filesystem::current_path(was);
  ASSERT_FALSE(out.empty()) << "the client failed";
  const Value seen = core::json::parse(out).value();
  ASSERT_TRUE(seen.is_array());
  ASSERT_EQ(seen.as_array().size(), mcp::catalogue().size());

  size_t succeeded = 0;
  std::string preconditions;
  for (const Value& result : seen.as_array()) {
    const std::string name = at(result, "name").as_string();
    const Value& called = at(result, "called");
    const Value& content = at(called, "content");
    const std::string text = content.is_array() && !content.as_array().empty() && at(content.as_array()[0], "text").is_string()
                                 ? at(content.as_array()[0], "text").as_string()
                                 : std::string();
    if (at(called, "isError") != Value(true)) {
      ++succeeded;
      EXPECT_EQ(text.find("Arguments not taken as given"), std::string::npos) << name << ": " << text;
      for (const Value& item : content.as_array()) {
        const Value& more = at(item, "text");
        EXPECT_FALSE(more.is_string() && more.as_string().starts_with("Arguments not taken as given")) << name;
      }
      continue;
    }
    EXPECT_FALSE(blames_an_argument(text)) << name << " " << core::json::to_text(at(result, "args")) << ": " << text;
    preconditions += "\n  " + name + ": " + text.substr(0, text.find('\n'));
  }
  std::printf("%zu of %zu tools succeed with arguments from their schemas; the others name a precondition:%s\n",
              succeeded, seen.as_array().size(), preconditions.c_str());
}

}  // namespace
}  // namespace quarrend::app
