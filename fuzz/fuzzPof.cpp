// POF: any input reads or fails cleanly; a model read writes and reads back the same.
#include "fuzzCommon.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    std::string in = fuzz::writeFile("x.pof", data, size);
    kavloModel::Failure f;
    GLMmodel *m = kavloModel::readPOF(in.c_str(), &f);
    if (!m) return 0;
    std::string out = fuzz::folder() + "/out.pof";
    kavloModel::Failure f2, f3;
    if (kavloModel::writePOF(m, out.c_str(), &f2) != 0) std::abort();
    GLMmodel *back = kavloModel::readPOF(out.c_str(), &f3);
    if (!back || !fuzz::sameModel(back, m)) std::abort();
    glmDeleteModel(back);
    glmDeleteModel(m);
    return 0;
}
