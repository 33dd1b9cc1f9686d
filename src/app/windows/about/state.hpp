// The About window's state: the page it shows. Whether it is open is the application's
// `dialogs.about`, which the menu, the commands and the start screen set.
#pragma once

#include <cstdint>

namespace quarrend::app {

enum class AboutPage : uint8_t { Credits = 0, Changelog = 1 };

}  // namespace quarrend::app
