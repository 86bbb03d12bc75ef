// Test-only extension: one command "pliotest" whose subcommands reach the compiled widget API.
#include "plio.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include <GL/glext.h>
#include <pthread.h>

namespace {

// The EPS draw callback receives only the widget record, so evalEpsScript takes its interpreter
// from here. Pliotest_Init sets it once per load, so a second interpreter loading the extension in
// the same thread takes it over.
thread_local Tcl_Interp *testInterp = nullptr;
// Calls logged since the last "log" subcommand. The variable owns one reference, taken in
// Pliotest_Init and renewed by sub_log, and the list must stay unshared because Tcl panics when
// asked to append to a shared object.
thread_local Tcl_Obj *callLog = nullptr;
// Command prefix for evalEpsScript. sub_eps must set it before it starts the dump, since the
// callback has no argument that could carry it.
std::string epsScript;

// Builds one log entry: kind, path and a current flag while the widget has its window, as in
// "display .p 1", or kind and a state string once the window is gone.
void logCall(const char *kind, Plio *plio) {
    Tcl_Obj *entry = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(nullptr, entry, Tcl_NewStringObj(kind, -1));
    if (plio->tkwin) {
        Tcl_ListObjAppendElement(nullptr, entry, Tcl_NewStringObj(Tk_PathName(plio->tkwin), -1));
        // Both the context and the drawable have to match. A context can be bound to a different
        // window, and then drawing would not reach this widget.
        bool current = plio->context && glXGetCurrentContext() == plio->context &&
                       glXGetCurrentDrawable() == Tk_WindowId(plio->tkwin);
        Tcl_ListObjAppendElement(nullptr, entry, Tcl_NewIntObj(current));
    } else {
        // Destroy callbacks run after the window, the context and the options are gone.
        char buf[64];
        // With tkwin null there is no path to report, so the entry shows which pointers are still
        // set. A fully cleared record gives "tkwin=0 context=0 ident=0".
        snprintf(buf, sizeof buf, "tkwin=%d context=%d ident=%d", plio->tkwin != nullptr, plio->context != nullptr,
                 plio->ident != nullptr);
        Tcl_ListObjAppendElement(nullptr, entry, Tcl_NewStringObj(buf, -1));
    }
    Tcl_ListObjAppendElement(nullptr, callLog, entry);
}

void countCreate(Plio *p) { logCall("create", p); }
void countDisplay(Plio *p) { logCall("display", p); }
void countReshape(Plio *p) { logCall("reshape", p); }
void countDestroy(Plio *p) { logCall("destroy", p); }
void countTimer(Plio *p) { logCall("timer", p); }

// A timer callback that removes itself on its first call.
void timerOnce(Plio *p) {
    logCall("timer", p);
    // Clears the function while its own call is still running, so the code that called it must
    // cope with the timer changing underneath it.
    Plio_SetTimerFunc(p, nullptr);
}

// A create callback that gives its widget a timer of its own.
void createWithTimer(Plio *p) {
    logCall("create", p);
    Plio_SetTimerFunc(p, countTimer);
}

// A destroy callback that tries to give its dying widget a timer and a redisplay.
void destroyWithTimer(Plio *p) {
    Plio_SetTimerFunc(p, countTimer);
    Plio_PostRedisplay(p);
    // The kind carries the outcome, so this has to follow both requests: "destroy-armed" means a
    // timer token or a pending redisplay is set on the dying widget, plain "destroy" means neither
    // is.
    logCall(p->timerToken || p->updatePending ? "destroy-armed" : "destroy", p);
}

// Draw callback for Plio_DumpToEpsFile. It appends the widget path to epsScript as a further word,
// so the script "draw" on widget .p runs "draw .p" at global level. The callback returns void, so
// the script's completion code is not passed on to the dump.
void evalEpsScript(Plio *plio) {
    std::string cmd = epsScript + " " + Tk_PathName(plio->tkwin);
    Tcl_EvalEx(testInterp, cmd.c_str(), -1, TCL_EVAL_GLOBAL);
}

// Returns the argument count followed by the words just as the library passed them, so a call with
// the three words a b c yields "3 a b c".
int echoSubcommand(Plio *plio, int argc, const char *argv[]) {
    Tcl_Obj *res = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(nullptr, res, Tcl_NewIntObj(argc));
    for (int i = 0; i < argc; i++) Tcl_ListObjAppendElement(nullptr, res, Tcl_NewStringObj(argv[i], -1));
    Tcl_SetObjResult(Plio_Interp(plio), res);
    return TCL_OK;
}

// Leaves an error message in the widget's interpreter and fails, so a test can see whether both
// reach the calling script. TCL_STATIC fits because a literal outlives the result.
int failSubcommand(Plio *plio, int, const char *[]) {
    Tcl_SetResult(Plio_Interp(plio), (char *)"user subcommand failed", TCL_STATIC);
    return TCL_ERROR;
}

// Maps a script's word to a callback. Every unlisted word, "none" among them, gives nullptr, which
// the callers pass on as "no callback"; a misspelt name therefore clears a callback instead of
// raising an error.
Plio_WidgetProc *procByName(const char *name) {
    if (!strcmp(name, "create")) return countCreate;
    if (!strcmp(name, "display")) return countDisplay;
    if (!strcmp(name, "reshape")) return countReshape;
    if (!strcmp(name, "destroy")) return countDestroy;
    if (!strcmp(name, "timer")) return countTimer;
    if (!strcmp(name, "timeronce")) return timerOnce;
    if (!strcmp(name, "createtimer")) return createWithTimer;
    if (!strcmp(name, "destroytimer")) return destroyWithTimer;
    return nullptr;
}

// Finds the record through the widget's Tcl command, whose client data is taken to be the Plio
// itself. The check only establishes that an object command of that name exists, so the caller
// must pass the path of a Plio widget.
int plioFromPath(Tcl_Interp *interp, Tcl_Obj *path, Plio **out) {
    Tcl_CmdInfo info;
    if (!Tcl_GetCommandInfo(interp, Tcl_GetString(path), &info) || !info.isNativeObjectProc) {
        Tcl_AppendResult(interp, "no widget ", Tcl_GetString(path), nullptr);
        return TCL_ERROR;
    }
    *out = (Plio *)info.objClientData;
    return TCL_OK;
}

// The colour-index record: a widget record around a plain Tk window, without OpenGL.
Plio *ciRecord = nullptr;

// Frees the three maps before the record that holds their pointers, then clears ciRecord. That
// makes a repeated call a no-op and lets ciCmd detect that there is no record. The Tk window
// belongs to the script and is left alone.
void ciRelease() {
    if (!ciRecord) return;
    ckfree(ciRecord->redMap);
    ckfree(ciRecord->greenMap);
    ckfree(ciRecord->blueMap);
    ckfree(ciRecord);
    ciRecord = nullptr;
}

// Returns a new list with no reference held; the caller hands it to the interpreter result, which
// takes ownership.
Tcl_Obj *colorList(double r, double g, double b) {
    Tcl_Obj *l = Tcl_NewListObj(0, nullptr);
    Tcl_ListObjAppendElement(nullptr, l, Tcl_NewDoubleObj(r));
    Tcl_ListObjAppendElement(nullptr, l, Tcl_NewDoubleObj(g));
    Tcl_ListObjAppendElement(nullptr, l, Tcl_NewDoubleObj(b));
    return l;
}

// Runs the colour and overlay calls against the hand-built record. The words are "pliotest ci op
// ...", so an operation's own arguments start at objv[3]. "create" must come first, and the record
// lasts until "destroy" or the next "create".
int ciCmd(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc < 3) {
        // The 2 keeps the words "pliotest ci" in the message ahead of the expected arguments.
        Tcl_WrongNumArgs(interp, 2, objv, "op ?arg ...?");
        return TCL_ERROR;
    }
    const char *op = Tcl_GetString(objv[2]);
    if (!strcmp(op, "create")) {
        // ci create tkpath privateCmap
        int priv = 0;
        if (objc != 5 || Tcl_GetBooleanFromObj(interp, objv[4], &priv) != TCL_OK) return TCL_ERROR;
        Tk_Window tkwin = Tk_NameToWindow(interp, Tcl_GetString(objv[3]), Tk_MainWindow(interp));
        if (!tkwin) return TCL_ERROR;
        if (priv) {
            // A private colormap has every cell writable.
            Display *dpy = Tk_Display(tkwin);
            // AllocAll is legal only for visuals with writable cells, such as PseudoColor. On a
            // static or TrueColor visual the X server answers with a BadMatch error.
            Colormap cmap = XCreateColormap(dpy, RootWindow(dpy, Tk_ScreenNumber(tkwin)), Tk_Visual(tkwin), AllocAll);
            // Attaching the colormap to the window is what makes the later Tk_Colormap calls in
            // "query", "fill" and "store" work on it.
            Tk_SetWindowColormap(tkwin, cmap);
        }
        // The old record goes only after the arguments and the window have been accepted, so a
        // create that fails on them leaves the earlier record in use.
        ciRelease();
        ciRecord = (Plio *)ckalloc(sizeof(Plio));
        // Fields not assigned below stay zero. In particular rgba starts as 0, which is
        // colour-index mode, until the "rgba" operation changes it.
        memset(ciRecord, 0, sizeof(Plio));
        ciRecord->tkwin = tkwin;
        ciRecord->display = Tk_Display(tkwin);
        ciRecord->interp = interp;
        ciRecord->privateCmap = priv;
        // Number of colormap cells of the visual, for example 256 for an 8-bit PseudoColor one. It
        // sizes the three maps, and the bounds checks in "map" and "mapsize" rely on the same
        // value.
        int n = Tk_Visual(tkwin)->map_entries;
        ciRecord->mapSize = n;
        ciRecord->redMap = (float *)ckalloc(sizeof(float) * n);
        ciRecord->greenMap = (float *)ckalloc(sizeof(float) * n);
        ciRecord->blueMap = (float *)ckalloc(sizeof(float) * n);
        // No colour component is negative, so -1 marks an entry that has not been written, and
        // "map" can show which entries a colour call filled in.
        for (int i = 0; i < n; i++) ciRecord->redMap[i] = ciRecord->greenMap[i] = ciRecord->blueMap[i] = -1.0f;
        Tcl_SetObjResult(interp, Tcl_NewIntObj(n));
        return TCL_OK;
    }
    // The operations below all dereference ciRecord, so this check has to stay ahead of them.
    if (!ciRecord) {
        Tcl_SetResult(interp, (char *)"no colour-index record", TCL_STATIC);
        return TCL_ERROR;
    }
    if (!strcmp(op, "destroy")) {
        ciRelease();
        return TCL_OK;
    }
    if (!strcmp(op, "alloc") || !strcmp(op, "set")) {
        bool set = op[0] == 's';
        // Position of the red component. "alloc r g b" has its colours at objv[3] to objv[5] and
        // needs 6 words; "set index r g b" has them one place later and needs 7. Both counts are
        // base + 3.
        int base = set ? 4 : 3;
        double c[3];
        long index = 0;
        if (objc != base + 3) return TCL_ERROR;
        if (set && Tcl_GetLongFromObj(interp, objv[3], &index) != TCL_OK) return TCL_ERROR;
        for (int i = 0; i < 3; i++)
            if (Tcl_GetDoubleFromObj(interp, objv[base + i], &c[i]) != TCL_OK) return TCL_ERROR;
        if (set) {
            Plio_SetColor(ciRecord, (unsigned long)index, (float)c[0], (float)c[1], (float)c[2]);
        } else {
            // A pixel is an unsigned long, so it is returned as a wide integer instead of an int.
            unsigned long px = Plio_AllocColor(ciRecord, (float)c[0], (float)c[1], (float)c[2]);
            Tcl_SetObjResult(interp, Tcl_NewWideIntObj((Tcl_WideInt)px));
        }
        return TCL_OK;
    }
    if (!strcmp(op, "free")) {
        long px;
        if (objc != 4 || Tcl_GetLongFromObj(interp, objv[3], &px) != TCL_OK) return TCL_ERROR;
        Plio_FreeColor(ciRecord, (unsigned long)px);
        return TCL_OK;
    }
    if (!strcmp(op, "map")) {
        int i;
        if (objc != 4 || Tcl_GetIntFromObj(interp, objv[3], &i) != TCL_OK) return TCL_ERROR;
        // The limit is the length the maps were allocated with, not mapSize. Entries beyond a size
        // lowered by "mapsize" can therefore still be inspected.
        if (i < 0 || i >= Tk_Visual(ciRecord->tkwin)->map_entries) return TCL_ERROR;
        Tcl_SetObjResult(interp, colorList(ciRecord->redMap[i], ciRecord->greenMap[i], ciRecord->blueMap[i]));
        return TCL_OK;
    }
    if (!strcmp(op, "mapsize")) {
        int n;
        if (objc != 4 || Tcl_GetIntFromObj(interp, objv[3], &n) != TCL_OK) return TCL_ERROR;
        // The maps are not reallocated here, so a size above their allocated length would let the
        // library index past their end.
        if (n > Tk_Visual(ciRecord->tkwin)->map_entries) return TCL_ERROR;
        ciRecord->mapSize = n;
        return TCL_OK;
    }
    if (!strcmp(op, "rgba")) {
        // The value is written straight into the record. A word that is not a boolean leaves the
        // previous setting in place.
        if (objc != 4 || Tcl_GetBooleanFromObj(interp, objv[3], &ciRecord->rgba) != TCL_OK) return TCL_ERROR;
        return TCL_OK;
    }
    if (!strcmp(op, "query")) {
        long px;
        if (objc != 4 || Tcl_GetLongFromObj(interp, objv[3], &px) != TCL_OK) return TCL_ERROR;
        XColor c;
        c.pixel = (unsigned long)px;
        // Asks the X server for the cell's real contents instead of reading the record's maps.
        // Components are 16-bit, so full intensity is 65535.
        XQueryColor(Tk_Display(ciRecord->tkwin), Tk_Colormap(ciRecord->tkwin), &c);
        Tcl_Obj *l = Tcl_NewListObj(0, nullptr);
        Tcl_ListObjAppendElement(nullptr, l, Tcl_NewIntObj(c.red));
        Tcl_ListObjAppendElement(nullptr, l, Tcl_NewIntObj(c.green));
        Tcl_ListObjAppendElement(nullptr, l, Tcl_NewIntObj(c.blue));
        Tcl_SetObjResult(interp, l);
        return TCL_OK;
    }
    if (!strcmp(op, "fill")) {
        // ci fill r g b: take every free cell read-write with this 16-bit colour; returns the
        // pixels taken, in increasing order.
        Display *dpy = Tk_Display(ciRecord->tkwin);
        Colormap cmap = Tk_Colormap(ciRecord->tkwin);
        int v[3];
        if (objc != 6) return TCL_ERROR;
        for (int k = 0; k < 3; k++)
            if (Tcl_GetIntFromObj(interp, objv[3 + k], &v[k]) != TCL_OK) return TCL_ERROR;
        // Marks the pixels obtained. The server may return them in any order, and scanning this
        // array by index afterwards puts them in increasing order.
        bool mine[256] = {};
        unsigned long pixels[256];
        unsigned long planes[1];
        // XAllocColorCells grants a request in full or not at all, so the size shrinks until one
        // succeeds. With 40 free cells, the requests for 256 down to 41 fail and the one for 40
        // takes them all. With none free the loop runs out and the result is an empty list.
        for (int want = 256; want > 0; want--) {
            if (XAllocColorCells(dpy, cmap, False, planes, 0, pixels, (unsigned)want)) {
                for (int i = 0; i < want; i++)
                    if (pixels[i] < 256) mine[pixels[i]] = true;
                break;
            }
        }
        Tcl_Obj *l = Tcl_NewListObj(0, nullptr);
        for (int px = 0; px < 256; px++) {
            if (!mine[px]) continue;
            XColor c;
            c.pixel = (unsigned long)px;
            c.red = (unsigned short)v[0];
            c.green = (unsigned short)v[1];
            c.blue = (unsigned short)v[2];
            // XStoreColor changes only the components named in flags, so all three are needed to
            // replace the whole colour.
            c.flags = DoRed | DoGreen | DoBlue;
            XStoreColor(dpy, cmap, &c);
            Tcl_ListObjAppendElement(nullptr, l, Tcl_NewIntObj(px));
        }
        // Waits until the server has processed the stores, so that the new colours are in place
        // and any X error has arrived before the command returns.
        XSync(dpy, False);
        Tcl_SetObjResult(interp, l);
        return TCL_OK;
    }
    if (!strcmp(op, "store")) {
        // ci store pixel r g b: 16-bit colour into a cell taken by "fill"
        int v[4];
        if (objc != 7) return TCL_ERROR;
        for (int k = 0; k < 4; k++)
            if (Tcl_GetIntFromObj(interp, objv[3 + k], &v[k]) != TCL_OK) return TCL_ERROR;
        XColor c;
        c.pixel = (unsigned long)v[0];
        c.red = (unsigned short)v[1];
        c.green = (unsigned short)v[2];
        c.blue = (unsigned short)v[3];
        c.flags = DoRed | DoGreen | DoBlue;
        // The cell must be allocated read-write; for a read-only or unallocated one the server
        // reports BadAccess.
        XStoreColor(Tk_Display(ciRecord->tkwin), Tk_Colormap(ciRecord->tkwin), &c);
        XSync(Tk_Display(ciRecord->tkwin), False);
        return TCL_OK;
    }
    if (!strcmp(op, "overlay")) {
        Tcl_Obj *l = Tcl_NewListObj(0, nullptr);
        // These five calls only have to return without harm on a record that has no overlay;
        // nothing from them is reported. The four calls after them supply the result list: exists,
        // mapped, transparent value and allocated pixel.
        Plio_UseLayer(ciRecord, PLIO_LAYER_OVERLAY);
        Plio_ShowOverlay(ciRecord);
        Plio_PostOverlayRedisplay(ciRecord);
        Plio_HideOverlay(ciRecord);
        Plio_FreeColorOverlay(ciRecord, 3);
        Tcl_ListObjAppendElement(nullptr, l, Tcl_NewIntObj(Plio_ExistsOverlay(ciRecord)));
        Tcl_ListObjAppendElement(nullptr, l, Tcl_NewIntObj(Plio_IsMappedOverlay(ciRecord)));
        Tcl_ListObjAppendElement(nullptr, l, Tcl_NewIntObj(Plio_GetOverlayTransparentValue(ciRecord)));
        Tcl_ListObjAppendElement(nullptr, l, Tcl_NewWideIntObj((Tcl_WideInt)Plio_AllocColorOverlay(ciRecord, 1, 1, 1)));
        Tcl_SetObjResult(interp, l);
        return TCL_OK;
    }
    Tcl_AppendResult(interp, "bad ci op ", op, nullptr);
    return TCL_ERROR;
}

