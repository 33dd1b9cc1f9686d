#include "core/update/check.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "support/stats_stub.hpp"

namespace quarrend::core::update {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// One manifest body, with the version given.
std::string manifest_with(const std::string& version_json) {
  return R"({"version": )" + version_json +
         R"(, "url": "https://x/q", "sha256": "00", "signature": "s", "notes": "n"})";
}

std::string describe(const CheckResult& r) {
  if (std::holds_alternative<UpToDate>(r)) return "UpToDate";
  if (const auto* a = std::get_if<Available>(&r)) return "Available " + a->manifest.version;
  return "Error " + std::get<CheckError>(r).text;
}

class UpdateCheck : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { stub_ = new test::StatsStub(); }
  static void TearDownTestSuite() {
    delete stub_;
    stub_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(stub_->ready()); }
  // The stub's environment is the suite's; each test serves its own manifest.
  static CheckResult check_serving(const std::string& body, int status = 200) {
    stub_->serve(std::string(kManifestPath), body, status);
    return check_blocking();
  }
  static test::StatsStub* stub_;
};
test::StatsStub* UpdateCheck::stub_ = nullptr;

TEST_F(UpdateCheck, ComparesTheOfferedVersionWithTheBuiltInOne) {
  struct Case {
    const char* version_json;
    const char* want;
  };
  const Case cases[] = {
      {R"("1.10.3")", "Available 1.10.3"},
      {R"("1.11.0-beta.1")", "Available 1.11.0-beta.1"},
      {R"("1.10.2")", "UpToDate"},
      {R"("1.10.2-rc.1")", "UpToDate"},
      {R"("1.9.10")", "UpToDate"},
      {R"("1.10.2+build.7")", "Available 1.10.2+build.7"},
      // Trimmed for the comparison, carried as received.
      {R"(" 1.10.3\n")", "Available  1.10.3\n"},
      {R"("v1.10.3")", "Error version distante invalide: unexpected character 'v' while parsing major version number"},
      {R"("1.10")", "Error version distante invalide: unexpected end of input while parsing minor version number"},
  };
  for (const Case& c : cases) EXPECT_EQ(describe(check_serving(manifest_with(c.version_json))), c.want) << c.version_json;
  // It asked for the manifest's own path with nothing of the program's own.
  const auto seen = stub_->requests();
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().method, "GET");
  EXPECT_EQ(seen.back().path, "/releases/latest-linux.json");
  EXPECT_FALSE(seen.back().headers.contains("Authorization"));
}

TEST_F(UpdateCheck, ReadsTheManifestStrictly) {
  struct Case {
    const char* name;
    std::string body;
    const char* want;  // a prefix of describe()
  };
  const Case cases[] = {
      {"without notes", R"({"version":"1.10.3","url":"u","sha256":"h","signature":"s"})", "Available 1.10.3"},
      {"extra members", R"({"x":1,"version":"1.10.3","url":"u","sha256":"h","signature":"s","y":[null]})",
       "Available 1.10.3"},
      {"array of four", R"(["1.10.3","u","h","s"])", "Available 1.10.3"},
      {"array of five", R"(["1.10.3","u","h","s","notes"])", "Available 1.10.3"},
      {"without sha256", R"({"version":"1.10.3","url":"u","signature":"s"})", "Error missing field `sha256` at line 1"},
      {"null notes", R"({"version":"1.10.3","url":"u","sha256":"h","signature":"s","notes":null})",
       "Error invalid type: null, expected a string at line 1"},
      {"twice", R"({"version":"1.10.3","version":"1.10.4","url":"u","sha256":"h","signature":"s"})",
       "Error duplicate field `version` at line 1"},
      {"number", R"({"version":1,"url":"u","sha256":"h","signature":"s"})", "Error invalid type: integer `1`"},
      {"array of three", R"(["1.10.3","u","h"])", "Error invalid length 3"},
      {"array of six", R"(["1.10.3","u","h","s","n","x"])", "Error invalid length 6"},
      {"trailing", R"({"version":"1.10.3","url":"u","sha256":"h","signature":"s"} x)", "Error trailing characters at line 1"},
      {"not JSON", "<html>not found</html>", "Error expected value at line 1 column 1"},
  };
  for (const Case& c : cases) EXPECT_THAT(describe(check_serving(c.body)), StartsWith(c.want)) << c.name;
}

