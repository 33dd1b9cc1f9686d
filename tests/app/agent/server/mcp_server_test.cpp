// The local transport through a test client: the protocol, the checks on every request, the wait
// for an answer however long it takes, and the access token's file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include "app/agent/server/mcp_server.hpp"
#include "core/codec/json_parser.hpp"
#include "support/mcp_client.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::app {
namespace {

using core::json::Value;
using namespace std::chrono_literals;

const std::string kToken(64, 'a');

Value parsed(std::string_view text) { return core::json::parse(text).value(); }

struct Served {
  explicit Served(std::vector<McpToolInfo> tools = {{"stats", "Counts cells.", {}}}) {
    McpServerConfig config;
    config.port = 0;
    config.token = kToken;
    config.tools = std::move(tools);
    config.version = "1.0";
    config.wake = [this] { ++wakes; };
    server.emplace(std::move(McpServer::listen(std::move(config)).value()));
    client.emplace(server->port(), kToken);
  }
  // The next queued call, waiting up to five seconds for it.
  std::optional<McpCall> next_call() {
    for (int i = 0; i < 500; ++i) {
      if (std::optional<McpCall> call = server->try_receive()) return call;
      std::this_thread::sleep_for(10ms);
    }
    return std::nullopt;
  }
  std::atomic<int> wakes{0};
  std::optional<McpServer> server;
  std::optional<test::McpClient> client;
};

// The member under the key, or a null value (never a crash) when there is none.
const Value* member(const Value& v, std::string_view key) {
  static const Value kNone;
  const Value* found = v.is_object() ? v.as_object().find(key) : nullptr;
  return found ? found : &kNone;
}

TEST(McpTransport, InitializeListAndPing) {
  Served s;
  test::McpAnswer init = s.client->rpc("initialize", parsed(R"({"protocolVersion": "2025-03-26"})"), 7);
  ASSERT_EQ(init.status, 200);
  EXPECT_EQ(*member(init.json, "id"), Value(7));
  const Value* result = member(init.json, "result");
  ASSERT_TRUE(result->is_object()) << init.body;
  EXPECT_EQ(*member(*result, "protocolVersion"), Value("2025-03-26"));
  EXPECT_TRUE(member(*member(*result, "capabilities"), "tools")->is_object());
  EXPECT_EQ(*member(*member(*result, "serverInfo"), "name"), Value("Quarrend"));

  EXPECT_EQ(s.client->post(R"({"jsonrpc": "2.0", "method": "notifications/initialized"})").status, 202);
  EXPECT_EQ(*member(s.client->rpc("ping", Value(core::json::Object{})).json, "result"), Value(core::json::Object{}));

  test::McpAnswer list = s.client->rpc("tools/list", Value(core::json::Object{}));
  EXPECT_EQ(*member(list.json, "result"),
            parsed(R"({"tools": [{"name": "stats", "description": "Counts cells.", "inputSchema": {"type": "object"}}]})"));
  EXPECT_EQ(*member(*member(s.client->rpc("no/such", Value()).json, "error"), "code"), Value(-32601));
  EXPECT_EQ(*member(*member(s.client->post("{not json").json, "error"), "code"), Value(-32700));
}

TEST(McpTransport, AToolCallWaitsForItsAnswer) {
  Served s;
  auto answer = std::async(std::launch::async, [&] { return s.client->call("stats", parsed(R"({"x": 3})")); });
  std::optional<McpCall> call = s.next_call();
  ASSERT_TRUE(call);
  EXPECT_EQ(call->tool, "stats");
  EXPECT_EQ(call->args, parsed(R"({"x": 3})"));
  EXPECT_GE(s.wakes.load(), 1);
  // However long the job behind it takes, the request stays open.
  EXPECT_EQ(answer.wait_for(300ms), std::future_status::timeout);
  call->reply(mcp_ok("12 cells"));
  EXPECT_EQ(*member(answer.get().json, "result"),
            parsed(R"({"content": [{"type": "text", "text": "12 cells"}], "isError": false})"));

  auto failed = std::async(std::launch::async, [&] { return s.client->call("stats", Value()); });
  s.next_call()->reply(McpReply(std::string("No project")));
  EXPECT_EQ(*member(failed.get().json, "result"),
            parsed(R"({"content": [{"type": "text", "text": "No project"}], "isError": true})"));
}

TEST(McpTransport, ConcurrentRequestsAreQueuedAndAnsweredInOrder) {
  Served s;
  auto first = std::async(std::launch::async, [&] { return s.client->call("first_tool", Value(), 1); });
  std::optional<McpCall> a = s.next_call();
  ASSERT_TRUE(a);
  auto second = std::async(std::launch::async, [&] { return s.client->call("second_tool", Value(), 2); });
  std::optional<McpCall> b = s.next_call();
  ASSERT_TRUE(b);
  EXPECT_EQ(a->tool, "first_tool");
  EXPECT_EQ(b->tool, "second_tool");
  a->reply(mcp_ok("one"));
  b->reply(mcp_ok("two"));
  EXPECT_EQ(*member(first.get().json, "id"), Value(1));
  EXPECT_EQ(*member(second.get().json, "id"), Value(2));
}

TEST(McpTransport, RequestsWithoutTheTokenOrFromElsewhereAreRefused) {
  Served s;
  const std::string port = std::to_string(s.server->port());
  const std::string body = R"({"jsonrpc": "2.0", "id": 1, "method": "tools/call", "params": {"name": "stats"}})";
  struct Case {
    const char* what;
    std::map<std::string, std::string> headers;
    int status;
  };
  const Case cases[] = {
      {"no token", {{"Authorization", ""}}, 401},
      {"wrong token", {{"Authorization", "Bearer " + std::string(64, 'b')}}, 401},
      {"token without Bearer", {{"Authorization", kToken}}, 401},
      {"a longer token", {{"Authorization", "Bearer " + kToken + "a"}}, 401},
      {"foreign Origin", {{"Origin", "http://evil.example"}}, 403},
      {"foreign Host", {{"Host", "evil.example:" + port}}, 403},
      {"Host without the port", {{"Host", "127.0.0.1"}}, 403},
      {"Origin of another port", {{"Origin", "http://127.0.0.1:1"}}, 403},
      {"localhost", {{"Host", "localhost:" + port}, {"Origin", "http://localhost:" + port}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.status == 0) {
      auto ok = std::async(std::launch::async, [&] { return s.client->post(body, c.headers); });
      std::optional<McpCall> call = s.next_call();
      ASSERT_TRUE(call);
      call->reply(mcp_ok(""));
      EXPECT_EQ(ok.get().status, 200);
      continue;
    }
    EXPECT_EQ(s.client->post(body, c.headers).status, c.status);
    EXPECT_FALSE(s.server->try_receive().has_value());
  }
  EXPECT_EQ(s.client->get().status, 405);
}

TEST(McpTransport, BodiesOverSixteenMebibytesAreRefused) {
  Served s;
  const std::string big = "{\"pad\": \"" + std::string((16u << 20) + 16, 'x') + "\"}";
  EXPECT_EQ(s.client->post(big).status, 413);
  EXPECT_FALSE(s.server->try_receive().has_value());
}

TEST(McpTransport, ACallDroppedUnansweredOrAStoppedServerAnswersWithAnError) {
  Served s;
  auto dropped = std::async(std::launch::async, [&] { return s.client->call("stats", Value()); });
  std::optional<McpCall> call = s.next_call();
  ASSERT_TRUE(call);
  call.reset();
  EXPECT_TRUE(member(dropped.get().json, "error")->is_object());

  auto waiting = std::async(std::launch::async, [&] { return s.client->call("stats", Value()); });
  std::optional<McpCall> held = s.next_call();
  ASSERT_TRUE(held);
  s.server.reset();  // the application closes while it holds the call
  ASSERT_EQ(waiting.wait_for(5s), std::future_status::ready);
  EXPECT_TRUE(member(waiting.get().json, "error")->is_object());
  held->reply(mcp_ok("too late"));  // answering after the stop goes nowhere
}

TEST(McpTransport, ASecondServerOnTheSamePortFails) {
  Served s;
  McpServerConfig config;
  config.port = s.server->port();
  config.token = kToken;
  Result<McpServer> second = McpServer::listen(std::move(config));
  EXPECT_FALSE(second.has_value());
}

TEST(AccessToken, MadeOnceInAFileOnlyTheUserCanRead) {
  test::TempDir dir;
  const std::filesystem::path data = dir.path() / "Quarrend";
  const std::string token = mcp_access_token(data).value();
  EXPECT_EQ(token.size(), 64u);
  EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(::stat((data / "mcp-token").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(mcp_access_token(data).value(), token);

  // A file that holds no token is replaced by a fresh one.
  std::ofstream(data / "mcp-token") << "short";
  const std::string fresh = mcp_access_token(data).value();
  EXPECT_NE(fresh, token);
  EXPECT_EQ(fresh.size(), 64u);
  ASSERT_EQ(::stat((data / "mcp-token").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  EXPECT_NE(mcp_access_token(std::nullopt).value(), mcp_access_token(std::nullopt).value());
}

TEST(AccessToken, ATokenOthersCanReadIsReplaced) {
  test::TempDir dir;
  const std::filesystem::path data = dir.path() / "Quarrend";
  const std::filesystem::path file = data / "mcp-token";
  for (mode_t mode : {0644, 0640, 0604, 0660}) {
    const std::string token = mcp_access_token(data).value();
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    const std::string fresh = mcp_access_token(data).value();
    EXPECT_NE(fresh, token) << std::oct << mode;
    struct stat st{};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << std::oct << mode;
    EXPECT_EQ(mcp_access_token(data).value(), fresh) << std::oct << mode;
  }
}

TEST(AccessToken, SameSecretComparesWholeTexts) {
  EXPECT_TRUE(same_secret("abc", "abc"));
  EXPECT_FALSE(same_secret("abc", "abd"));
  EXPECT_FALSE(same_secret("abc", "abcd"));
  EXPECT_FALSE(same_secret("", "a"));
}

}  // namespace
}  // namespace quarrend::app
