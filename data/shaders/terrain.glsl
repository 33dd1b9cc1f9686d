// The terrain program: its uniform block, bindings, constants and shared functions, then five
// passes: sky, smooth terrain, blocky terrain, top-down map and water. One text for all ten
// entry points: each stage is compiled with QUARREND_VERTEX or QUARREND_FRAGMENT, VARYING and ENTRY_<name>
// defined, and the entry point renamed to main, so every pass's interface sits in #ifdef blocks.
//
// A draw may leave parts of the program out, each by a define, where the CPU knows they cannot
// change a pixel: a software rasteriser runs both sides of every branch, so a part compiled in
// costs every pixel even where it is off. QUARREND_NO_SELECTION (no selection shown),
// QUARREND_NO_SUBMERSION (the camera is never under a liquid: every view but the first-person
// one), QUARREND_NO_MAP_EDGE (patches that do not reach the map's border), QUARREND_NO_OVERLAY (no
// layer or biome colour shown), QUARREND_NO_TEXTURES (block textures off) and QUARREND_NO_MIXES
// (no material mixes blocks).
//
// The arithmetic is the one the CPU uses (hash, noise, mix choice), so integer steps wrap as
// unsigned 32-bit values, remainders are truncated ones written out (GLSL's % is undefined for
// negatives), rounding is to even, and every texel fetch is clamped into its texture, because an
// out-of-range fetch is undefined here.
//
// Sections: data · fetches and page addressing · plane readers · light and water · material
// colour and mixes · hash and noise · atmosphere · shading and selection · passes.

// ---- data ----

layout(std140, binding = 0) uniform Uniforms {
  mat4 mvp;
  vec4 a;  // width, depth, pages across, page size
  vec4 b;  // global water level, skirt drop, map-pass level, contour step
  vec4 c;  // sun direction, object tint on
  vec4 d;  // block textures on, wall bottom, water visible, selection highlight
  vec4 e;  // camera position, first-person view
  vec4 f;  // lava visible, cover tint on, world floor, dash phase
  vec4 g;  // coarse levels dropped, layers per coarse array (0: one array)
  vec4 palette[256];
  vec4 covers[256];
  vec4 objects[256];
  vec4 biomes[256];
  vec4 resources[256];
  vec4 features[256];
  vec4 combined[256];
  vec4 annotations[256];
  vec4 mat_mix[256];
  vec4 mat_cum[256];
  mat4 inv_mvp;
} u;

layout(binding = 1) uniform isampler2DArray heights;
layout(binding = 2) uniform usampler2DArray surface;
layout(binding = 3) uniform isampler2DArray tile_water;
layout(binding = 4) uniform usampler2DArray overlay;
layout(binding = 5) uniform sampler2DArray block_tex;  // sampled through block_samp (binding 6)
layout(std430, binding = 7) readonly buffer PageTable {
  uint page_table[];
};
layout(binding = 8) uniform isampler2DArray heights_coarse;
layout(binding = 9) uniform usampler2DArray surface_coarse;
layout(binding = 10) uniform usampler2DArray selection;
layout(binding = 11) uniform isampler2DArray tile_water_coarse;
layout(binding = 12) uniform usampler2DArray overlay_coarse;
layout(binding = 13) uniform usampler2DArray selection_coarse;
layout(binding = 14) uniform usampler2DArray fluid;
layout(binding = 15) uniform usampler2DArray fluid_coarse;
// Coarse arrays 1 and 2 of each plane, for grids with more pages than the layer limit; a grid
// within it binds its only array here too.
layout(binding = 16) uniform isampler2DArray heights_coarse1;
layout(binding = 17) uniform isampler2DArray heights_coarse2;
layout(binding = 18) uniform usampler2DArray surface_coarse1;
layout(binding = 19) uniform usampler2DArray surface_coarse2;
layout(binding = 20) uniform isampler2DArray tile_water_coarse1;
layout(binding = 21) uniform isampler2DArray tile_water_coarse2;
layout(binding = 22) uniform usampler2DArray overlay_coarse1;
layout(binding = 23) uniform usampler2DArray overlay_coarse2;
layout(binding = 24) uniform usampler2DArray selection_coarse1;
layout(binding = 25) uniform usampler2DArray selection_coarse2;
layout(binding = 26) uniform usampler2DArray fluid_coarse1;
layout(binding = 27) uniform usampler2DArray fluid_coarse2;

const uint COARSE_LOD = 3u;
const uint PAGE_ABSENT = 0xFFFFFFFFu;
// A page none of whose levels has reached the textures yet: they hold nothing of it.
const uint PAGE_UNLOADED = 0xFFFFFFFEu;
const vec3 MOON_LIGHT = vec3(0.55, 0.62, 0.85);
const float NIGHT_LEVEL = 0.35;
const float PI = 3.14159265;
const float SUN_HALF = 0.0375;
const float NIGHT_DIM = 0.06;
const vec3 SKY_ZENITH = vec3(0.471, 0.655, 1.0);
const vec3 SKY_HORIZON = vec3(0.753, 0.847, 1.0);
const vec3 SUN_COLOR = vec3(1.0, 0.96, 0.86);
const float BLOCK_TEX = 16.0;
const float BLOCK_TEX_MIPS = 4.0;
const float MIX_LOD_LO = 2.0;
const float MIX_LOD_HI = 3.5;
const float FOG_MAX = 0.22;
const float FOG_START = 500.0;
const float FOG_END = 4000.0;
const float UW_FOG_MAX = 0.85;
const vec3 LAVA_SHALLOW = vec3(0.833, 0.353, 0.071);
const vec3 LAVA_DEEP = vec3(0.55, 0.19, 0.03);

const vec3 WATER_SHALLOW = vec3(0.18, 0.40, 0.62);
const vec3 WATER_DEEP = vec3(0.06, 0.18, 0.38);

// ---- fetches and page addressing ----

// The texel coordinate clamped into a level of `size` texels and `size.z` layers.
ivec3 fetch_coord(ivec3 size, uvec2 local, uint layer) {
  uvec2 hi = uvec2(max(size.xy - 1, ivec2(0)));
  return ivec3(ivec2(min(local, hi)), int(min(layer, uint(max(size.z - 1, 0)))));
}

