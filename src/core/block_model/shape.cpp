// Block element shapes: the document's JSON form and the bake into quads.
#include "core/block_model/shape.hpp"

#include <algorithm>
#include <cmath>

#include "core/codec/record_json.hpp"

namespace quarrend::core::block_model {
namespace {

using Vec3 = std::array<float, 3>;

// Records refuse a key given twice; the maps of shape keys and face names keep the later one.
constexpr json::ReadContext kShapeContext{.positions = true, .refuse_repeated_keys = true};

enum class Dir : uint8_t { Down, Up, North, South, West, East };

// The match is exact and case-sensitive; for other text the empty result makes bake_element skip
// the face.
std::optional<Dir> dir_of(std::string_view name) {
  if (name == "down") return Dir::Down;
  if (name == "up") return Dir::Up;
  if (name == "north") return Dir::North;
  if (name == "south") return Dir::South;
  if (name == "west") return Dir::West;
  if (name == "east") return Dir::East;
  return std::nullopt;
}

// The four corners of a face of the box lo..hi, in the order the quads keep.
std::array<Vec3, 4> face_corners(Dir dir, const Vec3& lo, const Vec3& hi) {
  // Seen from outside, each row runs top left, bottom left, bottom right, top right. bake_element
  // relies on this twice: it pairs corner k with a texture corner, and it takes the normal's
  // direction from the winding.
  switch (dir) {
    case Dir::Down:
      return {{{lo[0], lo[1], hi[2]}, {lo[0], lo[1], lo[2]}, {hi[0], lo[1], lo[2]}, {hi[0], lo[1], hi[2]}}};
    case Dir::Up:
      return {{{lo[0], hi[1], lo[2]}, {lo[0], hi[1], hi[2]}, {hi[0], hi[1], hi[2]}, {hi[0], hi[1], lo[2]}}};
    case Dir::North:
      return {{{hi[0], hi[1], lo[2]}, {hi[0], lo[1], lo[2]}, {lo[0], lo[1], lo[2]}, {lo[0], hi[1], lo[2]}}};
    case Dir::South:
      return {{{lo[0], hi[1], hi[2]}, {lo[0], lo[1], hi[2]}, {hi[0], lo[1], hi[2]}, {hi[0], hi[1], hi[2]}}};
    case Dir::West:
      return {{{lo[0], hi[1], lo[2]}, {lo[0], lo[1], lo[2]}, {lo[0], lo[1], hi[2]}, {lo[0], hi[1], hi[2]}}};
    case Dir::East:
      return {{{hi[0], hi[1], hi[2]}, {hi[0], lo[1], hi[2]}, {hi[0], lo[1], lo[2]}, {hi[0], hi[1], lo[2]}}};
  }
  return {};
}

// The texture rectangle (ua, va, ub, vb) in pixels that a face without `uv` takes from its box.
std::array<float, 4> default_uv(Dir dir, const Vec3& lo, const Vec3& hi) {
  // Texture v grows downwards while y grows upwards, hence 16 minus y on the sides. A box from
  // (0,0,0) to (16,8,16) gives its north face (0, 8, 16, 16), the lower half of the texture.
  // Nothing is clamped, so a box reaching outside 0 to 16 yields coordinates outside it too.
  switch (dir) {
    case Dir::Down: return {lo[0], 16.0f - hi[2], hi[0], 16.0f - lo[2]};
    case Dir::Up: return {lo[0], lo[2], hi[0], hi[2]};
    case Dir::North: return {16.0f - hi[0], 16.0f - hi[1], 16.0f - lo[0], 16.0f - lo[1]};
    case Dir::South: return {lo[0], 16.0f - hi[1], hi[0], 16.0f - lo[1]};
    case Dir::West: return {lo[2], 16.0f - hi[1], hi[2], 16.0f - lo[1]};
    case Dir::East: return {16.0f - hi[2], 16.0f - hi[1], 16.0f - lo[2], 16.0f - lo[1]};
  }
  return {};
}

// Turns a corner (in sixteenths) about the rotation's origin and axis, rescaled when asked.
Vec3 rotate(const Vec3& p, const ElementRotation& r) {
  const float theta = r.angle * 0.017453292f;
  const float s = std::sin(theta);
  const float c = std::cos(theta);
  const float dx = p[0] - r.origin[0];
  const float dy = p[1] - r.origin[1];
  const float dz = p[2] - r.origin[2];
  // Turning by 45 degrees shrinks the extent across the axis by cos 45, about 0.707; the factor of
  // about 1.414 undoes that. The floor keeps the divisor above zero. The component along the axis
  // is never scaled.
  const float f = r.rescale ? 1.0f / std::max(c, 0.000001f) : 1.0f;
  Vec3 d;
  if (r.axis == "x") {
    d = {dx, (c * dy - s * dz) * f, (s * dy + c * dz) * f};
  } else if (r.axis == "z") {
    d = {(c * dx - s * dy) * f, (s * dx + c * dy) * f, dz};
  } else {
    // A positive angle is counter-clockwise seen from the axis's positive end: 90 degrees about y
    // takes the offset (1,0,0), east, to (0,0,-1), north.
    d = {(c * dx + s * dz) * f, dy, (c * dz - s * dx) * f};
  }
  return {r.origin[0] + d[0], r.origin[1] + d[1], r.origin[2] + d[2]};
}

Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

// Returns the index of an equal reference already listed, or appends a new one, so quads with the
// same texture text share an index.
uint16_t texture_index(Shape& shape, const std::string& texture) {
  for (size_t i = 0; i < shape.textures.size(); ++i) {
    if (shape.textures[i] == texture) return static_cast<uint16_t>(i);
  }
  shape.textures.push_back(texture);
  return static_cast<uint16_t>(shape.textures.size() - 1);
}

void bake_element(const Element& element, Shape& shape) {
  Vec3 lo, hi;
  // Sorting each axis lets `from` and `to` be any two opposite corners. With one axis left swapped
  // the box would be mirrored, and the winding and normals would point inwards.
  for (size_t a = 0; a < 3; ++a) {
    lo[a] = std::min(element.from[a], element.to[a]);
    hi[a] = std::max(element.from[a], element.to[a]);
  }
  // The map holds the faces in byte order of their names, the baking order.
  for (const auto& [name, face] : element.faces) {
    const std::optional<Dir> dir = dir_of(name);
    if (!dir) continue;
    // The default rectangle comes from the box before rotation, so turning an element doesn't
    // change its texture mapping. A given `uv` is used as it stands; ua greater than ub mirrors
    // the picture.
    const std::array<float, 4> uv = face.uv.value_or(default_uv(*dir, lo, hi));
    Quad quad;
    quad.positions = face_corners(*dir, lo, hi);
    for (Vec3& p : quad.positions) {
      // Rotation comes before scaling because its origin is in sixteenths, like the corners here.
      if (element.rotation) p = rotate(p, *element.rotation);
      for (float& v : p) v *= 0.0625f;
    }
    // The second modulo brings negative angles into 0 to 359: -90 becomes 270, three quarters.
    // Angles between quarter turns round down, so 135 counts as one.
    const int32_t turned = ((face.rotation % 360) + 360) % 360;
    const int32_t quarter = turned / 90;
    const std::array<std::array<float, 2>, 4> corner_uv{{{uv[0], uv[1]}, {uv[0], uv[3]}, {uv[2], uv[3]}, {uv[2], uv[1]}}};
    for (int32_t k = 0; k < 4; ++k) {
      // With one quarter turn, corner 0 (top left) takes entry 1, the texture's bottom left, so
      // the picture appears turned clockwise.
      const auto& c = corner_uv[static_cast<size_t>((k + quarter) % 4)];
      quad.uvs[static_cast<size_t>(k)] = {c[0] * 0.0625f, c[1] * 0.0625f};
    }
    // Computed from the final corners, so the normal follows the element's rotation. For the top
    // of a full block the edges are (0,0,1) and (1,0,0), and their cross product is (0,1,0), up.
    const Vec3 n = cross(sub(quad.positions[1], quad.positions[0]), sub(quad.positions[2], quad.positions[1]));
    const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // The negated test also drops a face whose length is NaN, which a plain less-than would let
    // through. A box flat in y loses its four sides but keeps up and down.
    if (!(length >= 0.000001f)) continue;
    quad.normal = {n[0] / length, n[1] / length, n[2] / length};
    // Must stay after the area check, since the lookup may append to the list.
    quad.texture = texture_index(shape, face.texture);
    quad.tint = face.tintindex.has_value();
    quad.shade = element.shade;
    shape.quads.push_back(quad);
  }
}

}  // namespace

Result<ShapeTable> read_shape_table(std::string_view text) {
  return rec::from_json_text<ShapeTable>(text, json::ParseOptions{}, kShapeContext);
}

std::string write_shape_table(const ShapeTable& table) { return rec::to_json_text(table); }

std::string write_elements(std::span<const Element> elements) {
  std::string out;
  json::Writer w(out);
  w.begin_array();
  for (const Element& e : elements) rec::write_json(w, e);
  w.end_array();
  return out;
}

// Uses the same context as read_shape_table, so repeated record keys are refused here as well.
Result<Element> read_element(json::Value&& value) { return rec::from_json_value<Element>(std::move(value), kShapeContext); }

// All elements bake into one shape, so texture indices are shared across the whole list.
Shape bake(std::span<const Element> elements) {
  Shape shape;
  for (const Element& element : elements) bake_element(element, shape);
  return shape;
}

}  // namespace quarrend::core::block_model
