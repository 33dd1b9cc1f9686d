// The command palette's state: open exactly while `query` is present, the highlighted row and the
// one-frame requests (focus the field, scroll to the row, ignore the click that opened it).
#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace quarrend::app {

struct PaletteState {
  std::optional<std::string> query;
  size_t selected = 0;
  bool focus = false;
  bool scroll = false;
  bool just_opened = false;
};

}  // namespace quarrend::app
