// The sky behind the orbit and mesh previews: one triangle over the whole target at the far plane,
// coloured along each pixel's ray from the horizon to the zenith, hazy below the horizon, with the
// sun's glow and disc towards the light. Prepended to the previews' own shader text, whose fs_sky
// passes its uniforms to preview_sky.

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
vec4 preview_sky(mat4 inv_mvp, vec3 light) {
  vec4 near = inv_mvp * vec4(s_ndc, 0.0, 1.0);
  vec4 far = inv_mvp * vec4(s_ndc, 1.0, 1.0);
  vec3 ray = normalize(far.xyz / far.w - near.xyz / near.w);
  vec3 colour = mix(vec3(0.753, 0.847, 1.0), vec3(0.471, 0.655, 1.0), pow(clamp(ray.y, 0.0, 1.0), 0.45));
  colour = mix(colour, vec3(0.58, 0.64, 0.72), clamp(-3.0 * ray.y, 0.0, 1.0));
  float angle = acos(clamp(dot(ray, normalize(light)), -1.0, 1.0));
  float glow = (1.0 - smoothstep(0.0, 0.32, angle)) * 0.35;
  float disc = 1.0 - smoothstep(0.030, 0.045, angle);
  colour += vec3(1.0, 0.96, 0.86) * glow;
  colour = mix(colour, vec3(1.0, 0.96, 0.86), disc);
  return vec4(colour, 1.0);
}
#endif