// Runs a script with standard error sent to a file and returns what was written there.
int captureStderr(Tcl_Interp *interp, Tcl_Obj *script) {
    // mkstemp replaces the X characters in place, so this must be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/pliotest-stderr-XXXXXX";
    int fd = mkstemp(path);
    if (fd < 0) return TCL_ERROR;
    // Text already buffered belongs to the real standard error and would otherwise end up in the
    // captured file.
    fflush(stderr);
    int saved = dup(2);
    // Redirecting descriptor 2 itself also catches what C code and libraries print, which
    // replacing a Tcl channel would miss.
    dup2(fd, 2);
    int code = Tcl_EvalObjEx(interp, script, 0);
    // Must come before descriptor 2 is restored, or text still held in the stdio buffer would go
    // to the real standard error and be absent from the capture.
    fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::string text;
    // fd shares its file offset with the duplicate that was written through, so it now stands at
    // the end of the text and has to be rewound before reading.
    lseek(fd, 0, SEEK_SET);
    char buf[512];
    ssize_t n;
    while ((n = read(fd, buf, sizeof buf)) > 0) text.append(buf, (size_t)n);
    close(fd);
    unlink(path);
    // Checked only after the descriptors are restored and the file is removed, so a failing script
    // leaves nothing redirected. Its own error message stays as the result and the captured text
    // is dropped.
    if (code != TCL_OK) return code;
    Tcl_SetObjResult(interp, Tcl_NewStringObj(text.data(), (int)text.size()));
    return TCL_OK;
}

