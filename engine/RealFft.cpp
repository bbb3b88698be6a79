#include "engine/RealFft.h"

#include <algorithm>
#include <cmath>

namespace kgm
{
namespace
{
constexpr double pi = 3.14159265358979323846;

// The butterfly loops take their arrays as restrict parameters: the compiler then knows the
// streams do not overlap and vectorises without run-time alias checks.

void radix2 (float* __restrict ar,
             float* __restrict ai,
             float* __restrict br,
             float* __restrict bi,
             const float* __restrict wr,
             const float* __restrict wi,
             int h) noexcept
{
    for (int j = 0; j < h; ++j)
    {
        const auto tr = br[j] * wr[j] - bi[j] * wi[j];
        const auto ti = br[j] * wi[j] + bi[j] * wr[j];
        br[j] = ar[j] - tr;
        bi[j] = ai[j] - ti;
        ar[j] += tr;
        ai[j] += ti;
    }
}

void radix4 (float* __restrict p0r,
             float* __restrict p0i,
             float* __restrict p1r,
             float* __restrict p1i,
             float* __restrict p2r,
             float* __restrict p2i,
             float* __restrict p3r,
             float* __restrict p3i,
             const float* __restrict w1r,
             const float* __restrict w1i,
             const float* __restrict w2r,
             const float* __restrict w2i,
             int h) noexcept
{
    for (int j = 0; j < h; ++j)
    {
        // Pass h: (0, 1) and (2, 3) with W(2h)^j.
        const auto t1r = p1r[j] * w1r[j] - p1i[j] * w1i[j];
        const auto t1i = p1r[j] * w1i[j] + p1i[j] * w1r[j];
        const auto t3r = p3r[j] * w1r[j] - p3i[j] * w1i[j];
        const auto t3i = p3r[j] * w1i[j] + p3i[j] * w1r[j];
        const auto b0r = p0r[j] + t1r, b0i = p0i[j] + t1i;
        const auto b1r = p0r[j] - t1r, b1i = p0i[j] - t1i;
        const auto b2r = p2r[j] + t3r, b2i = p2i[j] + t3i;
        const auto b3r = p2r[j] - t3r, b3i = p2i[j] - t3i;

        // Pass 2h: (0, 2) with W(4h)^j and (1, 3) with W(4h)^(j + h) = -i W(4h)^j.
        const auto u2r = b2r * w2r[j] - b2i * w2i[j];
        const auto u2i = b2r * w2i[j] + b2i * w2r[j];
        const auto u3r = b3r * w2r[j] - b3i * w2i[j];
        const auto u3i = b3r * w2i[j] + b3i * w2r[j];
        p0r[j] = b0r + u2r;
        p0i[j] = b0i + u2i;
        p2r[j] = b0r - u2r;
        p2i[j] = b0i - u2i;
        p1r[j] = b1r + u3i;
        p1i[j] = b1i - u3r;
        p3r[j] = b1r - u3i;
        p3i[j] = b1i + u3r;
    }
}
} // namespace

RealFft::RealFft (int size)
    : half (size / 2)
    , passes (0)
{
    while ((1 << passes) < half)
        ++passes;

    reversed.resize ((size_t) half);
    for (int n = 0; n < half; ++n)
    {
        int r = 0;
        for (int b = 0; b < passes; ++b)
            r |= ((n >> b) & 1) << (passes - 1 - b);
        reversed[(size_t) n] = r;
    }

    passCos.resize ((size_t) std::max (half - 1, 1));
    passSin.resize ((size_t) std::max (half - 1, 1));
    for (int h = 1; h < half; h *= 2)
        for (int j = 0; j < h; ++j)
        {
            const auto angle = -pi * j / h;
            passCos[(size_t) (h - 1 + j)] = (float) std::cos (angle);
            passSin[(size_t) (h - 1 + j)] = (float) std::sin (angle);
        }

    splitCos.resize ((size_t) half);
    splitSin.resize ((size_t) half);
    for (int k = 0; k < half; ++k)
    {
        const auto angle = -2.0 * pi * k / (2.0 * half);
        splitCos[(size_t) k] = (float) std::cos (angle);
        splitSin[(size_t) k] = (float) std::sin (angle);
    }
}

void RealFft::forward (const float* input, float* re, float* im, float* scratchRe, float* scratchIm) const noexcept
{
    forwardPrepare (input, scratchRe, scratchIm);
    runPasses (scratchRe, scratchIm, 0, passes);
    forwardFinish (scratchRe, scratchIm, re, im);
}

void RealFft::inverse (const float* re, const float* im, float* output, float* scratchRe, float* scratchIm) const noexcept
{
    inversePrepare (re, im, scratchRe, scratchIm);
    runPasses (scratchRe, scratchIm, 0, passes);
    inverseFinish (scratchRe, scratchIm, output, 0, 2 * half);
}

void RealFft::forwardPrepare (const float* input, float* zr, float* zi) const noexcept
{
    // z[n] = x[2n] + i x[2n + 1], stored at its bit-reversed place.
    for (int n = 0; n < half; ++n)
    {
        const auto r = reversed[(size_t) n];
        zr[r] = input[2 * n];
        zi[r] = input[2 * n + 1];
    }
}

void RealFft::runPasses (float* zr, float* zi, int firstPass, int endPass) const noexcept
{
    endPass = std::min (endPass, passes);

    for (int pass = firstPass; pass < endPass;)
    {
        // Two passes at once where the slice allows: one trip through memory instead of two.
        if (pass + 1 < endPass)
        {
            runPassPair (zr, zi, 1 << pass);
            pass += 2;
        }
        else
        {
            runPass (zr, zi, 1 << pass);
            pass += 1;
        }
    }
}

void RealFft::runPass (float* zr, float* zi, int h) const noexcept
{
    if (h == 1)
    {
        for (int g = 0; g < half; g += 2)
        {
            const auto ar = zr[g], ai = zi[g], br = zr[g + 1], bi = zi[g + 1];
            zr[g] = ar + br;
            zi[g] = ai + bi;
            zr[g + 1] = ar - br;
            zi[g + 1] = ai - bi;
        }
        return;
    }

    const auto* wr = passCos.data() + (h - 1);
    const auto* wi = passSin.data() + (h - 1);

    for (int g = 0; g < half; g += 2 * h)
        radix2 (zr + g, zi + g, zr + g + h, zi + g + h, wr, wi, h);
}

void RealFft::runPassPair (float* zr, float* zi, int h) const noexcept
{
    // The passes of span h and 2h as one radix-4 step: for each j, the four points
    // j, j + h, j + 2h, j + 3h of a group of 4h.
    if (h == 1)
    {
        // All twiddles are 1 except W4^1 = -i.
        for (int g = 0; g < half; g += 4)
        {
            const auto b0r = zr[g] + zr[g + 1], b0i = zi[g] + zi[g + 1];
            const auto b1r = zr[g] - zr[g + 1], b1i = zi[g] - zi[g + 1];
            const auto b2r = zr[g + 2] + zr[g + 3], b2i = zi[g + 2] + zi[g + 3];
            const auto b3r = zr[g + 2] - zr[g + 3], b3i = zi[g + 2] - zi[g + 3];
            zr[g] = b0r + b2r;
            zi[g] = b0i + b2i;
            zr[g + 2] = b0r - b2r;
            zi[g + 2] = b0i - b2i;
            // -i * b3 = (b3i, -b3r)
            zr[g + 1] = b1r + b3i;
            zi[g + 1] = b1i - b3r;
            zr[g + 3] = b1r - b3i;
            zi[g + 3] = b1i + b3r;
        }
        return;
    }

    const auto* w1r = passCos.data() + (h - 1);
    const auto* w1i = passSin.data() + (h - 1);
    const auto* w2r = passCos.data() + (2 * h - 1);
    const auto* w2i = passSin.data() + (2 * h - 1);

    for (int g = 0; g < half; g += 4 * h)
        radix4 (zr + g, zi + g, zr + g + h, zi + g + h, zr + g + 2 * h, zi + g + 2 * h, zr + g + 3 * h, zi + g + 3 * h, w1r, w1i, w2r, w2i, h);
}

void RealFft::forwardFinish (const float* zr, const float* zi, float* re, float* im) const noexcept
{
    // E = (Z[k] + conj Z[M-k]) / 2 transforms the even samples, O = (Z[k] - conj Z[M-k]) / 2i
    // the odd ones; X[k] = E + W^k O.
    re[0] = zr[0] + zi[0];
    im[0] = 0.0f;
    re[half] = zr[0] - zi[0];
    im[half] = 0.0f;

    for (int k = 1; k < half; ++k)
    {
        const auto m = half - k;
        const auto er = 0.5f * (zr[k] + zr[m]);
        const auto ei = 0.5f * (zi[k] - zi[m]);
        const auto or_ = 0.5f * (zi[k] + zi[m]);
        const auto oi = -0.5f * (zr[k] - zr[m]);
        const auto c = splitCos[(size_t) k], s = splitSin[(size_t) k];
        re[k] = er + c * or_ - s * oi;
        im[k] = ei + c * oi + s * or_;
    }
}

void RealFft::inversePrepare (const float* re, const float* im, float* zr, float* zi) const noexcept
{
    // E = (X[k] + conj X[M-k]) / 2, O = (X[k] - conj X[M-k]) W^-k / 2, Z = E + i O is the
    // transform of x[2n] + i x[2n + 1]. The inverse runs as a forward transform with real and
    // imaginary parts swapped.
    for (int k = 0; k < half; ++k)
    {
        const auto m = half - k;
        const auto er = 0.5f * (re[k] + re[m]);
        const auto ei = 0.5f * (im[k] - im[m]);
        const auto dr = 0.5f * (re[k] - re[m]);
        const auto di = 0.5f * (im[k] + im[m]);
        const auto c = splitCos[(size_t) k], s = -splitSin[(size_t) k]; // W^-k
        const auto or_ = dr * c - di * s;
        const auto oi = dr * s + di * c;
        const auto r = reversed[(size_t) k];
        zr[r] = ei + or_; // swapped: imaginary part of Z
        zi[r] = er - oi;  // real part of Z
    }
}

void RealFft::inverseFinish (const float* zr, const float* zi, float* output, int first, int count) const noexcept
{
    const auto scale = 1.0f / (float) half;

    for (int m = first; m < first + count; m += 2)
    {
        const auto n = m / 2;
        output[m - first] = zi[n] * scale;
        output[m - first + 1] = zr[n] * scale;
    }
}
} // namespace kgm
