// Three modules of one folder that include each other round: a -> b -> c -> a.
#pragma once
#include "core/text/b.hpp"
