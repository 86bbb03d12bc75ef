// Model files through assimp: a scene read into a GLMmodel, a GLMmodel written as a scene.
#include "kavloImportInt.h"

#include <assimp/BaseImporter.h>
#include <assimp/Exporter.hpp>
#include <assimp/Importer.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <set>
#include <unordered_map>
#include <unordered_set>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kavloImporting {

void Message::set(const char *fmt, ...) {
    if (!text || !size) return;
    va_list ap;
    va_start(ap, fmt);
    std::vsnprintf(text, size, fmt, ap);
    va_end(ap);
}

namespace {

char *copyString(const char *s) {
    size_t n = std::strlen(s) + 1;
    char *c = static_cast<char *>(std::malloc(n));
    if (c) std::memcpy(c, s, n);
    return c;
}

std::string lower(std::string s) {
    for (char &c : s) c = char(std::tolower((unsigned char)c));
    return s;
}

// ---- the PLY header check ----

// The header ends within this many bytes in every file this check lets through.
constexpr size_t kPlyHeaderLimit = 1 << 20;

size_t plyTypeSize(const std::string &t) {
    static const std::pair<const char *, size_t> sizes[] = {
        {"char", 1},  {"uchar", 1},   {"int8", 1},   {"uint8", 1},   {"short", 2}, {"ushort", 2},
        {"int16", 2}, {"uint16", 2},  {"int", 4},    {"uint", 4},    {"int32", 4}, {"uint32", 4},
        {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8},
    };
    for (auto &s : sizes)
        if (t == s.first) return s.second;
    return 0;
}

// assimp's PLY reader takes a file that begins with "ply" in any case.
bool isPly(const char *data, size_t size) {
    return size >= 3 && std::tolower((unsigned char)data[0]) == 'p' && std::tolower((unsigned char)data[1]) == 'l' &&
           std::tolower((unsigned char)data[2]) == 'y';
}

struct PlyElement {
    std::string name;
    unsigned long long count;
    size_t binaryBytes = 0;  // the least a binary element takes: scalars, and each list's count
    size_t properties = 0;
};

}  // namespace

bool plyHeaderFits(const char *data, size_t size, Message *message) { return plyHeaderFits(data, size, size, message); }

bool plyHeaderFits(const char *data, size_t size, unsigned long long fileSize, Message *message) {
    if (!isPly(data, size)) return true;
    std::vector<PlyElement> elements;
    bool binary = false, known = false;
    size_t pos = 0, body = 0;
    unsigned line = 0;
    bool ended = false;
    while (pos < size && !ended) {
        size_t eol = pos;
        while (eol < size && data[eol] != '\n') ++eol;
        std::vector<std::string> words;
        for (size_t i = pos; i < eol;) {
            while (i < eol && std::isspace((unsigned char)data[i])) ++i;
            size_t b = i;
            while (i < eol && !std::isspace((unsigned char)data[i])) ++i;
            if (i > b) words.emplace_back(data + b, i - b);
        }
        pos = eol < size ? eol + 1 : eol;
        ++line;
        if (words.empty()) continue;
        const std::string &k = words[0];
        const size_t n = words.size();
        bool good = true;
        if (line == 1) {
            good = n == 1 && words[0].size() == 3;
        } else if (k == "end_header") {
            good = n == 1;
            ended = true;
            body = pos;
        } else if (k == "comment" || k == "obj_info") {
        } else if (k == "format") {
            good = n == 3 &&
                   (words[1] == "ascii" || words[1] == "binary_little_endian" || words[1] == "binary_big_endian");
            known = true;
            binary = good && words[1] != "ascii";
        } else if (k == "element") {
            PlyElement e;
            e.name = n > 1 ? words[1] : "";
            // Digits only, saturating: a count beyond any file is refused below either way.
            unsigned long long c = 0;
            good = n == 3 && !words[2].empty();
            for (char ch : n == 3 ? words[2] : std::string()) {
                if (ch < '0' || ch > '9')
                    good = false;
                else
                    c = c > (1ULL << 60) ? c : c * 10 + unsigned(ch - '0');
            }
            e.count = c;
            elements.push_back(e);
        } else if (k == "property" && !elements.empty()) {
            PlyElement &e = elements.back();
            ++e.properties;
            if (n == 5 && words[1] == "list") {
                good = plyTypeSize(words[2]) && plyTypeSize(words[3]);
                e.binaryBytes += plyTypeSize(words[2]);
            } else {
                good = n == 3 && plyTypeSize(words[1]);
                e.binaryBytes += plyTypeSize(n > 1 ? words[1] : "");
            }
        } else {
            good = false;
        }
        // assimp's reader goes wrong on a header it does not understand (it writes past the
        // vertices of a binary file whose property lines are damaged): only PLY's own lines pass.
        if (!good) {
            message->set("line %u of its PLY header is not a PLY header line", line);
            return false;
        }
    }
    if (!ended) {
        // assimp's reader runs on without end over a header that never ends.
        if (size > kPlyHeaderLimit)
            message->set("its PLY header does not end within the first %zu bytes", kPlyHeaderLimit);
        else
            message->set("its PLY header has no end_header line");
        return false;
    }
    const unsigned long long room = fileSize - body;
    unsigned long long need = 0;
    for (const PlyElement &e : elements) {
        // In text each value takes a digit and a separator at the least; in binary its bytes.
        // Every element takes a byte at the least, so that no count runs beyond the file.
        unsigned long long ascii = 2 * (unsigned long long)e.properties;
        unsigned long long bin = e.binaryBytes;
        unsigned long long per = !known ? std::min(ascii, bin) : binary ? bin : ascii;
        if (per == 0) per = 1;
        if (e.count > room + 1 || e.count * per > room + 1 || need + e.count * per > room + 1) {
            message->set("its PLY header declares %llu \"%.40s\" elements, more than the %llu bytes after it can hold",
                         e.count, e.name.c_str(), room);
            return false;
        }
        need += e.count * per;
    }
    return true;
}

