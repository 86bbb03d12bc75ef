/*
 * Accumulates wall-clock seconds: finished intervals are summed in numseconds, and while
 * clockrunning is set the open interval counts from laststart.
 */
#include "kavloStopWatch.h"

#include <sys/time.h>

#include <cstdlib>

static double systemtime() {
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return double(tv.tv_sec) + double(tv.tv_usec) * 1e-6;
}

extern "C" {

swatch kavloNewSwatch(void) { return static_cast<swatch>(std::calloc(1, sizeof(SwatchStruct))); }

void kavloDeleteSwatch(swatch sw) { std::free(sw); }

void kavloStartSwatch(swatch sw) {
    // Restarting a running watch would move laststart and lose the open interval's time.
    if (!sw || sw->clockrunning) return;
    sw->laststart = systemtime();
    sw->clockrunning = 1;
}

void kavloStopSwatch(swatch sw) {
    if (!sw || !sw->clockrunning) return;
    sw->numseconds = sw->numseconds + (systemtime() - sw->laststart);
    sw->clockrunning = 0;
}

void kavloResetSwatch(swatch sw) {
    if (!sw) return;
    sw->numseconds = 0.0;
    // A running watch keeps running; without a new laststart, time before the reset would still
    // count.
    if (sw->clockrunning) sw->laststart = systemtime();
}

double kavloLookupSwatch(swatch const sw) {
    if (!sw) return 0.0;
    if (!sw->clockrunning) return sw->numseconds;
    return (sw->numseconds + systemtime()) - sw->laststart;
}

}  // extern "C"
