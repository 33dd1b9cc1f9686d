// Billboards: camera-facing (or flat, top-down) quads textured with an object's thumbnails, the
// view picked from the camera's azimuth and elevation. A template: BB_RINGS_VAL and
// BB_PER_RING_VAL are replaced by the ring and per-ring view counts before compiling.

layout(std140, binding = 0) uniform BbUniforms {
  mat4 mvp;
  vec4 right;    // camera right in world space
  vec4 up;       // camera up
  vec4 params;   // x: flat top-down mode (1) or camera-facing (0); yzw: light tint
  vec4 cam_pos;  // w: images per thumbnail array
} bb;

// The thumbnails split over up to eight arrays, image i in array i / (images per array); a set
// with fewer arrays binds its first in the others' places.
layout(binding = 1) uniform sampler2DArray thumbs;  // sampled through samp (binding 2)
layout(binding = 3) uniform sampler2DArray thumbs1;
layout(binding = 4) uniform sampler2DArray thumbs2;
layout(binding = 5) uniform sampler2DArray thumbs3;
layout(binding = 6) uniform sampler2DArray thumbs4;
layout(binding = 7) uniform sampler2DArray thumbs5;
layout(binding = 8) uniform sampler2DArray thumbs6;
layout(binding = 9) uniform sampler2DArray thumbs7;

const uint BB_RINGS_U = BB_RINGS_VALu;
const uint BB_PER_RING_U = BB_PER_RING_VALu;
const float HALF_PI = 1.57079633;
const float TWO_PI = 6.28318531;

#if defined(ENTRY_vs_billboard) || defined(ENTRY_fs_billboard)
layout(location = 0) VARYING vec2 b_uv;
layout(location = 1) flat VARYING uint b_layer;  // within the array
layout(location = 2) flat VARYING uint b_array;
#endif

#ifdef ENTRY_vs_billboard
layout(location = 0) in vec3 anchor;
layout(location = 1) in uint layer;  // bit 30: a fixed sprite standing on its anchor
layout(location = 2) in vec2 size;

void vs_billboard() {
  const vec2 corners[4] = vec2[4](vec2(-0.5, 0.0), vec2(0.5, 0.0), vec2(-0.5, 1.0), vec2(0.5, 1.0));
  vec2 corner = corners[gl_VertexID % 4];
  bool pinned = (layer & 0x40000000u) != 0u;
  uint base = layer & 0x3FFFFFFFu;
  bool top_down = bb.params.x >= 0.5;
  float cy = (top_down || !pinned) ? corner.y - 0.5 : corner.y;
  vec3 world = anchor + bb.right.xyz * (corner.x * size.x) + bb.up.xyz * (cy * size.y);
  gl_Position = bb.mvp * vec4(world, 1.0);
  b_uv = vec2(corner.x + 0.5, 1.0 - corner.y);
  uint view = 0u;
  if (!top_down && !pinned) {
    vec3 to_camera = bb.cam_pos.xyz - anchor;
    float hd = length(to_camera.xz);
    float dy = to_camera.y;
    if (hd > 0.0001 || abs(dy) > 0.0001) {
      float azimuth = atan(to_camera.z, to_camera.x);
      if (azimuth < 0.0) azimuth += TWO_PI;
      uint az = uint(roundEven(azimuth * float(BB_PER_RING_U) / TWO_PI)) % BB_PER_RING_U;
      float elevation = clamp(atan(dy, hd), 0.0, HALF_PI);
      uint ring = min(uint(floor(elevation / HALF_PI * float(BB_RINGS_U))), BB_RINGS_U - 1u);
      view = ring * BB_PER_RING_U + az;
    }
  }
  uint image = base + view;
  uint per = uint(max(bb.cam_pos.w, 1.0));
  b_array = min(image / per, 7u);
  b_layer = image - b_array * per;
}
#endif

#ifdef ENTRY_fs_billboard
layout(location = 0) out vec4 out_colour;
void fs_billboard() {
  // One level: sampled at level 0, so no derivatives are needed inside the branches.
  vec3 at = vec3(b_uv, float(b_layer));
  vec4 texel;
  if (b_array == 0u) texel = textureLod(thumbs, at, 0.0);
  else if (b_array == 1u) texel = textureLod(thumbs1, at, 0.0);
  else if (b_array == 2u) texel = textureLod(thumbs2, at, 0.0);
  else if (b_array == 3u) texel = textureLod(thumbs3, at, 0.0);
  else if (b_array == 4u) texel = textureLod(thumbs4, at, 0.0);
  else if (b_array == 5u) texel = textureLod(thumbs5, at, 0.0);
  else if (b_array == 6u) texel = textureLod(thumbs6, at, 0.0);
  else texel = textureLod(thumbs7, at, 0.0);
  if (texel.a < 0.5) discard;
  out_colour = vec4(texel.rgb * bb.params.yzw, 1.0);
}
#endif
