// The dock's model: the eleven panels, the surfaces that hold them (the main area and the dock's
// own floating windows), each surface's binary tree of leaves and splits, and the operations the
// application builds its arrangements with. Every record here is also a record of "layout.json"
// (dock/layout_file.hpp), so its field lists are the file's keys in the file's order.
//
// Sections: panels · geometry · nodes and trees · surfaces · the state and its operations.
//
// A tree is an array: node i has its first child at 2i+1 and its second at 2i+2. The first child
// of a horizontal split is on the left, of a vertical split on top; a split's fraction is its
// first child's share. Indices read from a file may be anything, so every operation that takes an
// index checks it and does nothing (or answers none) when it names no node of the right kind.
//
// Plain values; UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/codec/record.hpp"

namespace quarrend::app::dock {

// ---- panels -------------------------------------------------------------------------------------

// The order is the order of the names the layout file accepts.
enum class Tab : uint8_t { Tools, RenderSettings, Scripts, Layers, Brushes, ToolConstraints, View2D, View3D,
                           ViewFov, MiniMap, NodeEditor };
inline constexpr size_t kTabCount = 11;
inline constexpr std::array<Tab, kTabCount> kAllTabs = {
    Tab::Tools,   Tab::RenderSettings, Tab::Scripts, Tab::Layers,  Tab::Brushes,   Tab::ToolConstraints,
    Tab::View2D,  Tab::View3D,         Tab::ViewFov, Tab::MiniMap, Tab::NodeEditor};

std::string_view tab_name(Tab tab);
// The localization key of the panel's title ("tab.tools", ...).
std::string_view tab_title_key(Tab tab);

// ---- geometry -----------------------------------------------------------------------------------

// In the toolkit's points. New nodes start at zero, never NaN, so a layout written before the
// first layout pass still reads back.
struct Point {
  float x = 0.0f;
  float y = 0.0f;
  static constexpr std::string_view kRecordName = "Point";
  template <class F>
  static void fields(F&& f) {
    f("x", &Point::x, core::rec::required);
    f("y", &Point::y, core::rec::required);
  }
  friend bool operator==(const Point&, const Point&) = default;
};

struct Rect {
  Point min;
  Point max;
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  bool finite() const;
  bool contains(Point p) const { return p.x >= min.x && p.x < max.x && p.y >= min.y && p.y < max.y; }
  static constexpr std::string_view kRecordName = "Rect";
  template <class F>
  static void fields(F&& f) {
    f("min", &Rect::min, core::rec::required);
    f("max", &Rect::max, core::rec::required);
  }
  friend bool operator==(const Rect&, const Rect&) = default;
};

// ---- nodes and trees ----------------------------------------------------------------------------

struct Leaf {
  Rect rect;                 // the whole leaf: tab bar and body
  Rect viewport;             // the body under the tab bar
  std::vector<Tab> tabs;
  uint64_t active = 0;       // index into tabs
  float scroll = 0.0f;       // the tab bar's horizontal scroll
  bool collapsed = false;    // only the tab bar is shown
  static constexpr std::string_view kRecordName = "Leaf";
  template <class F>
  static void fields(F&& f) {
    f("rect", &Leaf::rect, core::rec::required);
    f("viewport", &Leaf::viewport, core::rec::required);
    f("tabs", &Leaf::tabs, core::rec::required);
    f("active", &Leaf::active, core::rec::required);
    f("scroll", &Leaf::scroll, core::rec::required);
    f("collapsed", &Leaf::collapsed, core::rec::required);
  }
  friend bool operator==(const Leaf&, const Leaf&) = default;
};

struct Split {
  Rect rect;
  float fraction = 0.5f;
  bool fully_collapsed = false;       // every leaf below is collapsed
  int32_t collapsed_leaf_count = 0;   // collapsed leaves below
  static constexpr std::string_view kRecordName = "Split";
  template <class F>
  static void fields(F&& f) {
    f("rect", &Split::rect, core::rec::required);
    f("fraction", &Split::fraction, core::rec::required);
    f("fully_collapsed", &Split::fully_collapsed, core::rec::required);
    f("collapsed_leaf_count", &Split::collapsed_leaf_count, core::rec::required);
  }
  friend bool operator==(const Split&, const Split&) = default;
};

struct EmptyNode {
  static constexpr core::rec::VariantInfo kVariant{"Node", "Empty", core::rec::Shape::Unit};
  friend bool operator==(const EmptyNode&, const EmptyNode&) = default;
};
struct LeafNode {
  Leaf leaf;
  static constexpr core::rec::VariantInfo kVariant{"Node", "Leaf", core::rec::Shape::Newtype};
  template <class F>
  static void fields(F&& f) {
    f("leaf", &LeafNode::leaf, core::rec::required);
  }
  friend bool operator==(const LeafNode&, const LeafNode&) = default;
};
// Children stacked: the first on top.
struct VerticalNode {
  Split split;
  static constexpr core::rec::VariantInfo kVariant{"Node", "Vertical", core::rec::Shape::Newtype};
  template <class F>
  static void fields(F&& f) {
    f("split", &VerticalNode::split, core::rec::required);
  }
  friend bool operator==(const VerticalNode&, const VerticalNode&) = default;
};
// Children side by side: the first on the left.
struct HorizontalNode {
  Split split;
  static constexpr core::rec::VariantInfo kVariant{"Node", "Horizontal", core::rec::Shape::Newtype};
  template <class F>
  static void fields(F&& f) {
    f("split", &HorizontalNode::split, core::rec::required);
  }
  friend bool operator==(const HorizontalNode&, const HorizontalNode&) = default;
};
using Node = std::variant<EmptyNode, LeafNode, VerticalNode, HorizontalNode>;

Leaf* as_leaf(Node& node);
const Leaf* as_leaf(const Node& node);
Split* as_split(Node& node);
const Split* as_split(const Node& node);
inline bool is_horizontal(const Node& node) { return std::holds_alternative<HorizontalNode>(node); }
// A collapsed leaf or a fully collapsed split; an empty node is not collapsed.
bool is_collapsed(const Node& node);

enum class Side : uint8_t { Left, Right, Above, Below };

struct Tree {
  std::vector<Node> nodes;
  std::optional<uint64_t> focused_node;
  bool collapsed = false;
  int32_t collapsed_leaf_count = 0;
  static constexpr std::string_view kRecordName = "Tree";
  template <class F>
  static void fields(F&& f) {
    f("nodes", &Tree::nodes, core::rec::required);
    f("focused_node", &Tree::focused_node, core::rec::defaulted);
    f("collapsed", &Tree::collapsed, core::rec::required);
    f("collapsed_leaf_count", &Tree::collapsed_leaf_count, core::rec::required);
  }
  friend bool operator==(const Tree&, const Tree&) = default;

