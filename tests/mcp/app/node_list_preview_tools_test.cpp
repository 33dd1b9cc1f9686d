// The node listing, catalogue and preview tools through the dispatcher: the compact and detailed
// lists with their filters, the catalogue of kinds in the Add menu's order, and the preview of one
// port with its statistics, its thumbnail and its memory check.
#include <gtest/gtest.h>

#include "app/panels/nodes_panel/editing/catalogue.hpp"
#include "io/image/decode.hpp"
#include "mcp/app/node_tools_support.hpp"
#include "support/agent_replies.hpp"
#include "support/door_fixture.hpp"

namespace quarrend::app {
namespace {

using core::json::Value;
using test::K;
using test::member;
using test::put;
using test::reply_error;
using test::reply_json;
using test::reply_text;
using test::run_tool;

std::vector<std::string> strings(const Value& array) {
  std::vector<std::string> out;
  for (const Value& v : array.as_array()) out.push_back(v.as_string());
  return out;
}
std::vector<int64_t> ids_of(const Value& array, std::string_view key) {
  std::vector<int64_t> out;
  // The optional is dereferenced unchecked, so each entry must hold an integer under the key.
  for (const Value& v : array.as_array()) out.push_back(*member(v, key).as_i64());
  return out;
}

// ---- nodes_list ---------------------------------------------------------------------------------------

// Constant 0 in frame 2; Erosion 1 fed by Constant (height) and Everywhere (mask); Blur 2, off, in
// frame 0, fed by Erosion's second output; Everywhere 3 in frame 1, which is nested in frame 0
// and off.
struct ListedGraph {
  test::DoorFixture f;
  // Initialised from the fixture declared above it, as g is from app; the three have to stay in
  // this order.
  AppContext& app = f.ctx;
  core::NodeGraph& g = app.node_graph;
  ListedGraph() {
    put(g, K::Constant, {10.5f, -20.0f});
    put(g, K::Erosion, {300, 0});
    put(g, K::Blur, {600, 0});
    put(g, K::Everywhere, {0, 300});
    g.nodes[2].disabled = true;
    // A wire reads source node, source output, target node, target input. The order of this list
    // is the order in which the tool reports wires, so Erosion's input 1 is printed before its
    // input 0.
    g.connections = {{0, 0, 1, 1}, {3, 0, 1, 0}, {1, 1, 2, 0}};
    const uint32_t outer = g.add_frame("Outer", {0, 0}, {1, 1}, {2}, std::nullopt).value();
    const uint32_t inner = g.add_frame("Inner", {0, 0}, {1, 1}, {3}, outer).value();
    // Indexing by id works only because no frame has been deleted, so that ids and positions still
    // agree.
    g.frames[inner].disabled = true;
    g.add_frame("Other", {0, 0}, {1, 1}, {0}, std::nullopt).value();
  }
};

TEST(NodesList, CompactLinesAndTheFrameFilter) {
  ListedGraph l;
  // The literals are split after \x90 because a hex escape takes in all hex digits that follow,
  // and the next character is a digit. Node 3 is not marked disabled although its frame is: the
  // compact line shows the node's own switch only. An output is named only when it is not the
  // first, as in 1.1 for Blur.
  const std::vector<std::string> all_nodes = {"0 Constant frame=2", "1 Erosion in 1\xE2\x86\x90" "0, 0\xE2\x86\x90" "3",
                                              "2 Blur frame=0 disabled in 0\xE2\x86\x90" "1.1", "3 Everywhere frame=1"};
  const std::vector<std::string> all_frames = {"0 \"Outer\"", "1 \"Inner\" parent=0 disabled", "2 \"Other\""};
  struct Case {
    std::string args;
    std::vector<std::string> nodes, frames;
  };
  // Neither -1 nor the string "0" is taken as a frame id, so the list stays unfiltered, and "yes"
  // is no boolean, so it stays compact. Frame 0 brings in what is nested in it: node 3 sits in
  // frame 1, which is inside 0.
  const Case cases[] = {
      {"{}", all_nodes, all_frames},
      {"{\"frame_id\": -1}", all_nodes, all_frames},
      {"{\"frame_id\": \"0\", \"detail\": \"yes\"}", all_nodes, all_frames},
      {"{\"frame_id\": 0}", {all_nodes[2], all_nodes[3]}, {all_frames[0], all_frames[1]}},
      {"{\"frame_id\": 1}", {all_nodes[3]}, {all_frames[1]}},
  };
  for (const Case& c : cases) {
    const Value list = reply_json(run_tool(l.f, "nodes_list", c.args));
    EXPECT_EQ(strings(member(list, "nodes")), c.nodes) << c.args;
    EXPECT_EQ(strings(member(list, "frames")), c.frames) << c.args;
    EXPECT_EQ(member(list, "format").as_string(),
              "Compact: 'id Type [frame=F] [disabled] in port\xE2\x86\x90source[.output]'. Pass ids for the parameters, "
              "ports and position of given nodes, or detail: true for every node.");
  }
  // A well-formed id that no frame has is an error, unlike -1 above, which filters nothing.
  EXPECT_EQ(reply_error(run_tool(l.f, "nodes_list", "{\"frame_id\": 9}")), "Frame 9 not found.");
}

TEST(NodesList, TheDetailedFormFiltersNodesAndWiresButNeverFrames) {
  ListedGraph l;
  struct Case {
    std::string args;
    std::vector<int64_t> nodes, wires_from;
  };
  // Giving ids selects the detailed form by itself, and an empty list means no nodes rather than
  // all. A wire is kept when either end is listed: [3] keeps 3 to 1, and [2] keeps 1 to 2. With
  // ids and a frame both filters must hold, so node 0, which sits in frame 2, drops out of the
  // fourth row.
  const Case cases[] = {
      {"{\"ids\": []}", {}, {}},
      {"{\"ids\": [3]}", {3}, {3}},
      {"{\"ids\": [2, \"1\", -1, 2.0]}", {2}, {1}},
      {"{\"ids\": [3, 0], \"frame_id\": 0}", {3}, {3}},
      {"{\"detail\": true}", {0, 1, 2, 3}, {0, 3, 1}},
  };
  for (const Case& c : cases) {
    const Value list = reply_json(run_tool(l.f, "nodes_list", c.args));
    EXPECT_EQ(ids_of(member(list, "nodes"), "id"), c.nodes) << c.args;
    EXPECT_EQ(ids_of(member(list, "connections"), "from"), c.wires_from) << c.args;
    EXPECT_EQ(ids_of(member(list, "frames"), "id"), (std::vector<int64_t>{0, 1, 2})) << c.args;
  }
  const McpReply reply = run_tool(l.f, "nodes_list", "{\"ids\": [1]}");
  // Copied by value, so that the checks below do not depend on the parsed reply living on past
  // this statement.
  const Value erosion = member(reply_json(reply), "nodes").as_array().at(0);
  EXPECT_EQ(member(erosion, "name").as_string(), "Erosion");
  EXPECT_EQ(member(erosion, "kind"), core::node_kind_to_value(l.g.nodes[1].kind));
  EXPECT_EQ(member(erosion, "pos").as_array().at(0).as_double(), 300.0);
  EXPECT_EQ(member(erosion, "pos").as_array().at(1).as_double(), 0.0);
  EXPECT_FALSE(member(erosion, "is_sink").as_bool());
  // Comparing the text pins the whole port list at once: the labels, the types, the order and the
  // absence of further keys. The mask is port 0 and the ground port 1, which the wires of
  // ListedGraph rely on.
  EXPECT_EQ(core::json::to_text(member(erosion, "inputs")),
            "[{\"label\":\"Mask\",\"port\":0,\"type\":\"mask\"},{\"label\":\"Ground\",\"port\":1,\"type\":\"scalar\"}]");
  EXPECT_EQ(core::json::to_text(member(erosion, "outputs")),
            "[{\"label\":\"Height\",\"port\":0,\"type\":\"scalar\"},"
            "{\"label\":\"Height change\",\"port\":1,\"type\":\"scalar\"}]");
  EXPECT_EQ(core::json::to_text(member(reply_json(reply), "frames").as_array().at(1)),
            "{\"collapsed\":false,\"disabled\":true,\"id\":1,\"members\":[3],\"parent\":0,\"title\":\"Inner\"}");
  // The reply's text lists every object's keys in order.
  const std::string text = reply_text(reply);
  // The keys come out in alphabetical order, so the position of each in the text must be lower
  // than that of the next.
  EXPECT_LT(text.find("\"connections\""), text.find("\"frames\""));
  EXPECT_LT(text.find("\"frames\""), text.find("\"nodes\""));
}

// ---- nodes_catalog ------------------------------------------------------------------------------------

TEST(NodesCatalog, FiftyThreeKindsInMenuOrderWithNotesAndValueTypesEachAcceptedByNodesAdd) {
  test::DoorFixture f;
  AppContext& app = f.ctx;
  const Value cat = reply_json(run_tool(f, "nodes_catalog"));
  ASSERT_EQ(member(cat, "count").as_i64(), 53);
  const auto& entries = member(cat, "nodes").as_array();
  ASSERT_EQ(entries.size(), 53u);
  // The expected order is read from the menu itself with its groups laid end to end, so moving a
  // menu entry needs no change in this loop. ExportHeightmap is in the menu but not in the
  // catalogue, and is skipped to keep the two lists in step.
  std::vector<Value> menu;
  for (const auto& group : nodes_panel::node_groups()) {
    for (const auto& entry : group) {
      if (entry.kind.kind() != K::ExportHeightmap) menu.push_back(core::node_kind_to_value(entry.kind));
    }
  }
  size_t notes = 0;
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(member(entries[i], "kind"), menu[i]) << i;
    if (!member(entries[i], "note").is_null()) ++notes;
  }
  // A fixed count: giving a kind a note, or taking one away, has to be followed here, just as a
  // new kind has to be followed in the 53 above.
  EXPECT_EQ(notes, 11u);
  EXPECT_EQ(member(entries[0], "name").as_string(), "Reroute");
  EXPECT_EQ(member(entries[0], "category").as_string(), "Tool");
  EXPECT_EQ(core::json::to_text(member(entries[0], "outputs")), "[{\"label\":\"A\",\"port\":0,\"type\":\"mask\"}]");
  // Positions 8 here and 41 for Apply material count from the start of the catalogue, so a kind
  // added to the menu before them moves them.
  const Value& altitude = entries[3 + 5];
  EXPECT_EQ(member(altitude, "name").as_string(), "Altitude constraint");
  EXPECT_EQ(member(altitude, "category").as_string(), "Input");
  EXPECT_EQ(member(altitude, "note").as_string(), "Input left free: the terrain height. Keeps min <= value <= max.");
  const Value& apply = entries[3 + 21 + 17];
  EXPECT_EQ(member(apply, "name").as_string(), "Apply material");
  EXPECT_TRUE(member(apply, "is_sink").as_bool());
  EXPECT_EQ(member(entries.back(), "kind"), core::node_kind_to_value(core::new_node_kind(K::Script)));
  EXPECT_FALSE(member(entries.back(), "is_sink").as_bool());

