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

#if defined(ENTRY_vs_sky) || defined(ENTRY_fs_sky)
layout(location = 0) VARYING vec2 s_ndc;
#endif

#ifdef ENTRY_vs_sky
void vs_sky() {
  const vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
  vec2 corner = corners[gl_VertexID % 3];
  gl_Position = vec4(corner, 1.0, 1.0);
  s_ndc = corner;
}
#endif

#ifdef ENTRY_fs_sky
layout(location = 0) out vec4 out_colour;
void fs_sky() {
  vec4 near = mu.inv_mvp * vec4(s_ndc, 0.0, 1.0);
  vec4 far = mu.inv_mvp * vec4(s_ndc, 1.0, 1.0);
  vec3 ray = normalize(far.xyz / far.w - near.xyz / near.w);
  vec3 colour = mix(vec3(0.753, 0.847, 1.0), vec3(0.471, 0.655, 1.0), pow(clamp(ray.y, 0.0, 1.0), 0.45));
  colour = mix(colour, vec3(0.58, 0.64, 0.72), clamp(-3.0 * ray.y, 0.0, 1.0));
  float angle = acos(clamp(dot(ray, normalize(mu.light.xyz)), -1.0, 1.0));
  float glow = (1.0 - smoothstep(0.0, 0.32, angle)) * 0.35;
  float disc = 1.0 - smoothstep(0.030, 0.045, angle);
  colour += vec3(1.0, 0.96, 0.86) * glow;
  colour = mix(colour, vec3(1.0, 0.96, 0.86), disc);
  out_colour = vec4(colour, 1.0);
}
#endif