  // A tree of one leaf holding the panels, the first one active.
  static Tree with_leaf(std::vector<Tab> tabs);
  bool empty() const;
  Leaf* leaf(uint64_t node);
  const Leaf* leaf(uint64_t node) const;
  // The node becomes a split with the fraction; the new leaf goes to the named side (left and
  // above: first child) and the node's old content, moved down one level as a whole subtree, to
  // the other. Returns (index of the old content, index of the new leaf). An index past the
  // array is taken as an empty node there.
  std::pair<uint64_t, uint64_t> split(uint64_t node, Side side, float fraction, std::vector<Tab> tabs);
  // Removes the panel at tab index `tab` of the leaf; an emptied leaf disappears and its parent
  // split collapses into the sibling. False when the location names no panel.
  bool remove(uint64_t node, uint64_t tab);
  // The first leaf or empty node in index order (empty tree: none).
  std::optional<uint64_t> first_leaf_or_empty() const;
  // Appends to the leaf (or turns an empty node into one), making the panel active.
  void append(uint64_t node, Tab tab);
  // Recounts collapsed leaves and fully collapsed splits bottom-up.
  void update_collapse_counts();

 private:
  void move_subtree(uint64_t from, uint64_t to);
  void ensure_size(uint64_t count);
};

// ---- surfaces -------------------------------------------------------------------------------------

// A floating window of the dock.
struct WindowState {
  std::optional<Rect> screen_rect;
  bool dragged = false;
  std::optional<Point> next_position;
  std::optional<Point> next_size;
  std::optional<float> expanded_height;
  bool is_new = true;  // not yet shown: its first position and size still to be given
  bool minimized = false;
  static constexpr std::string_view kRecordName = "WindowState";
  template <class F>
  static void fields(F&& f) {
    f("screen_rect", &WindowState::screen_rect, core::rec::defaulted);
    f("dragged", &WindowState::dragged, core::rec::required);
    f("next_position", &WindowState::next_position, core::rec::defaulted);
    f("next_size", &WindowState::next_size, core::rec::defaulted);
    f("expanded_height", &WindowState::expanded_height, core::rec::defaulted);
    f("new", &WindowState::is_new, core::rec::required);
    f("minimized", &WindowState::minimized, core::rec::required);
  }
  friend bool operator==(const WindowState&, const WindowState&) = default;
};

struct EmptySurface {
  static constexpr core::rec::VariantInfo kVariant{"Surface", "Empty", core::rec::Shape::Unit};
  friend bool operator==(const EmptySurface&, const EmptySurface&) = default;
};
struct MainSurface {
  Tree tree;
  static constexpr core::rec::VariantInfo kVariant{"Surface", "Main", core::rec::Shape::Newtype};
  template <class F>
  static void fields(F&& f) {
    f("tree", &MainSurface::tree, core::rec::required);
  }
  friend bool operator==(const MainSurface&, const MainSurface&) = default;
};
struct WindowSurface {
  Tree tree;
  WindowState window;
  static constexpr core::rec::VariantInfo kVariant{"Surface", "Window", core::rec::Shape::Tuple};
  template <class F>
  static void fields(F&& f) {
    f("tree", &WindowSurface::tree, core::rec::required);
    f("window", &WindowSurface::window, core::rec::required);
  }
  friend bool operator==(const WindowSurface&, const WindowSurface&) = default;
};
using Surface = std::variant<EmptySurface, MainSurface, WindowSurface>;

// ---- the dock's own texts -------------------------------------------------------------------------

struct TabMenuTexts {
  std::string close_button = "Close";
  std::string eject_button = "Eject";
  static constexpr std::string_view kRecordName = "TabMenuTexts";
  template <class F>
  static void fields(F&& f) {
    f("close_button", &TabMenuTexts::close_button, core::rec::required);
    f("eject_button", &TabMenuTexts::eject_button, core::rec::required);
  }
  friend bool operator==(const TabMenuTexts&, const TabMenuTexts&) = default;
};

struct LeafTexts {
  std::string close_button_disabled_tooltip = "This leaf holds tabs that cannot be closed";
  std::string close_all_button = "Close all";
  std::string close_all_button_menu_hint = "Right-click to close this window";
  std::string close_all_button_modifier_hint = "Press Shift to close this leaf";
  std::string close_all_button_modifier_menu_hint = "Press Shift to close this leaf, right-click for more";
  std::string close_all_button_disabled_tooltip = "This window holds tabs that cannot be closed";
  std::string minimize_button = "Collapse";
  std::string minimize_button_menu_hint = "Right-click to collapse this window";
  std::string minimize_button_modifier_hint = "Press Shift to collapse this leaf";
  std::string minimize_button_modifier_menu_hint = "Press Shift to collapse this leaf, right-click for more";
  static constexpr std::string_view kRecordName = "LeafTexts";
  template <class F>
  static void fields(F&& f) {
    using core::rec::required;
    f("close_button_disabled_tooltip", &LeafTexts::close_button_disabled_tooltip, required);
    f("close_all_button", &LeafTexts::close_all_button, required);
    f("close_all_button_menu_hint", &LeafTexts::close_all_button_menu_hint, required);
    f("close_all_button_modifier_hint", &LeafTexts::close_all_button_modifier_hint, required);
    f("close_all_button_modifier_menu_hint", &LeafTexts::close_all_button_modifier_menu_hint, required);
    f("close_all_button_disabled_tooltip", &LeafTexts::close_all_button_disabled_tooltip, required);
    f("minimize_button", &LeafTexts::minimize_button, required);
    f("minimize_button_menu_hint", &LeafTexts::minimize_button_menu_hint, required);
    f("minimize_button_modifier_hint", &LeafTexts::minimize_button_modifier_hint, required);
    f("minimize_button_modifier_menu_hint", &LeafTexts::minimize_button_modifier_menu_hint, required);
  }
  friend bool operator==(const LeafTexts&, const LeafTexts&) = default;
};

struct Translations {
  TabMenuTexts tab_context_menu;
  LeafTexts leaf;
  static constexpr std::string_view kRecordName = "Translations";
  template <class F>
  static void fields(F&& f) {
    f("tab_context_menu", &Translations::tab_context_menu, core::rec::required);
    f("leaf", &Translations::leaf, core::rec::required);
  }
  friend bool operator==(const Translations&, const Translations&) = default;
};

// ---- the state and its operations ------------------------------------------------------------------

// Where a panel is: its surface, its leaf and its place in the leaf.
struct Location {
  uint64_t surface = 0;
  uint64_t node = 0;
  uint64_t tab = 0;
  friend bool operator==(const Location&, const Location&) = default;
};

struct DockState {
  std::vector<Surface> surfaces;  // [0] is the main area
  std::optional<uint64_t> focused_surface;
  Translations translations;
  static constexpr std::string_view kRecordName = "DockState";
  template <class F>
  static void fields(F&& f) {
    f("surfaces", &DockState::surfaces, core::rec::required);
    f("focused_surface", &DockState::focused_surface, core::rec::defaulted);
    f("translations", &DockState::translations, core::rec::required);
  }
  friend bool operator==(const DockState&, const DockState&) = default;

