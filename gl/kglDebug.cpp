// Debug messages to a script: glDebugMessageCallback takes a command prefix, which is called with
// the source, type, id, severity and text of each message. The GL calls its callback in the
// middle of a command, where a script must not call the GL again, and possibly from a thread of
// its own, where Tcl must not run; so the callback only keeps the message. Messages raised in the
// interpreter's thread are handed over when the command that raised them ends (KGL_DELIVER_DEBUG
// in every wrapper), or from the event loop when no kavlogl command raised them; messages from
// other threads are queued to the interpreter's thread as Tcl events.
#include "kglRuntime.h"

#include <climits>

namespace kgl {

bool debugPending = false;

namespace {

struct Message {
    GLenum source, type, severity;
    GLuint id;
    int length;
    Message *next;
    char text[1];
};

struct List {
    Message *head = nullptr;
    Message **tail = &head;
    void push(Message *m) {
        m->next = nullptr;
        *tail = m;
        tail = &m->next;
    }
    Message *take() {
        Message *m = head;
        head = nullptr;
        tail = &head;
        return m;
    }
};

// One per context that was given a callback. The GL keeps its address as the callback's user
// parameter, so a sink is never freed: a context made later at the same address reuses it.
struct Sink {
    void *contextId;
    Tcl_Interp *interp;
    Tcl_Obj *prefix;  // null once the callback was removed
    Tcl_ThreadId thread;
    List local;  // raised in the interpreter's thread
    bool idlePending;
    Tcl_Mutex mutex;  // guards queued and eventPending
    List queued;      // raised in other threads
    bool eventPending;
    Sink *next;
};

Sink *sinks = nullptr;
bool delivering = false;

struct DebugEvent {
    Tcl_Event header;
    Sink *sink;
};

Tcl_Obj *enumName(GLenum value, const char *prefix) {
    size_t len = std::strlen(prefix);
    for (int i = 0; i < enumerantCount; ++i)
        if (!enumerants[i].negative && enumerants[i].value == value &&
            std::strncmp(enumerants[i].name, prefix, len) == 0)
            return Tcl_NewStringObj(enumerants[i].name, -1);
    return Tcl_NewWideIntObj(Tcl_WideInt(value));
}

// Calls the sink's prefix with each message, at the global level; an error is a background
// error, and the interpreter's result and error state are kept.
void run(Sink *s, Message *m) {
    while (m) {
        Message *next = m->next;
        Tcl_Interp *ip = s->interp;
        if (s->prefix && ip && !Tcl_InterpDeleted(ip)) {
            Tcl_Obj *cmd = Tcl_DuplicateObj(s->prefix);
            Tcl_IncrRefCount(cmd);
            Tcl_Obj *words[5] = {enumName(m->source, "GL_DEBUG_SOURCE_"), enumName(m->type, "GL_DEBUG_TYPE_"),
                                 Tcl_NewWideIntObj(Tcl_WideInt(m->id)), enumName(m->severity, "GL_DEBUG_SEVERITY_"),
                                 Tcl_NewStringObj(m->text, m->length)};
            Tcl_ListObjReplace(nullptr, cmd, INT_MAX, 0, 5, words);
            Tcl_Preserve(ip);
            Tcl_InterpState state = Tcl_SaveInterpState(ip, TCL_OK);
            int code = Tcl_EvalObjEx(ip, cmd, TCL_EVAL_GLOBAL);
            if (code != TCL_OK) Tcl_BackgroundException(ip, code);
            Tcl_RestoreInterpState(ip, state);
            Tcl_Release(ip);
            Tcl_DecrRefCount(cmd);
        }
        std::free(m);
        m = next;
    }
}

// The messages raised in this thread so far; those that their own callbacks raise wait for the
// next command or the event loop.
void deliverLocal() {
    if (delivering) return;
    delivering = true;
    debugPending = false;
    for (Sink *s = sinks; s; s = s->next)
        if (s->local.head) run(s, s->local.take());
    delivering = false;
    for (Sink *s = sinks; s; s = s->next)
        if (s->local.head) debugPending = true;
}

void idleDeliver(ClientData cd) {
    static_cast<Sink *>(cd)->idlePending = false;
    deliverLocal();
    Sink *s = static_cast<Sink *>(cd);
    if (s->local.head && !s->idlePending) {
        s->idlePending = true;
        Tcl_DoWhenIdle(idleDeliver, s);
    }
}

int eventDeliver(Tcl_Event *ev, int) {
    Sink *s = reinterpret_cast<DebugEvent *>(ev)->sink;
    Tcl_MutexLock(&s->mutex);
    Message *m = s->queued.take();
    s->eventPending = false;
    Tcl_MutexUnlock(&s->mutex);
    run(s, m);
    return 1;
}

void KGL_APIENTRY receive(GLenum source, GLenum type, GLuint id, GLenum severity, GLsizei length, const GLchar *text,
                          const void *user) {
    Sink *s = static_cast<Sink *>(const_cast<void *>(user));
    size_t n = text ? (length >= 0 ? size_t(length) : std::strlen(text)) : 0;
    if (n > (1u << 20)) n = 1u << 20;
    Message *m = static_cast<Message *>(std::malloc(sizeof(Message) + n));
    if (!m) return;
    m->source = source;
    m->type = type;
    m->id = id;
    m->severity = severity;
    m->length = int(n);
    if (n) std::memcpy(m->text, text, n);
    m->text[n] = '\0';
    if (Tcl_GetCurrentThread() == s->thread) {
        s->local.push(m);
        debugPending = true;
        if (!s->idlePending) {
            s->idlePending = true;
            Tcl_DoWhenIdle(idleDeliver, s);
        }
        return;
    }
    Tcl_MutexLock(&s->mutex);
    s->queued.push(m);
    bool post = !s->eventPending;
    s->eventPending = true;
    Tcl_MutexUnlock(&s->mutex);
    if (post) {
        DebugEvent *ev = reinterpret_cast<DebugEvent *>(ckalloc(sizeof(DebugEvent)));
        ev->header.proc = eventDeliver;
        ev->sink = s;
        Tcl_ThreadQueueEvent(s->thread, &ev->header, TCL_QUEUE_TAIL);
        Tcl_ThreadAlert(s->thread);
    }
}

}  // namespace

void deliverDebug(Tcl_Interp *) { deliverLocal(); }

int getCommandPrefix(Tcl_Obj *o) {
    int words;
    if (isNullText(o) || Tcl_ListObjLength(nullptr, o, &words) == TCL_OK) return kb::OK;
    return kb::ERR_TYPE;
}

int setDebugCallback(Tcl_Interp *ip, void *fn, Tcl_Obj *prefix) {
    using F = void(KGL_APIENTRY *)(GLDEBUGPROC, const void *);
    void *id = currentId();
    Sink *s = sinks;
    while (s && s->contextId != id) s = s->next;
    int words = 0;
    if (!isNullText(prefix)) Tcl_ListObjLength(nullptr, prefix, &words);
    if (words == 0) {
        reinterpret_cast<F>(fn)(nullptr, nullptr);
        if (s && s->prefix) {
            Tcl_DecrRefCount(s->prefix);
            s->prefix = nullptr;
        }
        voidResult(ip);
        return TCL_OK;
    }
    if (!s) {
        s = static_cast<Sink *>(std::calloc(1, sizeof(Sink)));
        if (!s) return kb::reportError(ip, kb::ERR_MEMORY, "not enough memory for a debug callback");
        s->local.tail = &s->local.head;
        s->queued.tail = &s->queued.head;
        s->contextId = id;
        s->next = sinks;
        sinks = s;
    }
    s->thread = Tcl_GetCurrentThread();
    Tcl_Obj *copy = Tcl_DuplicateObj(prefix);
    Tcl_IncrRefCount(copy);
    if (s->prefix) Tcl_DecrRefCount(s->prefix);
    s->prefix = copy;
    if (s->interp != ip) {
        Tcl_Preserve(ip);
        if (s->interp) Tcl_Release(s->interp);
        s->interp = ip;
    }
    reinterpret_cast<F>(fn)(receive, s);
    voidResult(ip);
    return TCL_OK;
}

}  // namespace kgl
