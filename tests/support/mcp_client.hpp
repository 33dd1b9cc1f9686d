// A client of the agent transport for tests: JSON-RPC posts to 127.0.0.1 with the token and any
// headers a test wants to change, and a free loopback port to serve on.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "core/codec/json_value.hpp"

namespace quarrend::test {

// A loopback port free at the time of the call.
uint16_t free_loopback_port();
// The transport's token as the application wrote it under the data folder of XDG_DATA_HOME =
// `data_home`; empty when there is none.
std::string token_in(const std::filesystem::path& data_home);

struct McpAnswer {
  int status = 0;  // 0: no answer (connection failed)
  std::string body;
  core::json::Value json;  // the parsed body; null when it is not JSON
};

class McpClient {
 public:
  McpClient(uint16_t port, std::string token) : port_(port), token_(std::move(token)) {}
  // Posts the body to /mcp; `headers` replace the defaults (Authorization, Host), an empty value
  // leaves that header out.
  McpAnswer post(const std::string& body, const std::map<std::string, std::string>& headers = {}) const;
  McpAnswer get() const;
  // A JSON-RPC request with the given id.
  McpAnswer rpc(const std::string& method, const core::json::Value& params, int64_t id = 1) const;
  // tools/call of the tool.
  McpAnswer call(const std::string& tool, const core::json::Value& args, int64_t id = 1) const;

 private:
  uint16_t port_;
  std::string token_;
};

}  // namespace quarrend::test
