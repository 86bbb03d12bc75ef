// Events: script callbacks, rendering, the widget timer, teardown, the event and command-deleted
// procedures, the records that are alive, the class defaults and the per-widget setters.
#include "plioInt.h"

#include <cstdio>
#include <cstring>

namespace plio {

namespace {

void kavloCreateProc(Plio *plio);
void kavloDisplayProc(Plio *plio);
void kavloReshapeProc(Plio *plio);

void dropScript(Tcl_Obj **cmd) {
    if (*cmd) Tcl_DecrRefCount(*cmd);
    *cmd = nullptr;
}

// A script that is one command of plain words reaching to its end, as a list of those words;
// nullptr for any other script. What comes after a command (";", a newline, a comment) would
// take the appended words, so such a script stays text.
Tcl_Obj *plainWords(const char *script) {
    const char *end = script + strlen(script);
    Tcl_Parse parse;
    if (Tcl_ParseCommand(nullptr, script, -1, 0, &parse) != TCL_OK) return nullptr;
    bool plain = parse.numWords > 0 && parse.commentSize == 0 && parse.term == end;
    Tcl_Obj *words = plain ? Tcl_NewListObj(0, nullptr) : nullptr;
    Tcl_Token *token = parse.tokenPtr;
    for (int i = 0; words && i < parse.numWords; i++) {
        if (token->type != TCL_TOKEN_SIMPLE_WORD) {
            Tcl_DecrRefCount(words);
            words = nullptr;
            break;
        }
        Tcl_ListObjAppendElement(nullptr, words, Tcl_NewStringObj(token[1].start, token[1].size));
        token += token->numComponents + 1;
    }
    Tcl_FreeParse(&parse);
    return words;
}

// "script path", with " width height" for a reshape. A command of plain words becomes a list,
// which Tcl invokes as it stands; any other script stays text, which Tcl compiles once.
Tcl_Obj *composeScript(Plio *plio, const char *script, bool withSize) {
    Tcl_Obj *words = plainWords(script);
    if (words) {
        Tcl_ListObjAppendElement(nullptr, words, Tcl_NewStringObj(Tk_PathName(plio->tkwin), -1));
        if (withSize) {
            Tcl_ListObjAppendElement(nullptr, words, Tcl_NewIntObj(plio->width));
            Tcl_ListObjAppendElement(nullptr, words, Tcl_NewIntObj(plio->height));
        }
        return words;
    }
    Tcl_Obj *text = Tcl_NewStringObj(script, -1);
    Tcl_AppendStringsToObj(text, " ", Tk_PathName(plio->tkwin), nullptr);
    if (withSize) {
        char buf[64];
        snprintf(buf, sizeof buf, " %d %d", plio->width, plio->height);
        Tcl_AppendToObj(text, buf, -1);
    }
    return text;
}

// Runs "script path" (with " width height" for a reshape) in the caller's frame. The composed
// command is kept, so that Tcl compiles it once; a reshape command is composed again when the
// size it carries is out of date.
void evalCallback(Plio *plio, char **field, Tcl_Obj **cmd, bool withSize) {
    if (*field == nullptr || (*field)[0] == '\0' || !alive(plio)) return;
    if (withSize && *cmd && (plio->scriptWidth != plio->width || plio->scriptHeight != plio->height)) dropScript(cmd);
    if (*cmd == nullptr) {
        *cmd = composeScript(plio, *field, withSize);
        Tcl_IncrRefCount(*cmd);
        if (withSize) {
            plio->scriptWidth = plio->width;
            plio->scriptHeight = plio->height;
        }
    }
    // The script may change its own option, which drops the kept command.
    Tcl_Obj *script = *cmd;
    Tcl_IncrRefCount(script);
    Tcl_Interp *interp = plio->interp;
    Tcl_Preserve(interp);
    // A composed list is seen by nothing but this code, so it never gets a string form.
    int code, objc;
    Tcl_Obj **objv;
    if (script->bytes == nullptr && Tcl_ListObjGetElements(nullptr, script, &objc, &objv) == TCL_OK)
        code = Tcl_EvalObjv(interp, objc, objv, 0);
    else
        code = Tcl_EvalObjEx(interp, script, 0);
    Tcl_DecrRefCount(script);
    if (code != TCL_OK) {
        // A failing script is switched off so that it is reported only once.
        if (*field) {
            ckfree(*field);
            *field = nullptr;
        }
        dropScript(cmd);
        Tcl_BackgroundError(interp);
    }
    Tcl_Release(interp);
}

void kavloCreateProc(Plio *plio) { evalCallback(plio, &plio->createProc, &plio->createScript, false); }
void kavloDisplayProc(Plio *plio) { evalCallback(plio, &plio->displayProc, &plio->displayScript, false); }
void kavloReshapeProc(Plio *plio) { evalCallback(plio, &plio->reshapeProc, &plio->reshapeScript, true); }

void Plio_Timer(ClientData cd) {
    Plio *plio = (Plio *)cd;
    plio->timerToken = nullptr;
    if (!plio->timerFunc || !alive(plio)) return;
    Tcl_Preserve(plio);
    plio->timerFunc(plio);
    // The callback may have destroyed the widget or armed a timer of its own.
    if (alive(plio) && plio->timerToken == nullptr)
        plio->timerToken = Tcl_CreateTimerHandler(plio->time, Plio_Timer, plio);
    Tcl_Release(plio);
}

bool sameContext(Plio *a, Plio *b) { return a->context == b->context; }
bool sameVisual(Plio *a, Plio *b) { return a->visualInfo == b->visualInfo; }

void Plio_Destroy(char *cd) {
    Plio *plio = (Plio *)cd;
    Tk_FreeOptions(configSpecs, (char *)plio, plio->display, 0);
    forgetScripts(plio);
    if (plio->destroyFunc) plio->destroyFunc(plio);
    unlinkPlio(plio);
    liveRemove(plio);
    freeColorTables(plio);
    if (plio->visualInfo && !othersHold(plio, sameVisual)) XFree(plio->visualInfo);
    plio->visualInfo = nullptr;
    ckfree(plio);
}

}  // namespace

void liveAdd(Plio *plio) {
    int isNew;
    Tcl_CreateHashEntry(&threadState().live, (const char *)plio, &isNew);
}

void liveRemove(Plio *plio) {
    Tcl_HashEntry *e = Tcl_FindHashEntry(&threadState().live, (const char *)plio);
    if (e) Tcl_DeleteHashEntry(e);
}

bool othersHold(Plio *self, bool (*same)(Plio *, Plio *)) {
    Tcl_HashTable *live = &threadState().live;
    Tcl_HashSearch search;
    for (Tcl_HashEntry *e = Tcl_FirstHashEntry(live, &search); e; e = Tcl_NextHashEntry(&search)) {
        Plio *p = (Plio *)Tcl_GetHashKey(live, e);
        if (p != self && same(p, self)) return true;
    }
    return false;
}

void applyClassDefaults(Plio *plio) {
    const ThreadState &ts = threadState();
    plio->clientData = ts.defaultClientData;
    plio->createFunc = ts.defaultCreate;
    plio->displayFunc = ts.defaultDisplay;
    plio->reshapeFunc = ts.defaultReshape;
    plio->destroyFunc = ts.defaultDestroy;
    plio->timerFunc = ts.defaultTimer;
    plio->overlayDisplayFunc = ts.defaultOverlayDisplay;
}

void resetClassDefaults(ThreadState &ts) {
    ts.defaultCreate = kavloCreateProc;
    ts.defaultDisplay = kavloDisplayProc;
    ts.defaultReshape = kavloReshapeProc;
    ts.defaultDestroy = nullptr;
    ts.defaultOverlayDisplay = nullptr;
    ts.defaultTimer = nullptr;
    ts.defaultClientData = nullptr;
}

void armTimer(Plio *plio) {
    if (plio->timerToken) Tcl_DeleteTimerHandler(plio->timerToken);
    plio->timerToken = Tcl_CreateTimerHandler(plio->time, Plio_Timer, plio);
}

void forgetScripts(Plio *plio) {
    dropScript(&plio->createScript);
    dropScript(&plio->displayScript);
    dropScript(&plio->reshapeScript);
}

void releaseRecord(Plio *plio) {
    if (plio->timerToken) {
        Tcl_DeleteTimerHandler(plio->timerToken);
        plio->timerToken = nullptr;
    }
    // "render" clears the flag while an idle render may still be queued, so cancel regardless.
    Tcl_CancelIdleCall(Plio_Render, plio);
    plio->updatePending = 0;
    Tcl_EventuallyFree(plio, Plio_Destroy);
}

void Plio_Render(ClientData cd) {
    Plio *plio = (Plio *)cd;
    if (plio->displayFunc && alive(plio)) {
        Tcl_Preserve(plio);
        // Marked pending while drawing, so a redisplay asked for by the drawing is dropped.
        plio->updatePending = 1;
        Plio_MakeCurrent(plio);
        plio->displayFunc(plio);
        plio->updatePending = 0;
        Tcl_Release(plio);
    } else {
        plio->updatePending = 0;
    }
}

void PlioCmdDeletedProc(ClientData cd) {
    Plio *plio = (Plio *)cd;
    Tk_Window tkwin = plio->tkwin;
    if (tkwin == nullptr) return;
    // When the command goes first (rename, interpreter deletion) no DestroyNotify will reach the
    // widget, so the whole teardown happens here.
    bool windowDying = windowDead(tkwin);
    Tk_DeleteEventHandler(tkwin, ExposureMask | StructureNotifyMask, Plio_EventProc, plio);
    if (plio->context) {
        Window win = Tk_WindowId(tkwin);
        if (win != None && glXGetCurrentContext() == plio->context && glXGetCurrentDrawable() == win)
            bindContext(plio->display, None, nullptr);
        if (!othersHold(plio, sameContext)) glXDestroyContext(plio->display, plio->context);
        plio->context = nullptr;
    }
    unlinkPlio(plio);
    if (plio->setGrid > 0) Tk_UnsetGrid(tkwin);
    plio->tkwin = nullptr;
    Tk_DestroyWindow(tkwin);
    if (!windowDying) releaseRecord(plio);
}

void Plio_EventProc(ClientData cd, XEvent *event) {
    Plio *plio = (Plio *)cd;
    if (!alive(plio)) return;
    switch (event->type) {
        case Expose:
            if (event->xexpose.count == 0 && !plio->updatePending && event->xexpose.window == Tk_WindowId(plio->tkwin))
                Plio_PostRedisplay(plio);
            break;
        case ConfigureNotify:
            // A size beyond what X takes stays the option's value while the window has the largest.
            if (Tk_Width(plio->tkwin) != tkSize(plio->width) || Tk_Height(plio->tkwin) != tkSize(plio->height)) {
                plio->width = Tk_Width(plio->tkwin);
                plio->height = Tk_Height(plio->tkwin);
                if (Tk_WindowId(plio->tkwin) != None)
                    XResizeWindow(Tk_Display(plio->tkwin), Tk_WindowId(plio->tkwin), xSize(plio->width),
                                  xSize(plio->height));
                Tcl_Preserve(plio);
                Plio_MakeCurrent(plio);
                if (plio->reshapeFunc)
                    plio->reshapeFunc(plio);
                else
                    glViewport(0, 0, plio->width, plio->height);
                if (alive(plio)) Plio_PostRedisplay(plio);
                Tcl_Release(plio);
            }
            break;
        case DestroyNotify:
            if (plio->setGrid > 0) Tk_UnsetGrid(plio->tkwin);
            Tcl_DeleteCommandFromToken(plio->interp, plio->widgetCmd);
            releaseRecord(plio);
            break;
        default: break;
    }
}

}  // namespace plio