namespace {

// A text STL file cut short inside a facet makes assimp's reader fail with the mesh it was
// building left allocated; such a file is refused before it is read. A text STL is what
// assimp takes for one: "solid" at its start and not of a binary file's size.
bool stlTextEnds(int fd, unsigned long long size, Message *message) {
    char head[84];
    if (::pread(fd, head, sizeof head, 0) < 5) return true;
    size_t i = 0;
    while (i < 5 && (head[i] == ' ' || head[i] == '\t')) ++i;
    if (std::strncmp(head + i, "solid", 5) != 0) return true;
    uint32_t faces;
    if (size >= 84) {
        std::memcpy(&faces, head + 80, sizeof faces);
        if (84ULL + 50ULL * faces == size) return true;
    }
    char tail[256];
    unsigned long long from = size > sizeof tail ? size - sizeof tail : 0;
    ssize_t n = ::pread(fd, tail, size_t(size - from), off_t(from));
    if (n <= 0) return true;
    size_t end = size_t(n);
    while (end && (std::isspace((unsigned char)tail[end - 1]) || tail[end - 1] == '\0')) --end;
    size_t line = end;
    while (line && tail[line - 1] != '\n' && tail[line - 1] != '\r') --line;
    while (line < end && (tail[line] == ' ' || tail[line] == '\t')) ++line;
    std::string last(tail + line, end - line);
    if (last.compare(0, 8, "endsolid") == 0 || last == "endfacet") return true;
    message->set("the text STL file ends inside a facet (is it cut short?)");
    return false;
}

// A binary glTF file whose chunks claim more bytes than the file has makes assimp's reader
// follow a null pointer (a JSON chunk of 0xffff179c bytes in a file of 20 is enough). Each
// chunk's length is checked against what follows its header.
bool glbChunksFit(int fd, unsigned long long size, Message *message) {
    unsigned char h[20];
    if (::pread(fd, h, 4, 0) != 4 || std::memcmp(h, "glTF", 4) != 0) return true;
    auto word = [](const unsigned char *p) {
        return (unsigned long long)p[0] | (unsigned long long)p[1] << 8 | (unsigned long long)p[2] << 16 |
               (unsigned long long)p[3] << 24;
    };
    // The chunks end where the header's total length says (bytes after that are not read).
    if (::pread(fd, h, 12, 0) == 12 && word(h + 8) >= 20 && word(h + 8) < size) size = word(h + 8);
    unsigned long long at = 12;
    for (int chunk = 0; at + 8 <= size && chunk < 64; ++chunk) {
        if (::pread(fd, h, 8, off_t(at)) != 8) break;
        unsigned long long length = word(h);
        if (at + 8 + length > size) {
            message->set("chunk %d of the binary glTF file claims %llu bytes, more than the %llu after it", chunk,
                         length, size - at - 8);
            return false;
        }
        at += 8 + ((length + 3) & ~3ULL);
    }
    if (size < 20) {
        message->set("the binary glTF file is shorter than its headers");
        return false;
    }
    return true;
}

// assimp's glTF reader follows a null pointer on a line-loop primitive (mode 2) that names a
// vertex its accessor lacks. Telling that needs the accessors and their buffers; a file with
// any line loop is refused instead, found by a look at its JSON (the chunk of a binary file,
// the whole text of a .gltf file). Line loops are no triangles, so no model loses any.
bool gltfHasLineLoop(const char *json, size_t n) {
    if (!json || !n) return false;
    static const char key[] = "\"mode\"";
    for (const char *p = json, *end = json + n; (p = static_cast<const char *>(memmem(p, size_t(end - p), key, 6)));) {
        p += 6;
        while (p < end && std::isspace((unsigned char)*p)) ++p;
        if (p >= end || *p != ':') continue;
        ++p;
        while (p < end && std::isspace((unsigned char)*p)) ++p;
        if (p < end && *p == '2' && (p + 1 >= end || !std::isdigit((unsigned char)p[1]))) return true;
    }
    return false;
}

bool gltfWithoutLineLoops(int fd, unsigned long long size, Message *message) {
    unsigned char h[20];
    ssize_t got = ::pread(fd, h, sizeof h, 0);
    if (got <= 0) return true;
    unsigned long long from = 0, length = 0;
    if (got >= 20 && std::memcmp(h, "glTF", 4) == 0) {
        from = 20;
        length = (unsigned long long)h[12] | (unsigned long long)h[13] << 8 | (unsigned long long)h[14] << 16 |
                 (unsigned long long)h[15] << 24;
    } else {
        ssize_t i = 0;
        while (i < got && std::isspace(h[i])) ++i;
        if (i >= got || h[i] != '{') return true;
        length = size;
    }
    length = std::min(length, size - std::min(size, from));
    std::vector<char> json(static_cast<size_t>(length));
    size_t have = 0;
    while (have < json.size()) {
        ssize_t r = ::pread(fd, json.data() + have, json.size() - have, off_t(from + have));
        if (r <= 0) break;
        have += size_t(r);
    }
    if (!gltfHasLineLoop(json.data(), have)) return true;
    message->set("it holds a line-loop primitive (mode 2), which assimp's glTF reader cannot be trusted with");
    return false;
}

// A STEP file (assimp reads IFC through it, whatever the file's name) must end with the line
// that closes its exchange structure; assimp's reader runs past its buffer on one that stops
// before (a file of 27 bytes that begins "ISO-10303-21" is enough).
bool stepFileEnds(int fd, unsigned long long size, Message *message) {
    char head[64];
    ssize_t got = ::pread(fd, head, sizeof head, 0);
    if (got <= 0) return true;
    ssize_t i = 0;
    while (i < got && std::isspace((unsigned char)head[i])) ++i;
    static const char magic[] = "ISO-10303-21";
    if (got - i < 12 || strncasecmp(head + i, magic, 12) != 0) return true;
    char tail[256];
    unsigned long long from = size > sizeof tail ? size - sizeof tail : 0;
    ssize_t n = ::pread(fd, tail, size_t(size - from), off_t(from));
    static const char end[] = "END-ISO-10303-21;";
    if (n > 0 && memmem(tail, size_t(n), end, sizeof end - 1)) return true;
    message->set("the STEP file does not end with END-ISO-10303-21; (is it cut short?)");
    return false;
}

// A file assimp is given must be a regular file that can be read: a fifo or a device would
// keep its reader waiting.
bool checkFile(const char *filename, Message *message) {
    int fd = ::open(filename, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        message->set("%s", std::strerror(errno));
        return false;
    }
    struct stat st;
    bool ok = false;
    if (::fstat(fd, &st) != 0) {
        message->set("%s", std::strerror(errno));
    } else if (!S_ISREG(st.st_mode)) {
        message->set("not a regular file");
    } else if (st.st_size == 0) {
        message->set("the file is empty");
    } else {
        // Only a PLY file is read further than its first bytes here.
        std::vector<char> head(std::min<size_t>(size_t(st.st_size), 3));
        size_t got = 0;
        auto readTo = [&](size_t want) {
            head.resize(want);
            while (got < want) {
                ssize_t n = ::read(fd, head.data() + got, want - got);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                got += size_t(n);
            }
            return got == want;
        };
        if (!readTo(head.size())) {
            message->set("the file cannot be read");
        } else if (!isPly(head.data(), got)) {
            ok = stlTextEnds(fd, (unsigned long long)st.st_size, message) &&
                 glbChunksFit(fd, (unsigned long long)st.st_size, message) &&
                 gltfWithoutLineLoops(fd, (unsigned long long)st.st_size, message) &&
                 stepFileEnds(fd, (unsigned long long)st.st_size, message);
        } else if (!readTo(std::min(size_t(st.st_size), kPlyHeaderLimit + 1))) {
            message->set("the file cannot be read");
        } else {
            // The header is judged against the size of the whole file.
            ok = plyHeaderFits(head.data(), got, (unsigned long long)st.st_size, message);
        }
    }
    ::close(fd);
    return ok;
}

// The file's extension chooses its readers: the others leave the importer. assimp would
// otherwise hand a file that its named reader refuses to every reader whose signature test it
// passes, and some of those run past their buffers on a few stray bytes (its OpenGEX reader on
// 27 bytes of a file named .glb).
bool keepReadersFor(Assimp::Importer &importer, const char *filename, Message *message) {
    const char *base = std::strrchr(filename, '/');
    base = base ? base + 1 : filename;
    const char *dot = std::strrchr(base, '.');
    const std::string ext = dot && dot[1] ? lower(dot + 1) : std::string();
    size_t kept = 0;
    for (size_t i = importer.GetImporterCount(); i-- > 0;) {
        Assimp::BaseImporter *reader = importer.GetImporter(i);
        std::set<std::string> extensions;
        reader->GetExtensionList(extensions);
        if (!ext.empty() && extensions.count(ext)) {
            ++kept;
        } else if (importer.UnregisterLoader(reader) == AI_SUCCESS) {
            // Given back to its caller by the importer.
            delete reader;
        }
    }
    if (kept) return true;
    if (ext.empty())
        message->set("the file name has no extension to choose a reader by");
    else
        message->set("no reader for files named *.%.20s (kavloImportFormats lists them)", ext.c_str());
    return false;
}

bool facesHaveCorners(const aiScene *scene, Message *message) {
    for (unsigned i = 0; i < scene->mNumMeshes; ++i) {
        const aiMesh *m = scene->mMeshes[i];
        if (!m) continue;
        for (unsigned f = 0; f < m->mNumFaces; ++f)
            if (m->mFaces[f].mNumIndices == 0 || !m->mFaces[f].mIndices) {
                message->set("face %u of mesh %u has no vertices (is the file cut short?)", f, i);
                return false;
            }
    }
    return true;
}

struct Instance {
    const aiMesh *mesh;
    aiMatrix4x4 transform;
};

// The instances of the scene's meshes, in the order of a depth-first walk of its nodes. The
// walk is bounded so that a file naming the same nodes again and again cannot make it run on.
constexpr size_t kMaxInstances = 1 << 20;

bool collectInstances(const aiScene *scene, std::vector<Instance> *out, Message *message) {
    struct Visit {
        const aiNode *node;
        aiMatrix4x4 parent;
        unsigned depth;
    };
    std::vector<Visit> stack;
    if (scene->mRootNode) stack.push_back({scene->mRootNode, aiMatrix4x4(), 0});
    size_t visits = 0;
    while (!stack.empty()) {
        Visit v = stack.back();
        stack.pop_back();
        if (++visits > kMaxInstances || v.depth > 1024) {
            message->set("the scene's node tree is too large or too deep");
            return false;
        }
        aiMatrix4x4 t = v.parent * v.node->mTransformation;
        for (unsigned i = 0; i < v.node->mNumMeshes; ++i) {
            unsigned m = v.node->mMeshes[i];
            if (m >= scene->mNumMeshes || !scene->mMeshes[m]) {
                message->set("a node of the scene names mesh %u of %u", m, scene->mNumMeshes);
                return false;
            }
            if (out->size() >= kMaxInstances) {
                message->set("the scene has more than %zu mesh instances", kMaxInstances);
                return false;
            }
            out->push_back({scene->mMeshes[m], t});
        }
        // Children pushed last first, so that they are visited in their order.
        for (unsigned c = v.node->mNumChildren; c-- > 0;)
            if (v.node->mChildren[c]) stack.push_back({v.node->mChildren[c], t, v.depth + 1});
    }
    return true;
}

void normalize(GLfloat *v) {
    GLfloat l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    if (l == 0 || !(l == l)) return;
    v[0] /= l, v[1] /= l, v[2] /= l;
}

void setColor(GLfloat out[4], const aiMaterial *mat, const char *key, unsigned type, unsigned index) {
    aiColor4D c;
    if (aiGetMaterialColor(mat, key, type, index, &c) == AI_SUCCESS) {
        out[0] = c.r, out[1] = c.g, out[2] = c.b;
    }
}

void startValues(GLMmaterial *m) {
    const GLfloat diffuse[4] = {0.8f, 0.8f, 0.8f, 1.0f}, ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f},
                  specular[4] = {0.0f, 0.0f, 0.0f, 1.0f}, emissive[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    std::memcpy(m->diffuse, diffuse, sizeof diffuse);
    std::memcpy(m->ambient, ambient, sizeof ambient);
    std::memcpy(m->specular, specular, sizeof specular);
    std::memcpy(m->emmissive, emissive, sizeof emissive);
    m->shininess = 65.0f;
}

// As glmUnitize: centred on the middle of its extents and scaled so that the largest of the
// sums of absolute extents becomes 2.
void unitize(GLMmodel *m) {
    if (m->numvertices == 0) return;
    GLfloat *v = m->vertices;
    GLfloat lo[3] = {v[3], v[4], v[5]}, hi[3] = {v[3], v[4], v[5]};
    for (GLuint i = 1; i <= m->numvertices; ++i)
        for (int c = 0; c < 3; ++c) {
            GLfloat x = v[3 * i + c];
            if (x > hi[c]) hi[c] = x;
            if (x < lo[c]) lo[c] = x;
        }
    GLfloat size[3], centre[3];
    for (int c = 0; c < 3; ++c) {
        size[c] = std::fabs(hi[c]) + std::fabs(lo[c]);
        centre[c] = (hi[c] + lo[c]) * 0.5f;
    }
    GLfloat largest = std::max(std::max(size[0], size[1]), size[2]);
    GLfloat scale = largest == 0 ? 1.0f : 2.0f / largest;
    for (GLuint i = 1; i <= m->numvertices; ++i)
        for (int c = 0; c < 3; ++c) v[3 * i + c] = (v[3 * i + c] - centre[c]) * scale;
}

// The order of the group names met so far. A comparison of this file's own keeps the set's
// code private to the library (a set of strings alone would be exported from it).
struct NameOrder {
    bool operator()(const std::string &a, const std::string &b) const { return a < b; }
};

struct Builder {
    const aiScene *scene;
    const KavloImportOptions &options;
    Message *message;
    GLMmodel *model = nullptr;

