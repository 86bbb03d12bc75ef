// The Mandelbrot image: rows of escape counts, coloured and handed over one row at a time. The
// escape iteration runs over several pixels at once where the processor allows it; every lane
// performs the scalar code's operations in the scalar code's order, so each pixel's bits are the
// same whichever path ran.
#include "kavloFractalRender.h"

#include <immintrin.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

// ---- the escape iteration ----
//
// For c = (x, y): z = c, n = 0; while |z|^2 <= 4 (or is NaN): z = z^2 + c, n = n + 1, and stop
// at numIter without testing the new z. Each kernel writes per pixel the count n and the last
// |z|^2 it tested (which the smooth colouring needs only for points that escaped).

int escapeScalar(double x, double y, int numIter, double *mag2) {
    double zr = x, zi = y;
    double m = zr * zr + zi * zi;
    int n = 0;
    if (!(m > 4.0)) {
        for (;;) {
            double nzi = 2.0 * zr * zi + y;
            double nzr = x + (zr * zr - zi * zi);
            zr = nzr;
            zi = nzi;
            if (++n == numIter) break;
            m = zr * zr + zi * zi;
            if (m > 4.0) break;
        }
    }
    *mag2 = m;
    return n;
}

void rowScalar(const double *xs, double y, int w, int numIter, int *ns, double *ms) {
    for (int j = 0; j < w; ++j) ns[j] = escapeScalar(xs[j], y, numIter, ms + j);
}

// Each vector kernel runs K independent groups of lanes side by side, so that the latency of
// one group's chain of multiplications and additions hides behind the others.

// Two lanes a group; SSE2 is part of every x86-64 processor.
void rowSse2(const double *xs, double y, int w, int numIter, int *ns, double *ms) {
    constexpr int K = 3, L = 2;
    const __m128d four = _mm_set1_pd(4.0), two = _mm_set1_pd(2.0), one = _mm_set1_pd(1.0);
    const __m128d yv = _mm_set1_pd(y), limit = _mm_set1_pd(double(numIter));
    int j = 0;
    for (; j + K * L <= w; j += K * L) {
        __m128d x[K], zr[K], zi[K], m[K], mOut[K], n[K], active[K];
        for (int k = 0; k < K; ++k) {
            x[k] = zr[k] = _mm_loadu_pd(xs + j + k * L);
            zi[k] = yv;
            m[k] = mOut[k] = _mm_add_pd(_mm_mul_pd(zr[k], zr[k]), _mm_mul_pd(zi[k], zi[k]));
            n[k] = _mm_setzero_pd();
            active[k] = _mm_cmpngt_pd(m[k], four);
        }
        for (;;) {
            __m128d any = active[0];
            for (int k = 1; k < K; ++k) any = _mm_or_pd(any, active[k]);
            if (!_mm_movemask_pd(any)) break;
            for (int k = 0; k < K; ++k) {
                __m128d nzi = _mm_add_pd(_mm_mul_pd(_mm_mul_pd(two, zr[k]), zi[k]), yv);
                __m128d nzr = _mm_add_pd(x[k], _mm_sub_pd(_mm_mul_pd(zr[k], zr[k]), _mm_mul_pd(zi[k], zi[k])));
                zr[k] = _mm_or_pd(_mm_and_pd(active[k], nzr), _mm_andnot_pd(active[k], zr[k]));
                zi[k] = _mm_or_pd(_mm_and_pd(active[k], nzi), _mm_andnot_pd(active[k], zi[k]));
                n[k] = _mm_add_pd(n[k], _mm_and_pd(active[k], one));
                __m128d live = _mm_andnot_pd(_mm_cmpeq_pd(n[k], limit), active[k]);
                m[k] = _mm_add_pd(_mm_mul_pd(zr[k], zr[k]), _mm_mul_pd(zi[k], zi[k]));
                mOut[k] = _mm_or_pd(_mm_and_pd(live, m[k]), _mm_andnot_pd(live, mOut[k]));
                active[k] = _mm_andnot_pd(_mm_cmpgt_pd(m[k], four), live);
            }
        }
        for (int k = 0; k < K; ++k) {
            __m128i counts = _mm_cvtpd_epi32(n[k]);
            ns[j + k * L] = _mm_cvtsi128_si32(counts);
            ns[j + k * L + 1] = _mm_cvtsi128_si32(_mm_srli_si128(counts, 4));
            _mm_storeu_pd(ms + j + k * L, mOut[k]);
        }
    }
    for (; j < w; ++j) ns[j] = escapeScalar(xs[j], y, numIter, ms + j);
}

