#include "core/text/a.hpp"
