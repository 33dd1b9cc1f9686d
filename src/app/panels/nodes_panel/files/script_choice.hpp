// A script the scripts tab loaded without an error, as the node editor offers it: the file a
// Script node names, and its name. Plain value.
#pragma once

#include <string>

namespace quarrend::app::nodes_panel {

struct ScriptChoice {
  std::string file;
  std::string name;
  friend bool operator==(const ScriptChoice&, const ScriptChoice&) = default;
};

}  // namespace quarrend::app::nodes_panel
