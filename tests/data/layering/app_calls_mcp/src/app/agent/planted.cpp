// The application calling a tool handler directly instead of through the table it was handed.
#include "app/agent/planted.hpp"
#include "mcp/app/tool.hpp"

int dispatch(int a) { return run_tool(a); }