// Sets a callback on one widget through the public setters; setDefault does the same through the
// calls that take no widget. A null proc is passed through, and an unknown kind is an error.
int setFunc(Plio *plio, const char *kind, Plio_WidgetProc *proc) {
    if (!strcmp(kind, "create"))
        Plio_SetCreateFunc(plio, proc);
    else if (!strcmp(kind, "display"))
        Plio_SetDisplayFunc(plio, proc);
    else if (!strcmp(kind, "reshape"))
        Plio_SetReshapeFunc(plio, proc);
    else if (!strcmp(kind, "destroy"))
        Plio_SetDestroyFunc(plio, proc);
    else if (!strcmp(kind, "timer"))
        Plio_SetTimerFunc(plio, proc);
    else
        return TCL_ERROR;
    return TCL_OK;
}

// Accepts the kinds of setFunc plus "overlay". These calls name no widget, so a test that changes
// them can undo it with "resetdefaults" to keep later tests independent.
int setDefault(const char *kind, Plio_WidgetProc *proc) {
    if (!strcmp(kind, "create"))
        Plio_CreateFunc(proc);
    else if (!strcmp(kind, "display"))
        Plio_DisplayFunc(proc);
    else if (!strcmp(kind, "reshape"))
        Plio_ReshapeFunc(proc);
    else if (!strcmp(kind, "destroy"))
        Plio_DestroyFunc(proc);
    else if (!strcmp(kind, "timer"))
        Plio_TimerFunc(proc);
    else if (!strcmp(kind, "overlay"))
        Plio_OverlayDisplayFunc(proc);
    else
        return TCL_ERROR;
    return TCL_OK;
}

