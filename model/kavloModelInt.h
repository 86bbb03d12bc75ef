// What the model library's sources and the command table share and do not export.
#pragma once

#include "glm.h"

#include <cstddef>

// The 0-based index of the first material of that name; prints a line and gives 0 when
// there is none.
GLuint glmFindMaterial(GLMmodel *model, char *name);

namespace kavloModel {

// What an operation reads through indices, so that the check below can refuse a model whose
// indices (only reachable through the accessor commands) lie outside its arrays.
enum Uses : unsigned {
    VERTEX_ARRAY = 1u << 0,      // vertices 1 to numvertices
    NORMAL_ARRAY = 1u << 1,      // vertex normals 1 to numnormals
    FACET_ARRAY = 1u << 2,       // facet normals 1 to numfacetnorms
    ALL_TRIANGLES = 1u << 3,     // triangles 0 to numtriangles - 1
    GROUP_LISTS = 1u << 4,       // the triangles the group lists name
    CORNER_VERTICES = 1u << 5,   // vindices of those triangles
    CORNER_NORMALS = 1u << 6,    // nindices
    CORNER_TEXCOORDS = 1u << 7,  // tindices
    FACET_INDEX = 1u << 8,       // findex
    GROUP_MATERIALS = 1u << 9,   // each group's material
};

// Room for any message of the check.
constexpr size_t kMessageSize = 256;

// True when every index the uses name lies inside its array and the group list ends; otherwise
// writes "<fn>(): ..." into message and returns false.
bool checkModel(const GLMmodel *model, unsigned uses, const char *fn, char *message);

// The mode without the flags whose data is missing or that another flag overrides, by the one
// table of seven rules that drawing and the OBJ writer share; each warning is printed, when
// asked, in the words of the one or the other.
enum class ModeUse { Draw, WriteObj };
GLuint cleanMode(const GLMmodel *model, GLuint mode, ModeUse use, bool print);

// glmDraw in steps: the cleaned mode, what drawing in that mode uses, and the drawing of a model
// the check accepted.
inline GLuint cleanDrawMode(const GLMmodel *model, GLuint mode, bool print) {
    return cleanMode(model, mode, ModeUse::Draw, print);
}
unsigned drawUses(GLuint cleanedMode);
void drawChecked(const GLMmodel *model, GLuint cleanedMode);

// What each of the other operations uses.
inline constexpr unsigned kVertexArrayUses = VERTEX_ARRAY;
inline constexpr unsigned kReverseWindingUses = ALL_TRIANGLES | NORMAL_ARRAY | FACET_ARRAY;
inline constexpr unsigned kFacetNormalsUses = ALL_TRIANGLES | CORNER_VERTICES;
inline constexpr unsigned kVertexNormalsUses = ALL_TRIANGLES | CORNER_VERTICES | FACET_INDEX;
inline constexpr unsigned kLinearTextureUses = VERTEX_ARRAY | GROUP_LISTS;
inline constexpr unsigned kSpheremapUses = NORMAL_ARRAY | GROUP_LISTS;
inline constexpr unsigned kWeldUses = VERTEX_ARRAY | ALL_TRIANGLES | CORNER_VERTICES;

// The number of distinct groups reachable from the head; a list that a script made cyclic
// is walked only this far.
GLuint groupChainLength(const GLMgroup *head);

// A malloc copy of s, or null.
char *copyString(const char *s);

}  // namespace kavloModel
