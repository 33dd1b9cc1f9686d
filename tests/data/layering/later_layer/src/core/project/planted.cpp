// A core file that reaches into io: the layering check must refuse it.
#include "core/project/planted.hpp"
#include "io/project_file/container.hpp"
