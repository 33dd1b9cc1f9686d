// A tool handler written as a member of the application, right after the namespace opens: the
// shape the agent's tools had before they went through their door.
namespace quarrend::app {

McpOutcome QuarrendApp::mcp_tool_thing(const core::json::Value& args) {
  return mcp_ok("done");
}

}  // namespace quarrend::app
