/*
 * Builds small glTF binaries in memory, loads them and compares the resulting flat mesh, or the
 * error message, with values worked out by hand. Data goes into a GlbWriter first, because the
 * accessor and view numbers it hands back are what the JSON refers to. The primitives then go
 * through one_mesh_scene, which fills the mesh, node and scene parts of the document, so a test
 * edits those parts only after that call. The failure tests start from one valid triangle and
 * change a single thing, which ties each refusal to its cause.
 */
#include "io/models/gltf.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "io/image/encode.hpp"
#include "support/glb_writer.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::models {
namespace {

using json = nlohmann::json;
using test::GlbWriter;
using test::HasMessage;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

using Vec3 = std::array<float, 3>;
using Vec4 = std::array<float, 4>;

// A primitive of the given attributes (name, accessor), with optional indices, material and mode.
json primitive(json attributes, int indices = -1, int material = -1, int mode = 4) {
  // Mode 4 is triangles in glTF, 0 is points and 1 is lines.
  json p = {{"attributes", std::move(attributes)}, {"mode", mode}};
  // 0 is a valid accessor or material number, so -1 stands for absent and the key is left out
  // altogether.
  if (indices >= 0) p["indices"] = indices;
  if (material >= 0) p["material"] = material;
  return p;
}

// Puts the primitives in mesh 0 and makes every node a root of scene 0, the default scene. Without
// a node list, a single untransformed node draws the mesh. The call replaces meshes, nodes and
// scenes, so a test whose nodes have children must set the root list again afterwards.
void one_mesh_scene(GlbWriter& glb, json primitives, json nodes = json::array({json{{"mesh", 0}}})) {
  glb.doc["meshes"] = json::array({json{{"primitives", std::move(primitives)}}});
  json roots = json::array();
  // The nodes have to be counted here, because the next line moves them into the document.
  for (size_t i = 0; i < nodes.size(); ++i) roots.push_back(i);
  glb.doc["nodes"] = std::move(nodes);
  glb.doc["scenes"] = json::array({json{{"nodes", roots}}});
  glb.doc["scene"] = 0;
}

// A right triangle in the plane z = 0, counter-clockwise seen from +z, so its normal is +z.
const std::vector<float> kTriangle = {0, 0, 0, 1, 0, 0, 0, 1, 0};

// ASSERT_EQ returns only from this helper: on a wrong count the loop is skipped, which avoids
// indexing past the end, but the calling test goes on.
void expect_positions(const Mesh& mesh, const std::vector<Vec3>& expected) {
  ASSERT_EQ(mesh.positions.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(mesh.positions[i][c], expected[i][c], 1e-5f) << "vertex " << i << "." << c;
  }
}

// Three nodes draw the same mesh, so its triangle must appear three times, each copy with its own
// transform, the parent's scale applied last.
TEST(LoadGltf, NodeTransformsApplyToEveryNodeSharingAMesh) {
  GlbWriter glb;
  const int pos = glb.add_floats(kTriangle, "VEC3");
  const int idx = glb.add_indices<uint16_t>({0, 1, 2});
  const int line_idx = glb.add_indices<uint16_t>({0, 1});
  // The sine and cosine of 45°: the quaternion (0, 0, h, h), in x, y, z, w order, turns by 90°
  // about z.
  const double h = std::sqrt(0.5);
  // Points and lines beside the triangles are skipped.
  one_mesh_scene(glb,
                 json::array({primitive({{"POSITION", pos}}, idx), primitive({{"POSITION", pos}}, -1, -1, 0),
                              primitive({{"POSITION", pos}}, line_idx, -1, 1)}),
                 json::array({
                     json{{"mesh", 0}, {"translation", {10, 0, 0}}},
                     json{{"children", {2, 3}}, {"scale", {2, 2, 2}}},
                     // A quarter turn about z, then up the z axis, inside the parent's scale.
                     json{{"mesh", 0}, {"rotation", {0, 0, h, h}}, {"translation", {0, 0, 5}}},
                     json{{"mesh", 0}, {"matrix", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 7, 0, 1}}},
                 }));
  // Node 1 is a root above; take it out of the roots, it is reached as the parent of 2 and 3.
  glb.doc["scenes"][0]["nodes"] = {0, 1};
  auto mesh = load_gltf_bytes(glb.bytes());
  ASSERT_THAT(mesh, test::IsOk());
  // Node 2 takes vertex (1, 0, 0) to (0, 1, 0) by the turn, to (0, 1, 5) by the move and to (0, 2,
  // 10) by the parent's scale. Node 3's matrix is stored by columns, so its last four numbers move
  // by 7 along y: (0, 1, 0) becomes (0, 8, 0), then (0, 16, 0).
  expect_positions(*mesh, {{10, 0, 0}, {11, 0, 0}, {10, 1, 0},  // translated
                           {0, 0, 10}, {0, 2, 10}, {-2, 0, 10},  // turned, moved, scaled by the parent
                           {0, 14, 0}, {2, 14, 0}, {0, 16, 0}});  // matrix, scaled by the parent
  // Each node adds its own three vertices, so the indices run on to 8 instead of repeating 0, 1,
  // 2.
  EXPECT_THAT(mesh->indices, ElementsAreArray({0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u}));
  // Neither a material nor vertex colours are given, so the colour list stays empty instead of
  // being filled with white.
  EXPECT_THAT(mesh->colors, IsEmpty());
  ASSERT_EQ(mesh->normals.size(), 9u);
  // The primitives carry no NORMAL attribute, so this normal has to come from the triangle itself.
  EXPECT_NEAR(mesh->normals[0][2], 1.0f, 1e-6f);
}

