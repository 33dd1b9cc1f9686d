// The local HTTP transport of agent calls: checks every request, turns JSON-RPC into queued calls
// and their answers back into JSON-RPC.
#include "app/agent/server/mcp_server.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <httplib.h>

#include <array>
#include <cctype>
#include <chrono>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>
#include <thread>

#include "app/agent/server/connection_gate.hpp"
#include "core/codec/json_parser.hpp"
#include "core/codec/json_writer.hpp"
#include "core/platform/thread_start.hpp"

namespace quarrend::app {

namespace json = core::json;

namespace {

constexpr size_t kMaxBody = size_t{16} << 20;
constexpr size_t kTokenBytes = 32;

// What the waiting request threads and the reply ends of their calls share.
struct Hub {
  std::mutex mutex;
  std::condition_variable cv;
};

struct ReplySlot {
  std::optional<McpReply> answer;
  bool dropped = false;
};

// Lives as long as some copy of a call's reply end: its end without an answer marks the call
// dropped, so the request waiting for it answers at once.
struct ReplyGuard {
  ReplyGuard(std::shared_ptr<Hub> h, std::shared_ptr<ReplySlot> s) : hub(std::move(h)), slot(std::move(s)) {}
  ReplyGuard(const ReplyGuard&) = delete;
  ReplyGuard& operator=(const ReplyGuard&) = delete;
  std::shared_ptr<Hub> hub;
  std::shared_ptr<ReplySlot> slot;
  ~ReplyGuard() {
    std::lock_guard lock(hub->mutex);
    if (!slot->answer) slot->dropped = true;
    hub->cv.notify_all();
  }
};

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

json::Value object_of(std::initializer_list<std::pair<const char*, json::Value>> members) {
  json::Object o;
  for (const auto& [key, value] : members) o.insert(key, value);
  return json::Value(std::move(o));
}

std::string write(const json::Value& value) {
  std::string out;
  json::Writer writer(out);
  writer.value(value);
  return out;
}

json::Value rpc_result(const json::Value& id, json::Value result) {
  return object_of({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

json::Value rpc_error(const json::Value& id, int64_t code, std::string message) {
  return object_of({{"jsonrpc", "2.0"}, {"id", id}, {"error", object_of({{"code", code}, {"message", std::move(message)}})}});
}

json::Value tool_result(McpReply reply) {
  if (auto* items = std::get_if<std::vector<json::Value>>(&reply)) {
    return object_of({{"content", json::Value(std::move(*items))}, {"isError", false}});
  }
  json::Array content{text_content(std::move(std::get<std::string>(reply)))};
  return object_of({{"content", json::Value(std::move(content))}, {"isError", true}});
}

}  // namespace

struct McpServer::Transport {
  McpServerConfig config;
  std::shared_ptr<McpCallQueue> queue;
  std::shared_ptr<std::atomic<bool>> stop;
  std::shared_ptr<Hub> hub = std::make_shared<Hub>();
  GatedServer server;
  std::thread thread;
  std::atomic<bool> served{false};  // the listening loop has returned

  // The Host, Origin and token checks; a refused request is answered here.
  bool admit(const httplib::Request& req, httplib::Response& res) const {
    const std::string port = std::to_string(config.port);
    const std::string host = lower(req.get_header_value("Host"));
    const bool local_host = host == "127.0.0.1:" + port || host == "localhost:" + port;
    bool same_origin = true;
    if (req.has_header("Origin")) {
      const std::string origin = lower(req.get_header_value("Origin"));
      same_origin = origin == "http://127.0.0.1:" + port || origin == "http://localhost:" + port;
    }
    if (!local_host || !same_origin) {
      res.status = 403;
      return false;
    }
    if (!same_secret(req.get_header_value("Authorization"), "Bearer " + config.token)) {
      res.status = 401;
      res.set_header("WWW-Authenticate", "Bearer");
      return false;
    }
    // Runs once the headers are in, before the body is read: from here the gate keeps this
    // connection open however many others arrive.
    GatedServer::token_shown();
    return true;
  }

  // Queues the call and waits for its one answer, a drop, or the stop flag.
  json::Value call_tool(const json::Value& id, const json::Value& params) {
    const json::Value* name = params.is_object() ? params.as_object().find("name") : nullptr;
    if (!name || !name->is_string()) return rpc_error(id, -32602, "tools/call needs a \"name\" text");
    const json::Value* args = params.as_object().find("arguments");
    auto slot = std::make_shared<ReplySlot>();
    auto guard = std::make_shared<ReplyGuard>(hub, slot);
    McpReplySender reply = [guard](McpReply answer) {
      std::lock_guard lock(guard->hub->mutex);
      if (!guard->slot->answer) guard->slot->answer = std::move(answer);
      guard->hub->cv.notify_all();
    };
    queue->push(McpCall{std::move(reply), name->as_string(), args ? *args : json::Value(json::Object{})});
    guard.reset();
    if (config.wake) config.wake();
    std::unique_lock lock(hub->mutex);
    hub->cv.wait(lock, [&] { return slot->answer || slot->dropped || stop->load(std::memory_order_relaxed); });
    if (!slot->answer) return rpc_error(id, -32603, "The call was dropped unanswered: the editor is closing.");
    McpReply answer = std::move(*slot->answer);
    lock.unlock();
    return rpc_result(id, tool_result(std::move(answer)));
  }

  json::Value tools_list() const {
    json::Array tools;
    for (const McpToolInfo& tool : config.tools) {
      tools.push_back(object_of({{"name", tool.name},
                                 {"description", tool.description},
                                 {"inputSchema", tool.input_schema.is_null() ? object_of({{"type", "object"}}) : tool.input_schema}}));
    }
    return object_of({{"tools", json::Value(std::move(tools))}});
  }

  // One JSON-RPC message; none for a notification, which gets no answer.
  std::optional<json::Value> answer(const json::Value& message) {
    if (!message.is_object()) return rpc_error(nullptr, -32600, "Invalid request");
    const json::Object& m = message.as_object();
    const json::Value* method = m.find("method");
    const json::Value* id = m.find("id");
    if (!method || !method->is_string()) return rpc_error(id ? *id : json::Value(), -32600, "Invalid request");
    if (!id) return std::nullopt;
    const json::Value* found = m.find("params");
    const json::Value params = found ? *found : json::Value(json::Object{});
    const std::string& name = method->as_string();
    if (name == "initialize") {
      const json::Value* asked = params.is_object() ? params.as_object().find("protocolVersion") : nullptr;
      return rpc_result(*id, object_of({{"protocolVersion", asked && asked->is_string() ? *asked : json::Value("2025-03-26")},
                                        {"capabilities", object_of({{"tools", json::Value(json::Object{})}})},
                                        {"serverInfo", object_of({{"name", "Quarrend"}, {"version", config.version}})}}));
    }
    if (name == "ping") return rpc_result(*id, json::Value(json::Object{}));
    if (name == "tools/list") return rpc_result(*id, tools_list());
    if (name == "tools/call") return call_tool(*id, params);
    return rpc_error(*id, -32601, "Method not found: " + name);
  }

  void post(const httplib::Request& req, httplib::Response& res) {
    GatedServer::request_read();
    Result<json::Value> message = json::parse(req.body);
    if (!message) {
      res.set_content(write(rpc_error(nullptr, -32700, "Parse error")), "application/json");
      return;
    }
    std::optional<json::Value> out = answer(*message);
    if (!out) {
      res.status = 202;
      return;
    }
    res.set_content(write(*out), "application/json");
  }

  void route() {
    // SO_REUSEADDR alone: a second listener on the same port must fail, not share the calls.
    server.set_socket_options([](socket_t sock) {
      int yes = 1;
      setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    server.set_payload_max_length(kMaxBody);
    server.recognise_token([this](std::string_view head) { return head_shows_token(head, config.token); });
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      return admit(req, res) ? httplib::Server::HandlerResponse::Unhandled : httplib::Server::HandlerResponse::Handled;
    });
    server.Post("/mcp", [this](const httplib::Request& req, httplib::Response& res) { post(req, res); });
    const auto no_stream = [](const httplib::Request&, httplib::Response& res) {
      res.status = 405;
      res.set_header("Allow", "POST");
    };
    server.Get("/mcp", no_stream);
    server.Delete("/mcp", no_stream);
  }
};

McpServer::McpServer(std::shared_ptr<McpCallQueue> queue)
    : queue_(std::move(queue)), stop_(std::make_shared<std::atomic<bool>>(false)) {}

McpServer::McpServer(std::shared_ptr<McpCallQueue> queue, std::unique_ptr<Transport> transport)
    : queue_(std::move(queue)), stop_(transport->stop), transport_(std::move(transport)) {}

McpServer::McpServer(McpServer&&) noexcept = default;

McpServer& McpServer::operator=(McpServer&& other) noexcept {
  if (this != &other) {
    shut();
    queue_ = std::move(other.queue_);
    stop_ = std::move(other.stop_);
    transport_ = std::move(other.transport_);
  }
  return *this;
}

McpServer::~McpServer() { shut(); }

uint16_t McpServer::port() const { return transport_ ? transport_->config.port : 0; }

void McpServer::shut() {
  if (stop_) stop_->store(true, std::memory_order_relaxed);
  if (!transport_) return;
  {
    std::lock_guard lock(transport_->hub->mutex);
    transport_->hub->cv.notify_all();
  }
  // A stop asked before the listening loop began would be lost: ask until the loop has ended.
  while (transport_->thread.joinable() && !transport_->served.load()) {
    transport_->server.stop();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  if (transport_->thread.joinable()) transport_->thread.join();
  transport_.reset();
}

Result<McpServer> McpServer::listen(McpServerConfig config) {
  auto transport = std::make_unique<Transport>();
  transport->config = std::move(config);
  transport->queue = std::make_shared<McpCallQueue>();
  transport->stop = std::make_shared<std::atomic<bool>>(false);
  transport->route();
  errno = 0;
  const bool bound = transport->config.port == 0 ? [&] {
    const int any = transport->server.bind_to_any_port("127.0.0.1");
    transport->config.port = static_cast<uint16_t>(any > 0 ? any : 0);
    return any > 0;
  }()
                                                 : transport->server.bind_to_port("127.0.0.1", transport->config.port);
  if (!bound) {
    const int err = errno;
    return Error(ErrorKind::Io, err != 0 ? std::string(std::strerror(err)) : std::string("the port is taken"));
  }
  Transport* t = transport.get();
  t->thread = core::threads::start([t] {
    t->server.listen_after_bind();
    t->served.store(true);
  });
  std::shared_ptr<McpCallQueue> queue = t->queue;
  return McpServer(std::move(queue), std::move(transport));
}

bool head_shows_token(std::string_view head, std::string_view token) {
  // Whole lines only, after the request line, up to the blank line that ends the headers.
  size_t at = head.find("\r\n");
  while (at != std::string_view::npos) {
    at += 2;
    const size_t end = head.find("\r\n", at);
    if (end == std::string_view::npos || end == at) return false;
    const std::string_view line = head.substr(at, end - at);
    const size_t colon = line.find(':');
    if (colon != std::string_view::npos && lower(std::string(line.substr(0, colon))) == "authorization") {
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
      return value.size() == token.size() + 7 && value.substr(0, 7) == "Bearer " && same_secret(value.substr(7), token);
    }
    at = end;
  }
  return false;
}

bool same_secret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  volatile unsigned char diff = 0;
  for (size_t i = 0; i < a.size(); ++i) diff = diff | static_cast<unsigned char>(a[i] ^ b[i]);
  return diff == 0;
}

namespace {

bool is_token(std::string_view text) {
  if (text.size() != kTokenBytes * 2) return false;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c)) || std::isupper(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

Result<std::string> fresh_token() {
  std::array<unsigned char, kTokenBytes> bytes{};
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = getrandom(bytes.data() + got, bytes.size() - got, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Error::from_errno(errno, "cannot draw random bytes for the access token");
    }
    got += static_cast<size_t>(n);
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  for (unsigned char b : bytes) {
    token.push_back(kHex[b >> 4]);
    token.push_back(kHex[b & 15]);
  }
  return token;
}

// A token others could have read is no secret: a file that is not the user's own regular file
// readable by the user alone is not used, and the caller replaces it by a fresh one.
std::optional<std::string> read_token(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
    ::close(fd);
    return std::nullopt;
  }
  char buffer[kTokenBytes * 2 + 2];
  const ssize_t n = ::read(fd, buffer, sizeof(buffer));
  ::close(fd);
  if (n <= 0) return std::nullopt;
  std::string text(buffer, static_cast<size_t>(n));
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  if (!is_token(text)) return std::nullopt;
  return text;
}

}  // namespace

Result<std::string> mcp_access_token(const std::optional<std::filesystem::path>& data_dir) {
  if (!data_dir) return fresh_token();
  const std::filesystem::path file = *data_dir / "mcp-token";
  if (std::optional<std::string> kept = read_token(file)) return *kept;
  Result<std::string> token = fresh_token();
  if (!token) return token;
  std::error_code ec;
  std::filesystem::create_directories(*data_dir, ec);
  std::filesystem::remove(file, ec);  // a file that holds no token is replaced
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return Error::from_errno(errno, "cannot create " + file.string());
  const std::string text = *token + "\n";
  const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  const int close_result = ::close(fd);
  if (!written || close_result != 0) return Error::from_errno(errno, "cannot write " + file.string());
  return token;
}

}  // namespace quarrend::app
