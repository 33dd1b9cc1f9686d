// What code written for 512-bit vectors shares. Such code sits between QUARREND_WIDE_BEGIN and
// QUARREND_WIDE_END, in functions marked with a target attribute, and the caller checks the
// processor before calling it.
#pragma once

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
