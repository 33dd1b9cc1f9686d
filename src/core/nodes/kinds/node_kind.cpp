#include "core/nodes/kinds/node_kind.hpp"

#include <algorithm>

namespace quarrend::core {
namespace {

using K = NodeKindIndex;

template <size_t... I>
constexpr std::array<std::string_view, kNodeKindCount> names_of(std::index_sequence<I...>) {
  return {std::variant_alternative_t<I, NodeKind::Params>::kVariant.name...};
}
constexpr std::array<std::string_view, kNodeKindCount> kNames = names_of(std::make_index_sequence<kNodeKindCount>());

constexpr std::array<std::string_view, kNodeKindCount> kLocKeys = {
    "node.everywhere",        "node.altitude",          "node.slope",           "node.water",
    "node.point",             "node.material_zone",     "node.cover_zone",      "node.biome_zone",
    "node.object_zone",       "node.annotation_zone",   "node.selection",       "node.near_layer",
    "node.layer_input",       "node.constraint_set",    "node.noise_zone",      "node.height_input",
    "node.slope_field",       "node.mask_distance",     "node.noise_field",     "node.constant",
    "node.combine",           "node.invert",            "node.math",            "node.preview",
    "node.curve",             "node.warp",              "node.blur",            "node.erosion",
    "node.apply_material",    "node.apply_cover",       "node.apply_biome",     "node.apply_object",
    "node.apply_resource",    "node.apply_feature",     "node.apply_combined",  "node.apply_annotation",
    "node.apply_height",      "node.apply_water",       "node.constant_color",  "node.nearest_block_color",
    "node.export_heightmap",  "node.image_input",       "node.posterize",       "node.remap",
    "node.portal",            "node.reroute",           "node.clamp",           "node.clip",
    "node.split_rgb",         "node.binarize",          "node.merge_rgb",       "node.script",
    "node.constant_material", "node.remove"};

constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
constexpr uint32_t kMaxVariadicPorts = 26;

// The labels of a NoiseField's inputs by noise type, in port order.
std::span<const std::string_view> noise_field_labels(NoiseType t) {
  static constexpr std::array<std::string_view, 1> kWhite = {"nodes.seed"};
  static constexpr std::array<std::string_view, 3> kSimplex = {"nodes.scale", "nodes.octaves", "nodes.seed"};
  static constexpr std::array<std::string_view, 3> kVoronoi = {"nodes.scale", "nodes.jitter", "nodes.seed"};
  static constexpr std::array<std::string_view, 4> kRidged = {"nodes.scale", "nodes.octaves", "nodes.sharpness",
                                                              "nodes.seed"};
  switch (t) {
    case NoiseType::White: return kWhite;
    case NoiseType::Simplex: return kSimplex;
    case NoiseType::Voronoi: return kVoronoi;
    case NoiseType::Ridged: return kRidged;
  }
  return kWhite;
}

uint32_t portal_count(uint8_t ports) { return ports == 0 ? 1 : std::min<uint32_t>(ports, kMaxVariadicPorts); }

// The declared inputs of a Script node that are ports, in port order.
const ScriptInput* script_port(const kinds::Script& s, uint8_t port) {
  uint32_t k = 0;
  for (const ScriptInput& in : s.inputs) {
    if (!in.is_port()) continue;
    if (k == port) return &in;
    ++k;
  }
  return nullptr;
}

PortType script_input_type(const ScriptInput* in) {
  if (in == nullptr) return PortType::Scalar;
  if (std::holds_alternative<script_input::Color>(in->kind)) return PortType::Color;
  if (std::holds_alternative<script_input::Material>(in->kind)) return PortType::Material;
  return PortType::Scalar;
}

PortType script_output_type(ScriptOutputKind k) {
  switch (k) {
    case ScriptOutputKind::Map2d: return PortType::Scalar;
    case ScriptOutputKind::Color: return PortType::Color;
    case ScriptOutputKind::Material: return PortType::Material;
  }
  return PortType::Scalar;
}

// A fixed label list: the label of `port`, none beyond it.
std::optional<std::string_view> label_in(std::span<const std::string_view> labels, uint8_t port) {
  if (port < labels.size()) return labels[port];
  return std::nullopt;
}

}  // namespace

std::string_view port_type_key(PortType t) {
  static constexpr std::array<std::string_view, 5> kKeys = {"nodes.type_mask", "nodes.type_scalar", "nodes.type_color",
                                                            "nodes.type_material", "nodes.type_image"};
  return kKeys[static_cast<size_t>(t)];
}

std::span<const std::string_view> node_kind_names() { return kNames; }
std::span<const std::string_view> node_kind_loc_keys() { return kLocKeys; }

std::optional<NodeKindIndex> node_kind_from_name(std::string_view name) {
  for (size_t i = 0; i < kNames.size(); ++i) {
    if (kNames[i] == name) return static_cast<NodeKindIndex>(i);
  }
  return std::nullopt;
}

NodeKind::NodeKind() = default;
NodeKind::NodeKind(const NodeKind&) = default;
NodeKind::NodeKind(NodeKind&&) noexcept = default;
NodeKind& NodeKind::operator=(const NodeKind&) = default;
NodeKind& NodeKind::operator=(NodeKind&&) noexcept = default;
NodeKind::~NodeKind() = default;
bool operator==(const NodeKind& a, const NodeKind& b) { return a.params == b.params; }

std::string_view NodeKind::name() const { return kNames[index()]; }
std::string_view NodeKind::loc_key() const { return kLocKeys[index()]; }

bool is_sink_kind(NodeKindIndex kind) {
  switch (kind) {
    case K::ApplyMaterial:
    case K::ApplyCover:
    case K::ApplyBiome:
    case K::ApplyObject:
    case K::ApplyResource:
    case K::ApplyFeature:
    case K::ApplyCombined:
    case K::ApplyAnnotation:
    case K::ApplyHeight:
    case K::ApplyWater:
    case K::ExportHeightmap:
    case K::Remove: return true;
    default: return false;
  }
}

bool NodeKind::is_unit() const {
  return std::visit([](const auto& k) { return std::remove_cvref_t<decltype(k)>::kVariant.shape == rec::Shape::Unit; },
                    params);
}

uint32_t NodeKind::input_count() const {
  switch (kind()) {
    case K::Everywhere:
    case K::Water:
    case K::Point:
    case K::MaterialZone:
    case K::CoverZone:
    case K::BiomeZone:
    case K::ObjectZone:
    case K::AnnotationZone:
    case K::Selection:
    case K::LayerInput:
    case K::ConstraintSet:
    case K::NoiseZone:
    case K::HeightInput:
    case K::Constant:
    case K::ConstantColor:
    case K::ImageInput:
    case K::ConstantMaterial: return 0;
    case K::NearLayer:
    case K::Erosion:
    case K::ApplyMaterial:
    case K::ApplyCover:
    case K::ApplyObject:
    case K::ApplyResource:
    case K::ApplyFeature:
    case K::ApplyCombined: return 2;
    case K::ApplyWater:
    case K::MergeRGB: return 3;
    case K::Remap: return 5;
    case K::NoiseField: return static_cast<uint32_t>(noise_field_labels(get<kinds::NoiseField>()->noise_type).size());
    case K::Combine: return std::clamp<uint32_t>(get<kinds::Combine>()->ports, 2, kMaxVariadicPorts);
    case K::Math: return std::clamp<uint32_t>(get<kinds::Math>()->ports, 2, kMaxVariadicPorts);
    case K::Portal: return portal_count(get<kinds::Portal>()->ports);
    case K::Reroute: return portal_count(get<kinds::Reroute>()->ports);
    case K::Script: {
      const auto& in = get<kinds::Script>()->inputs;
      return static_cast<uint32_t>(std::count_if(in.begin(), in.end(), [](const ScriptInput& i) { return i.is_port(); }));
    }
    default: return 1;
  }
}

uint32_t NodeKind::output_count() const {
  switch (kind()) {
    case K::LayerInput:
    case K::Erosion:
    case K::ImageInput: return 2;
    case K::NoiseZone: return static_cast<uint32_t>(get<kinds::NoiseZone>()->thresholds.size() + 1);
    case K::ApplyMaterial:
    case K::ApplyCover:
    case K::ApplyBiome:
    case K::ApplyObject:
    case K::ApplyResource:
    case K::ApplyFeature:
    case K::ApplyCombined:
    case K::ApplyAnnotation:
    case K::ApplyWater:
    case K::ExportHeightmap:
    case K::Remove: return 0;
    case K::Posterize: return 2 * std::clamp<uint32_t>(get<kinds::Posterize>()->n_colors, 2, 16);
    case K::Portal:
    case K::Reroute: return input_count();
    case K::SplitRGB: return 3;
    case K::Script: return static_cast<uint32_t>(get<kinds::Script>()->outputs.size());
    default: return 1;
  }
}

PortType NodeKind::input_type(uint8_t port) const {
  switch (kind()) {
    case K::Altitude:
    case K::Slope:
    case K::SlopeField:
    case K::NoiseField:
    case K::Math:
    case K::Preview:
    case K::Curve:
    case K::Warp:
    case K::Blur:
    case K::ApplyHeight:
    case K::ExportHeightmap:
    case K::Remap:
    case K::Clamp:
    case K::Clip:
    case K::Binarize:
    case K::MergeRGB: return PortType::Scalar;
    case K::NearLayer:
    case K::Erosion:
    case K::ApplyCover:
    case K::ApplyObject:
    case K::ApplyResource:
    case K::ApplyFeature:
    case K::ApplyCombined: return port == 1 ? PortType::Scalar : PortType::Mask;
    case K::ApplyMaterial: return port == 1 ? PortType::Material : PortType::Mask;
    case K::ApplyWater: return port == 0 ? PortType::Mask : PortType::Scalar;
    case K::NearestBlockColor: return PortType::Color;
    case K::SplitRGB:
    case K::Posterize: return PortType::Image;
    case K::Script: return script_input_type(script_port(*get<kinds::Script>(), port));
    default: return PortType::Mask;
  }
}

PortType NodeKind::output_type(uint8_t port) const {
  switch (kind()) {
    case K::LayerInput: return port == 1 ? PortType::Scalar : PortType::Mask;
    case K::ImageInput: return port == 1 ? PortType::Image : PortType::Scalar;
    case K::Posterize: return port % 2 == 1 ? PortType::Color : PortType::Mask;
    case K::Script: {
      const auto& out = get<kinds::Script>()->outputs;
      return port < out.size() ? script_output_type(out[port].kind) : PortType::Scalar;
    }
    case K::HeightInput:
    case K::SlopeField:
    case K::MaskDistance:
    case K::NoiseField:
    case K::Constant:
    case K::Math:
    case K::Preview:
    case K::Curve:
    case K::Warp:
    case K::Blur:
    case K::Erosion:
    case K::ApplyHeight:
    case K::Remap:
    case K::Portal:
    case K::Clamp:
    case K::Clip:
    case K::SplitRGB: return PortType::Scalar;
    case K::ConstantColor: return PortType::Color;
    case K::NearestBlockColor:
    case K::ConstantMaterial: return PortType::Material;
    case K::MergeRGB: return PortType::Image;
    default: return PortType::Mask;
  }
}

std::optional<std::string_view> NodeKind::input_label(uint8_t port) const {
  static constexpr std::array<std::string_view, 2> kNear = {"nodes.port_near_source", "nodes.distance"};
  static constexpr std::array<std::string_view, 2> kErosion = {"nodes.type_mask", "nodes.port_base_height"};
  static constexpr std::array<std::string_view, 2> kMaterial = {"nodes.type_mask", "nodes.type_material"};
  static constexpr std::array<std::string_view, 2> kAlpha = {"nodes.type_mask", "nodes.port_alpha"};
  static constexpr std::array<std::string_view, 3> kWater = {"nodes.type_mask", "nodes.port_water_depth",
                                                             "nodes.port_base_height"};
  static constexpr std::array<std::string_view, 5> kRemap = {"nodes.type_scalar", "nodes.port_in_min", "nodes.port_in_max",
                                                             "nodes.port_out_min", "nodes.port_out_max"};
  static constexpr std::array<std::string_view, 3> kRgb = {"nodes.port_red", "nodes.port_green", "nodes.port_blue"};
  switch (kind()) {
    case K::NearLayer: return label_in(kNear, port);
    case K::Erosion: return label_in(kErosion, port);
    case K::ApplyMaterial: return label_in(kMaterial, port);
    case K::ApplyCover:
    case K::ApplyObject:
    case K::ApplyResource:
    case K::ApplyFeature:
    case K::ApplyCombined: return label_in(kAlpha, port);
    case K::ApplyWater: return label_in(kWater, port);
    case K::Remap: return label_in(kRemap, port);
    case K::MergeRGB: return label_in(kRgb, port);
    case K::NoiseField: return label_in(noise_field_labels(get<kinds::NoiseField>()->noise_type), port);
    case K::Combine:
    case K::Math:
    case K::Portal:
    case K::Reroute:
      if (port < kLetters.size()) return kLetters.substr(port, 1);
      return std::nullopt;
    default: return std::nullopt;
  }
}

float NodeKind::math_const(uint8_t port) const {
  const auto* m = get<kinds::Math>();
  if (m == nullptr) return 0.0f;
  if (port == 0) return m->a;
  if (port == 1) return m->b;
  const size_t k = port - 2u;
  return k < m->rest.size() ? m->rest[k] : 0.0f;
}

}  // namespace quarrend::core
