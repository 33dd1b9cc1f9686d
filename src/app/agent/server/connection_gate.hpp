// The agent port's guard against clients that hold its connections without asking anything: each
// connection has a thread of its own up to a cap, a deadline for its request line and headers and
// another for its body, and a ceiling on its header bytes. When every thread is taken, the
// connection that has waited longest without sending a whole request is closed for the newcomer,
// so a client with the token is answered however many others connect and stay silent, trickle
// their headers a byte at a time, or send header lines without end. A connection whose headers
// showed the token is never the one closed, however long its body takes within its deadline:
// under churn the oldest one still sending is otherwise the large request of the one client that
// may be served.
//
// Each connection carries one request ("Connection: close"): a kept connection would read its
// next request without these deadlines.
//
// Threads: connections run on the gate's threads; `request_read` is called by a handler on its
// connection's thread. Stopping the server closes every connection still reading and joins the
// threads.
#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string_view>

namespace quarrend::app {

struct GateLimits {
  size_t max_connections = 64;                     // threads, and connections served at once
  std::chrono::milliseconds header_time{5000};     // request line and headers, from the accept
  std::chrono::milliseconds body_time{30000};      // the body, from the end of the headers
  std::chrono::milliseconds write_time{5000};      // any stall while the answer is written
  size_t max_header_bytes = size_t{64} << 10;      // request line and headers together
};

class GatedServer : public httplib::Server {
 public:
  explicit GatedServer(GateLimits limits = {});
  ~GatedServer() override;

  // The calling connection's request has been read whole: it is being answered now, however long
  // that takes, and is no longer closed for a newcomer.
  static void request_read();
  // The calling connection's headers showed the access token: from now on it is never closed for
  // a newcomer (its body still has its deadline). Called by the check that runs after the headers.
  static void token_shown();
  // How the gate itself tells the token in a request's first bytes (request line and header lines
  // so far), before the connection's thread has parsed them. On a busy machine that thread may
  // not run for a while after the accept; meanwhile a crowd reconnecting makes the waiting
  // connection the oldest one still sending, and without looking at its bytes the gate would
  // close the one client that may be served. Set before the server listens.
  void recognise_token(std::function<bool(std::string_view head)> shows_token);

  struct Gate;

 private:
  bool process_and_close_socket(socket_t sock) override;
  std::shared_ptr<Gate> gate_;
};

}  // namespace quarrend::app
