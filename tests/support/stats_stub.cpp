#include "support/stats_stub.hpp"

#include <fstream>
#include <sstream>
#include <thread>

namespace quarrend::test {

nlohmann::json StubRequest::json() const {
  nlohmann::json parsed = nlohmann::json::parse(body, nullptr, false);
  return parsed.is_discarded() ? nlohmann::json() : parsed;
}

StatsStub::StatsStub(int status) {
  server_ = std::make_unique<BackgroundProgram>(
      std::vector<std::string>{"/usr/bin/python3", QUARREND_STATS_STUB, dir_.path().string(), std::to_string(status)});
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (server_->started() && std::chrono::steady_clock::now() < limit && server_->running()) {
    const std::string port = read_file(dir_.path() / "port");
    if (!port.empty()) {
      port_ = std::stoi(port);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (port_ > 0) {
    host_env_.emplace("QUARREND_WEB_HOST", host());
    ca_env_.emplace("QUARREND_CA_FILE", ca_file().string());
  }
}

StatsStub::~StatsStub() {
  ca_env_.reset();
  host_env_.reset();
  server_.reset();
}

std::vector<StubRequest> StatsStub::requests() const {
  std::vector<StubRequest> out;
  std::istringstream lines(read_file(dir_.path() / "requests.jsonl"));
  std::string line;
  while (std::getline(lines, line)) {
    const nlohmann::json j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_discarded()) continue;  // a line still being written
    out.push_back({j.value("method", ""), j.value("path", ""), j.value("headers", nlohmann::json::object()),
                   j.value("body", "")});
  }
  return out;
}

std::vector<StubRequest> StatsStub::wait_for(size_t count, std::chrono::milliseconds limit) const {
  const auto until = std::chrono::steady_clock::now() + limit;
  std::vector<StubRequest> got = requests();
  while (got.size() < count && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    got = requests();
  }
  return got;
}

void StatsStub::serve(const std::string& path, const std::string& body, int status, bool send_length) {
  add_route(path, body, {{"status", status}, {"length", send_length}});
}

void StatsStub::serve_announcing(const std::string& path, const std::string& body, uint64_t announced) {
  add_route(path, body, {{"status", 200}, {"length", announced}});
}

void StatsStub::add_route(const std::string& path, const std::string& body, nlohmann::json route) {
  const std::string file = "served-" + std::to_string(routes_.size());
  write_file(dir_.path() / file, body);
  route["file"] = file;
  routes_[path] = std::move(route);
  // Written aside and renamed, so the server never reads half a table.
  write_file(dir_.path() / "routes.json.tmp", routes_.dump());
  std::filesystem::rename(dir_.path() / "routes.json.tmp", dir_.path() / "routes.json");
}

std::vector<StubRequest> StatsStub::events(const std::string& name) const {
  std::vector<StubRequest> out;
  for (StubRequest& r : requests()) {
    const nlohmann::json j = r.json();
    if (j.is_object() && j.contains("payload") && j["payload"].value("name", "") == name) out.push_back(std::move(r));
  }
  return out;
}

}  // namespace quarrend::test
