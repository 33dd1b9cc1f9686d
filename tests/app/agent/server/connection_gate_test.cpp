// The agent port against clients that misbehave on loopback: idle sockets, headers trickled a
// byte at a time, header lines without end and a crowd reconnecting without the token must not
// keep a client with the token waiting.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "app/agent/server/mcp_server.hpp"
#include "support/mcp_client.hpp"

namespace quarrend::app {
namespace {

using namespace std::chrono_literals;

const std::string kToken(64, 'b');

McpServer serve() {
  McpServerConfig config;
  config.port = 0;
  config.token = kToken;
  config.version = "1.0";
  return std::move(McpServer::listen(std::move(config)).value());
}

// A connected loopback socket, closed with the object; -1 when the connection failed.
struct RawSocket {
  explicit RawSocket(uint16_t port) : fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      fd = -1;
    }
    // A send never waits long on a server that stopped reading.
    timeval limit{1, 0};
    if (fd >= 0) ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
  }
  RawSocket(RawSocket&& o) noexcept : fd(o.fd) { o.fd = -1; }
  RawSocket(const RawSocket&) = delete;
  ~RawSocket() {
    if (fd >= 0) ::close(fd);
  }
  bool send_text(std::string_view text) const {
    return fd >= 0 && ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
  }
  int fd;
};

// A ping with the token, answered within `bound` (the answer's status; 0 when none came in time).
// However it ends, the future is left to finish only after `release` has let the others go.
int ping_status(uint16_t port, std::chrono::seconds bound, const std::function<void()>& release) {
  auto ping = std::async(std::launch::async, [port] {
    return test::McpClient(port, kToken).rpc("ping", core::json::Value(core::json::Object{})).status;
  });
  const bool answered = ping.wait_for(bound) == std::future_status::ready;
  release();
  const int status = ping.get();
  return answered ? status : 0;
}

TEST(McpGate, ATokenHolderIsAnsweredBesideIdleSockets) {
  McpServer server = serve();
  const uint16_t port = server.port();
  std::vector<RawSocket> sockets;
  for (size_t i = 0; i < 100; ++i) sockets.emplace_back(port);
  std::this_thread::sleep_for(200ms);  // the server has accepted them all
  EXPECT_EQ(ping_status(port, 10s, [&] { sockets.clear(); }), 200);
}

TEST(McpGate, ATokenHolderIsAnsweredBesideClientsTricklingTheirHeaders) {
  McpServer server = serve();
  const uint16_t port = server.port();
  std::atomic<bool> done{false};
  std::vector<std::thread> tricklers;
  for (int i = 0; i < 20; ++i) {
    tricklers.emplace_back([port, &done] {
      RawSocket s(port);
      const std::string request = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: " + std::string(200, 'x');
      for (char c : request) {
        if (done.load() || !s.send_text(std::string_view(&c, 1))) return;
        std::this_thread::sleep_for(300ms);
      }
    });
  }
  std::this_thread::sleep_for(500ms);
  EXPECT_EQ(ping_status(port, 10s, [&] { done = true; }), 200);
  for (std::thread& t : tricklers) t.join();
}

TEST(McpGate, HeaderLinesWithoutEndAreCutOff) {
  McpServer server = serve();
  RawSocket s(server.port());
  ASSERT_GE(s.fd, 0);
  ASSERT_TRUE(s.send_text("POST /mcp HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
  const std::string line = "X-Filler: " + std::string(4000, 'f') + "\r\n";
  size_t sent = 0;
  while (sent < (size_t{16} << 20) && s.send_text(line)) sent += line.size();
  // The server stops reading at its header ceiling and closes; the kernel's buffers take the rest.
  EXPECT_LT(sent, size_t{8} << 20);
  // The port still answers.
  EXPECT_EQ(test::McpClient(server.port(), kToken).rpc("ping", core::json::Value(core::json::Object{})).status, 200);
}

// What came back on the socket until the server closed it or a second passed without a byte.
std::string received(const RawSocket& s) {
  timeval limit{1, 0};
  ::setsockopt(s.fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string out;
  char buffer[4096];
  for (;;) {
    const ssize_t n = ::recv(s.fd, buffer, sizeof buffer, 0);
    if (n <= 0) return out;
    out.append(buffer, static_cast<size_t>(n));
  }
}

// A ping with the token whose body is padded to 4 MiB and sent in 64 KiB pieces a few
// milliseconds apart, as a slow link would carry it: the status line of the answer, or what came
// back instead (empty when the connection was closed unanswered).
std::string large_ping_answer(uint16_t port) {
  const std::string head = R"({"jsonrpc": "2.0", "id": 1, "method": "ping", "params": {"pad": ")";
  const std::string tail = R"("}})";
  const size_t total = size_t{4} << 20;
  const std::string body = head + std::string(total - head.size() - tail.size(), 'p') + tail;
  RawSocket s(port);
  if (s.fd < 0) return "no connection";
  const std::string headers = "POST /mcp HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                              "\r\nAuthorization: Bearer " + kToken +
                              "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                              "\r\n\r\n";
  if (!s.send_text(headers)) return "headers not sent";
  constexpr size_t kPiece = size_t{64} << 10;
  for (size_t at = 0; at < body.size(); at += kPiece) {
    if (!s.send_text(std::string_view(body).substr(at, kPiece))) return "body cut at " + std::to_string(at);
    std::this_thread::sleep_for(8ms);
  }
  const std::string answer = received(s);
  return answer.substr(0, answer.find("\r\n"));
}