__attribute__((target("avx2"))) void rowAvx2(const double *xs, double y, int w, int numIter, int *ns, double *ms) {
    constexpr int K = 3, L = 4;
    const __m256d four = _mm256_set1_pd(4.0), two = _mm256_set1_pd(2.0), one = _mm256_set1_pd(1.0);
    const __m256d yv = _mm256_set1_pd(y), limit = _mm256_set1_pd(double(numIter));
    int j = 0;
    for (; j + K * L <= w; j += K * L) {
        __m256d x[K], zr[K], zi[K], m[K], mOut[K], n[K], active[K];
        for (int k = 0; k < K; ++k) {
            x[k] = zr[k] = _mm256_loadu_pd(xs + j + k * L);
            zi[k] = yv;
            m[k] = mOut[k] = _mm256_add_pd(_mm256_mul_pd(zr[k], zr[k]), _mm256_mul_pd(zi[k], zi[k]));
            n[k] = _mm256_setzero_pd();
            active[k] = _mm256_cmp_pd(m[k], four, _CMP_NGT_UQ);
        }
        for (;;) {
            __m256d any = active[0];
            for (int k = 1; k < K; ++k) any = _mm256_or_pd(any, active[k]);
            if (!_mm256_movemask_pd(any)) break;
            for (int k = 0; k < K; ++k) {
                __m256d nzi = _mm256_add_pd(_mm256_mul_pd(_mm256_mul_pd(two, zr[k]), zi[k]), yv);
                __m256d nzr =
                    _mm256_add_pd(x[k], _mm256_sub_pd(_mm256_mul_pd(zr[k], zr[k]), _mm256_mul_pd(zi[k], zi[k])));
                zr[k] = _mm256_blendv_pd(zr[k], nzr, active[k]);
                zi[k] = _mm256_blendv_pd(zi[k], nzi, active[k]);
                n[k] = _mm256_add_pd(n[k], _mm256_and_pd(active[k], one));
                __m256d live = _mm256_andnot_pd(_mm256_cmp_pd(n[k], limit, _CMP_EQ_OQ), active[k]);
                m[k] = _mm256_add_pd(_mm256_mul_pd(zr[k], zr[k]), _mm256_mul_pd(zi[k], zi[k]));
                mOut[k] = _mm256_blendv_pd(mOut[k], m[k], live);
                active[k] = _mm256_andnot_pd(_mm256_cmp_pd(m[k], four, _CMP_GT_OQ), live);
            }
        }
        for (int k = 0; k < K; ++k) {
            _mm_storeu_si128(reinterpret_cast<__m128i *>(ns + j + k * L), _mm256_cvtpd_epi32(n[k]));
            _mm256_storeu_pd(ms + j + k * L, mOut[k]);
        }
    }
    for (; j < w; ++j) ns[j] = escapeScalar(xs[j], y, numIter, ms + j);
}

