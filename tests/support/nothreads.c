/* Preloaded by a suite: no thread started without attributes (as the C++ library starts its
 * threads) can be started, as when the system's limit of threads is reached. Threads started with
 * attributes (Tcl's notifier thread) start as usual through the next definition. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <pthread.h>

typedef int (*CreateFn)(pthread_t *, const pthread_attr_t *, void *(*)(void *), void *);

__attribute__((visibility("default"))) int pthread_create(pthread_t *thread, const pthread_attr_t *attr,
                                                          void *(*start)(void *), void *arg) {
    if (!attr) return EAGAIN;
    CreateFn next = (CreateFn)dlsym(RTLD_NEXT, "pthread_create");
    return next ? next(thread, attr, start, arg) : EAGAIN;
}
