// A toolkit widget reaching up into a docked panel.
#include "app/panels/layers_panel/planted.hpp"

int widget() { return panel(); }