// Returns one property of the record as a wide integer. Pointers come back as their address, with
// 0 for null, so a script can compare them, for example to see whether two widgets have the same
// context. timerToken is reduced to 0 or 1.
int fieldCmd(Tcl_Interp *interp, Plio *p, const char *name) {
    Tcl_WideInt v;
    if (!strcmp(name, "context"))
        v = (Tcl_WideInt)(size_t)p->context;
    else if (!strcmp(name, "visualid"))
        v = p->visualInfo ? (Tcl_WideInt)p->visualInfo->visualid : 0;
    else if (!strcmp(name, "visualinfo"))
        v = (Tcl_WideInt)(size_t)p->visualInfo;
    else if (!strcmp(name, "rgba"))
        v = p->rgba;
    else if (!strcmp(name, "doubleBuffer"))
        v = p->doubleBuffer;
    else if (!strcmp(name, "stereo"))
        v = p->stereo;
    else if (!strcmp(name, "mapSize"))
        v = p->mapSize;
    else if (!strcmp(name, "updatePending"))
        v = p->updatePending;
    else if (!strcmp(name, "overlay"))
        v = p->overlay;
    else if (!strcmp(name, "time"))
        v = p->time;
    else if (!strcmp(name, "timerToken"))
        v = p->timerToken != nullptr;
    else if (!strcmp(name, "clientData"))
        v = (Tcl_WideInt)(size_t)Plio_GetClientData(p);
    else if (!strcmp(name, "screen"))
        v = Plio_ScreenNumber(p);
    else if (!strcmp(name, "colormap"))
        v = (Tcl_WideInt)Plio_Colormap(p);
    else if (!strcmp(name, "visualdouble")) {
        int d = 0;
        // Asks GLX about the visual in use, whereas "doubleBuffer" reports the record's own field,
        // so a test can compare the two. The record must already have its visualInfo.
        glXGetConfig(Plio_Display(p), p->visualInfo, GLX_DOUBLEBUFFER, &d);
        v = d;
    } else {
        Tcl_AppendResult(interp, "bad field ", name, nullptr);
        return TCL_ERROR;
    }
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj(v));
    return TCL_OK;
}

