// Big-endian byte encodings of numbers: integers by shifts, floats by copying their IEEE 754
// bytes in the order that puts the sign and exponent first.
#include "kavloPortable.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

inline UInt8 u8(Int8 b) { return (UInt8)b; }

// Writes n bytes of the object at p most significant first.
void bytesOut(const void *p, int n, Int8 *buf) {
    const unsigned char *src = (const unsigned char *)p;
    if (kavloIsIntel())
        for (int i = 0; i < n; i++) buf[i] = (Int8)src[n - 1 - i];
    else
        for (int i = 0; i < n; i++) buf[i] = (Int8)src[i];
}

void bytesIn(const Int8 *buf, int n, void *p) {
    unsigned char *dst = (unsigned char *)p;
    if (kavloIsIntel())
        for (int i = 0; i < n; i++) dst[n - 1 - i] = u8(buf[i]);
    else
        for (int i = 0; i < n; i++) dst[i] = u8(buf[i]);
}

// Packs the sign, the biased exponent and the upper fraction bits of x into n (2 or 3) bytes.
void packFloat(Float32 x, Int8 *buf, int n) {
    if (!std::isfinite(x)) {
        // No exponent is left for these: keep the upper bits of the pattern, so an infinity
        // stays an infinity of its sign.
        uint32_t bits;
        std::memcpy(&bits, &x, sizeof bits);
        for (int i = 0; i < n; i++) buf[i] = (Int8)((bits >> (24 - 8 * i)) & 0xFFu);
        return;
    }
    int e;
    double m = std::frexp((double)x, &e);
    int E = e + 126;
    if (m == 0.0 || E < 0) {
        for (int i = 0; i < n; i++) buf[i] = 0;
        return;
    }
    // Bit 23 is the hidden leading 1; lower bits are dropped, not rounded.
    uint32_t M = (uint32_t)(std::fabs(m) * 16777216.0);
    buf[0] = (Int8)((m < 0.0 ? 0x80 : 0) | ((E >> 1) & 0x7F));
    buf[1] = (Int8)(((E & 1) << 7) | ((M >> 16) & 0x7F));
    if (n == 3) buf[2] = (Int8)((M >> 8) & 0xFF);
}

// The stored fraction bits become the top bits of a 23-bit fraction. E = 0 with a fraction is
// read as the scale 2^-127 and E = 255 as 2^128, which rounds to an infinity.
Float32 unpackFloat(const Int8 *buf, int n) {
    int E = ((u8(buf[0]) & 0x7F) << 1) | (u8(buf[1]) >> 7);
    int F = u8(buf[1]) & 0x7F;
    int shift = 16;
    if (n == 3) {
        F = F * 256 + u8(buf[2]);
        shift = 8;
    }
    if (E == 0 && F == 0) return 0.0f;
    double v = std::ldexp(1.0 + std::ldexp((double)F, -23) * std::ldexp(1.0, shift), E - 127);
    if (u8(buf[0]) & 0x80) v = -v;
    return (Float32)v;
}

}  // namespace

extern "C" {

int kavloIsIntel(void) {
    unsigned char bytes[2] = {1, 2};
    uint16_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word == 0x0201 ? 1 : 0;
}

void kavloInt8ToByte(Int8 x, Int8 buf[1]) { buf[0] = x; }

void kavloUInt8ToByte(UInt8 x, Int8 buf[1]) { buf[0] = (Int8)x; }

void kavloInt16ToByte(Int16 x, Int8 buf[2]) { kavloUInt16ToByte((UInt16)x, buf); }

void kavloUInt16ToByte(UInt16 x, Int8 buf[2]) {
    buf[0] = (Int8)((x >> 8) & 0xFF);
    buf[1] = (Int8)(x & 0xFF);
}

void kavloInt32ToByte(Int32 x, Int8 buf[4]) { kavloUInt32ToByte((UInt32)x, buf); }

void kavloUInt32ToByte(UInt32 x, Int8 buf[4]) {
    buf[0] = (Int8)((x >> 24) & 0xFF);
    buf[1] = (Int8)((x >> 16) & 0xFF);
    buf[2] = (Int8)((x >> 8) & 0xFF);
    buf[3] = (Int8)(x & 0xFF);
}

void kavloFloat32ToByte(Float32 x, Int8 buf[4]) { bytesOut(&x, 4, buf); }

void kavloFloat64ToByte(Float64 x, Int8 buf[8]) { bytesOut(&x, 8, buf); }

void kavloFloat32To2Byte(Float32 x, Int8 buf[2]) { packFloat(x, buf, 2); }

void kavloFloat32To3Byte(Float32 x, Int8 buf[3]) { packFloat(x, buf, 3); }

Int8 kavloByteToInt8(const Int8 buf[1]) { return buf[0]; }

UInt8 kavloByteToUInt8(const Int8 buf[1]) { return u8(buf[0]); }

Int16 kavloByteToInt16(const Int8 buf[2]) { return (Int16)kavloByteToUInt16(buf); }

UInt16 kavloByteToUInt16(const Int8 buf[2]) { return (UInt16)(u8(buf[0]) * 256 + u8(buf[1])); }

Int32 kavloByteToInt32(const Int8 buf[4]) { return (Int32)kavloByteToUInt32(buf); }

UInt32 kavloByteToUInt32(const Int8 buf[4]) {
    return ((UInt32)u8(buf[0]) << 24) | ((UInt32)u8(buf[1]) << 16) | ((UInt32)u8(buf[2]) << 8) | (UInt32)u8(buf[3]);
}

Float32 kavloByteToFloat32(const Int8 buf[4]) {
    Float32 x;
    bytesIn(buf, 4, &x);
    return x;
}

Float64 kavloByteToFloat64(const Int8 buf[8]) {
    Float64 x;
    bytesIn(buf, 8, &x);
    return x;
}

Float32 kavlo2ByteToFloat32(const Int8 buf[2]) { return unpackFloat(buf, 2); }

Float32 kavlo3ByteToFloat32(const Int8 buf[3]) { return unpackFloat(buf, 3); }

}  // extern "C"
