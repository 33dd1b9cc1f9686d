#pragma once
#include "core/text/c.hpp"
