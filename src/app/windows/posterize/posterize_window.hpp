// The posterize window: opening a picture into the dialog state (posterize_dialog.hpp), the
// window drawn every frame while the state exists, the confirmation before unapplied work is
// dropped, and the apply step that adds the used pending materials to the project and paints the
// map's surface from the picture as one undo step.
//
//   open_picture(ctx, slot, path)        decode by content; "status.image_loaded" or "status.image_error"
//   draw_window(slot, deps)              the window, the confirmation, the apply on "Apply to map"
//   apply(dialog, deps)                  the apply step alone
//
// An apply that cannot run keeps the window and the user's work: a project a background job holds
// or a running colour-map export changes nothing and says "status.project_busy"; a map whose
// picture and undo copy do not fit in memory opens the low-memory message. A tile the surface
// rewrite cannot load ends with "status.undo_incomplete" instead of "status.posterize_applied".
//
// UI thread only; the surface rewrite runs on the data-parallel pool inside the apply.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "app/kit/block_widgets/id_edit.hpp"
#include "app/windows/posterize/posterize_dialog.hpp"
#include "app/kit/shell/app_context.hpp"
#include "app/kit/widgets/kit_icons.hpp"
#include "core/result.hpp"
#include "render/terrain/layer_visibility.hpp"

namespace quarrend::render {
struct TerrainRenderer;
}

namespace quarrend::app::posterize {

// The window's two icons (random.svg, eyedropper.svg), built in.
extern const std::span<const widgets::KitIconFile> POSTER_ICON_FILES;

// The picture decoded by its content, with whether its file holds 16-bit channels.
[[nodiscard]] Result<PosterPicture> load_picture(const std::filesystem::path& path);

// Decodes the picture into a new dialog in `slot` (an open one's colour count kept, else 4) and
// says "status.image_loaded"; on failure says "status.image_error" and leaves the slot as it was.
void open_picture(AppContext& ctx, std::optional<PosterizeDialog>& slot, const std::filesystem::path& path);

// What the apply changes besides the project.
struct ApplyDeps {
  AppContext& ctx;
  render::TerrainRenderer& renderer;
  render::LayerGroupState& material_flags;  // the Layers panel's per-material flags
};

enum class ApplyOutcome : uint8_t { Applied, Busy, NoMemory };

// The apply step; Applied means the window closes.
ApplyOutcome apply(const PosterizeDialog& dialog, ApplyDeps deps);

// The per-cell rule: the surface byte of a cell whose sampled colour is `color`, given each
// group's painted material (none: the cell keeps `surface`).
uint8_t apply_posterize_inner(const PosterColor& color, std::span<const ColorGroup> groups,
                              std::span<const std::optional<uint8_t>> paint, uint8_t surface);

// The window's actions, also run by the tests. "+ New" and a suggestion tile say
// "status.layer_limit" when no material can be added.
void press_new_material(AppContext& ctx, PosterizeDialog& dialog, size_t row);
void press_suggestion(AppContext& ctx, PosterizeDialog& dialog, size_t row, const std::string& id);
// "Apply to map": the apply, then the dialog closed unless the apply could not run.
void press_apply(std::optional<PosterizeDialog>& slot, ApplyDeps deps, std::vector<std::string>& retired_textures);
// The close box or "Close": closes at once without assignments, else asks.
void request_close(std::optional<PosterizeDialog>& slot, std::vector<std::string>& retired_textures);
// The dialog gone, its textures' names moved to `retired_textures`.
void close_dialog(std::optional<PosterizeDialog>& slot, std::vector<std::string>& retired_textures);

struct WindowDeps {
  AppContext& ctx;
  render::TerrainRenderer& renderer;
  render::LayerGroupState& material_flags;
  render::UiTextureStore* textures = nullptr;
  block_widgets::BlockThumbs thumbs;
  // Where the names of a closed dialog's textures go, released at the start of the next frame.
  std::vector<std::string>& retired_textures;
  // Nanoseconds since the Unix epoch for the dice (0 when the clock reads earlier).
  uint64_t nanos_since_epoch = 0;
  // Where the dialog takes its block ids and colour table on its first frame (none: no block).
  render::BlockProvider* blocks = nullptr;
};

// The window and its confirmation while `slot` holds a dialog; closes it (moving its textures to
// `retired_textures`) on Close, the close box without assignments, "Close without applying" or a
// successful apply.
void draw_window(std::optional<PosterizeDialog>& slot, WindowDeps deps);

}  // namespace quarrend::app::posterize