    bool fail(const char *what) {
        message->set("%s", what);
        return false;
    }

    bool materials(Textures *textures) {
        GLuint n = scene->mNumMaterials + 1;
        model->materials = static_cast<GLMmaterial *>(std::calloc(n, sizeof(GLMmaterial)));
        if (!model->materials) return fail("out of memory");
        model->nummaterials = n;
        for (GLuint i = 0; i < n; ++i) startValues(&model->materials[i]);
        if (!(model->materials[0].name = copyString("default"))) return fail("out of memory");
        for (GLuint i = 1; i < n; ++i) {
            const aiMaterial *mat = scene->mMaterials[i - 1];
            GLMmaterial &g = model->materials[i];
            aiString name;
            const char *text = mat && aiGetMaterialString(mat, AI_MATKEY_NAME, &name) == AI_SUCCESS && name.length
                                   ? name.C_Str()
                                   : nullptr;
            char fallback[32];
            if (!text) std::snprintf(fallback, sizeof fallback, "material%u", i);
            if (!(g.name = copyString(text ? text : fallback))) return fail("out of memory");
            if (!mat) continue;
            setColor(g.diffuse, mat, AI_MATKEY_COLOR_DIFFUSE);
            setColor(g.ambient, mat, AI_MATKEY_COLOR_AMBIENT);
            setColor(g.specular, mat, AI_MATKEY_COLOR_SPECULAR);
            setColor(g.emmissive, mat, AI_MATKEY_COLOR_EMISSIVE);
            float f;
            if (aiGetMaterialFloat(mat, AI_MATKEY_OPACITY, &f) == AI_SUCCESS && f == f) g.diffuse[3] = f;
            // assimp gives the Phong exponent; OpenGL takes 0 to 128 of it.
            if (aiGetMaterialFloat(mat, AI_MATKEY_SHININESS, &f) == AI_SUCCESS && f == f)
                g.shininess = std::min(std::max(f, 0.0f), 128.0f);
            aiString path;
            if (textures && aiGetMaterialTexture(mat, aiTextureType_DIFFUSE, 0, &path) == AI_SUCCESS && path.length)
                textures->emplace_back(i, path.C_Str());
        }
        return true;
    }

