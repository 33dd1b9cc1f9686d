// HTTPS through libcurl: one easy handle per request. The library is loaded at the first request
// rather than with the program: with its TLS, Kerberos and LDAP libraries it is some twenty-five of
// the libraries a start would otherwise load (and run the constructors of) before its window, for
// requests that come later if at all.
#include "core/net/https.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "core/loaded_library.hpp"

namespace quarrend::core::net {
namespace {

// The libcurl functions this client calls, from the library loaded at the first request.
struct Curl {
  CURLcode (*global_init)(long);
  CURL* (*easy_init)();
  void (*easy_cleanup)(CURL*);
  CURLcode (*easy_setopt)(CURL*, CURLoption, ...);
  CURLcode (*easy_perform)(CURL*);
  CURLcode (*easy_getinfo)(CURL*, CURLINFO, ...);
  const char* (*easy_strerror)(CURLcode);
  curl_slist* (*slist_append)(curl_slist*, const char*);
  void (*slist_free_all)(curl_slist*);
};

// The library's major version is its ABI: the soname has been libcurl.so.4 since 2006.
constexpr const char* kCurlLibrary = "libcurl.so.4";

// The library loaded and set up once (libcurl's global set-up is not thread-safe); an error names
// what was missing. The library stays loaded for the rest of the process.
const Result<Curl>& curl() {
  static const Result<Curl> loaded = []() -> Result<Curl> {
    Result<void*> opened = loaded_library::open(kCurlLibrary);
    if (!opened) return Error::other("the HTTPS client is not available: " + opened.error().to_string());
    void* library = *opened;
    Curl c{};
    const bool all = loaded_library::bind_all(
        library, "curl_global_init", c.global_init, "curl_easy_init", c.easy_init, "curl_easy_cleanup", c.easy_cleanup,
        "curl_easy_setopt", c.easy_setopt, "curl_easy_perform", c.easy_perform, "curl_easy_getinfo", c.easy_getinfo,
        "curl_easy_strerror", c.easy_strerror, "curl_slist_append", c.slist_append, "curl_slist_free_all",
        c.slist_free_all);
    if (!all) return Error::other(std::string("the HTTPS client is not available: ") + kCurlLibrary + " lacks a function");
    c.global_init(CURL_GLOBAL_DEFAULT);
    return c;
  }();
  return loaded;
}

// Called only once curl() has loaded the library: open_handle asks it first, and a handle exists
// only after.
const Curl& lib() { return *curl(); }

size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

struct HandleDeleter {
  void operator()(CURL* h) const { lib().easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { lib().slist_free_all(l); }
};

// One request's handle with what every request shares: the address, HTTPS only (redirects too),
// certificate and host checks, the trusted authorities, the caller's headers, the connection
// limit and the error text buffer.
struct Handle {
  std::unique_ptr<CURL, HandleDeleter> handle;
  std::unique_ptr<curl_slist, ListDeleter> headers;
  char message[CURL_ERROR_SIZE] = {};
  long limit_ms = 1;

