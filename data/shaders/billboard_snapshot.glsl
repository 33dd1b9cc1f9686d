// Block models drawn offscreen for thumbnails and billboard images: textured, shaded by face,
// cut-out texels dropped so the background stays transparent. No origin colouring, no gamma and
// no day factor: the instance tint is read but not used.

layout(std140, binding = 0) uniform SnapshotUniforms {
  mat4 mvp;
  vec4 light;  // xyz: light direction
} su;

layout(binding = 1) uniform sampler2DArray tex;  // sampled through samp (binding 2)

const uint FLAG_TINT = 1u;
const uint FLAG_SHADE = 2u;
const vec3 STANDARD_TINT = vec3(0.5686, 0.7412, 0.3490);  // an average grass colour

layout(location = 0) VARYING vec2 m_uv;
layout(location = 1) flat VARYING uint m_layer;
layout(location = 2) flat VARYING uint m_tinted;
layout(location = 3) VARYING float m_shade;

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
  gl_Position = su.mvp * vec4(pos + ipos, 1.0);
  float nl = max(dot(normalize(normal), normalize(su.light.xyz)), 0.0);
  m_shade = (flags & FLAG_SHADE) != 0u ? 0.35 + 0.65 * nl : 1.0;
  m_layer = base_layer + tex_slot;
  m_tinted = flags & FLAG_TINT;
  m_uv = uv;
}
#endif

#ifdef ENTRY_fs_main
layout(location = 0) out vec4 out_colour;
void fs_main() {
  vec4 texel = texture(tex, vec3(m_uv, float(m_layer)));
  if (texel.a < 0.5) discard;
  vec3 rgb = texel.rgb;
  if (m_tinted != 0u) rgb *= STANDARD_TINT;
  out_colour = vec4(rgb * m_shade, 1.0);
}
#endif