TEST(LoadGltf, IndicesOfEveryWidthAndPrimitivesWithoutIndices) {
  // Four corners of a square; the six indices below make two triangles sharing the edge between
  // corners 1 and 2.
  const std::vector<float> quad = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  for (int width : {1, 2, 4}) {
    SCOPED_TRACE(width);
    GlbWriter glb;
    const int pos = glb.add_floats(quad, "VEC3");
    const int idx = width == 1   ? glb.add_indices<uint8_t>({0, 1, 2, 2, 1, 3})
                    : width == 2 ? glb.add_indices<uint16_t>({0, 1, 2, 2, 1, 3})
                                 : glb.add_indices<uint32_t>({0, 1, 2, 2, 1, 3});
    const int loose = glb.add_floats(kTriangle, "VEC3");
    one_mesh_scene(glb, json::array({primitive({{"POSITION", pos}}, idx), primitive({{"POSITION", loose}})}));
    auto mesh = load_gltf_bytes(glb.bytes());
    ASSERT_THAT(mesh, test::IsOk());
    // Four indexed vertices plus three loose ones: corners shared by two triangles are not
    // duplicated.
    EXPECT_EQ(mesh->positions.size(), 7u);
    // The second primitive's vertices follow the first's: consecutive indices from 4.
    EXPECT_THAT(mesh->indices, ElementsAreArray({0u, 1u, 2u, 2u, 1u, 3u, 4u, 5u, 6u}));
  }
}

TEST(LoadGltf, APartialTriangleDoesNotShiftTheNextPrimitive) {
  GlbWriter glb;
  const int pos = glb.add_floats(kTriangle, "VEC3");
  // Index 3 of this list starts a triangle that never completes. If it were kept, the next
  // primitive's 3, 4, 5 would be grouped as (1, 3, 4) and every later triangle would be wrong.
  const int four = glb.add_indices<uint8_t>({0, 1, 2, 1});
  one_mesh_scene(glb, json::array({primitive({{"POSITION", pos}}, four), primitive({{"POSITION", pos}})}));
  auto mesh = load_gltf_bytes(glb.bytes());
  ASSERT_THAT(mesh, test::IsOk());
  EXPECT_THAT(mesh->indices, ElementsAreArray({0u, 1u, 2u, 3u, 4u, 5u}));
}

TEST(LoadGltf, ColoursComeFromFactorsAndVertexColours) {
  GlbWriter glb;
  const int pos = glb.add_floats(kTriangle, "VEC3");
  const int rgba = glb.add_floats({1, 0, 0, 1, 0, 1, 0, 0.5f, 0, 0, 1, 1}, "VEC4");
  // Three components only, so alpha has to be filled in as 1.
  const int rgb8 = glb.add_values<uint8_t>({255, 255, 255, 0, 51, 255, 255, 0, 0}, test::kGlUnsignedByte, "VEC3", true);
  glb.doc["materials"] = json::array({json{{"pbrMetallicRoughness", {{"baseColorFactor", {0.5, 1, 1, 1}}}}}});
  one_mesh_scene(glb, json::array({primitive({{"POSITION", pos}, {"COLOR_0", rgba}}, -1, 0),
                                   primitive({{"POSITION", pos}, {"COLOR_0", rgb8}})}));
  auto mesh = load_gltf_bytes(glb.bytes());
  ASSERT_THAT(mesh, test::IsOk());
  // The first primitive multiplies vertex colour by material factor: red 1 × 0.5 gives 0.5, while
  // the 0.5 alpha of its second vertex stays. The second has no material, so its bytes are only
  // scaled by 255: 51 / 255 = 0.2.
  const std::vector<Vec4> expected = {{0.5f, 0, 0, 1}, {0, 1, 0, 0.5f}, {0, 0, 1, 1},
                                      {1, 1, 1, 1},    {0, 0.2f, 1, 1}, {1, 0, 0, 1}};
  ASSERT_EQ(mesh->colors.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    for (int c = 0; c < 4; ++c) EXPECT_NEAR(mesh->colors[i][c], expected[i][c], 1e-6f) << i << "." << c;
  }
}

