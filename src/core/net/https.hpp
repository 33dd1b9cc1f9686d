// The program's one HTTPS client (usage events, update checks): a GET or a POST with a limit on
// the whole exchange, certificate and host-name checks always on. The trusted authorities are the
// system's, or those of the file named by QUARREND_CA_FILE when that variable is set and not
// empty (a private authority, as the tests' loopback server uses).
//
// Concurrency: every function may be called from any thread at the same time; each call is its
// own connection. Blocks the calling thread until the answer has arrived or the limit has passed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace quarrend::core::net {

struct Request {
  std::string url;  // "https://host[:port]/path"
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::nanoseconds limit{std::chrono::seconds(10)};  // for the whole exchange
};

struct Response {
  long status = 0;
  std::string body;
};

// A status of 400 and above is an error ("HTTP status 404"), as is any transport failure; the
// message is the client's own ("Could not connect to server", "Timeout was reached", …).
[[nodiscard]] Result<Response> get(const Request& request);
[[nodiscard]] Result<Response> post(const Request& request, std::string_view body);

// A GET whose body is handed over piece by piece (at most kStreamPiece bytes each) as it arrives,
// for downloads too large to wait for whole. `limit` bounds connecting and any stall of the
// transfer (no byte for that long), not the whole transfer, which may take as long as it needs.
// `on_start` runs once, before the first piece (or at the end for an empty body), with the
// answer's "Content-Length" header as sent (empty when absent); an error status fails before it.
// An error returned by either handler stops the transfer and is the call's error.
inline constexpr size_t kStreamPiece = 64 * 1024;
struct StreamHandlers {
  std::function<Status(std::string_view content_length)> on_start;
  std::function<Status(std::string_view piece)> on_piece;
};
[[nodiscard]] Status get_streaming(const Request& request, const StreamHandlers& handlers);

}  // namespace quarrend::core::net
