/* A seedable pseudo-random generator whose sequence is the same on every host for a seed:
 * the 48-bit linear congruential recurrence X' = (0x5DEECE66D * X + 0xB) mod 2^48. */
#ifndef KAVLO_RANDOM_H
#define KAVLO_RANDOM_H

#include "kavloUtil.h"

KAVLO_BEGIN_DECLS

typedef struct randomGenStruct {
    unsigned short r0; /* bits 15..0 of the state */
    unsigned short r1; /* bits 31..16 */
    unsigned short r2; /* bits 47..32 */
} RandomGenStruct;

typedef RandomGenStruct *randomGen;

/* A new generator seeded as srand48 seeds (r0 = 0x330E); NULL when memory runs out. */
KAVLO_API randomGen kavloNewRandomGen(unsigned int seed);
/* Frees the record; NULL does nothing. */
KAVLO_API void kavloDeleteRandomGen(randomGen rGen);
/* One step; rmin + u * (rmax - rmin) truncated towards zero, u in [0, 1) with 30 random bits.
 * A result outside the int range gives INT_MIN. NULL returns rmin. */
KAVLO_API int kavloGetRandomInt(randomGen rGen, int rmin, int rmax);
/* One step; rmin + u * (rmax - rmin) rounded to float. NULL returns rmin. */
KAVLO_API float kavloGetRandomFloat(randomGen rGen, float rmin, float rmax);

KAVLO_END_DECLS

#endif
