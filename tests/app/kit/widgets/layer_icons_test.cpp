#include "app/kit/widgets/layer_icons.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "kit_frame.hpp"

namespace quarrend::app::layers {
namespace {

using widgets::Response;
using widgets::test_kit::centre;
using widgets::test_kit::image_box;
using widgets::test_kit::KitFrame;

// The box the icon's texture was drawn in during the last frame; none when it was not drawn.
std::optional<ImRect> drawn(KitFrame& k, LayerIcon icon) {
  const std::optional<render::UiTexture> tex = k.gui.textures().find(layer_icon_uri(icon));
  if (!tex) return std::nullopt;
  return image_box(reinterpret_cast<ImTextureID>(tex->id));
}

TEST(LayerIcons, EachButtonShowsTheDrawingOfItsStateNamedByItsTooltip) {
  struct Case {
    const char* tooltip;
    Response (*draw)(render::UiTextureStore*, const char*);
    LayerIcon shown;
    std::optional<LayerIcon> hidden;
  };
  const Case cases[] = {
      {"Hide layer", [](render::UiTextureStore* t, const char* tip) { return eye_icon(t, true, tip); },
       LayerIcon::EyeVisible, LayerIcon::EyeHidden},
      {"Show layer", [](render::UiTextureStore* t, const char* tip) { return eye_icon(t, false, tip); },
       LayerIcon::EyeHidden, LayerIcon::EyeVisible},
      {"Solo off", [](render::UiTextureStore* t, const char* tip) { return solo_icon(t, true, tip); },
       LayerIcon::SoloActive, LayerIcon::SoloInactive},
      {"Solo on", [](render::UiTextureStore* t, const char* tip) { return solo_icon(t, false, tip); },
       LayerIcon::SoloInactive, LayerIcon::SoloActive},
      {"Layer library", [](render::UiTextureStore* t, const char* tip) { return library_icon(t, tip); },
       LayerIcon::Library, std::nullopt},
  };
  for (const Case& c : cases) {
    KitFrame k;
    Response r;
    bool clicked = false;
    const auto body = [&] {
      r = c.draw(&k.gui.textures(), c.tooltip);
      clicked |= r.clicked;
    };
    k.frame(body);
    const std::optional<ImRect> box = drawn(k, c.shown);
    ASSERT_TRUE(box.has_value()) << c.tooltip << ": " << layer_icon_file(c.shown) << " rasterizes and is drawn";
    EXPECT_FLOAT_EQ(box->GetWidth(), 12.0f) << c.tooltip << ": the kit's icon button";
    if (c.hidden) {
      EXPECT_FALSE(drawn(k, *c.hidden).has_value()) << c.tooltip;
    }
    const std::optional<widgets::NamedControl> named = widgets::find_named(c.tooltip);
    ASSERT_TRUE(named.has_value()) << c.tooltip;
    EXPECT_EQ(named->min.x, r.min.x) << c.tooltip;
    k.click(body, centre(r.min, r.max));
    EXPECT_TRUE(clicked) << c.tooltip;
  }
}

TEST(LayerIcons, EveryDrawingIsBuiltInAndAMissingStoreLeavesTheButtonWorking) {
  KitFrame k;
  for (LayerIcon icon : {LayerIcon::EyeVisible, LayerIcon::EyeHidden, LayerIcon::SoloActive, LayerIcon::SoloInactive,
                         LayerIcon::Library, LayerIcon::Edit, LayerIcon::Delete, LayerIcon::Copy, LayerIcon::Export,
                         LayerIcon::Eraser, LayerIcon::Filter, LayerIcon::ViewGrid, LayerIcon::ViewList}) {
    EXPECT_TRUE(layer_icon(&k.gui.textures(), icon).has_value()) << layer_icon_file(icon);
    EXPECT_EQ(layer_icon_uri(icon), "bytes://../../assets/icons/" + std::string(layer_icon_file(icon)));
  }
  Response r;
  k.frame([&] { r = eye_icon(nullptr, true, "Hide layer"); });
  EXPECT_FLOAT_EQ(r.max.x - r.min.x, 20.0f);
}

}  // namespace
}  // namespace quarrend::app::layers
