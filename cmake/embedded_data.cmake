# The files of data/ that the program carries inside itself: the translation tables (core), the
# About and release-note texts and the example scripts (app). Translators and script authors edit
# those files; each table below lists them in the order the program presents them.
include(${CMAKE_CURRENT_LIST_DIR}/embed_files.cmake)

set(QUARREND_DATA_DIR ${PROJECT_SOURCE_DIR}/data)

# English first: it is the fall-back for keys another table lacks.
quarrend_embed_files(quarrend_core
  OUTPUT core/platform/localization_tables.cpp
  INCLUDE core/platform/localization_tables.hpp
  VARIABLE quarrend::core::localization::kBuiltinTables
  TYPE BuiltinTable
  KEY STEM
  FILES
    ${QUARREND_DATA_DIR}/translations/en.toml
    ${QUARREND_DATA_DIR}/translations/fr.toml
    ${QUARREND_DATA_DIR}/translations/es.toml
    ${QUARREND_DATA_DIR}/translations/de.toml)

quarrend_embed_files(quarrend_app
  OUTPUT app/kit/startup/bundled_about.cpp
  INCLUDE app/kit/startup/bundled_files.hpp
  VARIABLE quarrend::app::startup::BUNDLED_ABOUT
  TYPE BundledFile
  KEY NAME
  FILES
    ${QUARREND_DATA_DIR}/about/en.md
    ${QUARREND_DATA_DIR}/about/fr.md)

quarrend_embed_files(quarrend_app
  OUTPUT app/kit/startup/bundled_changelogs.cpp
  INCLUDE app/kit/startup/bundled_files.hpp
  VARIABLE quarrend::app::startup::BUNDLED_CHANGELOGS
  TYPE BundledFile
  KEY NAME
  FILES
    ${QUARREND_DATA_DIR}/changelog/de.md
    ${QUARREND_DATA_DIR}/changelog/en.md
    ${QUARREND_DATA_DIR}/changelog/es.md
    ${QUARREND_DATA_DIR}/changelog/fr.md)

# The scripts, their order and which of them seed the data folder come from the folder's list.
quarrend_read_script_list(${QUARREND_DATA_DIR}/scripts/examples.txt script_files script_installed)
quarrend_embed_files(quarrend_app
  OUTPUT app/kit/startup/example_scripts.cpp
  INCLUDE app/kit/startup/bundled_files.hpp
  VARIABLE quarrend::app::startup::EXAMPLE_SCRIPTS
  TYPE ExampleScript
  KEY NAME
  FILES ${script_files}
  EXTRA ${script_installed})

# The GLSL texts of the renderer's shader modules.
quarrend_embed_files(quarrend_gpu
  OUTPUT render/gpu/shader_sources.cpp
  INCLUDE render/gpu/shader_sources.hpp
  VARIABLE quarrend::render::gpu::SHADER_SOURCES
  TYPE ShaderSource
  KEY NAME
  FILES
    ${QUARREND_DATA_DIR}/shaders/terrain.glsl
    ${QUARREND_DATA_DIR}/shaders/graph_capture.glsl
    ${QUARREND_DATA_DIR}/shaders/billboard.glsl
    ${QUARREND_DATA_DIR}/shaders/block_model.glsl
    ${QUARREND_DATA_DIR}/shaders/preview_sky.glsl
    ${QUARREND_DATA_DIR}/shaders/billboard_snapshot.glsl
    ${QUARREND_DATA_DIR}/shaders/mesh_preview.glsl)

# The built-in brush pictures, in the order the brush groups list them.
quarrend_embed_files(quarrend_core
  OUTPUT io/brushes/builtin_brushes.cpp
  INCLUDE io/brushes/builtin_brushes.hpp
  VARIABLE quarrend::io::brushes::kBuiltinBrushImages
  TYPE BuiltinBrushImage
  KEY STEM
  FILES
    ${QUARREND_DATA_DIR}/brushes/Soft_circle.png
    ${QUARREND_DATA_DIR}/brushes/Hard_circle.png
    ${QUARREND_DATA_DIR}/brushes/Soft_square.png
    ${QUARREND_DATA_DIR}/brushes/Hard_square.png
    ${QUARREND_DATA_DIR}/brushes/Noisy_circle.png
    ${QUARREND_DATA_DIR}/brushes/Eroded_circle.png)

