// A view reaching up into a floating window.
#include "app/windows/about/planted.hpp"

int view() { return about(); }
