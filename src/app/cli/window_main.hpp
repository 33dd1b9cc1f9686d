// The windowed program, entered once the data folder is prepared. Returns the exit status.
#pragma once

#include <ostream>

#include "app/cli/cli.hpp"

namespace quarrend::cli {

int run_window(const Args& args, std::ostream& err);

}  // namespace quarrend::cli
