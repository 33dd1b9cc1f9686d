// The application calling a tool handler directly instead of through the table it was handed.
#include "app/agent/server/planted.hpp"
#include "mcp/app/tool.hpp"

int dispatch(int a) { return run_tool(a); }