using namespace plio;

extern "C" {

void Plio_CreateFunc(Plio_WidgetProc *proc) { threadState().defaultCreate = proc; }
void Plio_DisplayFunc(Plio_WidgetProc *proc) { threadState().defaultDisplay = proc; }
void Plio_ReshapeFunc(Plio_WidgetProc *proc) { threadState().defaultReshape = proc; }
void Plio_DestroyFunc(Plio_WidgetProc *proc) { threadState().defaultDestroy = proc; }
void Plio_TimerFunc(Plio_WidgetProc *proc) { threadState().defaultTimer = proc; }
void Plio_OverlayDisplayFunc(Plio_WidgetProc *proc) { threadState().defaultOverlayDisplay = proc; }
void Plio_ClientData(ClientData clientData) { threadState().defaultClientData = clientData; }

void Plio_ResetDefaultCallbacks(void) { resetClassDefaults(threadState()); }

void Plio_SetCreateFunc(Plio *plio, Plio_WidgetProc *proc) { plio->createFunc = proc; }
void Plio_SetDisplayFunc(Plio *plio, Plio_WidgetProc *proc) { plio->displayFunc = proc; }
void Plio_SetReshapeFunc(Plio *plio, Plio_WidgetProc *proc) { plio->reshapeFunc = proc; }
void Plio_SetDestroyFunc(Plio *plio, Plio_WidgetProc *proc) { plio->destroyFunc = proc; }

// A widget being destroyed gets neither a timer nor a redisplay: its record is on its way to
// being released, and nothing would cancel them.
void Plio_SetTimerFunc(Plio *plio, Plio_WidgetProc *proc) {
    plio->timerFunc = proc;
    if (proc && alive(plio)) armTimer(plio);
}

void Plio_PostRedisplay(Plio *plio) {
    if (!plio->updatePending && alive(plio)) {
        plio->updatePending = 1;
        Tcl_DoWhenIdle(Plio_Render, plio);
    }
}

}  // extern "C"
