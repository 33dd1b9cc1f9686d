#include "app/kit/jobs/jobs_end.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/kit/jobs/job.hpp"
#include "core/platform/log.hpp"
#include "core/platform/thread_start.hpp"

namespace quarrend::app {

bool end_job_workers(std::chrono::milliseconds bound) {
  if (job_workers_running() == 0) return true;
  (void)ask_jobs_to_stop();
  if (wait_for_job_workers(bound)) return true;
  core::log::info("[jobs] " + std::to_string(job_workers_running()) + " job workers still running after " +
                  std::to_string(bound.count()) + " ms at the end: the process ends without them");
  return false;
}

void end_job_workers_or_exit(int status, std::chrono::milliseconds bound) {
  const auto until = std::chrono::steady_clock::now() + bound;
  if (end_job_workers(bound)) {
    // The workers of dropped jobs are among the unjoined threads, with the update check and the
    // others nobody waited for: each is joined, so that none is still starting or ending in the
    // teardown.
    const auto left = std::max(std::chrono::milliseconds(0), std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                  until - std::chrono::steady_clock::now()));
    if (core::threads::join_unjoined(left)) return;
    core::log::info("[jobs] " + std::to_string(core::threads::unjoined_running()) + " threads still running after " +
                    std::to_string(bound.count()) + " ms at the end: the process ends without them");
  }
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace quarrend::app
