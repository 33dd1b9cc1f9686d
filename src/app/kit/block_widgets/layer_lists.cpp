// The inner-list editors of layer definitions.
//
//   texts and pure parts   the localized texts, batch colours, added batches and points
//   entry frames           the outlined frame, open arrow and remove button shared by features
//                          and ores
//   feature batches        kind, its parameters, levels, seal, seed; the add button
//   ore entries            ids, veins, air exposure, biome, altitude profile; the add button
//   combined references    remove buttons, labels, the add combo
//   distribution           the combo and the simplex scale
#include "app/kit/block_widgets/layer_lists.hpp"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>

#include "app/kit/block_widgets/block_icons.hpp"
#include "app/kit/theme/theme.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/color/lab.hpp"

namespace quarrend::app::block_widgets {
namespace {

float points(float v) { return v * widgets::px_per_point(); }

theme::Style current_style() { return theme::style_for(theme::variant_of(ImGui::GetStyle())); }

void colored_text(const theme::Color32& color, std::string_view text) {
  ImGui::PushStyleColor(ImGuiCol_Text, color.vec4());
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::PopStyleColor();
  widgets::named(widgets::last_item(), text);
}

void label(std::string_view text) {
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(text.data(), text.data() + text.size());
  ImGui::SameLine();
}

std::string get(const core::localization::Locale& locale, const char* key) { return locale.get(key).str(); }

bool named_button(std::string_view text, bool small) {
  const std::string label(text);
  const bool clicked = small ? ImGui::SmallButton(label.c_str()) : ImGui::Button(label.c_str());
  widgets::Response r = widgets::last_item();
  r.clicked = clicked;
  widgets::named(r, text);
  return clicked;
}

// A combo's closed box, recorded under `name` so that tests and tools find it.
bool begin_named_combo(const char* id, std::string_view preview, std::string_view name) {
  const std::string shown(preview);
  const bool open = ImGui::BeginCombo(id, shown.c_str());
  widgets::named(widgets::last_item(), name);
  return open;
}

// ---- entry frames ---------------------------------------------------------------------------

constexpr float kFrameMargin = 6.0f;

struct EntryFrame {
  ImVec2 start;
  float width = 0.0f;
  float inner_right = 0.0f;  // where right-aligned content ends
};

EntryFrame begin_entry() {
  EntryFrame f;
  f.start = ImGui::GetCursorScreenPos();
  f.width = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
  const float m = points(kFrameMargin);
  f.inner_right = f.start.x + f.width - m;
  ImGui::SetCursorScreenPos(ImVec2(f.start.x + m, f.start.y + m));
  ImGui::BeginGroup();
  return f;
}

// Ends the frame, draws its outline and gives its rectangle.
ImRect end_entry(const EntryFrame& f) {
  ImGui::EndGroup();
  const float m = points(kFrameMargin);
  const ImRect frame(f.start, ImVec2(f.start.x + f.width, ImGui::GetItemRectMax().y + m));
  ImGui::GetWindowDrawList()->AddRect(frame.Min, frame.Max, theme::tk().border.u32(), ImGui::GetStyle().FrameRounding,
                                      0, points(1.0f));
  ImGui::SetCursorScreenPos(ImVec2(f.start.x, frame.Max.y));
  ImGui::Dummy(ImVec2(f.width, 0.0f));
  return frame;
}

// The open arrow: a clickable label pointing down when open, right when closed, in weak text; a
// click flips the state stored under `key` at once. Gives the state after the click.
bool open_arrow(ImGuiID key) {
  ImGuiStorage& st = *ImGui::GetStateStorage();
  bool open = st.GetBool(key, false);
  const float h = std::max(points(current_style().interact_size.y), ImGui::GetFrameHeight());
  const float w = ImGui::GetFontSize() + 2.0f * points(2.0f);
  ImGui::PushID(static_cast<int>(key));
  const bool clicked = ImGui::InvisibleButton("##open", ImVec2(w, h));
  ImGui::PopID();
  widgets::Response r = widgets::last_item();
  r.clicked = clicked;
  if (r.hovered) ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
  widgets::named(r, open ? "\u23f7" : "\u23f5");
  if (clicked) {
    open = !open;
    st.SetBool(key, open);
  }
  // The fonts carry no glyph for these arrows: the triangle is drawn.
  const ImVec2 at(r.min.x + points(2.0f), (r.min.y + r.max.y - ImGui::GetFontSize()) * 0.5f);
  ImGui::RenderArrow(ImGui::GetWindowDrawList(), at, current_style().weak_text.u32(),
                     open ? ImGuiDir_Down : ImGuiDir_Right, 0.8f);
  return open;
}

// The remove button at the right end of the header row.
bool header_remove(const EntryFrame& f, render::UiTextureStore* textures, std::string_view tooltip) {
  ImGui::SameLine();
  const ImVec2 at = ImGui::GetCursorScreenPos();
  ImGui::SetCursorScreenPos(ImVec2(std::max(at.x, f.inner_right - points(20.0f)), at.y));
  return delete_button(textures, "##remove", tooltip, "remove").clicked;
}

void note_hover(const ImRect& frame, size_t index, std::optional<size_t>& hovered) {
  const ImVec2 p = ImGui::GetIO().MousePos;
  if (p.x >= frame.Min.x && p.x <= frame.Max.x && p.y >= frame.Min.y && p.y <= frame.Max.y) hovered = index;
}

bool slider(const char* id, float& v, float lo, float hi, std::string_view name, const char* format = "%.3f",
            ImGuiSliderFlags flags = 0) {
  ImGui::SetNextItemWidth(points(160.0f));
  return widgets::named_item(ImGui::SliderFloat(id, &v, lo, hi, format, flags | ImGuiSliderFlags_AlwaysClamp), name);
}

bool level_drag(const char* id, int32_t& v, int16_t lo, int16_t hi, std::string_view name) {
  ImGui::SetNextItemWidth(points(70.0f));
  hi = std::max(lo, hi);
  int value = std::clamp<int>(v, lo, hi);
  const int before = v;
  const bool moved = ImGui::DragInt(id, &value, 1.0f, lo, hi, "%d", ImGuiSliderFlags_AlwaysClamp);
  widgets::named_item(moved, name);
  if (!moved || value == before) return false;
  v = value;
  return true;
}

// A fraction 0..1 edited as a percentage; writes value / 100 clamped to 0..1 when moved.
bool percent_drag(const char* id, float& fraction, std::string_view name) {
  ImGui::SetNextItemWidth(points(80.0f));
  float p = fraction * 100.0f;
  if (!widgets::named_item(ImGui::DragFloat(id, &p, 0.5f, 0.0f, 100.0f, kPercentFormat, ImGuiSliderFlags_AlwaysClamp),
                           name)) {
    return false;
  }
  fraction = std::clamp(p / 100.0f, 0.0f, 1.0f);
  return true;
}

// A selectable entry of an open combo, recorded under its text.
bool combo_entry(std::string_view text, bool selected) {
  const std::string label(text);
  const bool clicked = ImGui::Selectable(label.c_str(), selected);
  widgets::Response r = widgets::last_item();
  r.clicked = clicked;
  widgets::named(r, text);
  return clicked;
}

}  // namespace

// ---- texts and pure parts -------------------------------------------------------------------

FeatureTexts feature_texts(const core::localization::Locale& l) {
  return FeatureTexts{get(l, "feature.kind"),         get(l, "feature.noodle"),
                      get(l, "feature.cheese"),       get(l, "feature.thickness"),
                      get(l, "feature.frequency"),    get(l, "feature.threshold"),
                      get(l, "feature.wavelength"),   get(l, "feature.min_y"),
                      get(l, "feature.max_y"),        get(l, "feature.seal_surface"),
                      get(l, "feature.seed"),         get(l, "resource_block.remove_tooltip"),
                      get(l, "feature.add_batch")};
}

ResourceTexts resource_texts(const core::localization::Locale& l) {
  return ResourceTexts{get(l, "resource_block.deepslate"),       get(l, "resource_block.remove_tooltip"),
                       get(l, "resource_block.veins_per_chunk"), get(l, "resource_block.vein_size"),
                       get(l, "resource_block.air_removal"),     get(l, "resource_block.biome"),
                       get(l, "resource_block.biome_all"),       get(l, "resource_block.altitude_distribution"),
                       get(l, "resource_block.y"),               get(l, "resource_block.pct"),
                       get(l, "resource_block.add_point"),       get(l, "resource_block.add_block")};
}

CombinedTexts combined_texts(const core::localization::Locale& l) {
  return CombinedTexts{get(l, "combined.empty"), get(l, "combined.add_component"),
                       get(l, "resource_block.remove_tooltip")};
}

DispositionTexts disposition_texts(const core::localization::Locale& l) {
  return DispositionTexts{get(l, "preview.disposition"), get(l, "preview.white_noise"), get(l, "preview.simplex"),
                          get(l, "preview.layered"), get(l, "preview.scale")};
}

double batch_hue_degrees(size_t i) { return static_cast<double>(i) * 137.50776405003785 + 25.0; }

core::Rgb batch_color(size_t i) {
  const double h = batch_hue_degrees(i) * std::numbers::pi / 180.0;
  return core::color::lab_to_srgb(core::color::Lab{62.0, 34.0 * std::cos(h), 34.0 * std::sin(h)});
}

core::FeatureKind default_noodle() { return core::NoodleCave{0.08f, 0.5f, 0.0125f}; }
core::FeatureKind default_cheese() { return core::CheeseCave{0.42f, 1.0f / 30.0f}; }

core::FeatureBatch added_batch(size_t n) {
  core::FeatureBatch b;
  b.kind = default_noodle();
  b.seed = static_cast<uint32_t>(n);
  b.min_y = -60;
  b.max_y = 64;
  b.seal_surface = true;
  b.color = batch_color(n);
  return b;
}

std::string percent_text(float fraction) {
  char buf[48];
  std::snprintf(buf, sizeof buf, kPercentFormat, static_cast<double>(fraction) * 100.0);
  return buf;
}

int16_t added_point_y(std::span<const core::AltitudePoint> profile, int16_t min_height, int16_t max_height) {
  const int32_t y = profile.empty() ? 0 : int32_t{profile.back().y} + 16;
  return static_cast<int16_t>(std::clamp<int32_t>(y, min_height, std::max(min_height, max_height)));
}

std::string biome_label(std::string_view biome, std::span<const BiomeChoice> biomes, std::string_view all) {
  if (biome.empty()) return std::string(all);
  for (const BiomeChoice& c : biomes) {
    if (c.id == biome) return c.name;
  }
  return std::string(biome);
}

ImGuiID entry_open_key(std::string_view memory, size_t index) {
  const ImGuiID container = ImGui::GetCurrentWindow()->IDStack.back();
  const auto i = static_cast<uint32_t>(index);
  return ImHashData(&i, sizeof i, ImHashStr(memory.data(), memory.size(), container));
}

// ---- feature batches ------------------------------------------------------------------------

namespace {

bool batch_parameters(core::FeatureBatch& b, int16_t min_height, int16_t max_height, const FeatureTexts& t) {
  bool changed = false;
  if (auto* noodle = std::get_if<core::NoodleCave>(&b.kind)) {
    label(t.thickness);
    changed |= slider("##thickness", noodle->thickness, 0.01f, 0.3f, t.thickness);
    label(t.frequency);
    changed |= slider("##frequency", noodle->frequency, 0.0f, 1.0f, t.frequency);
    label(t.wavelength);
    float w = 1.0f / noodle->scale;
    if (slider("##wavelength", w, 16.0f, 256.0f, t.wavelength, "%.1f")) {
      noodle->scale = 1.0f / w;
      changed = true;
    }
  } else if (auto* cheese = std::get_if<core::CheeseCave>(&b.kind)) {
    label(t.threshold);
    changed |= slider("##threshold", cheese->threshold, 0.1f, 0.95f, t.threshold);
    label(t.wavelength);
    float w = 1.0f / cheese->scale;
    if (slider("##wavelength", w, 8.0f, 256.0f, t.wavelength, "%.1f")) {
      cheese->scale = 1.0f / w;
      changed = true;
    }
  }
  label(t.min_y);
  changed |= level_drag("##min_y", b.min_y, min_height, max_height, t.min_y);
  ImGui::SameLine();
  label(t.max_y);
  changed |= level_drag("##max_y", b.max_y, min_height, max_height, t.max_y);
  changed |= widgets::named_item(ImGui::Checkbox(t.seal_surface.c_str(), &b.seal_surface), t.seal_surface);
  label(t.seed);
  ImGui::SetNextItemWidth(points(120.0f));
  const uint32_t lo = 0;
  const uint32_t hi = std::numeric_limits<uint32_t>::max();
  changed |= widgets::named_item(
      ImGui::DragScalar("##seed", ImGuiDataType_U32, &b.seed, 1.0f, &lo, &hi, "%u", ImGuiSliderFlags_AlwaysClamp),
      t.seed);
  return changed;
}

}  // namespace

bool feature_batches_editor(std::vector<core::FeatureBatch>& batches, int16_t min_height, int16_t max_height,
                            const FeatureTexts& t, std::optional<size_t>& hovered, render::UiTextureStore* textures) {
  bool changed = false;
  std::optional<size_t> remove;
  for (size_t i = 0; i < batches.size(); ++i) {
    core::FeatureBatch& b = batches[i];
    const EntryFrame frame = begin_entry();
    const bool open = open_arrow(entry_open_key("feat_batch_open", i));
    ImGui::SameLine();
    label(t.kind);
    ImGui::PushID("feature_kind");
    ImGui::PushID(static_cast<int>(i));
    ImGui::SetNextItemWidth(points(180.0f));
    const bool noodle = std::holds_alternative<core::NoodleCave>(b.kind);
    if (begin_named_combo("##kind", noodle ? t.noodle : t.cheese, "feature_kind#" + std::to_string(i))) {
      if (combo_entry(t.noodle, noodle) && !noodle) {
        b.kind = default_noodle();
        changed = true;
      }
      if (combo_entry(t.cheese, !noodle) && noodle) {
        b.kind = default_cheese();
        changed = true;
      }
      ImGui::EndCombo();
    }
    ImGui::PopID();
    ImGui::PopID();
    // The colour follows the position; on its own that is no edit.
    b.color = batch_color(i);
    ImGui::PushID(static_cast<int>(i));
    if (header_remove(frame, textures, t.remove_tooltip)) remove = i;
    if (open) changed |= batch_parameters(b, min_height, max_height, t);
    ImGui::PopID();
    note_hover(end_entry(frame), i, hovered);
  }
  if (remove && batches.size() > 1) {
    batches.erase(batches.begin() + static_cast<std::ptrdiff_t>(*remove));
    changed = true;
  }
  if (named_button(t.add_batch, false)) {
    batches.push_back(added_batch(batches.size()));
    changed = true;
  }
  return changed;
}

// ---- ore entries ----------------------------------------------------------------------------

namespace {

bool biome_combo(core::ResourceBlock& r, size_t i, std::span<const BiomeChoice> biomes, const ResourceTexts& t) {
  bool changed = false;
  label(t.biome);
  ImGui::PushID("res_biome");
  ImGui::PushID(static_cast<int>(i));
  ImGui::SetNextItemWidth(points(180.0f));
  if (begin_named_combo("##biome", biome_label(r.biome, biomes, t.biome_all), "res_biome#" + std::to_string(i))) {
    if (combo_entry(t.biome_all, r.biome.empty()) && !r.biome.empty()) {
      r.biome.clear();
      changed = true;
    }
    for (size_t c = 0; c < biomes.size(); ++c) {
      ImGui::PushID(static_cast<int>(c));
      if (combo_entry(biomes[c].name, r.biome == biomes[c].id) && r.biome != biomes[c].id) {
        r.biome = biomes[c].id;
        changed = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::PopID();
  ImGui::PopID();
  return changed;
}

bool altitude_profile(core::ResourceBlock& r, int16_t min_height, int16_t max_height, const ResourceTexts& t,
                      render::UiTextureStore* textures) {
  bool changed = false;
  ImGui::TextUnformatted(t.altitude_distribution.c_str());
  widgets::named(widgets::last_item(), t.altitude_distribution);
  std::optional<size_t> remove;
  for (size_t j = 0; j < r.altitude_profile.size(); ++j) {
    core::AltitudePoint& p = r.altitude_profile[j];
    ImGui::PushID(static_cast<int>(j));
    label(t.y);
    int32_t y = p.y;
    if (level_drag("##y", y, min_height, max_height, t.y)) {
      p.y = static_cast<int16_t>(y);
      changed = true;
    }
    ImGui::SameLine();
    label(t.pct);
    changed |= percent_drag("##pct", p.prob, t.pct);
    ImGui::SameLine();
    if (delete_button(textures, "##remove_point", {}, "remove point").clicked) remove = j;
    ImGui::PopID();
  }
  if (remove && r.altitude_profile.size() > 1) {
    r.altitude_profile.erase(r.altitude_profile.begin() + static_cast<std::ptrdiff_t>(*remove));
    changed = true;
  }
  if (named_button(t.add_point, true)) {
    r.altitude_profile.push_back(core::AltitudePoint{added_point_y(r.altitude_profile, min_height, max_height), 1.0f});
    changed = true;
  }
  return changed;
}

bool ore_details(core::ResourceBlock& r, size_t i, const ResourceListSetup& setup, const IdCatalogue& catalogue,
                 const ResourceTexts& t) {
  bool changed = false;
  ImGui::AlignTextToFramePadding();
  colored_text(theme::tk().text_strong, t.deepslate);
  ImGui::SameLine();
  changed |= namespaced_id_edit(r.deepslate_block, catalogue, SuggestFrom::Ids, static_cast<uint32_t>(2 * i + 1));
  ImGui::PushID(static_cast<int>(i));
  label(t.veins_per_chunk);
  ImGui::SetNextItemWidth(points(70.0f));
  changed |= widgets::named_item(
      ImGui::DragFloat("##veins", &r.veins_per_chunk, 0.1f, 0.0f, 512.0f, "%.1f", ImGuiSliderFlags_AlwaysClamp),
      t.veins_per_chunk);
  ImGui::SameLine();
  label(t.vein_size);
  ImGui::SetNextItemWidth(points(70.0f));
  changed |= widgets::named_item(
      ImGui::DragFloat("##vein_size", &r.vein_size, 0.1f, 1.0f, 512.0f, "%.1f", ImGuiSliderFlags_AlwaysClamp),
      t.vein_size);
  label(t.air_removal);
  changed |= percent_drag("##air", r.air_exposure_removal, t.air_removal);
  ImGui::PopID();
  changed |= biome_combo(r, i, setup.biomes, t);
  ImGui::PushID(static_cast<int>(i));
  changed |= altitude_profile(r, setup.min_height, setup.max_height, t, setup.textures);
  ImGui::PopID();
  return changed;
}

}  // namespace

bool resource_blocks_editor(std::vector<core::ResourceBlock>& blocks, const ResourceListSetup& setup,
                            const ResourceTexts& t, std::optional<size_t>& hovered) {
  static const IdCatalogue kNoCatalogue{};
  const IdCatalogue& catalogue = setup.catalogue != nullptr ? *setup.catalogue : kNoCatalogue;
  bool changed = false;
  std::optional<size_t> remove;
  for (size_t i = 0; i < blocks.size(); ++i) {
    core::ResourceBlock& r = blocks[i];
    const EntryFrame frame = begin_entry();
    const bool open = open_arrow(entry_open_key("res_blk_open", i));
    ImGui::SameLine();
    // The id editors keep their memory in this container, told apart by their salts.
    changed |= namespaced_id_edit(r.block, catalogue, SuggestFrom::Ids, static_cast<uint32_t>(2 * i));
    ImGui::PushID(static_cast<int>(i));
    if (header_remove(frame, setup.textures, t.remove_tooltip)) remove = i;
    ImGui::PopID();
    if (open) changed |= ore_details(r, i, setup, catalogue, t);
    note_hover(end_entry(frame), i, hovered);
  }
  if (remove && blocks.size() > 1) {
    blocks.erase(blocks.begin() + static_cast<std::ptrdiff_t>(*remove));
    changed = true;
  }
  if (named_button(t.add_block, false)) {
    blocks.push_back(core::ResourceBlock::make("minecraft:iron_ore"));
    changed = true;
  }
  return changed;
}

// ---- combined references --------------------------------------------------------------------

bool combined_components_editor(std::vector<core::CombinedRef>& components,
                                std::span<const CombinedCandidate> candidates, const CombinedTexts& t,
                                render::UiTextureStore* textures) {
  bool changed = false;
  if (components.empty()) colored_text(current_style().weak_text, t.empty);
  std::optional<size_t> remove;
  for (size_t i = 0; i < components.size(); ++i) {
    ImGui::PushID(static_cast<int>(i));
    // The fonts carry no wastebasket glyph: the kit's delete cross stands for it.
    if (delete_button(textures, "##remove", t.remove_tooltip, "\U0001F5D1").clicked) remove = i;
    ImGui::SameLine();
    const auto match = std::find_if(candidates.begin(), candidates.end(),
                                    [&](const CombinedCandidate& c) { return c.ref == components[i]; });
    const std::string text = match != candidates.end() ? match->label : "?";
    ImGui::AlignTextToFramePadding();
    ImGui::TextUnformatted(text.c_str());
    widgets::named(widgets::last_item(), text);
    ImGui::PopID();
  }
  if (remove) {
    components.erase(components.begin() + static_cast<std::ptrdiff_t>(*remove));
    changed = true;
  }
  ImGui::PushID("cmb_add_component");
  if (begin_named_combo("##add", t.add_component, t.add_component)) {
    for (size_t c = 0; c < candidates.size(); ++c) {
      if (std::find(components.begin(), components.end(), candidates[c].ref) != components.end()) continue;
      ImGui::PushID(static_cast<int>(c));
      if (combo_entry(candidates[c].label, false)) {
        components.push_back(candidates[c].ref);
        changed = true;
      }
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::PopID();
  return changed;
}

// ---- distribution ---------------------------------------------------------------------------

bool disposition_combo(core::Disposition& d, const DispositionTexts& t) {
  bool changed = false;
  const std::string* texts[3] = {&t.white_noise, &t.simplex, &t.layered};
  const size_t current = d.index();
  label(t.label);
  ImGui::PushID("preview_disposition");
  ImGui::SetNextItemWidth(points(140.0f));
  if (begin_named_combo("##disposition", *texts[current], "preview_disposition")) {
    for (size_t v = 0; v < 3; ++v) {
      if (!combo_entry(*texts[v], v == current) || v == current) continue;
      if (v == 0) d = core::WhiteNoise{};
      if (v == 1) d = core::Simplex{0.08f};
      if (v == 2) d = core::Layered{};
      changed = true;
    }
    ImGui::EndCombo();
  }
  ImGui::PopID();
  if (auto* simplex = std::get_if<core::Simplex>(&d)) {
    label(t.scale);
    ImGui::PushID("preview_disposition_scale");
    changed |= slider("##scale", simplex->scale, 0.001f, 0.5f, t.scale, "%.3f", ImGuiSliderFlags_Logarithmic);
    ImGui::PopID();
  }
  return changed;
}

}  // namespace quarrend::app::block_widgets
