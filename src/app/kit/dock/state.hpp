// The dock area's state: the arrangement of the main window's panels, the panels detached into
// windows of their own, where hidden panels were, the interaction memory of the dock's drawing and
// the layout text last written. The application object holds one; the dock area's functions
// (dock_area.hpp) take it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/kit/dock/dock_state.hpp"
#include "app/kit/dock/dock_view.hpp"
#include "app/kit/dock/layout_file.hpp"

namespace quarrend::app {

// The dock's panels.
using dock::Tab;

// The leaf a panel occupied when its option hid it.
struct TabSlot {
  uint64_t surface = 0;
  uint64_t node = 0;
};

struct DockAreaState {
  // Always present between frames; the dock area step holds it while it draws.
  std::optional<dock::DockState> dock;
  std::vector<dock::EjectedEntry> ejected;
  std::map<Tab, TabSlot> tab_locations;
  // A panel whose tab menu asked to detach it, detached after the dock is drawn.
  std::optional<Tab> pending_detach;
  dock::DockInteraction ui;
  std::optional<std::string> last_layout_json;
  // The first-person view asks for its panel (at start and when the views are framed anew).
  bool fov_request = true;
};

}  // namespace quarrend::app
