// HTTPS through libcurl: one easy handle per request.
#include "core/net/https.hpp"

#include <curl/curl.h>

#include <cstdlib>
#include <memory>
#include <mutex>

namespace quarrend::core::net {
namespace {

// libcurl's global set-up is not thread-safe; run it once before the first handle.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t collect(char* data, size_t size, size_t count, void* user) {
  static_cast<std::string*>(user)->append(data, size * count);
  return size * count;
}

struct HandleDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

Result<Response> perform(const Request& request, const std::string_view* body) {
  global_init();
  std::unique_ptr<CURL, HandleDeleter> handle(curl_easy_init());
  if (!handle) return Error::other("the HTTPS client could not start");
  CURL* h = handle.get();
  std::unique_ptr<curl_slist, ListDeleter> headers;
  for (const auto& [name, value] : request.headers) {
    curl_slist* grown = curl_slist_append(headers.get(), (name + ": " + value).c_str());
    if (!grown) return Error::other("the HTTPS client ran out of memory");
    (void)headers.release();
    headers.reset(grown);
  }
  Response response;
  char message[CURL_ERROR_SIZE] = {};
  const long limit_ms = std::max<long>(1, static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(request.limit).count()));
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  if (const char* ca = std::getenv("QUARREND_CA_FILE"); ca && *ca) {
    curl_easy_setopt(h, CURLOPT_CAINFO, ca);
    curl_easy_setopt(h, CURLOPT_CAPATH, nullptr);
  }
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, limit_ms);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, limit_ms);
  // Signals would interrupt other threads' work; the limit is kept without them.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, message);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &response.body);
  if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  if (body) {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
  }
  const CURLcode code = curl_easy_perform(h);
  if (code != CURLE_OK) return Error::other(message[0] ? std::string(message) : std::string(curl_easy_strerror(code)));
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
  if (response.status >= 400) return Error::other("HTTP status " + std::to_string(response.status));
  return response;
}

}  // namespace

Result<Response> get(const Request& request) { return perform(request, nullptr); }

Result<Response> post(const Request& request, std::string_view body) { return perform(request, &body); }

}  // namespace quarrend::core::net