TEST(LoadGltf, TheDefaultMaterialGivesNoColours) {
  // A material without any factor and one with an explicit white factor must behave alike, since
  // multiplying by 1 changes nothing.
  for (const json& material : {json::object(), json{{"pbrMetallicRoughness", {{"baseColorFactor", {1, 1, 1, 1}}}}}}) {
    GlbWriter glb;
    const int pos = glb.add_floats(kTriangle, "VEC3");
    glb.doc["materials"] = json::array({material});
    one_mesh_scene(glb, json::array({primitive({{"POSITION", pos}}, -1, 0)}));
    auto mesh = load_gltf_bytes(glb.bytes());
    ASSERT_THAT(mesh, test::IsOk());
    EXPECT_THAT(mesh->colors, IsEmpty());
  }
}

// A 2 × 2 texture: red, green on the top row; blue, white below.
Bytes two_by_two_png() {
  const std::vector<uint8_t> rgb = {255, 0, 0, 0, 255, 0, 0, 0, 255, 255, 255, 255};
  auto png = image::encode_rgb8(image::RgbFormat::Png, 2, 2, rgb);
  // EXPECT_TRUE and not ASSERT_TRUE, which cannot be used in a function that returns a value.
  // After a failed encoding the caller gets empty bytes.
  EXPECT_TRUE(png.has_value());
  return png.value_or(Bytes{});
}

// The texture ends up as one colour per vertex, multiplied by the material's factor.
TEST(LoadGltf, TexturesRepeatAndSampleFromTheTopRow) {
  GlbWriter glb;
  const std::vector<float> four = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  const int pos = glb.add_floats(four, "VEC3");
  // 1.25 samples where 0.25 does; 1.0 where 0.0 does; v 0.75 is the lower row.
  const int uv = glb.add_floats({0.25f, 0.25f, 1.25f, 0.25f, 1.0f, 0.75f, 0.75f, 0.25f}, "VEC2");
  const int idx = glb.add_indices<uint8_t>({0, 1, 2, 1, 3, 2});
  const Bytes png = two_by_two_png();
  const int view = glb.add_view(png);
  glb.doc["images"] = json::array({json{{"bufferView", view}, {"mimeType", "image/png"}}});
  glb.doc["textures"] = json::array({json{{"source", 0}}});
  glb.doc["materials"] = json::array(
      {json{{"pbrMetallicRoughness", {{"baseColorFactor", {1, 1, 1, 0.5}}, {"baseColorTexture", {{"index", 0}}}}}}});
  one_mesh_scene(glb, json::array({primitive({{"POSITION", pos}, {"TEXCOORD_0", uv}}, idx, 0)}));
  auto mesh = load_gltf_bytes(glb.bytes());
  ASSERT_THAT(mesh, test::IsOk());
  // By vertex: u 0.25 in the top row is red; 1.25 wraps to the same red; u 1.0 wraps to 0 and v
  // 0.75 is the lower row, so blue; u 0.75 in the top row is green. Blending neighbours at u 0
  // would mix blue with white, so plain blue needs the nearest pixel. The picture is opaque, so
  // alpha is the factor's 0.5.
  const std::vector<Vec4> expected = {{1, 0, 0, 0.5f}, {1, 0, 0, 0.5f}, {0, 0, 1, 0.5f}, {0, 1, 0, 0.5f}};
  ASSERT_EQ(mesh->colors.size(), expected.size());
  // Exact comparison works because 0, 0.5 and 1 have exact float values.
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(mesh->colors[i], expected[i]) << i;
}