  const Value& types = member(cat, "value_types");
  EXPECT_EQ(core::json::to_text(member(types, "op (Combine)")), "[\"Intersect\",\"Union\",\"Subtract\"]");
  EXPECT_EQ(core::json::to_text(member(types, "scope (Water)")), "[\"Any\",\"Sea\",\"Local\"]");
  EXPECT_EQ(core::json::to_text(member(member(types, "LayerRef (target of NearLayer, LayerInput)"), "categories")),
            "[\"Material\",\"Biome\",\"Cover\",\"Object\",\"Annotation\",\"Resource\",\"Feature\",\"Combined\"]");
  // The quotes belong to the value: the entry is a string that holds JSON text, in the form a
  // caller would paste into the arguments.
  EXPECT_EQ(member(types, "RemoveTarget (target of Remove)").as_array().at(0).as_string(), "\"All\"");
  EXPECT_EQ(types.as_object().size(), 8u);
  EXPECT_EQ(member(member(cat, "port_types"), "mask").as_string(), "boolean per cell");

  // Every listed kind, passed as it stands, makes a node of that kind.
  for (size_t i = 0; i < entries.size(); ++i) {
    // The kind is turned back into text and placed in the arguments unchanged, which makes this a
    // round trip: what the catalogue prints, nodes_add must read, and the new node, the last in
    // the graph, must print the same again.
    const std::string kind = core::json::to_text(member(entries[i], "kind"));
    ASSERT_EQ(reply_error(run_tool(f, "nodes_add", "{\"x\": 0, \"kind\": " + kind + "}")), "<success>") << kind;
    EXPECT_EQ(core::node_kind_to_value(app.node_graph.nodes.back().kind), member(entries[i], "kind")) << kind;
  }
}

// ---- nodes_preview ------------------------------------------------------------------------------------

// A 128 × 64 map whose heights rise by 2 a column (0 … 254): Altitude(64, 128) holds columns
// 32 … 64. Nodes: 0 Altitude, 1 terrain height, 2 Apply material fed by 0, 3 a colour, 4 the
// constant 5, 5 Blur unwired.
struct PreviewMap {
  test::DoorFixture f;
  AppContext& app = f.ctx;
  PreviewMap() {
    auto p = std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(128, 64).value());
    for (uint64_t z = 0; z < 64; ++z) {
      // Both ends of the altitude range count: 2 × 32 = 64 and 2 × 64 = 128, which makes 33
      // columns.
      for (uint64_t x = 0; x < 128; ++x) p->set_height_at(x + 128 * z, static_cast<float>(2 * x));
    }
    app.replace_project(std::move(p));
    core::NodeGraph& g = app.node_graph;
    // The order of these calls gives the nodes their ids 0 to 5, which the tests below write as
    // literals.
    put(g, core::kinds::Altitude{64, 128});
    put(g, K::HeightInput);
    put(g, core::kinds::ApplyMaterial{1});
    put(g, K::ConstantColor);
    put(g, core::kinds::Constant{5.0f});
    put(g, K::Blur);
    g.connections = {{0, 0, 2, 0}};
  }
};

