#include "app/kit/view_kit/view_bar.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "app/kit/settings/options.hpp"
#include "../../views/view_harness.hpp"

namespace quarrend::app {
namespace {

using core::CoverRender;
using core::ObjectRender;

// A view rectangle with its bar (and read-out) drawn in the harness window.
struct BarHarness : test::ViewHarness {
  explicit BarHarness(ViewKind kind) {
    draw = [this, kind] { f.app->draw_view_bar(view_min, view_max, kind); };
  }
  void use_project(uint64_t w, uint64_t d, float height) {
    auto made = core::TerrainProject::new_flat(w, d);
    ASSERT_TRUE(made);
    auto p = std::make_shared<core::TerrainProject>(std::move(made).value());
    for (uint64_t i = 0; i < w * d; ++i) p->set_height_at(i, height);
    f.app->adopt_new_project(p);
  }
};

std::vector<std::string> bar_labels(const test::ViewHarness& h) {
  std::vector<std::string> out;
  for (const widgets::NamedControl& c : widgets::named_controls()) {
    if (c.max.x - c.min.x == 28.0f && c.max.y - c.min.y == 28.0f) out.push_back(c.label);
  }
  (void)h;
  return out;
}

TEST(ViewKind, TextForms) {
  for (auto [kind, text] : {std::pair{ViewKind::TwoD, "2d"}, {ViewKind::ThreeD, "3d"}, {ViewKind::Fov, "fov"}}) {
    EXPECT_EQ(view_kind_text(kind), text);
    EXPECT_EQ(view_kind_from_text(text), kind);
  }
  EXPECT_EQ(view_kind_from_text("2D"), std::nullopt);
}

TEST(ViewBar, EachViewHasItsButtonsInOrder) {
  struct Case {
    ViewKind kind;
    std::vector<std::string> labels;
  };
  const Case cases[] = {
      {ViewKind::TwoD,
       {"Show tools panel", "Graphics settings", "Grid size", "Contour lines gap", "Show image overlays", "Show X/Z axes",
        "Sun position", "Show spawn point", "Recenter view on map"}},
      {ViewKind::ThreeD,
       {"Show tools panel", "Graphics settings", "Show X/Z axes", "Sun position", "Compass", "Show spawn point",
        "Recenter view on map"}},
      {ViewKind::Fov,
       {"Graphics settings", "Show X/Z axes", "Sun position", "Compass", "Saved view points", "Move speed slider",
        "Field of view slider", "Show spawn point", "Recenter view on map"}},
  };
  for (const Case& c : cases) {
    BarHarness h(c.kind);
    h.frame();
    EXPECT_EQ(bar_labels(h), c.labels) << view_kind_text(c.kind);
    // The column: 28-point buttons 2 points apart, 6 points inside a bar whose left edge is 44
    // points left of the view's right edge and whose top is 8 points below its top.
    const auto first = h.find(c.labels.front());
    const auto second = h.find(c.labels[1]);
    ASSERT_TRUE(first && second);
    EXPECT_FLOAT_EQ(first->min.x, h.view_max.x - 44.0f + 6.0f);
    EXPECT_FLOAT_EQ(first->min.y, h.view_min.y + 8.0f + 6.0f);
    EXPECT_FLOAT_EQ(second->min.y - first->max.y, 2.0f);
  }
}

TEST(ViewBar, PrimaryClicksToggleAndMarkTheOptionsSecondaryClicksDoNothing) {
  struct Case {
    ViewKind kind;
    const char* label;
    bool Options::*field;
  };
  const Case cases[] = {{ViewKind::TwoD, "Show tools panel", &Options::show_tools_overlay},
                        {ViewKind::TwoD, "Show image overlays", &Options::show_image_overlays},
                        {ViewKind::ThreeD, "Compass", &Options::show_compass},
                        {ViewKind::Fov, "Field of view slider", &Options::show_fov_slider},
                        {ViewKind::Fov, "Show spawn point", &Options::show_spawn}};
  for (const Case& c : cases) {
    BarHarness h(c.kind);
    Options& o = h.f.app->options;
    const bool before = o.*c.field;
    ASSERT_TRUE(h.click(c.label, 1));
    EXPECT_EQ(o.*c.field, before) << c.label;
    EXPECT_FALSE(h.f.app->options_dirty) << c.label;
    ASSERT_TRUE(h.click(c.label, 0));
    EXPECT_EQ(o.*c.field, !before) << c.label;
    EXPECT_TRUE(h.f.app->options_dirty) << c.label;
  }
}

TEST(ViewBar, SpawnFaceInvertsWhenTheIconIsDarkerThanItsBackground) {
  struct Case {
    theme::Variant variant;
    bool selected, hovered, inverted;
  };
  const Case cases[] = {{theme::Variant::Dark, true, false, true},   {theme::Variant::Dark, false, false, false},
                        {theme::Variant::Dark, false, true, false},  {theme::Variant::Light, false, false, true},
                        {theme::Variant::Light, true, false, false}, {theme::Variant::Light, false, true, true}};
  for (const Case& c : cases) {
    const theme::ThemeTokens t = theme::tokens_for(c.variant);
    const view_bar::ButtonLook look = view_bar::button_look(t, c.selected, c.hovered, true);
    EXPECT_EQ(look.second_icon, c.inverted) << int(c.variant) << c.selected << c.hovered;
    EXPECT_FALSE(view_bar::button_look(t, c.selected, c.hovered, false).second_icon);
    EXPECT_EQ(look.tint, c.selected ? t.on_accent : c.hovered ? t.text : t.text_muted);
    EXPECT_EQ(look.fill.has_value(), c.selected || c.hovered);
  }
}

TEST(ViewBar, FadedColoursScaleThePremultipliedChannels) {
  EXPECT_EQ(view_bar::faded({20, 25, 32, 255}, 0.75f), (theme::Color32{20, 25, 32, 191}));
  // 0.82: premultiplied (16, 21, 26, 209), which reads back as (20, 26, 32) with straight alpha.
  EXPECT_EQ(view_bar::faded({20, 25, 32, 255}, 0.82f), (theme::Color32{20, 26, 32, 209}));
  EXPECT_EQ(view_bar::faded({200, 100, 0, 0}, 0.75f), (theme::Color32{0, 0, 0, 0}));
  EXPECT_NEAR(view_bar::luminance({255, 255, 255, 255}), 255.0f, 1e-3);
}

TEST(ViewBar, RecenterFramesTheViewAndNeverMarksTheOptions) {
  {
    BarHarness h(ViewKind::TwoD);
    h.f.app->map2d.zoom = 8.0f;
    h.f.app->map2d.pan = {30.0f, -4.0f};
    ASSERT_TRUE(h.click("Recenter view on map"));
    EXPECT_EQ(h.f.app->map2d.zoom, 1.0f);
    EXPECT_EQ(h.f.app->map2d.pan, (std::array<float, 2>{0.0f, 0.0f}));
    EXPECT_FALSE(h.f.app->options_dirty);
  }
  {
    BarHarness h(ViewKind::ThreeD);
    h.use_project(300, 100, 64.0f);
    h.f.app->orbit_camera.yaw = 2.0f;
    ASSERT_TRUE(h.click("Recenter view on map"));
    EXPECT_FLOAT_EQ(h.f.app->orbit_camera.yaw, 0.7853982f);
    EXPECT_FLOAT_EQ(h.f.app->orbit_camera.pitch, 0.6f);
    EXPECT_FLOAT_EQ(h.f.app->orbit_camera.distance, 420.0f);
    EXPECT_EQ(h.f.app->orbit_camera.target, (render::Vec3{150.0f, 62.0f, 50.0f}));
    EXPECT_FALSE(h.f.app->options_dirty);
  }
  struct Case {
    uint64_t w, d;
    float height;
    render::Vec3 eye;
  };
  const Case cases[] = {{1, 1, 70.2f, {0.5f, 71.62f, 0.5f}},  // a 1 × 1 map samples cell (0, 0)
                        {5, 3, 99.5f, {2.5f, 101.62f, 1.5f}},  // rounded half away from zero
                        {2, 2, 40000.0f, {1.0f, 32767.0f + 1.62f, 1.0f}}};
  for (const Case& c : cases) {
    BarHarness h(ViewKind::Fov);
    h.use_project(c.w, c.d, c.height);
    h.f.app->fp_camera.yaw = 1.0f;
    h.f.app->fp_camera.fov_deg = 55.0f;
    ASSERT_TRUE(h.click("Recenter view on map"));
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(h.f.app->fp_camera.position[i], c.eye[i]) << c.w << " axis " << i;
    EXPECT_EQ(h.f.app->fp_camera.yaw, 0.0f);
    EXPECT_EQ(h.f.app->fp_camera.fov_deg, 55.0f) << "the field of view stays";
    EXPECT_FALSE(h.f.app->options_dirty);
  }
}

// ---- popovers -----------------------------------------------------------------------------------

TEST(ViewBarPopover, OpensOnClickShowsSelectedFromTheNextFrameAndClosesOutsideOrOnEscape) {
  BarHarness h(ViewKind::TwoD);
  EXPECT_FALSE(view_bar::popover_open(ViewKind::TwoD, "sun"));
  ASSERT_TRUE(h.click("Sun position"));
  EXPECT_TRUE(view_bar::popover_open(ViewKind::TwoD, "sun"));
  EXPECT_FALSE(view_bar::popover_open(ViewKind::ThreeD, "sun"));
  h.frame();  // the panel is placed with its size from its second frame
  // The panel sits left of its button, 6 points away, top edges aligned.
  const auto button = h.find("Sun position");
  const auto slider = h.find("sun_time");
  ASSERT_TRUE(button && slider);
  EXPECT_LT(slider->max.x, button->min.x - 6.0f);
  EXPECT_GT(slider->min.y, button->min.y);
  // A click inside the panel keeps it; one outside closes it.
  h.click_at(ImVec2(slider->min.x - 2.0f, slider->min.y - 4.0f));
  EXPECT_TRUE(view_bar::popover_open(ViewKind::TwoD, "sun"));
  h.click_at(ImVec2(h.view_min.x + 20.0f, h.view_max.y - 20.0f));
  h.frame();
  EXPECT_FALSE(view_bar::popover_open(ViewKind::TwoD, "sun"));
  // Escape.
  ASSERT_TRUE(h.click("Grid size"));
  ASSERT_TRUE(view_bar::popover_open(ViewKind::TwoD, "grid"));
  const int esc = h.f.gui.io().KeyMap[ImGuiKey_Escape];
  h.f.gui.io().KeysDown[esc] = true;
  h.frame();
  h.f.gui.io().KeysDown[esc] = false;
  h.frame();
  EXPECT_FALSE(view_bar::popover_open(ViewKind::TwoD, "grid"));
  // The button again closes it.
  ASSERT_TRUE(h.click("Grid size"));
  ASSERT_TRUE(view_bar::popover_open(ViewKind::TwoD, "grid"));
  ASSERT_TRUE(h.click("Grid size"));
  h.frame();
  EXPECT_FALSE(view_bar::popover_open(ViewKind::TwoD, "grid"));
  EXPECT_FALSE(h.f.app->options_dirty) << "opening and closing change nothing";
}

TEST(ViewBarPopover, GridAndContourChoicesWriteEvenWhenAlreadySelected) {
  BarHarness h(ViewKind::TwoD);
  Options& o = h.f.app->options;
  o.grid_step = 128;
  o.show_grid = false;
  ASSERT_TRUE(h.click("Grid size"));
  ASSERT_TRUE(h.click("128"));
  EXPECT_EQ(o.grid_step, 128u);
  EXPECT_TRUE(o.show_grid) << "128 was shown selected and turns the grid on";
  EXPECT_TRUE(h.f.app->options_dirty);
  h.f.app->options_dirty = false;
  ASSERT_TRUE(h.click("128"));
  EXPECT_TRUE(h.f.app->options_dirty) << "the selected choice is written again";
  ASSERT_TRUE(h.click("None"));
  EXPECT_EQ(o.grid_step, 0u);
  EXPECT_FALSE(o.show_grid);

  o.contour_step = 7;
  h.click_at(ImVec2(h.view_min.x + 20.0f, h.view_max.y - 20.0f));  // closes the grid panel first
  ASSERT_TRUE(h.click("Contour lines gap"));
  ASSERT_TRUE(h.click("None"));
  EXPECT_EQ(o.contour_step, 0);
  EXPECT_FALSE(o.show_contours);
  ASSERT_TRUE(h.click("50"));
  EXPECT_EQ(o.contour_step, 50);
  EXPECT_TRUE(o.show_contours);
}

TEST(ViewBarPopover, QualityPanelContentFollowsTheViewAndTheModes) {
  struct Case {
    ViewKind kind;
    ObjectRender objects;
    CoverRender covers;
    bool lod, blocky, billboard, cover_mode, cover_distance;
  };
  const Case cases[] = {
      {ViewKind::TwoD, ObjectRender::Billboard, CoverRender::Model, false, false, false, false, false},
      {ViewKind::ThreeD, ObjectRender::Billboard, CoverRender::Model, true, true, true, true, true},
      {ViewKind::Fov, ObjectRender::Color, CoverRender::Color, true, true, false, true, false},
  };
  for (const Case& c : cases) {
    BarHarness h(c.kind);
    Options& o = h.f.app->options;
    o.object_render = c.objects;
    o.cover_render = c.covers;
    ASSERT_TRUE(h.click("Graphics settings"));
    h.frame();
    const std::string trace = std::string(view_kind_text(c.kind));
    EXPECT_EQ(h.count("Extreme") == 1, c.lod) << trace;
    EXPECT_EQ(h.count("blocky_distance") == 1, c.blocky) << trace;
    EXPECT_EQ(h.count("Render distance billboard") == 1, c.billboard) << trace;
    EXPECT_EQ(h.count("Block models") == 1, c.cover_mode) << trace;
    EXPECT_EQ(h.count("Render distance ground cover") == 1, c.cover_distance) << trace;
    EXPECT_EQ(h.count("Billboards"), 1u) << trace;
    EXPECT_EQ(h.count("Use textures"), 1u) << trace;
  }
}

TEST(ViewBarPopover, ChunkSlidersSnapAtOnceWithoutMarkingTheOptions) {
  BarHarness h(ViewKind::ThreeD);
  Options& o = h.f.app->options;
  o.object_render = ObjectRender::ColorBillboard;
  o.cover_render = CoverRender::Model;
  o.billboard_distance = 100;
  o.cover_distance = 5;
  ASSERT_TRUE(h.click("Graphics settings"));
  EXPECT_EQ(o.billboard_distance, 96.0f);
  EXPECT_EQ(o.cover_distance, 16.0f);
  EXPECT_FALSE(h.f.app->options_dirty);
  ASSERT_TRUE(h.drag("Render distance billboard", 0.5f, 1.5f));
  EXPECT_EQ(o.billboard_distance, 1600.0f);
  EXPECT_TRUE(h.f.app->options_dirty);
  // The LOD and mode rows write and mark.
  h.f.app->options_dirty = false;
  ASSERT_TRUE(h.click("High"));
  EXPECT_EQ(o.lod_quality, core::LodQuality::High);
  ASSERT_TRUE(h.click("Color tint", 0, 1));
  EXPECT_EQ(o.cover_render, CoverRender::Color);
  EXPECT_TRUE(h.f.app->options_dirty);
}

TEST(ViewBarPopover, SunSlidersStayInRangeAndMark) {
  BarHarness h(ViewKind::Fov);
  Options& o = h.f.app->options;
  ASSERT_TRUE(h.click("Sun position"));
  ASSERT_TRUE(h.drag("sun_time", 0.5f, 2.0f));
  EXPECT_EQ(o.sun_time, 23999u);
  ASSERT_TRUE(h.drag("sun_azimuth", 0.5f, 2.0f));
  EXPECT_EQ(o.sun_azimuth, 360.0f);
  EXPECT_TRUE(h.f.app->options_dirty);
}

}  // namespace
}  // namespace quarrend::app
