// The agent's way in: the application's end of the call queue, and the local HTTP transport that
// fills it.
//
// The transport speaks JSON-RPC 2.0 posted to "/mcp" (initialize, notifications/initialized, ping,
// tools/list, tools/call), one JSON response per request and no event stream. It listens on
// 127.0.0.1 only and serves nothing without the access token: a request needs
// "Authorization: Bearer <token>" (401 otherwise), a Host naming 127.0.0.1 or localhost with the
// port and no Origin of another origin (403 otherwise, so a web page cannot reach it through DNS
// rebinding), and a body of at most 16 MiB (413). Connections go through the gate of
// connection_gate.hpp: deadlines for the headers and the body, a header ceiling, a cap on
// connections at once, one request per connection.
//
// Threads: every request runs on a transport thread; a tool call is queued, the window woken, and
// the thread waits for the call's one answer however long a job takes. A call dropped unanswered
// (the application closed) is answered with a JSON-RPC error. Dropping the handle raises the stop
// flag, answers every waiting request, stops the server and joins its threads.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/shell/mcp_call.hpp"
#include "core/result.hpp"

namespace quarrend::app {

// A tool as tools/list shows it.
struct McpToolInfo {
  std::string name;
  std::string description;
  core::json::Value input_schema;  // the arguments' JSON Schema; null: any object
};

struct McpServerConfig {
  uint16_t port = 25577;  // 0: a free port, which `port()` then gives
  std::string token;
  std::vector<McpToolInfo> tools;
  std::string version;
  // Wakes the idle window after a call was queued; any thread may call it.
  std::function<void()> wake;
};

class McpServer {
 public:
  // A handle on a bare queue without a transport (whoever holds the queue sends the calls).
  explicit McpServer(std::shared_ptr<McpCallQueue> queue);
  // Serves on 127.0.0.1:port; the error says why it cannot listen.
  [[nodiscard]] static Result<McpServer> listen(McpServerConfig config);
  McpServer(McpServer&&) noexcept;
  McpServer& operator=(McpServer&&) noexcept;
  ~McpServer();

  // The next call, without blocking. UI thread.
  std::optional<McpCall> try_receive() { return queue_->try_receive(); }
  bool stopping() const { return stop_->load(std::memory_order_relaxed); }
  // The port served on; 0 without a transport.
  uint16_t port() const;

  struct Transport;

 private:
  McpServer(std::shared_ptr<McpCallQueue> queue, std::unique_ptr<Transport> transport);
  void shut();

  std::shared_ptr<McpCallQueue> queue_;
  std::shared_ptr<std::atomic<bool>> stop_;
  std::unique_ptr<Transport> transport_;
};

// The access token: 32 random bytes in hexadecimal, kept in the data folder's "mcp-token" (created
// exclusively, readable by the user alone) and made again when that file does not hold one or
// is not the user's own regular file readable by the user alone.
// Without a data folder a fresh token lasts the run. Never logged.
[[nodiscard]] Result<std::string> mcp_access_token(const std::optional<std::filesystem::path>& data_dir);
// Byte-for-byte equality that takes as long whatever the first differing byte.
bool same_secret(std::string_view a, std::string_view b);
// Whether the first bytes of a request (its request line and header lines so far) hold a whole
// "Authorization" header, named in any case, whose value is "Bearer " and the token.
bool head_shows_token(std::string_view head, std::string_view token);

}  // namespace quarrend::app