core::image::Rgba8Image picture_of(const McpReply& reply) {
  // A reply without a picture, such as an error, gives an empty image of width 0. The size checks
  // of the callers then fail with a message, instead of the test reading past the items.
  const auto* items = std::get_if<test::ReplyItems>(&reply);
  if (!items || items->size() < 2) return {};
  EXPECT_EQ(member(items->at(1), "mimeType").as_string(), "image/png");
  // The picture goes the whole way back, from base64 to PNG bytes to pixels; data that does not
  // decode also ends as an empty image.
  Result<core::image::Rgba8Image> decoded =
      io::image::decode_rgba8(test::from_base64(member(items->at(1), "data").as_string()));
  return decoded ? *decoded : core::image::Rgba8Image{};
}
uint8_t grey_at(const core::image::Rgba8Image& image, uint32_t x, uint32_t y) {
  // Reads the first of the four bytes of a pixel, which is enough for a grey picture. There is no
  // bounds check: x and y must lie inside the image, so callers check its size first or know it
  // from the map.
  return image.pixels[4 * (x + y * image.width)];
}

TEST(NodesPreview, StatisticsTextAndThumbnailOfMasksAndScalarFields) {
  PreviewMap m;
  // 33 of 128 columns are 25.78%, printed as 25.8%.
  const std::string mask = "values 0.000..1.000, covers 25.8% of the map";
  struct Case {
    std::string args, text;
    uint32_t width, height;
  };
  // The size is the picture's width, held between 64 and the map's own 128: 100000 gives 128, 10
  // gives 64, and the height follows the map's 2:1 shape. 3.5 is no integer and counts as not
  // given. Node 2 has no output, so without a side its input is shown. The percentiles are values
  // found in the field, not means of neighbours: half the cells reach up to 126 and the rest start
  // at 128, and the median given is 126.
  const Case cases[] = {
      {"{\"id\": 0}", "Output 0:0 \xE2\x80\x94 " + mask + "; rendered at 128 \xC3\x97 64 px (black = min).", 128, 64},
      {"{\"id\": 2, \"size\": 100000}", "Input 2:0 \xE2\x80\x94 " + mask + "; rendered at 128 \xC3\x97 64 px (black = min).",
       128, 64},
      {"{\"id\": 0, \"size\": 10}", "Output 0:0 \xE2\x80\x94 " + mask + "; rendered at 64 \xC3\x97 32 px (black = min).", 64,
       32},
      {"{\"id\": 1, \"size\": 100, \"side\": \"output\"}",
       "Output 1:0 \xE2\x80\x94 values 0.000..254.000, percentiles 5/25/50/75/95: 12.00 / 62.00 / 126.00 / 190.00 / "
       "242.00; rendered at 100 \xC3\x97 50 px (black = min).",
       100, 50},
      {"{\"id\": 4, \"size\": 3.5}",
       "Output 4:0 \xE2\x80\x94 values 5.000..5.000, percentiles 5/25/50/75/95: 5.00 / 5.00 / 5.00 / 5.00 / 5.00; "
       "rendered at 128 \xC3\x97 64 px (black = min).",
       128, 64},
  };
  for (const Case& c : cases) {
    const McpReply reply = m.f.run("nodes_preview", test::json_args(c.args));
    EXPECT_EQ(reply_text(reply), c.text) << c.args;
    const core::image::Rgba8Image picture = picture_of(reply);
    // ASSERT stops the test on a wrong size before any pixel is read below.
    ASSERT_EQ(picture.width, c.width) << c.args;
    ASSERT_EQ(picture.height, c.height) << c.args;
  }
  // The mask is white over its columns only; a constant field is black throughout.
  const core::image::Rgba8Image mask_picture = picture_of(m.f.run("nodes_preview", test::json_args("{\"id\": 0}")));
  // At 128 pixels across, one pixel is one column, so the edges of the mask can be checked
  // exactly; the row does not matter because the heights do not vary with z.
  for (uint32_t x = 0; x < 128; ++x) {
    ASSERT_EQ(grey_at(mask_picture, x, 10), x >= 32 && x <= 64 ? 255 : 0) << x;
  }
  const core::image::Rgba8Image flat = picture_of(m.f.run("nodes_preview", test::json_args("{\"id\": 4}")));
  // Each byte must be 0 or 255, which allows for an opaque alpha beside black. An all-white
  // picture would pass this too, so the next line checks that a pixel really is 0.
  EXPECT_TRUE(std::all_of(flat.pixels.begin(), flat.pixels.end(), [](uint8_t v) { return v == 0 || v == 255; }));
  EXPECT_EQ(grey_at(flat, 70, 30), 0);
  const core::image::Rgba8Image ramp = picture_of(m.f.run("nodes_preview", test::json_args("{\"id\": 1}")));
  // The grey scale is stretched over the field's own range: the lowest height, 0, becomes 0 and
  // the highest, 254, becomes 255.
  EXPECT_EQ(grey_at(ramp, 0, 0), 0);
  EXPECT_EQ(grey_at(ramp, 127, 0), 255);
}

