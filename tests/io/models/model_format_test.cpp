/*
 * Checks that a model file is loaded by the format its extension names, and that each format also
 * loads directly from bytes. The same small triangle is written as OBJ text and as a binary glTF,
 * so both routes can be compared by their three indices.
 */
#include "io/models/model_format.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/glb_writer.hpp"
#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::models {
namespace {

using json = nlohmann::json;

std::string triangle_glb() {
  test::GlbWriter glb;
  const int pos = glb.add_floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3");
  glb.doc["meshes"] = json::array({json{{"primitives", json::array({json{{"attributes", {{"POSITION", pos}}}}})}}});
  glb.doc["nodes"] = json::array({json{{"mesh", 0}}});
  glb.doc["scenes"] = json::array({json{{"nodes", {0}}}});
  const Bytes b = glb.bytes();
  // The bytes contain zeros, so the string is built from a range; a C string would end at the
  // first zero.
  return std::string(b.begin(), b.end());
}

constexpr const char* kTriangleObj = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";

TEST(ModelFormats, AreObjThenGlb) {
  EXPECT_EQ(supported_extensions(), (std::vector<std::string>{"obj", "glb"}));
  // Stops here on a wrong count, before the first format is accessed.
  ASSERT_EQ(model_formats().size(), 2u);
  EXPECT_EQ(model_formats()[0]->extensions()[0], "obj");
}

TEST(LoadModelAny, ChoosesByTheExtensionInAnyCase) {
  test::TempDir tmp;
  test::write_file(tmp / "model.OBJ", kTriangleObj);
  test::write_file(tmp / "model.Glb", triangle_glb());
  // Each file holds the format its name announces, so a wrong choice of loader would fail to parse
  // it.
  for (const char* name : {"model.OBJ", "model.Glb"}) {
    auto mesh = load_model_any(tmp / name);
    ASSERT_THAT(mesh, test::IsOk()) << name;
    EXPECT_EQ(mesh->indices.size(), 3u) << name;
  }
}

TEST(LoadModelAny, RefusesOtherExtensionsQuoted) {
  test::TempDir tmp;
  // The text glTF extension is refused although the binary one is accepted. A missing extension
  // and one that is not UTF-8 are both quoted as empty.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"model.gltf", "\"gltf\""}, {"model.stl", "\"stl\""}, {"model", "\"\""}, {"model.\xff", "\"\""}};
  for (const auto& [name, quoted] : cases) {
    // The files hold a valid model: only the name decides.
    test::write_file(tmp / name, kTriangleObj);
    auto mesh = load_model_any(tmp / name);
    ASSERT_FALSE(mesh.has_value()) << name;
    EXPECT_EQ(mesh.error().to_string(), "format de modèle 3D non supporté : " + quoted);
    EXPECT_EQ(mesh.error().kind(), ErrorKind::Unsupported);
  }
}

TEST(ModelFormats, LoadFromBytes) {
  const ObjFormat obj;
  const GltfFormat gltf;
  EXPECT_THAT(obj.load_bytes(as_bytes(kTriangleObj)), test::IsOk());
  EXPECT_THAT(gltf.load_bytes(as_bytes(triangle_glb())), test::IsOk());
  // The lone byte E9 is not valid UTF-8. It sits in a comment line, and still the whole text is
  // refused.
  auto latin1 = obj.load_bytes(as_bytes("v 0 0 0\n# caf\xe9\n"));
  ASSERT_FALSE(latin1.has_value());
  EXPECT_EQ(latin1.error().message(), "obj non UTF-8");
  auto text = gltf.load_bytes(as_bytes(kTriangleObj));
  ASSERT_FALSE(text.has_value());
  EXPECT_EQ(text.error().message(), "lecture glTF en mémoire");
}

}  // namespace
}  // namespace quarrend::io::models
