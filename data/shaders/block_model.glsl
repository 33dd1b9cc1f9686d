// Block models drawn as real geometry: one instanced mesh per model, textured from a block
// texture array, shaded by face and tinted per instance; plus the sky behind an object preview
// (its text comes first, from preview_sky.glsl, where a preview compiles this file).

layout(std140, binding = 0) uniform VoxelUniforms {
  mat4 mvp;
  mat4 inv_mvp;
  vec4 light;  // xyz: light direction; w: day factor
} vu;

layout(binding = 1) uniform sampler2DArray tex;  // sampled through samp (binding 2)

const uint FLAG_TINT = 1u;
const uint FLAG_SHADE = 2u;
const vec3 STANDARD_TINT = vec3(0.5686, 0.7412, 0.3490);  // an average grass colour

#if defined(ENTRY_vs_main) || defined(ENTRY_fs_main)
layout(location = 0) VARYING vec2 m_uv;
layout(location = 1) flat VARYING uint m_layer;
layout(location = 2) VARYING vec4 m_tint;
layout(location = 3) flat VARYING uint m_tinted;
layout(location = 4) VARYING float m_shade;
#endif

#ifdef ENTRY_vs_main
layout(location = 0) in vec3 pos;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 3) in uint tex_slot;
layout(location = 4) in uint flags;
layout(location = 5) in vec3 ipos;
layout(location = 6) in uint base_layer;
layout(location = 7) in vec4 tint;

void vs_main() {
  gl_Position = vu.mvp * vec4(pos + ipos, 1.0);
  float nl = max(dot(normalize(normal), normalize(vu.light.xyz)), 0.0);
  m_shade = (flags & FLAG_SHADE) != 0u ? 0.85 + 0.25 * nl : 1.0;
  m_layer = base_layer + tex_slot;
  m_tinted = flags & FLAG_TINT;
  m_uv = uv;
  m_tint = tint;
}
#endif

#ifdef ENTRY_fs_main
layout(location = 0) out vec4 out_colour;
void fs_main() {
  vec4 texel = texture(tex, vec3(m_uv, float(m_layer)));
  if (m_tint.w > 1.5) {
    out_colour = vec4(m_tint.rgb, 1.0);  // an origin marker: unshaded, untextured
    return;
  }
  if (texel.a < 0.5) discard;
  vec3 rgb = texel.rgb;
  if (m_tinted != 0u) rgb *= STANDARD_TINT;
  vec3 colour = rgb * m_tint.rgb * m_shade;
  out_colour = vec4(pow(colour, vec3(0.8)) * mix(vec3(0.55, 0.62, 0.85) * 0.35, vec3(1.0), vu.light.w), 1.0);
}
#endif

#ifdef ENTRY_fs_sky
void fs_sky() { out_colour = preview_sky(vu.inv_mvp, vu.light.xyz); }
#endif
