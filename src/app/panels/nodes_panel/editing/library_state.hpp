// The node-group library's state kept between frames: the popup's scan, search and in-place
// rename, the file waiting for its delete question, and the pending rewiring of the last inserted
// group whose nodes point at things the project lacks (`GroupRemap`), with the missing
// references themselves (`MissingRef`).
//
// Plain values held by the node editor's state; UI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/layers/layer_ref.hpp"
#include "core/nodes/node_group.hpp"
#include "io/project_file/node_library.hpp"

namespace quarrend::app::nodes_panel {

// What an inserted node points at that this project does not have.
namespace missing {
struct Layer {
  core::LayerRef layer;
  friend bool operator==(const Layer&, const Layer&) = default;
};
struct ConstraintSet {
  std::string name;
  friend bool operator==(const ConstraintSet&, const ConstraintSet&) = default;
};
struct Script {
  std::string file;
  friend bool operator==(const Script&, const Script&) = default;
};
struct Image {
  std::string path;
  friend bool operator==(const Image&, const Image&) = default;
};
}  // namespace missing
using MissingRef = std::variant<missing::Layer, missing::ConstraintSet, missing::Script, missing::Image>;
// A missing reference with the node that holds it.
using MissingRefs = std::vector<std::pair<uint32_t, MissingRef>>;

// The inserted group whose references wait to be rewired: the nodes to test and the layer names
// the group recorded.
struct GroupRemap {
  std::string title;
  std::vector<uint32_t> nodes;
  std::vector<core::GroupLayer> layers;
};

struct LibraryState {
  bool open = false;
  std::string search;
  // The last scan of the library folder; none after a save, until the popup scans again.
  std::optional<std::vector<io::node_library::GroupEntry>> entries;
  std::optional<std::filesystem::path> rename_target;
  std::string rename_text;
  std::optional<std::filesystem::path> delete_target;  // outlives the popup: the question stays
  std::optional<GroupRemap> remap;
};

}  // namespace quarrend::app::nodes_panel
