// kavloImport against aiImportFile on the same files, with the post-processing kavloImport
// uses by default (the scene checked, triangulated, identical vertices joined): the fastest of
// several reads of each, the two taking turns, after both have agreed on the triangle count.
#include "glm.h"
#include "kavloImport.h"

#include <assimp/cimport.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;

// Reads each file given on the command line with both importers and prints their best times and
// the ratio between them. Triangle counts are compared before the timing; a mismatch is reported
// and makes the exit status 1, but the file is still timed. The timer takes a callable, so each
// reader is passed to it as a lambda.
template <class F>
static double seconds(F f) {
    auto t0 = Clock::now();
    f();
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

static const unsigned kFlags =
    aiProcess_ValidateDataStructure | aiProcess_Triangulate | aiProcess_JoinIdenticalVertices;

// Triangulation leaves points and lines as they are, so only faces with three indices count.
static unsigned long assimpTriangles(const aiScene *s) {
    unsigned long n = 0;
    for (unsigned i = 0; i < s->mNumMeshes; ++i)
        for (unsigned f = 0; f < s->mMeshes[i]->mNumFaces; ++f)
            if (s->mMeshes[i]->mFaces[f].mNumIndices == 3) ++n;
    return n;
}

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_import file...\n");
        return 2;
    }
    int bad = 0;
    std::printf("%-28s %12s %12s %8s\n", "file", "kavloImport", "aiImportFile", "ratio");
    for (int a = 1; a < argc; ++a) {
        const char *path = argv[a];
        char message[512];
        GLMmodel *m = kavloImport(path, nullptr, message, sizeof message);
        const aiScene *s = aiImportFile(path, kFlags);
        if (!m || !s || m->numtriangles != assimpTriangles(s)) {
            std::printf("%s: the two disagree (%s)\n", path, m ? "triangle counts" : message);
            ++bad;
        }
        if (m) glmDeleteModel(m);
        if (s) aiReleaseImport(s);
        double tk = 1e30, ta = 1e30;
        for (int r = 0; r < 15; ++r) {
            // The release is inside the timed call for both readers, so no model outlives its
            // round.
            tk = std::min(tk, seconds([&] { glmDeleteModel(kavloImport(path, nullptr, message, sizeof message)); }));
            ta = std::min(ta, seconds([&] { aiReleaseImport(aiImportFile(path, kFlags)); }));
        }
        std::string name = path;
        // Without a slash rfind returns npos, and adding 1 wraps to 0, which keeps the whole name;
        // for "a/b.obj" it gives 2 and leaves "b.obj".
        name = name.substr(name.rfind('/') + 1);
        std::printf("%-28s %10.2fms %10.2fms %7.3fx\n", name.c_str(), tk * 1e3, ta * 1e3, tk / ta);
    }
    return bad ? 1 : 0;
}
