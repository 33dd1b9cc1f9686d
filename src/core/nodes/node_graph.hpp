// The node graph every project carries (`NodeGraph`): nodes, the wires between their ports
// (`Connection`), the editor's group boxes (`Frame`) and two id counters. Plain values, described
// once for their JSON and fixed-width forms (core/codec/record.hpp); member initialisers are the
// JSON defaults.
//
// This is the stored document only. A node's kind is kept as the JSON value it was read from
// (`NodeKind`), so graphs pass through loading and saving unchanged; the kind catalogue, the
// editing operations and the evaluator's runtime inputs build on it.
//
// Pure values; safe to copy and read from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/json_value.hpp"
#include "core/codec/record.hpp"
#include "core/codec/record_fixed.hpp"
#include "core/codec/record_json.hpp"

namespace quarrend::core {

// What a node is, with its parameters, as its JSON value.
struct NodeKind {
  json::Value value;
  friend bool operator==(const NodeKind&, const NodeKind&) = default;
};

struct Node {
  uint32_t id = 0;
  std::array<float, 2> pos{};  // box position on the canvas
  NodeKind kind;
  std::optional<float> custom_height;  // absent: the editor computes it
  std::optional<float> custom_width;
  bool disabled = false;
  bool collapsed = false;
  bool solo = false;

  static constexpr std::string_view kRecordName = "Node";
  template <class F>
  static void fields(F&& f) {
    f("id", &Node::id, rec::required);
    f("pos", &Node::pos, rec::required);
    f("kind", &Node::kind, rec::required);
    // Optional values: a missing key reads as absent, but the array form must carry them.
    f("custom_height", &Node::custom_height, rec::required);
    f("custom_width", &Node::custom_width, rec::required);
    f("disabled", &Node::disabled, rec::required);
    f("collapsed", &Node::collapsed, rec::defaulted);
    f("solo", &Node::solo, rec::defaulted);
  }
  friend bool operator==(const Node&, const Node&) = default;
};

struct Connection {
  uint32_t from = 0;
  uint8_t from_port = 0;
  uint32_t to = 0;
  uint8_t to_port = 0;

  static constexpr std::string_view kRecordName = "Connection";
  template <class F>
  static void fields(F&& f) {
    f("from", &Connection::from, rec::required);
    f("from_port", &Connection::from_port, rec::required);
    f("to", &Connection::to, rec::required);
    f("to_port", &Connection::to_port, rec::required);
  }
  friend bool operator==(const Connection&, const Connection&) = default;
};

struct Frame {
  uint32_t id = 0;
  std::string title;
  uint8_t color = 0;  // index into the canvas's frame palette
  std::array<float, 2> pos{};
  std::array<float, 2> size{};
  std::vector<uint32_t> members;  // node ids directly inside, in the order they were added
  bool collapsed = false;
  std::optional<uint32_t> parent;  // absent for a top-level frame
  bool disabled = false;
  bool solo = false;

  static constexpr std::string_view kRecordName = "Frame";
  template <class F>
  static void fields(F&& f) {
    f("id", &Frame::id, rec::required);
    f("title", &Frame::title, rec::required);
    f("color", &Frame::color, rec::required);
    f("pos", &Frame::pos, rec::required);
    f("size", &Frame::size, rec::required);
    f("members", &Frame::members, rec::required);
    f("collapsed", &Frame::collapsed, rec::required);
    f("parent", &Frame::parent, rec::defaulted);
    f("disabled", &Frame::disabled, rec::defaulted);
    f("solo", &Frame::solo, rec::defaulted);
  }
  friend bool operator==(const Frame&, const Frame&) = default;
};

// A default-constructed graph is the empty graph: no nodes, wires or frames, both counters 0.
struct NodeGraph {
  std::vector<Node> nodes;
  std::vector<Connection> connections;
  uint32_t next_id = 0;
  std::vector<Frame> frames;
  uint32_t next_frame_id = 0;

  static constexpr std::string_view kRecordName = "NodeGraph";
  template <class F>
  static void fields(F&& f) {
    f("nodes", &NodeGraph::nodes, rec::required);
    f("connections", &NodeGraph::connections, rec::required);
    f("next_id", &NodeGraph::next_id, rec::required);
    f("frames", &NodeGraph::frames, rec::defaulted);
    f("next_frame_id", &NodeGraph::next_frame_id, rec::defaulted);
  }

  // An independent copy of nodes, wires, frames and counters.
  NodeGraph clone() const { return *this; }
  // The copy the node editor's undo stack and the agent tools' change detection keep.
  NodeGraph snapshot() const { return *this; }
  // Nodes, wires and frames equal element by element (positions, flags and every parameter
  // count); the id counters are ignored.
  bool same_structure(const NodeGraph& other) const {
    return nodes == other.nodes && connections == other.connections && frames == other.frames;
  }

  // The compact JSON object of the graph.
  std::string serialize() const { return rec::to_json_text(*this); }
  // One graph from JSON text (nothing but white space after it).
  [[nodiscard]] static Result<NodeGraph> deserialize(std::string_view text);

  friend bool operator==(const NodeGraph&, const NodeGraph&) = default;
};

template <>
struct rec::Json<NodeKind> {
  static void write(json::Writer& w, const NodeKind& k);
  static json::Value to_value(const NodeKind& k);
  [[nodiscard]] static Result<NodeKind> read(json::Value&& v, const ReadContext& ctx);
};

// The fixed-width form of a kind is its index in the kind catalogue followed by its parameters;
// without the catalogue it cannot be read, so a stored graph with nodes fails to read (its
// readers then fall back to an empty graph) and an empty one reads.
template <>
struct rec::Fixed<NodeKind> {
  [[nodiscard]] static Result<NodeKind> decode(fixed::Reader& r);
};

}  // namespace quarrend::core
