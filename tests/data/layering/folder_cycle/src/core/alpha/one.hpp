// Two folders that include each other through different modules: no module cycle, one folder
// cycle (core/alpha -> core/beta -> core/alpha).
#pragma once
#include "core/beta/two.hpp"
