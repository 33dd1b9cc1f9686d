// Agent tool calls between frames: at most one call a frame, a retry every 50 ms for a call that
// must wait, node-undo capture around "nodes_" tools, and the answer of calls that wait for jobs.
// The tools themselves run through the door the caller hands in.
//
// While a call waits for its job (a script run, a bake, an export, an import, the map's
// statistics), the calls that only read (`answers_during_job`) are still answered, one a frame, so
// an agent can follow and cancel its job; every other call waits for the job's answer and then
// runs in the order received. A reading call may start the agent's reading job meanwhile: it is
// answered when that job ends.
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/agent/server/state.hpp"
#include "app/panels/nodes_panel/editing/node_undo.hpp"
#include "app/kit/shell/app_context.hpp"
#include "app/kit/shell/app_host.hpp"

namespace quarrend::app::agent {

// Runs one tool.
using ExecTool = std::function<McpOutcome(const std::string& tool, const core::json::Value& args)>;
// Names the undo step the tool made after `mark`.
using LabelStep = std::function<void(std::optional<uint64_t> mark, const std::string& tool, McpReply& answer)>;

// Whether the tool is answered while an agent job runs: it reads the project, the scripts or the
// job slots and changes nothing (or, for "job_cancel", only asks the running job to stop).
bool answers_during_job(std::string_view tool);
// Answers the call of the reading job once it has ended; then takes the next call (or the one
// waiting) and runs it unless a job it waits for or a brush stroke is in progress; while a job
// runs, a call that only reads runs in its stead.
void step_call(AgentCallsState& state, AppContext& ctx, AppHost& host, NodesUiState& nodes_ui, bool stroke_active,
               const ExecTool& exec, const LabelStep& label);
// Puts the transport's access token on the clipboard, reading or making it first.
void copy_token(AgentCallsState& state);
// Starts the transport serving the table's tools (reading or making the token first) or stops it,
// as the option says, and records the option; the status line tells what happened.
void set_server(AgentCallsState& state, AppContext& ctx, bool on);
// Answers the call waiting for a job of that kind, if any (the one in `job` first, else the one
// beside it), after labelling what it made.
void job_done(AgentCallsState& state, McpJob kind, McpReply reply, const LabelStep& label);
// Names the newest terrain undo step after the tool and the reply's first line when the call made
// it (after `before`), or notes in a successful reply that the call emptied the history; "history"
// names nothing.
void label_step(AgentCallsState& state, const core::UndoRedo& undo, std::optional<uint64_t> before,
                const std::string& tool, McpReply& result);

}  // namespace quarrend::app::agent
