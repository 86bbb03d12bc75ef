/* Preloaded after the sanitizer runtime into every process a memory-checked suite starts.
 *
 * Mesa loads its driver when a display first asks for GLX and unloads it again when the
 * display closes, which Tk does at exit before the leak check runs. An unloaded driver takes
 * its static data with it, so blocks it still holds look lost, and its frames in a report have
 * no module left to name them. The driver is therefore opened with RTLD_NODELETE: it stays
 * mapped until the process ends, what its globals hold counts as reachable, and a block it
 * really lost is reported with its module, which the suppression file can match. Every other
 * library opens and closes as usual.
 *
 * Only tclsh is checked for leaks: the programs a suite starts besides it (a second Xvfb, and
 * the keymap compiler that Xvfb runs) inherit the preload, and a leak report would end them
 * with a failing status. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <string.h>
#include <unistd.h>

void __lsan_disable(void) __attribute__((weak));

/* A Mesa DRI driver: ".../dri/NAME_dri.so". */
static int isDriver(const char *file) {
    if (!file) return 0;
    const char *base = strrchr(file, '/');
    if (!base || base - file < 4 || strncmp(base - 4, "/dri", 4) != 0) return 0;
    size_t n = strlen(base);
    return n > 8 && strcmp(base + n - 7, "_dri.so") == 0;
}

void *dlopen(const char *file, int mode) {
    static void *(*next)(const char *, int);
    if (!next) next = (void *(*)(const char *, int))dlsym(RTLD_NEXT, "dlopen");
    if (isDriver(file)) mode |= RTLD_NODELETE;
    return next(file, mode);
}

__attribute__((constructor)) static void leaveOtherProgramsAlone(void) {
    char exe[4096];
    ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0) return;
    exe[n] = '\0';
    const char *base = strrchr(exe, '/');
    base = base ? base + 1 : exe;
    if (strncmp(base, "tclsh", 5) != 0 && strcmp(base, "kavlo_capi") != 0 && __lsan_disable) __lsan_disable();
}