  CURL* get() const { return handle.get(); }
  Error failure(CURLcode code) const {
    return Error::other(message[0] ? std::string(message) : std::string(lib().easy_strerror(code)));
  }
};

Status open_handle(Handle& out, const Request& request) {
  if (!curl()) return curl().error();
  out.handle.reset(lib().easy_init());
  if (!out.handle) return Error::other("the HTTPS client could not start");
  CURL* h = out.get();
  for (const auto& [name, value] : request.headers) {
    curl_slist* grown = lib().slist_append(out.headers.get(), (name + ": " + value).c_str());
    if (!grown) return Error::other("the HTTPS client ran out of memory");
    (void)out.headers.release();
    out.headers.reset(grown);
  }
  out.limit_ms = std::max<long>(1, static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(request.limit).count()));
  lib().easy_setopt(h, CURLOPT_URL, request.url.c_str());
  lib().easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  lib().easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  lib().easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  lib().easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const char* ca = std::getenv("QUARREND_CA_FILE"); ca && *ca) {
    lib().easy_setopt(h, CURLOPT_CAINFO, ca);
    lib().easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  lib().easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, out.limit_ms);
  // Signals would interrupt other threads' work; the limit is kept without them.
  lib().easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  lib().easy_setopt(h, CURLOPT_ERRORBUFFER, out.message);
  if (out.headers) lib().easy_setopt(h, CURLOPT_HTTPHEADER, out.headers.get());
  return {};
}

Result<Response> perform(const Request& request, const std::string_view* body) {
  Handle handle;
  QRN_CHECK(open_handle(handle, request));
  CURL* h = handle.get();
  Response response;
  lib().easy_setopt(h, CURLOPT_TIMEOUT_MS, handle.limit_ms);
  lib().easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  lib().easy_setopt(h, CURLOPT_WRITEDATA, &response.body);
  if (body) {
    lib().easy_setopt(h, CURLOPT_POST, 1L);
    lib().easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
    lib().easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  const CURLcode code = lib().easy_perform(h);
  if (code != CURLE_OK) return handle.failure(code);
  lib().easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  if (response.status >= 400) return Error::other("HTTP status " + std::to_string(response.status));
  return response;
}

// The state of one streamed GET, reached from libcurl's callbacks.
struct Stream {
  CURL* handle = nullptr;
  const StreamHandlers* handlers = nullptr;
  std::string content_length;  // of the last response's headers (a redirect's are replaced)
  bool started = false;
  std::optional<Error> error;  // a handler's or the status's, which stopped the transfer

  // The status check and on_start, once.
  bool start() {
    if (started) return !error;
    started = true;
    long status = 0;
    lib().easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 400) {
      error = Error::other("HTTP status " + std::to_string(status));
      return false;
    }
    if (Status s = handlers->on_start(content_length); !s) {
      error = std::move(s).error();
      return false;
    }
    return true;
  }
};

size_t stream_header(char* data, size_t size, size_t count, void* user) {
  auto* stream = static_cast<Stream*>(user);
  std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) stream->content_length.clear();
  constexpr std::string_view kName = "content-length:";
  if (line.size() > kName.size()) {
    std::string name(line.substr(0, kName.size()));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == kName) {
      std::string_view value = line.substr(kName.size());
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      while (!value.empty() && (value.back() == '\r' || value.back() == '\n' || value.back() == ' ' || value.back() == '\t')) {
        value.remove_suffix(1);
      }
      stream->content_length = std::string(value);
    }
  }
  return size * count;
}

size_t stream_body(char* data, size_t size, size_t count, void* user) {
  auto* stream = static_cast<Stream*>(user);
  if (!stream->start()) return 0;
  std::string_view rest(data, size * count);
  // libcurl hands over at most its buffer size, which is set to the piece size; cut all the same.
  while (!rest.empty()) {
    const std::string_view piece = rest.substr(0, kStreamPiece);
    if (Status s = stream->handlers->on_piece(piece); !s) {
      stream->error = std::move(s).error();
      return 0;
    }
    rest.remove_prefix(piece.size());
  }
  return size * count;
}

}  // namespace

Status get_streaming(const Request& request, const StreamHandlers& handlers) {
  Handle handle;
  QRN_CHECK(open_handle(handle, request));
  CURL* h = handle.get();
  Stream stream;
  stream.handle = h;
  stream.handlers = &handlers;
  // A stall: less than one byte per second for the whole limit.
  lib().easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
  lib().easy_setopt(h, CURLOPT_LOW_SPEED_TIME, std::max<long>(1, handle.limit_ms / 1000));
  lib().easy_setopt(h, CURLOPT_BUFFERSIZE, static_cast<long>(kStreamPiece));
  lib().easy_setopt(h, CURLOPT_HEADERFUNCTION, stream_header);
  lib().easy_setopt(h, CURLOPT_HEADERDATA, &stream);
  lib().easy_setopt(h, CURLOPT_WRITEFUNCTION, stream_body);
  lib().easy_setopt(h, CURLOPT_WRITEDATA, &stream);
  const CURLcode code = lib().easy_perform(h);
  if (stream.error) return std::move(*stream.error);
  if (code != CURLE_OK) return handle.failure(code);
  // An empty body never reached the body callback.
  if (!stream.start()) return std::move(*stream.error);
  return {};
}

Result<Response> get(const Request& request) { return perform(request, nullptr); }

Result<Response> post(const Request& request, std::string_view body) { return perform(request, &body); }

}  // namespace quarrend::core::net
