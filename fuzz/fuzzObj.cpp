// OBJ with its material library: the input is the OBJ text, optionally followed by a line
// "%%MTL" and the text of m.mtl beside it. The one-pass reading must give exactly what the
// two passes give, and a model read must write and read back.
#include "fuzzCommon.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    static const char kSplit[] = "\n%%MTL\n";
    const uint8_t *mtl = nullptr;
    size_t objSize = size;
    for (size_t i = 0; i + sizeof kSplit - 1 <= size; ++i) {
        if (std::memcmp(data + i, kSplit, sizeof kSplit - 1) == 0) {
            objSize = i;
            mtl = data + i + sizeof kSplit - 1;
            break;
        }
    }
    if (mtl) fuzz::writeFile("m.mtl", mtl, size_t(data + size - mtl));
    else std::remove((fuzz::folder() + "/m.mtl").c_str());
    // The same text again with a long comment after it, so that its lines lie far enough from
    // the file's end for the one-pass reading's shortcuts.
    std::string padded(reinterpret_cast<const char *>(data), objSize);
    padded += "\n#" + std::string(1100, '.') + "\n";
    std::string far = fuzz::writeFile("padded.obj", reinterpret_cast<const uint8_t *>(padded.data()), padded.size());
    std::string obj = fuzz::writeFile("x.obj", data, objSize);

    auto bothAlike = [](const std::string &path) {
        kavloModel::Failure f1, f2;
        GLMmodel *once = kavloModel::readOBJ(path.c_str(), &f1, true);
        GLMmodel *twice = kavloModel::readOBJ(path.c_str(), &f2, false);
        if ((once == nullptr) != (twice == nullptr)) std::abort();
        if (!once) {
            if (std::strcmp(f1.text(), f2.text()) != 0) std::abort();
            return once;
        }
        if (!fuzz::sameModel(once, twice)) std::abort();
        glmDeleteModel(twice);
        return once;
    };
    glmDeleteModel(bothAlike(far));
    GLMmodel *once = bothAlike(obj);
    if (!once) return 0;
    // Writing with every kind of data the model has, and reading that back, keeps the counts.
    std::string out = fuzz::folder() + "/out.obj";
    GLuint mode = GLM_SMOOTH | GLM_TEXTURE | GLM_MATERIAL;
    kavloModel::Failure f3;
    if (kavloModel::writeOBJ(once, out.c_str(), mode, &f3) == 0) {
        kavloModel::Failure f4;
        GLMmodel *back = kavloModel::readOBJ(out.c_str(), &f4, true);
        // Names that are no single word (blank or empty) do not survive a usemtl line.
        if (back && (back->numvertices != once->numvertices || back->numtriangles != once->numtriangles))
            std::abort();
        glmDeleteModel(back);
    }
    glmDeleteModel(once);
    return 0;
}