int fetch_level(int levels, uint mip) { return int(min(mip, uint(max(levels - 1, 0)))); }

int load_i(isampler2DArray t, uvec2 local, uint layer, uint mip) {
  int lv = fetch_level(textureQueryLevels(t), mip);
  return texelFetch(t, fetch_coord(textureSize(t, lv), local, layer), lv).r;
}

uvec4 load_u(usampler2DArray t, uvec2 local, uint layer, uint mip) {
  int lv = fetch_level(textureQueryLevels(t), mip);
  return texelFetch(t, fetch_coord(textureSize(t, lv), local, layer), lv);
}

// Unsigned division and remainder with WGSL's answers for a zero divisor.
uint udiv(uint x, uint y) { return y == 0u ? x : x / y; }
uint urem(uint x, uint y) { return y == 0u ? 0u : x % y; }

// Truncated remainder (sign of the dividend), as WGSL's % on i32.
int trem(int x, int y) {
  if (y == 0) return 0;
  uint ax = uint(abs(x));
  uint ay = uint(abs(y));
  int r = int(ax % ay);
  return x < 0 ? -r : r;
}

struct PageAddr {
  bool coarse;
  uint array;  // coarse array 0, 1 or 2
  uint layer;
  uint mip;
  uvec2 local;
};

// A slot past the fine arrays' layers (a residency with more slots than the device holds) reads
// the coarse pyramid, like a page without a slot.
uint page_slot(uint logical) {
  uint slot = logical < uint(page_table.length()) ? page_table[logical] : PAGE_ABSENT;
  return slot < uint(textureSize(heights, 0).z) ? slot : PAGE_ABSENT;
}

// The coarse array of a logical page and its layer there.
void coarse_place(inout PageAddr r, uint logical) {
  uint per = uint(max(u.g.y, 0.0));
  r.array = per == 0u ? 0u : min(logical / per, 2u);
  r.layer = per == 0u ? logical : logical - r.array * per;
}

// The cell clamped to the map, as the fetches read it.
uvec2 map_cell(vec2 cell) {
  vec2 c = min(max(cell, vec2(0.0)), vec2(u.a.x - 1.0, u.a.y - 1.0));
  return uvec2(max(c, vec2(0.0)));  // a float below 0 converts to 0, as in WGSL
}

uint logical_page(uvec2 ci) {
  uint ps = uint(max(u.a.w, 0.0));
  return udiv(ci.y, ps) * uint(max(u.a.z, 0.0)) + udiv(ci.x, ps);
}

// Whether the textures hold the page of the cell: until they do, its heights are not known and
// it must not be drawn, shaded or outlined as terrain at any height.
bool page_loaded(vec2 cell) {
  uint logical = logical_page(map_cell(cell));
  return logical >= uint(page_table.length()) || page_table[logical] != PAGE_UNLOADED;
}

PageAddr page_addr(vec2 cell, uint lod) {
  uvec2 ci = map_cell(cell);
  uint ps = uint(max(u.a.w, 0.0));
  uint logical = logical_page(ci);
  uint coarse_base = COARSE_LOD + uint(max(u.g.x, 0.0));
  uvec2 in_page = uvec2(urem(ci.x, ps), urem(ci.y, ps));
  PageAddr r;
  if (lod >= COARSE_LOD) {
    uint level = max(lod, coarse_base);
    r.coarse = true;
    coarse_place(r, logical);
    r.mip = level - coarse_base;
    r.local = in_page >> (level & 31u);
    return r;
  }
  uint slot = page_slot(logical);
  if (slot == PAGE_ABSENT) {
    r.coarse = true;
    coarse_place(r, logical);
    r.mip = 0u;
    r.local = in_page >> (coarse_base & 31u);
    return r;
  }
  r.coarse = false;
  r.array = 0u;
  r.layer = slot;
  r.mip = lod;
  r.local = in_page >> (lod & 31u);
  return r;
}

// ---- plane readers ----

// The coarse readers pick the page's array; the fine ones read the slot's layer. A grid whose
// pages fit one coarse array is drawn with QUARREND_ONE_COARSE_ARRAY defined: every page is in
// array 0, and a software rasteriser, which runs both sides of a branch, fetches once instead of
// three times.
int coarse_i(isampler2DArray t0, isampler2DArray t1, isampler2DArray t2, PageAddr p) {
#ifndef QUARREND_ONE_COARSE_ARRAY
  if (p.array == 1u) return load_i(t1, p.local, p.layer, p.mip);
  if (p.array == 2u) return load_i(t2, p.local, p.layer, p.mip);
#endif
  return load_i(t0, p.local, p.layer, p.mip);
}

uvec4 coarse_u(usampler2DArray t0, usampler2DArray t1, usampler2DArray t2, PageAddr p) {
#ifndef QUARREND_ONE_COARSE_ARRAY
  if (p.array == 1u) return load_u(t1, p.local, p.layer, p.mip);
  if (p.array == 2u) return load_u(t2, p.local, p.layer, p.mip);
#endif
  return load_u(t0, p.local, p.layer, p.mip);
}

float height_at(PageAddr p) {
  int v = p.coarse ? coarse_i(heights_coarse, heights_coarse1, heights_coarse2, p)
                   : load_i(heights, p.local, p.layer, p.mip);
  return float(v) * 0.0625;
}

float load_height(vec2 cell, uint lod) { return height_at(page_addr(cell, lod)); }

// A neighbour's height for slopes and contours, or `own` where its page is not loaded yet, so that
// the edge of what is known shows neither a slope nor a contour line.
float neighbour_height(vec2 cell, uint lod, float own) { return page_loaded(cell) ? load_height(cell, lod) : own; }

uint surface_at(PageAddr p) {
  return p.coarse ? coarse_u(surface_coarse, surface_coarse1, surface_coarse2, p).r
                  : load_u(surface, p.local, p.layer, p.mip).r;
}

uvec4 overlay_at(PageAddr p) {
  return p.coarse ? coarse_u(overlay_coarse, overlay_coarse1, overlay_coarse2, p)
                  : load_u(overlay, p.local, p.layer, p.mip);
}

