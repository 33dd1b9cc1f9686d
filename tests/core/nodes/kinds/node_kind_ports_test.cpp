/*
 * Checks what a node kind reports about its ports: how many inputs and outputs it has, their
 * types, their labels and the constants used for unwired inputs. Kinds with fixed ports are
 * covered by a table of default-constructed values; the others derive their ports from parameters,
 * and those tests probe both ends of the range. Port numbers past the end are queried on purpose,
 * since such queries must give a harmless default. The last tests tie index, name and title key
 * together and show that copies of a kind are independent.
 */
#include <gtest/gtest.h>

#include <string>

#include "core/nodes/kinds/node_kind.hpp"
#include "kind_samples.hpp"

namespace quarrend::core {
namespace {

using PT = PortType;

// Joins the labels of ports 0 to n-1 into one comparable string, with "-" for a port without a
// label and a space after every entry. n may exceed the real port count, which lets a caller look
// at the slot past the end.
std::string labels(const NodeKind& k, uint8_t n) {
  std::string s;
  for (uint8_t p = 0; p < n; ++p) {
    auto l = k.input_label(p);
    s += l ? std::string(*l) : "-";
    s += ' ';
  }
  return s;
}

// In this table, kinds with a single input have no label for it and kinds with several label every
// one. The type lists are as long as the port counts, so each existing port is compared.
TEST(NodeKindPorts, CountsTypesAndLabelsOfFixedKinds) {
  struct Case {
    NodeKind kind;
    uint32_t inputs;
    uint32_t outputs;
    std::vector<PT> in_types;
    std::vector<PT> out_types;
    const char* labels;
  };
  using namespace kinds;
  const Case cases[] = {
      {Everywhere{}, 0, 1, {}, {PT::Mask}, ""},
      {Altitude{}, 1, 1, {PT::Scalar}, {PT::Mask}, "- "},
      {Slope{}, 1, 1, {PT::Scalar}, {PT::Mask}, "- "},
      {NearLayer{}, 2, 1, {PT::Mask, PT::Scalar}, {PT::Mask}, "nodes.port_near_source nodes.distance "},
      {LayerInput{}, 0, 2, {}, {PT::Mask, PT::Scalar}, ""},
      {HeightInput{}, 0, 1, {}, {PT::Scalar}, ""},
      {MaskDistance{}, 1, 1, {PT::Mask}, {PT::Scalar}, "- "},
      {Invert{}, 1, 1, {PT::Mask}, {PT::Mask}, "- "},
      {Preview{}, 1, 1, {PT::Scalar}, {PT::Scalar}, "- "},
      {Erosion{}, 2, 2, {PT::Mask, PT::Scalar}, {PT::Scalar, PT::Scalar}, "nodes.type_mask nodes.port_base_height "},
      {ApplyMaterial{}, 2, 0, {PT::Mask, PT::Material}, {}, "nodes.type_mask nodes.type_material "},
      {ApplyCover{}, 2, 0, {PT::Mask, PT::Scalar}, {}, "nodes.type_mask nodes.port_alpha "},
      {ApplyBiome{}, 1, 0, {PT::Mask}, {}, "- "},
      {ApplyHeight{}, 1, 1, {PT::Scalar}, {PT::Scalar}, "- "},
      {ApplyWater{}, 3, 0, {PT::Mask, PT::Scalar, PT::Scalar}, {},
       "nodes.type_mask nodes.port_water_depth nodes.port_base_height "},
      {ConstantColor{}, 0, 1, {}, {PT::Color}, ""},
      {NearestBlockColor{}, 1, 1, {PT::Color}, {PT::Material}, "- "},
      {ExportHeightmap{}, 1, 0, {PT::Scalar}, {}, "- "},
      {ImageInput{}, 0, 2, {}, {PT::Scalar, PT::Image}, ""},
      {Remap{}, 5, 1, {PT::Scalar, PT::Scalar, PT::Scalar, PT::Scalar, PT::Scalar}, {PT::Scalar},
       "nodes.type_scalar nodes.port_in_min nodes.port_in_max nodes.port_out_min nodes.port_out_max "},
      {SplitRGB{}, 1, 3, {PT::Image}, {PT::Scalar, PT::Scalar, PT::Scalar}, "- "},
      {Binarize{}, 1, 1, {PT::Scalar}, {PT::Mask}, "- "},
      {MergeRGB{}, 3, 1, {PT::Scalar, PT::Scalar, PT::Scalar}, {PT::Image}, "nodes.port_red nodes.port_green nodes.port_blue "},
      {ConstantMaterial{}, 0, 1, {}, {PT::Material}, ""},
      {Remove{}, 1, 0, {PT::Mask}, {}, "- "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind.name()));
    EXPECT_EQ(c.kind.input_count(), c.inputs);
    EXPECT_EQ(c.kind.output_count(), c.outputs);
    // The port is converted to int for the failure message, as a uint8_t would print as a
    // character.
    for (uint8_t p = 0; p < c.in_types.size(); ++p) EXPECT_EQ(c.kind.input_type(p), c.in_types[p]) << int(p);
    for (uint8_t p = 0; p < c.out_types.size(); ++p) EXPECT_EQ(c.kind.output_type(p), c.out_types[p]) << int(p);
    EXPECT_EQ(labels(c.kind, static_cast<uint8_t>(c.inputs)), c.labels);
  }
}

// The stored port field is a request, not the count: Combine and Math hold it within 2 to 26,
// Portal and Reroute within 1 to 26.
TEST(NodeKindPorts, VariadicKindsFollowTheirPortsField) {
  using namespace kinds;
  // 0 and 1 both lie below the minimum of two inputs.
  for (uint8_t ports : {0, 1}) {
    EXPECT_EQ(NodeKind(Combine{BoolOp::Union, ports}).input_count(), 2u);
    EXPECT_EQ(NodeKind(Math{MathOp::Add, 0, 0, ports, {}}).input_count(), 2u);
  }
  const NodeKind wide = Math{MathOp::Add, 0, 0, 200, {}};
  // 200 is cut to 26, one port for each letter from A to Z. Label 26 is therefore the first one
  // missing.
  EXPECT_EQ(wide.input_count(), 26u);
  EXPECT_EQ(wide.input_label(0), "A");
  EXPECT_EQ(wide.input_label(25), "Z");
  EXPECT_EQ(wide.input_label(26), std::nullopt);
  EXPECT_EQ(NodeKind(Combine{BoolOp::Union, 200}).input_count(), 26u);

  // Even with a stored 0, these pass-through kinds keep one input and one output.
  for (const NodeKind& k : {NodeKind(Portal{"", 0}), NodeKind(Reroute{0})}) {
    EXPECT_EQ(k.input_count(), 1u);
    EXPECT_EQ(k.output_count(), 1u);
  }
  // Outputs mirror inputs, so 5 gives five of both. The two kinds differ in output type: Portal
  // gives scalars, Reroute gives masks.
  const NodeKind portal = Portal{"x", 5};
  const NodeKind reroute = Reroute{5};
  EXPECT_EQ(portal.input_count(), 5u);
  EXPECT_EQ(portal.output_count(), 5u);
  EXPECT_EQ(reroute.output_count(), 5u);
  EXPECT_EQ(portal.output_type(4), PT::Scalar);
  EXPECT_EQ(reroute.output_type(4), PT::Mask);
  EXPECT_EQ(portal.input_type(2), PT::Mask);
  EXPECT_EQ(reroute.input_label(4), "E");
  EXPECT_EQ(NodeKind(Reroute{200}).input_count(), 26u);
}

TEST(NodeKindPorts, PosterizeNoiseZoneAndNoiseFieldPortsFollowTheirParameters) {
  using namespace kinds;
  // The count is twice the number of colours, with the colours held within 2 to 16: 3 gives 6,
  // while 0 is raised to 2 and gives 4, and 40 is lowered to 16 and gives 32.
  const std::pair<uint8_t, uint32_t> posterize[] = {{0, 4}, {1, 4}, {2, 4}, {3, 6}, {16, 32}, {40, 32}, {255, 32}};
  for (auto [n, outputs] : posterize) EXPECT_EQ(NodeKind(Posterize{n, 0}).output_count(), outputs) << int(n);
  const NodeKind p = Posterize{3, 0};
  // Outputs alternate, a mask and then a colour, which is why the count is always even.
  EXPECT_EQ(p.output_type(0), PT::Mask);
  EXPECT_EQ(p.output_type(1), PT::Color);
  EXPECT_EQ(p.input_type(0), PT::Image);

  // N thresholds split the range into N + 1 zones, so an empty list still leaves one output. The
  // second list is unsorted, and its order does not affect the count.
  EXPECT_EQ(NodeKind(NoiseZone{NoiseType::White, 1, {}, 0, 1, 0}).output_count(), 1u);
  EXPECT_EQ(NodeKind(NoiseZone{NoiseType::White, 1, {0.7f, 0.2f}, 0, 1, 0}).output_count(), 3u);

  const std::pair<NoiseType, const char*> noise[] = {
      {NoiseType::White, "nodes.seed - "},
      {NoiseType::Simplex, "nodes.scale nodes.octaves nodes.seed - "},
      {NoiseType::Voronoi, "nodes.scale nodes.jitter nodes.seed - "},
      {NoiseType::Ridged, "nodes.scale nodes.octaves nodes.sharpness nodes.seed - "},
  };
  for (auto [type, expected] : noise) {
    const NodeKind k = NoiseField{type, 1, 1, 1, 0};
    // Asks for one label more than there are inputs, so the final "-" in each expected string is
    // the slot past the end. White noise has one input, Ridged has four.
    EXPECT_EQ(labels(k, static_cast<uint8_t>(k.input_count() + 1)), expected);
    // White noise has no port 2, so for that type this checks the fallback, which is Scalar.
    EXPECT_EQ(k.input_type(2), PT::Scalar);
  }
}

TEST(NodeKindPorts, ScriptPortsComeFromTheDeclaredInputsAndOutputs) {
  using namespace script_input;
  // Five declared inputs yield only two ports, so a port number is not a position in the declared
  // list: `d` stands fourth but is port 1.
  kinds::Script s{"s.rhai", "s", {{"a", "A", Bool{}}, {"b", "B", Int{}}, {"c", "C", Text{}}, {"d", "D", Color{}},
                                  {"e", "E", Choice{}}}, {}, 1};
  const NodeKind k = s;
  EXPECT_EQ(k.input_count(), 2u);
  EXPECT_EQ(k.input_type(0), PT::Scalar);
  EXPECT_EQ(k.input_type(1), PT::Color);
  // Port 2 does not exist here and falls back to Scalar.
  EXPECT_EQ(k.input_type(2), PT::Scalar);
  // Script ports report no label key, even though every declared input carries its own label text.
  EXPECT_EQ(k.input_label(0), std::nullopt);
  EXPECT_EQ(k.output_count(), 0u);

  // The sample list is in index order, so the enum value can be used directly as the subscript.
  const NodeKind all = test::sample_kinds()[static_cast<size_t>(NodeKindIndex::Script)];
  EXPECT_EQ(all.input_count(), 5u);
  EXPECT_EQ(all.input_type(3), PT::Color);
  EXPECT_EQ(all.input_type(4), PT::Material);
  EXPECT_EQ(all.output_count(), 2u);
  EXPECT_EQ(all.output_type(0), PT::Scalar);
  EXPECT_EQ(all.output_type(1), PT::Color);
  // Outputs use the same fallback: past the two declared ones, the type is Scalar.
  EXPECT_EQ(all.output_type(2), PT::Scalar);
  kinds::Script mat{"m", "m", {}, {{"m", "M", ScriptOutputKind::Material}}, 1};
  EXPECT_EQ(NodeKind(mat).output_type(0), PT::Material);
}

TEST(NodeKindPorts, MathConstantsOfUnwiredInputs) {
  // Ports 0 and 1 read their own two fields, and port i from 2 on reads element i - 2 of the list.
  // The list has two elements for three extra ports, so port 4 gives 0 although it exists.
  const NodeKind m = kinds::Math{MathOp::Add, 1.5f, -2.0f, 5, {3.0f, 4.0f}};
  EXPECT_EQ(m.math_const(0), 1.5f);
  EXPECT_EQ(m.math_const(1), -2.0f);
  EXPECT_EQ(m.math_const(2), 3.0f);
  EXPECT_EQ(m.math_const(3), 4.0f);
  EXPECT_EQ(m.math_const(4), 0.0f);
  EXPECT_EQ(m.math_const(255), 0.0f);
  // Kinds other than Math may be asked too, and Combine answers 0.
  EXPECT_EQ(NodeKind(kinds::Combine{}).math_const(0), 0.0f);
}

TEST(NodeKindPorts, IndexNamesAndTitleKeysFollowTheKindOrder) {
  const std::vector<NodeKind> kinds = test::sample_kinds();
  // Fixed index and key pairs at both ends and in between. An insertion or reordering among the
  // kinds shifts at least one of them, which the table-driven loop below would not notice.
  const std::pair<size_t, const char*> spots[] = {{0, "node.everywhere"},        {11, "node.near_layer"},
                                                  {39, "node.nearest_block_color"}, {48, "node.split_rgb"},
                                                  {52, "node.constant_material"}, {53, "node.remove"}};
  for (auto [i, key] : spots) EXPECT_EQ(kinds[i].loc_key(), key);
  size_t units = 0;
  for (size_t i = 0; i < kinds.size(); ++i) {
    EXPECT_EQ(kinds[i].name(), node_kind_names()[i]);
    // Looking up a name must undo name(), so every name has to be unique in the table.
    EXPECT_EQ(node_kind_from_name(kinds[i].name()), static_cast<NodeKindIndex>(i));
    units += kinds[i].is_unit() ? 1 : 0;
  }
  EXPECT_EQ(units, 7u);
  EXPECT_EQ(node_kind_from_name("slope"), std::nullopt);
  EXPECT_EQ(port_type_key(PT::Scalar), "nodes.type_scalar");
}

TEST(NodeKindPorts, CopiesShareNothing) {
  NodeKind a = test::sample_kinds()[static_cast<size_t>(NodeKindIndex::Script)];
  // A copy must own its nested lists and strings. One edit goes into an element of a list and the
  // other into a string held directly, so a shared buffer at either level would show.
  NodeKind b = a;
  b.get<kinds::Script>()->inputs[0].label = "changed";
  b.get<kinds::Script>()->name += "!";
  // Confirms that the edits took effect; without this, the next check could pass because nothing
  // had changed.
  EXPECT_NE(a, b);
  EXPECT_EQ(a.get<kinds::Script>()->inputs[0].label, "Count");
}

}  // namespace
}  // namespace quarrend::core
