// An independent reader for the model suites: tinyobjloader reads an OBJ file and its
// material library and prints what it found, one element per line:
//   counts <vertices> <normals> <texcoords> <triangles>
//   v|vn <x> <y> <z>     vt <s> <t>      (with the digits that tell floats apart)
//   m <name> <Ka r g b> <Kd r g b> <Ks r g b> <Ns>   (to six decimals, as the files carry them)
#include <tiny_obj_loader.h>

#include <cstdio>
#include <string>

int main(int argc, char **argv) {
    if (argc != 2) return 2;
    std::string path = argv[1];
    std::string dir = path.substr(0, path.rfind('/') + 1);
    tinyobj::attrib_t a;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    if (!tinyobj::LoadObj(&a, &shapes, &materials, &warn, &err, path.c_str(), dir.c_str(), true)) {
        std::fprintf(stderr, "%s\n", err.c_str());
        return 1;
    }
    size_t triangles = 0;
    for (auto &s : shapes) triangles += s.mesh.num_face_vertices.size();
    std::printf("counts %zu %zu %zu %zu\n", a.vertices.size() / 3, a.normals.size() / 3, a.texcoords.size() / 2,
                triangles);
    for (size_t i = 0; i < a.vertices.size(); i += 3)
        std::printf("v %.9g %.9g %.9g\n", a.vertices[i], a.vertices[i + 1], a.vertices[i + 2]);
    for (size_t i = 0; i < a.normals.size(); i += 3)
        std::printf("vn %.9g %.9g %.9g\n", a.normals[i], a.normals[i + 1], a.normals[i + 2]);
    for (size_t i = 0; i < a.texcoords.size(); i += 2)
        std::printf("vt %.9g %.9g\n", a.texcoords[i], a.texcoords[i + 1]);
    for (auto &m : materials)
        std::printf("m %s %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f %.6f\n", m.name.c_str(), m.ambient[0],
                    m.ambient[1], m.ambient[2], m.diffuse[0], m.diffuse[1], m.diffuse[2], m.specular[0], m.specular[1],
                    m.specular[2], m.shininess);
    return 0;
}