    bool build(const char *filename, Textures *textures) {
        std::vector<Instance> instances;
        if (!collectInstances(scene, &instances, message)) return false;
        // Counts first, so that each array is allocated once.
        unsigned long long nv = 0, nt = 0;
        bool anyNormals = false, anyTexcoords = false, missingNormals = false;
        for (const Instance &in : instances) {
            const aiMesh *m = in.mesh;
            unsigned long long tris = 0;
            for (unsigned f = 0; f < m->mNumFaces; ++f)
                if (m->mFaces[f].mNumIndices == 3) ++tris;
            if (!tris) continue;
            nv += m->mNumVertices;
            nt += tris;
            if (m->mNormals)
                anyNormals = true;
            else
                missingNormals = true;
            if (m->mTextureCoords[0]) anyTexcoords = true;
        }
        if (nt == 0) return fail("the scene has no triangles");
        const bool flat = options.normals == KAVLO_IMPORT_NORMALS_FLAT && missingNormals;
        unsigned long long nn = anyNormals || flat ? nv : 0;
        if (flat) nn += nt;
        if (nv >= (1ULL << 31) || nt >= (1ULL << 31) || nn >= (1ULL << 31))
            return fail("the scene is too large for a model");

        model = static_cast<GLMmodel *>(std::calloc(1, sizeof(GLMmodel)));
        if (!model || !(model->pathname = copyString(filename))) return fail("out of memory");
        model->vertices = static_cast<GLfloat *>(std::calloc(size_t(nv) + 1, 3 * sizeof(GLfloat)));
        model->triangles = static_cast<GLMtriangle *>(std::calloc(size_t(nt), sizeof(GLMtriangle)));
        if (nn) model->normals = static_cast<GLfloat *>(std::calloc(size_t(nn) + 1, 3 * sizeof(GLfloat)));
        if (anyTexcoords) model->texcoords = static_cast<GLfloat *>(std::calloc(size_t(nv) + 1, 2 * sizeof(GLfloat)));
        if (!model->vertices || !model->triangles || (nn && !model->normals) || (anyTexcoords && !model->texcoords))
            return fail("out of memory");
        model->numvertices = GLuint(nv);
        model->numtriangles = GLuint(nt);
        model->numnormals = GLuint(nn);
        model->numtexcoords = anyTexcoords ? GLuint(nv) : 0;
        if (!materials(textures)) return false;

        std::set<std::string, NameOrder> names;
        GLuint vbase = 0, t = 0, facet = GLuint(nv);
        for (size_t k = 0; k < instances.size(); ++k) {
            const aiMesh *m = instances[k].mesh;
            GLuint tris = 0;
            for (unsigned f = 0; f < m->mNumFaces; ++f)
                if (m->mFaces[f].mNumIndices == 3) ++tris;
            if (!tris) continue;
            const aiMatrix4x4 &T = instances[k].transform;
            // Normals go through the inverse transpose of the transform's linear part.
            aiMatrix3x3 N = aiMatrix3x3(T);
            N.Inverse().Transpose();
            for (unsigned i = 0; i < m->mNumVertices; ++i) {
                aiVector3D p = T * m->mVertices[i];
                GLfloat *v = model->vertices + 3 * (size_t(vbase) + i + 1);
                v[0] = p.x, v[1] = p.y, v[2] = p.z;
                if (m->mNormals) {
                    aiVector3D q = N * m->mNormals[i];
                    GLfloat *n = model->normals + 3 * (size_t(vbase) + i + 1);
                    n[0] = q.x, n[1] = q.y, n[2] = q.z;
                    normalize(n);
                }
                if (m->mTextureCoords[0]) {
                    GLfloat *tc = model->texcoords + 2 * (size_t(vbase) + i + 1);
                    tc[0] = m->mTextureCoords[0][i].x, tc[1] = m->mTextureCoords[0][i].y;
                }
            }
            GLMgroup *g = static_cast<GLMgroup *>(std::calloc(1, sizeof(GLMgroup)));
            if (!g) return fail("out of memory");
            g->next = model->groups;
            model->groups = g;
            model->numgroups++;
            // A mesh without a name is named after its place; a name met again gets a number.
            char buf[32];
            std::snprintf(buf, sizeof buf, "mesh%zu", k);
            const std::string base = m->mName.length ? m->mName.C_Str() : buf;
            std::string name = base;
            for (int dup = 2; !names.insert(name).second; ++dup) {
                std::snprintf(buf, sizeof buf, "-%d", dup);
                name = base + buf;
            }
            if (!(g->name = copyString(name.c_str()))) return fail("out of memory");
            g->triangles = static_cast<GLuint *>(std::malloc(size_t(tris) * sizeof(GLuint)));
            if (!g->triangles) return fail("out of memory");
            g->material = m->mMaterialIndex < scene->mNumMaterials ? m->mMaterialIndex + 1 : 0;
            for (unsigned f = 0; f < m->mNumFaces; ++f) {
                const aiFace &face = m->mFaces[f];
                if (face.mNumIndices != 3) continue;
                GLMtriangle &tri = model->triangles[t];
                for (int c = 0; c < 3; ++c) {
                    unsigned idx = face.mIndices[c];
                    if (idx >= m->mNumVertices) {
                        message->set("a face of mesh \"%.80s\" names vertex %u of %u", name.c_str(), idx,
                                     m->mNumVertices);
                        return false;
                    }
                    tri.vindices[c] = vbase + idx + 1;
                    if (m->mTextureCoords[0]) tri.tindices[c] = vbase + idx + 1;
                    if (m->mNormals || (model->normals && !flat)) tri.nindices[c] = vbase + idx + 1;
                }
                if (flat && !m->mNormals) {
                    const GLfloat *v = model->vertices;
                    const GLfloat *p0 = v + 3 * tri.vindices[0], *p1 = v + 3 * tri.vindices[1],
                                  *p2 = v + 3 * tri.vindices[2];
                    GLfloat u[3] = {p1[0] - p0[0], p1[1] - p0[1], p1[2] - p0[2]};
                    GLfloat w[3] = {p2[0] - p0[0], p2[1] - p0[1], p2[2] - p0[2]};
                    GLfloat *n = model->normals + 3 * (size_t(++facet));
                    n[0] = u[1] * w[2] - u[2] * w[1];
                    n[1] = u[2] * w[0] - u[0] * w[2];
                    n[2] = u[0] * w[1] - u[1] * w[0];
                    normalize(n);
                    tri.nindices[0] = tri.nindices[1] = tri.nindices[2] = facet;
                }
                g->triangles[g->numtriangles++] = t++;
            }
            vbase += m->mNumVertices;
        }
        model->numnormals = facet > GLuint(nv) || anyNormals ? facet : 0;
        if (options.unitize) unitize(model);
        return true;
    }
};

}  // namespace

