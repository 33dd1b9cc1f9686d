// The steps a person takes in the real window, queued on a frame script: a click, a drag, a key
// chord, typed text, and Ctrl+Z while there is something to undo; and the first frame's set-up
// that every window test of the editor makes. Frames are slow under a loaded private X server, so
// every press and its release go in frames of their own, with a few frames after each step for
// the interface to answer it.
#pragma once

#include <X11/keysym.h>
#include <imgui.h>

#include <algorithm>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/quarrend_app.hpp"  // the whole application: the steps act on it in a real window
#include "app/kit/view_kit/view2d.hpp"
#include "app/kit/widgets/widgets.hpp"
#include "support/window_app.hpp"
#include "support/window_events.hpp"
#include "support/window_script.hpp"

namespace quarrend::test {

// What the first frame turns on or off: the start screen is always hidden, the mini-map off
// (it streams its own tiles and slows every frame), the Tools tab and the block textures as
// asked; `front_tab`, when given, is brought to the front once the dock is laid out.
struct FirstFrame {
  bool tools_panel = false;
  bool block_textures = false;
  std::optional<app::Tab> front_tab{};
  // The start's rolling terrain is new noise on every run (its shifts come from the clock), so
  // what a view shows of it differs from run to run: a test that counts a view's pixels starts on
  // a flat map of material 0 instead, the stand-in the start shows first, adopted before the
  // terrain is ready (which then drops it).
  bool flat_map = false;
};

inline void first_frame(app::QuarrendApp& a, GLFWwindow* window, const FirstFrame& setup = {}) {
  a.splash.show = false;
  a.options.show_minimap = false;
  if (setup.tools_panel) a.options.show_tools_panel = true;
  if (setup.block_textures) a.options.show_block_textures = true;
  if (setup.flat_map) {
    a.adopt_new_project(std::make_shared<core::TerrainProject>(core::TerrainProject::new_flat(1024, 1024).value()));
  }
  glfwFocusWindow(window);
}

// The set-up of the opening frames, called with every frame's number: `first_frame` on the
// first, the front tab on the third (the dock has its leaves from the second frame on).
inline void opening_frames(app::QuarrendApp& a, GLFWwindow* window, int number, const FirstFrame& setup) {
  if (number == 1) first_frame(a, window, setup);
  if (number == 3 && setup.front_tab) activate_tab(a, *setup.front_tab);
}

// The 3D view with block textures on: what the window tests of block looks start from.
inline FirstFrame textured_3d() { return FirstFrame{.block_textures = true, .front_tab = app::Tab::View3D}; }

// The named control whose label starts with `label` and which lies inside `area`: a palette
// button inside its view, not the Tools tab's button of the same tool.
inline std::optional<app::widgets::NamedControl> named_inside(std::string_view label,
                                                              const app::widgets::NamedControl& area) {
  for (const app::widgets::NamedControl& c : app::widgets::named_controls()) {
    if (c.label.rfind(label, 0) == 0 && c.min.x >= area.min.x && c.max.x <= area.max.x && c.min.y >= area.min.y &&
        c.max.y <= area.max.y) {
      return c;
    }
  }
  return std::nullopt;
}

// The centre of a control.
inline ImVec2 centre(const app::widgets::NamedControl& c) {
  return ImVec2((c.min.x + c.max.x) * 0.5f, (c.min.y + c.max.y) * 0.5f);
}

// The control named `label` on the row of the control named `row` (a list row's icon).
inline std::optional<app::widgets::NamedControl> on_row(std::string_view label, std::string_view row) {
  const std::optional<app::widgets::NamedControl> r = app::widgets::find_named(row);
  if (!r) return std::nullopt;
  const float y = centre(*r).y;
  for (const app::widgets::NamedControl& c : app::widgets::named_controls()) {
    if (c.label == label && c.min.y <= y && y <= c.max.y) return c;
  }
  return std::nullopt;
}

// The map cell under a point of the 2D view `view` (its named control), clamped at zero.
inline std::array<uint64_t, 2> view2d_cell(const app::QuarrendApp& a, const app::widgets::NamedControl& view,
                                           ImVec2 p) {
  const auto at = app::view2d::geometry(view.min, view.max, a.project->width, a.project->depth, a.map2d.zoom,
                                        a.map2d.pan)
                      .transform()
                      .cell_at(p.x, p.y);
  return {static_cast<uint64_t>(std::max(at[0], 0.0f)), static_cast<uint64_t>(std::max(at[1], 0.0f))};
}

// Every cell's surface material, in cell order: what a whole-map edit is read back by.
inline std::vector<uint8_t> surfaces(const core::TerrainProject& p) {
  std::vector<uint8_t> out(p.cells());
  for (uint64_t c = 0; c < p.cells(); ++c) out[c] = p.surface_at(c);
  return out;
}

class WindowSteps {
 public:
  // `window` answers the window once the loop runs; steps are queued now and sent later.
  WindowSteps(Script& script, std::function<GLFWwindow*()> window) : script_(script), window_(std::move(window)) {}

