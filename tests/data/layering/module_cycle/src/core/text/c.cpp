// The cycle closes in a source file: a module is its header with its source.
#include "core/text/c.hpp"
#include "core/text/a.hpp"