// Runs body, turning what assimp (or the allocator) throws into the reason why.
template <class F>
void guarded(Message &why, F &&body) {
    try {
        body();
    } catch (const std::bad_alloc &) {
        why.set("out of memory");
    } catch (const std::exception &e) {
        why.set("%s", e.what());
    } catch (...) {
        why.set("assimp failed");
    }
}

GLMmodel *importModel(const char *filename, const KavloImportOptions &options, Textures *textures, Message *message) {
    char reason[512] = "";
    Message why{reason, sizeof reason};
    GLMmodel *result = nullptr;
    guarded(why, [&] {
        if (checkFile(filename, &why)) {
            // The scene is checked before any step runs: assimp's steps follow a face's indices
            // without looking (a PLY face naming a vertex past its mesh is read past the array)
            // and end the process on a face without any (a PLY file cut short gives them).
            unsigned flags = aiProcess_Triangulate;
            if (options.weld) flags |= aiProcess_JoinIdenticalVertices;
            if (options.normals == KAVLO_IMPORT_NORMALS_SMOOTH) flags |= aiProcess_GenSmoothNormals;
            Assimp::Importer importer;
            const aiScene *scene = nullptr;
            if (keepReadersFor(importer, filename, &why))
                scene = importer.ReadFile(filename, aiProcess_ValidateDataStructure);
            if (scene && facesHaveCorners(scene, &why))
                scene = importer.ApplyPostProcessing(flags);
            else if (scene)
                scene = nullptr;
            if (!scene) {
                if (!why.text[0]) why.set("%s", importer.GetErrorString());
            } else if (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) {
                why.set("the file holds an incomplete scene");
            } else {
                Builder b{scene, options, &why};
                if (b.build(filename, textures))
                    result = b.model;
                else
                    glmDeleteModel(b.model);
            }
        }
    });
    if (!result) {
        if (textures) textures->clear();
        size_t n = std::strlen(reason);
        while (n && (reason[n - 1] == '\n' || reason[n - 1] == '\r' || reason[n - 1] == ' ')) reason[--n] = '\0';
        message->set("kavloImport() failed: can't read \"%s\": %s", filename, reason[0] ? reason : "unknown reason");
    }
    return result;
}

