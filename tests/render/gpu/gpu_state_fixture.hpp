// The process-wide GPU failure state reset around each test, with a data folder of its own (for
// the log and crash reports) and the usage reports collected instead of sent.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/platform/crash_handler.hpp"
#include "core/platform/telemetry.hpp"
#include "render/gpu/gpu_alloc.hpp"
#include "render/gpu/gpu_error.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::render {

namespace fs = std::filesystem;

// Fresh process-wide state, a data folder of its own and the reports sent.
class GpuErrorTest : public testing::Test {
 protected:
  GpuErrorTest() : xdg_("XDG_DATA_HOME", tmp_.path().string()) {
    gpu_error::reset_for_tests();
    gpu_alloc::REFUSED.store(false);
    core::telemetry::set_report_sender([this](const core::telemetry::Report& r) { reports_.push_back(r); });
  }
  ~GpuErrorTest() override {
    core::telemetry::set_report_sender({});
    core::crash::set_reason_suffix_hook(nullptr);
    gpu_error::reset_for_tests();
  }
  std::string log() const {
    const fs::path path = tmp_.path() / "Quarrend" / "app.log";
    return fs::exists(path) ? test::read_file(path) : std::string();
  }
  static size_t count(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }

  test::TempDir tmp_;
  test::ScopedEnv xdg_;
  std::vector<core::telemetry::Report> reports_;
};

}  // namespace quarrend::render
