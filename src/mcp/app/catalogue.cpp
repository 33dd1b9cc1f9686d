// The tool catalogue: one row per tool, its name, handler, argument schema and description, in the
// order tools/list shows them. The schemas are what a client sees of the keys; the catalogue test
// drives every handler and checks that the keys it reads are these, of these types.
#include <string>
#include <vector>

#include "app/panels/nodes_panel/editing/catalogue.hpp"
#include "core/nodes/kinds/node_kind.hpp"
#include "mcp/app/handlers.hpp"
#include "mcp/app/ops.hpp"
#include "mcp/app/tool_args.hpp"

namespace quarrend::mcp {

namespace {

using namespace args;
using core::json::Array;
using core::json::Object;
using core::json::Value;

// Heights as the project bounds them.
constexpr double kLow = -2032;
constexpr double kHigh = 2031;

Value words(std::initializer_list<const char*> list) {
  Array out;
  for (const char* w : list) out.push_back(Value(w));
  return Value(std::move(out));
}

ArgSchema join(std::initializer_list<ArgSchema> parts) {
  ArgSchema out;
  for (const ArgSchema& part : parts) out.keys.insert(out.keys.end(), part.begin(), part.end());
  return out;
}

ArgSpec apply_nodes(std::string what) {
  return flag("apply_nodes", std::move(what) + " a copy with the node graph applied").def(Value(false));
}

// A layer reference of a constraint row: one key naming the category, the id as its value.
constexpr std::string_view kLayerRef =
    R"({"type": "object", "description": "one key naming the category (Material, Biome, Cover, Object, Annotation, )"
    R"(Resource, Feature or Combined), the id as its value, e.g. {\"Cover\": 3}", "minProperties": 1, "maxProperties": 1})";

ArgSpec constraints() {
  return object("constraints", "cells the tool may change; none lets every cell pass")
      .shaped(std::string(R"({"properties": {
          "logic": {"type": "string", "enum": ["All", "Any"], "description": "every row must pass, or one"},
          "rows": {"type": "array", "description": "one-key row objects, each naming its kind", "items": {"oneOf": [
            {"type": "object", "additionalProperties": false, "required": ["Altitude"], "properties": {
              "Altitude": {"type": "object", "properties": {"min": {"type": "integer"}, "max": {"type": "integer"}},
                           "required": ["min", "max"]}}},
            {"type": "object", "additionalProperties": false, "required": ["Slope"], "properties": {
              "Slope": {"type": "object", "properties": {"min": {"type": "number"}, "max": {"type": "number"}},
                        "required": ["min", "max"]}}},
            {"type": "object", "additionalProperties": false, "required": ["Layer"], "properties": {
              "Layer": {"type": "object", "properties": {"target": )") + std::string(kLayerRef) + R"(,
                        "exclude": {"type": "boolean"}}, "required": ["target", "exclude"]}}},
            {"type": "object", "additionalProperties": false, "required": ["Water"], "properties": {
              "Water": {"type": "object", "properties": {"exclude": {"type": "boolean"}}, "required": ["exclude"]}}},
            {"type": "object", "additionalProperties": false, "required": ["Selection"], "properties": {
              "Selection": {"type": "object", "properties": {"exclude": {"type": "boolean"}}, "required": ["exclude"]}}},
            {"type": "object", "additionalProperties": false, "required": ["Near"], "properties": {
              "Near": {"type": "object", "properties": {"target": )" + std::string(kLayerRef) + R"(,
                       "dist": {"type": "integer", "minimum": 0, "maximum": 255}, "beyond": {"type": "boolean"},
                       "exclude_target": {"type": "boolean", "default": false}},
                       "required": ["target", "dist", "beyond"]}}}]}}},
          "required": ["logic", "rows"]})");
}

// The words of "target.kind", in the order the readers take them.
constexpr std::string_view kTargetKinds =
    R"(["material", "biome", "cover", "object", "annotation", "resource", "feature", "combined"])";

ArgSpec target(std::string about) {
  return object("target", "what to apply; " + std::move(about))
      .shaped(R"({"properties": {"kind": {"type": "string", "enum": )" + std::string(kTargetKinds) + R"(},
          "id": {"type": "integer", "minimum": 0, "maximum": 255,
                 "description": "palette index for material and biome, 1-based layer id for the other kinds"}},
          "required": ["kind", "id"]})");
}

// The stroke of the brush tools.
ArgSchema stroke() {
  return {list("path", "the stroke's points in cells, at least one")
              .needed()
              .shaped(R"({"minItems": 1, "items": {"type": "object", "properties": {
                  "x": {"type": "integer"}, "z": {"type": "integer"}}, "required": ["x", "z"]}})"),
          number("spacing", "distance in cells between dabs along the path; 0: one dab a point").def(Value(0)),
          number("rotation", "brush rotation in degrees").def(Value(0)),
          flag("symmetry", "repeat each dab at its symmetry images").def(Value(true))};
}

// A rectangle of cells, the whole map when a corner is missing.
ArgSchema rect(const char* where) {
  const std::string suffix = std::string(" (") + where + ")";
  return {integer("x0", "low x corner, default 0" + suffix), integer("z0", "low z corner, default 0" + suffix),
          integer("x1", "high x corner, default width - 1" + suffix),
          integer("z1", "high z corner, default depth - 1" + suffix)};
}

// The spline of the river and curve tools.
constexpr std::string_view kSplinePoint = R"({"type": "object", "properties": {
    "x": {"type": "number"}, "z": {"type": "number"}, "width": {"type": "number", "description": "default the tool's width"},
    "depth": {"type": "number", "description": "default the tool's depth"},
    "tangent": {"type": "array", "items": {"type": "number"}, "minItems": 2, "maxItems": 2, "description": "[dx, dz]"}},
    "required": ["x", "z"]})";