  // A main area of one leaf holding the panels, the first active.
  static DockState with_leaf(std::vector<Tab> tabs);
  // The main area's tree (a state without one, read from a file, gets an empty main area).
  Tree& main_tree();
  // The tree of a surface; none for an emptied slot or an index past the list.
  Tree* tree(uint64_t surface);
  const Tree* tree(uint64_t surface) const;
  // Surface, node and tab of the first match, surfaces and nodes in index order.
  std::optional<Location> find(Tab tab) const;
  bool contains(Tab tab) const { return find(tab).has_value(); }
  // Removes the panel; an emptied leaf collapses its split, an emptied floating window becomes
  // an empty slot. False when nothing is there.
  bool remove(const Location& at);
  // True when the surface exists, holds a tree, and the node is a leaf of it.
  bool is_leaf(uint64_t surface, uint64_t node) const;
  void set_focus(uint64_t surface, uint64_t node);
  // Appends to the focused leaf of the focused surface (the main area when none is focused),
  // making the panel active and that leaf the focused one; without a usable focused leaf, as
  // append_to_first.
  void append_to_focused(Tab tab);
  // Appends to the main area's first leaf (or empty node) in index order, making it active and
  // focused; an empty tree gets a root leaf.
  void append_to_first(Tab tab);
  // Moves the panel into a new floating window of the dock.
  void eject(const Location& at, Point position, Point size);
};

// The arrangement of a first start.
DockState default_dock_layout();

}  // namespace quarrend::app::dock

namespace quarrend::core::rec {
template <>
struct UnitEnum<app::dock::Tab> {
  static constexpr std::array<std::string_view, app::dock::kTabCount> names = {
      "Tools", "RenderSettings", "Scripts", "Layers", "Brushes", "ToolConstraints",
      "View2D", "View3D", "ViewFov", "MiniMap", "NodeEditor"};
};
}  // namespace quarrend::core::rec
