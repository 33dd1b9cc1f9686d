// Sections: the gate's records · the connection's stream · the thread queue · the server.
#include "app/agent/server/connection_gate.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <list>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/platform/thread_start.hpp"

namespace quarrend::app {

using Clock = std::chrono::steady_clock;

// ---- the gate's records ------------------------------------------------------------------------

namespace {

struct Connection {
  socket_t sock = INVALID_SOCKET;  // the list of open connections keeps them oldest first
  std::atomic<bool> reading{true};  // its request is not yet read whole
  std::atomic<bool> token{false};   // its headers showed the access token
  // The bytes its thread took off the socket before the headers ended, for the gate to look at.
  std::mutex head_mutex;
  std::string head;
};

// Far more than a request line and the headers that carry the token.
constexpr size_t kHeadLook = size_t{16} << 10;

thread_local Connection* t_connection = nullptr;
// Set while the listening thread itself runs a connection it refuses outright.
thread_local bool t_refuse = false;

}  // namespace

struct GatedServer::Gate {
  GateLimits limits;
  std::mutex mutex;
  std::condition_variable wake;
  std::list<Connection*> open;  // oldest first
  std::deque<std::function<void()>> jobs;
  std::vector<std::thread> threads;
  size_t idle = 0;
  bool stopping = false;

  std::function<bool(std::string_view)> shows_token;

  // Closes the oldest connection still reading its request, for a newcomer: never one that showed
  // the token, in its parsed headers or in the bytes it has sent so far. False when there is none.
  // Mutex held.
  bool evict_oldest_reader() {
    for (Connection* c : open) {
      if (c->token.load() || !c->reading.load()) continue;
      if (head_shows_token(*c)) {
        c->token = true;
        continue;
      }
      if (c->reading.exchange(false)) {
        ::shutdown(c->sock, SHUT_RDWR);
        return true;
      }
    }
    return false;
  }

  // What the connection's thread has read of its head, then what waits in the socket unread.
  bool head_shows_token(Connection& c) const {
    if (!shows_token) return false;
    std::string head;
    {
      std::lock_guard lock(c.head_mutex);
      head = c.head;
    }
    if (head.size() < kHeadLook) {
      const size_t at = head.size();
      head.resize(kHeadLook);
      const ssize_t n = ::recv(c.sock, head.data() + at, kHeadLook - at, MSG_PEEK | MSG_DONTWAIT);
      head.resize(at + static_cast<size_t>(std::max<ssize_t>(n, 0)));
    }
    return shows_token(head);
  }

  // Closes every connection still reading, the token's holders too: the server stops. Mutex held.
  void close_readers() {
    for (Connection* c : open) {
      if (c->reading.exchange(false)) ::shutdown(c->sock, SHUT_RDWR);
    }
  }
};

namespace {

// ---- the connection's stream -------------------------------------------------------------------

int remaining_ms(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left, 0, 1'000'000));
}

bool wait_for(socket_t sock, short events, Clock::time_point deadline) {
  for (;;) {
    pollfd p{sock, events, 0};
    const int n = ::poll(&p, 1, remaining_ms(deadline));
    if (n > 0) return true;
    if (n == 0 || errno != EINTR) return false;
  }
}

std::string address_of(const sockaddr_storage& a, int& port) {
  char text[INET6_ADDRSTRLEN] = {};
  if (a.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&a);
    ::inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
    port = ntohs(v4->sin_port);
  } else if (a.ss_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(&a);
    ::inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
    port = ntohs(v6->sin6_port);
  }
  return text;
}

// A socket read against the connection's deadlines: the headers' from the accept until their
// blank line, then the body's. Bytes past the header ceiling, or a deadline passed, end the read.
class GateStream final : public httplib::Stream {
 public:
  GateStream(Connection& connection, const GateLimits& limits)
      : connection_(connection), sock_(connection.sock), limits_(limits), deadline_(Clock::now() + limits.header_time) {}

  bool is_readable() const override { return at_ < size_ || wait_for(sock_, POLLIN, deadline_); }
  bool is_writable() const override { return wait_for(sock_, POLLOUT, Clock::now() + limits_.write_time); }

  ssize_t read(char* ptr, size_t size) override {
    if (at_ == size_) {
      if (!wait_for(sock_, POLLIN, deadline_)) return -1;
      ssize_t n = 0;
      do {
        n = ::recv(sock_, buffer_, sizeof buffer_, 0);
      } while (n < 0 && errno == EINTR);
      if (n <= 0) return n;
      at_ = 0;
      size_ = static_cast<size_t>(n);
      if (!headers_done_) keep_head();
    }
    size_t n = std::min(size, size_ - at_);
    if (!headers_done_) n = scan_headers(n);
    if (n == 0) return -1;
    std::memcpy(ptr, buffer_ + at_, n);
    at_ += n;
    return static_cast<ssize_t>(n);
  }