// Returns the log and starts a new one. The result takes its reference before the variable drops
// its own; in the reverse order the list would be freed first. The old list now belongs to the
// result and may be shared, so it is replaced, not emptied.
int sub_log(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    Tcl_SetObjResult(interp, callLog);
    Tcl_DecrRefCount(callLog);
    callLog = Tcl_NewListObj(0, nullptr);
    Tcl_IncrRefCount(callLog);
    return TCL_OK;
}

// PliotestCmd has already checked the word count, so objv[2] and objv[3] exist. For example
// "default timer none" passes a null timer callback.
int sub_default(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    // default kind procname|none
    return setDefault(Tcl_GetString(objv[2]), procByName(Tcl_GetString(objv[3])));
}

int sub_resetdefaults(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    Plio_ResetDefaultCallbacks();
    return TCL_OK;
}

// The words are path, kind and procedure name, as in "setfunc .p display none".
int sub_setfunc(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    Plio *plio = nullptr;
    if (plioFromPath(interp, objv[2], &plio) != TCL_OK) return TCL_ERROR;
    return setFunc(plio, Tcl_GetString(objv[3]), procByName(Tcl_GetString(objv[4])));
}

int sub_rawtimerfunc(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    Plio *plio = nullptr;
    // rawtimerfunc path procname|none: the field alone, no timer armed
    if (plioFromPath(interp, objv[2], &plio) != TCL_OK) return TCL_ERROR;
    plio->timerFunc = procByName(Tcl_GetString(objv[3]));
    return TCL_OK;
}

int sub_field(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    Plio *plio = nullptr;
    if (plioFromPath(interp, objv[2], &plio) != TCL_OK) return TCL_ERROR;
    return fieldCmd(interp, plio, Tcl_GetString(objv[3]));
}

// Gives the path of the widget found under this name. An unknown name, or a record whose window is
// gone, gives an empty string and not an error; Tk_PathName needs a window, hence the second test.
int sub_find(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    Plio *p = FindPlio(Tcl_GetString(objv[2]));
    Tcl_SetObjResult(interp, Tcl_NewStringObj(p && p->tkwin ? Tk_PathName(p->tkwin) : "", -1));
    return TCL_OK;
}

int sub_defaultclientdata(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    Tcl_WideInt v;
    if (Tcl_GetWideIntFromObj(interp, objv[2], &v) != TCL_OK) return TCL_ERROR;
    // The number itself travels in the pointer and is not dereferenced here. "field path
    // clientData" turns it back into a number through the same size_t cast.
    Plio_ClientData((ClientData)(size_t)v);
    return TCL_OK;
}

int sub_setclientdata(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    Plio *plio = nullptr;
    Tcl_WideInt v;
    if (plioFromPath(interp, objv[2], &plio) != TCL_OK || Tcl_GetWideIntFromObj(interp, objv[3], &v) != TCL_OK)
        return TCL_ERROR;
    Plio_SetClientData(plio, (ClientData)(size_t)v);
    return TCL_OK;
}

int sub_swapinterval(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    Plio *plio = nullptr;
    int n;
    if (plioFromPath(interp, objv[2], &plio) != TCL_OK || Tcl_GetIntFromObj(interp, objv[3], &n) != TCL_OK)
        return TCL_ERROR;
    // The library's return value becomes the result; it is not treated as a Tcl status, so the
    // command succeeds whatever the number is.
    Tcl_SetObjResult(interp, Tcl_NewIntObj(Plio_SwapInterval(plio, n)));
    return TCL_OK;
}