int tile_water_at(PageAddr p) {
  return p.coarse ? coarse_i(tile_water_coarse, tile_water_coarse1, tile_water_coarse2, p)
                  : load_i(tile_water, p.local, p.layer, p.mip);
}

uint fluid_kind(PageAddr p) {
  return p.coarse ? coarse_u(fluid_coarse, fluid_coarse1, fluid_coarse2, p).r
                  : load_u(fluid, p.local, p.layer, p.mip).r;
}

uint fluid_at(vec2 cell, uint lod) { return fluid_kind(page_addr(cell, lod)); }

bool cell_selected(vec2 cell, uint lod) {
  PageAddr p = page_addr(cell, lod);
  uint v = p.coarse ? coarse_u(selection_coarse, selection_coarse1, selection_coarse2, p).r
                    : load_u(selection, p.local, p.layer, p.mip).r;
  return v != 0u;
}

bool inside_map(vec2 cell) { return cell.x >= 0.0 && cell.y >= 0.0 && cell.x < u.a.x && cell.y < u.a.y; }

bool at_map_edge(vec2 cell) {
  return cell.x <= 0.5 || cell.x >= u.a.x - 1.5 || cell.y <= 0.5 || cell.y >= u.a.y - 1.5;
}

bool is_void_column(float h) { return h <= u.f.z + 0.001; }

// ---- light and water ----

struct Light {
  vec3 dir;    // towards the sun, or the moon at night
  float day;
  float strength;
  vec3 tint;
};

Light sun_light() {
  vec3 s = normalize(u.c.xyz);
  Light l;
  l.dir = s.y >= 0.0 ? s : -s;
  l.day = clamp(2.0 * s.y + 0.5, 0.0, 1.0);
  l.strength = smoothstep(0.0, 0.15, abs(s.y));
  l.tint = mix(MOON_LIGHT * NIGHT_LEVEL, vec3(1.0), l.day);
  return l;
}

float directional_shade(Light l, vec3 n, float ambient, float range) {
  return ambient + range * mix(0.3, max(dot(n, l.dir), 0.0), l.strength);
}

struct Water {
  float level;      // the surface level
  float reference;  // the level the shading brightens from
  bool dried;
};

Water water_levels_at(PageAddr p) {
  int tw = tile_water_at(p);
  float global = u.d.z >= 0.5 ? u.b.x : -10000.0;
  if (tw == -32768) return Water(global, global, false);
  if (tw >= -25000 && tw <= -15000) {
    if (u.b.x > float(-20000 - tw)) return Water(global, global, false);
    return Water(height_at(p), global, true);
  }
  if (fluid_kind(p) == 1u) {
    float level = u.f.x >= 0.5 ? float(tw) : global;
    return Water(level, level, false);
  }
  if (u.d.z < 0.5) return Water(-10000.0, -10000.0, false);
  if (tw > 0) {
    float w = max(u.b.x, float(tw));
    return Water(w, w, false);
  }
  return Water(float(tw), float(tw), false);
}

Water water_levels(vec2 cell, uint lod) { return water_levels_at(page_addr(cell, lod)); }

float effective_water(vec2 cell, uint lod) { return water_levels(cell, lod).level; }

// ---- hash and noise ----

uint hash2(uint x, uint z) {
  uint h = (x * 0x9E3779B1u) ^ (z * 0x85EBCA6Bu);
  h ^= h >> 16u;
  h *= 0x7FEB352Du;
  h ^= h >> 15u;
  return h;
}

float white(ivec2 cell) { return float(hash2(uint(cell.x), uint(cell.y)) >> 8u) / 16777216.0; }

float gradient(uint h, float dx, float dy) {
  const float dg = 0.70710678;
  switch (h % 8u) {
    case 0u: return dx;
    case 1u: return -dx;
    case 2u: return dy;
    case 3u: return -dy;
    case 4u: return (dx + dy) * dg;
    case 5u: return (-dx + dy) * dg;
    case 6u: return (dx - dy) * dg;
    default: return (-dx - dy) * dg;
  }
}

float corner_contribution(float x, float y, ivec2 corner) {
  float t = 0.5 - x * x - y * y;
  if (t < 0.0) return 0.0;
  float t2 = t * t;
  return t2 * t2 * gradient(hash2(uint(corner.x), uint(corner.y)), x, y);
}

float simplex(float x, float y) {
  const float F = 0.3660254;
  const float G = 0.21132487;
  float s = (x + y) * F;
  int i = int(floor(x + s));
  int j = int(floor(y + s));
  float t = float(i + j) * G;
  float x0 = x - (float(i) - t);
  float y0 = y - (float(j) - t);
  ivec2 o = x0 > y0 ? ivec2(1, 0) : ivec2(0, 1);
  float x1 = x0 - float(o.x) + G;
  float y1 = y0 - float(o.y) + G;
  float x2 = x0 - 1.0 + 2.0 * G;
  float y2 = y0 - 1.0 + 2.0 * G;
  float n = corner_contribution(x0, y0, ivec2(i, j)) + corner_contribution(x1, y1, ivec2(i, j) + o) +
            corner_contribution(x2, y2, ivec2(i + 1, j + 1));
  return clamp(n * 99.0, -1.0, 1.0) * 0.5 + 0.5;
}

// ---- material colour and mixes ----

float block_tex_level(float pixel_world) {
  return clamp(log2(max(pixel_world, 0.000001) * BLOCK_TEX), 0.0, BLOCK_TEX_MIPS);
}

uint mix_count(uint m) { return max(uint(max(u.mat_mix[m].y, 0.0)), 1u); }

// Which block of material m's mix lies at the cell: the CPU's pick, weighted or layered.
uint mix_index(uint m, vec2 cell, bool top, float depth_y) {
  vec4 mm = u.mat_mix[m];
  vec4 cum = u.mat_cum[m];
  uint n = mix_count(m);
  float r;
  if (mm.z >= 1.5) {
    int total = int(mm.w);
    if (total <= 0) return 0u;
    int y = top ? int(roundEven(depth_y)) : int(floor(depth_y));
    r = float(trem(trem(-y, total) + total, total));
  } else if (mm.z >= 0.5) {
    r = simplex(floor(cell.x) * mm.w, floor(cell.y) * mm.w);
  } else {
    r = white(ivec2(floor(cell)));
  }
  for (uint k = 0u; k < min(n, 4u); ++k) {
    if (r < cum[k]) return k;
  }
  return n - 1u;
}

