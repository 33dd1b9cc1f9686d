// The agent calls' state: the server handle (absent: no call is ever received), the call waiting
// to be run and those received behind it while a job ran, the call that waits for a job to
// finish (and one started beside it), the agent's own reading and editing jobs, the labels of the terrain undo
// steps that agent calls made, and the table of tools.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "app/kit/jobs/job.hpp"
#include "app/kit/shell/mcp_call.hpp"
#include "app/agent/server/mcp_server.hpp"
#include "app/agent/server/tool_table.hpp"

namespace quarrend::app {

struct AgentCallsState {
  // Declared first so that it goes last: the calls held below are dropped (and their requests
  // answered) before the transport stops.
  std::optional<McpServer> server;
  std::optional<McpCall> call;
  // Calls received while `call` waited for the job: those that only read were answered at once,
  // these others run after `call`, in the order received.
  std::deque<McpCall> behind;
  std::optional<McpJobWait> job;
  // When the call in `job` started its job (none when it was set by other means).
  std::optional<std::chrono::steady_clock::time_point> job_since;
  // A call that only reads and started a job of its own while `job` waited: answered when its
  // job ends, whichever of the two ends first; the calls after it do not wait for it.
  std::optional<McpJobWait> beside;
  // The agent's reading job (McpJob::Stats): a worker that reads a share of the project, which
  // keeps the map from changing meanwhile (edits wait while the project is shared), and gives the
  // call's answer. One at a time; stepped by `step_call`.
  std::optional<Job<McpReply>> reading;
  // What `reading` is doing, for the call that waits for it and for job_status: a count of the map
  // (McpJob::Stats), a preview drawn on a device of the worker's own (McpJob::Preview) or a
  // heightmap encoded and written (McpJob::HeightmapExport).
  McpJob reading_kind = McpJob::Stats;
  // The agent's editing job (McpJob::PaintGlobal): a worker plans a change of the whole map from a
  // share of the project, which keeps the map from changing meanwhile, as `reading` does; once
  // `finished`, `finish` makes the change on the interface thread, all at once, and gives the
  // call's answer, or none while another share still holds the map (tried again a frame later);
  // a change over many tiles is written a share per frame (`AsyncJobs::map_write`) and answered at
  // its end. An agent's undo or redo of a big step waits here the same way (McpJob::History), and
  // so does a copy of much of a big map (McpJob::ClipboardCopy), read on a worker from a share and
  // put on the clipboard by `finish`, and the colour map of a big map (McpJob::ColormapExport),
  // drawn and written on a worker from a share.
  // One at a time; stepped by `step_call`.
  struct EditingJob {
    McpJob kind = McpJob::PaintGlobal;
    std::function<bool()> finished;
    std::function<std::optional<McpReply>()> finish;
    // The worker's own progress (done, total), for a job that counts it; none: the whole-map
    // write's, when one runs. May be read while the worker runs.
    std::function<std::pair<uint64_t, uint64_t>()> progress = {};
  };
  std::optional<EditingJob> editing;
  // By terrain undo step id; only added to or replaced while the program runs.
  std::unordered_map<uint64_t, std::string> mcp_step_labels;
  // The access token of the running transport (empty while none runs or none was read yet).
  std::string token;
  // The tools, as the application was handed them at creation.
  AgentToolTable tools;
};

}  // namespace quarrend::app
