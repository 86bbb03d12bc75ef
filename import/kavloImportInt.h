// What the import sources share with the package's command table, unexported.
#pragma once

#include "kavloImport.h"

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kavloImporting {

// The diffuse texture of each material that has one: (glm material index, path as the file
// gives it; assimp names a texture embedded in the file "*<n>").
using Textures = std::vector<std::pair<unsigned, std::string>>;

// The reason of a failure, one line without its end.
struct Message {
    char *text;
    size_t size;
    void set(const char *fmt, ...) __attribute__((format(printf, 2, 3)));
};

GLMmodel *importModel(const char *filename, const KavloImportOptions &options, Textures *textures, Message *message);
int exportModel(GLMmodel *model, const char *filename, const char *formatId, Message *message);

// A PLY file whose header declares more elements than the rest of the file can hold is
// refused before assimp reads it (its reader would run on without end). True when the file is
// no PLY file or its header fits; otherwise false with the reason.
bool plyHeaderFits(const char *data, size_t size, Message *message);
// The same for the first size bytes of a file of fileSize bytes.
bool plyHeaderFits(const char *data, size_t size, unsigned long long fileSize, Message *message);

// The extensions assimp reads (lower case, no dots, sorted) and its export format ids.
std::vector<std::string> importExtensions();
std::vector<std::string> exportFormats();

}  // namespace kavloImporting
