// An agent for the dispatcher's tests: a fake channel to the application and test tools, each of
// which records its run and answers through `handler` (by default "done <tool>").
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/agent/door/door.hpp"
#include "app/quarrend_app.hpp"
#include "mcp/app/ops.hpp"

namespace quarrend::test {

struct FakeAgent {
  FakeAgent(app::QuarrendApp& app, const std::vector<std::string>& tools) : queue(std::make_shared<app::McpCallQueue>()) {
    app.agent_calls.server.emplace(queue);
    for (const std::string& tool : tools) {
      scoped.push_back(std::make_unique<mcp::ScopedTool>(tool, [this, tool](const app::AgentDoor& a, const core::json::Value&) {
        executed.push_back(tool);
        return handler ? handler(a.ctx, tool) : app::McpOutcome(app::mcp_ok("done " + tool));
      }));
    }
  }
  void send(const std::string& tool, core::json::Value args = {}) {
    queue->push(app::McpCall{[this, tool](app::McpReply r) { answers.emplace_back(tool, std::move(r)); }, tool,
                             std::move(args)});
  }
  std::shared_ptr<app::McpCallQueue> queue;
  std::vector<std::unique_ptr<mcp::ScopedTool>> scoped;
  std::function<app::McpOutcome(const app::AgentContext&, const std::string&)> handler;
  std::vector<std::string> executed;
  std::vector<std::pair<std::string, app::McpReply>> answers;
};

}  // namespace quarrend::test
