// Matrix helpers of the renderers.
#include "render/math.hpp"

#include <algorithm>
#include <cmath>

namespace quarrend::render::math {

// Builds and combines the matrices that carry world points to clip space. look_at gives the view
// and perspective or orthographic the projection; mat_mul applies its right operand first, so
// projection × view is the order to pass. invert takes such a product back from clip space to the
// world, and transform applies a matrix to one point. The functions keep no state, and the
// projections do not check their ranges, so the caller must keep near and far apart.
Mat4 identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }

Mat4 mat_mul(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + i] * b[j * 4 + k];
      r[j * 4 + i] = s;
    }
  }
  return r;
}

Mat4 invert(const Mat4& m) {
  // Cofactor expansion written out over the column-major entries; inv holds the adjugate.
  Mat4 inv;
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Column 0 of m times row 0 of the adjugate gives the determinant, so the cofactors above are
  // reused and inv must still be unscaled here.
  const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  // The negated comparison also catches a NaN determinant, which would fail a plain "less than"
  // test. The bound is absolute: scaling three axes by 1e-5 gives det 1e-15 and so the identity.
  if (!(std::fabs(det) >= 1e-12f)) return identity();
  const float inv_det = 1.0f / det;
  for (float& v : inv) v *= inv_det;
  return inv;
}

Vec4 transform(const Mat4& m, const Vec4& v) {
  Vec4 r{};
  // The result keeps its w; after a perspective matrix the caller has to divide by r[3] itself.
  for (int i = 0; i < 4; ++i) r[i] = m[i] * v[0] + m[4 + i] * v[1] + m[8 + i] * v[2] + m[12 + i] * v[3];
  return r;
}

namespace {

using V3 = std::array<float, 3>;
V3 cross(const V3& a, const V3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 normalise(const V3& a) {
  // The floor keeps a zero vector at zero instead of turning it into NaN: k becomes 1e6 and 0 ×
  // 1e6 is 0.
  const float k = 1.0f / std::max(std::sqrt(dot(a, a)), 1e-6f);
  return {a[0] * k, a[1] * k, a[2] * k};
}

}  // namespace

Mat4 look_at(const std::array<float, 3>& eye, const std::array<float, 3>& target) {
  const V3 f = normalise({target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]});
  // A view straight up or down makes this cross product zero, so s and u vanish and the matrix has
  // no inverse.
  const V3 s = normalise(cross(f, V3{0.0f, 1.0f, 0.0f}));
  // s and f are perpendicular unit vectors, so u already has length 1. With the eye at (0, 0, 5)
  // and the target at the origin, f = (0, 0, −1), s = (1, 0, 0), u = (0, 1, 0), and the target
  // lands at z = −5, in front of the camera.
  const V3 u = cross(s, f);
  // Column-major: entry (row r, column c) at c * 4 + r.
  return {s[0], u[0], -f[0], 0.0f,  //
          s[1], u[1], -f[1], 0.0f,  //
          s[2], u[2], -f[2], 0.0f,  //
          -dot(s, eye), -dot(u, eye), dot(f, eye), 1.0f};
}

Mat4 perspective(float focal, float aspect, float near, float far) {
  // The −1 puts −z into w. At z = −near the depth terms cancel to 0; at z = −far they give far,
  // which divided by w = far is 1. near must be above 0, or the depth is 1 at all distances.
  return {focal / aspect, 0.0f, 0.0f, 0.0f,  //
          0.0f, focal, 0.0f, 0.0f,           //
          0.0f, 0.0f, far / (near - far), -1.0f,  //
          0.0f, 0.0f, near * far / (near - far), 0.0f};
}

Mat4 orthographic(float half_w, float half_h, float near, float far) {
  // w stays 1, so depth is linear in z: −near maps to 0 and −far to 1.
  return {1.0f / half_w, 0.0f, 0.0f, 0.0f,        //
          0.0f, 1.0f / half_h, 0.0f, 0.0f,        //
          0.0f, 0.0f, 1.0f / (near - far), 0.0f,  //
          0.0f, 0.0f, near / (near - far), 1.0f};
}

}  // namespace quarrend::render::math