ArgSchema spline() {
  const std::string points = R"({"minItems": 2, "items": )" + std::string(kSplinePoint) + "}";
  return {list("points", "the first branch's control points, at least two").needed().shaped(points),
          list("branches", "further branches, each a list of at least two points")
              .shaped(R"({"items": {"type": "array", "minItems": 2, "items": )" + std::string(kSplinePoint) + "}}"),
          number("width", "default width of every point").def(Value(7.0)),
          number("depth", "default depth of every point").def(Value(3.0)),
          any("profile", "riverbed cross-section: a preset word or [[x, y], ...] points")
              .def(Value("gentle"))
              .shaped(R"({"oneOf": [{"type": "string", "enum": ["gentle", "bowl", "v", "beach", "canal", "shelf"]},
                  {"type": "array", "items": {"type": "array", "items": {"type": "number"}, "minItems": 2, "maxItems": 2}}]})"),
          number("water", "water line").range(0, 1)};
}

// A schema of which a call needs one key of each group listed.
ArgSchema needs_one_of(std::vector<std::vector<std::string>> groups, ArgSchema schema) {
  schema.one_of_needed = std::move(groups);
  return schema;
}

// A node kind: the name of a kind without parameters, or a one-key object naming a kind over its
// parameters, as nodes_catalog lists them (the kinds the Add menu offers, but the heightmap export).
ArgSpec node_kind(std::string about) {
  Array plain;
  Array records;
  for (const auto& group : app::nodes_panel::node_groups()) {
    for (const app::nodes_panel::CatalogueEntry& entry : group) {
      if (entry.kind.kind() == core::NodeKindIndex::ExportHeightmap) continue;
      const Value form = core::node_kind_to_value(entry.kind);
      if (form.is_string()) {
        plain.push_back(form);
      } else if (form.is_object() && form.as_object().size() == 1) {
        records.push_back(Value(form.as_object().members().front().key));
      }
    }
  }
  Object word;
  word.insert("type", Value("string"));
  word.insert("enum", Value(std::move(plain)));
  Object names;
  names.insert("enum", Value(std::move(records)));
  Object record;
  record.insert("type", Value("object"));
  record.insert("minProperties", Value(1));
  record.insert("maxProperties", Value(1));
  record.insert("propertyNames", Value(std::move(names)));
  record.insert("description", Value("{kind name: {its parameters}}; nodes_catalog gives each kind's defaults"));
  Object shape;
  shape.insert("oneOf", Value(Array{Value(std::move(word)), Value(std::move(record))}));
  ArgSpec s = any("kind", std::move(about));
  s.shape = Value(std::move(shape));
  return s;
}