vec3 block_texel(uint layer, vec2 uv, float level) { return textureLod(block_tex, vec3(uv, float(layer)), level).rgb; }

vec3 mix_texel(uint m, vec2 cell, vec2 uv, bool top, float level, float depth_y) {
  uint first = uint(max(u.mat_mix[m].x, 0.0));
  uint off = top ? first + 1u : first;
#ifdef QUARREND_NO_MIXES
  return block_texel(off, uv, level);
#else
  uint n = mix_count(m);
  if (n == 1u) return block_texel(off, uv, level);
  uint avg = off + 2u * n;
  float blend = smoothstep(MIX_LOD_LO, MIX_LOD_HI, level);
  if (blend >= 0.999) return block_texel(avg, uv, level);
  vec3 colour = block_texel(off + 2u * mix_index(m, cell, top, depth_y), uv, level);
  if (blend > 0.001) colour = mix(colour, block_texel(avg, uv, level), blend);
  return colour;
#endif
}

vec4 layer_colour(uint category, uint index) {
  switch (category) {
    case 0u: return u.covers[index];
    case 1u: return u.objects[index];
    case 2u: return u.resources[index];
    case 3u: return u.features[index];
    case 4u: return u.combined[index];
    default: return u.annotations[index];
  }
}

// The layer and biome colours over a cell in their five groups: per group the weighted colour sum,
// the weight and the strongest alpha.
void overlay_groups(PageAddr p, out vec3 sum[5], out float weight[5], out float peak[5]) {
  uvec4 ov = overlay_at(p);
  sum = vec3[5](vec3(0.0), vec3(0.0), vec3(0.0), vec3(0.0), vec3(0.0));
  weight = float[5](0.0, 0.0, 0.0, 0.0, 0.0);
  peak = float[5](0.0, 0.0, 0.0, 0.0, 0.0);
  for (uint i = 0u; i < 7u; ++i) {
    uint half_word = (ov[i / 2u] >> ((i % 2u) * 16u)) & 0xFFFFu;
    uint category = half_word & 7u;
    uint id = (half_word >> 3u) & 0xFFu;
    uint alpha = (half_word >> 11u) & 15u;
    if (id == 0u || alpha == 0u) continue;
    if (category == 1u && u.c.w <= 0.5) continue;
    if (category == 0u && u.f.y <= 0.5) continue;
    vec4 o = layer_colour(category, id - 1u);
    if (o.a <= 0.5) continue;
    uint group = category <= 1u ? 0u : min(category - 1u, 4u);
    float a = float(alpha) / 15.0;
    // Every group by a constant index, the others adding nothing: an index that differs from
    // pixel to pixel would make a software rasteriser address the arrays lane by lane.
    for (uint g = 0u; g < 5u; ++g) {
      float take = group == g ? a : 0.0;
      sum[g] += o.rgb * take;
      weight[g] += take;
      peak[g] = max(peak[g], take);
    }
  }
  vec4 biome = u.biomes[(ov.w >> 16u) & 0xFFu];
  if (biome.a > 0.5) {
    sum[0] += biome.rgb;
    weight[0] += 1.0;
    peak[0] = 1.0;
  }
}

// The same colours as what they do to the colour under them: the groups' mixes one after another
// make colour × w + xyz.
vec4 overlay_over(PageAddr p) {
#ifdef QUARREND_NO_OVERLAY
  return vec4(0.0, 0.0, 0.0, 1.0);
#else
  vec3 sum[5];
  float weight[5], peak[5];
  overlay_groups(p, sum, weight, peak);
  vec4 over = vec4(0.0, 0.0, 0.0, 1.0);
  for (uint k = 0u; k < 5u; ++k) {
    float t = k < 4u ? 0.8 * peak[k] : peak[k];
    if (weight[k] > 0.0) over = vec4(over.rgb * (1.0 - t) + sum[k] / weight[k] * t, over.w * (1.0 - t));
  }
  return over;
#endif
}

vec3 overlaid(vec3 colour, vec4 over) { return colour * over.w + over.rgb; }

// A material's own colour: its palette colour, black when hidden.
vec3 palette_colour(uint v) {
  vec4 pal = u.palette[v];
  return pal.a > 0.5 ? pal.rgb : vec3(0.0);
}

// The material's colour at a cell under its layer and biome colours, mixed group by group.
vec3 material_color(vec2 cell, uint lod, vec2 uv, bool textured, bool top, float level, float depth_y) {
  PageAddr p = page_addr(cell, lod);
  uint v = min(surface_at(p), 255u);
  vec3 colour = palette_colour(v);
#ifndef QUARREND_NO_TEXTURES
  if (textured && u.palette[v].a > 0.5) colour = mix_texel(v, cell, uv, top, level, depth_y);
#endif
#ifdef QUARREND_NO_OVERLAY
  return colour;
#else
  vec3 sum[5];
  float weight[5], peak[5];
  overlay_groups(p, sum, weight, peak);
  for (uint k = 0u; k < 4u; ++k) {
    if (weight[k] > 0.0) colour = mix(colour, sum[k] / weight[k], 0.8 * peak[k]);
  }
  if (weight[4] > 0.0) colour = mix(colour, sum[4] / weight[4], peak[4]);
  return colour;
#endif
}

// ---- atmosphere ----

float cam_submersion() {
#ifdef QUARREND_NO_SUBMERSION
  return -1.0;
#else
  if (u.e.w < 0.5 || !inside_map(u.e.xz)) return -1.0;
  return effective_water(u.e.xz, 0u) - u.e.y;
#endif
}

uint cam_fluid() {
  PageAddr p = page_addr(u.e.xz, 0u);
  if (tile_water_at(p) == -32768) return 0u;
  return fluid_kind(p);
}