__attribute__((target("avx512f"))) void rowAvx512(const double *xs, double y, int w, int numIter, int *ns, double *ms) {
    constexpr int K = 2, L = 8;
    const __m512d four = _mm512_set1_pd(4.0), two = _mm512_set1_pd(2.0), one = _mm512_set1_pd(1.0);
    const __m512d yv = _mm512_set1_pd(y), limit = _mm512_set1_pd(double(numIter));
    int j = 0;
    for (; j + K * L <= w; j += K * L) {
        __m512d x[K], zr[K], zi[K], m[K], mOut[K], n[K];
        __mmask8 active[K];
        for (int k = 0; k < K; ++k) {
            x[k] = zr[k] = _mm512_loadu_pd(xs + j + k * L);
            zi[k] = yv;
            m[k] = mOut[k] = _mm512_add_pd(_mm512_mul_pd(zr[k], zr[k]), _mm512_mul_pd(zi[k], zi[k]));
            n[k] = _mm512_setzero_pd();
            active[k] = _mm512_cmp_pd_mask(m[k], four, _CMP_NGT_UQ);
        }
        for (;;) {
            unsigned any = 0;
            for (int k = 0; k < K; ++k) any |= active[k];
            if (!any) break;
            for (int k = 0; k < K; ++k) {
                __m512d nzi = _mm512_add_pd(_mm512_mul_pd(_mm512_mul_pd(two, zr[k]), zi[k]), yv);
                __m512d nzr =
                    _mm512_add_pd(x[k], _mm512_sub_pd(_mm512_mul_pd(zr[k], zr[k]), _mm512_mul_pd(zi[k], zi[k])));
                zr[k] = _mm512_mask_mov_pd(zr[k], active[k], nzr);
                zi[k] = _mm512_mask_mov_pd(zi[k], active[k], nzi);
                n[k] = _mm512_mask_add_pd(n[k], active[k], n[k], one);
                __mmask8 live = active[k] & ~_mm512_cmp_pd_mask(n[k], limit, _CMP_EQ_OQ);
                m[k] = _mm512_add_pd(_mm512_mul_pd(zr[k], zr[k]), _mm512_mul_pd(zi[k], zi[k]));
                mOut[k] = _mm512_mask_mov_pd(mOut[k], live, m[k]);
                active[k] = live & ~_mm512_cmp_pd_mask(m[k], four, _CMP_GT_OQ);
            }
        }
        for (int k = 0; k < K; ++k) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(ns + j + k * L),
                                _mm512_mask_cvtpd_epi32(_mm256_setzero_si256(), 0xFF, n[k]));
            _mm512_storeu_pd(ms + j + k * L, mOut[k]);
        }
    }
    for (; j < w; ++j) ns[j] = escapeScalar(xs[j], y, numIter, ms + j);
}

using RowKernel = void (*)(const double *, double, int, int, int *, double *);

// The widest kernel this processor runs. The environment variable KAVLO_FRACTAL_PATH (scalar,
// sse2, avx2 or avx512) narrows the choice so that the tests can compare every path with the
// scalar one; a path the processor lacks falls back to the widest it has.
RowKernel chooseKernel() {
    __builtin_cpu_init();
    const bool avx512 = __builtin_cpu_supports("avx512f"), avx2 = __builtin_cpu_supports("avx2");
    const char *want = std::getenv("KAVLO_FRACTAL_PATH");
    if (want) {
        if (!std::strcmp(want, "scalar")) return rowScalar;
        if (!std::strcmp(want, "sse2")) return rowSse2;
        if (!std::strcmp(want, "avx2") && avx2) return rowAvx2;
    }
    if (avx512) return rowAvx512;
    if (avx2) return rowAvx2;
    return rowSse2;
}

// ---- colours ----

// A channel value truncated towards zero with its lowest eight bits kept; a value outside the
// int range is clamped to it first (NaN becomes 0) so that the conversion is always defined.
unsigned char lowByte(double v) {
    int i;
    if (!(v == v))
        i = 0;
    else if (v >= 2147483647.0)
        i = INT_MAX;
    else if (v <= -2147483648.0)
        i = INT_MIN;
    else
        i = int(v);
    return (unsigned char)(unsigned(i) & 0xFFu);
}

// The palette of escape counts: entry k is three successive draws (red, green, blue) of the
// image's source. Entries are drawn in order, and only as far as an escape count needs them, so
// a large iteration limit costs no memory for counts that never occur.
struct Palette {
    int (*draw)(void *) = nullptr;
    void *state = nullptr;
    unsigned char *rgb = nullptr;
    size_t size = 0, capacity = 0;