int sub_windowpixel(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    Plio *plio = nullptr;
    // windowpixel path x y: what the X server shows, as 8-bit r g b (TrueColor windows)
    int x, y;
    if (plioFromPath(interp, objv[2], &plio) != TCL_OK || Tcl_GetIntFromObj(interp, objv[3], &x) ||
        Tcl_GetIntFromObj(interp, objv[4], &y))
        return TCL_ERROR;
    Display *dpy = Plio_Display(plio);
    XSync(dpy, False);
    // The window must be viewable and the pixel on the screen, otherwise the server reports
    // BadMatch. Only one pixel is fetched, which is why XGetPixel reads position 0, 0.
    XImage *img = XGetImage(dpy, Tk_WindowId(Plio_TkWin(plio)), x, y, 1, 1, AllPlanes, ZPixmap);
    if (!img) return TCL_ERROR;
    unsigned long px = XGetPixel(img, 0, 0);
    Visual *v = Tk_Visual(Plio_TkWin(plio));
    unsigned long masks[3] = {v->red_mask, v->green_mask, v->blue_mask};
    Tcl_Obj *l = Tcl_NewListObj(0, nullptr);
    for (unsigned long m : masks) {
        unsigned long c = px & m;
        // Shifts mask and value together until the mask's lowest bit is set, which makes the mask
        // the component's maximum. For mask 0xf800 and pixel 0x8000 this gives 31 and 16, and 16 *
        // 255 / 31 is 131. An empty mask skips the loop, and the test below then yields 0 instead
        // of dividing by zero.
        while (m && !(m & 1)) {
            m >>= 1;
            c >>= 1;
        }
        Tcl_ListObjAppendElement(nullptr, l, Tcl_NewIntObj((int)(m ? c * 255 / m : 0)));
    }
    XDestroyImage(img);
    Tcl_SetObjResult(interp, l);
    return TCL_OK;
}

int sub_glxextensions(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    Plio *plio = nullptr;
    if (plioFromPath(interp, objv[2], &plio) != TCL_OK) return TCL_ERROR;
    const char *e = glXQueryExtensionsString(Plio_Display(plio), Plio_ScreenNumber(plio));
    Tcl_SetObjResult(interp, Tcl_NewStringObj(e ? e : "", -1));
    return TCL_OK;
}

// Reads from whichever context and read buffer are current. No widget is named, so the script must
// have made the right context current and may choose the buffer with "readbuffer".
int sub_readpixels(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    // readpixels x y w h rgb|luminance: rows bottom first, tightly packed
    int x, y, w, h;
    if (Tcl_GetIntFromObj(interp, objv[2], &x) || Tcl_GetIntFromObj(interp, objv[3], &y) ||
        Tcl_GetIntFromObj(interp, objv[4], &w) || Tcl_GetIntFromObj(interp, objv[5], &h))
        return TCL_ERROR;
    bool rgb = !strcmp(Tcl_GetString(objv[6]), "rgb");
    int c = rgb ? 3 : 1;
    Tcl_Obj *res = Tcl_NewByteArrayObj(nullptr, 0);
    // GL writes directly into the byte array's storage, so the length must match exactly: 4 by 2
    // pixels in rgb take 24 bytes.
    unsigned char *buf = Tcl_SetByteArrayLength(res, w * h * c);
    // The default alignment of 4 pads each row. A luminance row 5 pixels wide would then occupy 8
    // bytes instead of 5 and the data would run past the buffer. The setting remains in the
    // context afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, w, h, rgb ? GL_RGB : GL_LUMINANCE, GL_UNSIGNED_BYTE, buf);
    Tcl_SetObjResult(interp, res);
    return TCL_OK;
}