// ---- export ----

namespace {

// The groups in the order they were made (the list holds the newest first); false when the
// list runs in a circle.
bool groupsInOrder(const GLMmodel *m, std::vector<const GLMgroup *> *out) {
    std::unordered_set<const GLMgroup *> seen;
    for (const GLMgroup *g = m->groups; g; g = g->next) {
        if (!seen.insert(g).second) return false;
        out->push_back(g);
    }
    std::reverse(out->begin(), out->end());
    return true;
}

bool validIndex(GLuint k, GLuint count, const void *array) { return array && k >= 1 && k <= count; }

struct Corner {
    GLuint v, n, t;
    bool operator==(const Corner &o) const { return v == o.v && n == o.n && t == o.t; }
};
struct CornerHash {
    size_t operator()(const Corner &c) const {
        uint64_t h = uint64_t(c.v) * 0x9E3779B97F4A7C15ULL ^ uint64_t(c.n) * 0xC2B2AE3D27D4EB4FULL ^
                     uint64_t(c.t) * 0x165667B19E3779F9ULL;
        return size_t(h ^ (h >> 29));
    }
};

aiMaterial *makeMaterial(const GLMmaterial *g) {
    aiMaterial *mat = new aiMaterial();
    aiString name(g && g->name ? g->name : "default");
    mat->AddProperty(&name, AI_MATKEY_NAME);
    if (g) {
        aiColor3D d(g->diffuse[0], g->diffuse[1], g->diffuse[2]), a(g->ambient[0], g->ambient[1], g->ambient[2]),
            s(g->specular[0], g->specular[1], g->specular[2]), e(g->emmissive[0], g->emmissive[1], g->emmissive[2]);
        mat->AddProperty(&d, 1, AI_MATKEY_COLOR_DIFFUSE);
        mat->AddProperty(&a, 1, AI_MATKEY_COLOR_AMBIENT);
        mat->AddProperty(&s, 1, AI_MATKEY_COLOR_SPECULAR);
        mat->AddProperty(&e, 1, AI_MATKEY_COLOR_EMISSIVE);
        float opacity = g->diffuse[3], shininess = g->shininess;
        mat->AddProperty(&opacity, 1, AI_MATKEY_OPACITY);
        mat->AddProperty(&shininess, 1, AI_MATKEY_SHININESS);
    }
    return mat;
}

}  // namespace

