// A node group: a piece of a node graph (nodes, the wires among them, the frame they were saved
// from with its nested frames) kept in the user's library and inserted into other graphs, with
// the names of the project layers its nodes referred to. Described once for its file form
// (core/codec/record.hpp); the library files themselves are io/project_file/node_library.hpp.
//
// Plain values; safe from any thread.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/layers/layer_ref.hpp"
#include "core/nodes/node_graph.hpp"

namespace quarrend::core {

// A layer a group's nodes refer to, with its name in the project the group was saved from (the
// inserting side looks a layer of that name up).
struct GroupLayer {
  LayerRef layer;
  std::string name;

  static constexpr std::string_view kRecordName = "GroupLayer";
  template <class F>
  static void fields(F&& f) {
    f("layer", &GroupLayer::layer, rec::required);
    f("name", &GroupLayer::name, rec::required);
  }
  friend bool operator==(const GroupLayer&, const GroupLayer&) = default;
};

struct NodeGroup {
  static constexpr uint32_t kVersion = 1;

  uint32_t quarrend_group = kVersion;  // the file format's version
  std::string title;
  uint8_t color = 0;  // the saved frame's colour
  std::vector<Node> nodes;  // ids as in the source graph, positions relative to the saved frame
  std::vector<Connection> connections;
  std::vector<Frame> frames;
  std::vector<GroupLayer> layers;

  static constexpr std::string_view kRecordName = "NodeGroup";
  template <class F>
  static void fields(F&& f) {
    f("quarrend_group", &NodeGroup::quarrend_group, rec::required);
    f("title", &NodeGroup::title, rec::required);
    f("color", &NodeGroup::color, rec::defaulted);
    f("nodes", &NodeGroup::nodes, rec::required);
    f("connections", &NodeGroup::connections, rec::defaulted);
    f("frames", &NodeGroup::frames, rec::defaulted);
    f("layers", &NodeGroup::layers, rec::defaulted);
  }
  friend bool operator==(const NodeGroup&, const NodeGroup&) = default;
};

}  // namespace quarrend::core
