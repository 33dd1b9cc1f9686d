// "layout.json": the dock's whole state and the list of detached panels, as one compact JSON
// object whose keys follow the records' field order and whose floats are printed in their
// shortest form.
//
// Reading is strict where the file's meaning depends on it and lenient elsewhere: every record
// may also be an array of its values, unknown keys are skipped, a panel name may be {"Name":
// null}; a repeated key, a missing required key, an unknown panel name or a null where a number
// is required fails the whole file (the caller then keeps its default arrangement). Coordinates
// are never written as null by the dock itself, since its nodes start at zero.
//
// Pure functions except the file reader; UI thread only.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/kit/dock/dock_state.hpp"
#include "core/result.hpp"

namespace quarrend::app::dock {

// A panel shown in a window of its own, and where it stood in the dock when it was detached.
struct EjectedEntry {
  Tab tab = Tab::Tools;
  uint64_t surface = 0;
  uint64_t node = 0;
  uint64_t tab_index = 0;
  static constexpr std::string_view kRecordName = "EjectedEntry";
  template <class F>
  static void fields(F&& f) {
    f("tab", &EjectedEntry::tab, core::rec::required);
    f("surface", &EjectedEntry::surface, core::rec::required);
    f("node", &EjectedEntry::node, core::rec::required);
    f("tab_index", &EjectedEntry::tab_index, core::rec::required);
  }
  friend bool operator==(const EjectedEntry&, const EjectedEntry&) = default;
};

struct Layout {
  DockState dock_state;
  std::vector<EjectedEntry> ejected;
  static constexpr std::string_view kRecordName = "Layout";
  template <class F>
  static void fields(F&& f) {
    f("dock_state", &Layout::dock_state, core::rec::required);
    f("ejected", &Layout::ejected, core::rec::required);
  }
  friend bool operator==(const Layout&, const Layout&) = default;
};

inline constexpr std::string_view kLayoutFileName = "layout.json";

// The file's text.
std::string layout_text(const DockState& dock, const std::vector<EjectedEntry>& ejected);
[[nodiscard]] Result<Layout> parse_layout(std::string_view text);
// Reads and parses the file; any failure (missing, unreadable, not UTF-8, invalid) gives none.
std::optional<Layout> read_layout_file(const std::filesystem::path& path);

}  // namespace quarrend::app::dock
