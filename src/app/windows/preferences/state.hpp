// The preferences window's state: whether it is open (its values are the options themselves).
#pragma once

namespace quarrend::app {

struct PreferencesState {
  bool open = false;
};

}  // namespace quarrend::app