TEST_F(UpdateCheck, CarriesTheWholeManifest) {
  const CheckResult r = check_serving(R"({"version":"2.0.0","url":"https://h/q","sha256":"AB","signature":"sig","notes":"new"})");
  const auto* a = std::get_if<Available>(&r);
  ASSERT_NE(a, nullptr) << describe(r);
  EXPECT_EQ(a->manifest, (Manifest{"2.0.0", "https://h/q", "AB", "sig", "new"}));
}

TEST_F(UpdateCheck, AnErrorStatusIsTheClientsMessage) {
  EXPECT_EQ(describe(check_serving("gone", 404)), "Error HTTP status 404");
}

// A manifest that never arrived is told apart from one that arrived unreadable.
TEST_F(UpdateCheck, OnlyAManifestThatNeverArrivedIsUnreachable) {
  const CheckResult gone = check_serving("gone", 404);
  ASSERT_TRUE(std::holds_alternative<CheckError>(gone));
  EXPECT_TRUE(std::get<CheckError>(gone).unreachable);
  const CheckResult garbled = check_serving("<html>not found</html>");
  ASSERT_TRUE(std::holds_alternative<CheckError>(garbled));
  EXPECT_FALSE(std::get<CheckError>(garbled).unreachable);
}

TEST_F(UpdateCheck, AManifestLargerThanAManifestCanBeIsRefused) {
  // Padding inside the object keeps the body a valid manifest: only its size is wrong.
  const std::string padded = R"({"version":"1.10.3","url":"u","sha256":"h","signature":"s","notes":")" +
                             std::string(kMaxManifest, 'n') + "\"}";
  const std::string refused = "Error manifeste trop volumineux: ";
  EXPECT_THAT(describe(check_serving(padded)), StartsWith(refused)) << "announced";
  stub_->serve(std::string(kManifestPath), padded, 200, false);
  EXPECT_THAT(describe(check_blocking()), StartsWith(refused)) << "ending with the connection";
  stub_->serve_announcing(std::string(kManifestPath), manifest_with(R"("1.10.3")"), uint64_t{1} << 40);
  EXPECT_THAT(describe(check_blocking()), StartsWith(refused + "1099511627776 octets")) << "announcing a terabyte";
  // One just under the ceiling is read.
  const std::string fits = R"({"version":"1.10.3","url":"u","sha256":"h","signature":"s","notes":")";
  EXPECT_EQ(describe(check_serving(fits + std::string(kMaxManifest - fits.size() - 2, 'n') + "\"}")), "Available 1.10.3");
}

TEST(UpdateCheckHost, AnUnreachableHostIsAnError) {
  // The tests' default host: nothing listens on port 9.
  const CheckResult r = check_blocking();
  ASSERT_TRUE(std::holds_alternative<CheckError>(r));
  EXPECT_THAT(std::get<CheckError>(r).text, HasSubstr("onnect"));
  EXPECT_TRUE(std::get<CheckError>(r).unreachable);
}

TEST(UpdateCheckHost, TheBuiltInVersionMustReadItself) {
  const Manifest m{"1.10.3", "u", "h", "s", ""};
  EXPECT_EQ(describe(judge(m, "1.10.2.0")),
            "Error version locale invalide: unexpected character '.' while parsing patch version number");
}

TEST(UpdateCheckHost, SpawnedCheckSendsOneResultThenCloses) {
  Receiver<CheckResult> rx = spawn_check();
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  Received<CheckResult> got = rx.try_recv();
  while (std::holds_alternative<Empty>(got) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    got = rx.try_recv();
  }
  ASSERT_EQ(got.index(), 0u);
  EXPECT_TRUE(std::holds_alternative<CheckError>(std::get<0>(got)));
  // The thread ends after its one result.
  Received<CheckResult> next = rx.try_recv();
  while (std::holds_alternative<Empty>(next) && std::chrono::steady_clock::now() < until) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    next = rx.try_recv();
  }
  EXPECT_TRUE(std::holds_alternative<Closed>(next));
}

}  // namespace
}  // namespace quarrend::core::update
