// What code written for wider vectors than the build's own shares. Such code sits in functions
// marked with a target attribute (512-bit code between QUARREND_WIDE_BEGIN and QUARREND_WIDE_END),
// and the caller asks one of the checks below before calling it.
#pragma once

namespace quarrend::core {

// Whether this processor has the instructions a target attribute names: "avx2", "avx512f", and
// "avx512f,avx512bw,avx512vl". Each is asked of the processor once, then costs a load; any thread,
// also from a static initialiser (the runtime fills in what the processor has only before main,
// so the first check asks for it itself). False where the build is not for x86-64.
#if defined(__x86_64__)
namespace detail {
inline bool cpu_ready() {
  __builtin_cpu_init();
  return true;
}
}  // namespace detail
inline bool cpu_has_avx2() {
  static const bool has = detail::cpu_ready() && __builtin_cpu_supports("avx2");
  return has;
}
inline bool cpu_has_avx512f() {
  static const bool has = detail::cpu_ready() && __builtin_cpu_supports("avx512f");
  return has;
}
inline bool cpu_has_avx512f_bw_vl() {
  static const bool has = cpu_has_avx512f() && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl");
  return has;
}
#else
inline bool cpu_has_avx2() { return false; }
inline bool cpu_has_avx512f() { return false; }
inline bool cpu_has_avx512f_bw_vl() { return false; }
#endif

}  // namespace quarrend::core

// Helpers taking or giving 512-bit vectors are inlined: called apart, they return with the upper
// halves of the registers in use, which slows the narrow code that runs next.
#define QUARREND_INLINE inline __attribute__((always_inline))

// GCC's 512-bit intrinsics start some results from a deliberately undefined vector, which its
// uninitialised-use warnings report at every use. (These processors also have fused multiply-adds;
// the build switches contraction off everywhere, so every path gives the same bits.)
#define QUARREND_WIDE_BEGIN                                 \
  _Pragma("GCC diagnostic push")                            \
  _Pragma("GCC diagnostic ignored \"-Wuninitialized\"")     \
  _Pragma("GCC diagnostic ignored \"-Wmaybe-uninitialized\"")

#define QUARREND_WIDE_END _Pragma("GCC diagnostic pop")
