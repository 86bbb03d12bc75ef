// The Plio widget: the option table, the registry of finished widgets, user subcommands, the
// creating command, the widget command, configuration, package init and the accessors.
#include "plioInt.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plio {

namespace {

// Implements a Tk widget that owns an OpenGL context. The creating command makes a window and its
// record, configures it, has Tk create the real window and with it the context, runs the callbacks
// and then links the record into a list kept per thread. From then on the widget's own command
// matches built-in subcommands by prefix and looks other words up in the thread's table of user
// subcommands. Creation and later changes share one configuration function. Callbacks can destroy
// the widget, so records are preserved around them and checked for life before further use.
Tcl_ThreadDataKey stateKey;
// The block as Tcl gave it to this thread: sizes are asked for in tight loops, and a lookup of
// the thread's data costs more than the answer. From the thread's end on, Tcl may free the block
// and hand out another, so it is looked up every time.
thread_local ThreadState *cachedState = nullptr;
// Set by freeThreadState; it keeps threadState from filling cachedState again after the teardown.
thread_local bool stateEnding = false;

// At the thread's end the block gives back what it holds. Tk may still destroy widgets after
// this (its own exit handler runs later), so the tables stay usable: emptied, the records that
// are still alive kept.
void freeThreadState(ClientData cd) {
    ThreadState *ts = (ThreadState *)cd;
    for (Tcl_Obj *&o : ts->sizeCache)
        if (o) {
            // Gives back the reference sizeObj took. The slot is cleared so that a later size
            // query makes a new object instead of reading a released one.
            Tcl_DecrRefCount(o);
            o = nullptr;
        }
    if (ts->commandsReady) {
        // A deleted Tcl hash table cannot be used until it is initialised again, so that follows
        // at once and commandsReady may stay true.
        Tcl_DeleteHashTable(&ts->commands);
        Tcl_InitHashTable(&ts->commands, TCL_STRING_KEYS);
    }
    if (ts->live.numEntries == 0) {
        Tcl_DeleteHashTable(&ts->live);
        Tcl_InitHashTable(&ts->live, TCL_ONE_WORD_KEYS);
    }
    cachedState = nullptr;
    stateEnding = true;
}

}  // namespace

// Tcl hands out the block zeroed on a thread's first call, so the list head, the size cache and
// commandsReady start out empty without being set. The commands table is not initialised here,
// which is why its users test commandsReady first.
ThreadState &threadState() {
    if (cachedState) return *cachedState;
    ThreadState *ts = (ThreadState *)Tcl_GetThreadData(&stateKey, sizeof(ThreadState));
    if (!ts->ready) {
        // Marked before the rest of the setup, so that a nested call would not start the setup
        // again.
        ts->ready = true;
        ts->lastCreateError = "";
        Tcl_InitHashTable(&ts->live, TCL_ONE_WORD_KEYS);
        resetClassDefaults(*ts);
        Tcl_CreateThreadExitHandler(freeThreadState, ts);
    }
    if (!stateEnding) cachedState = ts;
    return *ts;
}

// Tk keeps only the pointer, so one table serves every widget.
Tk_ClassProcs plioClassProcs = {sizeof(Tk_ClassProcs), Plio_WorldChanged, Plio_CreateWindow, nullptr};