vec3 fog_colour(float submersion, uint kind) {
  float deep = clamp(submersion / 60.0, 0.0, 1.0);
  if (kind == 1u) return mix(LAVA_SHALLOW, LAVA_DEEP, deep);
  return mix(vec3(0.10, 0.32, 0.50), vec3(0.02, 0.08, 0.18), deep);
}

vec3 apply_aerial(vec3 colour, vec3 pos, Light l) {
  float dist = length(pos - u.e.xyz);
  float f = FOG_MAX * smoothstep(FOG_START, FOG_END, dist);
  return mix(colour, SKY_HORIZON * l.tint, f);
}

vec3 apply_atmos(vec3 colour, vec3 pos) {
  float s = cam_submersion();
  if (s > 0.0) {
    uint kind = cam_fluid();
    vec3 fog = fog_colour(s, kind);
    float dist = length(pos - u.e.xyz);
    if (kind == 1u) {
      float f = 0.99 * (1.0 - exp(-0.8 * dist));
      return mix(mix(colour, fog, 0.6), fog, f);
    }
    float f = UW_FOG_MAX * (1.0 - exp(-0.02 * dist));
    return mix(mix(colour, fog, 0.15), fog, f);
  }
  return apply_aerial(colour, pos, sun_light());
}

// ---- shading and selection ----

struct SelPos {
  vec2 pos;  // world xz
  vec2 px;   // pixel footprint per axis
  bool wall;
};

bool selected_inside(vec2 cell, uint lod) { return inside_map(cell) && cell_selected(cell, lod); }

vec3 selection_tint(vec3 colour, vec2 cell, uint lod, SelPos s) {
#ifdef QUARREND_NO_SELECTION
  return colour;
#else
  if (u.d.w <= 0.001 || !selected_inside(cell, lod)) return colour;
  vec3 veiled = mix(colour, vec3(0.35, 0.6, 1.0), 0.18);
  if (s.wall) return veiled;
  float size = exp2(float(lod));
  vec2 local = clamp(s.pos - floor(cell / size) * size, vec2(0.0), vec2(size));
  vec2 f = local / s.px;
  vec2 g = (vec2(size) - local) / s.px;
  float along;
  if ((f.x < 1.5 && !selected_inside(cell - vec2(size, 0.0), lod)) ||
      (g.x < 1.5 && !selected_inside(cell + vec2(size, 0.0), lod))) {
    along = s.pos.y / s.px.y;
  } else if ((f.y < 1.5 && !selected_inside(cell - vec2(0.0, size), lod)) ||
             (g.y < 1.5 && !selected_inside(cell + vec2(0.0, size), lod))) {
    along = s.pos.x / s.px.x;
  } else {
    return veiled;
  }
  return fract((along + 30.0 * u.f.w) / 8.0) < 0.5 ? vec3(1.0) : vec3(0.0);
#endif
}

vec3 shade_surface(vec2 cell, float height, vec3 normal, uint lod, vec2 uv, bool textured, float level, float depth_y,
                   SelPos sel) {
  Light l = sun_light();
  float shade = directional_shade(l, normal, 0.35, 0.65);
  float reference = water_levels(cell, lod).reference;
  float nrm = sqrt(clamp((height - reference) / 160.0, 0.0, 1.0));
  bool top = normal.y > 0.5;
  vec3 base = material_color(cell, lod, uv, textured, top, level, depth_y) * (1.0 + 0.25 * nrm);
  return selection_tint(base * shade * l.tint, cell, lod, sel);
}

vec2 side_uv(vec3 pos, vec3 normal) { return abs(normal.x) > 0.5 ? vec2(pos.z, -pos.y) : vec2(pos.x, -pos.y); }

vec3 strata_color(vec3 pos, vec3 normal, vec2 uv, float level, vec2 cell, uint lod, SelPos sel) {
  vec3 colour = pos.y > 0.0 ? vec3(0.502, 0.502, 0.502) : vec3(0.25, 0.23, 0.22);
#ifndef QUARREND_NO_TEXTURES
  if (u.d.x >= 0.5) {
    colour = block_texel(uint(max(u.mat_mix[1].x, 0.0)), uv, level);
    if (pos.y <= 0.0) colour *= 0.45;
  }
#endif
  Light l = sun_light();
  return selection_tint(colour * directional_shade(l, normal, 0.35, 0.65) * l.tint, cell, lod, sel);
}

vec3 height_normal(vec2 cell, uint lod, float s) {
  float hl = load_height(cell - vec2(s, 0.0), lod);
  float hr = load_height(cell + vec2(s, 0.0), lod);
  float hd = load_height(cell - vec2(0.0, s), lod);
  float hu = load_height(cell + vec2(0.0, s), lod);
  return normalize(vec3(hl - hr, 2.0 * s, hd - hu));
}

vec2 clamp_to_map(vec2 cell) { return clamp(cell, vec2(0.0), vec2(u.a.x - 1.0, u.a.y - 1.0)); }

#ifdef QUARREND_FRAGMENT
// Taken at the top of a fragment shader, before any branch.
SelPos selection_position(vec2 pos, bool wall) {
  SelPos s;
  s.pos = pos;
  s.px = max(fwidth(pos), vec2(0.0001));
  s.wall = wall;
  return s;
}

float pixel_level(vec3 pos) { return block_tex_level(max(length(dFdx(pos)), length(dFdy(pos)))); }

// A place whose heights have not arrived: grey stripes fixed to the screen, unlit, so it cannot be
// read as ground at some height.
vec3 unloaded_colour() {
  float band = mod(floor((gl_FragCoord.x + gl_FragCoord.y) / 8.0), 2.0);
  return mix(vec3(0.20, 0.21, 0.23), vec3(0.27, 0.28, 0.30), band);
}
#endif

// ---- passes ----

// Sky: a full-screen triangle at the far plane, drawn after the ground where nothing covers it.
#if defined(ENTRY_vs_sky) || defined(ENTRY_fs_sky)
layout(location = 0) VARYING vec2 sky_ndc;
#endif

