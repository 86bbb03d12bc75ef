/* Preloaded after the sanitizer runtime into every process a memory-checked suite starts.
 *
 * Libraries stay mapped when their users close them (Mesa unloads its driver with the display),
 * so a leak report at exit still names the library that allocated.
 *
 * Only tclsh is checked for leaks: the programs a suite starts besides it (a second Xvfb, and
 * the keymap compiler that Xvfb runs) inherit the preload, and a leak report would end them
 * with a failing status. */
#define _GNU_SOURCE
#include <string.h>
#include <unistd.h>

void __lsan_disable(void) __attribute__((weak));

int dlclose(void *handle) {
    (void)handle;
    return 0;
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