// A layer definition's JSON form: its keys differ by kind (layer_get shows one), one alternative
// a kind in the order of "kind"'s words. The keys a definition cannot do without are required; a
// key left out takes the kind's default. Every kind has a name and a map colour.
std::string definition_shape() {
  const std::string name = R"("name": {"type": "string", "minLength": 1})";
  const std::string color = R"("color": {"type": "array", "description": "red, green, blue", "minItems": 3,
      "maxItems": 3, "default": [128, 128, 128], "items": {"type": "integer", "minimum": 0, "maximum": 255}})";
  const std::string blocks = R"("blocks": {"type": "array", "description": "the blocks mixed, each with its share",
      "default": [{"block": "minecraft:stone", "weight": 1}],
      "items": {"type": "object", "required": ["block", "weight"],
                "properties": {"block": {"type": "string", "default": "minecraft:stone"},
                               "weight": {"type": "number", "minimum": 0, "default": 1}}}})";
  // A resource layer's ores and a feature layer's cave generators, with the readers' defaults.
  const std::string property = R"({"type": "object", "required": ["name", "kind"],
      "properties": {"name": {"type": "string"}, "kind": {"type": "string", "enum": ["Boolean", "String", "Number"]},
                     "random": {"type": "boolean", "default": false}, "height": {"type": "boolean", "default": false},
                     "value": {"type": "string", "default": ""}, "min": {"type": "integer", "default": 0},
                     "max": {"type": "integer", "default": 0}}})";
  const std::string ores = R"("blocks": {"type": "array", "default": [], "description": "the ores and blobs the layer places",
      "items": {"type": "object", "required": ["block", "altitude_profile", "veins_per_chunk", "vein_size"],
                "properties": {
                    "block": {"type": "string", "description": "for example minecraft:iron_ore"},
                    "deepslate_block": {"type": "string", "default": "minecraft:deepslate_iron_ore"},
                    "properties": {"type": "array", "default": [], "items": )" + property + R"(},
                    "air_exposure_removal": {"type": "number", "default": 0},
                    "biome": {"type": "string", "default": ""},
                    "altitude_profile": {"type": "array",
                        "description": "probability by height; a new ore's: y 0 prob 0, y 32 prob 1, y 64 prob 0",
                        "items": {"type": "object", "required": ["y", "prob"],
                                  "properties": {"y": {"type": "integer", "minimum": -32768, "maximum": 32767},
                                                 "prob": {"type": "number", "minimum": 0, "maximum": 1}}}},
                    "veins_per_chunk": {"type": "number", "description": "a new ore's: 8"},
                    "vein_size": {"type": "number", "description": "a new ore's: 8"}}}})";
  const std::string caves = R"("batches": {"type": "array", "default": [], "description": "the cave generators",
      "items": {"type": "object", "required": ["kind", "color", "seed", "min_y", "max_y", "seal_surface"],
                "properties": {
                    "kind": {"description": "the generator, its parameters under its name as the one key; )"
                                           R"(a new layer's: NoodleCave with thickness 0.08, frequency 0.5, scale 0.0125",
                        "oneOf": [
                            {"type": "object", "required": ["NoodleCave"], "properties": {"NoodleCave": {
                                "type": "object", "required": ["thickness", "frequency", "scale"],
                                "properties": {"thickness": {"type": "number"}, "frequency": {"type": "number"},
                                               "scale": {"type": "number"}}}}},
                            {"type": "object", "required": ["CheeseCave"], "properties": {"CheeseCave": {
                                "type": "object", "required": ["threshold", "scale"],
                                "properties": {"threshold": {"type": "number"}, "scale": {"type": "number"}}}}}]},
                    "color": {"type": "array", "description": "red, green, blue", "minItems": 3, "maxItems": 3,
                              "items": {"type": "integer", "minimum": 0, "maximum": 255}},
                    "seed": {"type": "integer", "minimum": 0, "maximum": 4294967295},
                    "min_y": {"type": "integer", "minimum": -2147483648, "maximum": 2147483647,
                              "description": "a new layer's: -60"},
                    "max_y": {"type": "integer", "minimum": -2147483648, "maximum": 2147483647,
                              "description": "a new layer's: 64"},
                    "seal_surface": {"type": "boolean", "description": "true: the caves never open at the surface"}}}})";
  const auto kind = [&](std::string_view title, std::string_view more, std::string_view required) {
    return R"({"type": "object", "title": ")" + std::string(title) + R"(", "properties": {)" + name + ", " +
           color + std::string(more) + R"(}, "required": ["name", "color")" + std::string(required) + "]}";
  };
  return R"({"anyOf": [)" +
         kind("material", ", " + blocks + R"(, "smooth": {"type": "boolean", "default": false})", R"(, "blocks")") +
         ", " +
         kind("biome", R"(, "id": {"type": "string", "description": "the game's biome id", "default": "minecraft:plains"})",
              R"(, "id")") +
         ", " +
         kind("cover", ", " + blocks + R"(, "offset": {"type": "integer", "default": 0},
              "thickness": {"type": "integer", "default": 1}, "tall": {"type": "boolean", "default": false},
              "placement": {"type": "number", "minimum": 0, "maximum": 1, "default": 1})",
              R"(, "blocks")") +
         ", " +
         kind("object", R"(, "density": {"type": "number", "minimum": 0, "maximum": 1},
              "random_rotation": {"type": "boolean", "default": false},
              "schematics": {"type": "array", "default": [], "description": "files added with layer_add_schematic",
                             "items": {"type": "object", "required": ["name", "source_path"],
                                       "properties": {"name": {"type": "string"}, "source_path": {"type": "string"}}}})",
              R"(, "density", "schematics")") +
         ", " +
         kind("resource", ", " + ores, R"(, "blocks")") +
         ", " +
         kind("feature", ", " + caves, R"(, "batches")") +
         ", " +
         kind("combined", R"(, "components": {"type": "array", "default": [], "description": "the layers it paints at once"})",
              R"(, "components")") +
         "]}";
}

ArgSpec id(const char* about) { return integer("id", about).needed(); }

ArgSpec kind_word(std::string about) {
  return text("kind", std::move(about)).one_of({"material", "biome", "cover", "object", "resource", "feature", "combined"});
}