#ifdef ENTRY_vs_sky
void vs_sky() {
  const vec2 corners[3] = vec2[3](vec2(-1.0, -1.0), vec2(3.0, -1.0), vec2(-1.0, 3.0));
  vec2 corner = corners[gl_VertexID % 3];
  gl_Position = vec4(corner, 1.0, 1.0);
  sky_ndc = corner;
}
#endif

#ifdef ENTRY_fs_sky
layout(location = 0) out vec4 out_colour;
void fs_sky() {
  vec4 near = u.inv_mvp * vec4(sky_ndc, 0.0, 1.0);
  vec4 far = u.inv_mvp * vec4(sky_ndc, 1.0, 1.0);
  vec3 ray = normalize(far.xyz / far.w - near.xyz / near.w);
  Light l = sun_light();
  vec3 sun = normalize(u.c.xyz);
  vec3 colour = mix(SKY_HORIZON, SKY_ZENITH, pow(clamp(ray.y, 0.0, 1.0), 0.45));
  if (ray.y < 0.0) colour = mix(colour, vec3(0.58, 0.64, 0.72), clamp(-3.0 * ray.y, 0.0, 1.0));
  colour *= mix(NIGHT_DIM, 1.0, l.day);
  vec2 flat_sun = sun.xz;
  if (abs(sun.y) <= 0.4 && length(flat_sun) >= 0.0001) {
    float t = sun.y / 0.4 * 0.5 + 0.5;
    float a = 1.0 - (1.0 - sin(t * PI)) * 0.99;
    a *= a;
    vec3 towards = normalize(vec3(flat_sun.x, 0.0, flat_sun.y));
    float angle = acos(clamp(dot(ray, towards), -1.0, 1.0));
    float fall = clamp(1.0 - angle / 0.876, 0.0, 1.0);
    vec3 fan = vec3(0.3 * t + 0.7, 0.7 * t * t + 0.2, 0.2);
    colour = mix(colour, fan, a * fall);
  }
  float to_sun = acos(clamp(dot(ray, sun), -1.0, 1.0));
  colour += SUN_COLOR * (1.0 - smoothstep(0.0, 0.32, to_sun)) * 0.35 * l.day;
  float along = dot(ray, sun);
  float cover = 0.0;
  if (along > 0.0) {
    vec3 right = vec3(-sun.z, 0.0, sun.x);
    right = length(right) < 0.0001 ? vec3(1.0, 0.0, 0.0) : normalize(right);
    vec3 up = cross(sun, right);
    vec3 p = ray / along;
    float t = max(abs(dot(p, right)), abs(dot(p, up)));
    cover = 1.0 - smoothstep(0.94 * SUN_HALF, 1.06 * SUN_HALF, t);
  }
  colour = mix(colour, SUN_COLOR, cover);
  float sub = cam_submersion();
  if (sub > 0.0) {
    uint kind = cam_fluid();
    vec3 fog = fog_colour(sub, kind);
    colour = kind == 1u ? fog : mix(mix(colour, fog, 0.15), fog, UW_FOG_MAX);
  }
  out_colour = vec4(colour, 1.0);
}
#endif

// The patch mesh and its instances (smooth terrain and water).
#if defined(ENTRY_vs_terrain) || defined(ENTRY_vs_water)
layout(location = 0) in vec3 v;  // x, z in patch steps; skirt flag
layout(location = 1) in vec2 origin;
layout(location = 2) in float lod_step;
layout(location = 3) in uint lod;
#endif

// What a ground fragment reads of the terrain's planes depends only on the quad it lies in (a quad
// spans one texel of its level), so each quad's reads are made once, by the vertex that ends both
// of its triangles, and reach the fragments as flat values: a software rasteriser shades every
// pixel of a 4 × 4 block a small triangle touches, and these reads were most of each fragment's
// work. The vertex at (x, z) of the grid ends the triangles of the quad to its left, (x − 1, z); a
// skirt vertex ends those of the skirt quad starting at its own cell (the patch mesh orders its
// indices so). The water pass keeps its reads per fragment: it shades only where water shows, and
// the vertex stage runs on one thread.
vec2 provoked_quad(vec2 cell, bool skirt, float lod_step) { return skirt ? cell : cell - vec2(lod_step, 0.0); }

#if defined(ENTRY_vs_terrain) || defined(ENTRY_fs_terrain)
layout(location = 0) VARYING vec2 t_cell;
layout(location = 1) VARYING float t_h;
layout(location = 2) VARYING float t_y;
layout(location = 3) flat VARYING uint t_lod;
layout(location = 4) flat VARYING float t_step;
// The quad's layer colours (overlay_over), its material's palette colour with the directional
// shade, the level its shading brightens from, and its material for block textures: index + 1,
// 512 added for a top face; 0 when it shows no texture.
layout(location = 5) flat VARYING vec4 t_over;
layout(location = 6) flat VARYING vec4 t_ground;
layout(location = 7) flat VARYING float t_reference;
layout(location = 8) flat VARYING uint t_material;
// Above 0 on a triangle with a corner on a page not loaded yet.
layout(location = 9) VARYING float t_unloaded;
#endif

#ifdef ENTRY_vs_terrain
void vs_terrain() {
  vec2 cell = origin + v.xy * lod_step;
  float h = load_height(cell, lod);
  float y = h;
  if (v.z > 0.5) y = at_map_edge(cell) ? u.d.y : h - u.b.y * lod_step;
  vec2 at = clamp_to_map(cell);
  gl_Position = u.mvp * vec4(at.x, y, at.y, 1.0);
  t_cell = cell;
  t_h = h;
  t_y = y;
  t_lod = lod;
  t_step = lod_step;
  t_unloaded = page_loaded(cell) ? 0.0 : 1.0;
  vec2 quad = provoked_quad(cell, v.z > 0.5, lod_step);
  PageAddr p = page_addr(quad, lod);
  // height_normal(quad, …), with the vertex's own height where it is the quad's right neighbour.
  float s = lod_step;
  float right = v.z > 0.5 ? neighbour_height(quad + vec2(s, 0.0), lod, h) : h;
  vec3 normal = normalize(vec3(neighbour_height(quad - vec2(s, 0.0), lod, h) - right, 2.0 * s,
                               neighbour_height(quad - vec2(0.0, s), lod, h) -
                                   neighbour_height(quad + vec2(0.0, s), lod, h)));
  uint m = min(surface_at(p), 255u);
  t_over = overlay_over(p);
  t_ground = vec4(palette_colour(m), directional_shade(sun_light(), normal, 0.35, 0.65));
  t_reference = water_levels_at(p).reference;
  bool textured = u.d.x >= 0.5 && u.palette[m].a > 0.5;
  t_material = textured ? (m + 1u) | (normal.y > 0.5 ? 512u : 0u) : 0u;
}
#endif

