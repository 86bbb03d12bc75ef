#include "kavloRandom.h"

#include <climits>
#include <cstdint>
#include <cstdlib>

// One step of the generator; returns bits 47..16 of the new state. 64-bit unsigned arithmetic
// wraps modulo 2^64, a multiple of 2^48, so the masked result is exact on every host.
static uint32_t calcRandom(randomGen r) {
    uint64_t x = (uint64_t(r->r2) << 32) | (uint64_t(r->r1) << 16) | uint64_t(r->r0);
    x = (UINT64_C(0x5DEECE66D) * x + UINT64_C(0xB)) & ((UINT64_C(1) << 48) - 1);
    r->r0 = (unsigned short)(x & 0xFFFF);
    r->r1 = (unsigned short)((x >> 16) & 0xFFFF);
    r->r2 = (unsigned short)((x >> 32) & 0xFFFF);
    return uint32_t(x >> 16);
}

static double unitDraw(randomGen r) { return double(calcRandom(r) & 0x3FFFFFFFu) * (1.0 / 1073741824.0); }

extern "C" {

randomGen kavloNewRandomGen(unsigned int seed) {
    randomGen r = static_cast<randomGen>(std::malloc(sizeof(RandomGenStruct)));
    if (!r) return nullptr;
    r->r0 = 0x330E;
    r->r1 = (unsigned short)(seed & 0xFFFF);
    r->r2 = (unsigned short)(seed >> 16);
    return r;
}

void kavloDeleteRandomGen(randomGen rGen) { std::free(rGen); }

int kavloGetRandomInt(randomGen rGen, int rmin, int rmax) {
    if (!rGen) return rmin;
    double u = unitDraw(rGen);
    // The difference wraps in 32 bits, as the integer arithmetic of the formula does.
    int diff = int(uint32_t(rmax) - uint32_t(rmin));
    double v = double(rmin) + u * double(diff);
    if (!(v > double(INT_MIN) - 1.0 && v < double(INT_MAX) + 1.0)) return INT_MIN;
    return int(v);
}

float kavloGetRandomFloat(randomGen rGen, float rmin, float rmax) {
    if (!rGen) return rmin;
    double u = unitDraw(rGen);
    float diff = rmax - rmin;
    return float(double(rmin) + u * double(diff));
}

}  // extern "C"
