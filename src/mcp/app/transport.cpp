// The agent transport's life in the application: started with its option (at start and from the
// preferences) and stopped when unticked.
#include "app/platform/window.hpp"
#include "app/quarrend_app.hpp"
#include "core/platform/app_dirs.hpp"
#include "core/platform/version.hpp"

namespace quarrend::app {

// Switches the agent server on or off and reports the result of a start in the status line. The
// option is stored before anything can fail, so it stays on when the token or the port fails, and
// a later call with true tries again.
void QuarrendApp::set_mcp_server(bool on) {
  options.mcp_enabled = on;
  if (!on) {
    agent_calls.server.reset();
    return;
  }
  // A running server is kept as it is, so a changed port takes effect only after switching off and
  // on.
  if (agent_calls.server) return;
  const std::string port = std::to_string(options.mcp_port);
  if (agent_calls.token.empty()) {
    Result<std::string> token = mcp_access_token(core::app_dirs::app_data_dir());
    if (!token) {
      set_status(locale.getf("status.mcp_listen_failed", {port, token.error().to_string()}));
      return;
    }
    // The token outlives the server, so switching back on reuses it.
    agent_calls.token = std::move(*token);
  }
  McpServerConfig config;
  config.port = options.mcp_port;
  config.token = agent_calls.token;
  config.tools = mcp_tool_list();
  config.version = std::string(core::kVersion);
  config.wake = [] { platform::Window::wake(); };
  Result<McpServer> server = McpServer::listen(std::move(config));
  if (!server) {
    set_status(locale.getf("status.mcp_listen_failed", {port, server.error().to_string()}));
    return;
  }
  agent_calls.server.emplace(std::move(*server));
  set_status(locale.getf("status.mcp_listening", {port}));
}

}  // namespace quarrend::app