int sub_clear(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    double c[3];
    for (int i = 0; i < 3; i++)
        if (Tcl_GetDoubleFromObj(interp, objv[2 + i], &c[i]) != TCL_OK) return TCL_ERROR;
    // All three numbers have been converted by now, so a bad argument changes no GL state. The
    // clear colour stays set in the context after the call.
    glClearColor((float)c[0], (float)c[1], (float)c[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    return TCL_OK;
}

int sub_rect(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    // rect x0 y0 x1 y1 r g b in window pixels, origin bottom left
    double v[7];
    for (int i = 0; i < 7; i++)
        if (Tcl_GetDoubleFromObj(interp, objv[2 + i], &v[i]) != TCL_OK) return TCL_ERROR;
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Makes one unit equal one pixel of the current viewport. In a viewport 200 wide, x = 50 lies
    // 50 pixels from its left edge. The viewport's own offset is not applied, so these are window
    // pixels when it starts at 0 0. Both matrices are replaced and not restored.
    glOrtho(0, vp[2], 0, vp[3], -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glColor3d(v[4], v[5], v[6]);
    glRectd(v[0], v[1], v[2], v[3]);
    return TCL_OK;
}

int sub_viewport(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    GLint vp[4];
    glGetIntegerv(GL_VIEWPORT, vp);
    Tcl_Obj *l = Tcl_NewListObj(0, nullptr);
    for (int i = 0; i < 4; i++) Tcl_ListObjAppendElement(nullptr, l, Tcl_NewIntObj(vp[i]));
    Tcl_SetObjResult(interp, l);
    return TCL_OK;
}

int sub_setviewport(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    int v[4];
    for (int i = 0; i < 4; i++)
        if (Tcl_GetIntFromObj(interp, objv[2 + i], &v[i]) != TCL_OK) return TCL_ERROR;
    glViewport(v[0], v[1], v[2], v[3]);
    return TCL_OK;
}

int sub_drawbuffer(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    GLint b = 0;
    glGetIntegerv(GL_DRAW_BUFFER, &b);
    // Values other than GL_FRONT and GL_BACK, such as GL_NONE or GL_BACK_LEFT, are reported as
    // "other".
    Tcl_SetObjResult(interp, Tcl_NewStringObj(b == GL_FRONT ? "front" : b == GL_BACK ? "back" : "other", -1));
    return TCL_OK;
}

int sub_readbuffer(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    // Every word but "front" selects the back buffer. The choice stays in the context and decides
    // what later "readpixels" calls see.
    glReadBuffer(!strcmp(Tcl_GetString(objv[2]), "front") ? GL_FRONT : GL_BACK);
    return TCL_OK;
}

int sub_islist(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    int n;
    if (Tcl_GetIntFromObj(interp, objv[2], &n) != TCL_OK) return TCL_ERROR;
    Tcl_SetObjResult(interp, Tcl_NewIntObj(glIsList((GLuint)n) == GL_TRUE));
    return TCL_OK;
}

int sub_newlist(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    // a display list in the current context, to check list sharing across contexts
    GLuint l = glGenLists(1);
    // An empty list is enough to define the name. Its number is returned so that "islist", run
    // with another context current, can tell whether that context knows it.
    glNewList(l, GL_COMPILE);
    glEndList();
    Tcl_SetObjResult(interp, Tcl_NewIntObj((int)l));
    return TCL_OK;
}

int sub_hascontext(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    Tcl_SetObjResult(interp, Tcl_NewIntObj(glXGetCurrentContext() != nullptr));
    return TCL_OK;
}

int sub_stereo(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    double v[8];
    for (int i = 0; i < 8; i++)
        if (Tcl_GetDoubleFromObj(interp, objv[2 + i], &v[i]) != TCL_OK) return TCL_ERROR;
    glMatrixMode(GL_PROJECTION);
    // The push and the identity isolate the frustum call, so the matrix read back holds its effect
    // alone and the previous projection returns with the pop.
    glPushMatrix();
    glLoadIdentity();
    Plio_StereoFrustum((float)v[0], (float)v[1], (float)v[2], (float)v[3], (float)v[4], (float)v[5], (float)v[6],
                       (float)v[7]);
    GLfloat m[16];
    // Has to be read before the pop discards it. OpenGL stores matrices by column, so the result
    // lists the first column first.
    glGetFloatv(GL_PROJECTION_MATRIX, m);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    Tcl_Obj *l = Tcl_NewListObj(0, nullptr);
    for (int i = 0; i < 16; i++) Tcl_ListObjAppendElement(nullptr, l, Tcl_NewDoubleObj(m[i]));
    Tcl_SetObjResult(interp, l);
    return TCL_OK;
}

int sub_subcommand(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    // subcommand name echo|fail
    thread_local std::string names[64];
    // Slots are filled once and not reused, and a fixed array does not move its strings. A pointer
    // taken with data() thus stays valid for the life of the thread, which a growing vector would
    // not guarantee. A 65th registration is refused.
    thread_local int used = 0;
    if (used == 64) return TCL_ERROR;
    names[used] = Tcl_GetString(objv[2]);
    // Every word but "fail" selects the echo procedure.
    Plio_CreateCommand(names[used].data(), !strcmp(Tcl_GetString(objv[3]), "fail") ? failSubcommand : echoSubcommand);
    used++;
    return TCL_OK;
}

int sub_stderr(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) { return captureStderr(interp, objv[2]); }

int sub_eps(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    Plio *plio = nullptr;
    // eps path file inColor script
    int inColor;
    if (plioFromPath(interp, objv[2], &plio) != TCL_OK || Tcl_GetBooleanFromObj(interp, objv[4], &inColor) != TCL_OK)
        return TCL_ERROR;
    // Stored before the dump starts, because evalEpsScript reads it from inside
    // Plio_DumpToEpsFile.
    epsScript = Tcl_GetString(objv[5]);
    int r = Plio_DumpToEpsFile(plio, Tcl_GetString(objv[3]), inColor, evalEpsScript);
    // Replaces whatever result the draw script left behind. The library's code is returned as a
    // number while the command itself succeeds, so the script has to inspect it.
    Tcl_SetObjResult(interp, Tcl_NewIntObj(r));
    return TCL_OK;
}

int sub_ci(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) { return ciCmd(interp, objc, objv); }

// debugthread text: calls the current context's debug callback, as the GL has it, from a thread
// of its own (as a driver's thread would) with an application marker message; debuginsert text
// raises the same message through the GL directly, from this thread but outside any kavlogl
// command.
struct DebugCall {
    // The callback and user pointer are read in the thread that has the context and carried over
    // in this struct, because the new thread has no current context to ask.
    GLDEBUGPROC proc;
    const void *user;
    std::string text;
};
// Runs in the new thread, where no GL context is current and the thread_local testInterp and
// callLog are null. The id 77 differs from the 78 of sub_debuginsert, so a receiver can tell the
// two messages apart.
void *debugThreadMain(void *arg) {
    DebugCall *c = (DebugCall *)arg;
    c->proc(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 77, GL_DEBUG_SEVERITY_NOTIFICATION,
            (GLsizei)c->text.size(), c->text.c_str(), c->user);
    return nullptr;
}
int sub_debugthread(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    DebugCall c;
    void *proc = nullptr, *user = nullptr;
    // Reads the callback back from GL, so what gets called is what the context really has
    // registered. Without one there is nothing to call and the command fails.
    glGetPointerv(GL_DEBUG_CALLBACK_FUNCTION, &proc);
    glGetPointerv(GL_DEBUG_CALLBACK_USER_PARAM, &user);
    if (!proc) {
        Tcl_SetResult(interp, (char *)"the current context has no debug callback", TCL_STATIC);
        return TCL_ERROR;
    }
    c.proc = (GLDEBUGPROC)proc;
    c.user = user;
    c.text = Tcl_GetString(objv[2]);
    pthread_t t;
    // pthread_create returns its error code directly. The null attributes matter: with the library
    // from nothreads.c preloaded, such a call gets EAGAIN, and this error branch is taken.
    if (pthread_create(&t, nullptr, debugThreadMain, &c) != 0) {
        Tcl_SetResult(interp, (char *)"cannot start a thread", TCL_STATIC);
        return TCL_ERROR;
    }
    // The thread uses c, which lives on this stack frame, so the function must not return before
    // the thread ends. The join also means the callback has finished when the command returns.
    pthread_join(t, nullptr);
    return TCL_OK;
}
int sub_debuginsert(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    // The entry point is looked up at run time, which avoids linking against it. A context must be
    // current when it is called.
    auto insert = (PFNGLDEBUGMESSAGEINSERTPROC)glXGetProcAddress((const GLubyte *)"glDebugMessageInsert");
    const char *text = Tcl_GetString(objv[2]);
    // A length of -1 tells GL that the text ends at its null character.
    insert(GL_DEBUG_SOURCE_APPLICATION, GL_DEBUG_TYPE_MARKER, 78, GL_DEBUG_SEVERITY_NOTIFICATION, -1, text);
    return TCL_OK;
}

// The subcommands and how many words each call has (0: any number).
struct Subcommand {
    const char *name;
    // Counts every word, including "pliotest" and the subcommand, so "setfunc path kind procname"
    // is 5.
    int words;
    int (*proc)(Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]);
};
// The procedures index objv without checking objc, so a count here must cover the highest index
// used: sub_rect reads up to objv[8] and needs 9. A 0 suits only those that ignore their arguments
// or, like ci, check the count themselves.
const Subcommand subcommands[] = {
    {"log", 0, sub_log},
    {"default", 4, sub_default},
    {"resetdefaults", 0, sub_resetdefaults},
    {"setfunc", 5, sub_setfunc},
    {"rawtimerfunc", 4, sub_rawtimerfunc},
    {"field", 4, sub_field},
    {"find", 3, sub_find},
    {"defaultclientdata", 3, sub_defaultclientdata},
    {"setclientdata", 4, sub_setclientdata},
    {"swapinterval", 4, sub_swapinterval},
    {"windowpixel", 5, sub_windowpixel},
    {"glxextensions", 3, sub_glxextensions},
    {"readpixels", 7, sub_readpixels},
    {"clear", 5, sub_clear},
    {"rect", 9, sub_rect},
    {"viewport", 0, sub_viewport},
    {"setviewport", 6, sub_setviewport},
    {"drawbuffer", 0, sub_drawbuffer},
    {"readbuffer", 3, sub_readbuffer},
    {"islist", 3, sub_islist},
    {"newlist", 2, sub_newlist},
    {"hascontext", 0, sub_hascontext},
    {"stereo", 10, sub_stereo},
    {"subcommand", 4, sub_subcommand},
    {"stderr", 3, sub_stderr},
    {"eps", 6, sub_eps},
    {"ci", 0, sub_ci},
    {"debugthread", 3, sub_debugthread},
    {"debuginsert", 3, sub_debuginsert},
};

// Looks the subcommand up by exact name, abbreviations not accepted, and checks the word count
// before the procedure runs. The whole objv is passed on, so a procedure's own arguments start at
// objv[2].
int PliotestCmd(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    if (objc < 2) {
        Tcl_WrongNumArgs(interp, 1, objv, "subcommand ?arg ...?");
        return TCL_ERROR;
    }
    const char *sub = Tcl_GetString(objv[1]);
    for (const Subcommand &c : subcommands) {
        if (strcmp(sub, c.name) != 0) continue;
        if (c.words != 0 && objc != c.words) {
            Tcl_SetObjResult(interp, Tcl_ObjPrintf("wrong # args: pliotest %s takes %d words", c.name, c.words));
            return TCL_ERROR;
        }
        return c.proc(interp, objc, objv);
    }
    Tcl_AppendResult(interp, "bad pliotest subcommand \"", sub, "\"", nullptr);
    return TCL_ERROR;
}

}  // namespace

// Entry point that Tcl's load command calls. The stubs tables must be set up before any other Tcl
// or Tk call, since those calls go through them; Tk must therefore be available in the
// interpreter.
extern "C" __attribute__((visibility("default"))) int Pliotest_Init(Tcl_Interp *interp) {
    if (!Tcl_InitStubs(interp, "8.6", 0) || !Tk_InitStubs(interp, "8.6", 0)) return TCL_ERROR;
    testInterp = interp;
    // The log is per thread, so a second interpreter loading the extension in the same thread goes
    // on with the existing list and its entries.
    if (!callLog) {
        callLog = Tcl_NewListObj(0, nullptr);
        Tcl_IncrRefCount(callLog);
    }
    Tcl_CreateObjCommand(interp, "pliotest", PliotestCmd, nullptr, nullptr);
    return Tcl_PkgProvide(interp, "pliotest", "1.0");
}