int exportModel(GLMmodel *m, const char *filename, const char *formatId, Message *message) {
    char reason[512] = "";
    Message why{reason, sizeof reason};
    int status = 1;
    aiScene *scene = nullptr;
    guarded(why, [&] {
        Assimp::Exporter exporter;
        bool known = false;
        for (size_t i = 0; i < exporter.GetExportFormatCount(); ++i)
            if (std::strcmp(exporter.GetExportFormatDescription(i)->id, formatId) == 0) known = true;
        std::vector<const GLMgroup *> groups;
        if (!known) {
            why.set("unknown export format \"%.40s\" (kavloExportFormats lists them)", formatId);
        } else if (!groupsInOrder(m, &groups)) {
            why.set("the group list of the model runs in a circle");
        } else {
            scene = new aiScene();
            GLuint nmat = m->materials && m->nummaterials ? m->nummaterials : 1;
            scene->mMaterials = new aiMaterial *[nmat]();
            scene->mNumMaterials = nmat;
            for (GLuint i = 0; i < nmat; ++i)
                scene->mMaterials[i] = makeMaterial(m->materials && m->nummaterials ? &m->materials[i] : nullptr);
            std::vector<aiMesh *> meshes;
            bool ok = true;
            for (const GLMgroup *g : groups) {
                if (!g->numtriangles) continue;
                if (!g->triangles) {
                    why.set("group \"%.80s\" has %u triangles but no list of them", g->name ? g->name : "",
                            g->numtriangles);
                    ok = false;
                    break;
                }
                // A group gives its normals or texture coordinates only when every corner names one.
                bool normals = m->normals != nullptr, texcoords = m->texcoords != nullptr;
                for (GLuint j = 0; j < g->numtriangles && ok; ++j) {
                    GLuint ti = g->triangles[j];
                    if (ti >= m->numtriangles || !m->triangles) {
                        why.set("group \"%.80s\" names triangle %u but the model has %u triangles",
                                g->name ? g->name : "", ti, m->triangles ? m->numtriangles : 0);
                        ok = false;
                        break;
                    }
                    const GLMtriangle &t = m->triangles[ti];
                    for (int c = 0; c < 3; ++c) {
                        if (!validIndex(t.vindices[c], m->numvertices, m->vertices)) {
                            why.set("triangle %u names vertex %u but the model has %u vertices", ti, t.vindices[c],
                                    m->vertices ? m->numvertices : 0);
                            ok = false;
                            break;
                        }
                        normals = normals && validIndex(t.nindices[c], m->numnormals, m->normals);
                        texcoords = texcoords && validIndex(t.tindices[c], m->numtexcoords, m->texcoords);
                    }
                }
                if (!ok) break;
                std::unordered_map<Corner, unsigned, CornerHash> index;
                std::vector<Corner> corners;
                std::vector<unsigned> faces;
                faces.reserve(size_t(g->numtriangles) * 3);
                for (GLuint j = 0; j < g->numtriangles; ++j) {
                    const GLMtriangle &t = m->triangles[g->triangles[j]];
                    for (int c = 0; c < 3; ++c) {
                        Corner k{t.vindices[c], normals ? t.nindices[c] : 0, texcoords ? t.tindices[c] : 0};
                        auto [it, fresh] = index.emplace(k, unsigned(corners.size()));
                        if (fresh) corners.push_back(k);
                        faces.push_back(it->second);
                    }
                }
                aiMesh *mesh = new aiMesh();
                meshes.push_back(mesh);
                mesh->mName = aiString(g->name ? g->name : "");
                mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
                mesh->mMaterialIndex = g->material < nmat ? g->material : 0;
                mesh->mNumVertices = unsigned(corners.size());
                mesh->mVertices = new aiVector3D[corners.size()];
                if (normals) mesh->mNormals = new aiVector3D[corners.size()];
                if (texcoords) {
                    mesh->mTextureCoords[0] = new aiVector3D[corners.size()];
                    mesh->mNumUVComponents[0] = 2;
                }
                for (size_t i = 0; i < corners.size(); ++i) {
                    const GLfloat *v = m->vertices + 3 * size_t(corners[i].v);
                    mesh->mVertices[i] = aiVector3D(v[0], v[1], v[2]);
                    if (normals) {
                        const GLfloat *n = m->normals + 3 * size_t(corners[i].n);
                        mesh->mNormals[i] = aiVector3D(n[0], n[1], n[2]);
                    }
                    if (texcoords) {
                        const GLfloat *tc = m->texcoords + 2 * size_t(corners[i].t);
                        mesh->mTextureCoords[0][i] = aiVector3D(tc[0], tc[1], 0);
                    }
                }
                mesh->mNumFaces = g->numtriangles;
                mesh->mFaces = new aiFace[g->numtriangles];
                for (GLuint j = 0; j < g->numtriangles; ++j) {
                    aiFace &f = mesh->mFaces[j];
                    f.mNumIndices = 3;
                    f.mIndices = new unsigned[3]{faces[3 * j], faces[3 * j + 1], faces[3 * j + 2]};
                }
            }
            scene->mNumMeshes = unsigned(meshes.size());
            scene->mMeshes = new aiMesh *[meshes.size() ? meshes.size() : 1];
            std::copy(meshes.begin(), meshes.end(), scene->mMeshes);
            scene->mRootNode = new aiNode("root");
            if (ok && meshes.empty()) {
                why.set("the model has no triangles to write");
                ok = false;
            }
            if (ok) {
                // A node of its own for each mesh: formats that merge the meshes of one node
                // (glTF) would otherwise lose the group names.
                aiNode *root = scene->mRootNode;
                root->mNumChildren = unsigned(meshes.size());
                root->mChildren = new aiNode *[meshes.size()]();
                for (size_t i = 0; i < meshes.size(); ++i) {
                    aiNode *n = new aiNode(meshes[i]->mName.C_Str());
                    root->mChildren[i] = n;
                    n->mParent = root;
                    n->mNumMeshes = 1;
                    n->mMeshes = new unsigned[1]{unsigned(i)};
                }
                if (exporter.Export(scene, formatId, filename) == AI_SUCCESS)
                    status = 0;
                else
                    why.set("%s", exporter.GetErrorString());
            }
        }
    });
    delete scene;
    if (status) {
        size_t n = std::strlen(reason);
        while (n && (reason[n - 1] == '\n' || reason[n - 1] == '\r' || reason[n - 1] == ' ')) reason[--n] = '\0';
        message->set("kavloExport() failed: can't write \"%s\": %s", filename, reason[0] ? reason : "unknown reason");
    }
    return status;
}