# The view bar's icons: white drawings tinted when drawn.
quarrend_embed_files(quarrend_app
  OUTPUT app/kit/view_kit/view_icons_data.cpp
  INCLUDE app/kit/view_kit/view_icons.hpp
  VARIABLE quarrend::app::view_icons::ICON_FILES
  TYPE IconFile
  KEY NAME
  FILES
    ${QUARREND_DATA_DIR}/icons/tools.svg
    ${QUARREND_DATA_DIR}/icons/quality.svg
    ${QUARREND_DATA_DIR}/icons/grid.svg
    ${QUARREND_DATA_DIR}/icons/contour.svg
    ${QUARREND_DATA_DIR}/icons/overlay.svg
    ${QUARREND_DATA_DIR}/icons/axes.svg
    ${QUARREND_DATA_DIR}/icons/sun.svg
    ${QUARREND_DATA_DIR}/icons/compass.svg
    ${QUARREND_DATA_DIR}/icons/viewpoints.svg
    ${QUARREND_DATA_DIR}/icons/speed.svg
    ${QUARREND_DATA_DIR}/icons/fov.svg
    ${QUARREND_DATA_DIR}/icons/steve.svg
    ${QUARREND_DATA_DIR}/icons/steve_inv.svg
    ${QUARREND_DATA_DIR}/icons/center.svg)

# The tool palettes' icons, white drawings tinted when drawn (center.svg and overlay.svg come
# from the view bar's list).
quarrend_embed_files(quarrend_app
  OUTPUT app/map_tools/tools/tool_icons_data.cpp
  INCLUDE app/map_tools/tools/tool_icons.hpp
  VARIABLE quarrend::app::tools_panel::TOOL_ICON_FILES
  TYPE view_icons::IconFile
  KEY NAME
  FILES
    ${QUARREND_DATA_DIR}/icons/hand.svg
    ${QUARREND_DATA_DIR}/icons/raise.svg
    ${QUARREND_DATA_DIR}/icons/smooth.svg
    ${QUARREND_DATA_DIR}/icons/flatten.svg
    ${QUARREND_DATA_DIR}/icons/erosion.svg
    ${QUARREND_DATA_DIR}/icons/paint.svg
    ${QUARREND_DATA_DIR}/icons/spray.svg
    ${QUARREND_DATA_DIR}/icons/eraser.svg
    ${QUARREND_DATA_DIR}/icons/eyedropper.svg
    ${QUARREND_DATA_DIR}/icons/floodfill.svg
    ${QUARREND_DATA_DIR}/icons/sponge.svg
    ${QUARREND_DATA_DIR}/icons/global.svg
    ${QUARREND_DATA_DIR}/icons/ruler.svg
    ${QUARREND_DATA_DIR}/icons/random.svg
    ${QUARREND_DATA_DIR}/icons/symmetry.svg
    ${QUARREND_DATA_DIR}/icons/select.svg
    ${QUARREND_DATA_DIR}/icons/river.svg
    ${QUARREND_DATA_DIR}/icons/curve.svg
    ${QUARREND_DATA_DIR}/icons/place_object.svg
    ${QUARREND_DATA_DIR}/icons/annotation.svg)

# Pictures the views draw: the spawn marker's head (our own 16 × 16 pixel art).
quarrend_embed_files(quarrend_app
  OUTPUT app/views/view_textures_data.cpp
  INCLUDE app/views/view_textures.hpp
  VARIABLE quarrend::app::view_textures::TEXTURE_FILES
  TYPE TextureFile
  KEY NAME
  FILES
    ${QUARREND_DATA_DIR}/textures/steve.png)

# The widget kit's own icons, white drawings tinted when drawn (paint.svg is also a tool's icon).
quarrend_embed_files(quarrend_app
  OUTPUT app/kit/widgets/kit_icons_data.cpp
  INCLUDE app/kit/widgets/kit_icons.hpp
  VARIABLE quarrend::app::widgets::KIT_ICON_FILES
  TYPE KitIconFile
  KEY NAME
  FILES
    ${QUARREND_DATA_DIR}/icons/paint.svg
    ${QUARREND_DATA_DIR}/icons/convert.svg
    ${QUARREND_DATA_DIR}/icons/settings.svg)

