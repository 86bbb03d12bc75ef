/* fast_obj, the reference single-threaded OBJ reader, compiled from its header where it lies
   beside the project (the benchmark alone uses it). */
#define FAST_OBJ_IMPLEMENTATION
#include "fast_obj.h"
