/* Numbers to byte sequences and back, most significant byte first on hosts of either order.
 *
 * The packed forms keep the sign, the 8-bit biased exponent and the upper 7 (2 bytes) or 15
 * (3 bytes) fraction bits of a float, truncated; for a normal number that is the upper 16 or 24
 * bits of its IEEE 754 pattern. Denormals are stored normalized; magnitudes up to 2^-127, and
 * those just above it whose kept fraction bits are all zero, pack as zero. Infinities and
 * not-a-number also pack as the upper bits of their pattern, so an infinity keeps its sign and
 * decodes back to an infinity; not-a-number decodes to an infinity.
 * No input has undefined behaviour. Buffers are not checked for length. */
#ifndef KAVLO_PORTABLE_H
#define KAVLO_PORTABLE_H

#include "kavloUtil.h"

KAVLO_BEGIN_DECLS

typedef signed char Int8;
typedef unsigned char UInt8;
typedef short Int16;
typedef unsigned short UInt16;
typedef int Int32;
typedef unsigned int UInt32;
typedef float Float32;
typedef double Float64;

/* 1 on a little-endian host. */
KAVLO_API int kavloIsIntel(void);

KAVLO_API void kavloInt8ToByte(Int8 x, Int8 buf[1]);
KAVLO_API void kavloUInt8ToByte(UInt8 x, Int8 buf[1]);
KAVLO_API void kavloInt16ToByte(Int16 x, Int8 buf[2]);
KAVLO_API void kavloUInt16ToByte(UInt16 x, Int8 buf[2]);
KAVLO_API void kavloInt32ToByte(Int32 x, Int8 buf[4]);
KAVLO_API void kavloUInt32ToByte(UInt32 x, Int8 buf[4]);
KAVLO_API void kavloFloat32ToByte(Float32 x, Int8 buf[4]);
KAVLO_API void kavloFloat64ToByte(Float64 x, Int8 buf[8]);
KAVLO_API void kavloFloat32To2Byte(Float32 x, Int8 buf[2]);
KAVLO_API void kavloFloat32To3Byte(Float32 x, Int8 buf[3]);

KAVLO_API Int8 kavloByteToInt8(const Int8 buf[1]);
KAVLO_API UInt8 kavloByteToUInt8(const Int8 buf[1]);
KAVLO_API Int16 kavloByteToInt16(const Int8 buf[2]);
KAVLO_API UInt16 kavloByteToUInt16(const Int8 buf[2]);
KAVLO_API Int32 kavloByteToInt32(const Int8 buf[4]);
KAVLO_API UInt32 kavloByteToUInt32(const Int8 buf[4]);
KAVLO_API Float32 kavloByteToFloat32(const Int8 buf[4]);
KAVLO_API Float64 kavloByteToFloat64(const Int8 buf[8]);
KAVLO_API Float32 kavlo2ByteToFloat32(const Int8 buf[2]);
KAVLO_API Float32 kavlo3ByteToFloat32(const Int8 buf[3]);

KAVLO_END_DECLS

#endif
