/*
 * Checks how paging faults are reported: a first fault is written to the log, handed to the
 * warning sender and latched until take_fault collects it. The fixture points the log at a
 * temporary folder and installs record_warning, which appends to the list sent, so a test can
 * compare log text, list and latch. Latch and sender live outside the fixture, which is why it
 * resets them before and after a test.
 */
#include "core/store/residency.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.hpp"

namespace quarrend::core {
namespace {

using test::ScopedEnv;
using test::TempDir;

struct SentWarning {
  std::string event_name, event_path, thread, location, reason, backtrace;
};
std::vector<SentWarning> sent;

void record_warning(const residency::WarningReport& r) {
  // Copies every field into an owning string, so an entry stays valid after the callback returns,
  // whatever the report's fields refer to.
  sent.push_back({std::string(r.event_name), std::string(r.event_path), std::string(r.thread),
                  std::string(r.location), std::string(r.reason), std::string(r.backtrace)});
}

// Each test starts from a process that has seen no fault, with its own log folder and a sender
// that keeps what it is given.
class Residency : public ::testing::Test {
 protected:
  void SetUp() override {
    residency::testing::reset();
    sent.clear();
    residency::set_warning_sender(&record_warning);
  }
  void TearDown() override {
    residency::set_warning_sender(nullptr);
    residency::testing::reset();
  }
  std::string log_text() const { return test::read_file(dir_ / "Quarrend" / "app.log"); }

  TempDir dir_;
  // Must stay below dir_: members are built in declaration order and this one reads dir_.path().
  // It is also destroyed first, while the folder still exists.
  ScopedEnv xdg_{"XDG_DATA_HOME", dir_.path().string()};
};

size_t count_of(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST_F(Residency, OnlyTheFirstReadFaultIsLoggedSentAndLatched) {
  Error e = Error::invalid_data("tile slot 0: corrupt frame");
  // Context goes in front of the message, which gives "reading tile 3: tile slot 0: corrupt frame"
  // in the log and in the reason.
  e.context("reading tile 3");
  residency::report_fault("lecture de cellule", e);
  residency::report_fault("carve", Error::other("second"));

  const std::string log = log_text();
  EXPECT_EQ(count_of(log, "[paging]"), 1u) << log;
  EXPECT_NE(log.find("[paging] lecture de cellule: reading tile 3: tile slot 0: corrupt frame\n"), std::string::npos)
      << log;
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].event_name, "app-warning");
  EXPECT_EQ(sent[0].event_path, "/warning");
  EXPECT_EQ(sent[0].thread, "paging");
  EXPECT_EQ(sent[0].location, "store::report_fault");
  EXPECT_EQ(sent[0].reason, "non-fatal paging error: lecture de cellule: reading tile 3: tile slot 0: corrupt frame");
  EXPECT_EQ(sent[0].backtrace, "");
  EXPECT_EQ(residency::take_fault(), FaultKind::Read);
  EXPECT_EQ(residency::take_fault(), std::nullopt);
}

TEST_F(Residency, OnlyTheFirstWriteBackFaultIsRecorded) {
  EXPECT_TRUE(residency::report_write_back_fault(Error::other("disk full")));
  EXPECT_FALSE(residency::report_write_back_fault(Error::other("still full")));
  EXPECT_EQ(count_of(log_text(), "[paging] write-back d'eviction: disk full\n"), 1u);
  EXPECT_EQ(sent.size(), 1u);
  EXPECT_EQ(residency::take_fault(), FaultKind::WriteBack);
}

TEST_F(Residency, AReadFaultOutranksAWaitingWriteBackButNotTheReverse) {
  struct Case {
    FaultKind first, second, waiting;
  };
  // The cases share one process state without a reset, so each relies on the take_fault calls of
  // the one before having emptied the latch.
  for (Case c : {Case{FaultKind::WriteBack, FaultKind::Read, FaultKind::Read},
                 Case{FaultKind::Read, FaultKind::WriteBack, FaultKind::Read},
                 Case{FaultKind::WriteBack, FaultKind::WriteBack, FaultKind::WriteBack}}) {
    residency::record("a", c.first);
    residency::record("b", c.second);
    EXPECT_EQ(residency::take_fault(), c.waiting);
    EXPECT_EQ(residency::take_fault(), std::nullopt);
  }
}

TEST_F(Residency, NothingIsSentWithoutASender) {
  residency::set_warning_sender(nullptr);
  residency::record("quiet", FaultKind::Read);
  EXPECT_TRUE(sent.empty());
  EXPECT_EQ(count_of(log_text(), "[paging] quiet\n"), 1u);
}

TEST(ResidencyFallback, IsOneBlankFullTile) {
  const Tile& t = residency::fallback();
  // Equal addresses show that callers share one tile instead of getting a new one per call.
  EXPECT_EQ(&t, &residency::fallback());
  EXPECT_EQ(t, Tile::blank(512, 512));
}

}  // namespace
}  // namespace quarrend::core
