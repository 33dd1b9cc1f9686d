// The Scripts tab: while a pass runs, its progress with a Cancel button; with no script loaded,
// a note and "New"; otherwise the folder, the script list and reload on top, then the chosen
// script's description, warnings, iteration count, parameter grid and the Run / Edit / New row
// with the tab's message. The part above that row scrolls on its own when the tab is too short
// for all of it, so the row stays in view. Parameter values are edited in place in the loaded script, so they stay
// until the next reload. Buttons act in the same call; "New" and "Edit" leave their request in
// `ScriptsState::editor_request` for the editor window.
//
// UI thread only, inside the tab's window.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/panels/scripts_panel/script_runs.hpp"
#include "app/panels/scripts_panel/state.hpp"
#include "app/kit/shell/app_context.hpp"
#include "render/ui_textures.hpp"
#include "scripting/layer_lists.hpp"

namespace quarrend::app::scripts_panel {

struct PanelDeps {
  ScriptDeps runs;
  scripting::ScriptEngine* engine = nullptr;   // for Reload; none leaves it without effect
  std::optional<std::filesystem::path> data_dir;  // none: the folder button does nothing
  render::UiTextureStore* textures = nullptr;
};

void draw_scripts_panel(AppContext& ctx, ScriptsState& s, const PanelDeps& deps);

// The control a parameter row drew: none when the stored value is not of the declared kind.
enum class ParamWidget : uint8_t { None, Slider, Drag, Check, TextField, Choice, LayerChoice, ColorButton, Note };

// One parameter's editor, named by the parameter's label for the frame; `none` is the closed
// text of a choice that matches nothing, `note` the map parameters' text.
ParamWidget draw_param_widget(const scripting::ParamSpec& spec, scripting::ParamValue& value,
                              const scripting::LayerLists& lists, const std::string& none, const std::string& note);

// The closed texts of a choice and of a layer choice: the option the value names, else `none`.
std::string choice_text(const scripting::param_kind::Choice& kind, const scripting::param_value::Choice& value,
                        const std::string& none);
std::string layer_text(const std::vector<scripting::LayerChoice>& options, const scripting::param_value::Layer& value,
                       const std::string& none);

}  // namespace quarrend::app::scripts_panel
