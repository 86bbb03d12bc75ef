// registrydump: the process's type registry as the script packages left it, for the suite that
// checks which types each package registers. It reads the registry through its anchor variable
// and the layouts the packages share, as another package joining it would.
#include "kbRuntime.h"

#include <cstdio>
#include <cstring>

namespace {

// The module the anchor variable names (its value: the module's address, one hex pair per byte
// in memory order), or null when there is none.
kb::Module *anchoredModule(Tcl_Interp *interp) {
    const char *v = Tcl_GetVar2(interp, "swig_runtime_data_type_pointer2", nullptr, TCL_GLOBAL_ONLY);
    if (!v || std::strlen(v) != 2 * sizeof(void *)) return nullptr;
    unsigned char bytes[sizeof(void *)];
    for (size_t i = 0; i < sizeof bytes; ++i) {
        unsigned b;
        if (std::sscanf(v + 2 * i, "%2x", &b) != 1) return nullptr;
        bytes[i] = (unsigned char)b;
    }
    kb::Module *m;
    std::memcpy(&m, bytes, sizeof m);
    return m;
}

// registrydump::modules: one list per module of the ring, from the anchored one on, of its own
// types in its array's order, each {tag names recordClass} ("" where there is no class).
int modulesCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc != 1) {
        Tcl_WrongNumArgs(interp, 1, objv, "");
        return TCL_ERROR;
    }
    Tcl_Obj *result = Tcl_NewListObj(0, nullptr);
    kb::Module *head = anchoredModule(interp);
    kb::Module *m = head;
    for (int guard = 0; m && guard < 64; ++guard) {
        Tcl_Obj *types = Tcl_NewListObj(0, nullptr);
        for (size_t i = 0; i < m->size; ++i) {
            const kb::TypeInfo *t = m->typeInitial[i];
            Tcl_Obj *entry[3] = {Tcl_NewStringObj(t->tag, -1), Tcl_NewStringObj(t->names, -1),
                                 Tcl_NewStringObj(t->record ? t->record->name : "", -1)};
            Tcl_ListObjAppendElement(interp, types, Tcl_NewListObj(3, entry));
        }
        Tcl_ListObjAppendElement(interp, result, types);
        m = m->next;
        if (m == head) break;
    }
    Tcl_SetObjResult(interp, result);
    return TCL_OK;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) int Registrydump_Init(Tcl_Interp *interp) {
    if (!Tcl_InitStubs(interp, "8.6", 0)) return TCL_ERROR;
    Tcl_CreateObjCommand(interp, "registrydump::modules", modulesCmd, nullptr, nullptr);
    return Tcl_PkgProvide(interp, "registrydump", "1.0");
}
