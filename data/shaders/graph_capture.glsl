// The graph image's tiles: the GUI's own vertex format drawn as its renderer draws it, positions
// mapped from drawing units to the tile, texture times vertex colour, blended over what is below.
layout(std140, binding = 0) uniform Tile {
  vec4 map;  // xy: scale, zw: offset, from drawing units to clip space
} tile;
layout(binding = 1) uniform sampler2D atlas;

#if defined(ENTRY_vs_gui) || defined(ENTRY_fs_gui)
layout(location = 0) VARYING vec2 v_uv;
layout(location = 1) VARYING vec4 v_color;
#endif

#ifdef ENTRY_vs_gui
layout(location = 0) in vec2 pos;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
void vs_gui() {
  v_uv = uv;
  v_color = color;
  gl_Position = vec4(pos * tile.map.xy + tile.map.zw, 0.0, 1.0);
}
#endif

#ifdef ENTRY_fs_gui
layout(location = 0) out vec4 frag;
void fs_gui() { frag = v_color * texture(atlas, v_uv); }
#endif
