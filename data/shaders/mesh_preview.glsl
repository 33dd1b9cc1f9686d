// An imported triangle mesh before voxelizing: vertex colours with two-sided diffuse light, over
// the object preview's sky.

layout(std140, binding = 0) uniform MeshUniforms {
  mat4 mvp;
  mat4 inv_mvp;
  vec4 light;  // xyz: light direction
  vec4 color;  // the default vertex grey; not read
} mu;

#if defined(ENTRY_vs_main) || defined(ENTRY_fs_main)
layout(location = 0) VARYING vec4 m_color;
layout(location = 1) VARYING float m_shade;
#endif

#ifdef ENTRY_vs_main
layout(location = 0) in vec3 pos;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec4 color;

void vs_main() {
  gl_Position = mu.mvp * vec4(pos, 1.0);
  // The absolute cosine lights both sides, whatever the winding of the imported triangles.
  m_shade = 0.55 + 0.45 * abs(dot(normalize(normal), normalize(mu.light.xyz)));
  m_color = color;
}
#endif

#ifdef ENTRY_fs_main
layout(location = 0) out vec4 out_colour;
void fs_main() { out_colour = vec4(pow(m_color.rgb * m_shade, vec3(0.85)), 1.0); }
#endif

#ifdef ENTRY_fs_sky
void fs_sky() { out_colour = preview_sky(mu.inv_mvp, mu.light.xyz); }
#endif