  ssize_t write(const char* ptr, size_t size) override {
    if (!is_writable()) return -1;
    ssize_t n = 0;
    do {
      n = ::send(sock_, ptr, size, MSG_NOSIGNAL);
    } while (n < 0 && errno == EINTR);
    return n;
  }

  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getpeername(sock_, reinterpret_cast<sockaddr*>(&a), &len) == 0) ip = address_of(a, port);
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    sockaddr_storage a{};
    socklen_t len = sizeof a;
    if (::getsockname(sock_, reinterpret_cast<sockaddr*>(&a), &len) == 0) ip = address_of(a, port);
  }
  socket_t socket() const override { return sock_; }

 private:
  // The bytes just received, while the headers last, where the gate can look for the token.
  void keep_head() {
    std::lock_guard lock(connection_.head_mutex);
    const size_t room = kHeadLook - std::min(kHeadLook, connection_.head.size());
    connection_.head.append(buffer_, std::min(room, size_));
  }

  // How many of the next n buffered bytes may be handed out: up to the end of the headers, which
  // starts the body's deadline, and never past the header ceiling (0 then).
  size_t scan_headers(size_t n) {
    for (size_t i = 0; i < n; ++i) {
      const char c = buffer_[at_ + i];
      if (++header_bytes_ > limits_.max_header_bytes) return i;
      if (c == '\n') {
        if (line_empty_) {
          headers_done_ = true;
          deadline_ = Clock::now() + limits_.body_time;
          return i + 1;
        }
        line_empty_ = true;
      } else if (c != '\r') {
        line_empty_ = false;
      }
    }
    return n;
  }

  Connection& connection_;
  socket_t sock_;
  const GateLimits& limits_;
  Clock::time_point deadline_;
  bool headers_done_ = false;
  bool line_empty_ = false;  // the current line has had nothing but a carriage return so far
  size_t header_bytes_ = 0;
  char buffer_[4096];
  size_t at_ = 0;
  size_t size_ = 0;
};

// ---- the thread queue ----------------------------------------------------------------------

// The listening loop's queue of accepted connections: a thread each up to the cap, a reader
// closed for a newcomer when all are taken, and an outright refusal when all are answering.
class GateThreads final : public httplib::TaskQueue {
 public:
  explicit GateThreads(std::shared_ptr<GatedServer::Gate> gate) : gate_(std::move(gate)) {}

  void enqueue(std::function<void()> fn) override {
    std::unique_lock lock(gate_->mutex);
    const size_t waiting = gate_->jobs.size();
    if (gate_->idle <= waiting) {
      if (gate_->threads.size() < gate_->limits.max_connections) {
        // The listening thread starts it: only the signal stack, since joining the task pools'
        // watch costs more than a connection and would slow every accept behind it.
        gate_->threads.emplace_back([gate = gate_] {
          core::threads::ensure_signal_stack();
          work(*gate);
        });
      } else if (!gate_->evict_oldest_reader() && waiting >= gate_->limits.max_connections) {
        lock.unlock();
        t_refuse = true;
        fn();
        t_refuse = false;
        return;
      }
    }
    gate_->jobs.push_back(std::move(fn));
    gate_->wake.notify_one();
  }

  void shutdown() override {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(gate_->mutex);
      gate_->stopping = true;
      gate_->close_readers();
      threads = std::move(gate_->threads);
      gate_->wake.notify_all();
    }
    for (std::thread& t : threads) t.join();
  }

 private:
  static void work(GatedServer::Gate& gate) {
    std::unique_lock lock(gate.mutex);
    for (;;) {
      ++gate.idle;
      gate.wake.wait(lock, [&] { return !gate.jobs.empty() || gate.stopping; });
      --gate.idle;
      if (gate.jobs.empty()) return;
      std::function<void()> fn = std::move(gate.jobs.front());
      gate.jobs.pop_front();
      lock.unlock();
      fn();
      lock.lock();
    }
  }

  std::shared_ptr<GatedServer::Gate> gate_;
};

}  // namespace

// ---- the server --------------------------------------------------------------------------------

GatedServer::GatedServer(GateLimits limits) : gate_(std::make_shared<Gate>()) {
  gate_->limits = limits;
  new_task_queue = [gate = gate_]() -> httplib::TaskQueue* {
    {
      std::lock_guard lock(gate->mutex);
      gate->stopping = false;
    }
    return new GateThreads(gate);
  };
}

GatedServer::~GatedServer() = default;

void GatedServer::request_read() {
  if (t_connection) t_connection->reading = false;
}

void GatedServer::token_shown() {
  if (t_connection) t_connection->token = true;
}

void GatedServer::recognise_token(std::function<bool(std::string_view head)> shows_token) {
  std::lock_guard lock(gate_->mutex);
  gate_->shows_token = std::move(shows_token);
}

bool GatedServer::process_and_close_socket(socket_t sock) {
  Connection connection;
  connection.sock = sock;
  bool refused = t_refuse;
  {
    std::lock_guard lock(gate_->mutex);
    refused = refused || gate_->stopping;
    if (!refused) gate_->open.push_back(&connection);
  }
  if (!refused) {
    GateStream stream(connection, gate_->limits);
    bool closed = false;
    t_connection = &connection;
    process_request(stream, true, closed, nullptr);
    t_connection = nullptr;
    std::lock_guard lock(gate_->mutex);
    gate_->open.remove(&connection);
  }
  ::shutdown(sock, SHUT_RDWR);
  ::close(sock);
  return true;
}

}  // namespace quarrend::app
