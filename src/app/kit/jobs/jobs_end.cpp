#include "app/kit/jobs/jobs_end.hpp"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "app/kit/jobs/job.hpp"
#include "core/platform/log.hpp"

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
  if (end_job_workers(bound)) return;
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::_Exit(status);
}

}  // namespace quarrend::app
