// The script editor's colouring and completion words for the scripting language: its keywords,
// the script entry points with the map API (drawn in the type colour), and the special words.
#pragma once

#include "app/kit/code_editor/syntax.hpp"

namespace quarrend::app::script_editor {

// Built anew on each call.
code_editor::SyntaxDefinition rhai_syntax();

}  // namespace quarrend::app::script_editor
