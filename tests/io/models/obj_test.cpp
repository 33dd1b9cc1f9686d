/*
 * Loads short OBJ texts and checks the vertices kept, the triangles built from faces and the exact
 * messages of refusals. Most tests go through load_obj_text in memory; only the last reads files,
 * to check that the path appears in the error.
 */
#include "io/models/obj.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/result_matchers.hpp"
#include "support/temp_dir.hpp"

namespace quarrend::io::models {
namespace {

using test::HasMessage;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

// The corners of a unit square in order, left without a face so that each case can add its own.
constexpr const char* kFourVertices = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\n";

// The count of positions includes vertices that no face uses.
struct FaceCase {
  const char* name;
  std::string text;
  size_t positions;
  std::vector<uint32_t> indices;
};

TEST(LoadObjText, FacesBecomeFansOfTheVerticesTheyName) {
  // Fits in a signed 64-bit number, so it parses and only a range check can drop it. In the case
  // below, -9223372036854775808 parses too but has no positive counterpart, while the run of nines
  // does not fit at all.
  const std::string big = "4611686018427387904";  // 2^62
  // Indices count from 1, and negative ones back from the latest vertex: with three defined, -3 is
  // vertex 0. In the face 1 2 4 3, vertex 4 does not exist yet, so 1, 2, 3 remain and give one
  // triangle; the vertex added later still counts as a position.
  const std::vector<FaceCase> cases = {
      {"quad with texture and normal indices", std::string(kFourVertices) + "f 1/1/1 2/2/2 3/3/3 4/4/4\n", 4,
       {0, 1, 2, 0, 2, 3}},
      {"negative indices count back", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf -3 -2 -1\n", 3, {0, 1, 2}},
      {"a vertex defined later is dropped", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4 3\nv 5 5 5\n", 4, {0, 1, 2}},
      {"huge, zero, overflowing and non-numeric indices are dropped",
       std::string(kFourVertices) + "f 1 " + big + " 2 -" + big + " 0 -9223372036854775808 99999999999999999999 x 3\n",
       4, {0, 1, 2}},
      {"a pentagon is a fan of three", "v 0 0 0\nv 1 0 0\nv 2 1 0\nv 1 2 0\nv 0 1 0\nf 1 2 3 4 5\n", 5,
       {0, 1, 2, 0, 2, 3, 0, 3, 4}},
      {"plus signs, CRLF, blank space and other lines", "# comment\r\nvn 0 1 0\nvt 0 0\n  v +1 2 3 \r\nv 4 5 6\nv 7 8 9\no x\nf +1 2 3\r\n",
       3, {0, 1, 2}},
      {"a face of two kept vertices adds nothing", std::string(kFourVertices) + "f 1 2 9\nf 1 2 3\n", 4, {0, 1, 2}},
  };
  for (const FaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto mesh = load_obj_text(c.text);
    ASSERT_THAT(mesh, test::IsOk());
    EXPECT_EQ(mesh->positions.size(), c.positions);
    EXPECT_THAT(mesh->indices, ElementsAreArray(c.indices));
    // Vertices outside any triangle get a normal as well.
    EXPECT_EQ(mesh->normals.size(), c.positions);
    EXPECT_THAT(mesh->colors, IsEmpty());
  }
}

TEST(LoadObjText, VertexLinesTakeTheFirstThreeNumbers) {
  auto mesh = load_obj_text("v 1 2 3 0.5 0.5 0.5\nv -1.5e1 nonsense 2 1e39\nv 0 0 1\nf 1 2 3\n");
  ASSERT_THAT(mesh, test::IsOk());
  ASSERT_EQ(mesh->positions.size(), 3u);
  EXPECT_EQ(mesh->positions[0], (std::array<float, 3>{1, 2, 3}));  // the colour is ignored
  EXPECT_EQ(mesh->positions[1][0], -15.0f);
  EXPECT_EQ(mesh->positions[1][1], 2.0f);  // "nonsense" skipped
  EXPECT_EQ(mesh->positions[1][2], INFINITY);  // beyond float: infinite, still a number
  EXPECT_THAT(mesh->colors, IsEmpty());
}

TEST(LoadObjText, RefusesWhatIsNotAModel) {
  // A vertex line with only two numbers is an error, quoted without its surrounding blanks,
  // whereas a bad face is merely dropped. Missing vertices are reported before missing faces, as
  // the last case shows.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"v 1 2\nv 0 0 0\n", "sommet OBJ invalide : v 1 2"},
      {"v 0 0 0\n  v 1 x 2  \r\n", "sommet OBJ invalide : v 1 x 2"},
      {std::string(kFourVertices), "le fichier OBJ ne contient aucune face"},
      {std::string(kFourVertices) + "f 1 2\nf 7 8 9\n", "le fichier OBJ ne contient aucune face"},
      {"", "le fichier OBJ ne contient aucun sommet"},
      {"f 1 2 3\n# nothing else\n", "le fichier OBJ ne contient aucun sommet"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    auto mesh = load_obj_text(text);
    ASSERT_FALSE(mesh.has_value());
    EXPECT_EQ(mesh.error().to_string(), message);
    EXPECT_EQ(mesh.error().kind(), ErrorKind::InvalidData);
  }
}

TEST(LoadObj, FailuresToReadCarryThePath) {
  test::TempDir tmp;
  // This file exists but is not UTF-8; it must give the same outer message as the missing one.
  test::write_file(tmp / "latin1.obj", "v 0 0 0\n# caf\xe9\n");
  for (const char* name : {"missing.obj", "latin1.obj"}) {
    auto mesh = load_obj(tmp / name);
    ASSERT_FALSE(mesh.has_value());
    EXPECT_EQ(mesh.error().message(), "lecture de " + (tmp / name).string());
  }
}

}  // namespace
}  // namespace quarrend::io::models
