// The built-in English table alone, whatever language the user chose or what tables of their own
// they installed: the texts one reader must get the same for every user (an agent's replies).
#pragma once

#include "core/platform/localization.hpp"

namespace quarrend::core::localization {

// Built once, on first use; never the process's active language.
const Locale& builtin_english();

}  // namespace quarrend::core::localization
