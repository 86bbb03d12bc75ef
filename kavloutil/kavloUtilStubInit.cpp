// The table of the model library's exported functions that the package provides with its name,
// so that extensions built against the stubs find them without linking this library.
#include "glm.h"

#define GLM_STUB_ENTRY(type, name, params) name,
extern "C" const GlmStubs glmStubs = {GLM_STUBS_MAGIC, nullptr, GLM_STUB_FUNCTIONS(GLM_STUB_ENTRY)};