  // Pointer to the point `at` answers when the step starts, press, release (X button 1 is the
  // primary one, 3 the secondary).
  void click(std::function<ImVec2()> at, unsigned int button = 1) {
    auto p = std::make_shared<ImVec2>();
    auto w = window_;
    script_.then([=] { *p = at(); move_pointer(w(), p->x, p->y); return true; });
    script_.wait(2);
    script_.then([=] { send_button(w(), true, p->x, p->y, button); return true; });
    script_.wait(2);
    script_.then([=] { send_button(w(), false, p->x, p->y, button); return true; });
    script_.wait(3);
  }
  void click(ImVec2 at) {
    click([at] { return at; });
  }
  // A press at `from`, `moves` moves of `step` each, the release where the last one ended.
  void drag(ImVec2 from, ImVec2 step, int moves) {
    auto w = window_;
    script_.then([=] { move_pointer(w(), from.x, from.y); return true; });
    script_.wait(2);
    script_.then([=] { send_button(w(), true, from.x, from.y); return true; });
    for (int k = 1; k <= moves; ++k) {
      const ImVec2 at(from.x + step.x * static_cast<float>(k), from.y + step.y * static_cast<float>(k));
      script_.then([=] { move_pointer(w(), at.x, at.y); return true; });
    }
    const ImVec2 end(from.x + step.x * static_cast<float>(moves), from.y + step.y * static_cast<float>(moves));
    script_.then([=] { send_button(w(), false, end.x, end.y); return true; });
    script_.wait(3);
  }
  // The keys pressed in order in one frame and released in reverse in the next.
  void chord(std::vector<unsigned long> keys) {
    auto w = window_;
    script_.then([=] {
      for (unsigned long k : keys) send_key(w(), k, true);
      return true;
    });
    script_.then([=] {
      for (auto k = keys.rbegin(); k != keys.rend(); ++k) send_key(w(), *k, false);
      return true;
    });
    script_.wait(2);
  }
  // Each character pressed and released in a frame of its own (letters, digits, '.', space).
  void type(std::string_view text) {
    auto w = window_;
    for (char ch : text) {
      const unsigned long key = ch == ' ' ? XK_space : ch == '.' ? XK_period : static_cast<unsigned long>(ch);
      script_.then([=] {
        send_key(w(), key, true);
        send_key(w(), key, false);
        return true;
      });
    }
    script_.wait(2);
  }
  // Ctrl+Z, each time `more` answers true as it starts, up to `most` times: a click held over
  // slow frames can make several undo steps where a person would make one. A round whose `more`
  // answers false sends nothing and ends in its first frame; one that presses takes eight frames:
  // Ctrl, Z, Z's release and Ctrl's release each in a frame of its own, then four for the undo to
  // land.
  void ctrl_z_while(std::function<bool()> more, int most) {
    auto w = window_;
    for (int k = 0; k < most; ++k) {
      auto frame = std::make_shared<int>(0);
      script_.then([=] {
        switch ((*frame)++) {
          case 0:
            if (!more()) return true;
            send_key(w(), XK_Control_L, true);
            return false;
          case 1: send_key(w(), XK_z, true); return false;
          case 2: send_key(w(), XK_z, false); return false;
          case 3: send_key(w(), XK_Control_L, false); return false;
          default: return *frame >= 8;
        }
      });
    }
  }

 private:
  Script& script_;
  std::function<GLFWwindow*()> window_;
};

}  // namespace quarrend::test