# The block widgets' icons: the delete cross of list rows (the Layers tab's drawing) and the
# palette grid, white drawings tinted when drawn (grid.svg is also a view bar icon).
quarrend_embed_files(quarrend_app
  OUTPUT app/kit/block_widgets/block_icons_data.cpp
  INCLUDE app/kit/block_widgets/block_icons.hpp
  VARIABLE quarrend::app::block_widgets::BLOCK_ICON_FILES
  TYPE widgets::KitIconFile
  KEY NAME
  FILES
    ${QUARREND_DATA_DIR}/icons/delete.svg
    ${QUARREND_DATA_DIR}/icons/grid.svg)

# The posterize window's icons: the seed die and the eyedropper of a colour row, white drawings
# tinted when drawn.
quarrend_embed_files(quarrend_app
  OUTPUT app/windows/posterize/posterize_icons_data.cpp
  INCLUDE app/windows/posterize/posterize_window.hpp
  VARIABLE quarrend::app::posterize::POSTER_ICON_FILES
  TYPE widgets::KitIconFile
  KEY NAME
  FILES
    ${QUARREND_DATA_DIR}/icons/random.svg
    ${QUARREND_DATA_DIR}/icons/eyedropper.svg)

# The built-in block source: records and shapes of the namespace "minecraft" and one texture per
# file, all written by tools/block_data/generate.js. Textures are found by their file name.
quarrend_embed_files(quarrend_core
  OUTPUT io/block_sources/builtin_block_data.cpp
  INCLUDE io/block_sources/builtin_blocks.hpp
  VARIABLE quarrend::io::block_sources::BUNDLED_MINECRAFT_DATA
  TYPE BuiltinBlockFile
  KEY NAME
  FILES
    ${QUARREND_DATA_DIR}/blocks/minecraft.json
    ${QUARREND_DATA_DIR}/blocks/shapes.json)