std::vector<std::string> importExtensions() {
    std::vector<std::string> out;
    try {
        Assimp::Importer importer;
        std::string list;
        importer.GetExtensionList(list);
        size_t p = 0;
        while (p < list.size()) {
            size_t e = list.find(';', p);
            if (e == std::string::npos) e = list.size();
            std::string item = list.substr(p, e - p);
            p = e + 1;
            size_t dot = item.rfind('.');
            if (dot != std::string::npos) item = item.substr(dot + 1);
            if (!item.empty()) out.push_back(lower(item));
        }
    } catch (...) {
        out.clear();
    }
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

std::vector<std::string> exportFormats() {
    std::vector<std::string> out;
    try {
        Assimp::Exporter exporter;
        for (size_t i = 0; i < exporter.GetExportFormatCount(); ++i)
            out.push_back(exporter.GetExportFormatDescription(i)->id);
    } catch (...) {
        out.clear();
    }
    return out;
}

}  // namespace kavloImporting

extern "C" {

GLMmodel *kavloImport(const char *filename, const KavloImportOptions *options, char *message, size_t messageSize) {
    static const KavloImportOptions defaults = {1, KAVLO_IMPORT_NORMALS_NONE, 0};
    kavloImporting::Message m{message, messageSize};
    return kavloImporting::importModel(filename, options ? *options : defaults, nullptr, &m);
}

int kavloExport(GLMmodel *model, const char *filename, const char *formatId, char *message, size_t messageSize) {
    kavloImporting::Message m{message, messageSize};
    return kavloImporting::exportModel(model, filename, formatId, &m);
}

}  // extern "C"
