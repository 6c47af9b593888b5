// The separable blur's two passes in eight-lane (AVX2 with FMA) form: two
// RGBA pixels a vector. Call them only where available() says so.
#pragma once

namespace vyr::fuse::blur8 {

// Whether the processor runs these passes.
bool available();

// Pixels first to last - 1 of one row of the horizontal pass, each with all
// n taps inside the row: dst[i] = (src[i] + sum w[t] (src[i+t] + src[i-t])) * scale.
// src and dst point at pixel 0 of their rows (four floats a pixel).
void rowInterior(const float *src, float *dst, int first, int last, const float *w, int n, float scale);

// Pixels x0 to x1 - 1 of kRows output rows of the vertical pass at once, so
// that each row of the horizontal pass is read once for all of them.
// in[k] is input row k of 2 (n - 1) + kRows (a zero row where outside the
// image); weights[k * kRows + m] is input row k's weight in output row m;
// out[m] is output row m, or null past the image's end; scales[m] its norm.
constexpr int kRows = 4;
void columns(const float *const *in, int inCount, const float *weights, float *const *out, const float *scales,
             int x0, int x1);

} // namespace vyr::fuse::blur8
