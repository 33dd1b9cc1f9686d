#include "core/net/https.hpp"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/stats_stub.hpp"

namespace quarrend::core::net {
namespace {

using namespace std::chrono_literals;

constexpr const char* kCurlLibrary = "libcurl.so.4";

bool curl_loaded() { return dlopen(kCurlLibrary, RTLD_LAZY | RTLD_NOLOAD) != nullptr; }

// Read as the process starts, after the libraries it is linked with are loaded and before any test
// makes a request.
const bool curl_loaded_at_start = curl_loaded();

// The client's library, with the TLS and directory libraries it brings, is loaded at the first
// request, not with the program.
TEST(Https, TheClientLibraryIsLoadedAtTheFirstRequestNotAtTheStart) {
  EXPECT_FALSE(curl_loaded_at_start);
  test::StatsStub stub;
  ASSERT_TRUE(stub.ready());
  const Result<Response> got = get({stub.host() + "/version", {}, 3s});
  ASSERT_TRUE(got.has_value()) << got.error().to_string();
  EXPECT_TRUE(curl_loaded());
}

TEST(Https, PostSendsHeadersAndBodyAndGetReadsTheAnswer) {
  test::StatsStub stub;
  ASSERT_TRUE(stub.ready());
  Request request{stub.host() + "/stats/api/send", {{"User-Agent", "probe/1"}, {"Content-Type", "application/json"}}, 3s};
  const Result<Response> posted = post(request, R"({"a":"é"})");
  ASSERT_TRUE(posted.has_value()) << posted.error().to_string();
  EXPECT_EQ(posted->status, 200);
  EXPECT_EQ(posted->body, R"({"ok":true})");
  const Result<Response> got = get({stub.host() + "/version", {}, 3s});
  ASSERT_TRUE(got.has_value()) << got.error().to_string();

  const auto seen = stub.wait_for(2);
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0].method, "POST");
  EXPECT_EQ(seen[0].path, "/stats/api/send");
  EXPECT_EQ(seen[0].headers.value("User-Agent", ""), "probe/1");
  EXPECT_EQ(seen[0].headers.value("Content-Type", ""), "application/json");
  EXPECT_EQ(seen[0].body, R"({"a":"é"})");
  EXPECT_EQ(seen[1].method, "GET");
  EXPECT_EQ(seen[1].path, "/version");
}

TEST(Https, AnErrorStatusIsAFailure) {
  test::StatsStub stub(503);
  ASSERT_TRUE(stub.ready());
  const Result<Response> got = get({stub.host() + "/x", {}, 3s});
  ASSERT_FALSE(got.has_value());
  EXPECT_EQ(got.error().to_string(), "HTTP status 503");
}

TEST(Https, AServerOutsideTheTrustedAuthoritiesIsRefused) {
  test::StatsStub stub;
  ASSERT_TRUE(stub.ready());
  // The system's authorities do not know the stub's private one.
  test::ScopedEnv ca("QUARREND_CA_FILE", std::nullopt);
  const Result<Response> got = get({stub.host() + "/x", {}, 3s});
  ASSERT_FALSE(got.has_value());
  EXPECT_TRUE(stub.requests().empty());
}

TEST(Https, PlainHttpIsNotSpoken) {
  const Result<Response> got = get({"http://127.0.0.1:9/x", {}, 1s});
  ASSERT_FALSE(got.has_value());
}

TEST(Https, AHostThatNeverAnswersCostsOnlyTheLimit) {
  // A listening socket that never accepts: the connection waits in the backlog, the TLS
  // handshake never starts.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  const auto start = std::chrono::steady_clock::now();
  const Result<Response> got = get({"https://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)) + "/x", {}, 500ms});
  const auto spent = std::chrono::steady_clock::now() - start;
  ::close(fd);
  ASSERT_FALSE(got.has_value());
  // Far above the limit, far below a wait without one: a loaded machine under the sanitizer took
  // three seconds to set up its first TLS context.
  EXPECT_LT(spent, 15s);
  EXPECT_NE(got.error().to_string().find("timed out"), std::string::npos) << got.error().to_string();
}

}  // namespace
}  // namespace quarrend::core::net
