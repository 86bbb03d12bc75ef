// Model files that another thread shrinks and grows while they are read: each read of OBJ,
// SAB and POF must give a model or a failure and the process must go on (a reader that maps
// the file dies of SIGBUS when its pages are cut away under it).
//   kavlo_changecheck <work dir> [seconds per format]
#include "glm.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <fcntl.h>
#include <unistd.h>

static std::string slurp(const std::string &path) {
    std::string s;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return s;
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
    std::fclose(f);
    return s;
}

// Reads path with read() for the given time while a thread cuts it to a third, writes it back
// whole and writes a tail of junk past its end, over and over. Returns the reads that gave a
// model and those that failed.
static void race(const std::string &path, GLMmodel *(*reader)(char *), double seconds, int &models, int &failed) {
    std::string text = slurp(path);
    std::atomic<bool> stop{false};
    std::thread changer([&] {
        int fd = open(path.c_str(), O_WRONLY);
        if (fd < 0) return;
        std::string junk(text.size() / 4, 'x');
        while (!stop.load()) {
            if (ftruncate(fd, off_t(text.size() / 3)) != 0) break;
            if (pwrite(fd, text.data(), text.size(), 0) != ssize_t(text.size())) break;
            if (pwrite(fd, junk.data(), junk.size(), off_t(text.size())) != ssize_t(junk.size())) break;
            if (ftruncate(fd, 0) != 0) break;
        }
        close(fd);
    });
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    models = failed = 0;
    while (std::chrono::steady_clock::now() < until) {
        GLMmodel *m = reader(const_cast<char *>(path.c_str()));
        if (m)
            ++models, glmDeleteModel(m);
        else
            ++failed;
    }
    stop = true;
    changer.join();
}

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: kavlo_changecheck <work dir> [seconds]\n");
        return 2;
    }
    std::string dir = argv[1];
    double seconds = argc > 2 ? std::atof(argv[2]) : 2.0;
    // A grid large enough that a read takes a while.
    std::string obj = dir + "/change.obj";
    FILE *f = std::fopen(obj.c_str(), "w");
    if (!f) return 2;
    const int side = 200;
    for (int j = 0; j < side; ++j)
        for (int i = 0; i < side; ++i) std::fprintf(f, "v %d.5 %d.25 0.125\nvt 0.5 0.%d\n", i, j, i);
    for (int j = 0; j + 1 < side; ++j)
        for (int i = 0; i + 1 < side; ++i) {
            int a = j * side + i + 1, b = a + 1, c = a + side + 1, d = a + side;
            std::fprintf(f, "f %d/%d %d/%d %d/%d %d/%d\n", a, a, b, b, c, c, d, d);
        }
    std::fclose(f);
    std::string objText = slurp(obj);
    GLMmodel *m = glmReadOBJ(const_cast<char *>(obj.c_str()));
    if (!m) return 2;
    std::string sab = dir + "/change.sab", pof = dir + "/change.pof";
    if (glmWriteSAB(m, const_cast<char *>(sab.c_str())) != 0 || glmWritePOF(m, const_cast<char *>(pof.c_str())) != 0)
        return 2;
    glmDeleteModel(m);
    // The readers' messages about the cut files (on both streams) are expected; they are not
    // this check's output.
    std::fflush(stdout);
    FILE *out = fdopen(dup(1), "w");
    int null = open("/dev/null", O_WRONLY);
    if (!out || null < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0) return 2;
    struct {
        const char *name;
        std::string path;
        GLMmodel *(*reader)(char *);
    } formats[] = {{"OBJ", obj, glmReadOBJ}, {"SAB", sab, glmReadSAB}, {"POF", pof, glmReadPOF}};
    for (auto &fm : formats) {
        int models, failed;
        race(fm.path, fm.reader, seconds, models, failed);
        std::fprintf(out, "%s: %d reads gave a model, %d failed, while the file changed\n", fm.name, models, failed);
        std::fflush(out);
        if (models + failed == 0) return 1;
    }
    // The OBJ file (whole again) read by several threads in pieces of 64 KiB.
    FILE *again = std::fopen(obj.c_str(), "wb");
    if (!again || std::fwrite(objText.data(), 1, objText.size(), again) != objText.size() || std::fclose(again) != 0)
        return 2;
    setenv("KAVLO_OBJ_THREADS", "4", 1);
    setenv("KAVLO_OBJ_PIECE", "65536", 1);
    int models, failed;
    race(obj, glmReadOBJ, seconds, models, failed);
    std::fprintf(out, "OBJ, 4 threads: %d reads gave a model, %d failed, while the file changed\n", models, failed);
    if (models + failed == 0) return 1;
    return 0;
}
