// The first-person camera's movement rules (see fov_physics.hpp).
#include "app/views/fov/fov_physics.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/numeric.hpp"

namespace quarrend::app::fov {
namespace {

render::Vec3 normalized(render::Vec3 v) {
  const float len = std::max(std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]), 0.000001f);
  return {v[0] / len, v[1] / len, v[2] / len};
}

// The vertical input after the ascend press handling (jump or switch) of this frame.
float vertical_input(render::FpsCamera& camera, AscendState& ascend, const Inputs& in, double now) {
  const bool pressed = in.ascend_down && !ascend.held;
  if (pressed) {
    if (now - ascend.last_press < kDoubleTap) {
      camera.flying = !camera.flying;
      camera.vertical_speed = 0.0f;
      // A third quick press must not switch straight back.
      ascend.last_press = -std::numeric_limits<double>::infinity();
    } else {
      ascend.last_press = now;
      if (!camera.flying && camera.vertical_speed == 0.0f) camera.vertical_speed = kJumpSpeed;
    }
    return camera.flying && !in.shift ? 1.0f : 0.0f;
  }
  if (in.ascend_down) return camera.flying && !in.shift ? 1.0f : 0.0f;
  return camera.flying && in.shift ? -1.0f : 0.0f;
}

}  // namespace

int16_t ground_at(const core::TerrainProject& project, float x, float z) {
  const bool inside = x >= 0.0f && z >= 0.0f && x < static_cast<float>(project.width) &&
                      z < static_cast<float>(project.depth);
  if (!inside) return project.min_height;
  // Float rounding can put x a hair past the last cell; the cell index stays inside the map.
  const uint64_t cx = std::min(core::saturating_cast<uint64_t>(x), project.width - 1);
  const uint64_t cz = std::min(core::saturating_cast<uint64_t>(z), project.depth - 1);
  return project.get(cx, cz);
}

bool step(render::FpsCamera& camera, AscendState& ascend, const Inputs& in, double now, double dt_seconds,
          float move_speed, const core::TerrainProject& project) {
  const auto dt = static_cast<float>(dt_seconds);
  bool repaint = false;
  float forward = 0.0f, strafe = 0.0f, vertical = 0.0f;
  if (in.active) {
    forward = in.forward;
    strafe = in.strafe;
    vertical = vertical_input(camera, ascend, in, now);
  }
  ascend.held = in.ascend_down;

  render::Vec3& p = camera.position;
  if (forward != 0.0f || strafe != 0.0f || vertical != 0.0f) {
    const float step = (camera.flying ? kFlySpeed : kWalkSpeed) * move_speed / 100.0f * dt;
    const float cy = std::cos(camera.yaw), sy = std::sin(camera.yaw);
    if (camera.flying) {
      const float cp = std::cos(camera.pitch), sp = std::sin(camera.pitch);
      p[0] += (forward * cp * cy - strafe * sy) * step;
      p[1] += (forward * sp + vertical) * step;
      p[2] += (forward * cp * sy + strafe * cy) * step;
    } else {
      p[0] += (forward * cy - strafe * sy) * step;
      p[2] += (forward * sy + strafe * cy) * step;
    }
    repaint = true;
  }

  const auto g = static_cast<float>(ground_at(project, p[0], p[2]));
  if (camera.flying) {
    camera.vertical_speed = 0.0f;
    p[1] = std::max(p[1], g + kFlyClearance);
    return repaint;
  }
  const float eye = g + kEyeHeight;
  if (p[1] > eye || camera.vertical_speed > 0.0f) {
    camera.vertical_speed = std::max(camera.vertical_speed - kGravity * dt, -kTerminalSpeed);
    p[1] += camera.vertical_speed * dt;
    if (p[1] <= eye) {
      p[1] = eye;
      camera.vertical_speed = 0.0f;
    }
    return true;
  }
  if (p[1] < eye) {
    p[1] = eye - p[1] > kSnapRise ? eye : std::min(p[1] + kEaseSpeed * dt, eye);
    camera.vertical_speed = 0.0f;
    return true;
  }
  return repaint;
}

