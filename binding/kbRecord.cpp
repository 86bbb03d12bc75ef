// Record object commands: one script command per record address that answers cget,
// configure, -acquire, -disown and -delete, and the record constructor commands.
#include "kbRuntime.h"

#include <cstring>

namespace kb {

namespace {

struct Instance {
    Tcl_Obj *handle;
    void *addr;
    RecordClass *cls;
    // The ownership generation this command acquired (ownAcquire), 0 when it does not own.
    unsigned long owned;
    Tcl_Interp *interp;
    Tcl_Command token;
    // A getter or setter may run a script (a command name given for a pointer) that deletes
    // this command; the instance and its record are then released once the dispatch is done.
    int busy;
    bool deleted;
    bool releaseRecord;
};

const Attribute *findAttribute(const RecordClass *cls, const char *name) {
    for (const Attribute *a = cls->attributes; a && a->name; ++a)
        if (std::strcmp(a->name, name) == 0) return a;
    return nullptr;
}

int fail(Tcl_Interp *interp, const char *message) {
    Tcl_SetObjResult(interp, Tcl_NewStringObj(message, -1));
    return TCL_ERROR;
}

void releaseInstance(Instance *in) {
    // A conversion of the command that is running may already hold the record's address.
    if (in->releaseRecord) releaseWhenFree(in->interp, in->cls->destructor, in->addr);
    Tcl_DecrRefCount(in->handle);
    ckfree(reinterpret_cast<char *>(in));
}

void recordDelete(ClientData cd) {
    Instance *in = static_cast<Instance *>(cd);
    // Only an owner of the record that lives at the address now releases it.
    in->releaseRecord = in->owned && ownGeneration(in->addr) == in->owned && ownRemove(in->addr);
    in->deleted = true;
    if (in->busy == 0) releaseInstance(in);
}

// Holds the instance across a call into a getter or setter, and every record release that a
// conversion inside them requests until the whole cget or configure is done.
struct Busy {
    Instance *in;
    Tcl_Interp *interp;
    unsigned mark;
    Busy(Instance *i, Tcl_Interp *ip) : in(i), interp(ip), mark(holdsTaken) {
        ++in->busy;
        holdReleases(interp);
    }
    ~Busy() {
        if (--in->busy == 0 && in->deleted) releaseInstance(in);
        dropHolds(interp, mark);
    }
};

}  // namespace

Tcl_Obj *recordHandle(ClientData instance) { return static_cast<Instance *>(instance)->handle; }

int recordDispatch(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    Instance *in = static_cast<Instance *>(cd);
    if (objc < 2) return fail(interp, "wrong # args.");
    const char *verb = Tcl_GetString(objv[1]);
    if (std::strcmp(verb, "-acquire") == 0) {
        // A null record has nothing to own; owning it would hand null to the destructor.
        if (!in->addr) return fail(interp, "Invalid null record: NULL cannot be acquired.");
        in->owned = ownAcquire(in->addr);
        return TCL_OK;
    }
    if (std::strcmp(verb, "-disown") == 0) {
        if (in->owned && ownGeneration(in->addr) == in->owned) ownRemove(in->addr);
        in->owned = 0;
        return TCL_OK;
    }
    if (std::strcmp(verb, "-delete") == 0) {
        Tcl_DeleteCommandFromToken(interp, in->token);
        return TCL_OK;
    }
    if (std::strcmp(verb, "cget") == 0) {
        if (objc < 3) return fail(interp, "wrong # args.");
        const char *attr = Tcl_GetString(objv[2]);
        if (const Attribute *a = findAttribute(in->cls, attr)) {
            Busy hold(in, interp);
            Tcl_Obj *words[2] = {objv[0], in->handle};
            return a->getter(nullptr, interp, 2, words);
        }
        if (std::strcmp(attr, "-this") == 0) {
            Tcl_SetObjResult(interp, Tcl_DuplicateObj(in->handle));
            return TCL_OK;
        }
        if (std::strcmp(attr, "-thisown") == 0) {
            Tcl_SetObjResult(interp, Tcl_NewStringObj(ownHas(in->addr) ? "1" : "0", 1));
            return TCL_OK;
        }
        return fail(interp, "Invalid attribute name.");
    }
    if (std::strcmp(verb, "configure") == 0) {
        if (objc < 4) return fail(interp, "wrong # args.");
        Busy hold(in, interp);
        Tcl_Obj *handle = in->handle;
        bool allFound = true;
        int code = TCL_OK;
        for (int i = 2; i < objc; i += 2) {
            const Attribute *a = findAttribute(in->cls, Tcl_GetString(objv[i]));
            if (!a) {
                allFound = false;
                continue;
            }
            // A name without its value word is refused; nothing past the invocation is read.
            if (i + 1 >= objc) {
                code = fail(interp, "wrong # args.");
                break;
            }
            Tcl_Obj *words[3] = {objv[i - 1], handle, objv[i + 1]};
            code = a->setter(nullptr, interp, 3, words);
            if (code != TCL_OK) break;
        }
        if (code != TCL_OK) return code;
        if (!allFound) return fail(interp, "Invalid attribute name.");
        Tcl_ResetResult(interp);
        return TCL_OK;
    }
    return fail(interp, "Invalid method. Must be one of: configure cget -acquire -disown -delete");
}

void createRecordCommand(Tcl_Interp *interp, const char *name, Tcl_Obj *handle, void *p, RecordClass *cls, bool owned) {
    Instance *in = reinterpret_cast<Instance *>(ckalloc(sizeof(Instance)));
    in->handle = handle;
    Tcl_IncrRefCount(handle);
    in->addr = p;
    in->cls = cls;
    in->owned = owned && p != nullptr ? ownAcquire(p) : 0;
    in->interp = interp;
    in->busy = 0;
    in->deleted = false;
    in->releaseRecord = false;
    in->token = Tcl_CreateObjCommand(interp, name, recordDispatch, in, recordDelete);
}

int recordConstructorCommand(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    RecordClass *cls = static_cast<RecordClass *>(cd);
    int nargs = objc - 1;
    auto word = [&](int i) { return Tcl_GetString(objv[i]); };
    const char *name = nullptr;
    Tcl_Obj *given = nullptr;  // the -this handle word
    int ctorWord = -1;         // index of the word standing in the constructor's name slot
    if (nargs >= 1 && std::strcmp(word(1), "-this") == 0) {
        if (nargs < 2) return fail(interp, "wrong # args.");
        given = objv[2];
    } else if (nargs >= 1 && std::strcmp(word(1), "-args") == 0) {
        ctorWord = 1;
    } else if (nargs == 1) {
        name = word(1);
        ctorWord = 1;
    } else if (nargs >= 2) {
        name = word(1);
        if (std::strcmp(word(2), "-this") == 0) {
            if (nargs < 3) return fail(interp, "wrong # args.");
            given = objv[3];
        } else {
            ctorWord = 1;
        }
    } else {
        ctorWord = 0;
    }

    Tcl_Obj *handle;
    bool owned;
    if (ctorWord >= 0) {
        int code = cls->constructor(nullptr, interp, objc - ctorWord, objv + ctorWord);
        if (code != TCL_OK) return code;
        handle = Tcl_DuplicateObj(Tcl_GetObjResult(interp));
        owned = true;
    } else {
        handle = Tcl_DuplicateObj(given);
        owned = false;
    }
    Tcl_IncrRefCount(handle);
    void *p = nullptr;
    unsigned mark = holdsTaken;
    int status = convertPointer(interp, handle, &p, *cls->type);
    if (holdsTaken != mark) dropHolds(interp, mark);
    if (status != OK) {
        Tcl_DecrRefCount(handle);
        return TCL_ERROR;
    }
    if (!name) name = Tcl_GetString(handle);
    // A view of a record under the name of a command that already stands for it keeps that
    // command: replacing it would delete an owner and release the record being viewed.
    Tcl_CmdInfo info;
    bool keep = !owned && Tcl_GetCommandInfo(interp, name, &info) && info.isNativeObjectProc &&
                info.objProc == recordDispatch && static_cast<Instance *>(info.objClientData)->addr == p &&
                static_cast<Instance *>(info.objClientData)->cls == cls;
    if (!keep) createRecordCommand(interp, name, handle, p, cls, owned);
    Tcl_DecrRefCount(handle);
    return TCL_OK;
}

}  // namespace kb