TEST(McpGate, TellsTheTokenInARequestsFirstBytes) {
  const std::string bearer = "Bearer " + kToken;
  struct Case {
    std::string head;
    bool shows;
  };
  const Case cases[] = {
      {"POST /mcp HTTP/1.1\r\nHost: x\r\nAuthorization: " + bearer + "\r\n", true},
      {"POST /mcp HTTP/1.1\r\nauthorization:\t" + bearer + " \r\n\r\n{}", true},
      {"POST /mcp HTTP/1.1\r\nAuthorization: " + bearer, false},  // the line is not whole yet
      {"POST /mcp HTTP/1.1\r\nAuthorization: Bearer " + std::string(64, 'c') + "\r\n", false},
      {"POST /mcp HTTP/1.1\r\nAuthorization: " + bearer + "x\r\n", false},
      {"POST /mcp HTTP/1.1\r\nAuthorization: Basic " + kToken + "\r\n", false},
      {"POST /mcp HTTP/1.1\r\n\r\nAuthorization: " + bearer + "\r\n", false},  // in the body
      {"Authorization: " + bearer + "\r\n", false},  // the request line is no header
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(head_shows_token(c.head, kToken), c.shows) << c.head;
}

// 256 clients without the token reconnecting as fast as they are answered (thousands of
// connections a second) keep every thread of the gate taken, so each newcomer closes the oldest
// connection still sending: never the one that showed the token, whose large body is still
// arriving.
TEST(McpGate, ALargeRequestWithTheTokenIsAnsweredWhileACrowdReconnectsWithoutIt) {
  McpServer server = serve();
  const uint16_t port = server.port();
  std::atomic<bool> done{false};
  std::atomic<uint64_t> connections{0};
  const std::string tokenless = "Host: 127.0.0.1:" + std::to_string(port) + "\r\nContent-Length: 2\r\n\r\n{}";
  std::vector<std::thread> crowd;
  for (int i = 0; i < 256; ++i) {
    crowd.emplace_back([&] {
      while (!done.load()) {
        RawSocket s(port);
        connections.fetch_add(1);
        // The rest of the request a moment after its first line, as a client on a busy machine
        // sends it: every thread of the gate stays taken.
        if (!s.send_text("POST /mcp HTTP/1.1\r\n")) continue;
        std::this_thread::sleep_for(50ms);
        if (s.send_text(tokenless)) received(s);
      }
    });
  }
  std::this_thread::sleep_for(300ms);  // the crowd holds every thread
  const uint64_t before = connections.load();
  // Two in a row, each bounded: the second starts while the crowd still churns.
  std::vector<std::string> answers;
  for (int i = 0; i < 2; ++i) {
    auto answer = std::async(std::launch::async, [port] { return large_ping_answer(port); });
    answers.push_back(answer.wait_for(20s) == std::future_status::ready ? answer.get() : "no answer in 20 s");
  }
  const uint64_t during = connections.load() - before;
  done = true;
  for (std::thread& t : crowd) t.join();
  for (const std::string& answer : answers) EXPECT_EQ(answer, "HTTP/1.1 200 OK");
  // The crowd really churned meanwhile.
  EXPECT_GT(during, 256u);
}

}  // namespace
}  // namespace quarrend::app