// Each row ties an option to the offset of a field, and Tk writes the record through it. The field
// must have the type the row implies: an int for TK_CONFIG_INT and TK_CONFIG_BOOLEAN, a char
// pointer managed by Tk for TK_CONFIG_STRING.
#define OFF(field) Tk_Offset(Plio, field)
Tk_ConfigSpec configSpecs[] = {
    {TK_CONFIG_PIXELS, "-height", "height", "Height", "400", OFF(height), 0, nullptr},
    {TK_CONFIG_PIXELS, "-width", "width", "Width", "400", OFF(width), 0, nullptr},
    {TK_CONFIG_INT, "-setgrid", "setGrid", "SetGrid", "0", OFF(setGrid), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-rgba", "rgba", "Rgba", "true", OFF(rgba), 0, nullptr},
    {TK_CONFIG_INT, "-redsize", "redsize", "RedSize", "1", OFF(redSize), 0, nullptr},
    {TK_CONFIG_INT, "-greensize", "greensize", "GreenSize", "1", OFF(greenSize), 0, nullptr},
    {TK_CONFIG_INT, "-bluesize", "bluesize", "BlueSize", "1", OFF(blueSize), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-double", "double", "Double", "false", OFF(doubleBuffer), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-depth", "depth", "Depth", "false", OFF(depthBuffer), 0, nullptr},
    {TK_CONFIG_INT, "-depthsize", "depthsize", "DepthSize", "1", OFF(depthSize), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-accum", "accum", "Accum", "false", OFF(accumBuffer), 0, nullptr},
    {TK_CONFIG_INT, "-accumredsize", "accumredsize", "AccumRedSize", "1", OFF(accumRedSize), 0, nullptr},
    {TK_CONFIG_INT, "-accumgreensize", "accumgreensize", "AccumGreenSize", "1", OFF(accumGreenSize), 0, nullptr},
    {TK_CONFIG_INT, "-accumbluesize", "accumbluesize", "AccumBlueSize", "1", OFF(accumBlueSize), 0, nullptr},
    {TK_CONFIG_INT, "-accumalphasize", "accumalphasize", "AccumAlphaSize", "1", OFF(accumAlphaSize), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-alpha", "alpha", "Alpha", "false", OFF(alpha), 0, nullptr},
    {TK_CONFIG_INT, "-alphasize", "alphasize", "AlphaSize", "1", OFF(alphaSize), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-stencil", "stencil", "Stencil", "false", OFF(stencilBuffer), 0, nullptr},
    {TK_CONFIG_INT, "-stencilsize", "stencilsize", "StencilSize", "1", OFF(stencilSize), 0, nullptr},
    {TK_CONFIG_INT, "-auxbuffers", "auxbuffers", "AuxBuffers", "0", OFF(auxBuffers), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-privatecmap", "privateCmap", "PrivateCmap", "false", OFF(privateCmap), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-overlay", "overlay", "Overlay", "false", OFF(overlay), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-stereo", "stereo", "Stereo", "false", OFF(stereo), 0, nullptr},
    {TK_CONFIG_ACTIVE_CURSOR, "-cursor", "cursor", "Cursor", "", OFF(cursor), TK_CONFIG_NULL_OK, nullptr},
    {TK_CONFIG_INT, "-time", "time", "Time", "1", OFF(time), 0, nullptr},
    {TK_CONFIG_STRING, "-sharelist", "sharelist", "ShareList", nullptr, OFF(shareList), 0, nullptr},
    {TK_CONFIG_STRING, "-sharecontext", "sharecontext", "ShareContext", nullptr, OFF(shareContext), 0, nullptr},
    {TK_CONFIG_STRING, "-ident", "ident", "Ident", "", OFF(ident), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-indirect", "indirect", "Indirect", "false", OFF(indirect), 0, nullptr},
    {TK_CONFIG_INT, "-pixelformat", "pixelFormat", "PixelFormat", "0", OFF(pixelFormat), 0, nullptr},
    {TK_CONFIG_INT, "-swapinterval", "swapInterval", "SwapInterval", "1", OFF(swapInterval), 0, nullptr},
    {TK_CONFIG_INT, "-multisamplebuffers", "multisampleBuffers", "MultisampleBuffers", "0", OFF(multisampleBuffers), 0,
     nullptr},
    {TK_CONFIG_INT, "-multisamplesamples", "multisampleSamples", "MultisampleSamples", "2", OFF(multisampleSamples), 0,
     nullptr},
    {TK_CONFIG_STRING, "-createproc", "createproc", "Createproc", nullptr, OFF(createProc), 0, nullptr},
    {TK_CONFIG_STRING, "-displayproc", "displayproc", "Displayproc", nullptr, OFF(displayProc), 0, nullptr},
    {TK_CONFIG_STRING, "-reshapeproc", "reshapeproc", "Reshapeproc", nullptr, OFF(reshapeProc), 0, nullptr},
    {TK_CONFIG_STRING, "-profile", "profile", "Profile", "", OFF(profile), 0, nullptr},
    {TK_CONFIG_STRING, "-glversion", "glVersion", "GlVersion", "", OFF(glVersion), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-debug", "debug", "Debug", "false", OFF(debugContext), 0, nullptr},
    {TK_CONFIG_BOOLEAN, "-forwardcompatible", "forwardCompatible", "ForwardCompatible", "false", OFF(forwardCompatible),
     0, nullptr},
    {TK_CONFIG_END, nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr}};
#undef OFF

namespace {

// Compares field offsets, not names, so it works on an entry however the option word was
// abbreviated.
bool creationOnly(const Tk_ConfigSpec *entry) {
    return entry->offset == Tk_Offset(Plio, profile) || entry->offset == Tk_Offset(Plio, glVersion) ||
           entry->offset == Tk_Offset(Plio, debugContext) || entry->offset == Tk_Offset(Plio, forwardCompatible);
}

}  // namespace

// The option an option word names as Tk finds it (the exact name, else the one name it begins),
// or null when it names none or several.
const Tk_ConfigSpec *findOptionEntry(const char *word) {
    size_t len = strlen(word);
    const Tk_ConfigSpec *found = nullptr;
    for (const Tk_ConfigSpec *s = configSpecs; s->type != TK_CONFIG_END; s++) {
        if (!s->argvName || strncmp(s->argvName, word, len) != 0) continue;
        // An exact name wins over longer ones: -accum is itself although -accumredsize begins with
        // it, while -acc fits several and gives null. An option that begins others must stand
        // before them in the table, because the second partial match ends the search.
        if (s->argvName[len] == '\0') return s;
        if (found) return nullptr;
        found = s;
    }
    return found;
}

// The context options describe the context the window was made with; they cannot change later.
bool refuseContextOptions(Tcl_Interp *interp, int argc, const char *argv[]) {
    // Words come in option and value pairs; stepping by two keeps a value such as "-profile" from
    // being taken for an option.
    for (int i = 0; i < argc; i += 2) {
        const Tk_ConfigSpec *entry = findOptionEntry(argv[i]);
        // Words that name no option, or several, pass here and are left for Tk_ConfigureWidget to
        // report.
        if (entry && creationOnly(entry)) {
            Tcl_ResetResult(interp);
            // Uses the table's name, so -prof is reported as -profile.
            Tcl_AppendResult(interp, "can't modify ", entry->argvName, " option after widget is created", nullptr);
            return true;
        }
    }
    return false;
}

// A valid -glversion is major.minor, both plain decimal numbers.
bool parseGLVersion(const char *text, int *major, int *minor) {
    *major = *minor = 0;
    // Null or empty means that no version was asked for; it is valid and leaves 0 and 0.
    if (!text || !*text) return true;
    int n = 0;
    // %n stores how many characters were read, and text[n] must be the end: "3.3" gives 3, 3 and n
    // = 3, while "3.3x" fails. The first character must be a digit because %d would also accept a
    // blank or a sign. A major number of 0 is refused.
    if (sscanf(text, "%3d.%3d%n", major, minor, &n) != 2 || text[n] != '\0' || !isdigit((unsigned char)text[0]) ||
        *major < 1)
        return false;
    // For the same reason the character after the dot is checked: sscanf alone would accept "3. 3"
    // or "3.+3".
    const char *dot = strchr(text, '.');
    return dot && isdigit((unsigned char)dot[1]);
}

int checkContextOptions(Tcl_Interp *interp, Plio *plio) {
    const char *profile = plio->profile ? plio->profile : "";
    // The profile words must match in full and in lower case; an empty one is accepted.
    if (*profile && strcmp(profile, "core") != 0 && strcmp(profile, "compatibility") != 0) {
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "bad profile \"", profile, "\": must be \"\", compatibility, or core", nullptr);
        return TCL_ERROR;
    }
    int major, minor;
    // The numbers are parsed here just to validate the text. In the message glVersion cannot be
    // null, since parseGLVersion accepts null.
    if (!parseGLVersion(plio->glVersion, &major, &minor)) {
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "bad glversion \"", plio->glVersion, "\": must be \"\" or major.minor", nullptr);
        return TCL_ERROR;
    }
    return TCL_OK;
}

// pp points at the link that leads to the record, first the head and then each next field, so
// removing the first one needs no special case. A record that was never linked, such as one that
// failed during creation, is left untouched.
void unlinkPlio(Plio *plio) {
    for (Plio **pp = &threadState().head; *pp; pp = &(*pp)->next) {
        if (*pp == plio) {
            *pp = plio->next;
            plio->next = nullptr;
            return;
        }
    }
}

}  // namespace plio

using namespace plio;

// A const object at namespace scope is private to its file by default; extern makes this the
// shared table whose address Kavloplio_Init publishes.
extern "C" const PlioStubs plioStubs;

namespace {

int loadBitmapFontCmd(Plio *plio, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    const char *fontname = "fixed", *size = "12", *weight = "*", *slant = "r";
    // opts and slots run in parallel: the word at opts[k] sets the variable behind slots[k]. A new
    // option needs an entry in both and a higher bound in the loop.
    static const char *const opts[] = {"-family", "-slant", "-weight", "-size"};
    const char **slots[] = {&fontname, &slant, &weight, &size};
    for (int i = 2; i < objc; i++) {
        const char *word = Tcl_GetString(objv[i]);
        int which = -1;
        // The word must begin with the whole option name, so abbreviations do not count: "-fam" is
        // taken as a font name.
        for (int k = 0; k < 4; k++)
            if (strncmp(word, opts[k], strlen(opts[k])) == 0) {
                which = k;
                break;
            }
        // The first word that is not an option is the font name and ends the parsing; words after
        // it are ignored.
        if (which < 0) {
            fontname = word;
            break;
        }
        // Steps over the value. An option that is the last word has none and leaves the default in
        // place.
        if (i + 1 < objc) *slots[which] = Tcl_GetString(objv[++i]);
    }
    GLuint base = Plio_LoadBitmapFont(plio, fontname, size, weight, slant);
    if (base == 0) {
        Tcl_AppendResult(interp, "Could not allocate font \"", fontname, "\"", nullptr);
        return TCL_ERROR;
    }
    // A wide integer, since a GLuint above 2147483647 does not fit a signed int.
    Tcl_SetObjResult(interp, Tcl_NewWideIntObj((Tcl_WideInt)base));
    return TCL_OK;
}

// Runs a subcommand registered with Plio_CreateCommand. The name must match exactly, and built-ins
// are tried first: a user command called "re" is never reached, because that word selects render.
int userSubcommand(Plio *plio, Tcl_Interp *interp, const char *word, int objc, Tcl_Obj *const objv[]) {
    ThreadState &ts = threadState();
    Tcl_HashEntry *entry = ts.commandsReady ? Tcl_FindHashEntry(&ts.commands, word) : nullptr;
    if (entry == nullptr) {
        Tcl_AppendResult(interp, "Plio: Unknown option: ", word, "\n",
                         "Try: configure, render, swapbuffers, makecurrent, postredisplay, "
                         "loadbitmapfont, unloadbitmapfont or cget\n",
                         "or one of the user-defined commands:\n", nullptr);
        Tcl_HashSearch search;
        Tcl_HashEntry *e = ts.commandsReady ? Tcl_FirstHashEntry(&ts.commands, &search) : nullptr;
        for (; e; e = Tcl_NextHashEntry(&search))
            Tcl_AppendResult(interp, "  ", (const char *)Tcl_GetHashKey(&ts.commands, e), "\n", nullptr);
        return TCL_ERROR;
    }
    // The 16 slots hold up to 15 words and the closing null; from 16 words on, an array of objc +
    // 1 pointers is allocated.
    const char *small[16];
    const char **argv = objc < 16 ? small : (const char **)ckalloc(sizeof(char *) * (objc + 1));
    for (int i = 0; i < objc; i++) argv[i] = Tcl_GetString(objv[i]);
    argv[objc] = nullptr;
    // The handler sees the widget command in argv[0] and its own name in argv[1]. Its return value
    // goes back to Tcl unchanged.
    int code = ((Plio_SubcommandProc *)Tcl_GetHashValue(entry))(plio, objc, argv);
    if (argv != small) ckfree(argv);
    return code;
}

// Tk_ConfigureWidget takes plain strings, so the objects' strings are borrowed into an array for
// the length of the call. Up to 31 words, fifteen pairs, need no allocation.
int configureArgs(Plio *plio, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[], int flags) {
    const char *small[32];
    int n = objc;
    const char **argv = n < 32 ? small : (const char **)ckalloc(sizeof(char *) * (n + 1));
    for (int i = 0; i < n; i++) argv[i] = Tcl_GetString(objv[i]);
    argv[n] = nullptr;
    int code = Plio_Configure(interp, plio, n, argv, flags);
    if (argv != small) ckfree(argv);
    return code;
}

// cget comes last, so every word that selected a subcommand before selects the same one.
enum Sub { S_CONFIGURE, S_RENDER, S_SWAP, S_CURRENT, S_POST, S_WIDTH, S_HEIGHT, S_LOAD, S_UNLOAD, S_CGET, S_NONE };
// Entry i belongs to value i of Sub, so both lists must change together. The first entry that fits
// wins: "c" is configure, and cget needs at least "cg".
const char *const subNames[] = {"configure", "render", "swapbuffers",    "makecurrent",      "postredisplay",
                                "width",     "height", "loadbitmapfont", "unloadbitmapfont", "cget"};

// One of the thread's last two size answers, so that repeated queries allocate nothing.
Tcl_Obj *sizeObj(int v) {
    // Returns an object owned by the cache; the caller must not release it. Tcl_SetObjResult takes
    // its own reference.
    ThreadState &ts = threadState();
    Tcl_Obj **sizeCache = ts.sizeCache;
    int &sizeNext = ts.sizeNext;
    for (int i = 0; i < 2; i++) {
        Tcl_Obj *o = sizeCache[i];
        Tcl_WideInt w;
        // The number is read from the object each time, which still works if a script made Tcl
        // change the object's internal type. The null interpreter keeps a failed read from leaving
        // a message.
        if (o && Tcl_GetWideIntFromObj(nullptr, o, &w) == TCL_OK && w == v) return o;
    }
    Tcl_Obj *o = Tcl_NewIntObj(v);
    Tcl_IncrRefCount(o);
    // Drops just the cache's reference, so an old answer still held by a script lives on. The slot
    // index alternates between 0 and 1: width 400 and height 300 both stay cached, and a third
    // value replaces the older of them.
    if (sizeCache[sizeNext]) Tcl_DecrRefCount(sizeCache[sizeNext]);
    sizeCache[sizeNext] = o;
    sizeNext ^= 1;
    return o;
}

int Plio_Widget(ClientData cd, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
    Plio *plio = (Plio *)cd;
    if (objc < 2) {
        Tcl_AppendResult(interp, "wrong # args: should be \"", Tk_PathName(plio->tkwin), " ?options?\"", nullptr);
        return TCL_ERROR;
    }
    int len;
    const char *word = Tcl_GetStringFromObj(objv[1], &len);
    // Sizes are asked for in tight loops; no other built-in begins with w or h, and answering
    // reads one field and runs no callback.
    if ((word[0] == 'w' && strncmp("width", word, len) == 0) || (word[0] == 'h' && strncmp("height", word, len) == 0)) {
        // The tests above accept a prefix, so "wi" answers the width; "wide" does not fit and goes
        // on to the search below.
        Tcl_SetObjResult(interp, sizeObj(word[0] == 'w' ? plio->width : plio->height));
        return TCL_OK;
    }
    int sub = S_NONE;
    // Comparing zero characters would match the first name, so an empty word skips the search and
    // ends in userSubcommand.
    if (len > 0)
        for (int i = 0; i < S_NONE; i++)
            if (strncmp(subNames[i], word, len) == 0) {
                sub = i;
                break;
            }
    // Only "configure" and render run scripts, and they guard the record themselves.
    int code = TCL_OK;
    switch (sub) {
        case S_CONFIGURE:
            if (objc == 2) {
                code = Tk_ConfigureInfo(interp, plio->tkwin, configSpecs, (char *)plio, nullptr, 0);
            } else if (objc == 3) {
                const char *opt = Tcl_GetString(objv[2]);
                // This word is not in the option table. glGetString needs a current context, and
                // the answer describes whichever one is current; with none it is an empty string.
                if (strcmp(opt, "-extensions") == 0) {
                    const char *ext = glXGetCurrentContext() ? (const char *)glGetString(GL_EXTENSIONS) : nullptr;
                    Tcl_SetObjResult(interp, Tcl_NewStringObj(ext ? ext : "", -1));
                } else {
                    code = Tk_ConfigureInfo(interp, plio->tkwin, configSpecs, (char *)plio, opt, 0);
                }
            } else {
                // The flag limits Tk to the options named here. Without it, options left out would
                // be set again from the option database and the defaults.
                code = configureArgs(plio, interp, objc - 2, objv + 2, TK_CONFIG_ARGV_ONLY);
                // The reshape script leaves its result; the subcommand's is empty.
                if (code == TCL_OK) Tcl_ResetResult(interp);
            }
            break;
        case S_RENDER:
            Plio_Render(plio);
            // Drops whatever the display callback left in the result.
            Tcl_ResetResult(interp);
            break;
        case S_SWAP: Plio_SwapBuffers(plio); break;
        case S_CURRENT: Plio_MakeCurrent(plio); break;
        case S_POST: Plio_PostRedisplay(plio); break;
        case S_LOAD: code = loadBitmapFontCmd(plio, interp, objc, objv); break;
        case S_UNLOAD:
            if (objc != 3) {
                Tcl_SetResult(interp, (char *)"wrong # args", TCL_STATIC);
                code = TCL_ERROR;
            } else {
                Plio_UnloadBitmapFont(plio, (GLuint)strtol(Tcl_GetString(objv[2]), nullptr, 10));
            }
            break;
        case S_CGET:
            if (objc != 3) {
                Tcl_AppendResult(interp, "wrong # args: should be \"", Tcl_GetString(objv[0]), " cget option\"",
                                 nullptr);
                code = TCL_ERROR;
            } else {
                // Gives the bare value, while configure with one option gives its full
                // description.
                code = Tk_ConfigureValue(interp, plio->tkwin, configSpecs, (char *)plio, Tcl_GetString(objv[2]), 0);
            }
            break;
        default: code = userSubcommand(plio, interp, word, objc, objv); break;
    }
    return code;
}

// The client data, the main window at load time, is released when "." is destroyed, so the
// live main window is asked for instead.
int Plio_Cmd(ClientData, Tcl_Interp *interp, int argc, const char **argv) {
    if (argc < 2) {
        Tcl_SetResult(interp, (char *)"wrong # args: should be \"plio pathName ?-option value ...?\"", TCL_STATIC);
        return TCL_ERROR;
    }
    // Without a main window Tk's own commands refuse to run, and so does this one.
    Tk_Window mainWin = Tk_MainWindow(interp);
    if (mainWin == nullptr) {
        // The reset is needed because Tcl_AppendResult adds to what is already there, such as a
        // message from Tk_MainWindow.
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "can't invoke \"", argv[0], "\" command: application has been destroyed", nullptr);
        return TCL_ERROR;
    }
    Tk_Window tkwin = Tk_CreateWindowFromPath(interp, mainWin, argv[1], nullptr);
    if (tkwin == nullptr) return TCL_ERROR;
    // Tk looks options up in the option database by class, so the class must be set before
    // Plio_Configure runs.
    Tk_SetClass(tkwin, "Plio");
    // Returns null when memory runs out, where ckalloc would abort the process; the window can
    // then be destroyed and the error reported.
    Plio *plio = (Plio *)attemptckalloc(sizeof(Plio));
    if (plio == nullptr) {
        Tk_DestroyWindow(tkwin);
        Tcl_SetResult(interp, (char *)"not enough memory for a plio widget", TCL_STATIC);
        return TCL_ERROR;
    }
    // Tk frees the old value of a string option before storing a new one, so those fields must
    // start as null. The tests for a context and for callbacks rely on zero too.
    memset(plio, 0, sizeof(Plio));
    liveAdd(plio);
    plio->display = Tk_Display(tkwin);
    plio->tkwin = tkwin;
    plio->interp = interp;
    plio->cursor = None;
    // These values repeat the defaults in configSpecs; change both together.
    plio->rgba = plio->redSize = plio->greenSize = plio->blueSize = 1;
    plio->depthSize = plio->accumRedSize = plio->accumGreenSize = plio->accumBlueSize = 1;
    plio->accumAlphaSize = plio->alphaSize = plio->stencilSize = plio->swapInterval = 1;
    plio->multisampleSamples = 2;
    applyClassDefaults(plio);
    plio->overlayWindow = None;
    plio->overlayColormap = None;
    // The new command may replace one whose deletion destroys this window (a renamed widget
    // that is its parent); Tk keeps the memory of a window that is preserved.
    Tcl_Preserve(tkwin);
    plio->widgetCmd = Tcl_CreateObjCommand(interp, Tk_PathName(tkwin), Plio_Widget, plio, PlioCmdDeletedProc);
    if (windowDead(tkwin)) {
        // Cleared before the command is deleted, because the deletion runs PlioCmdDeletedProc on
        // this record.
        plio->tkwin = nullptr;
        Tcl_DeleteCommandFromToken(interp, plio->widgetCmd);
        // The event handler is not installed yet, so no destroy event will reach this record and
        // it is released here.
        releaseRecord(plio);
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "window \"", argv[1], "\" was destroyed while it was being created", nullptr);
        Tcl_Release(tkwin);
        return TCL_ERROR;
    }
    Tcl_Release(tkwin);
    // Must come before Tk_MakeWindowExist, which calls Plio_CreateWindow through these procs.
    Tk_SetClassProcs(tkwin, &plioClassProcs, plio);
    Tk_CreateEventHandler(tkwin, ExposureMask | StructureNotifyMask, Plio_EventProc, plio);

    // Keeps the memory readable until the matching release, even if a callback destroys the widget
    // meanwhile. Whether the widget can still be used is a separate question, which alive answers.
    Tcl_Preserve(plio);
    // Flags of 0 let Tk fill options that were not given from the option database and the
    // defaults.
    if (Plio_Configure(interp, plio, argc - 2, argv + 2, 0) != TCL_OK) {
        if (alive(plio)) Tk_DestroyWindow(plio->tkwin);
        // Added after the message already in the result, so the cause stays in front.
        Tcl_AppendResult(interp, "Couldn't configure plio widget\n", nullptr);
        Tcl_Release(plio);
        return TCL_ERROR;
    }
    int code = TCL_OK;
    if (plio->context == nullptr) {
        // Set before the window is made: from here on Plio_Configure refuses the context options,
        // also for a script that runs during the creation.
        plio->windowMade = 1;
        // Reports nothing itself; a context that is still null afterwards is the sign of failure.
        Tk_MakeWindowExist(tkwin);
        if (plio->context == nullptr)
            code = TCL_ERROR;
        else
            Plio_MakeCurrent(plio);
    }
    if (code == TCL_OK) {
        Plio_SwapInterval(plio, plio->swapInterval);
        // A callback may destroy the widget or make another context current, so before each one
        // the record is checked and its context made current again.
        if (plio->createFunc && alive(plio)) {
            Plio_MakeCurrent(plio);
            plio->createFunc(plio);
        }
        if (plio->reshapeFunc && alive(plio)) {
            Plio_MakeCurrent(plio);
            plio->reshapeFunc(plio);
        }
        // A callback above may have armed the timer already; the record keeps one token.
        if (plio->timerFunc && alive(plio)) armTimer(plio);
        // The result is the path name, as for Tk's own widgets, and replaces anything the
        // callbacks left.
        Tcl_SetObjResult(interp, Tcl_NewStringObj(argv[1], -1));
        // The record is linked after its creation callbacks, so FindPlio does not find it while
        // they run. New records go to the front.
        if (alive(plio)) {
            ThreadState &ts = threadState();
            plio->next = ts.head;
            ts.head = plio;
        }
    } else {
        // Events handled while the window was made may have replaced the message.
        Tcl_SetResult(interp, (char *)threadState().lastCreateError, TCL_STATIC);
    }
    Tcl_Release(plio);
    return code;
}
}  // namespace

extern "C" {

// Searches the calling thread's finished widgets, newest first: when two share an ident, the one
// created later is returned. Null when none matches.
PLIO_API Plio *FindPlio(const char *ident) {
    for (Plio *p = threadState().head; p; p = p->next)
        if (p->ident && strcmp(p->ident, ident) == 0) return p;
    return nullptr;
}

int Kavloplio_Init(Tcl_Interp *interp) {
    // The stub tables must be filled before other Tcl or Tk functions are called. The 0 accepts
    // later compatible versions, not just 8.1.
    if (Tcl_InitStubs(interp, "8.1", 0) == nullptr) return TCL_ERROR;
    if (Tk_InitStubs(interp, "8.1", 0) == nullptr) return TCL_ERROR;
    // The table of exported functions goes with the package, for extensions that call them
    // through Plio_InitStubs.
    if (Tcl_PkgProvideEx(interp, "kavloplio", KAVLO_VERSION, (ClientData)&plioStubs) != TCL_OK) return TCL_ERROR;
    if (Tcl_CreateCommand(interp, "plio", Plio_Cmd, Tk_MainWindow(interp), nullptr) == nullptr) return TCL_ERROR;
    ThreadState &ts = threadState();
    // The table belongs to the thread, not to the interpreter: a second load in the same thread
    // drops the subcommands registered so far, so extensions must register theirs after this.
    if (ts.commandsReady) Tcl_DeleteHashTable(&ts.commands);
    Tcl_InitHashTable(&ts.commands, TCL_STRING_KEYS);
    ts.commandsReady = true;
    return TCL_OK;
}

int Plio_Configure(Tcl_Interp *interp, Plio *plio, int argc, const char *argv[], int flags) {
    // Taken before Tk overwrites the fields; the comparison below decides whether the window needs
    // a new size.
    int oldWidth = plio->width, oldHeight = plio->height, oldGrid = plio->setGrid;
    // Checked before Tk writes the record, so a refused call changes no option.
    if (plio->windowMade && refuseContextOptions(interp, argc, argv)) return TCL_ERROR;
    if (Tk_ConfigureWidget(interp, plio->tkwin, configSpecs, argc, argv, (char *)plio, flags) != TCL_OK)
        return TCL_ERROR;
    // Runs after Tk has stored the values, since it reads them from the record. Once the window is
    // made the context options can no longer change and need no second check.
    if (!plio->windowMade && checkContextOptions(interp, plio) != TCL_OK) return TCL_ERROR;
    if (argc > 0) forgetScripts(plio);
    if (plio->overlay) {
        Tcl_ResetResult(interp);
        Tcl_SetResult(interp, (char *)"Sorry, overlay was disabled", TCL_STATIC);
        // Cleared before returning, otherwise the next call would fail on the leftover value.
        plio->overlay = 0;
        return TCL_ERROR;
    }
    if (plio->width != oldWidth || plio->height != oldHeight || plio->setGrid != oldGrid) {
        Plio_WorldChanged(plio);
        Tk_ResizeWindow(plio->tkwin, (int)xSize(plio->width), (int)xSize(plio->height));
        // Without a context there is nothing to draw into; during creation Plio_Cmd runs this
        // callback itself once the context exists.
        if (plio->reshapeFunc && plio->context && alive(plio)) {
            Tcl_Preserve(plio);
            Plio_MakeCurrent(plio);
            plio->reshapeFunc(plio);
            Tcl_Release(plio);
        }
    }
    return TCL_OK;
}

// Sets the table up if need be, so it does not depend on an earlier call. Tcl copies the key, so
// cmdName may be a temporary string. Registering a name again replaces its handler.
void Plio_CreateCommand(char *cmdName, Plio_SubcommandProc *cmdProc) {
    ThreadState &ts = threadState();
    if (!ts.commandsReady) {
        Tcl_InitHashTable(&ts.commands, TCL_STRING_KEYS);
        ts.commandsReady = true;
    }
    int isNew;
    Tcl_HashEntry *e = Tcl_CreateHashEntry(&ts.commands, cmdName, &isNew);
    Tcl_SetHashValue(e, (ClientData)cmdProc);
}

const char *Plio_Ident(Plio *plio) { return plio->ident; }
int Plio_Width(Plio *plio) { return plio->width; }
int Plio_Height(Plio *plio) { return plio->height; }
Tcl_Interp *Plio_Interp(Plio *plio) { return plio->interp; }
Tk_Window Plio_TkWin(Plio *plio) { return plio->tkwin; }
// Needs a record whose window still exists, as the answer is read through tkwin; the same holds
// for the three accessors that follow.
Display *Plio_Display(Plio *plio) { return Tk_Display(plio->tkwin); }
Screen *Plio_Screen(Plio *plio) { return Tk_Screen(plio->tkwin); }
int Plio_ScreenNumber(Plio *plio) { return Tk_ScreenNumber(plio->tkwin); }
Colormap Plio_Colormap(Plio *plio) { return Tk_Colormap(plio->tkwin); }
ClientData Plio_GetClientData(Plio *plio) { return plio->clientData; }
void Plio_SetClientData(Plio *plio, ClientData clientData) { plio->clientData = clientData; }

}  // extern "C"