#ifdef ENTRY_fs_terrain
layout(location = 0) out vec4 out_colour;
void fs_terrain() {
  SelPos sel = selection_position(t_cell, false);
  vec3 pos = vec3(t_cell.x, t_y, t_cell.y);
  float level = pixel_level(pos);
  if (t_unloaded > 0.0 || is_void_column(t_h)) discard;
#ifndef QUARREND_NO_MAP_EDGE
  if (at_map_edge(t_cell) && t_y < t_h - 0.001) {
    vec3 outward = t_cell.x <= 0.5 ? vec3(-1.0, 0.0, 0.0)
                 : t_cell.x >= u.a.x - 1.5 ? vec3(1.0, 0.0, 0.0)
                 : t_cell.y <= 0.5 ? vec3(0.0, 0.0, -1.0) : vec3(0.0, 0.0, 1.0);
    vec3 wall = strata_color(pos, outward, fract(side_uv(pos, outward)), level, t_cell, t_lod, sel);
    out_colour = vec4(apply_atmos(wall, pos), 1.0);
    return;
  }
#endif
  // shade_surface over the quad's flat reads.
  Light l = sun_light();
  float nrm = sqrt(clamp((t_h - t_reference) / 160.0, 0.0, 1.0));
  vec3 base = t_ground.rgb;
#ifndef QUARREND_NO_TEXTURES
  if (t_material != 0u) base = mix_texel((t_material & 511u) - 1u, t_cell, fract(t_cell), t_material >= 512u, level, t_h);
#endif
  base = overlaid(base, t_over) * (1.0 + 0.25 * nrm);
  vec3 colour = selection_tint(base * t_ground.a * l.tint, t_cell, t_lod, sel);
  out_colour = vec4(apply_atmos(colour, pos), 1.0);
}
#endif

// Blocky terrain: level 0 cells as cubes.
#ifdef ENTRY_vs_blocky
layout(location = 0) in vec2 corner;
layout(location = 1) in vec2 sample_self;
layout(location = 2) in vec2 sample_other;
layout(location = 3) in float role;  // 0 top, 1 wall foot, 2 wall top edge
layout(location = 4) in vec3 normal;
layout(location = 5) in vec2 origin;
layout(location = 6) in float lod_step;
layout(location = 7) in uint lod;
#endif

#if defined(ENTRY_vs_blocky) || defined(ENTRY_fs_blocky)
layout(location = 0) VARYING vec2 k_cell;
layout(location = 1) flat VARYING float k_h;
layout(location = 2) flat VARYING vec3 k_normal;
layout(location = 3) VARYING vec2 k_xz;
layout(location = 4) VARYING float k_y;
layout(location = 5) flat VARYING float k_unloaded;
#endif

#ifdef ENTRY_vs_blocky
void vs_blocky() {
  vec2 xz = origin + corner * lod_step;
  vec2 self_cell = origin + sample_self * lod_step;
  float hs = load_height(self_cell, 0u);
  float y = hs;
  if (role > 0.5) {
    vec2 other = origin + sample_other * lod_step;
    bool foot = role < 1.5;
    if (!inside_map(other)) {
      y = foot ? u.d.y : hs;
    } else {
      float ho = neighbour_height(other, 0u, hs);
      y = ho >= hs ? hs : (foot ? ho : hs);
    }
  }
  vec2 at = clamp_to_map(xz);
  gl_Position = u.mvp * vec4(at.x, y, at.y, 1.0);
  k_cell = self_cell;
  k_h = hs;
  k_normal = normal;
  k_xz = at;
  k_y = y;
  k_unloaded = page_loaded(self_cell) ? 0.0 : 1.0;
}
#endif

#ifdef ENTRY_fs_blocky
layout(location = 0) out vec4 out_colour;
void fs_blocky() {
  bool wall = abs(k_normal.y) <= 0.5;
  SelPos sel = selection_position(k_xz, wall);
  vec3 pos = vec3(k_xz.x, k_y, k_xz.y);
  float level = pixel_level(pos);
  if (k_unloaded > 0.0 || is_void_column(k_h)) discard;
  if (wall) {
    bool border = true;
    vec3 outward;
    if (pos.x <= 0.01) {
      outward = vec3(-1.0, 0.0, 0.0);
    } else if (pos.x >= u.a.x - 1.01) {
      outward = vec3(1.0, 0.0, 0.0);
    } else if (pos.z <= 0.01) {
      outward = vec3(0.0, 0.0, -1.0);
    } else if (pos.z >= u.a.y - 1.01) {
      outward = vec3(0.0, 0.0, 1.0);
    } else {
      border = false;
    }
    if (border) {
      vec3 colour = strata_color(pos, outward, fract(side_uv(pos, outward)), 0.0, k_cell, 0u, sel);
      out_colour = vec4(apply_atmos(colour, pos), 1.0);
      return;
    }
  }
  vec2 uv = wall ? side_uv(pos, k_normal) : pos.xz;
  vec3 n = k_normal;
  if (dot(n, u.e.xyz - pos) < 0.0) n = -n;
  vec3 colour = shade_surface(k_cell, k_h, n, 0u, fract(uv), u.d.x >= 0.5, level, k_y, sel);
  out_colour = vec4(apply_atmos(colour, pos), 1.0);
}
#endif

// Top-down map: one quad over the whole map.
#if defined(ENTRY_vs_map) || defined(ENTRY_fs_map)
layout(location = 0) VARYING vec2 m_cell;
#endif