file(GLOB QUARREND_BLOCK_TEXTURES CONFIGURE_DEPENDS ${QUARREND_DATA_DIR}/blocks/textures/*.png)
quarrend_embed_files(quarrend_core
  OUTPUT io/block_sources/builtin_block_textures.cpp
  INCLUDE io/block_sources/builtin_blocks.hpp
  VARIABLE quarrend::io::block_sources::BUNDLED_MINECRAFT_TEXTURES
  TYPE BuiltinBlockFile
  KEY NAME
  FILES ${QUARREND_BLOCK_TEXTURES})

# The Layers tab's icons: the visible and solo flags, the library, edit and delete buttons, the
# context menu's entries, the category filter, the view switches and the layers library's
# add-to-project tick, white drawings tinted when drawn (the crossing line and the solo disc keep
# their colours under the tint).
quarrend_embed_files(quarrend_app
  OUTPUT app/kit/widgets/layer_icons_data.cpp
  INCLUDE app/kit/widgets/layer_icons.hpp
  VARIABLE quarrend::app::layers::LAYER_ICON_FILES
  TYPE widgets::KitIconFile
  KEY NAME
  FILES
    ${QUARREND_DATA_DIR}/icons/eye_visible.svg
    ${QUARREND_DATA_DIR}/icons/eye_hidden.svg
    ${QUARREND_DATA_DIR}/icons/solo_active.svg
    ${QUARREND_DATA_DIR}/icons/solo_inactive.svg
    ${QUARREND_DATA_DIR}/icons/library.svg
    ${QUARREND_DATA_DIR}/icons/edit.svg
    ${QUARREND_DATA_DIR}/icons/delete.svg
    ${QUARREND_DATA_DIR}/icons/copy.svg
    ${QUARREND_DATA_DIR}/icons/clipboard_export.svg
    ${QUARREND_DATA_DIR}/icons/layer_eraser.svg
    ${QUARREND_DATA_DIR}/icons/filter.svg
    ${QUARREND_DATA_DIR}/icons/view_grid.svg
    ${QUARREND_DATA_DIR}/icons/view_list.svg
    ${QUARREND_DATA_DIR}/icons/apply.svg)

# The small action icons of the Brushes and Tool constraints tabs: white drawings tinted when drawn.
quarrend_embed_files(quarrend_app
  OUTPUT app/panels/constraints_panel/panel_icons_data.cpp
  INCLUDE app/panels/constraints_panel/panel_icons.hpp
  VARIABLE quarrend::app::constraints_panel::PANEL_ICON_FILES
  TYPE widgets::KitIconFile
  KEY NAME
  FILES
    ${QUARREND_DATA_DIR}/icons/folder.svg
    ${QUARREND_DATA_DIR}/icons/refresh.svg
    ${QUARREND_DATA_DIR}/icons/plus.svg
    ${QUARREND_DATA_DIR}/icons/minus.svg
    ${QUARREND_DATA_DIR}/icons/cross.svg)

# The node editor's icons: fold chevrons, state marks, menu entries, the toolbar's buttons and the
# body rows' die (a three-spot face of its own) and steps,
# white drawings tinted when drawn (the solo mark keeps its own colour).
quarrend_embed_files(quarrend_app
  OUTPUT app/panels/nodes_panel/node_icons_data.cpp
  INCLUDE app/panels/nodes_panel/drawing/node_icons.hpp
  VARIABLE quarrend::app::nodes_panel::NODE_ICON_FILES
  TYPE widgets::KitIconFile
  KEY NAME
  FILES
    ${QUARREND_DATA_DIR}/icons/chevron_right.svg
    ${QUARREND_DATA_DIR}/icons/chevron_down.svg
    ${QUARREND_DATA_DIR}/icons/solo_active.svg
    ${QUARREND_DATA_DIR}/icons/solo_inactive.svg
    ${QUARREND_DATA_DIR}/icons/eye_hidden.svg
    ${QUARREND_DATA_DIR}/icons/eye_visible.svg
    ${QUARREND_DATA_DIR}/icons/apply.svg
    ${QUARREND_DATA_DIR}/icons/select.svg
    ${QUARREND_DATA_DIR}/icons/delete.svg
    ${QUARREND_DATA_DIR}/icons/refresh.svg
    ${QUARREND_DATA_DIR}/icons/clipboard_import.svg
    ${QUARREND_DATA_DIR}/icons/clipboard_export.svg
    ${QUARREND_DATA_DIR}/icons/merge.svg
    ${QUARREND_DATA_DIR}/icons/arrange.svg
    ${QUARREND_DATA_DIR}/icons/node_body/random.svg
    ${QUARREND_DATA_DIR}/icons/plus.svg
    ${QUARREND_DATA_DIR}/icons/minus.svg
    ${QUARREND_DATA_DIR}/icons/edit.svg
    ${QUARREND_DATA_DIR}/icons/fit_content.svg
    ${QUARREND_DATA_DIR}/icons/paint.svg
    ${QUARREND_DATA_DIR}/icons/library.svg
    ${QUARREND_DATA_DIR}/icons/folder.svg)

# The schematics library's icons: white drawings tinted when drawn, and the coloured format badges
# of its tiles, drawn as they are.
quarrend_embed_files(quarrend_app
  OUTPUT app/windows/schematic_library/library_icons_data.cpp
  INCLUDE app/windows/schematic_library/library_icons.hpp
  VARIABLE quarrend::app::schematic_library::LIBRARY_ICON_FILES
  TYPE widgets::KitIconFile
  KEY NAME
  FILES
    ${QUARREND_DATA_DIR}/icons/folder.svg
    ${QUARREND_DATA_DIR}/icons/refresh.svg
    ${QUARREND_DATA_DIR}/icons/apply.svg
    ${QUARREND_DATA_DIR}/icons/place_object.svg
    ${QUARREND_DATA_DIR}/icons/edit.svg
    ${QUARREND_DATA_DIR}/icons/delete.svg
    ${QUARREND_DATA_DIR}/icons/extensions/bp.svg
    ${QUARREND_DATA_DIR}/icons/extensions/schem.svg
    ${QUARREND_DATA_DIR}/icons/extensions/litematic.svg)
