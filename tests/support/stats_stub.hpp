// The loopback HTTPS server of the usage-report tests (stats_stub.py): started per test, it makes
// its own certificate authority, and while the object lives QUARREND_WEB_HOST points at it and
// QUARREND_CA_FILE names its authority, so the program's own client reaches it and nothing else.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/run_process.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::test {

struct StubRequest {
  std::string method;
  std::string path;
  nlohmann::json headers;  // name -> value, as sent
  std::string body;
  // The body parsed as JSON (null when it is not JSON).
  nlohmann::json json() const;
};

class StatsStub {
 public:
  // `status`: what the server answers to every request.
  explicit StatsStub(int status = 200);
  ~StatsStub();

  // Whether it listens (python3 and openssl were there and it started in time).
  bool ready() const { return port_ > 0; }
  std::string host() const { return "https://127.0.0.1:" + std::to_string(port_); }
  std::filesystem::path ca_file() const { return dir_.path() / "ca.pem"; }
  // Every request so far, oldest first.
  std::vector<StubRequest> requests() const;
  // Waits until at least `count` requests have arrived or `limit` passed; returns them all.
  std::vector<StubRequest> wait_for(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const;
  // From now on a GET of `path` answers `body` with `status`; without a Content-Length header (the
  // body ends with the connection) when `send_length` is false.
  void serve(const std::string& path, const std::string& body, int status = 200, bool send_length = true);
  // The same, announcing `announced` bytes whatever the body's size.
  void serve_announcing(const std::string& path, const std::string& body, uint64_t announced);
  // The address of `path` on this server.
  std::string url(const std::string& path) const { return host() + path; }
  // The requests whose event "name" is `name`.
  std::vector<StubRequest> events(const std::string& name) const;

 private:
  void add_route(const std::string& path, const std::string& body, nlohmann::json route);
  TempDir dir_;
  std::unique_ptr<BackgroundProgram> server_;
  int port_ = 0;
  nlohmann::json routes_ = nlohmann::json::object();
  std::optional<ScopedEnv> host_env_, ca_env_;
};

}  // namespace quarrend::test
