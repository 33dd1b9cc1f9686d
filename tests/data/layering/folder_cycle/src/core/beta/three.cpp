#include "core/alpha/four.hpp"
