// OBJ with its material library: the input is the OBJ text, optionally followed by a line
// "%%MTL" and the text of m.mtl beside it. The one-pass reading must give exactly what the
// two passes give, through its usual window over the file and through small ones, by one thread
// and by several in small pieces, and a model read must write and read back; the threads'
// count of each line's words must be the character-by-character count.
#include "fuzzCommon.h"
#include "kavloModelFmtObjRead.h"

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
    if (mtl)
        fuzz::writeFile("m.mtl", mtl, size_t(data + size - mtl));
    else
        std::remove((fuzz::folder() + "/m.mtl").c_str());
    // The same text again with a long comment after it, so that its lines lie far enough from
    // the file's end for the one-pass reading's shortcuts.
    std::string padded(reinterpret_cast<const char *>(data), objSize);
    padded += "\n#" + std::string(1100, '.') + "\n";
    std::string far = fuzz::writeFile("padded.obj", reinterpret_cast<const uint8_t *>(padded.data()), padded.size());
    std::string obj = fuzz::writeFile("x.obj", data, objSize);

    // The same model, or the same failure, from every reading.
    auto alike = [](GLMmodel *a, const kavloModel::Failure &fa, GLMmodel *b, const kavloModel::Failure &fb) {
        if ((a == nullptr) != (b == nullptr)) std::abort();
        if (!a && std::strcmp(fa.text(), fb.text()) != 0) std::abort();
        if (a && !fuzz::sameModel(a, b)) std::abort();
    };
    auto bothAlike = [&](const std::string &path) {
        kavloModel::Failure f1, f2;
        GLMmodel *once = kavloModel::readOBJ(path.c_str(), &f1, true);
        GLMmodel *twice = kavloModel::readOBJ(path.c_str(), &f2, false);
        alike(once, f1, twice, f2);
        glmDeleteModel(twice);
        // Through small windows over the file, refilled every few lines.
        for (const char *window : {"64", "300"}) {
            setenv("KAVLO_OBJ_WINDOW", window, 1);
            kavloModel::Failure f3;
            GLMmodel *part = kavloModel::readOBJ(path.c_str(), &f3, true);
            unsetenv("KAVLO_OBJ_WINDOW");
            alike(once, f1, part, f3);
            glmDeleteModel(part);
        }
        // By several threads in pieces of a few lines, against one.
        setenv("KAVLO_OBJ_THREADS", "1", 1);
        kavloModel::Failure f4;
        GLMmodel *single = kavloModel::readOBJ(path.c_str(), &f4, true);
        alike(once, f1, single, f4);
        glmDeleteModel(single);
        for (const char *threads : {"3", "8"}) {
            setenv("KAVLO_OBJ_THREADS", threads, 1);
            setenv("KAVLO_OBJ_PIECE", "40", 1);
            kavloModel::Failure f5;
            GLMmodel *many = kavloModel::readOBJ(path.c_str(), &f5, true);
            alike(once, f1, many, f5);
            glmDeleteModel(many);
        }
        unsetenv("KAVLO_OBJ_THREADS");
        unsetenv("KAVLO_OBJ_PIECE");
        return once;
    };
    // The threads' counts, against the rule character by character: each line's words, and the
    // elements and triangles of the whole text.
    kavloModel::obj::Counts rule;
    for (const char *q = padded.data(), *stop = q + padded.size(); q < stop;) {
        const char *e = static_cast<const char *>(std::memchr(q, '\n', size_t(stop - q)));
        if (!e) e = stop;
        size_t words = 0;
        for (const char *r = q + 1; r < e; ++r) words += !kavloModel::isBlank(*r) && kavloModel::isBlank(r[-1]);
        if (e > q && kavloModel::obj::faceWords(q, e, stop) != words) std::abort();
        const char *k = q;
        while (k < e && (*k == ' ' || *k == '\t')) ++k;
        std::string keyword(k, size_t(e - k));
        keyword = keyword.substr(0, keyword.find_first_of(" \t"));
        bool spaced = k + keyword.size() < e;
        if (spaced && keyword == "v") ++rule.vertices;
        if (spaced && keyword == "vn") ++rule.normals;
        if (spaced && keyword == "vt") ++rule.texcoords;
        if (spaced && keyword == "f" && kavloModel::obj::faceWords(k, e, stop) > 2)
            rule.triangles += kavloModel::obj::faceWords(k, e, stop) - 2;
        q = e + 1;
    }
    kavloModel::obj::Counts counted;
    kavloModel::obj::countLines(padded.data(), padded.data() + padded.size(), counted);
    if (counted.vertices != rule.vertices || counted.normals != rule.normals || counted.texcoords != rule.texcoords ||
        counted.triangles != rule.triangles)
        std::abort();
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
        if (back && (back->numvertices != once->numvertices || back->numtriangles != once->numtriangles)) std::abort();
        glmDeleteModel(back);
    }
    glmDeleteModel(once);
    return 0;
}