TEST(NodesPreview, RefusalsChangeNothing) {
  PreviewMap m;
  const struct {
    std::string args, error;
  } cases[] = {
      {"{}", "Missing field 'id'."},
      {"{\"id\": \"0\"}", "Missing field 'id'.\nArguments not taken as given:\n- 'id': expected an integer, got a string; treated as missing"},
      {"{\"id\": 9}", "Node 9 not found."},
      {"{\"id\": 5, \"side\": \"input\"}", "Input 5:0 is not connected."},
      {"{\"id\": 2, \"port\": 1}", "Input 2:1 is not connected."},
      {"{\"id\": 0, \"port\": 3}", "Node 0 has 1 output(s): port 3 does not exist."},
      {"{\"id\": 2, \"side\": \"output\"}", "Node 2 has 0 output(s): port 0 does not exist."},
      {"{\"id\": 0, \"side\": \"Output\"}", "Unknown side: Output (output or input)."},
      {"{\"id\": 3}", "Only mask and scalar ports have a preview."},
  };
  // One copy serves the whole test: it is compared at the end, after the table and the memory
  // refusal.
  const core::NodeGraph before = m.app.node_graph.clone();
  for (const auto& c : cases) EXPECT_EQ(reply_error(m.f.run("nodes_preview", test::json_args(c.args))), c.error) << c.args;
  // A machine with too little memory for a whole-map evaluation is told so before it is tried.
  m.f.services->ram = core::planes::MemFigures{1024, 16};
  const std::string refused = reply_error(m.f.run("nodes_preview", test::json_args("{\"id\": 0}")));
  EXPECT_EQ(refused.rfind("not enough memory to bake the node graph: it needs ", 0), 0u) << refused;
  EXPECT_TRUE(m.app.node_graph.same_structure(before));
  EXPECT_TRUE(m.app.undo.empty());
}

