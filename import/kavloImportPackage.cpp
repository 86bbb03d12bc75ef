// The kavloimport package: its type module, command table and init functions. Its models are
// kavloutil's records, so the package requires kavloutil and shares its registry types.
#include <tcl.h>

#include "kavloImportInt.h"
#include "kb.h"

#include <cstring>
#include <iterator>
#include <string>
#include <unordered_map>

namespace {

using kavloImporting::Textures;

// What kavloImportTextures answers for the models imported in an interpreter. A model is known
// by its address and the addresses of its path and vertices, so that a later model at the
// address of a released one is not taken for it.
struct TextureEntry {
    // The two pointers are only compared with the model's current ones and not followed, so an
    // entry may outlast the model it describes.
    const char *pathname;
    const GLfloat *vertices;
    Textures textures;
};
using TextureTable = std::unordered_map<const GLMmodel *, TextureEntry>;

// Both the storing and the reading command find the table under this key, so each interpreter has
// its own.
const char kTexturesKey[] = "kavloimport textures";

// Tcl calls this when the interpreter is deleted. The table owns its texture lists but not the
// models it is keyed by.
void freeTextureTable(ClientData cd, Tcl_Interp *) { delete static_cast<TextureTable *>(cd); }

// Makes the table on first use. The allocation may throw, so call it where exceptions are caught,
// as kavloImportCmd does.
TextureTable *textureTable(Tcl_Interp *interp) {
    auto *t = static_cast<TextureTable *>(Tcl_GetAssocData(interp, kTexturesKey, nullptr));
    if (!t) {
        t = new TextureTable();
        Tcl_SetAssocData(interp, kTexturesKey, freeTextureTable, t);
    }
    return t;
}

// Tcl copies the text up to its terminating null, so a caller may pass a buffer on its own stack.
int fail(Tcl_Interp *interp, const char *message) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(message, -1));
    return TCL_ERROR;
}

// A model argument, converted and refused as the engine's wrappers do.
int modelArgument(Tcl_Interp *interp, Tcl_Obj *obj, const char *cmd, const char *decl, GLMmodel **out) {
    // Holds are dropped only if the conversion moved the counter past this mark.
    unsigned mark = kb::holdsTaken;
    int s = kb::FromObj<GLMmodel *>::get(interp, obj, *out);
    if (kb::holdsTaken != mark) kb::dropHolds(interp, mark);
    // A null pointer that converts well is still refused, so on TCL_OK the caller may dereference
    // *out.
    if (s == kb::OK && !*out) s = kb::ERR_NULL_RECORD;
    if (s != kb::OK) return kb::argumentError(interp, s, cmd, decl, 0, 1);
    return TCL_OK;
}

const char kImportUsage[] = "filename ?-weld bool? ?-normals none|flat|smooth? ?-unitize bool?";

int kavloImportCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    // objc counts the command word, and options come in pairs: 2, 4 or 6 words pass, while 3 means
    // an option without its value.
    if (objc < 2 || objc % 2 != 0) {
        Tcl_WrongNumArgs(interp, 1, objv, kImportUsage);
        return TCL_ERROR;
    }
    // Tcl may cache a table's address in the argument object, so both tables must be static.
    static const char *const options[] = {"-weld", "-normals", "-unitize", nullptr};
    static const char *const normals[] = {"none", "flat", "smooth", nullptr};
    KavloImportOptions o = {1, KAVLO_IMPORT_NORMALS_NONE, 0};
    for (int i = 2; i < objc; i += 2) {
        int which, value;
        // Flags of 0 let unique abbreviations through: "-n flat" gives which 1 and then value 1. A
        // repeated option overrides the earlier one.
        if (Tcl_GetIndexFromObj(interp, objv[i], options, "option", 0, &which) != TCL_OK) return TCL_ERROR;
        if (which == 1) {
            if (Tcl_GetIndexFromObj(interp, objv[i + 1], normals, "normals value", 0, &value) != TCL_OK)
                return TCL_ERROR;
            // The index is stored as it is, so the order of normals[] must agree with the
            // KAVLO_IMPORT_NORMALS_ constants.
            o.normals = value;
        } else {
            if (Tcl_GetBooleanFromObj(interp, objv[i + 1], &value) != TCL_OK) return TCL_ERROR;
            (which == 0 ? o.weld : o.unitize) = value;
        }
    }
    char message[1024];
    kavloImporting::Message m{message, sizeof message};
    Textures textures;
    GLMmodel *model = kavloImporting::importModel(Tcl_GetString(objv[1]), o, &textures, &m);
    if (!model) return fail(interp, message);
    // Making the table or an entry can throw, and an exception must not unwind through Tcl's C
    // frames.
    try {
        TextureTable *table = textureTable(interp);
        // Whatever was known at this address belonged to a model released since.
        table->erase(model);
        // A model without textures gets no entry, which kavloImportTextures answers with an empty
        // list.
        if (!textures.empty()) (*table)[model] = TextureEntry{model->pathname, model->vertices, std::move(textures)};
    } catch (...) {
        // Without memory for the table the model is still good; it lists no textures.
    }
    Tcl_SetObjResult(interp, kb::newPointerResult(interp, model, kb::typeSlot<GLMmodel>));
    return TCL_OK;
}

int kavloImportTexturesCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    static const char decl[] = "!model:GLMmodel *";
    if (objc != 2) return kb::countError(interp, objc - 1, 1, "kavloImportTextures", decl);
    GLMmodel *model;
    if (modelArgument(interp, objv[1], "kavloImportTextures", decl, &model) != TCL_OK) return TCL_ERROR;
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    // Looks the table up directly instead of through textureTable, so a mere query does not create
    // one.
    auto *table = static_cast<TextureTable *>(Tcl_GetAssocData(interp, kTexturesKey, nullptr));
    auto it = table ? table->find(model) : TextureTable::iterator();
    // The test of table must come first: without a table, it is a default iterator that may not be
    // compared or followed. A model whose pathname or vertices pointer has changed since the
    // import also gets an empty list.
    if (table && it != table->end() && it->second.pathname == model->pathname &&
        it->second.vertices == model->vertices) {
        // The result is flat, index then path: textures (0, a.png) and (2, *0) give the four
        // elements 0 a.png 2 *0.
        for (auto &[index, path] : it->second.textures) {
            Tcl_ListObjAppendElement(nullptr, list, Tcl_NewWideIntObj(Tcl_WideInt(index)));
            Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(path.data(), int(path.size())));
        }
    }
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

// Shared body of the two format commands, which differ only in the function passed as names. That
// function runs only once the argument count is right.
int listResult(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], std::vector<std::string> (*names)()) {
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, objv, nullptr);
        return TCL_ERROR;
    }
    Tcl_Obj *list = Tcl_NewListObj(0, nullptr);
    std::vector<std::string> all;
    try {
        all = names();
    } catch (...) {
        return fail(interp, "out of memory");
    }
    for (const std::string &n : all) Tcl_ListObjAppendElement(nullptr, list, Tcl_NewStringObj(n.data(), int(n.size())));
    Tcl_SetObjResult(interp, list);
    return TCL_OK;
}

int kavloImportFormatsCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    return listResult(interp, objc, objv, kavloImporting::importExtensions);
}

int kavloExportFormatsCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    return listResult(interp, objc, objv, kavloImporting::exportFormats);
}

// The returned object carries the error text, and nullptr means success. The text is copied into
// it before the local buffer goes.
kb::Checked<void> exportCommand(GLMmodel *model, char *filename, char *formatId) {
    char message[1024];
    kavloImporting::Message m{message, sizeof message};
    if (kavloImporting::exportModel(model, filename, formatId, &m) != 0) return {Tcl_NewStringObj(message, -1)};
    return {nullptr};
}

}  // namespace

// ---- type module ----

static constexpr kb::TypeDecl kTypes[] = {
    KB_TYPE(_GLMmodel, "_p__GLMmodel", "struct _GLMmodel *|GLMmodel *"),
};
static_assert(kb::sortedByTag(kTypes), "the type module must be sorted by tag");
static kb::StaticModule<std::size(kTypes)> kModule(kTypes);

// ---- command table ----

static const kb::Command kCommands[] = {
    {"kavloImport", kavloImportCmd, nullptr},
    KB_FN_AS(kavloExport, exportCommand, "!model:GLMmodel *, filename:char *, formatId:char *"),
    {"kavloImportFormats", kavloImportFormatsCmd, nullptr},
    {"kavloExportFormats", kavloExportFormatsCmd, nullptr},
    {"kavloImportTextures", kavloImportTexturesCmd, nullptr},
    {nullptr, nullptr, nullptr},
};

static kb::Package kPackage = {"kavloimport", &kModule.module, kCommands, false};

extern "C" {

// Tcl's load finds this function by name, built from the package name with only its first letter
// in upper case, hence the C linkage and default visibility.
__attribute__((visibility("default"))) int Kavloimport_Init(Tcl_Interp *interp) {
    if (!interp) return TCL_ERROR;
    // In a stubs build this fills the table that other Tcl calls go through, so it must precede
    // them.
    if (!Tcl_InitStubs(interp, "8.1", 0)) return TCL_ERROR;
    // The models are kavloutil's records: its record class must be in the registry first.
    if (!Tcl_PkgRequire(interp, "kavloutil", KAVLO_VERSION, 1)) return TCL_ERROR;
    // Reached only with kavloutil present at exactly KAVLO_VERSION, since the last argument of
    // Tcl_PkgRequire rules out other versions.
    return kb::loadPackage(interp, &kPackage);
}

// Tcl calls this entry instead of Kavloimport_Init when loading into a safe interpreter, so the
// command table is not passed to loadPackage there.
__attribute__((visibility("default"))) int Kavloimport_SafeInit(Tcl_Interp *interp) {
    return kb::refuseSafeInterp(interp, "kavloimport");
}

}  // extern "C"
