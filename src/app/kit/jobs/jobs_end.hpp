// The process's end and the job workers still running. A job dropped unjoined leaves its worker
// running on a thread nobody joins while the program runs, as do the update check and the other
// threads handed over to the end (core/platform/thread_start.hpp); were the process to end by
// tearing its statics down (a return from main, std::exit) while such a thread is inside its work,
// or still starting or ending, it would use tables and a task scheduler that are already gone.
// Every way the program ends goes through here first: the jobs that can stop are asked to, then
// the workers are waited for (and, where the statics are torn down, the threads joined), at most a
// bound, and a process whose threads outlive the bound ends at once without tearing anything down.
// Interface (main) thread only.
#pragma once

#include <chrono>

namespace quarrend::app {

// How long the end waits for job workers. The jobs that are usually still running when the program
// ends — the start terrain, the start screen's picture, an agent's reading, a stopped erosion —
// end within a fraction of a second; a worker still busy after this is inside a long job (an
// export, an import, a bake) whose result nobody will take, and a closed window must not keep the
// process alive for it.
inline constexpr std::chrono::milliseconds kJobWorkersEndWait{3000};

// Asks every job that can stop to stop, then waits at most `bound` for every job worker; whether
// none runs any more. A worker still running is named in the log. Enough for an end that tears
// nothing down (the quit's, which leaves with _Exit): a thread handed over is then simply cut off.
bool end_job_workers(std::chrono::milliseconds bound = kJobWorkersEndWait);

// For an end that tears the statics down: `end_job_workers(bound)`, then every thread handed over
// to the end (core::threads::hand_over, dropped jobs' workers among them) joined within the same
// bound; when a worker or thread still runs, the standard streams are flushed and the process ends
// here with `status` without running its static destructors. Returns when none runs.
void end_job_workers_or_exit(int status, std::chrono::milliseconds bound = kJobWorkersEndWait);

}  // namespace quarrend::app
