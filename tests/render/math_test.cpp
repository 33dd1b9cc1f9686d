/*
 * Checks the matrix product, the point transform and the inverse against worked numbers. A Mat4 is
 * sixteen floats stored column by column, so entries 12 to 14 hold the translation.
 */
#include "render/math.hpp"

#include <gtest/gtest.h>

namespace quarrend::render::math {
namespace {

void expect_near(const Mat4& a, const Mat4& b, float tol) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], tol) << "entry " << i;
}

TEST(Math, MatMulIsColumnMajor) {
  // A translation by (1, 2, 3) after a scale by 2: the translation column is not scaled.
  const Mat4 scale2{2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
  const Mat4 move{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 2, 3, 1};
  // The right-hand matrix acts first: 1 × 2 + 1 = 3 in x.
  const Vec4 p = transform(mat_mul(move, scale2), {1, 1, 1, 1});
  EXPECT_EQ(p, (Vec4{3, 4, 5, 1}));
  // Swapped, the move is scaled too: (1 + 1) × 2 = 4.
  const Vec4 q = transform(mat_mul(scale2, move), {1, 1, 1, 1});
  EXPECT_EQ(q, (Vec4{4, 6, 8, 1}));
}

TEST(Math, InvertUndoesAGeneralMatrixAndGivesIdentityWhenSingular) {
  const Mat4 m{2, 1, 0, 0.5f, -1, 3, 2, 0, 0.25f, 0, 1, 1, 4, -2, 7, 1};
  expect_near(mat_mul(m, invert(m)), identity(), 1e-5f);
  expect_near(mat_mul(invert(m), m), identity(), 1e-5f);
  const Mat4 singular{1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 5, 5, 5};  // column 1 = 2 × column 0
  EXPECT_EQ(invert(singular), identity());
  Mat4 tiny = identity();
  // The determinant is not zero here, yet invert must treat it as singular.
  for (int i : {0, 5, 10}) tiny[i] = 1e-5f;  // det 1e-15
  EXPECT_EQ(invert(tiny), identity());
}

}  // namespace
}  // namespace quarrend::render::math
