// Sections: look-ups · missing references · insert · rows · import from the layers library ·
// picks · the window.
#include "app/panels/nodes_panel/frames/group_remap.hpp"

#include <imgui.h>

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "app/kit/layer_exchange/layer_exchange.hpp"
#include "app/panels/nodes_panel/frames/group_insert.hpp"
#include "app/panels/nodes_panel/frames/group_save.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "core/layers/constraint_set_names.hpp"
#include "core/text/utf8.hpp"
#include "io/project_file/layer_library.hpp"

namespace quarrend::app::nodes_panel {

namespace k = core::kinds;

// ---- look-ups -----------------------------------------------------------------------------------

namespace {

// A reference names a layer of this project when the project lists it among its choices: that
// list counts materials and biomes from 0, the stack categories from 1 and the annotations 1-16.
bool layer_ref_valid(const core::TerrainProject* project, core::LayerRef r) {
  const LayerChoices choices = project_layer_choices(project, r.cat);
  return std::any_of(choices.begin(), choices.end(), [&](const auto& c) { return c.first == r; });
}

const core::GroupLayer* recorded_layer(const GroupRemap& remap, core::LayerRef r) {
  const auto it = std::find_if(remap.layers.begin(), remap.layers.end(), [&](const core::GroupLayer& l) { return l.layer == r; });
  return it == remap.layers.end() ? nullptr : &*it;
}

}  // namespace

std::optional<core::LayerRef> project_layer_named(const core::TerrainProject* project, core::LayerCat category,
                                                  std::string_view name) {
  for (const auto& [ref, shown] : project_layer_choices(project, category)) {
    if (shown == name) return ref;
  }
  return std::nullopt;
}

std::optional<io::LayerTag> library_kind(core::LayerCat category) {
  using C = core::LayerCat;
  using T = io::LayerTag;
  switch (category) {
    case C::Material: return T::Material;
    case C::Biome: return T::Biome;
    case C::Cover: return T::GroundCover;
    case C::Object: return T::Object;
    case C::Resource: return T::Resource;
    case C::Feature: return T::Feature;
    case C::Combined: return T::Combined;
    case C::Annotation: return std::nullopt;
  }
  return std::nullopt;
}

// ---- missing references -------------------------------------------------------------------------

namespace {

bool input_wired(const core::NodeGraph& g, uint32_t node, uint8_t port) {
  return std::any_of(g.connections.begin(), g.connections.end(),
                     [&](const core::Connection& c) { return c.to == node && c.to_port == port; });
}

bool is_regular_file(const std::string& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(std::filesystem::path(path), ec);
}

std::optional<MissingRef> missing_of(const AppContext& ctx, const core::Node& n, const std::vector<ScriptChoice>& scripts) {
  if (std::holds_alternative<k::NearLayer>(n.kind.params) && input_wired(ctx.node_graph, n.id, 0)) return std::nullopt;
  if (const std::optional<core::LayerRef> r = node_layer_ref(n)) {
    if (layer_ref_valid(ctx.project.get(), *r)) return std::nullopt;
    return missing::Layer{*r};
  }
  if (const auto* set = std::get_if<k::ConstraintSet>(&n.kind.params)) {
    if (set->name.empty() || (ctx.constraint_presets && ctx.constraint_presets->contains(set->name))) return std::nullopt;
    return missing::ConstraintSet{set->name};
  }
  if (const auto* image = std::get_if<k::ImageInput>(&n.kind.params)) {
    if (image->path.empty() || is_regular_file(image->path)) return std::nullopt;
    return missing::Image{image->path};
  }
  if (const auto* script = std::get_if<k::Script>(&n.kind.params)) {
    const bool loaded =
        std::any_of(scripts.begin(), scripts.end(), [&](const ScriptChoice& s) { return s.file == script->file; });
    if (script->file.empty() || loaded) return std::nullopt;
    return missing::Script{script->file};
  }
  return std::nullopt;
}

}  // namespace

MissingRefs missing_refs(const AppContext& ctx, const std::vector<uint32_t>& nodes,
                         const std::vector<ScriptChoice>& scripts) {
  MissingRefs out;
  for (uint32_t id : nodes) {
    const core::Node* n = ctx.node_graph.node(id);
    if (!n) continue;
    if (std::optional<MissingRef> m = missing_of(ctx, *n, scripts)) out.emplace_back(id, std::move(*m));
  }
  return out;
}

// ---- insert -------------------------------------------------------------------------------------

std::vector<uint32_t> insert_node_group(AppContext& ctx, NodesUiState& ui, const core::NodeGroup& group,
                                        std::array<float, 2> at, const std::vector<ScriptChoice>& scripts) {
  if (group.nodes.empty() && group.frames.empty()) return {};
  std::vector<uint32_t> made = insert_group(ctx.node_graph, ui, group, at);
  ctx.node_inputs_changed = true;
  if (!missing_refs(ctx, made, scripts).empty()) ui.library.remap = GroupRemap{group.title, made, group.layers};
  ctx.set_status(ctx.locale.getf("nodes.library_inserted", {std::to_string(made.size()), group.title}));
  return made;
}

// ---- rows ---------------------------------------------------------------------------------------

namespace {

std::string last_component(const std::string& path) {
  const std::filesystem::path p(path);
  const std::string name = p.filename().string();
  return utf8::lossy(name.empty() ? path : name);
}

std::string missing_label(const GroupRemap& remap, const MissingRef& ref) {
  struct Label {
    const GroupRemap& remap;
    std::string operator()(const missing::Layer& l) const {
      const core::GroupLayer* rec = recorded_layer(remap, l.layer);
      return rec ? rec->name : "#" + std::to_string(l.layer.index);
    }
    std::string operator()(const missing::ConstraintSet& s) const { return s.name; }
    std::string operator()(const missing::Script& s) const { return s.file; }
    std::string operator()(const missing::Image& i) const { return last_component(i.path); }
  };
  return std::visit(Label{remap}, ref);
}

// Kinds that can point at any category offer every layer of the project; the others their own.
LayerChoices row_layer_choices(const core::TerrainProject* project, const core::Node* n, core::LayerCat category) {
  const bool any_category = n && (std::holds_alternative<k::LayerInput>(n->kind.params) ||
                                  std::holds_alternative<k::NearLayer>(n->kind.params) ||
                                  std::holds_alternative<k::Remove>(n->kind.params));
  if (!any_category) return project_layer_choices(project, category);
  LayerChoices all;
  for (core::LayerCat c : core::kLayerCats) {
    LayerChoices one = project_layer_choices(project, c);
    all.insert(all.end(), std::make_move_iterator(one.begin()), std::make_move_iterator(one.end()));
  }
  return all;
}

}  // namespace

std::vector<RemapRow> remap_rows(const AppContext& ctx, const GroupRemap& remap, const MissingRefs& missing) {
  std::vector<RemapRow> rows;
  for (const auto& [id, ref] : missing) {
    const core::Node* n = ctx.node_graph.node(id);
    RemapRow row{id, n ? ctx.locale.get(n->kind.loc_key()).str() : std::string(), missing_label(remap, ref), ref, {}};
    if (const auto* l = std::get_if<missing::Layer>(&ref)) row.layer_choices = row_layer_choices(ctx.project.get(), n, l->layer.cat);
    rows.push_back(std::move(row));
  }
  return rows;
}

bool library_import_possible(const GroupRemap& remap, const std::vector<RemapRow>& rows) {
  return std::any_of(rows.begin(), rows.end(), [&](const RemapRow& row) {
    const auto* l = std::get_if<missing::Layer>(&row.ref);
    return l && l->layer.cat != core::LayerCat::Annotation && recorded_layer(remap, l->layer);
  });
}

// ---- import from the layers library -------------------------------------------------------------

namespace {

// The project's layer of that name after an import from the library file of that kind and name;
// none when the library has no such file, it cannot be read or the project refuses the layer.
std::optional<core::LayerRef> import_named(AppContext& ctx, std::optional<std::vector<io::layer_library::LayerEntry>>& library,
                                           core::LayerCat category, const std::string& name) {
  const std::optional<io::LayerTag> kind = library_kind(category);
  if (!kind) return std::nullopt;
  if (!library) library = io::layer_library::scan_all();
  const auto it = std::find_if(library->begin(), library->end(), [&](const io::layer_library::LayerEntry& e) {
    return e.header.kind == *kind && e.header.name == name;
  });
  if (it == library->end()) return std::nullopt;
  Result<core::ExportedLayer> layer = io::load_layer(it->path);
  if (!layer.has_value() || !layer_exchange::add_imported_layer(ctx, std::move(layer.value()))) return std::nullopt;
  return project_layer_named(ctx.project.get(), category, name);
}

}  // namespace

LibraryImport import_missing_layers(AppContext& ctx, const GroupRemap& remap, const std::vector<RemapRow>& rows) {
  LibraryImport out;
  std::optional<std::vector<io::layer_library::LayerEntry>> library;  // scanned at most once
  for (const RemapRow& row : rows) {
    const auto* l = std::get_if<missing::Layer>(&row.ref);
    if (!l || l->layer.cat == core::LayerCat::Annotation) continue;
    const core::GroupLayer* rec = recorded_layer(remap, l->layer);
    if (!rec) continue;
    const core::LayerCat cat = l->layer.cat;
    if (const std::optional<core::LayerRef> have = project_layer_named(ctx.project.get(), cat, rec->name)) {
      set_node_layer_ref(ctx.node_graph.nodes, row.node, *have);
      continue;
    }
    // A name already looked for in vain is not looked for again.
    if (std::find(out.not_found.begin(), out.not_found.end(), rec->name) != out.not_found.end()) continue;
    if (const std::optional<core::LayerRef> got = import_named(ctx, library, cat, rec->name)) {
      set_node_layer_ref(ctx.node_graph.nodes, row.node, *got);
      ++out.imported;
    } else {
      out.not_found.push_back(rec->name);
    }
  }
  if (out.imported > 0) ctx.dirty = true;
  ctx.node_inputs_changed = true;
  const std::string count = std::to_string(out.imported);
  if (out.not_found.empty()) {
    ctx.set_status(ctx.locale.getf("nodes.remap_from_library_done", {count}));
  } else {
    std::string names;
    for (const std::string& n : out.not_found) names += (names.empty() ? "" : ", ") + n;
    ctx.set_status(ctx.locale.getf("nodes.remap_from_library_missing", {count, names}));
  }
  return out;
}

// ---- picks --------------------------------------------------------------------------------------

namespace {

const std::vector<platform::FileFilter>& image_filters() {
  static const std::vector<platform::FileFilter> filters{
      {"Images", {"png", "jpg", "jpeg", "bmp", "gif", "tga", "tiff", "tif", "webp"}}};
  return filters;
}

}  // namespace

void apply_remap_picks(AppContext& ctx, NodesUiState& ui, const std::vector<RemapRow>& rows, const RemapPicks& picks,
                       const RemapSources& sources) {
  core::NodeGraph& g = ctx.node_graph;
  if (picks.from_library && ui.library.remap) (void)import_missing_layers(ctx, *ui.library.remap, rows);
  if (picks.layer) {
    set_node_layer_ref(g.nodes, picks.layer->first, picks.layer->second);
    ctx.node_inputs_changed = true;
  }
  if (picks.constraint_set) {
    core::Node* n = g.node(picks.constraint_set->first);
    if (auto* set = n ? std::get_if<k::ConstraintSet>(&n->kind.params) : nullptr) {
      set->name = picks.constraint_set->second;
      ctx.node_inputs_changed = true;
    }
  }
  if (picks.script) {
    core::Node* n = g.node(picks.script->first);
    if (auto* script = n ? std::get_if<k::Script>(&n->kind.params) : nullptr) script->file = picks.script->second;
    if (sources.sync_script_node) sources.sync_script_node(picks.script->first);
    ctx.node_inputs_changed = true;
  }
  if (picks.image && ctx.services) {
    // The answer may come frames later: the node is looked up then, in the graph of the project the
    // picker was asked for.
    (void)ctx.services->pick_open_file_later(
        ctx.locale.get("nodes.remap_image_hint").str(), image_filters(),
        for_this_document(ctx, [&ctx, node = *picks.image](std::optional<std::filesystem::path> file) {
          core::Node* n = ctx.node_graph.node(node);
          if (auto* image = file && n ? std::get_if<k::ImageInput>(&n->kind.params) : nullptr) {
            image->path = utf8::lossy(file->string());
            ctx.node_inputs_changed = true;
          }
        }));
  }
  if (picks.close || !picks.window_open) ui.library.remap.reset();
}

// ---- the window ---------------------------------------------------------------------------------

namespace {

std::string t(const AppContext& ctx, const char* key) { return ctx.locale.get(key).str(); }

// A "Choose…" combo over labelled values; the picked value, if any.
template <class Value, class LabelOf, class ValueOf>
std::optional<Value> choice_combo(const char* id, size_t row, const std::string& none, const auto& items, LabelOf label,
                                  ValueOf value) {
  std::optional<Value> picked;
  ImGui::PushID(id);
  ImGui::PushID(static_cast<int>(row));
  ImGui::SetNextItemWidth(180.0f);
  if (ImGui::BeginCombo("##choice", none.c_str())) {
    for (size_t i = 0; i < items.size(); ++i) {
      ImGui::PushID(static_cast<int>(i));
      if (ImGui::Selectable(label(items[i]).c_str())) picked = value(items[i]);
      ImGui::PopID();
    }
    ImGui::EndCombo();
  }
  ImGui::PopID();
  ImGui::PopID();
  return picked;
}

void draw_row(const AppContext& ctx, const RemapRow& row, size_t i, const std::vector<std::string>& sets,
              const RemapSources& sources, RemapPicks& picks) {
  const std::string label = row.node_label + " \xE2\x80\x94 " + row.missing_label;  // an em dash
  ImGui::AlignTextToFramePadding();
  ImGui::TextUnformatted(label.c_str());
  ImGui::SameLine();
  const std::string none = t(ctx, "nodes.remap_none");
  const uint32_t node = row.node;
  if (std::holds_alternative<missing::Layer>(row.ref)) {
    if (auto r = choice_combo<core::LayerRef>("remap_layer", i, none, row.layer_choices,
                                              [](const auto& c) { return c.second; }, [](const auto& c) { return c.first; })) {
      picks.layer = std::pair(node, *r);
    }
  } else if (std::holds_alternative<missing::ConstraintSet>(row.ref)) {
    if (auto s = choice_combo<std::string>("remap_set", i, none, sets, [](const std::string& s) { return s; },
                                           [](const std::string& s) { return s; })) {
      picks.constraint_set = std::pair(node, *s);
    }
  } else if (std::holds_alternative<missing::Script>(row.ref)) {
    if (auto f = choice_combo<std::string>("remap_script", i, none, sources.scripts,
                                           [](const ScriptChoice& s) { return s.name; },
                                           [](const ScriptChoice& s) { return s.file; })) {
      picks.script = std::pair(node, *f);
    }
  } else {
    ImGui::PushID(static_cast<int>(i));
    if (ImGui::Button(t(ctx, "nodes.remap_image_hint").c_str())) picks.image = node;
    ImGui::PopID();
  }
}

}  // namespace

void draw_group_remap_dialog(AppContext& ctx, NodesUiState& ui, const RemapSources& sources) {
  if (!ui.library.remap) return;
  const GroupRemap& remap = *ui.library.remap;
  const MissingRefs missing = missing_refs(ctx, remap.nodes, sources.scripts);
  if (missing.empty()) {
    ui.library.remap.reset();
    return;
  }
  const std::vector<RemapRow> rows = remap_rows(ctx, remap, missing);
  const std::vector<std::string> sets = core::sorted_constraint_set_names(ctx.constraint_presets.get());
  const bool can_import = library_import_possible(remap, rows);
  RemapPicks picks;
  const ImGuiViewport* vp = ImGui::GetMainViewport();
  const ImVec2 centre(vp->WorkPos.x + vp->WorkSize.x * 0.5f, vp->WorkPos.y + vp->WorkSize.y * 0.5f);
  ImGui::SetNextWindowPos(ImVec2(centre.x - 220.0f, centre.y - 120.0f), ImGuiCond_Appearing);
  const std::string title = t(ctx, "nodes.remap_title") + "###nodes_group_remap";
  if (ImGui::Begin(title.c_str(), &picks.window_open, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse)) {
    ImGui::TextUnformatted(ctx.locale.getf("nodes.remap_body", {remap.title}).c_str());
    ImGui::Dummy(ImVec2(0, 8));
    const float line = ImGui::GetFrameHeightWithSpacing();
    const float height = std::min(320.0f, line * static_cast<float>(rows.size()) + ImGui::GetStyle().WindowPadding.y);
    if (ImGui::BeginChild("##remap_rows", ImVec2(520.0f, height))) {
      for (size_t i = 0; i < rows.size(); ++i) draw_row(ctx, rows[i], i, sets, sources, picks);
    }
    ImGui::EndChild();
    ImGui::Dummy(ImVec2(0, 12));
    ImGui::BeginDisabled(!can_import);
    const std::string from_library = t(ctx, "nodes.remap_from_library");
    if (widgets::named_item(ImGui::Button(from_library.c_str()), from_library)) picks.from_library = true;
    ImGui::EndDisabled();
    if (ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled)) {
      ImGui::SetTooltip("%s", t(ctx, can_import ? "nodes.remap_from_library_tip" : "nodes.remap_from_library_unnamed").c_str());
    }
    ImGui::SameLine();
    const std::string close = t(ctx, "nodes.remap_close");
    if (widgets::named_item(ImGui::Button(close.c_str()), close)) picks.close = true;
  }
  ImGui::End();
  apply_remap_picks(ctx, ui, rows, picks, sources);
}

}  // namespace quarrend::app::nodes_panel