TEST(LoadGltf, FromAFileAndItsFailuresCarryThePath) {
  test::TempDir tmp;
  GlbWriter glb;
  const int pos = glb.add_floats(kTriangle, "VEC3");
  one_mesh_scene(glb, json::array({primitive({{"POSITION", pos}})}));
  const Bytes bytes = glb.bytes();
  test::write_file(tmp / "m.glb", std::string(bytes.begin(), bytes.end()));
  EXPECT_THAT(load_gltf(tmp / "m.glb"), test::IsOk());
  // Begins with the four magic bytes of a binary glTF, so checking those alone would not refuse
  // it.
  test::write_file(tmp / "bad.glb", "glTF but not really");
  for (const char* name : {"bad.glb", "missing.glb"}) {
    auto mesh = load_gltf(tmp / name);
    ASSERT_FALSE(mesh.has_value());
    EXPECT_EQ(mesh.error().message(), "lecture glTF " + (tmp / name).string());
  }
}

// An empty scene and a scene of points fail alike: the points have positions in the file, but
// skipped primitives add no vertex to the mesh.
TEST(LoadGltf, DocumentsWithoutTrianglesAreRefused) {
  GlbWriter none;
  none.doc["scenes"] = json::array({json{{"nodes", json::array()}}});
  GlbWriter points;
  const int pos = points.add_floats(kTriangle, "VEC3");
  one_mesh_scene(points, json::array({primitive({{"POSITION", pos}}, -1, -1, 0)}));
  EXPECT_THAT(load_gltf_bytes(none.bytes()), HasMessage("le fichier glTF ne contient aucun sommet"));
  EXPECT_THAT(load_gltf_bytes(points.bytes()), HasMessage("le fichier glTF ne contient aucun sommet"));
}

// ---- Hostile files ----

// A valid one-triangle file, then one change.
Bytes hostile(const std::function<void(GlbWriter&)>& change) {
  // Accessor 0 holds the positions and accessor 1 the indices, with views 0 and 1 behind them. The
  // cases below address them by these numbers, so the order of the two add calls matters.
  GlbWriter glb;
  const int pos = glb.add_floats(kTriangle, "VEC3");
  const int idx = glb.add_indices<uint16_t>({0, 1, 2});
  one_mesh_scene(glb, json::array({primitive({{"POSITION", pos}}, idx)}));
  change(glb);
  return glb.bytes();
}

