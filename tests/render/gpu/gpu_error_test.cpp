/*
 * Feeds GPU errors and device losses into the process-wide error state and checks what is stored,
 * logged and reported. The first failure's text is kept: later errors are dropped, and a device
 * loss adds its own log line and report without replacing it. Most tests call the callbacks
 * directly, and the last one goes through a real device and the crash handler. The fixture resets
 * the state and collects the reports in reports_.
 */
#include "render/gpu/gpu_error.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "render/gpu/gpu_state_fixture.hpp"
#include "support/gpu_device.hpp"
#include "support/result_matchers.hpp"

namespace quarrend::render {
namespace {

using testing::HasSubstr;

const gpu::GpuError kOom{gpu::ErrorFilter::OutOfMemory, "first failure"};
const gpu::GpuError kValidation{gpu::ErrorFilter::Validation, "second failure"};

TEST_F(GpuErrorTest, OnlyTheFirstUncapturedErrorIsLoggedStoredAndReported) {
  EXPECT_EQ(gpu_error::cause(), std::nullopt);
  gpu_error::on_uncaptured_error(kOom);
  gpu_error::on_uncaptured_error(kValidation);
  EXPECT_EQ(count(log(), "[gpu] uncaptured error: "), 1u);
  EXPECT_THAT(log(), HasSubstr("[gpu] uncaptured error: first failure"));
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].event, "app-warning");
  EXPECT_EQ(reports_[0].path, "/warning");
  EXPECT_EQ(reports_[0].thread, "render");
  EXPECT_EQ(reports_[0].reason, "non-fatal GPU out-of-memory: first failure");
  EXPECT_TRUE(reports_[0].backtrace.empty());
  // Taking the text hands it out once, while cause() below can be read again and again.
  EXPECT_EQ(gpu_error::take_unreported(), "first failure");
  EXPECT_EQ(gpu_error::take_unreported(), std::nullopt);
  EXPECT_EQ(gpu_error::cause(), "first failure");
  EXPECT_EQ(gpu_error::cause(), "first failure");
  EXPECT_TRUE(gpu_error::RAISED.load());
  EXPECT_FALSE(gpu_error::LOST.load());
}

TEST_F(GpuErrorTest, ValidationErrorsAreReportedAsErrors) {
  gpu_error::on_uncaptured_error(kValidation);
  ASSERT_EQ(reports_.size(), 1u);
  EXPECT_EQ(reports_[0].reason, "non-fatal GPU error: second failure");
}

// The order of the calls matters: the text is taken before the loss, so getting it a second time
// shows that the loss made it due again.
TEST_F(GpuErrorTest, ADeviceLossAfterAnErrorKeepsTheErrorsTextAndReportsAgain) {
  gpu_error::on_uncaptured_error(kOom);
  EXPECT_EQ(gpu_error::take_unreported(), "first failure");
  gpu_error::on_device_lost(gpu::DeviceLostReason::Unknown, "driver reset");
  EXPECT_THAT(log(), HasSubstr("[gpu] device lost: Unknown: driver reset"));
  EXPECT_TRUE(gpu_error::LOST.load());
  // The stored text is still that of the error; the loss appears in the log and in the second
  // report.
  EXPECT_EQ(gpu_error::take_unreported(), "first failure");
  ASSERT_EQ(reports_.size(), 2u);
  EXPECT_EQ(reports_[1].reason, "GPU device lost (driver reset): Unknown: driver reset");
  char suffix[256];
  gpu_error::write_crash_suffix(suffix, sizeof suffix);
  // The suffix names the loss as the state but quotes the first error as its cause.
  EXPECT_STREQ(suffix, " [after GPU device loss: first failure]");
  // A second loss and a later error change nothing and log no error line.
  gpu_error::on_device_lost(gpu::DeviceLostReason::Destroyed, "again");
  gpu_error::on_uncaptured_error(kValidation);
  // Still the two reports from before: one for the error and one for the first loss.
  EXPECT_EQ(reports_.size(), 2u);
  EXPECT_EQ(gpu_error::take_unreported(), std::nullopt);
  EXPECT_EQ(count(log(), "uncaptured error"), 1u);
}

TEST_F(GpuErrorTest, AnErrorAfterADeviceLossIsDroppedWithoutALogLine) {
  gpu_error::on_device_lost(gpu::DeviceLostReason::Destroyed, "gone");
  // Without an earlier error the loss supplies the cause itself, made of its reason and message.
  EXPECT_EQ(gpu_error::cause(), "Destroyed: gone");
  gpu_error::on_uncaptured_error(kOom);
  EXPECT_EQ(count(log(), "uncaptured error"), 0u);
  EXPECT_EQ(gpu_error::cause(), "Destroyed: gone");
}

TEST_F(GpuErrorTest, CauseIsNothingForAnEmptyTextButTakeUnreportedGivesIt) {
  gpu_error::on_uncaptured_error({gpu::ErrorFilter::Validation, ""});
  EXPECT_EQ(gpu_error::cause(), std::nullopt);
  EXPECT_EQ(gpu_error::take_unreported(), "");
  char suffix[64];
  gpu_error::write_crash_suffix(suffix, sizeof suffix);
  EXPECT_STREQ(suffix, "");
}

TEST_F(GpuErrorTest, ACrashReportAfterAGpuErrorNamesItInItsReason) {
  // A real device is used here so that the error travels the whole way, from a refused creation
  // through the installed callback to the crash report.
  auto device = test::open_test_device();
  ASSERT_THAT(device, test::IsOk());
  gpu_error::install(*device);
  (void)device->create_buffer({"bad", 16, 0, false});  // outside any scope: uncaptured
  ASSERT_TRUE(gpu_error::RAISED.load());
  // This writes the report into the fixture's data folder, where the loop below picks it up.
  ASSERT_TRUE(core::crash::handle_failure({"boom", "here.cpp:1:1"}));
  const fs::path reports = tmp_.path() / "Quarrend" / "crash-reports";
  ASSERT_TRUE(fs::exists(reports));
  std::string report;
  // The loop keeps the text of the last file it visits, which is enough as the folder is new for
  // this test.
  for (const auto& entry : fs::directory_iterator(reports)) report = test::read_file(entry.path());
  // The device words its own message, so the expected line is built from cause() and not from a
  // fixed text.
  const std::string want = "Reason: boom [after GPU error: " + *gpu_error::cause() + "]\n";
  EXPECT_THAT(report, HasSubstr(want));
  EXPECT_THAT(log(), HasSubstr("boom [after GPU error: "));
}

}  // namespace
}  // namespace quarrend::render
