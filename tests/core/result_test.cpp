/*
 * Drives an error from the place it is raised to its final text. parse_digit raises it, sum_two
 * adds which digit was at fault, and check_digit passes it on through a Status that has no value
 * to return. The tests then read the chain back as one string, as separate links and as a kind,
 * and check how errno values are classified.
 */
#include "core/result.hpp"

#include <cerrno>
#include <gtest/gtest.h>

namespace quarrend {
namespace {

Result<int> parse_digit(char c) {
  if (c < '0' || c > '9') return Error::invalid_data(std::string("not a digit: ") + c);
  return c - '0';
}

// An empty string is fine here: its terminator is not a digit, so the first QRN_TRY returns before
// s[1] is read.
Result<int> sum_two(const char* s) {
  QRN_TRY(int a, parse_digit(s[0]).context("first digit"));
  QRN_TRY(int b, parse_digit(s[1]).context("second digit"));
  return a + b;
}

Status check_digit(char c) {
  QRN_CHECK(parse_digit(c));
  return ok();
}

TEST(Result, CarriesValueOrError) {
  auto good = sum_two("34");
  ASSERT_TRUE(good.has_value());
  EXPECT_EQ(*good, 7);

  auto bad = sum_two("3x");
  ASSERT_FALSE(bad.has_value());
  EXPECT_EQ(bad.error().kind(), ErrorKind::InvalidData);
  EXPECT_EQ(bad.error().to_string(), "second digit: not a digit: x");
  EXPECT_EQ(bad.error().message(), "second digit");
  EXPECT_EQ(bad.error().root_message(), "not a digit: x");
}

TEST(Result, VoidResultPropagates) {
  EXPECT_TRUE(check_digit('1').has_value());
  Status s = check_digit('?');
  ASSERT_FALSE(s.has_value());
  EXPECT_EQ(s.error().to_string(), "not a digit: ?");
}

TEST(Result, ContextIsOutermostFirst) {
  Error e = Error::other("root");
  // Both calls change e itself and put their link in front, so root moves from index 0 to index 2.
  e.context("middle").context("outer");
  ASSERT_EQ(e.links().size(), 3u);
  EXPECT_EQ(e.links()[0].message, "outer");
  EXPECT_EQ(e.links()[2].message, "root");
}

TEST(Result, FromErrnoClassifiesAndKeepsRawNumber) {
  Error full = Error::from_errno(ENOSPC, "writing a.bin");
  EXPECT_EQ(full.kind(), ErrorKind::DiskFull);
  ASSERT_TRUE(full.links().back().os_error.has_value());
  EXPECT_EQ(*full.links().back().os_error, ENOSPC);
  EXPECT_EQ(Error::from_errno(ENOENT, "x").kind(), ErrorKind::NotFound);
  // EACCES has no kind of its own here and lands in Io.
  EXPECT_EQ(Error::from_errno(EACCES, "x").kind(), ErrorKind::Io);
}

TEST(Result, WithContextBuildsMessageOnlyOnFailure) {
  int calls = 0;
  auto make = [&] { ++calls; return std::string("ctx"); };
  auto good = Result<int>(1).with_context(make);
  EXPECT_EQ(calls, 0);
  auto bad = Result<int>(Error::other("e")).with_context(make);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(bad.error().to_string(), "ctx: e");
  (void)good;
}

}  // namespace
}  // namespace quarrend
