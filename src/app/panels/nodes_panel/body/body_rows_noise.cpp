// The rows of the noise kinds: the noise type and the parameters that type uses. A NoiseField
// parameter driven by a wire has no row, and a switch of its type asks the body editor to move
// the wires to the ports of the same parameters.
#include <imgui.h>

#include "app/panels/nodes_panel/body/body.hpp"
#include "app/panels/nodes_panel/body/body_rows_shared.hpp"
#include "app/kit/widgets/widgets.hpp"

namespace quarrend::app::nodes_panel {

namespace {

using L = BodyLabel;
using T = core::NoiseType;

// The noise type combo; true when an entry was clicked, `type` then holding the choice.
bool type_combo(RowContext& rc, std::string_view salt, T& type) {
  size_t i = static_cast<size_t>(type);
  const bool clicked = body_combo(rc.area, salt, rc.node, i < 4 ? rc.v.noise_names[i] : std::string(), [&] {
    bool hit = false;
    for (size_t k = 0; k < 4; ++k) {
      ImGui::PushID(static_cast<int>(k));
      if (widgets::toggle_value(i, k, rc.v.noise_names[k]).clicked) {
        i = k;
        hit = true;
      }
      ImGui::PopID();
    }
    return hit;
  });
  if (clicked) type = static_cast<T>(i);
  return clicked;
}

void scale_slider(RowContext& rc, float& scale) {
  ImGui::PushID("scale");
  rc.req.changed |= labeled_slider(rc.area, rc.v.label(L::Scale), [&] {
    return ImGui::SliderFloat("##v", &scale, 0.001f, 1.0f, "%.4f",
                              ImGuiSliderFlags_Logarithmic | ImGuiSliderFlags_AlwaysClamp);
  });
  ImGui::PopID();
}

void octaves_slider(RowContext& rc, uint32_t& octaves) {
  ImGui::PushID("octaves");
  const uint32_t lo = 1, hi = 8;
  rc.req.changed |= labeled_slider(rc.area, rc.v.label(L::Octaves), [&] {
    return ImGui::SliderScalar("##v", ImGuiDataType_U32, &octaves, &lo, &hi, "%u", ImGuiSliderFlags_AlwaysClamp);
  });
  ImGui::PopID();
}

// `jitter` holds Voronoi's jitter and Ridged's sharpness.
void jitter_slider(RowContext& rc, float& jitter, L label) {
  ImGui::PushID("jitter");
  rc.req.changed |= labeled_slider(rc.area, rc.v.label(label), [&] {
    return ImGui::SliderFloat("##v", &jitter, 0.0f, 1.0f, "%.2f", ImGuiSliderFlags_AlwaysClamp);
  });
  ImGui::PopID();
}

void seed(RowContext& rc, uint32_t& value) {
  rc.req.changed |= seed_row(rc.area, rc.v.label(L::Seed), rc.v.label(L::RandomSeed), value, rc.now);
}

void zone_rows(RowContext& rc, core::kinds::NoiseZone& z) {
  T type = z.noise_type;
  rc.req.changed |= type_combo(rc, "nntype", type);
  z.noise_type = type;
  if (type != T::White) scale_slider(rc, z.scale);
  if (type == T::Simplex || type == T::Ridged) octaves_slider(rc, z.octaves);
  if (type == T::Voronoi) jitter_slider(rc, z.jitter, L::Jitter);
  if (type == T::Ridged) jitter_slider(rc, z.jitter, L::Sharpness);
  seed(rc, z.seed);
}

void field_rows(RowContext& rc, core::kinds::NoiseField& f) {
  using S = NoiseSlot;
  auto slot_free = [&](S s) { return rc.v.free_slots[static_cast<size_t>(s)]; };
  T type = f.noise_type;
  if (type_combo(rc, "nftype", type)) {
    rc.req.changed = true;
    if (type != f.noise_type) {
      rc.req.noise_old = static_cast<uint8_t>(f.noise_type);
      rc.req.noise_new = static_cast<uint8_t>(type);
    }
  }
  f.noise_type = type;
  if (type != T::White && slot_free(S::Scale)) scale_slider(rc, f.scale);
  if ((type == T::Simplex || type == T::Ridged) && slot_free(S::Octaves)) octaves_slider(rc, f.octaves);
  if (type == T::Voronoi && slot_free(S::Jitter)) jitter_slider(rc, f.jitter, L::Jitter);
  if (type == T::Ridged && slot_free(S::Sharpness)) jitter_slider(rc, f.jitter, L::Sharpness);
  if (slot_free(S::Seed)) seed(rc, f.seed);
}

}  // namespace

void noise_rows(RowContext& rc, core::NodeKind& kind) {
  if (auto* z = kind.get<core::kinds::NoiseZone>()) zone_rows(rc, *z);
  if (auto* f = kind.get<core::kinds::NoiseField>()) field_rows(rc, *f);
}

}  // namespace quarrend::app::nodes_panel
