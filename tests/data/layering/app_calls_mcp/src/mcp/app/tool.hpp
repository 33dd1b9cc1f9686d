// A tool handler of the agent layer.
#pragma once

int run_tool(int a);
