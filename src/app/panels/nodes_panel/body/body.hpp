// A node's body on the canvas: its parameters edited inside its box at every zoom.
//
// `edit_node_body` is called by the canvas once per frame for every unfolded node that shows a
// body. It gathers what the rows need (labels, wired ports, layer lists, pictures), runs the rows
// of the node's kind (body_rows_*.cpp) in a region clipped to the body rectangle, then carries
// out what needs more than a field write: the wires of vanished outputs are pruned after a
// Posterize colour count changed, a NoiseField's wires follow its parameters after a noise type
// switch. It returns whether a parameter changed; the canvas then marks the graph changed and
// drops the node's noise preview, and the editor's undo records the edit once no button is held.
//
// ImageInput and ExportHeightmap nodes deal with files: before their rows the body editor makes
// the picture's thumbnail, after them it carries out the export or the choice of a picture
// (body_rows_files.cpp). A Script node follows its script before its rows and carries out its
// Run, Pause, Step and Stop after them (body_rows_script.cpp, script.hpp). UI thread only.
#pragma once

#include <imgui.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "app/panels/nodes_panel/body/body_widgets.hpp"
#include "app/panels/nodes_panel/editing/node_undo.hpp"
#include "app/panels/nodes_panel/body/script.hpp"
#include "app/kit/shell/app_context.hpp"
#include "app/kit/theme/fonts.hpp"
#include "core/layers/layer_ref.hpp"

namespace quarrend::app::nodes_panel {

// ---- the layer lists ----------------------------------------------------------------------------

using LayerChoices = std::vector<std::pair<core::LayerRef, std::string>>;

// The project's layers of one category with their names, numbered as every layer reference
// counts them: materials and biomes from 0, the stack categories from 1 (0 names no layer), the
// sixteen annotation colours 1 to 16. No project: only the annotations.
LayerChoices project_layer_choices(const core::TerrainProject* project, core::LayerCat category);

// The seven (index, name) lists the canvas builds each frame for the layer pickers.
struct LayerLists {
  U8Entries materials, covers, biomes, objects, resources, features, combined;
};
LayerLists build_layer_lists(const core::TerrainProject* project);

// ---- NoiseField ports ---------------------------------------------------------------------------

// The parameter slots of the noise kinds, in row order.
enum class NoiseSlot : uint8_t { Scale, Octaves, Jitter, Seed, Sharpness };
// The slot each input port of a NoiseField of that type drives, in port order.
std::span<const NoiseSlot> noise_port_slots(core::NoiseType type);
// Per slot: false when a wire drives it. All true for a node of another kind or none.
std::array<bool, 5> free_noise_slots(const core::NodeGraph& graph, uint32_t node);

// ---- what the rows receive ---------------------------------------------------------------------

// The texts the rows choose among, resolved on every call in this order.
enum class BodyLabel : uint8_t {
  Min, Max, WaterExclude, SelectionExclude, Scale, Octaves, Seed, RandomSeed, Value, WaterDepth,
  DistanceSigned, RemapFrom, RemapTo, Amount, Radius, Strength, Smoothing, Concavity, Deposition, Normalize,
  ExportButton, Jitter, Sharpness, Distance, Within, Beyond, ExcludeTarget, NearWater, PortalChannel, SetNone,
  RemoveAll, ChooseImage, ImageMissing, Colors, Threshold, ScriptRun, ScriptPick, ScriptMissing, NoUndo,
  Iterations, ScriptStale, ScriptNeverRun, IterPause, IterResume, IterStep, IterStop
};
inline constexpr size_t kBodyLabelCount = 46;
std::span<const std::string_view> body_label_keys();

struct LayerCategory {
  core::LayerCat cat = core::LayerCat::Material;
  std::string name;
  LayerChoices layers;
};

// What an ImageInput's rows show: the thumbnail (its size in pixels), the file name, whether
// the file could not be loaded.
struct ImageRowState {
  std::optional<ImTextureID> thumbnail;
  ImVec2 thumb_size{};
  std::string name;
  bool missing = false;
};

struct BodyValues {
  std::array<std::string, kBodyLabelCount> labels;
  std::pair<int16_t, int16_t> height_limits{0, 0};
  std::optional<std::pair<float, float>> export_range;
  std::vector<bool> wired;  // per input port
  std::array<bool, 5> free_slots{true, true, true, true, true};
  std::vector<std::string> set_names;
  std::vector<LayerCategory> categories;  // all eight, in category order
  LayerChoices all_layers;  // "<category> — <layer>"
  std::array<std::string, 4> noise_names;
  std::vector<std::pair<std::string, std::optional<ImTextureID>>> nearest_blocks;
  std::optional<ImTextureID> posterize_picture;
  std::optional<ImageRowState> image;  // ImageInput only
  std::optional<ScriptNodeState> script;  // Script only, when the scripts are at hand

