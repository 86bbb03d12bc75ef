/* Common declarations of the kavloutil C API. */
#ifndef KAVLO_UTIL_H
#define KAVLO_UTIL_H

#ifndef KAVLO_API
#define KAVLO_API __attribute__((visibility("default")))
#endif

typedef enum UT_Bool { UT_False = 0, UT_True = 1 } UT_Bool;

#endif
