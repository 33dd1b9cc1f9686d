// A core file that draws with Dear ImGui: core builds without a window.
#include <string>

#include <imgui.h>
