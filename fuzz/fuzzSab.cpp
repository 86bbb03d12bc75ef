// SAB: any input reads or fails cleanly; a model read writes and reads back the same.
#include "fuzzCommon.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string in = fuzz::writeFile("x.sab", data, size);
    kavloModel::Failure f;
    GLMmodel *m = kavloModel::readSAB(in.c_str(), &f);
    if (!m) return 0;
    std::string out = fuzz::folder() + "/out.sab";
    kavloModel::Failure f2, f3;
    if (kavloModel::writeSAB(m, out.c_str(), &f2) != 0) std::abort();
    GLMmodel *back = kavloModel::readSAB(out.c_str(), &f3);
    if (!back || back->numvertices != m->numvertices || back->numtriangles != m->numtriangles ||
        std::memcmp(back->triangles, m->triangles, sizeof(GLMtriangle) * m->numtriangles))
        std::abort();
    glmDeleteModel(back);
    glmDeleteModel(m);
    return 0;
}
