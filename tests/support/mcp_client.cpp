#include "support/mcp_client.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <fstream>

#include "core/codec/json_parser.hpp"
#include "core/codec/json_writer.hpp"

namespace quarrend::test {

std::string token_in(const std::filesystem::path& data_home) {
  std::ifstream in(data_home / "Quarrend" / "mcp-token");
  std::string token;
  in >> token;
  return token;
}

uint16_t free_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
  socklen_t len = sizeof(addr);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  ::close(fd);
  return ntohs(addr.sin_port);
}

namespace {

McpAnswer answer_of(const httplib::Result& res) {
  McpAnswer out;
  if (!res) return out;
  out.status = res->status;
  out.body = res->body;
  if (Result<core::json::Value> parsed = core::json::parse(res->body)) out.json = std::move(*parsed);
  return out;
}

std::string write(const core::json::Value& value) {
  std::string out;
  core::json::Writer writer(out);
  writer.value(value);
  return out;
}

}  // namespace

McpAnswer McpClient::post(const std::string& body, const std::map<std::string, std::string>& headers) const {
  std::map<std::string, std::string> merged{{"Authorization", "Bearer " + token_},
                                            {"Host", "127.0.0.1:" + std::to_string(port_)}};
  for (const auto& [key, value] : headers) merged[key] = value;
  httplib::Headers sent;
  for (const auto& [key, value] : merged) {
    if (!value.empty()) sent.emplace(key, value);
  }
  httplib::Client client("127.0.0.1", port_);
  // A call that the window answers over its frames (a preview drawn on the software renderer, a
  // save) can take well over half a minute on a busy machine; a call that is never answered still
  // ends here, long before the test's own time runs out.
  client.set_read_timeout(std::chrono::seconds(180));
  return answer_of(client.Post("/mcp", sent, body, "application/json"));
}

McpAnswer McpClient::get() const {
  httplib::Client client("127.0.0.1", port_);
  return answer_of(client.Get("/mcp", httplib::Headers{{"Authorization", "Bearer " + token_}}));
}

McpAnswer McpClient::rpc(const std::string& method, const core::json::Value& params, int64_t id) const {
  core::json::Object request;
  request.insert("jsonrpc", "2.0");
  request.insert("id", id);
  request.insert("method", method);
  request.insert("params", params);
  return post(write(core::json::Value(std::move(request))));
}

McpAnswer McpClient::call(const std::string& tool, const core::json::Value& args, int64_t id) const {
  core::json::Object params;
  params.insert("name", tool);
  params.insert("arguments", args);
  return rpc("tools/call", core::json::Value(std::move(params)), id);
}

}  // namespace quarrend::test