  const std::string& label(BodyLabel l) const { return labels[static_cast<size_t>(l)]; }
  bool is_wired(size_t port) const { return port < wired.size() && wired[port]; }
};

// What the rows ask of the body editor; cleared at every call.
struct BodyRequests {
  bool changed = false;
  bool export_heightmap = false;
  bool choose_image = false;
  bool ports_changed = false;
  uint8_t noise_old = 255;  // 255: no noise type switch
  uint8_t noise_new = 255;
  ScriptRequests script;
};

// Everything a row draws with.
struct RowContext {
  const BodyArea& area;
  const core::localization::Locale& locale;
  const LayerLists& lists;
  const BodyValues& v;
  BodyRequests& req;
  uint32_t node = 0;
  std::optional<unsigned __int128> now;  // the clock for fresh seeds
};

// Gathers the values for `node` (absent: the kind-specific values empty).
BodyValues prepare_body_values(const AppContext& ctx, const NodesUiState& ui, uint32_t node);

// The rows of the node's kind, editing `kind` in place.
void draw_body_rows(RowContext& rc, core::NodeKind& kind);
// The rows by family (body_rows_*.cpp).
void input_rows(RowContext& rc, core::NodeKind& kind);
void noise_rows(RowContext& rc, core::NodeKind& kind);
void operator_rows(RowContext& rc, core::NodeKind& kind);
void output_rows(RowContext& rc, core::NodeKind& kind);
void script_rows(RowContext& rc, core::kinds::Script& node);
// The row of each declared input of a Script node; a wired port input has none.
void script_input_rows(RowContext& rc, core::kinds::Script& node);

// ---- the scaled style -----------------------------------------------------------------------------

// The body's sizes at draw scale s for a body `body_width` wide, from the theme's unscaled ones.
struct BodyStyle {
  ImVec2 item_spacing, frame_padding, interact_size;
  float combo_width = 0, text_width = 0, icon_width = 0, inner_icon_width = 0, icon_spacing = 0, popup_height = 0;
  float slider_width = 0;
  float font_size = 0;
};
BodyStyle body_style(ImVec2 item_spacing, ImVec2 frame_padding, ImVec2 interact_size, float font_size, float s,
                     float body_width);

// The size of the rows' text at draw scale s, in drawing units: the current font's size in points
// scaled as `body_style` scales it.
float body_font_size(float s);

// ---- the body editor --------------------------------------------------------------------------------

// The rectangle the rows may use in a box [`box_min`, `box_max`] (drawing units) with `rows` body
// rows; `fills` for the kinds whose body fills the box.
std::pair<ImVec2, ImVec2> body_rect(ImVec2 box_min, ImVec2 box_max, float s, uint32_t rows, bool fills);
// Whether the canvas calls the body editor for the node at draw scale s.
bool shows_body(const core::NodeGraph& graph, const core::Node& node, float box_height, float s);
// The kinds whose body fills the rest of the box.
bool body_fills_box(core::NodeKindIndex kind);

// What bodies read outside the document: the loaded scripts that Script nodes pick from, with the
// state of a Script node's rows and the carrying out of their requests (both from the Scripts
// tab's runs; none: the rows offer no script and run nothing); for the NearestBlockColor swatches,
// the ids of the n blocks of a table nearest to an sRGB colour, nearest first (none: no swatches),
// and a block's icon texture name by block id (none: no icons). `script_run_open` tells whether a
// script run is under way, a pass running or the run waiting between passes (none: never).
struct BodySources {
  const std::vector<scripting::LoadedScript>* scripts = nullptr;
  std::function<ScriptNodeState(uint32_t)> script_state;
  std::function<void(uint32_t, const ScriptRequests&)> script_requests;
  std::function<bool()> script_run_open;
  std::function<std::vector<std::string>(const std::vector<core::BlockColor>&, std::array<uint8_t, 3>, size_t)>
      nearest_blocks;
  std::function<std::optional<std::string>(const std::string&)> load_block_icon;
};

struct BodyDeps {
  AppContext& ctx;
  NodesUiState& ui;
  render::UiTextureStore* textures = nullptr;
  theme::Fonts* fonts = nullptr;
  const CanvasLayer* layer = nullptr;  // none: drawing and screen coordinates coincide
  // Picture pixels per drawing unit: the rows' font is baked that much finer (a capture pass).
  float font_density = 1.0f;
  BodySources sources;
};

// ---- the file rows (body_rows_files.cpp) ------------------------------------------------------

// The rows of ImageInput and ExportHeightmap nodes; other kinds draw nothing.
void file_rows(RowContext& rc, core::NodeKind& kind);
// Fills `v.image` for an ImageInput node; a new thumbnail texture "nodes_img_<id>" is made when
// the node-image cache holds a picture under a fingerprint the node's thumbnail was not made from.
void prepare_file_values(BodyDeps& d, uint32_t node, BodyValues& v);
// The label of an export's range: "min 12.0 · max 250.5".
std::string export_range_text(float lo, float hi);
// The export (save dialog, then the whole export) and the choice of a picture (open dialog, then
// the node's path replaced), in that order; true when the node changed.
bool carry_out_file_requests(BodyDeps& d, uint32_t node, const BodyRequests& req);

// Draws and edits the node's body in [`body_min`, `body_max`] at draw scale s; true when a
// parameter changed.
bool edit_node_body(BodyDeps& d, ImVec2 body_min, ImVec2 body_max, uint32_t node, float s, const LayerLists& lists);
// The same with the values already prepared (steps 3 onwards: the rows, then the requests).
bool run_node_body(BodyDeps& d, ImVec2 body_min, ImVec2 body_max, uint32_t node, float s, const LayerLists& lists,
                   const BodyValues& values);

}  // namespace quarrend::app::nodes_panel
