/* A stopwatch that accumulates wall-clock time over start/stop intervals (microseconds). */
#ifndef KAVLO_STOPWATCH_H
#define KAVLO_STOPWATCH_H

#include "kavloUtil.h"

KAVLO_BEGIN_DECLS

typedef struct swatchStruct {
    double numseconds; /* seconds of the completed intervals since the last reset */
    double laststart;  /* time of the last start, or of the last reset while running */
    int clockrunning;  /* 1 while running */
} SwatchStruct;

typedef SwatchStruct *swatch;

/* A stopped stopwatch at zero; NULL when memory runs out. The operations ignore NULL. */
KAVLO_API swatch kavloNewSwatch(void);
KAVLO_API void kavloDeleteSwatch(swatch sw);
KAVLO_API void kavloStartSwatch(swatch sw);
KAVLO_API void kavloStopSwatch(swatch sw);
KAVLO_API void kavloResetSwatch(swatch sw);
/* Seconds counted so far, the running interval included; 0 for NULL. */
KAVLO_API double kavloLookupSwatch(swatch const sw);

KAVLO_END_DECLS

#endif
