// Symmetry images, and the symmetry tool's pointer and Delete rules.
//
// Sections: images · the tool's input.
//
// The images are the dab's own cell first, then its mirror image across the axis or its
// rotational copies around the centre. Worked in single precision on cell centres, so that the
// images of a cell land where the user sees them.
#include "app/map_tools/tools/symmetry.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/numeric.hpp"

namespace quarrend::app {
namespace {

constexpr float kDegreesPerRadian = 57.29578f;
constexpr float kFullTurn = 6.2831855f;

int64_t cell_of(float v) { return core::saturating_cast<int64_t>(std::floor(v)); }

}  // namespace

// ---- images ---------------------------------------------------------------------------------------

std::vector<SymmetryImage> SymmetryState::images(int64_t x, int64_t z, float rotation) const {
  std::vector<SymmetryImage> out{SymmetryImage{x, z, rotation}};
  if (!centre) return out;
  const float cx = static_cast<float>(centre->first) + 0.5f;
  const float cz = static_cast<float>(centre->second) + 0.5f;
  const float dx = static_cast<float>(x) + 0.5f - cx;
  const float dz = static_cast<float>(z) + 0.5f - cz;
  if (axis) {
    // Reflection across the line through the centre and the axis point.
    const float theta = std::atan2(static_cast<float>(axis->second - centre->second),
                                   static_cast<float>(axis->first - centre->first));
    const float s = std::sin(2.0f * theta);
    const float k = std::cos(2.0f * theta);
    const int64_t ix = cell_of(cx + (dx * k + dz * s));
    const int64_t iz = cell_of(cz + (dx * s - dz * k));
    if (ix != x || iz != z) out.push_back({ix, iz, 2.0f * (theta * kDegreesPerRadian) - rotation});
    return out;
  }
  if (copies < 2) return out;
  for (uint32_t i = 1; i < copies; ++i) {
    const float phi = static_cast<float>(i) * kFullTurn / static_cast<float>(copies);
    const float c = std::cos(phi);
    const float s = std::sin(phi);
    const int64_t ix = cell_of(cx + (dx * c - dz * s));
    const int64_t iz = cell_of(cz + (dx * s + dz * c));
    // Copies that round onto a cell already listed (near the centre) would dab it twice.
    const bool seen =
        std::any_of(out.begin(), out.end(), [&](const SymmetryImage& m) { return m.x == ix && m.z == iz; });
    if (!seen) out.push_back({ix, iz, phi * kDegreesPerRadian + rotation});
  }
  return out;
}

// ---- the tool's input ----------------------------------------------------------------------------------

namespace {

constexpr float kHitRadius = 14.0f;

bool near(const std::optional<std::array<float, 2>>& pointer, const std::optional<std::array<float, 2>>& marker) {
  if (!pointer || !marker) return false;
  const float dx = (*pointer)[0] - (*marker)[0], dz = (*pointer)[1] - (*marker)[1];
  return std::hypot(dx, dz) <= kHitRadius;
}

}  // namespace

void SymmetryState::remove_centre() {
  centre = std::exchange(axis, std::nullopt);
}

void SymmetryState::handle_pointer(const Pointer& in) {
  if (in.primary_pressed) {
    const auto pick = [this](size_t point) {
      dragged = point;
      centre_selected = point == 0;
      axis_selected = point == 1;
    };
    if (near(in.pos, in.axis_marker)) {
      pick(1);
    } else if (near(in.pos, in.centre_marker)) {
      pick(0);
    } else if (in.hovered_cell && !centre) {
      centre = in.hovered_cell;
      pick(0);
    } else if (in.hovered_cell && !axis) {
      axis = in.hovered_cell;
      pick(1);
    } else {
      dragged.reset();
      centre_selected = axis_selected = false;
    }
  }
  if (!in.primary_down) {
    dragged.reset();
  } else if (dragged && in.hovered_cell) {
    (*dragged == 0 ? centre : axis) = in.hovered_cell;
  }
  if (in.secondary_clicked) {
    if (near(in.pos, in.axis_marker)) {
      axis.reset();
    } else if (near(in.pos, in.centre_marker)) {
      remove_centre();
    } else {
      centre.reset();
      axis.reset();
    }
    centre_selected = axis_selected = false;
  }
}

bool SymmetryState::delete_selected() {
  if (!centre_selected && !axis_selected) return false;
  if (axis_selected) {
    axis.reset();
  } else {
    remove_centre();
  }
  centre_selected = axis_selected = false;
  return true;
}

namespace tools {

void handle_symmetry_input(SymmetryState& symmetry, const ViewResponse& response, std::optional<ImVec2> centre,
                           std::optional<ImVec2> axis_point, std::optional<std::pair<int64_t, int64_t>> hovered_cell) {
  const auto point = [](std::optional<ImVec2> p) -> std::optional<std::array<float, 2>> {
    if (!p) return std::nullopt;
    return std::array<float, 2>{p->x, p->y};
  };
  SymmetryState::Pointer in;
  in.primary_pressed = response.hovered && ImGui::IsMouseClicked(ImGuiMouseButton_Left);
  in.primary_down = response.primary_down;
  in.secondary_clicked = response.secondary_clicked;
  if (response.hovered) in.pos = point(hover_pointer());
  in.hovered_cell = hovered_cell;
  in.centre_marker = point(centre);
  in.axis_marker = point(axis_point);
  symmetry.handle_pointer(in);
}

}  // namespace tools
}  // namespace quarrend::app