    bool extend(size_t count) {
        if (count <= size) return true;
        if (count > capacity) {
            size_t want = capacity ? capacity : 256;
            while (want < count) want *= 2;
            void *p = std::realloc(rgb, want * 3);
            if (!p) return false;
            rgb = static_cast<unsigned char *>(p);
            capacity = want;
        }
        for (; size < count; ++size) {
            rgb[3 * size] = (unsigned char)draw(state);
            rgb[3 * size + 1] = (unsigned char)draw(state);
            rgb[3 * size + 2] = (unsigned char)draw(state);
        }
        return true;
    }
    ~Palette() { std::free(rgb); }
};

struct Blend {
    double bandFrequ;
    unsigned char in[3], out[3];
};

void smoothRow(const int *ns, const double *ms, int w, int numIter, const Blend &b, const unsigned char bg[3],
               unsigned char *line) {
    const double ln2 = std::log(2.0);
    for (int j = 0; j < w; ++j, line += 3) {
        const int n = ns[j];
        if (n == numIter) {
            line[0] = bg[0], line[1] = bg[1], line[2] = bg[2];
            continue;
        }
        const double mu = double(n + 1) - std::log(std::log(std::sqrt(ms[j]))) / ln2;
        double t = b.bandFrequ * mu;
        if (t > 1.0) t = 1.0;
        for (int c = 0; c < 3; ++c) line[c] = lowByte((1.0 - t) * double(b.in[c]) + t * double(b.out[c]));
    }
}

// ---- rows ----

// What every row of one image shares.
struct View {
    const double *xs;
    double y0, yStep;
    int width, numIter;
    bool byPalette;
    Blend blend;
    unsigned char bg[3];
    RowKernel kernel;
};

// One row's pixels and, beside them, its escape counts and last |z|^2 values.
struct Slot {
    unsigned char *line;
    int *ns;
    double *ms;
    int row;  // the row the slot holds once computed, -1 while it is free or in work
};

// Escape counts of row i, and its colours unless they come from the palette, which only the
// thread that hands the rows over draws from.
void computeRow(const View &v, int i, Slot &s) {
    if (v.numIter <= 0) {
        for (int j = 0; j < v.width; ++j) std::memcpy(s.line + 3 * j, v.bg, 3);
        return;
    }
    v.kernel(v.xs, v.y0 + i * v.yStep, v.width, v.numIter, s.ns, s.ms);
    if (!v.byPalette) smoothRow(s.ns, s.ms, v.width, v.numIter, v.blend, v.bg, s.line);
}

bool paletteRow(const View &v, Palette &palette, Slot &s) {
    if (!v.byPalette || v.numIter <= 0) return true;
    // Local copies: the stores into the row may alias the view, and the view's memory lies near
    // what the worker threads keep writing.
    const int width = v.width, numIter = v.numIter;
    const int *ns = s.ns;
    unsigned char *line = s.line;
    int most = -1;
    for (int j = 0; j < width; ++j)
        if (ns[j] != numIter && ns[j] > most) most = ns[j];
    if (!palette.extend(size_t(most + 1))) return false;
    const unsigned char *rgb = palette.rgb;
    for (int j = 0; j < width; ++j) std::memcpy(line + 3 * j, ns[j] == numIter ? v.bg : rgb + 3 * size_t(ns[j]), 3);
    return true;
}

// Worker threads compute rows ahead into a ring of a few slots per thread; the caller's thread
// alone hands the rows over, in order, so the image is the same for any number of threads and
// memory stays a few rows per thread.
struct alignas(64) Ring {
    std::mutex lock;
    std::condition_variable rowDone, slotFree;
    std::vector<Slot> slots;
    int height = 0;
    int nextRow = 0;  // the next row a worker takes
    int putRow = 0;   // the next row to be handed over; rows below putRow + slots.size() may be computed
    bool stop = false;

    void work(const View &v) {
        std::unique_lock<std::mutex> g(lock);
        for (;;) {
            slotFree.wait(g, [&] { return stop || nextRow >= height || nextRow < putRow + int(slots.size()); });
            if (stop || nextRow >= height) return;
            int i = nextRow++;
            Slot &s = slots[size_t(i) % slots.size()];
            g.unlock();
            computeRow(v, i, s);
            g.lock();
            s.row = i;
            rowDone.notify_all();
        }
    }
};

