#pragma once
// Eight floats side by side (render/ only), for processors with AVX: the functions here are built
// for AVX whatever the rest of the program is built for, so they are called only from functions
// built for it too (`__attribute__((target("avx")))`), and those only once `processorHasAvx` said
// so. Eight points are held as two fours, one in each half of a register, and each half is worked
// on as the four-wide way works on a four (render/float4.h), with the same rounding.
#include "render/float4.h"

#if defined(DUSKWARD_FLOAT4_SSE2) && defined(__GNUC__)
#include <immintrin.h>
#define DUSKWARD_FLOAT8_AVX 1

namespace duskward::scene {

// Whether the processor has AVX.
inline bool processorHasAvx()
{
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}

// Rows to columns four by four in each half on its own: lane j of the result i is lane i of row j,
// in the low half as in the high.
__attribute__((target("avx"), always_inline)) inline void transposeHalves(__m256& a, __m256& b, __m256& c, __m256& d)
{
    const __m256 t0 = _mm256_unpacklo_ps(a, b);
    const __m256 t1 = _mm256_unpacklo_ps(c, d);
    const __m256 t2 = _mm256_unpackhi_ps(a, b);
    const __m256 t3 = _mm256_unpackhi_ps(c, d);
    a = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(1, 0, 1, 0));
    b = _mm256_shuffle_ps(t0, t1, _MM_SHUFFLE(3, 2, 3, 2));
    c = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(1, 0, 1, 0));
    d = _mm256_shuffle_ps(t2, t3, _MM_SHUFFLE(3, 2, 3, 2));
}

// Four floats at `low` in the low half, four at `high` in the high half.
__attribute__((target("avx"), always_inline)) inline __m256 loadHalves(const float* low, const float* high)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(low)), _mm_loadu_ps(high), 1);
}

// The low half to `low`, the high half to `high`.
__attribute__((target("avx"), always_inline)) inline void storeHalves(float* low, float* high, __m256 a)
{
    _mm_storeu_ps(low, _mm256_castps256_ps128(a));
    _mm_storeu_ps(high, _mm256_extractf128_ps(a, 1));
}

} // namespace duskward::scene

#endif
