// The agent calls' state: the queue an agent-call server fills (absent: no call is ever received),
// the call waiting to be run, and the call that waits for a job to finish.
#pragma once

#include <memory>
#include <optional>

#include "app/agent/mcp_call.hpp"

namespace quarrend::app {

struct AgentCallsState {
  std::shared_ptr<McpCallQueue> server;
  std::optional<McpCall> call;
  std::optional<McpJobWait> job;
};

}  // namespace quarrend::app
