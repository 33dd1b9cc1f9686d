// How the first-person camera moves: walking with gravity, jumps and the ground rule, flying with
// its double-tap switch, the teleport ray through a point of the view, the spawn-marker gaze
// timer, and the view's option clamps. Plain code: a camera, this frame's inputs, the time and the
// project in; the camera (and the few remembered facts) and a repaint request out. The view
// (fov_viewport.cpp) only gathers the inputs and draws.
//
// Units: one cell is one unit; y is height; yaw from +x towards +z, pitch upwards.
// Pure functions of their arguments; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/project/terrain_project.hpp"
#include "render/terrain/camera.hpp"

namespace quarrend::app::fov {

inline constexpr float kEyeHeight = 1.62f;
inline constexpr float kWalkSpeed = 4.317f;   // cells per second at move speed 100 %
inline constexpr float kFlySpeed = 10.92f;    // cells per second at move speed 100 %
inline constexpr float kJumpSpeed = 8.95f;
inline constexpr float kGravity = 32.0f;
inline constexpr float kTerminalSpeed = 50.0f;
inline constexpr float kEaseSpeed = 12.0f;    // rise of the eye onto a low step, per second
inline constexpr float kSnapRise = 1.5f;      // a higher step is climbed at once
inline constexpr float kFlyClearance = 0.5f;  // lowest eye height above the ground in flight
inline constexpr double kDoubleTap = 0.35;    // seconds between two ascend presses that switch
inline constexpr double kMaxStep = 0.1;       // longest time step, seconds
inline constexpr float kCaptureLook = 0.0025f;  // radians per unit of raw mouse motion
inline constexpr float kDragLook = 0.004f;      // radians per point of pointer movement
inline constexpr float kPitchLimit = 1.5f;
inline constexpr float kWheelStep = 0.05f;  // forward steps per wheel unit
inline constexpr float kMinMoveSpeed = 100.0f, kMaxMoveSpeed = 5000.0f;
inline constexpr float kMinFov = 40.0f, kMaxFov = 110.0f;
inline constexpr double kGazeSeconds = 10.0;  // looking at the spawn marker this long...
inline constexpr double kSurpriseSeconds = 2.0;  // ...shows the other marker image this long
inline constexpr float kGazeCosine = 0.85f;

// This frame's movement inputs, each already 0 when the view is not active (neither captured,
// hovered nor dragged).
struct Inputs {
  float forward = 0.0f;  // +1 forward, −1 back, plus 0.05 × the wheel amount
  float strafe = 0.0f;   // +1 right, −1 left
  bool ascend_down = false;  // the ascend action, read whether the view is active or not
  bool shift = false;
  bool active = false;
};

// What the view remembers between frames for the ascend action.
struct AscendState {
  bool held = false;  // down in the previous frame
  double last_press = -std::numeric_limits<double>::infinity();  // GUI time; −∞ after a switch
};

// The time step of a frame: its GUI time, at most 0.1 s (a stall never becomes a leap).
inline double step_of(double frame_seconds) { return frame_seconds < kMaxStep ? frame_seconds : kMaxStep; }

// The block height the walker stands on at (x, z): the cell's rounded height inside the map, the
// project's minimum height outside it.
int16_t ground_at(const core::TerrainProject& project, float x, float z);

// Steps 9 to 11 of a frame: the ascend press (jump, or the double-tap switch between walking and
// flying), movement along the camera at (10.92 flying, else 4.317) × move_speed / 100 cells per
// second, then the ground rule (falling with gravity, easing or snapping up, 0.5 clearance in
// flight). `now` is the GUI time in seconds, `dt` this frame's step (step_of). True when the
// view must be repainted.
bool step(render::FpsCamera& camera, AscendState& ascend, const Inputs& in, double now, double dt, float move_speed,
          const core::TerrainProject& project);

// The look change of mouse motion (dx, dy) at `per_unit` radians per unit; pitch stays in ±1.5.
void look(render::FpsCamera& camera, float dx, float dy, float per_unit);

// The camera's right and up unit vectors (for the teleport ray and billboards).
std::array<render::Vec3, 2> right_up(const render::FpsCamera& camera);

// The unit direction of the ray from the eye through the point (u, v) of the view, both 0 … 1
// from its left and top edges, for a view of the given aspect (width / height, at least 0.1).
// The projection of FpsCamera::view_proj maps the ray's points back onto that point.
render::Vec3 ray_through(const render::FpsCamera& camera, float u, float v, float aspect);

// The pick range of the view: max(2 × the larger side, 4000).
float pick_range(const core::TerrainProject& project);

// The teleport target for a hit cell: its centre, 1.62 above its block height or the water level,
// whichever is higher.
render::Vec3 teleport_to(const core::TerrainProject& project, int64_t x, int64_t z);

// The spawn-marker surprise: how long the eye has rested on the marker, whether the surprise was
// shown in this run, and when the alternative image goes away again.
struct Gaze {
  double seconds = 0.0;
  bool done = false;
  std::optional<double> until;
};
struct GazeOutcome {
  bool repaint = false;
  std::optional<bool> skin_alt;  // set: switch the renderer's alternative marker image to this
};
// Step 12: `shown` when the spawn marker is drawn, `still` when every movement input is 0.
GazeOutcome gaze(Gaze& state, const render::FpsCamera& camera, const core::TerrainProject& project, bool shown,
                 bool still, double now, double dt);

// Step 16: move speed kept in 100 … 5000 %, the field of view in 40 … 110°. NaN takes the lower
// limit, so a damaged options file cannot turn the camera's matrices non-finite.
float clamp_move_speed(float percent);
float clamp_fov(float degrees);

}  // namespace quarrend::app::fov
