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

// Right-handed look-at with world up (0, 1, 0): rows s, u, −f and translation (−s·eye, −u·eye,
// f·eye), f = normalise(target − eye), s = normalise(f × up), u = s × f (lengths floored at 1e-6).
Mat4 look_at(const std::array<float, 3>& eye, const std::array<float, 3>& target);
// Right-handed perspective into depth 0 … 1 with focal factor `focal` (1 / tan of half the
// vertical field of view).
Mat4 perspective(float focal, float aspect, float near, float far);
// Right-handed orthographic projection into depth 0 … 1 showing ±half_w by ±half_h.
Mat4 orthographic(float half_w, float half_h, float near, float far);

}  // namespace quarrend::render::math