// The number of threads that compute rows: none for a small image. KAVLO_FRACTAL_THREADS sets it
// (0 for none), so that the tests can compare the threaded image with the single-threaded one.
int workerCount(int width, int height) {
    if (const char *want = std::getenv("KAVLO_FRACTAL_THREADS")) {
        int n = std::atoi(want);
        return n < 0 ? 0 : n > 64 ? 64 : n;
    }
    if (double(width) * height < 65536.0) return 0;
    int n = int(std::thread::hardware_concurrency());
    n = n > 16 ? 16 : n;
    return n > height / 4 ? height / 4 : n;
}

}  // namespace

KavloFractalStatus kavloFractalRender(const KavloFractalImage &image, KavloFractalRowSink sink, void *data) {
    const int width = image.width, height = image.height, numIter = image.numIter;
    const bool byPalette = image.draw != nullptr;
    const int workers = workerCount(width, height);
    const size_t w = size_t(width), nSlots = workers ? 4 * size_t(workers) : 1;
    // One block: the x coordinates of the columns, then per slot its counts, |z|^2 values and pixels.
    // Each slot starts on a 64-byte boundary so that its doubles and ints are aligned.
    const size_t slotBytes = (w * (sizeof(double) + sizeof(int) + 3) + 63) & ~size_t(63);
    const size_t xsBytes = (w * sizeof(double) + 63) & ~size_t(63);
    unsigned char *block0 = static_cast<unsigned char *>(std::malloc(xsBytes + nSlots * slotBytes + 1));
    if (!block0) return KavloFractalStatus::noRowMemory;
    Palette palette;
    palette.draw = image.draw;
    palette.state = image.drawState;

    double *xs = reinterpret_cast<double *>(block0);
    const double size = image.size, x0 = image.cx - size / 2, y0 = image.cy - size / 2;
    const double xStep = width > 0 ? size / width : 0.0, yStep = height > 0 ? size / height : 0.0;
    for (int j = 0; j < width; ++j) xs[j] = x0 + j * xStep;
    const View view = {
        xs,
        y0,
        yStep,
        width,
        numIter,
        byPalette,
        {image.bandFrequ, {image.in[0], image.in[1], image.in[2]}, {image.out[0], image.out[1], image.out[2]}},
        {image.bg[0], image.bg[1], image.bg[2]},
        chooseKernel()};

    Ring ring;
    ring.height = height;
    try {
        ring.slots.reserve(nSlots);
    } catch (...) {
        std::free(block0);
        return KavloFractalStatus::noRowMemory;
    }
    unsigned char *p = block0 + xsBytes;
    for (size_t k = 0; k < nSlots; ++k, p += slotBytes)
        ring.slots.push_back(Slot{p + w * (sizeof(double) + sizeof(int)),
                                  reinterpret_cast<int *>(p + w * sizeof(double)), reinterpret_cast<double *>(p), -1});
    std::vector<std::thread> threads;
    try {
        threads.reserve(size_t(workers));
        for (int t = 0; t < workers; ++t) threads.emplace_back([&ring, &view] { ring.work(view); });
    } catch (...) {
        // Whatever threads could not start, the caller's thread computes rows itself.
    }

    KavloFractalStatus status = KavloFractalStatus::done;
    for (int i = 0; i < height; ++i) {
        Slot *s;
        if (threads.empty()) {
            s = &ring.slots[0];
            computeRow(view, i, *s);
        } else {
            std::unique_lock<std::mutex> g(ring.lock);
            s = &ring.slots[size_t(i) % nSlots];
            ring.rowDone.wait(g, [&] { return s->row == i; });
        }
        if (!paletteRow(view, palette, *s))
            status = KavloFractalStatus::noPaletteMemory;
        else if (!sink(data, i, s->line))
            status = KavloFractalStatus::stopped;
        if (!threads.empty()) {
            std::lock_guard<std::mutex> g(ring.lock);
            s->row = -1;
            ring.putRow = i + 1;
            if (status != KavloFractalStatus::done) ring.stop = true;
            ring.slotFree.notify_all();
        }
        if (status != KavloFractalStatus::done) break;
    }
    for (std::thread &t : threads) t.join();
    std::free(block0);
    return status;
}
