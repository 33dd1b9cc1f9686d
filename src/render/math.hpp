// 4 × 4 single-precision matrices as the shaders take them: 16 floats, column-major (column 0
// first), so m[c * 4 + r] is row r of column c.
//
// Pure functions, any thread.
#pragma once

#include <array>

namespace quarrend::render::math {

using Mat4 = std::array<float, 16>;
using Vec4 = std::array<float, 4>;

Mat4 identity();
// a × b: column j of the result is Σk a's column k × b[j][k].
Mat4 mat_mul(const Mat4& a, const Mat4& b);
// The inverse by cofactors (adjugate over the determinant); the identity when |det| < 1e-12.
Mat4 invert(const Mat4& m);
// m × v.
Vec4 transform(const Mat4& m, const Vec4& v);

}  // namespace quarrend::render::math
