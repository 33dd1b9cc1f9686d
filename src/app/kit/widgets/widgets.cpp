// The themed controls.
#include "app/kit/widgets/widgets.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "app/kit/theme/fonts.hpp"
#include "app/kit/theme/theme.hpp"

namespace quarrend::app::widgets {
namespace {

// The names of the context that named controls last, and the texts each context remembers.
// Hooks of a context empty the names when a frame starts and forget the context when it is
// destroyed (a new context may reuse its address).
struct NamedFrame {
  ImGuiContext* context = nullptr;
  std::vector<NamedControl> controls;
  std::vector<ImGuiContext*> hooked;  // contexts alive with the hooks installed
  std::map<ImGuiContext*, std::map<ImGuiID, std::string>> texts;
  std::map<ImGuiContext*, int> keyboard_held_at;  // the frame a question last held the keyboard
};

NamedFrame& names() {
  static NamedFrame frame;
  return frame;
}

void on_new_frame(ImGuiContext* context, ImGuiContextHook*) {
  if (names().context == context) names().controls.clear();
}

void on_shutdown(ImGuiContext* context, ImGuiContextHook*) {
  std::erase(names().hooked, context);
  names().texts.erase(context);
  names().keyboard_held_at.erase(context);
  if (names().context != context) return;
  names().context = nullptr;
  names().controls.clear();
}

NamedFrame& named_frame() {
  NamedFrame& frame = names();
  ImGuiContext* current = ImGui::GetCurrentContext();
  if (frame.context != current && current != nullptr) {
    frame.context = current;
    frame.controls.clear();
  }
  if (current != nullptr && std::find(frame.hooked.begin(), frame.hooked.end(), current) == frame.hooked.end()) {
    frame.hooked.push_back(current);
    ImGuiContextHook start;
    start.Type = ImGuiContextHookType_NewFramePre;
    start.Callback = on_new_frame;
    ImGui::AddContextHook(current, &start);
    ImGuiContextHook end;
    end.Type = ImGuiContextHookType_Shutdown;
    end.Callback = on_shutdown;
    ImGui::AddContextHook(current, &end);
  }
  return frame;
}

}  // namespace

void hold_keyboard() {
  ImGuiContext* current = ImGui::GetCurrentContext();
  if (current == nullptr) return;
  named_frame().keyboard_held_at[current] = ImGui::GetFrameCount();
}

bool keyboard_held() {
  ImGuiContext* current = ImGui::GetCurrentContext();
  if (current == nullptr) return false;
  const auto& held = named_frame().keyboard_held_at;
  const auto at = held.find(current);
  return at != held.end() && at->second >= ImGui::GetFrameCount() - 1;
}

float px_per_point() {
  const float body = theme::kTextStyles[static_cast<size_t>(theme::TextStyleId::Body)].size;
  const ImFont* font = theme::font_of(theme::TextStyleId::Body);
  return font != nullptr && font->FontSize > 0.0f ? font->FontSize / body : 1.0f;
}

bool slider_int(const char* id, int& value, int min, int max, const char* format, ImGuiSliderFlags flags) {
  ImGuiIO& io = ImGui::GetIO();
  const ImGuiID slider = ImGui::GetID(id);
  const ImGuiID before_press = ImGui::GetID((std::string(id) + "#before_press").c_str());
  ImGuiStorage* storage = ImGui::GetStateStorage();
  // The slider under the pointer in the last frame is the one this frame's press lands on.
  const bool pressed_on = io.MouseClicked[ImGuiMouseButton_Left] && ImGui::GetHoveredID() == slider;
  const bool typed_entry =
      pressed_on && io.MouseDoubleClicked[ImGuiMouseButton_Left] && (flags & ImGuiSliderFlags_NoInput) == 0;
  bool restored = false;
  if (typed_entry) {
    const int before = storage->GetInt(before_press, value);
    restored = before != value;
    value = before;
  } else if (pressed_on) {
    storage->SetInt(before_press, value);
  }
  // The toolkit opens a slider's text field for a press with Ctrl held; a double-click asks for the
  // same field.
  const bool ctrl = io.KeyCtrl;
  if (typed_entry) io.KeyCtrl = true;
  const bool changed = ImGui::SliderInt(id, &value, min, max, format, flags);
  io.KeyCtrl = ctrl;
  return changed || restored;
}

bool toggle_label(bool selected, std::string_view text, float width, float height) {
  const std::string label(text);
  ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
  // ImGui paints a selected row in its header colours, which the theme gives to open menus; a
  // selected button shows the selection colours whatever the pointer does.
  int colors = 0;
  if (selected) {
    const theme::ThemeTokens t = theme::tk();
    for (ImGuiCol col : {ImGuiCol_Header, ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive}) {
      ImGui::PushStyleColor(col, t.accent.vec4());
    }
    ImGui::PushStyleColor(ImGuiCol_Text, t.on_accent.vec4());
    colors = 4;
  }
  const bool clicked = ImGui::Selectable(label.c_str(), selected, ImGuiSelectableFlags_None, ImVec2(width, height));
  ImGui::PopStyleColor(colors);
  ImGui::PopStyleVar();
  return clicked;
}

bool chip(bool on, std::string_view text) {
  const std::string label(text);
  const theme::ThemeTokens t = theme::tk();
  ImGui::PushStyleColor(ImGuiCol_Text, (on ? t.text_strong : t.text_muted).vec4());
  ImGui::PushStyleColor(ImGuiCol_Button, on ? t.accent_bg.vec4() : ImVec4(0, 0, 0, 0));
  const bool clicked = ImGui::Button(label.c_str());
  ImGui::PopStyleColor(2);
  return clicked;
}

Response section_header(std::string_view text) {
  ImGui::PushFont(theme::font_of(theme::TextStyleId::Section));
  ImGui::PushStyleColor(ImGuiCol_Text, theme::tk().text_strong.vec4());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  ImGui::PopFont();
  return last_item();
}

ImVec2 SliderLabel::size() const {
  const ImFont* body = theme::font_of(theme::TextStyleId::Body);
  const ImFont* small = theme::font_of(theme::TextStyleId::Small);
  const ImVec2 a = body->CalcTextSizeA(body->FontSize, FLT_MAX, 0.0f, name.data(), name.data() + name.size());
  const ImVec2 b = small->CalcTextSizeA(small->FontSize, FLT_MAX, 0.0f, value.data(), value.data() + value.size());
  return ImVec2(a.x + kSliderLabelGap * px_per_point() + b.x, std::max(a.y, b.y));
}

void SliderLabel::draw(ImDrawList* list, ImVec2 at) const {
  ImFont* body = theme::font_of(theme::TextStyleId::Body);
  ImFont* small = theme::font_of(theme::TextStyleId::Small);
  const ImVec2 a = body->CalcTextSizeA(body->FontSize, FLT_MAX, 0.0f, name.data(), name.data() + name.size());
  const float height = size().y;
  list->AddText(body, body->FontSize, ImVec2(at.x, at.y + (height - a.y) * 0.5f), ImGui::GetColorU32(ImGuiCol_Text),
                name.data(), name.data() + name.size());
  const theme::Style style = theme::style_for(theme::variant_of(ImGui::GetStyle()));
  const float value_x = at.x + a.x + kSliderLabelGap * px_per_point();
  list->AddText(small, small->FontSize, ImVec2(value_x, at.y + (height - small->FontSize) * 0.5f),
                style.weak_text.u32(), value.data(), value.data() + value.size());
}

SliderLabel slider_label(std::string_view name, std::string_view value) {
  return SliderLabel{std::string(name), std::string(value)};
}

Response progress_bar(float fraction, std::string_view text, ImVec2 size) {
  const float shown = std::isnan(fraction) ? 0.0f : std::clamp(fraction, 0.0f, 1.0f);
  const theme::ThemeTokens t = theme::tk();
  ImGui::PushStyleColor(ImGuiCol_PlotHistogram, t.accent_bg.vec4());
  ImGui::PushStyleColor(ImGuiCol_Text, t.text_strong.vec4());
  const std::string overlay(text);
  ImGui::ProgressBar(shown, size, overlay.c_str());
  ImGui::PopStyleColor(2);
  return last_item();
}

Response last_item() {
  Response r;
  r.id = ImGui::GetItemID();
  r.min = ImGui::GetItemRectMin();
  r.max = ImGui::GetItemRectMax();
  r.hovered = ImGui::IsItemHovered();
  return r;
}

bool text_field(const char* id, std::string& text) {
  const auto grow = [](ImGuiInputTextCallbackData* data) {
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
      auto* s = static_cast<std::string*>(data->UserData);
      s->resize(static_cast<size_t>(data->BufTextLen));
      data->Buf = s->data();
    }
    return 0;
  };
  return ImGui::InputText(id, text.data(), text.capacity() + 1, ImGuiInputTextFlags_CallbackResize, grow, &text);
}

Response named(Response response, std::string_view label) {
  named_frame().controls.push_back(NamedControl{std::string(label), response.min, response.max, response.enabled});
  return response;
}

bool named_item(bool changed, std::string_view label) {
  Response r = last_item();
  r.changed = changed;
  named(r, label);
  return changed;
}

std::string& context_text(ImGuiID id) {
  NamedFrame& frame = named_frame();
  return frame.texts[ImGui::GetCurrentContext()][id];
}

bool has_context_text(ImGuiID id) {
  NamedFrame& frame = named_frame();
  const auto context = frame.texts.find(ImGui::GetCurrentContext());
  return context != frame.texts.end() && context->second.contains(id);
}

const std::vector<NamedControl>& named_controls() { return named_frame().controls; }

std::optional<NamedControl> find_named(std::string_view label) {
  const std::vector<NamedControl>& all = named_controls();
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    if (it->label == label) return *it;
  }
  return std::nullopt;
}

}  // namespace quarrend::app::widgets
