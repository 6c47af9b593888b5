// This file alone is compiled for AVX2 and FMA, and runs only where the
// processor has both: it calls no inline function of another header.
#include "kscene/fuse/cpublur8.h"

#include <immintrin.h>

namespace vyr::fuse::blur8 {

bool available()
{
    // Asked once and kept, as function statics are initialised a single time even under threads.
    static const bool yes = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return yes;
}

namespace {

// Adds the two mirrored taps first, so one fused multiply-add serves both. The offset counts
// floats, four to a pixel, and the loads are unaligned because a tap can start at any pixel.
inline __m256 tapPair(const float *c, int offset, __m256 w, __m256 acc)
{
    return _mm256_fmadd_ps(_mm256_add_ps(_mm256_loadu_ps(c + offset), _mm256_loadu_ps(c - offset)), w, acc);
}

} // namespace

// w[0] is not read: the centre enters with weight 1, as in the scalar pass. src and dst must not
// overlap, since later pixels still read earlier source pixels.
void rowInterior(const float *src, float *dst, int first, int last, const float *w, int n, float scale)
{
    const __m256 s = _mm256_set1_ps(scale);
    // Three loops share the range, by eights, by twos and a last single. From 2 to 17 they take
    // pixels 2 to 9, then 10 to 15 in pairs, then 16.
    int i = first;
    // Eight pixels in four accumulators: the taps' additions of one vector
    // would otherwise wait on each other.
    for (; i + 8 <= last; i += 8) {
        const float *c = src + 4 * i;
        __m256 a0 = _mm256_loadu_ps(c), a1 = _mm256_loadu_ps(c + 8);
        __m256 a2 = _mm256_loadu_ps(c + 16), a3 = _mm256_loadu_ps(c + 24);
        for (int t = 1; t < n; ++t) {
            const __m256 wt = _mm256_broadcast_ss(w + t);
            // Tap distance in floats: t = 2 is 8 floats, one whole vector further on.
            const int o = 4 * t;
            a0 = tapPair(c, o, wt, a0);
            a1 = tapPair(c + 8, o, wt, a1);
            a2 = tapPair(c + 16, o, wt, a2);
            a3 = tapPair(c + 24, o, wt, a3);
        }
        float *d = dst + 4 * i;
        _mm256_storeu_ps(d, _mm256_mul_ps(a0, s));
        _mm256_storeu_ps(d + 8, _mm256_mul_ps(a1, s));
        _mm256_storeu_ps(d + 16, _mm256_mul_ps(a2, s));
        _mm256_storeu_ps(d + 24, _mm256_mul_ps(a3, s));
    }
    for (; i + 2 <= last; i += 2) {
        const float *c = src + 4 * i;
        __m256 a = _mm256_loadu_ps(c);
        for (int t = 1; t < n; ++t)
            a = tapPair(c, 4 * t, _mm256_broadcast_ss(w + t), a);
        _mm256_storeu_ps(dst + 4 * i, _mm256_mul_ps(a, s));
    }
    // The pair loop leaves at most one pixel. It uses a four-lane vector, as an eight-lane store
    // would write the pixel after last.
    if (i < last) {
        const float *c = src + 4 * i;
        __m128 a = _mm_loadu_ps(c);
        for (int t = 1; t < n; ++t)
            a = _mm_fmadd_ps(_mm_add_ps(_mm_loadu_ps(c + 4 * t), _mm_loadu_ps(c - 4 * t)), _mm_set1_ps(w[t]), a);
        _mm_storeu_ps(dst + 4 * i, _mm_mul_ps(a, _mm_set1_ps(scale)));
    }
}

// Sums start at zero because the weight table includes the centre tap, unlike in rowInterior.
// Input rows form the outer loop, so a loaded vector feeds all four output rows before the next
// row is touched.
void columns(const float *const *in, int inCount, const float *weights, float *const *out, const float *scales,
             int x0, int x1)
{
    static_assert(kRows == 4, "the accumulators below are written out for four rows");
    int i = x0;
    // Four pixels of four rows: eight accumulators, two input vectors.
    for (; i + 4 <= x1; i += 4) {
        const int f = 4 * i;
        __m256 a00 = _mm256_setzero_ps(), a01 = a00, a10 = a00, a11 = a00;
        __m256 a20 = a00, a21 = a00, a30 = a00, a31 = a00;
        for (int k = 0; k < inCount; ++k) {
            const float *row = in[k] + f;
            const __m256 v0 = _mm256_loadu_ps(row), v1 = _mm256_loadu_ps(row + 8);
            // The kRows weights of one input row lie side by side, one for each output row.
            const float *wk = weights + k * kRows;
            __m256 wm = _mm256_broadcast_ss(wk);
            a00 = _mm256_fmadd_ps(v0, wm, a00);
            a01 = _mm256_fmadd_ps(v1, wm, a01);
            wm = _mm256_broadcast_ss(wk + 1);
            a10 = _mm256_fmadd_ps(v0, wm, a10);
            a11 = _mm256_fmadd_ps(v1, wm, a11);
            wm = _mm256_broadcast_ss(wk + 2);
            a20 = _mm256_fmadd_ps(v0, wm, a20);
            a21 = _mm256_fmadd_ps(v1, wm, a21);
            wm = _mm256_broadcast_ss(wk + 3);
            a30 = _mm256_fmadd_ps(v0, wm, a30);
            a31 = _mm256_fmadd_ps(v1, wm, a31);
        }
        const __m256 acc[kRows][2] = {{a00, a01}, {a10, a11}, {a20, a21}, {a30, a31}};
        for (int m = 0; m < kRows; ++m) {
            // Rows past the image's end are summed with the others, which keeps the inner loop
            // free of branches, and dropped here.
            if (!out[m])
                continue;
            const __m256 s = _mm256_set1_ps(scales[m]);
            _mm256_storeu_ps(out[m] + f, _mm256_mul_ps(acc[m][0], s));
            _mm256_storeu_ps(out[m] + f + 8, _mm256_mul_ps(acc[m][1], s));
        }
    }
    // Up to three pixels remain when the range is not a multiple of four. Strips 256 pixels wide
    // leave none, so this runs at the image's right edge. Storing one pixel at a time keeps writes
    // inside x1.
    for (; i < x1; ++i) {
        const int f = 4 * i;
        __m128 acc[kRows] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        for (int k = 0; k < inCount; ++k) {
            const __m128 v = _mm_loadu_ps(in[k] + f);
            for (int m = 0; m < kRows; ++m)
                acc[m] = _mm_fmadd_ps(v, _mm_set1_ps(weights[k * kRows + m]), acc[m]);
        }
        for (int m = 0; m < kRows; ++m)
            if (out[m])
                _mm_storeu_ps(out[m] + f, _mm_mul_ps(acc[m], _mm_set1_ps(scales[m])));
    }
}

} // namespace vyr::fuse::blur8
