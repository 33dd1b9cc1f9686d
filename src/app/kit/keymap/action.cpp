#include "app/kit/keymap/action.hpp"

#include <array>
#include <cassert>

#include "app/kit/commands/tool_def.hpp"

namespace quarrend::app {
namespace {

using B = Binding;
using WD = WheelDirection;
using PB = PointerButton;

// Default binding lists; order matters for display and for comparing overrides with defaults.
constexpr B kF1CtrlShiftP[] = {B::key(Key::F1), B::key(Key::P, kCtrlShift)};
constexpr B kEscape[] = {B::key(Key::Escape)};
constexpr B kSpace[] = {B::key(Key::Space)};
constexpr B kMiddle[] = {B::button(PB::Middle)};
constexpr B kShiftMiddle[] = {B::button(PB::Middle, kShift)};
constexpr B kWheelUp[] = {B::wheel(WD::Up)};
constexpr B kWheelDown[] = {B::wheel(WD::Down)};
constexpr B kMiddleRight[] = {B::button(PB::Middle), B::button(PB::Secondary)};
constexpr B kLeft[] = {B::button(PB::Primary)};
constexpr B kRight[] = {B::button(PB::Secondary)};
constexpr B kForward[] = {B::key(Key::W), B::key(Key::Z), B::key(Key::Up)};
constexpr B kBack[] = {B::key(Key::S), B::key(Key::Down)};
constexpr B kStrafeLeft[] = {B::key(Key::A), B::key(Key::Q), B::key(Key::Left)};
constexpr B kStrafeRight[] = {B::key(Key::D), B::key(Key::Right)};
constexpr B kDelete[] = {B::key(Key::Delete)};
constexpr B kEnter[] = {B::key(Key::Enter)};
constexpr B kDeleteBackspace[] = {B::key(Key::Delete), B::key(Key::Backspace)};
constexpr B kR[] = {B::key(Key::R)};
constexpr B kCtrlT[] = {B::key(Key::T, kCtrl)};
constexpr B kExtra1[] = {B::button(PB::Extra1)};
constexpr B kExtra2[] = {B::button(PB::Extra2)};

struct InputDef {
  std::string_view id;
  std::string_view label_key;
  std::string_view category_key;
  ConflictScope scope;
  std::span<const B> defaults;
};

using CS = ConflictScope;
constexpr std::array<InputDef, kInputActionCount> kInputs = {{
    {"global.command_palette", "action.command_palette", "keymap.cat_global", CS::Global, kF1CtrlShiftP},
    {"global.recenter_view", "action.recenter_view", "keymap.cat_global", CS::Global, {}},
    {"global.cancel", "action.cancel", "keymap.cat_global", CS::Global, kEscape},
    {"global.temp_hand", "action.temp_hand", "keymap.cat_global", CS::Global, kSpace},
    {"view.orbit_3d", "action.orbit_3d", "tab.view_3d", CS::View3d, kMiddle},
    {"view.pan_3d", "action.pan_3d", "tab.view_3d", CS::View3d, kShiftMiddle},
    {"view.zoom_3d_in", "action.zoom_in", "tab.view_3d", CS::View3d, kWheelUp},
    {"view.zoom_3d_out", "action.zoom_out", "tab.view_3d", CS::View3d, kWheelDown},
    {"view.pan_2d", "action.pan_2d", "tab.view_2d", CS::View2d, kMiddle},
    {"view.zoom_2d_in", "action.zoom_in", "tab.view_2d", CS::View2d, kWheelUp},
    {"view.zoom_2d_out", "action.zoom_out", "tab.view_2d", CS::View2d, kWheelDown},
    {"view.nodes_zoom_in", "action.zoom_in", "tab.node_editor", CS::NodeEditor, kWheelUp},
    {"view.nodes_zoom_out", "action.zoom_out", "tab.node_editor", CS::NodeEditor, kWheelDown},
    {"view.preview_zoom_in", "action.zoom_in", "keymap.cat_preview", CS::Previews, kWheelUp},
    {"view.preview_zoom_out", "action.zoom_out", "keymap.cat_preview", CS::Previews, kWheelDown},
    {"view.nodes_pan", "action.nodes_pan", "tab.node_editor", CS::NodeEditor, kMiddleRight},
    {"view.preview_pan", "action.preview_pan", "keymap.cat_preview", CS::Previews, kMiddleRight},
    {"view.preview_orbit", "action.preview_orbit", "keymap.cat_preview", CS::Previews, kLeft},
    {"fps.forward", "action.fps_forward", "tab.view_fov", CS::FirstPerson, kForward},
    {"fps.back", "action.fps_back", "tab.view_fov", CS::FirstPerson, kBack},
    {"fps.strafe_left", "action.fps_strafe_left", "tab.view_fov", CS::FirstPerson, kStrafeLeft},
    {"fps.strafe_right", "action.fps_strafe_right", "tab.view_fov", CS::FirstPerson, kStrafeRight},
    {"fps.ascend", "action.fps_ascend", "tab.view_fov", CS::FirstPerson, kSpace},
    {"fps.scroll_forward", "action.fps_scroll_forward", "tab.view_fov", CS::FirstPerson, kWheelUp},
    {"fps.scroll_back", "action.fps_scroll_back", "tab.view_fov", CS::FirstPerson, kWheelDown},
    {"nodes.delete", "action.nodes_delete", "tab.node_editor", CS::NodeEditor, kDelete},
    {"tool.brush_primary", "action.brush_primary", "tab.tools", CS::ToolInput, kLeft},
    {"tool.brush_secondary", "action.brush_secondary", "tab.tools", CS::ToolInput, kRight},
    {"tool.apply", "action.apply", "tab.tools", CS::ToolInput, kEnter},
    {"tool.delete", "action.delete", "tab.tools", CS::ToolInput, kDeleteBackspace},
    {"tool.rotate", "action.rotate", "tab.tools", CS::ToolInput, kR},
    {"tool.transform", "action.transform", "tab.tools", CS::ToolInput, kCtrlT},
    {"library.back", "action.library_back", "library.title", CS::Library, kExtra1},
    {"library.forward", "action.library_forward", "library.title", CS::Library, kExtra2},
}};

constexpr B kCtrlN[] = {B::key(Key::N, kCtrl)};
constexpr B kCtrlO[] = {B::key(Key::O, kCtrl)};
constexpr B kCtrlS[] = {B::key(Key::S, kCtrl)};
constexpr B kCtrlE[] = {B::key(Key::E, kCtrl)};
constexpr B kCtrlZ[] = {B::key(Key::Z, kCtrl)};
constexpr B kRedo[] = {B::key(Key::Y, kCtrl), B::key(Key::Z, kCtrlShift)};
constexpr B kF11[] = {B::key(Key::F11)};

// The commands with default bindings; every other command has none.
constexpr std::pair<Command::Kind, std::span<const B>> kCommandDefaults[] = {
    {Command::Kind::New, kCtrlN},   {Command::Kind::Open, kCtrlO}, {Command::Kind::Save, kCtrlS},
    {Command::Kind::ExportMinecraft, kCtrlE}, {Command::Kind::Undo, kCtrlZ}, {Command::Kind::Redo, kRedo},
    {Command::Kind::Fullscreen, kF11},
};

constexpr std::array<std::string_view, 15> kCategoryRanks = {
    "keymap.cat_global", "menu.file",         "menu.edit",        "menu.view",
    "menu.import",       "menu.export_map",   "menu.help",        "tab.tools",
    "tab.view_2d",       "tab.view_3d",       "tab.view_fov",     "tab.node_editor",
    "tab.render_settings", "keymap.cat_preview", "library.title",
};

const InputDef& def_of(InputAction a) { return kInputs[static_cast<size_t>(a)]; }

std::string_view command_category(const Command& c) {
  using K = Command::Kind;
  if (c.kind == K::RenderToggle) return "tab.render_settings";
  if (c.kind == K::Tool) return "tab.tools";
  const std::string_view id = c.action_id().value_or("");
  if (id.starts_with("file.") || id == "edit.preferences") return "menu.file";
  if (id.starts_with("edit.")) return "menu.edit";
  if (id.starts_with("view.")) return "menu.view";
  if (id.starts_with("import.")) return "menu.import";
  if (id.starts_with("export.")) return "menu.export_map";
  if (id.starts_with("help.")) return "menu.help";
  return "";
}

}  // namespace

std::vector<Action> Action::all() {
  std::vector<Action> out;
  out.reserve(102);
  for (size_t i = 0; i < kInputActionCount; ++i) {
    const auto a = static_cast<InputAction>(i);
    if (def_of(a).id.starts_with("global.")) out.emplace_back(a);
  }
  for (const Command& c : Command::ALL) out.emplace_back(c);
  for (size_t t = 0; t < kRenderToggleCount; ++t) out.emplace_back(Command::render_toggle(static_cast<RenderToggle>(t)));
  for (const ToolDef& def : tool_defs()) {
    if (def.shortcut && def.tool) out.emplace_back(Command::tool(*def.tool));
  }
  for (size_t i = 0; i < kInputActionCount; ++i) {
    const auto a = static_cast<InputAction>(i);
    if (!def_of(a).id.starts_with("global.")) out.emplace_back(a);
  }
  std::erase_if(out, [](const Action& a) { return !a.id(); });
  return out;
}

std::optional<Action> Action::from_id(std::string_view id) {
  for (const Action& a : all()) {
    if (a.id() == id) return a;
  }
  return std::nullopt;
}

std::optional<std::string_view> Action::id() const {
  if (const Command* c = command()) return c->action_id();
  return def_of(*input()).id;
}

std::string_view Action::label_key() const {
  if (const Command* c = command()) return c->label_key();
  return def_of(*input()).label_key;
}

std::string_view Action::category_key() const {
  if (const Command* c = command()) return command_category(*c);
  return def_of(*input()).category_key;
}

uint8_t Action::category_rank() const { return app::category_rank(category_key()); }

ConflictScope Action::conflict_scope() const {
  if (command()) return ConflictScope::Global;
  return def_of(*input()).scope;
}

std::span<const Binding> Action::default_bindings() const {
  if (const Command* c = command()) {
    for (const auto& [kind, list] : kCommandDefaults) {
      if (kind == c->kind) return list;
    }
    return {};
  }
  return def_of(*input()).defaults;
}

uint8_t category_rank(std::string_view category_key) {
  for (size_t i = 0; i < kCategoryRanks.size(); ++i) {
    if (kCategoryRanks[i] == category_key) return static_cast<uint8_t>(i);
  }
  return 15;
}

}  // namespace quarrend::app
