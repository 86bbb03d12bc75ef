/* Common declarations of the kavloutil C API, included by each of its headers. */
#ifndef KAVLO_UTIL_H
#define KAVLO_UTIL_H

/* The library exports exactly the functions declared with this mark. */
#ifndef KAVLO_API
#define KAVLO_API __attribute__((visibility("default")))
#endif

/* What a stub library gives an extension stays inside that extension. */
#define KAVLO_STUB_SCOPE extern __attribute__((visibility("hidden")))

#ifdef __cplusplus
#define KAVLO_BEGIN_DECLS extern "C" {
#define KAVLO_END_DECLS }
#else
#define KAVLO_BEGIN_DECLS
#define KAVLO_END_DECLS
#endif

typedef enum UT_Bool { UT_False = 0, UT_True = 1 } UT_Bool;

#endif
