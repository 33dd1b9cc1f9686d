// The colour field with its hex text.
#include "app/kit/widgets/color_hex.hpp"

#include <imgui.h>

#include <array>
#include <cmath>

#include "app/kit/widgets/widgets.hpp"
#include "core/text/unicode_space.hpp"

namespace quarrend::app::widgets {
namespace {

// ImGui's storage keeps ints: the colour in the low three bytes, and a bit that says one is there.
constexpr int kStored = 1 << 24;

int pack(const core::Rgb& c) { return kStored | (c[0] << 16) | (c[1] << 8) | c[2]; }

std::optional<core::Rgb> unpack(int v) {
  if ((v & kStored) == 0) return std::nullopt;
  return core::Rgb{static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

uint8_t to_byte(float f) {
  if (!(f > 0.0f)) return 0;
  if (f >= 1.0f) return 255;
  return static_cast<uint8_t>(std::lround(f * 255.0f));
}

// The text field's edit buffer: longer text cannot be a colour, and ImGui needs a fixed buffer.
constexpr size_t kBufferSize = 64;

}  // namespace

std::string hex_text(const core::Rgb& rgb) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string s = "#";
  for (uint8_t b : rgb) {
    s += kDigits[b >> 4];
    s += kDigits[b & 15];
  }
  return s;
}

std::optional<core::Rgb> read_hex(std::string_view typed) {
  std::string_view s = core::trim_unicode_space(typed);
  while (!s.empty() && s.front() == '#') s.remove_prefix(1);
  if (s.size() != 6) return std::nullopt;
  core::Rgb rgb{};
  for (size_t i = 0; i < 3; ++i) {
    const int hi = hex_digit(s[2 * i]);
    const int lo = hex_digit(s[2 * i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    rgb[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return rgb;
}

void sync_hex(HexField& field, const core::Rgb& rgb) {
  if (field.synced == rgb) return;
  pick_hex(field, rgb);
}

void pick_hex(HexField& field, const core::Rgb& rgb) {
  field.text = hex_text(rgb);
  field.synced = rgb;
}

bool type_hex(HexField& field, std::string_view typed, core::Rgb& rgb) {
  field.text = std::string(typed);
  const std::optional<core::Rgb> read = read_hex(typed);
  if (!read) return false;
  rgb = *read;
  field.synced = rgb;
  return true;
}

bool color_edit_with_hex(core::Rgb& rgb) {
  const ImGuiID text_id = ImGui::GetID("color_hex");
  const ImGuiID color_id = ImGui::GetID("last_color");
  ImGuiStorage* storage = ImGui::GetStateStorage();
  HexField field;
  field.synced = unpack(storage->GetInt(color_id, 0));
  if (has_context_text(text_id)) field.text = context_text(text_id);
  sync_hex(field, rgb);

  bool changed = false;
  std::array<float, 3> f = {rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
  if (ImGui::ColorEdit3("##color_hex_swatch", f.data(), ImGuiColorEditFlags_NoInputs | ImGuiColorEditFlags_NoLabel)) {
    const core::Rgb picked{to_byte(f[0]), to_byte(f[1]), to_byte(f[2])};
    if (picked != rgb) {
      rgb = picked;
      pick_hex(field, rgb);
      changed = true;
    }
  }
  ImGui::SameLine();
  std::array<char, kBufferSize> buffer{};
  field.text.copy(buffer.data(), buffer.size() - 1);
  ImGui::SetNextItemWidth(kHexFieldWidth * px_per_point());
  const bool typed = ImGui::InputTextWithHint("##color_hex_text", "#RRGGBB", buffer.data(), buffer.size());
  named(last_item(), "#RRGGBB");
  if (typed) changed |= type_hex(field, buffer.data(), rgb);

  context_text(text_id) = field.text;
  if (field.synced) storage->SetInt(color_id, pack(*field.synced));
  return changed;
}

}  // namespace quarrend::app::widgets