// A BMP header declaring a picture of the given size, with no pixels behind it.
Bytes bmp_header(uint32_t width, uint32_t height) {
  Bytes b = {'B', 'M'};
  const auto u32 = [&](uint32_t v) {
    // BMP numbers are little-endian, lowest byte first.
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  u32(54);  // file size (not checked)
  u32(0);
  u32(54);  // pixel offset
  u32(40);  // info header size
  u32(width);
  u32(height);
  b.insert(b.end(), {1, 0, 24, 0});  // planes, bits per pixel
  // Six zero fields complete the info header: 16 bytes above and 24 here make the declared 40, and
  // the 14-byte file header brings the total to the 54 given as pixel offset.
  for (int i = 0; i < 6; ++i) u32(0);
  return b;
}

// Each case names a fragment of the expected message, so that a file refused for some other reason
// does not pass.
TEST(LoadGltf, HostileFilesFailCleanly) {
  struct Case {
    const char* name;
    std::function<void(GlbWriter&)> change;
    const char* message;
  };
  // The position view holds 3 × 12 = 36 bytes. A count of 4 would need 48, an offset of 4 leaves
  // only 32, and a stride of 4 is less than the 12 bytes of one element.
  const std::vector<Case> cases = {
      {"accessor running past its view", [](GlbWriter& g) { g.doc["accessors"][0]["count"] = 4; },
       "accesseur glTF 0"},
      {"accessor offset past its view", [](GlbWriter& g) { g.doc["accessors"][0]["byteOffset"] = 4; },
       "accesseur glTF 0"},
      {"view running past its buffer", [](GlbWriter& g) { g.doc["bufferViews"][0]["byteLength"] = 4000; },
       "dépasse son tampon"},
      {"stride shorter than an element", [](GlbWriter& g) { g.doc["bufferViews"][0]["byteStride"] = 4; },
       "plus court qu'un élément"},
      {"index beyond the vertices",
       [](GlbWriter& g) {
         // Three 16-bit indices, 0, 1 and 3. They fit the accessor's count, but the highest valid
         // index for three vertices is 2.
         g.doc["accessors"][1]["bufferView"] = g.add_view(Bytes{0, 0, 1, 0, 3, 0});
       },
       "indice glTF 3 hors des 3 sommets"},
      {"missing index accessor", [](GlbWriter& g) { g.doc["meshes"][0]["primitives"][0]["indices"] = 9; },
       "accessor out of bounds"},
      {"missing position accessor",
       [](GlbWriter& g) { g.doc["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = 9; }, "accesseur glTF 9"},
      {"positions as scalars", [](GlbWriter& g) { g.doc["accessors"][0]["type"] = "SCALAR"; }, "composantes"},
      {"missing material", [](GlbWriter& g) { g.doc["meshes"][0]["primitives"][0]["material"] = 3; }, "matériau glTF 3"},
      {"missing mesh", [](GlbWriter& g) { g.doc["nodes"][0]["mesh"] = 5; }, "maillage glTF 5"},
      {"node cycle", [](GlbWriter& g) { g.doc["nodes"][0]["children"] = {0}; }, "atteint deux fois"},
      {"missing default scene", [](GlbWriter& g) { g.doc["scene"] = 4; }, "scène glTF par défaut 4"},
      {"matrix of 15 numbers",
       [](GlbWriter& g) { g.doc["nodes"][0]["matrix"] = std::vector<double>(15, 1.0); }, "matrice de 15"},
      {"external buffer",
       [](GlbWriter& g) { g.doc["buffers"] = json::array({json{{"byteLength", 1}, {"uri", "../../etc/passwd"}}}); },
       "tampon glTF externe non pris en charge : \"../../etc/passwd\""},
      {"two buffers on the binary chunk",
       [](GlbWriter& g) { g.doc["buffers"] = json::array({json{{"byteLength", 4}}, json{{"byteLength", 4}}}); },
       "plusieurs tampons glTF"},
      {"deep JSON",
       [](GlbWriter& g) {
         // Nested arrays under a key that has no bearing on the mesh, so only their depth can
         // cause the refusal.
         json deep = json::array();
         for (int i = 0; i < 200; ++i) deep = json::array({deep});
         g.doc["extras"] = deep;
       },
       "JSON glTF trop imbriqué"},
      {"picture of 100,000 × 100,000 pixels",
       [](GlbWriter& g) {
         // 10,000,000,000 pixels do not fit in 32 bits, where the product would wrap to
         // 1,410,065,408. Only the header exists, so the declared size itself must be refused.
         g.doc["images"] = json::array({json{{"bufferView", g.add_view(bmp_header(100000, 100000))}, {"mimeType", "image/bmp"}}});
       },
       "100000 × 100000 pixels exceed the limit"},
      {"picture view past its buffer",
       [](GlbWriter& g) {
         // The new view is number 2, after the two of the valid file. No accessor uses it, so its
         // bounds have to be checked when the image is read.
         g.doc["bufferViews"].push_back(json{{"buffer", 0}, {"byteOffset", 8}, {"byteLength", 100000}});
         g.doc["images"] = json::array({json{{"bufferView", 2}, {"mimeType", "image/png"}}});
       },
       "la vue de tampon dépasse son tampon"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = load_gltf_bytes(hostile(c.change));
    ASSERT_FALSE(mesh.has_value());
    // The outermost message is the same for all cases; the particular cause is matched separately
    // below.
    EXPECT_EQ(mesh.error().message(), "lecture glTF en mémoire");
    EXPECT_THAT(mesh, HasMessage(c.message));
  }
}

TEST(LoadGltf, TruncatedAndCorruptedFilesFailCleanly) {
  const Bytes good = hostile([](GlbWriter&) {});
  // Without this check, a file that was invalid from the start would make the truncation loop pass
  // for nothing.
  ASSERT_THAT(load_gltf_bytes(good), test::IsOk());
  // Starts with no bytes at all and stays below the full length; steps of 7 make the cuts fall at
  // every alignment to 4 bytes.
  for (size_t cut = 0; cut < good.size(); cut += 7) {
    EXPECT_FALSE(load_gltf_bytes(ByteSpan(good).first(cut)).has_value()) << cut;
  }
  for (size_t at = 0; at < good.size(); ++at) {
    // A fresh copy each time, so exactly one byte differs from the valid file. XOR with a nonzero
    // value is certain to change it.
    Bytes bad = good;
    bad[at] ^= 0xA5;
    (void)load_gltf_bytes(bad);  // any answer, but no crash and nothing read out of bounds
  }
}

}  // namespace
}  // namespace quarrend::io::models