// The evaluation runs as the agent's reading job: the call is answered when it ends, from the graph
// as the call found it, while the map is held against edits and the other readers of the whole map
// wait.
TEST(NodesPreview, IsEvaluatedBesideTheFramesOnTheGraphAsTheCallFoundIt) {
  PreviewMap m;
  const core::TerrainProject* map = m.app.project.get();
  // call hands back the outcome as soon as the job has started, whereas run would give a finished
  // reply. The checks up to finish_reading therefore happen while the evaluation still counts as
  // running.
  const McpOutcome started = m.f.call("nodes_preview", test::json_args("{\"id\": 0}"));
  const auto* deferred = std::get_if<McpDeferred>(&started);
  ASSERT_NE(deferred, nullptr);
  EXPECT_EQ(deferred->kind, McpJob::NodesPreview);
  // Pins the enumerator's number, so putting a new kind in front of it fails here.
  EXPECT_EQ(static_cast<int>(McpJob::NodesPreview), 23);
  EXPECT_EQ(m.app.project_mut(), nullptr) << "the worker holds a share: the map cannot change under it";
  EXPECT_EQ(reply_error(m.f.run("nodes_preview", test::json_args("{\"id\": 1}"))), std::string(kRetryText));
  // Reading the whole map is refused in the meantime even for a tool that changes nothing, yet
  // job_status still answers and names the job.
  EXPECT_EQ(reply_error(m.f.run("stats")), std::string(kRetryText));
  const std::string status = reply_text(m.f.run("job_status"));
  EXPECT_NE(status.find("\"nodes_preview\""), std::string::npos) << status;
  // The graph changed meanwhile (every cell passes now) is not the one evaluated.
  m.app.node_graph.nodes[0].kind = core::kinds::Altitude{0, 254};

  const McpReply reply = m.f.finish_reading();
  EXPECT_EQ(reply_text(reply), "Output 0:0 \xE2\x80\x94 values 0.000..1.000, covers 25.8% of the map; rendered at 128 "
                               "\xC3\x97 64 px (black = min).");
  EXPECT_EQ(picture_of(reply).width, 128u);
  EXPECT_NE(m.app.project_mut(), nullptr) << "the share is let go";
  // The same address as at the start: the reading job gave its share back and put no other map in
  // place.
  EXPECT_EQ(m.app.project.get(), map);
  EXPECT_TRUE(m.app.undo.empty());
  // A new call sees the changed node. With all cells passing, the lowest value is 1 as well, so
  // the range reads 1.000..1.000.
  EXPECT_EQ(reply_text(m.f.run("nodes_preview", test::json_args("{\"id\": 0}"))),
            "Output 0:0 \xE2\x80\x94 values 1.000..1.000, covers 100.0% of the map; rendered at 128 \xC3\x97 64 px "
            "(black = min).");
}

}  // namespace
}  // namespace quarrend::app
