// The release key, given at configure time (CMake cache variable QUARREND_UPDATE_PUBLIC_KEY); kept
// in its own file so that changing it rebuilds only this one.
#include "core/update/install.hpp"

#ifndef QUARREND_UPDATE_PUBLIC_KEY
#define QUARREND_UPDATE_PUBLIC_KEY ""
#endif

namespace quarrend::core::update {

std::string_view builtin_public_key() { return QUARREND_UPDATE_PUBLIC_KEY; }

}  // namespace quarrend::core::update
