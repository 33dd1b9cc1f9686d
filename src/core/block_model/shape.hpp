// Block element shapes: the element lists that draw a block that is not a plain cube (torches,
// slabs, plants), their shapes document (one per block source and namespace), and `bake`, which
// turns an element list into textured quads in block units.
//
// Element coordinates are in sixteenths of a block (0 to 16 spans one block, values outside are
// allowed); x runs east, y up, z south.
//
// The JSON form, read and written through the records' field tables below:
//   {"shapes":{"<shape key>":[{"from":[0.0,0.0,0.0],"to":[16.0,8.0,16.0],
//     "faces":{"up":{"texture":"#top"},"down":{"texture":"#side","uv":[0.0,0.0,16.0,16.0]}}}]}}
// - Reading is strict: a missing required key, a wrong type, an array of the wrong length, a key
//   of a record given twice or text after the document rejects the whole document. A shape key
//   or a face name given twice keeps the later value; unknown keys are ignored; null counts as
//   absent for `rotation`, `uv` and `tintindex`; a record may be an array of its values in
//   declared order, trailing defaulted values left out.
// - Writing is compact, keys in declared order, `rotation`, `uv` and `tintindex` only when
//   present, `shade` only when false, `rescale` only when true, a face's `rotation` only when not
//   0; floats as the shortest text that reads back to the same f32, "16.0" for whole values.
//   Shape keys are hashed from the written text of an element list, so these bytes are fixed.
//
// Pure functions of their arguments; any thread.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/bytes.hpp"
#include "core/codec/json_value.hpp"
#include "core/codec/record.hpp"
#include "core/result.hpp"

namespace quarrend::core::block_model {

struct ElementRotation {
  std::array<float, 3> origin{};  // sixteenths
  std::string axis;               // "x", "y" or "z"; any other text turns about y
  float angle = 0.0f;             // degrees
  bool rescale = false;

  static constexpr std::string_view kRecordName = "ElementRotation";
  template <class F>
  static void fields(F&& f) {
    f("origin", &ElementRotation::origin, rec::required);
    f("axis", &ElementRotation::axis, rec::required);
    f("angle", &ElementRotation::angle, rec::required);
    f("rescale", &ElementRotation::rescale, rec::omit_default);
  }
  friend bool operator==(const ElementRotation&, const ElementRotation&) = default;
};

struct Face {
  std::optional<std::array<float, 4>> uv;  // ua, va, ub, vb in texture pixels; none: from the box
  std::string texture;                     // a texture reference of the block's model ("#side")
  std::optional<int32_t> tintindex;        // only its presence matters to drawing
  int32_t rotation = 0;                    // degrees, a quarter turn per 90

  static constexpr std::string_view kRecordName = "Face";
  template <class F>
  static void fields(F&& f) {
    f("uv", &Face::uv, rec::omit_empty);
    f("texture", &Face::texture, rec::defaulted);
    f("tintindex", &Face::tintindex, rec::omit_empty);
    f("rotation", &Face::rotation, rec::omit_default);
  }
  friend bool operator==(const Face&, const Face&) = default;
};

struct Element {
  std::array<float, 3> from{};  // two opposite corners, in sixteenths; either may be the lower
  std::array<float, 3> to{};
  std::optional<ElementRotation> rotation;
  bool shade = true;                   // directional light (true) or flat light
  std::map<std::string, Face> faces;   // "down", "up", "north", "south", "west", "east" draw

  static constexpr std::string_view kRecordName = "Element";
  template <class F>
  static void fields(F&& f) {
    f("from", &Element::from, rec::required);
    f("to", &Element::to, rec::required);
    f("rotation", &Element::rotation, rec::omit_empty);
    f("shade", &Element::shade, rec::omit_default);
    f("faces", &Element::faces, rec::defaulted);
  }
  friend bool operator==(const Element&, const Element&) = default;
};

// A whole shapes document: element lists by shape key, in byte order of the keys.
struct ShapeTable {
  std::map<std::string, std::vector<Element>> shapes;

  static constexpr std::string_view kRecordName = "ShapeTable";
  template <class F>
  static void fields(F&& f) {
    f("shapes", &ShapeTable::shapes, rec::required);
  }
  friend bool operator==(const ShapeTable&, const ShapeTable&) = default;
};

// One baked face. Corner 0 is the top left seen from outside, then bottom left, bottom right,
// top right: 0-1-2 and 0-2-3 are counter-clockwise and the normal points out.
struct Quad {
  std::array<std::array<float, 3>, 4> positions{};  // block units
  std::array<std::array<float, 2>, 4> uvs{};        // 0 to 1 across the texture
  std::array<float, 3> normal{};
  uint16_t texture = 0;  // index into the shape's `textures`
  bool tint = false;     // the face had a tintindex
  bool shade = true;     // the element's shade
  friend bool operator==(const Quad&, const Quad&) = default;
};

struct Shape {
  std::vector<Quad> quads;            // in baking order
  std::vector<std::string> textures;  // distinct references of the quads, in order of first use
  friend bool operator==(const Shape&, const Shape&) = default;
};

// The document in `text`, or the first error; nothing but white space may follow its value.
[[nodiscard]] Result<ShapeTable> read_shape_table(std::string_view text);
// The compact text of a document.
std::string write_shape_table(const ShapeTable& table);
// The compact text of one element list, from which shape keys are hashed.
std::string write_elements(std::span<const Element> elements);
// One element from a value already parsed (a model file's element), by the same rules.
[[nodiscard]] Result<Element> read_element(json::Value&& value);

// The quads of an element list: per element, its faces in byte order of their names ("down",
// "east", "north", "south", "up", "west"); other names are skipped and faces of (nearly) zero
// area dropped, so a dropped face's texture is not listed. Never fails.
Shape bake(std::span<const Element> elements);

}  // namespace quarrend::core::block_model