#ifdef ENTRY_vs_map
void vs_map() {
  vec2 corners[4] = vec2[4](vec2(0.0, 0.0), vec2(u.a.x, 0.0), vec2(0.0, u.a.y), vec2(u.a.x, u.a.y));
  vec2 corner = corners[gl_VertexID % 4];
  gl_Position = u.mvp * vec4(corner.x, 0.0, corner.y, 1.0);
  m_cell = corner;
}
#endif

#ifdef ENTRY_fs_map
layout(location = 0) out vec4 out_colour;
void fs_map() {
  float level = block_tex_level(max(length(dFdx(m_cell)), length(dFdy(m_cell))));
  SelPos sel = selection_position(m_cell, false);
  uint lod = uint(max(u.b.z, 0.0));
  float s = exp2(float(lod));
  if (!page_loaded(m_cell)) {
    out_colour = vec4(unloaded_colour(), 1.0);
    return;
  }
  float h = load_height(m_cell, lod);
  if (is_void_column(h)) discard;
  Water water = water_levels(m_cell, lod);
  float hl = neighbour_height(m_cell - vec2(s, 0.0), lod, h);
  float hr = neighbour_height(m_cell + vec2(s, 0.0), lod, h);
  float hd = neighbour_height(m_cell - vec2(0.0, s), lod, h);
  float hu = neighbour_height(m_cell + vec2(0.0, s), lod, h);
  float nrm = sqrt(clamp((h - water.reference) / 160.0, 0.0, 1.0));
  vec3 base = material_color(m_cell, lod, fract(m_cell), u.d.x >= 0.5, true, level, h) * (1.0 + 0.2 * nrm);
  vec3 normal = normalize(vec3(hl - hr, 2.0 * s, hd - hu));
  base *= directional_shade(sun_light(), normal, 0.6, 0.4);
  bool under = h < water.level;
  if (under) {
    float depth = water.level - h;
    if (fluid_at(m_cell, lod) == 1u) {
      base = mix(base, mix(LAVA_SHALLOW, LAVA_DEEP, clamp(depth / 12.0, 0.0, 1.0)), 0.96);
    } else {
      float alpha = min(1.0 - exp(-0.15 * depth), 0.8);
      base = mix(base, mix(WATER_SHALLOW, WATER_DEEP, clamp(depth / 30.0, 0.0, 1.0)), alpha);
    }
  }
  float contour = u.b.w;
  if (contour > 0.0 && !under) {
    float band = floor(h / contour);
    if (floor(hl / contour) != band || floor(hr / contour) != band || floor(hd / contour) != band ||
        floor(hu / contour) != band) {
      base *= 0.55;
    }
  }
  out_colour = vec4(selection_tint(base, m_cell, lod, sel), 1.0);
}
#endif

// Water: the patch instances again, blended over the terrain.
#if defined(ENTRY_vs_water) || defined(ENTRY_fs_water)
layout(location = 0) VARYING float w_h;
layout(location = 1) VARYING float w_w;
layout(location = 2) VARYING vec3 w_pos;
layout(location = 3) VARYING float w_fluid;
layout(location = 4) flat VARYING uint w_lod;
layout(location = 5) VARYING float w_unloaded;
#endif

#ifdef ENTRY_vs_water
void vs_water() {
  vec2 cell = origin + v.xy * lod_step;
  float h = load_height(cell, lod);
  float w = effective_water(cell, lod);
  float y = w + 0.05;
  if (v.z > 0.5 && at_map_edge(cell)) y = h;
  vec2 at = clamp_to_map(cell);
  gl_Position = u.mvp * vec4(at.x, y, at.y, 1.0);
  w_h = h;
  w_w = w;
  w_pos = vec3(cell.x, y, cell.y);
  w_fluid = float(fluid_at(cell, lod));
  w_lod = lod;
  w_unloaded = page_loaded(cell) ? 0.0 : 1.0;
}
#endif

#ifdef ENTRY_fs_water
layout(location = 0) out vec4 out_colour;
void fs_water() {
  if (w_unloaded > 0.0) discard;
  // Along the map's border the water's wall stands on the plane of the ground's wall, from the
  // ground's top up to the water. Beside a shore where the ground rises above the water its quad
  // turns over and reaches below the ground's top: there it would cover the ground's wall at the
  // same depth, a speckle of water colour on the grey; it stays the ground's.
  if (at_map_edge(w_pos.xz) && w_pos.y < w_h - 0.001) discard;
  Water water = water_levels(w_pos.xz, w_lod);
  float ground = load_height(w_pos.xz, w_lod);
  if (!(water.level > ground) || water.dried) discard;
  float depth = water.level - ground;
  float lava = clamp(w_fluid, 0.0, 1.0);
  float alpha = min(1.0 - exp(-0.15 * depth), 0.8);
  vec3 shallow = mix(WATER_SHALLOW, LAVA_SHALLOW, lava);
  vec3 deep = mix(WATER_DEEP, LAVA_DEEP, lava);
  vec3 colour = mix(shallow, deep, clamp(depth / mix(30.0, 12.0, lava), 0.0, 1.0));
  Light l = sun_light();
  vec3 tint = mix(l.tint, vec3(1.0), lava);
  colour *= tint;
  alpha = mix(alpha, 0.96, lava);
  if (lava > 0.99) {
    out_colour = vec4(colour, alpha);
    return;
  }
  if (cam_submersion() > 0.0) {
    if (cam_fluid() == 1u) {
      out_colour = vec4(apply_atmos(colour, w_pos), 0.98);
    } else {
      out_colour = vec4(apply_atmos(mix(colour, SKY_HORIZON * tint, 0.45), w_pos), 0.85);
    }
    return;
  }
  vec3 view = normalize(u.e.xyz - w_pos);
  float fr = 0.04 + 0.96 * pow(1.0 - max(view.y, 0.0), 5.0);
  colour = mix(colour, SKY_HORIZON * tint, min(1.6 * fr, 0.8));
  alpha = min(alpha + 0.5 * fr, 0.95);
  vec3 hv = normalize(view + l.dir);
  colour += SUN_COLOR * pow(max(hv.y, 0.0), 300.0) * 0.8 * mix(0.25, 1.0, l.day);
  out_colour = vec4(colour, alpha);
}
#endif