std::vector<ToolRow> rows() {
  using namespace tools;
  return {
      // ---- the project
      {"project_info", project_info, {}, "Describes the open project as JSON: name, file, size, heights, water level, seed, spawn, definitions per kind, painted cells, node graph, undo history and export defaults."},
      {"project_new", project_new,
       {text("name", "the project name").def(Value("Terrain")),
        integer("width", "cells along x").def(Value(1024)).range(1, 65536),
        integer("height", "cells along z").def(Value(1024)).range(1, 65536),
        integer("min_height", "lowest height, below max_height").def(Value(-64)).range(kLow, kHigh - 1),
        integer("max_height", "highest height, above min_height").def(Value(320)).range(kLow + 1, kHigh),
        integer("flat_height", "level of a flat terrain, clamped to min_height..max_height").def(Value(60)),
        integer("sea_level", "water level, clamped to min_height..max_height; when missing a flat or void map keeps "
                             "its water at min_height (so {} gives -64) and a generated one puts it at 62")
            .def(Value(-64)),
        text("terrain", "the starting terrain").def(Value("flat")).one_of({"flat", "void", "generated", "sinusoidal"})},
       "Replaces the open project, without asking, by a new one. Every key has a default: {} makes a flat 1024 × 1024 map."},
      {"project_open", project_open, {text("path", "the project file to open").needed().shaped(R"({"minLength": 1})")},
       "Opens a project file in place of the open project, without asking."},
      {"project_save", project_save, {text("path", "where to save; default the project's current file")},
       "Saves the project to its file, or to another file (path is required until the project has a file)."},
      {"project_set", project_set,
       {text("name", "the project name"), integer("water_level", "clamped to the height bounds the call leaves"),
        integer("seed", "the world seed"), integer("spawn_x", "clamped to 0..width - 1"),
        integer("spawn_z", "clamped to 0..depth - 1"),
        integer("offset_heights", "added to every height").range(-4096, 4096),
        flag("clear_local_water", "true: all water is cleared and the water level becomes the minimum height, unless water_level is given"),
        integer("min_height", "new lower height bound, below max_height").range(kLow, kHigh - 1),
        integer("max_height", "new upper height bound, above min_height").range(kLow + 1, kHigh)},
       "Changes the project's settings, all or nothing; a missing key leaves its setting as it is."},
      {"project_resize", project_resize,
       {integer("width", "new width, default the current width").range(1, 65536),
        integer("height", "new depth, default the current depth").range(1, 65536),
        text("mode", "crop crops or extends; anything else resamples").def(Value("resample")).one_of({"resample", "crop"}),
        integer("offset_x", "crop only: old cell x + offset_x becomes new cell x").def(Value(0)),
        integer("offset_z", "crop only: old cell z + offset_z becomes new cell z").def(Value(0)),
        integer("floor", "crop only: height of new cells outside the old map, default the minimum height").range(kLow, kHigh)},
       "Resamples (default) or crops the map to a new size; empties the terrain undo history."},
      {"import_project_layers", import_project_layers,
       {text("path", "the project file whose layers are imported").needed().shaped(R"({"minLength": 1})")},
       "Adds the layer definitions of another project file that this one lacks (combined layers excepted)."},
      // ---- reading the terrain
      {"sample_cells", sample_cells,
       {integer("x", "first column").def(Value(0)).at_least(0), integer("z", "first row").def(Value(0)).at_least(0),
        integer("width", "columns wanted").def(Value(8)).range(1, 64),
        integer("height", "rows wanted").def(Value(8)).range(1, 64),
        integer("step", "cells between samples").def(Value(1)).range(1, 4096),
        list("fields", "which values to give")
            .def(words({"height", "material", "biome", "water"}))
            .shaped(R"({"items": {"type": "string", "enum": ["height", "material", "biome", "water"]}})"),
        apply_nodes("sample")},
       "Gives cell values as text rows, at most 64 × 64 samples."},
      {"stats", stats, {apply_nodes("count on")},
       "Counts how the map is used: altitudes, water, materials, biomes, ground covers, object layers with placements, resources, features."},
      {"render_preview", render_preview,
       {text("mode", "map style, or 3d for a 3D view").def(Value("colormap")).one_of({"colormap", "biomes", "textures", "3d"}),
        integer("size", "longest side in pixels").def(Value(512)).range(64, 2048), apply_nodes("render"),
        number("contours", "map modes: contour setting").def(Value(0)),
        flag("annotations", "map modes: draw annotation layers").def(Value(true)),
        list("region", "map modes: [x, z, w, h] in cells; default the whole map")
            .shaped(R"({"items": {"type": "integer", "minimum": 0}, "maxItems": 4})"),
        text("camera", "3d: current takes the 3D view's camera and ignores the camera keys").one_of({"current"}),
        number("yaw", "3d: degrees").def(Value(45)),
        number("pitch", "3d: degrees").def(Value(34.37746810913086)),
        number("distance", "3d: camera distance in blocks, default 1.4 × the longer map side").at_least(1),
        number("x", "3d: looked-at x, default width / 2"), number("y", "3d: looked-at height, default the water level"),
        number("z", "3d: looked-at z, default depth / 2"),
        number("aspect", "3d: width / height of the image").def(Value(1.6)).range(0.25, 4)},
       "Renders the map or a 3D view as a PNG image."},
      // ---- objects and schematics
      {"object_list", object_list, {}, "Lists the hand-placed objects with their schematic, cell, height offset and rotation."},
      {"object_place", object_place,
       {text("path", "schematic file relative to the schematic library").needed().shaped(R"({"minLength": 1})"),
        integer("x", "cell x").needed(),
        integer("z", "cell z").needed(), integer("rotation", "quarter turns, modulo 4").def(Value(0)),
        integer("y_offset", "vertical offset in blocks").def(Value(0))},
       "Places one schematic of the schematic library at a cell, as one undo step."},
      {"object_remove", object_remove, {integer("index", "position in object_list").needed()},
       "Removes one hand-placed object by its position in object_list, as one undo step."},
      {"layer_library", layer_library,
       {text("action", "what to do").def(Value("list")).one_of({"list", "save", "import"}),
        text("kind", "save: the kind of the project layer"), integer("id", "save: the layer's id"),
        text("folder", "save: library folder to save into").def(Value("")),
        text("path", "import: layer file relative to the layer library"),
        text("name", "import: layer name to look up when path is missing"),
        text("on_conflict", "import: replace, or anything else to add a further layer")},
       "The layers library: list it (default), save a project layer into it, or import a library layer."},
      {"schematics_library", schematics_library,
       {text("folder", "library folder to list; default the root").def(Value("")),
        text("filter", "words the schematic names must match"),
        integer("page_size", "schematics per page").def(Value(100)).range(1, 500),
        integer("page", "page number").def(Value(1)).at_least(1)},
       "Lists one folder of the schematic library: its sub-folders and a page of its schematics."},
      {"layer_add_schematic", layer_add_schematic,
       {integer("layer_id", "object-layer id, 1-based").needed().at_least(1),
        text("path", "a schematic file or a folder, relative to the schematic library").needed().shaped(R"({"minLength": 1})"),
        text("filter", "folder only: words the schematic names must match"),
        number("weight", "weight of every added entry; negative values become 0").def(Value(1.0)).at_least(0)},
       "Adds a schematic file, or every matching schematic of a folder, of the schematic library to an object layer."},
      {"layer_remove_schematic", layer_remove_schematic,
       {integer("layer_id", "object-layer id, 1-based").needed().at_least(1),
        integer("index", "0-based position in the layer's schematic list").needed().at_least(0)},
       "Removes one schematic from an object layer's list."},
      // ---- export and image files
      {"export_world", export_world,
       {text("path", "folder/world name: the last component names the world").needed().shaped(R"({"minLength": 1})"),
        text("version", "Minecraft version, e.g. 1.20.1, 1.20.5 or 26.1; default the stored one, else 1.20.1")
            .def(Value("1.20.1")),
        text("generator", "world generator; default the stored one, else void")
            .def(Value("void"))
            .one_of({"void", "minecraft", "ocean"}),
        flag("all_features", "every feature pass and feature layer").def(Value(false)),
        flag("all_resources", "vanilla ores and every resource layer").def(Value(false)),
        flag("caves", "vanilla caves; default the stored setting"), flag("ores", "vanilla ores; default the stored setting"),
        flag("cactus", "cactus; default the stored setting"), flag("grass", "grass patches; default the stored setting"),
        flag("flowers", "flowers; default the stored setting"), flag("sugar_cane", "sugar cane; default the stored setting"),
        flag("animals", "animals; default the stored setting"),
        list("feature_layers", "feature layers to export, by name or id; default the stored list")
            .shaped(R"({"items": {"type": ["string", "integer"]}})"),
        list("resource_layers", "resource layers to export, by name or id; default the stored list")
            .shaped(R"({"items": {"type": ["string", "integer"]}})"),
        apply_nodes("export"), flag("dry_run", "run the whole export without writing files").def(Value(false))},
       "Exports the project as a Minecraft Java world and answers when the export ends (summary, settings, schematics report)."},
      {"import_heightmap", import_heightmap,
       needs_one_of({{"path"}, {"paths"}}, {text("path", "one heightmap file (this or paths)").shaped(R"({"minLength": 1})"),
        list("paths", "tile files, stitched by their names (this or path)").shaped(R"({"items": {"type": "string"}, "minItems": 1})"),
        integer("tile_overlap", "pixels shared by neighbouring tiles").def(Value(0)).at_least(0),
        integer("min_height", "lowest height, below max_height; default the project's").range(kLow, kHigh - 1),
        integer("max_height", "highest height, above min_height; default the project's").range(kLow + 1, kHigh),
        integer("pixel_min_height", "height of the darkest pixel value, below pixel_max_height; default min_height")
            .range(kLow, kHigh - 1),
        integer("pixel_max_height", "height of the brightest pixel value, above pixel_min_height; default max_height")
            .range(kLow + 1, kHigh),
        flag("resize_project", "true: the map takes the image's size; false: the image is resampled").def(Value(true)),
        flag("full_range", "true: 0..65535 maps onto the heights; false: the image's own range does").def(Value(false)),
        integer("sea_level", "when given, the project's water level"),
        integer("zone_x", "zone corner x").def(Value(0)), integer("zone_z", "zone corner z").def(Value(0)),
        integer("zone_width", "zone width, default the image's").range(1, 65536),
        integer("zone_height", "zone depth, default the image's").range(1, 65536)}),
       "Imports a 16-bit heightmap (or tiles stitched by their names) as the whole terrain or into a zone; empties the terrain undo history."},
      {"export_colormap", export_colormap,
       {text("path", "the file to write; the format follows the extension").needed().shaped(R"({"minLength": 1})"),
        text("mode", "map style").def(Value("colormap")).one_of({"colormap", "biomes", "textures"}),
        number("contours", "contour interval").def(Value(0))},
       "Writes the top-down map as a picture in the format of the path's extension."},
      {"export_heightmap", export_heightmap,
       {text("path", "the file to write (always PNG data)").needed().shaped(R"({"minLength": 1})"),
        flag("water_as_elevation", "a watered cell gives its water surface").def(Value(false)),
        flag("normalize", "true: 0..65535 spans the data's own heights; false: the project's bounds").def(Value(true))},
       "Writes the heights as a 16-bit greyscale PNG."},
      // ---- scripts
      {"script_list", script_list, {flag("reload", "read the scripts folder again first").def(Value(false))},
       "Lists the loaded scripts of the scripts folder as JSON: file, name, description, load error, undoable, iterative and their parameters."},
      {"script_run", script_run,
       needs_one_of({{"script"}, {"node_id"}}, {integer("node_id", "run this Script node instead (this or script); the other keys are then ignored").at_least(0),
        text("script", "the script, by file name or by name, as script_list gives them (this or node_id)")
            .shaped(R"({"minLength": 1})"),
        object("params", "parameter id -> value, as script_list gives the parameters")
            .shaped(R"({"additionalProperties": {"type": ["number", "integer", "boolean", "string", "array"]}})"),
        integer("iterations", "default the script's current number").range(1, 10000)}),
       "Runs a loaded script with parameter values and answers when the run ends; an undoable script's run is one undo step."},
      // ---- jobs: both answered while a job runs
      {"job_status", job_status, {},
       "Describes the running background jobs (export, bake, imports, script run, stats) with their progress, and the agent call that waits for one."},
      {"job_cancel", job_cancel, {},
       "Cancels the running script run; its script_run call is then answered that it was cancelled. Other jobs cannot be cancelled."},
      // ---- overlays and history
      {"overlay", overlay,
       {text("action", "what to do").def(Value("list")).one_of({"list", "add", "set", "remove"}),
        text("path", "add: the image file").def(Value("")), integer("index", "set, remove: the overlay's index"),
        number("x", "centre x in cells"), number("z", "centre z in cells"),
        number("blocks_per_pixel", "both scales").range(0.001, 1000), number("rotation", "degrees"),
        number("transparency", "percent").range(0, 100), flag("visible", "drawn or not")},
       "Lists (default), adds, places and removes the reference images over the 2D map; a missing key leaves its setting."},
      {"history", history,
       {text("target", "nodes for the node-graph history; anything else the terrain history").def(Value("terrain")).one_of({"terrain", "nodes"}),
        text("action", "list (terrain only), undo or redo").def(Value("undo")).one_of({"list", "undo", "redo"})},
       "Undoes or redoes one step of the terrain or node-graph history, or lists the terrain history. Without action it UNDOES the newest step: pass action list to only look."},
      // ---- imports and libraries
      {"import_world", import_world,
       {text("path", "the WorldPainter world file").needed().shaped(R"({"minLength": 1})"),
        flag("materials", "take its materials").def(Value(true)),
        flag("ground_covers", "take its ground covers").def(Value(true)),
        flag("objects", "take its object layers").def(Value(true)),
        flag("annotations", "take its annotations").def(Value(true)), flag("biomes", "take its biomes").def(Value(true))},
       "Converts a WorldPainter world into a new project and answers when the import ends."},
      {"import_blocks", import_blocks,
       {text("path", "a client jar (.jar) or resource pack (.zip)").needed().shaped(R"({"minLength": 1})")},
       "Adds a block source from a Minecraft client jar or a resource pack (zip) and answers when the import ends."},
      {"library_import", library_import,
       {text("path", "the file to import").needed().shaped(R"({"minLength": 1})"),
        text("folder", "subfolder of the schematic library; default the root").def(Value("")),
        flag("colors", "nearest of the 16 wool colours; false: white wool").def(Value(true)),
        integer("resolution", "voxel resolution, default 8 for a model (1..1024), 64 for an image (1..4096)").range(1, 4096),
        text("image_mode", "images: lay the picture flat or stand it upright").def(Value("flat")).one_of({"flat", "upright"})},
       "Stores a schematic in the schematic library, or voxelizes a 3D model (obj, glb) or picture into one first."},
      // ---- brushes
      {"tool_sculpt", tool_sculpt,
       join({{text("mode", "the sculpt").def(Value("raise")).one_of({"raise", "smooth", "rough", "flatten", "erode"})},
             stroke(),
             {integer("radius", "brush radius in cells").def(Value(32)).range(1, 4096),
              number("strength", "strength of each dab").def(Value(1.0)),
              integer("target_height", "flatten: height pulled toward, default the water level"),
              object("erosion", "erode: the erosion settings, each 0..1; a missing key keeps the setting")
                  .shaped(R"({"properties": {"strength": {"type": "number", "minimum": 0, "maximum": 1},
                      "smoothing": {"type": "number", "minimum": 0, "maximum": 1},
                      "concavity": {"type": "number", "minimum": 0, "maximum": 1},
                      "deposition": {"type": "number", "minimum": 0, "maximum": 1}}})"),
              constraints()}}),
       "Sculpts along a path of brush dabs with the active brush, as one undo step."},
      {"tool_paint", tool_paint,
       join({{text("mode", "the paint").def(Value("paint")).one_of({"paint", "spray", "erase", "erase_all"}),
              target("erase_all ignores it").needed()},
             stroke(),
             {integer("radius", "brush radius in cells").def(Value(32)).range(1, 4096),
              number("intensity", "strength of paint and erase").def(Value(1.0)).range(0, 1),
              number("density", "spray density").def(Value(0.25)).range(0, 1), constraints()}}),
       "Paints along a path of brush dabs with the active brush, as one undo step."},
      {"tool_paint_global", tool_paint_global,
       {target("the category and id every passing cell takes").needed(),
        flag("remove", "remove the stack layer instead of adding it").def(Value(false)),
        constraints()},
       "Applies a target to every cell of the map that passes the constraints."},
      {"brush", brush,
       {integer("group", "brush group to choose, default the active one").at_least(0),
        integer("index", "brush within the group, default the active one").at_least(0)},
       "Without arguments lists the brush groups and the active brush as JSON; with group and/or index chooses the active brush."},
      {"symmetry", symmetry,
       {text("action", "what to do").def(Value("status")).one_of({"status", "set", "clear"}),
        integer("x", "set: centre x"), integer("z", "set: centre z"), integer("x2", "set: mirror axis point x"),
        integer("z2", "set: mirror axis point z"), integer("count", "set: rotation copies").range(2, 64)},
       "Shows (default), sets or clears the symmetry brush strokes follow."},
      {"paint_mask", paint_mask,
       {target("the category and id the kept cells take").needed(),
        text("path", "the mask image file").needed().shaped(R"({"minLength": 1})"),
        number("threshold", "grey level a cell needs").def(Value(0.5)).range(0, 1),
        flag("invert", "keep the dark cells instead").def(Value(false)),
        flag("remove", "remove the stack layer instead of adding it").def(Value(false)), constraints()},
       "Applies a target where a greyscale image (resized to the map) is at least the threshold."},
      // ---- simulation and path tools
      {"tool_water", tool_water,
       {text("action", "what to do").def(Value("fill")).one_of({"fill", "lower", "drain", "rewet", "clear_dry"}),
        integer("x", "the cell (clear_dry ignores it)").needed(), integer("z", "the cell (clear_dry ignores it)").needed(),
        text("fluid", "the fluid").def(Value("water")).one_of({"water", "lava"}),
        integer("level", "fill level, default the next level that fills the basin"),
        integer("max_cells", "fill: the most cells a fill may change; default no limit").at_least(0)},
       "Water at a cell as one undo step; without action it fills."},
      {"tool_erosion", tool_erosion,
       {number("strength", "").def(Value(0.5)).range(0, 1), number("smoothing", "").def(Value(0)).range(0, 1),
        number("concavity", "").def(Value(0)).range(0, 1), number("deposition", "").def(Value(0)).range(0, 1),
        constraints()},
       "Hydraulic erosion of the whole map as one undo step."},
      {"tool_river", tool_river,
       spline(),
       "Carves a river along a spline as one undo step."},
      {"tool_curve", tool_curve,
       join({{target("the category and id painted along the curve").needed()}, spline(),
             {number("intensity", "paint strength").def(Value(1.0)).range(0, 1), constraints()}}),
       "Paints a target along a spline with its widths as one undo step."},
      // ---- selection, clipboard, annotations
      {"selection", selection,
       join({{text("action", "set replaces").def(Value("set")).one_of({"set", "add", "subtract", "clear"})},
             rect("the whole map by default"),
             {text("shape", "rect or the ellipse of the rectangle").def(Value("rect")).one_of({"rect", "circle"})}}),
       "Sets (default), extends, reduces or clears the editor's cell selection."},
      {"clipboard", clipboard,
       join({{text("action", "what to do").def(Value("copy")).one_of({"copy", "paste", "move"})}, rect("copy, move"),
             {any("scope", "copy, move: what to take: one word (with id), or a list of words and {scope, id} objects")
                  .def(Value("all"))
                  .shaped(R"({"oneOf": [{"type": "string", "enum": ["all", "layers", "height", "material", "water",
                      "biome", "cover", "object", "annotation"]}, {"type": "array", "items": {"oneOf": [{"type": "string"},
                      {"type": "object", "properties": {"scope": {"type": "string"}, "id": {"type": "integer", "minimum": 0,
                      "maximum": 255}}, "required": ["scope"]}]}}]})"),
              integer("id", "copy, move: index of a single-scope entry").def(Value(0)).range(0, 255),
              integer("x", "paste, move: where the low corner lands").def(Value(0)),
              integer("z", "paste, move: where the low corner lands").def(Value(0)),
              number("scale", "paste, move: both axis scales").def(Value(1.0)),
              number("scale_x", "paste, move: default scale").range(0.05, 64),
              number("scale_z", "paste, move: default scale").range(0.05, 64),
              number("height_scale", "paste, move").def(Value(1.0)).range(0, 64),
              number("lift", "paste, move: height offset").def(Value(0)),
              number("rotation", "paste, move: degrees").def(Value(0)),
              text("height_mode", "paste, move").def(Value("merge")).one_of({"merge", "absolute", "additive"}),
              constraints()}}),
       "Copies a rectangle into the terrain clipboard (default), pastes it at once as one undo step, or moves a rectangle in one step."},
      {"annotation", annotation,
       join({{text("action", "what to draw").def(Value("text")).one_of({"text", "rect", "circle", "clear"}),
              integer("color", "annotation id").def(Value(1)).range(0, 16)},
             rect("rect, circle, clear"),
             {text("text", "text: the text, not only white space (the other actions ignore it)")
                  .needed()
                  .shaped(R"({"minLength": 1, "pattern": "\\S"})"),
              number("size", "text: font size in cells").def(Value(16)).range(4, 512),
              number("rotation", "text: degrees").def(Value(0)),
              integer("x", "text: centre x, default width / 2"), integer("z", "text: centre z, default depth / 2")}}),
       "Paints annotation marks or clears them as one undo step; without action it writes text."},
      // ---- colour maps
      {"posterize", posterize,
       {text("action", "the session step").def(Value("status")).one_of({"open", "set", "status", "candidates", "assign", "preview", "apply", "close"}),
        text("path", "open: the picture").shaped(R"({"minLength": 1})"),
        integer("colors", "open, set: number of shades; set keeps the session's when missing").def(Value(6)).range(2, 32),
        integer("seed", "open, set: quantization seed; set keeps the session's when missing").def(Value(0)).at_least(0),
        integer("index", "candidates, assign: the shade; preview: only this shade, every shade when missing")
            .def(Value(0))
            .at_least(0),
        integer("count", "candidates: how many").def(Value(12)).range(1, 50),
        text("block", "assign: a block id"), integer("material", "assign: a material index").at_least(0),
        flag("smooth", "assign: the smooth variant"), integer("size", "preview: image size").def(Value(384)).range(64, 2048)},
       "Turns a picture into surface materials through a session: open it reduced to a few shades, list them, get candidates per shade, assign materials, preview, then apply as one undo step."},
      {"import_colormap", import_colormap,
       {text("path", "the picture").needed().shaped(R"({"minLength": 1})"),
        integer("colors", "number of shades").def(Value(6)).range(2, 32),
        integer("seed", "quantization seed").def(Value(0)).at_least(0),
        list("materials", "material index per shade, in shade order; missing: each shade takes its nearest block")
            .shaped(R"({"items": {"type": "integer", "minimum": 0}})")},
       "Paints the whole map from a picture in one call as one undo step."},
      // ---- layers
      {"layer_create", layer_create,
       {kind_word("the kind").needed(),
        object("definition", "the new definition in its JSON form (see layer_get)").needed().shaped(definition_shape())},
       "Adds a definition of a kind in its JSON form; block ids are checked first."},
      {"layer_delete", layer_delete,
       {kind_word("the kind").needed(),
        id("materials and biomes from 0, other kinds from 1; 0 cannot be deleted").at_least(1)},
       "Deletes a definition; later ids of its kind shift down and the terrain undo history is emptied."},
      {"layer_update", layer_update,
       {kind_word("the kind").needed(), id("the definition to replace"),
        object("definition", "the complete new definition").needed().shaped(definition_shape())},
       "Replaces a definition whole by a new JSON form; block ids are checked first."},
      {"layer_get", layer_get, {kind_word("the kind").needed(), id("the definition")},
       "Gives a definition in its JSON form, to edit and send back to layer_update."},
      {"layer_move", layer_move,
       {kind_word("the kind").needed(), id("the definition"),
        integer("position", "new place in the display order, from 0").def(Value(0)).at_least(0)},
       "Moves a definition to another place in its kind's display order."},
      {"palette_list", palette_list, {kind_word("the kind").def(Value("material"))},
       "Lists the definitions of one kind with their ids, names and colours."},
      // ---- blocks
      {"block_search", block_search,
       {text("query", "words that must all occur in the id").def(Value("")),
        text("namespace", "only ids of this namespace").def(Value("")),
        flag("full", "only full blocks of the colour table").def(Value(true)),
        flag("with_smooth", "only blocks with a smooth variant").def(Value(false)),
        flag("natural", "only natural blocks").def(Value(false)),
        list("color", "[r, g, b]: sorts by colour distance")
            .shaped(R"({"items": {"type": "integer", "minimum": 0, "maximum": 255}, "minItems": 3, "maxItems": 3})"),
        integer("page_size", "ids per page").def(Value(100)).range(1, 500),
        integer("page", "page number").def(Value(1)).at_least(1)},
       "Finds block ids of the enabled block sources."},
      // ---- the node graph
      {"nodes_add", nodes_add,
       {node_kind("the node kind as nodes_catalog gives it").needed(),
        number("x", "position, default beside its sources"), number("y", "position, default beside its sources"),
        list("inputs", "per input port: null, a node id, or [node id, output port]")
            .shaped(R"({"items": {"oneOf": [{"type": "null"}, {"type": "integer", "minimum": 0},
                {"type": "array", "items": {"type": "integer", "minimum": 0}, "minItems": 2, "maxItems": 2}]}})")},
       "Adds a node to the node graph, its inputs wired, placed beside its sources unless given a position."},
      {"nodes_update", nodes_update,
       {integer("id", "the node").needed().at_least(0), node_kind("the new kind and parameters").needed()},
       "Replaces a node's kind and parameters, keeping its id, position and the wires whose ports still exist."},
      {"nodes_connect", nodes_connect,
       {integer("from", "source node").needed().at_least(0), integer("from_port", "output port").def(Value(0)).range(0, 255),
        integer("to", "target node").needed().at_least(0), integer("to_port", "input port").def(Value(0)).range(0, 255)},
       "Wires an output to an input, replacing the input's wire."},
      {"nodes_disconnect", nodes_disconnect,
       {integer("to", "target node").needed().at_least(0), integer("to_port", "input port").def(Value(0)).range(0, 255)},
       "Removes the wire into an input port."},
      {"nodes_delete", nodes_delete, {integer("id", "the node").needed().at_least(0)}, "Deletes a node and its wires."},
      {"nodes_enable", nodes_enable,
       {integer("id", "the node").needed().at_least(0), flag("disabled", "true disables, false enables").def(Value(false))},
       "Enables or disables a node; without disabled it enables."},
      {"nodes_clear", nodes_clear, {}, "Deletes every node, wire and frame of the node graph."},
      {"nodes_arrange", nodes_arrange, {}, "Lays the whole node graph out left to right along its wires, frames one by one."},
      {"nodes_list", nodes_list,
       {list("ids", "detail for these nodes").shaped(R"({"items": {"type": "integer", "minimum": 0}})"),
        integer("frame_id", "only this frame's nodes").at_least(0),
        flag("detail", "kinds, ports and positions").def(Value(false))},
       "Describes the node graph: one compact line per node and frame, or in detail."},
      {"nodes_catalog", nodes_catalog, {},
       "Lists the node kinds nodes_add accepts, with their ports, port types, notes and parameter value types."},
      {"nodes_preview", nodes_preview,
       {integer("id", "the node").needed().at_least(0), integer("port", "the port").def(Value(0)).range(0, 255),
        text("side", "output or input port; default output, input for a node without outputs").one_of({"output", "input"}),
        integer("size", "longest side of the image in pixels").def(Value(384)).range(64, 2048)},
       "Evaluates one mask or scalar port of a node over the whole map: statistics and a greyscale PNG."},
      {"nodes_frame", nodes_frame,
       {text("action", "what to do").def(Value("list")).one_of({"list", "create", "set", "delete", "save"}),
        integer("frame_id", "the frame").at_least(0),
        list("nodes", "node ids").shaped(R"({"items": {"type": "integer", "minimum": 0}})"),
        integer("parent", "parent frame").at_least(0),
        text("title", "the frame's title"), flag("disabled", "disable the frame's nodes"),
        flag("collapsed", "draw the frame collapsed")},
       "Lists (default), creates, changes, deletes or saves to the node library the frames of the node graph."},
      {"nodes_library", nodes_library,
       {text("action", "what to do").def(Value("list")).one_of({"list", "insert"}),
        text("name", "insert: the group's exact title"), number("x", "insert: position"), number("y", "insert: position")},
       "Lists the node-group library (default) or inserts a group by its exact title."},
      {"nodes_bake", nodes_bake,
       {integer("sink_id", "bake one sink").at_least(0), integer("frame_id", "bake one frame's sinks").at_least(0)},
       "Applies the node graph to the terrain (all sinks, one sink or one frame's sinks) and answers when done."},
  };
}

}  // namespace

std::vector<ToolRow> tool_rows() { return rows(); }

}  // namespace quarrend::mcp