void look(render::FpsCamera& camera, float dx, float dy, float per_unit) {
  camera.yaw += dx * per_unit;
  camera.pitch = std::clamp(camera.pitch - dy * per_unit, -kPitchLimit, kPitchLimit);
}

std::array<render::Vec3, 2> right_up(const render::FpsCamera& camera) {
  const render::Vec3 f = camera.look_dir();
  const render::Vec3& e = camera.position;
  return render::camera::right_up(e, {e[0] + f[0], e[1] + f[1], e[2] + f[2]});
}

render::Vec3 ray_through(const render::FpsCamera& camera, float u, float v, float aspect) {
  const float nx = 2.0f * u - 1.0f, ny = 1.0f - 2.0f * v;
  const float a = std::max(aspect, 0.1f);
  // Half the vertical field of view in radians, as the projection takes it.
  const float t = std::tan(camera.fov_deg * std::numbers::pi_v<float> / 360.0f);
  const render::Vec3 f = camera.look_dir();
  const auto [s, w] = right_up(camera);
  render::Vec3 d{};
  for (int i = 0; i < 3; ++i) d[i] = f[i] + t * (nx * a * s[i] + ny * w[i]);
  return normalized(d);
}

float pick_range(const core::TerrainProject& project) {
  return std::max(2.0f * static_cast<float>(std::max(project.width, project.depth)), 4000.0f);
}

render::Vec3 teleport_to(const core::TerrainProject& project, int64_t x, int64_t z) {
  const auto cx = static_cast<uint64_t>(std::clamp<int64_t>(x, 0, static_cast<int64_t>(project.width) - 1));
  const auto cz = static_cast<uint64_t>(std::clamp<int64_t>(z, 0, static_cast<int64_t>(project.depth) - 1));
  const int16_t h = std::max<int16_t>(project.get(cx, cz), project.water_level);
  return {static_cast<float>(x) + 0.5f, static_cast<float>(h) + kEyeHeight, static_cast<float>(z) + 0.5f};
}

GazeOutcome gaze(Gaze& state, const render::FpsCamera& camera, const core::TerrainProject& project, bool shown,
                 bool still, double now, double dt) {
  GazeOutcome out;
  bool looking = false;
  if (shown && !state.done && still && project.width > 0 && project.depth > 0) {
    const uint64_t sx = std::min(project.spawn_x, project.width - 1), sz = std::min(project.spawn_z, project.depth - 1);
    const render::Vec3 t{static_cast<float>(project.spawn_x) + 0.5f,
                         static_cast<float>(std::max<int16_t>(project.get(sx, sz), 0)) + 0.9f,
                         static_cast<float>(project.spawn_z) + 0.5f};
    const render::Vec3& e = camera.position;
    const render::Vec3 d = normalized({t[0] - e[0], t[1] - e[1], t[2] - e[2]});
    const render::Vec3 v = camera.look_dir();
    looking = d[0] * v[0] + d[1] * v[1] + d[2] * v[2] > kGazeCosine;
  }
  if (looking) {
    out.repaint = true;
    state.seconds += dt;
    if (state.seconds >= kGazeSeconds) {
      state.done = true;
      out.skin_alt = true;
      state.until = now + kSurpriseSeconds;
    }
  } else {
    state.seconds = 0.0;
  }
  if (state.until && !(out.skin_alt)) {
    if (now < *state.until) {
      out.repaint = true;
    } else {
      out.skin_alt = false;
      state.until.reset();
    }
  } else if (state.until) {
    out.repaint = true;
  }
  return out;
}

float clamp_move_speed(float percent) {
  return std::isnan(percent) ? kMinMoveSpeed : std::clamp(percent, kMinMoveSpeed, kMaxMoveSpeed);
}

float clamp_fov(float degrees) { return std::isnan(degrees) ? kMinFov : std::clamp(degrees, kMinFov, kMaxFov); }

}  // namespace quarrend::app::fov
