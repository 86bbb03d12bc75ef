// The command-table engine. A script command is one declarative line:
//
//     KB_FN(kavloMatfRotate, "angle:float, axis:float [3], m:float [16]"),
//
// The line names the function (which is also the command name) and lists its script arguments
// as name:declared type, in order. The C++ parameter types choose the converters at compile time;
// the declared spellings are only for the usage text and the error messages, which the engine
// derives from the line on the failure paths. A function whose first parameter is Tcl_Interp *
// receives the interpreter; it is not listed and shifts the argument numbers in messages by one.
// Every pointer argument refuses "NULL" with ValueError, since the function reads or writes
// through it, unless a '?' before its name marks it optional ("?newRot:float *": a release of
// nothing, an optional output, a pointer member set to none); a '!' says the refusal explicitly
// for a record argument ("!rGen:randomGen"). A '~' marks a record argument that the function
// releases, so its address leaves the ownership table as with delete_<Rec> ("~rGen:randomGen").
// The engine checks at compile time that the line lists as many arguments as the function takes.
//
// Records are declared by their members, one line each, through an X-macro:
//
//     #define RANDOMGEN_MEMBERS(M) M(RandomGenStruct, r0, "unsigned short") ...
//     KB_RECORD_CLASS(RandomGenStruct, RANDOMGEN_MEMBERS)     // the record class
//     KB_RECORD_COMMANDS(RandomGenStruct, RANDOMGEN_MEMBERS), // in the table: accessors,
//                                                              // new_, delete_, constructor
//
// The record's C type must appear in the package's type module (KB_TYPE) with its class.
#pragma once

#include "kbRuntime.h"

#include <cfloat>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <tuple>
#include <type_traits>
#include <utility>

namespace kb {

// ---- compile-time strings and declarations ----

template <size_t N>
struct FixedString {
    char s[N];
    constexpr FixedString(const char (&a)[N]) {
        for (size_t i = 0; i < N; ++i) s[i] = a[i];
    }
};

// The registry type this library uses for pointers to T; bound by the registry join.
template <class T>
inline TypeInfo *typeSlot = nullptr;

// ---- argument converters: FromObj<T>::get reads a script value into a parameter of type T ----

int getLong(Tcl_Obj *obj, long lo, long hi, long *out);
int getULong(Tcl_Obj *obj, unsigned long hi, unsigned long *out);
int getFloat(Tcl_Obj *obj, float *out);
int getDouble(Tcl_Obj *obj, double *out);

// A byte-array argument: the value's own byte storage, written in place. A later argument may
// be the same value and convert it to another type, which releases that storage, so functions
// take the storage through current() when they use it.
struct Bytes {
    Tcl_Obj *obj;
    unsigned char *data;
    int length;
    unsigned char *current() { return data = Tcl_GetByteArrayFromObj(obj, &length); }
};

// The calling interpreter, supplied by the engine like a leading Tcl_Interp * but without shifting
// the argument numbers in messages: for the engine's own release functions.
struct Caller {
    Tcl_Interp *interp;
};

// A pointer that a record member takes over: the address leaves the ownership table. Unlike a
// '~' argument the callee does not release it, so a release requested during the same command stays.
template <class P>
struct Disown {
    P p;
};
template <class T>
struct IsDisown : std::false_type {};
template <class P>
struct IsDisown<Disown<P>> : std::true_type {};

// The source block of a fixed-array member: "NULL" is refused with ValueError.
template <class E>
struct ArrayIn {
    const E *p;
};

template <class T, class = void>
struct FromObj;

template <class T>
struct FromObj<T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>>> {
    static int get(Tcl_Interp *, Tcl_Obj *o, T &v) {
        constexpr long lo = long(std::numeric_limits<T>::min()), hi = long(std::numeric_limits<T>::max());
        long l;
        int s;
        if (o->typePtr == intObjType) {
            l = o->internalRep.longValue;
            s = l < lo || l > hi ? ERR_OVERFLOW : OK;
        } else {
            s = getLong(o, lo, hi, &l);
        }
        v = T(l);
        return s;
    }
};

template <class T>
struct FromObj<T, std::enable_if_t<std::is_integral_v<T> && std::is_unsigned_v<T>>> {
    static int get(Tcl_Interp *, Tcl_Obj *o, T &v) {
        constexpr unsigned long hi = (unsigned long)std::numeric_limits<T>::max();
        unsigned long l;
        int s;
        if (o->typePtr == intObjType) {
            long w = o->internalRep.longValue;
            l = (unsigned long)w;
            s = w < 0 || l > hi ? ERR_OVERFLOW : OK;
        } else {
            s = getULong(o, hi, &l);
        }
        v = T(l);
        return s;
    }
};

template <>
struct FromObj<float> {
    static int get(Tcl_Interp *, Tcl_Obj *o, float &v) {
        if (o->typePtr == doubleObjType) {
            double d = o->internalRep.doubleValue;
            if (d < -FLT_MAX || d > FLT_MAX) return ERR_OVERFLOW;
            v = float(d);
            return OK;
        }
        return getFloat(o, &v);
    }
};

template <>
struct FromObj<double> {
    static int get(Tcl_Interp *, Tcl_Obj *o, double &v) {
        if (o->typePtr == doubleObjType) {
            v = o->internalRep.doubleValue;
            return OK;
        }
        return getDouble(o, &v);
    }
};

template <class C>
struct FromObj<C *, std::enable_if_t<std::is_same_v<std::remove_cv_t<C>, char>>> {
    static int get(Tcl_Interp *, Tcl_Obj *o, C *&v) {
        v = Tcl_GetString(o);
        return OK;
    }
};

template <class P>
TypeInfo *expectedType() {
    if constexpr (std::is_void_v<std::remove_cv_t<P>>)
        return nullptr;
    else
        return typeSlot<std::remove_cv_t<P>>;
}

template <class P>
struct FromObj<P *, std::enable_if_t<!std::is_same_v<std::remove_cv_t<P>, char>>> {
    static int get(Tcl_Interp *interp, Tcl_Obj *o, P *&v) {
        // A handle used before, of exactly the expected type: the address it remembers.
        if (o->typePtr == &handleObjType && o->internalRep.twoPtrValue.ptr2 == expectedType<P>() &&
            o->internalRep.twoPtrValue.ptr2) {
            v = static_cast<P *>(o->internalRep.twoPtrValue.ptr1);
            return OK;
        }
        void *p;
        int s = convertPointer(interp, o, &p, expectedType<P>());
        v = static_cast<P *>(p);
        return s;
    }
};

template <class P>
struct FromObj<Disown<P *>> {
    static int get(Tcl_Interp *interp, Tcl_Obj *o, Disown<P *> &v) {
        void *p;
        int s = convertPointer(interp, o, &p, expectedType<P>());
        // A released vector handed to a record would be freed twice.
        if (s == OK && p && blockBytes(p) == kBlockReleased) s = ERR_RELEASED;
        if (s == OK && p) disown(interp, p, false);
        v.p = static_cast<P *>(p);
        return s;
    }
};

template <class E>
struct FromObj<ArrayIn<E>> {
    static int get(Tcl_Interp *interp, Tcl_Obj *o, ArrayIn<E> &v) {
        void *p;
        int s = convertPointer(interp, o, &p, typeSlot<E>);
        if (s == OK && !p) return ERR_VALUE;
        v.p = static_cast<const E *>(p);
        return s;
    }
};

template <>
struct FromObj<Bytes> {
    static int get(Tcl_Interp *, Tcl_Obj *o, Bytes &v) {
        v.obj = o;
        v.data = Tcl_GetByteArrayFromObj(o, &v.length);
        return OK;
    }
};

// ---- result converters: ToResult<R>::set makes a returned R the command's result ----
//
// Numbers go into the interpreter's own result object when nothing else holds it, so that a
// number result allocates nothing; otherwise a new object becomes the result.

inline void setIntResult(Tcl_Interp *interp, int v) {
    Tcl_Obj *r = Tcl_GetObjResult(interp);
    if (Tcl_IsShared(r))
        Tcl_SetObjResult(interp, Tcl_NewIntObj(v));
    else
        Tcl_SetIntObj(r, v);
}

inline void setDoubleResult(Tcl_Interp *interp, double v) {
    Tcl_Obj *r = Tcl_GetObjResult(interp);
    if (Tcl_IsShared(r))
        Tcl_SetObjResult(interp, Tcl_NewDoubleObj(v));
    else
        Tcl_SetDoubleObj(r, v);
}

template <class R, class = void>
struct ToResult;

template <class R>
struct ToResult<R, std::enable_if_t<(std::is_integral_v<R> && std::is_signed_v<R>) || std::is_enum_v<R>>> {
    static void set(Tcl_Interp *interp, R v) { setIntResult(interp, int(v)); }
};

template <class R>
struct ToResult<R, std::enable_if_t<std::is_integral_v<R> && std::is_unsigned_v<R>>> {
    static void set(Tcl_Interp *interp, R v) {
        if ((unsigned long)v <= 2147483646UL)
            setIntResult(interp, int(v));
        else
            Tcl_SetObjResult(interp, Tcl_ObjPrintf("%lu", (unsigned long)v));
    }
};

template <class R>
struct ToResult<R, std::enable_if_t<std::is_floating_point_v<R>>> {
    static void set(Tcl_Interp *interp, R v) { setDoubleResult(interp, double(v)); }
};

template <class C>
struct ToResult<C *, std::enable_if_t<std::is_same_v<std::remove_cv_t<C>, char>>> {
    static void set(Tcl_Interp *interp, C *v) { Tcl_SetObjResult(interp, Tcl_NewStringObj(v ? v : "", -1)); }
};

template <class P>
struct ToResult<P *, std::enable_if_t<!std::is_same_v<std::remove_cv_t<P>, char>>> {
    static void set(Tcl_Interp *interp, P *v) {
        Tcl_SetObjResult(interp, newPointerResult(interp, const_cast<void *>(static_cast<const void *>(v)),
                                                  typeSlot<std::remove_cv_t<P>>));
    }
};

// A function that can fail its command returns Checked<R>: a non-null error (a fresh value)
// fails the command with that value as the result; otherwise value is the result as R's.
template <class R>
struct Checked {
    R value;
    Tcl_Obj *error;
};
template <>
struct Checked<void> {
    Tcl_Obj *error;
};

// A function that refuses one of its arguments after the conversions (an index outside the
// block its vector lies in) returns Refuse<R>: a code other than OK fails the command with the
// report of argument arg (counted from 0 among the script's arguments) for that code.
template <class R = void>
struct Refuse {
    R value;
    int code;
    int arg;
};
template <>
struct Refuse<void> {
    int code;
    int arg;
};
template <class R>
struct IsRefuse : std::false_type {};
template <class R>
struct IsRefuse<Refuse<R>> : std::true_type {
    using Value = R;
};

template <class R>
struct IsChecked : std::false_type {};
template <class R>
struct IsChecked<Checked<R>> : std::true_type {
    using Value = R;
};

// ---- the wrapper ----

template <class F>
struct Signature;

template <class R, class... A>
struct Signature<R (*)(A...)> {
    using Result = R;
    using Params = std::tuple<A...>;
    static constexpr int arity = sizeof...(A);
};

template <class R, class... A>
struct Signature<R (*)(A...) noexcept> : Signature<R (*)(A...)> {};

template <class Params, class T>
constexpr bool firstIs() {
    if constexpr (std::tuple_size_v<Params> == 0)
        return false;
    else
        return std::is_same_v<std::tuple_element_t<0, Params>, T>;
}

template <auto F, FixedString Name, FixedString Decl>
struct Cmd {
    using Sig = Signature<decltype(F)>;
    using Params = typename Sig::Params;
    static constexpr int shift = firstIs<Params, Tcl_Interp *>() ? 1 : 0;
    static constexpr int skip = shift || firstIs<Params, Caller>() ? 1 : 0;
    static constexpr int n = Sig::arity - skip;
    static constexpr const char *name() { return Name.s; }
    static_assert(declCount(Decl.s) == n,
                  "the declaration lists a different number of arguments than the function takes");

    template <size_t I>
    using Param = std::decay_t<std::tuple_element_t<I + skip, Params>>;

    template <size_t I>
    static int convert(Tcl_Interp *interp, Tcl_Obj *o, Param<I> &v) {
        int s = FromObj<Param<I>>::get(interp, o, v);
        if constexpr (IsDisown<Param<I>>::value) {
            if constexpr (!declMark(Decl.s, int(I), '?')) {
                if (s == OK && !v.p) s = ERR_NULL_RECORD;
            }
        } else if constexpr (std::is_pointer_v<Param<I>> &&
                             !std::is_same_v<std::remove_cv_t<std::remove_pointer_t<Param<I>>>, char>) {
            if constexpr (!declMark(Decl.s, int(I), '?')) {
                if (s == OK && !v) s = ERR_NULL_RECORD;
            }
            if constexpr (declMark(Decl.s, int(I), '~')) {
                // An owning record object command must not release the record a second time.
                if (s == OK && v) disown(interp, const_cast<void *>(static_cast<const void *>(v)), true);
            }
        }
        return s;
    }

    // void f(P *) whose one argument carries the '~' mark.
    static constexpr bool releasesOnlyArgument() {
        if constexpr (n == 1 && skip == 0 && std::is_void_v<typename Sig::Result>) {
            return std::is_pointer_v<Param<0>> && declMark(Decl.s, 0, '~');
        } else {
            return false;
        }
    }
    static void releaseThrough(void *p) {
        if constexpr (releasesOnlyArgument()) F(static_cast<Param<0>>(p));
    }

    template <size_t... I>
    static int invoke(Tcl_Interp *interp, Tcl_Obj *const objv[], std::index_sequence<I...>) {
        std::tuple<Param<I>...> args;
        int code = OK;
        int failed = 0;
        unsigned mark = holdsTaken;
        bool ok =
            ((code = convert<I>(interp, objv[I + 1], std::get<I>(args)), code == OK || (failed = int(I), false)) &&
             ...);
        if (!ok) {
            if (holdsTaken != mark) dropHolds(interp, mark);
            return argumentError(interp, code, Name.s, Decl.s, failed, failed + 1 + shift);
        }
        using R = typename Sig::Result;
        // The function with the converted arguments, after the interpreter or the caller record
        // where its first parameter asks for one.
        auto callF = [&]() -> R {
            if constexpr (shift)
                return F(interp, std::get<I>(args)...);
            else if constexpr (skip)
                return F(Caller{interp}, std::get<I>(args)...);
            else
                return F(std::get<I>(args)...);
        };
        if constexpr (releasesOnlyArgument()) {
            // A release function waits, like every release, for the end of a command whose
            // conversion ran a script and may already hold the record.
            releaseWhenFree(interp, &releaseThrough, const_cast<void *>(static_cast<const void *>(std::get<0>(args))));
            if (holdsTaken != mark) {
                dropHolds(interp, mark);
                Tcl_ResetResult(interp);
            }
        } else if constexpr (std::is_void_v<R>) {
            callF();
            // Only a conversion through a command name leaves a result behind.
            if (holdsTaken != mark) {
                dropHolds(interp, mark);
                Tcl_ResetResult(interp);
            } else if constexpr (shift) {
                Tcl_Obj *r = Tcl_GetObjResult(interp);
                if (!r->bytes || r->length != 0) Tcl_ResetResult(interp);
            }
        } else if constexpr (IsRefuse<R>::value) {
            R r = callF();
            bool held = holdsTaken != mark;
            if (held) dropHolds(interp, mark);
            if (r.code != OK) return argumentError(interp, r.code, Name.s, Decl.s, r.arg, r.arg + 1 + shift);
            using V = typename IsRefuse<R>::Value;
            // As for a void function: only a conversion through a command name leaves a result.
            if constexpr (std::is_void_v<V>) {
                if (held) Tcl_ResetResult(interp);
            } else {
                ToResult<V>::set(interp, r.value);
            }
        } else if constexpr (IsChecked<R>::value) {
            R r = callF();
            if (holdsTaken != mark) dropHolds(interp, mark);
            if (r.error) {
                Tcl_SetObjResult(interp, r.error);
                return TCL_ERROR;
            }
            using V = typename IsChecked<R>::Value;
            if constexpr (std::is_void_v<V>)
                Tcl_ResetResult(interp);
            else
                ToResult<V>::set(interp, r.value);
        } else {
            R r = callF();
            ToResult<R>::set(interp, r);
            if (holdsTaken != mark) dropHolds(interp, mark);
        }
        return TCL_OK;
    }

    static int call(ClientData, Tcl_Interp *interp, int objc, Tcl_Obj *const objv[]) {
        if (objc - 1 != n) return countError(interp, objc - 1, n, Name.s, Decl.s);
        return invoke(interp, objv, std::make_index_sequence<n>{});
    }
};

// The command table entry of a wrapper: its name is the one the wrapper reports in its messages.
template <class Wrapper>
constexpr Command entry() {
    return Command{Wrapper::name(), &Wrapper::call, nullptr};
}
template <auto F, FixedString Name, FixedString Decl>
constexpr Command def() {
    return entry<Cmd<F, Name, Decl>>();
}

#define KB_FN(fn, decl) ::kb::def<&fn, #fn, decl>()
// A command named name whose handler calls fn, for a checking adapter of a C function.
#define KB_FN_AS(name, fn, decl) ::kb::def<&fn, #name, decl>()

// ---- type modules ----

struct TypeDecl {
    const char *tag;
    const char *names;
    TypeInfo **slot;
    RecordClass *record;
};

#define KB_TYPE(T, tag, names) \
    ::kb::TypeDecl { tag, names, &::kb::typeSlot<T>, nullptr }
#define KB_RECORD_TYPE(T, tag, names, cls) \
    ::kb::TypeDecl { tag, names, &::kb::typeSlot<T>, &cls }

// True when tag a comes strictly before tag b in byte order.
constexpr bool tagBefore(const char *a, const char *b) {
    while (*a && *a == *b) ++a, ++b;
    return (unsigned char)*a < (unsigned char)*b;
}

template <size_t N>
constexpr bool sortedByTag(const TypeDecl (&d)[N]) {
    for (size_t i = 1; i < N; ++i)
        if (!tagBefore(d[i - 1].tag, d[i].tag)) return false;
    return true;
}

// A type module's declarations made at compile time from lists of declarations.
template <size_t N>
struct TypeDecls {
    TypeDecl d[N];
};

// The declarations of a and b, each in tag order, in one list in tag order: a package's own
// types and the element types every package shares (kbElementTypes.h).
template <size_t N, size_t M>
constexpr TypeDecls<N + M> mergedByTag(const TypeDecl (&a)[N], const TypeDecl (&b)[M]) {
    TypeDecls<N + M> out{};
    size_t i = 0, j = 0, k = 0;
    while (i < N || j < M) out.d[k++] = j == M || (i < N && tagBefore(a[i].tag, b[j].tag)) ? a[i++] : b[j++];
    return out;
}

template <size_t N>
struct StaticModule {
    TypeInfo info[N];
    CastEntry cast[N];
    TypeInfo *initial[N];
    CastEntry *castInitial[N];
    TypeInfo *types[N];
    TypeInfo **slots[N];
    Module module;

    explicit StaticModule(const TypeDecl (&d)[N]) {
        for (size_t i = 0; i < N; ++i) {
            info[i] = TypeInfo{d[i].tag, d[i].names, nullptr, d[i].record};
            cast[i] = CastEntry{&info[i], nullptr, nullptr, nullptr};
            initial[i] = &info[i];
            castInitial[i] = &cast[i];
            types[i] = &info[i];
            slots[i] = d[i].slot;
        }
        module = Module{types, N, nullptr, initial, castInitial, slots};
    }
};

// ---- records ----

template <class>
struct MemberTraits;
template <class R, class T>
struct MemberTraits<T R::*> {
    using Rec = R;
    using Type = T;
};

template <auto M, class T = typename MemberTraits<decltype(M)>::Type, class = void>
struct Access;

// release(self) gives up what the member owns when its record is released: only strings own.
template <auto M, class T>
struct Access<M, T, std::enable_if_t<std::is_arithmetic_v<T>>> {
    using Rec = typename MemberTraits<decltype(M)>::Rec;
    static T get(Rec *self) { return self->*M; }
    static void set(Rec *self, T v) { self->*M = v; }
    static void release(Rec *) {}
};

// A record's strings are always its own heap copies, released on the next set and with the record.
template <auto M>
struct Access<M, char *> {
    using Rec = typename MemberTraits<decltype(M)>::Rec;
    static const char *get(Rec *self) { return self->*M; }
    static void release(Rec *self) { std::free(self->*M); }
    static void set(Rec *self, const char *v) {
        std::free(self->*M);
        size_t n = std::strlen(v) + 1;
        char *copy = static_cast<char *>(std::malloc(n));
        if (copy) std::memcpy(copy, v, n);
        self->*M = copy;
    }
};

template <auto M, class P>
struct Access<M, P *, std::enable_if_t<!std::is_same_v<P, char>>> {
    using Rec = typename MemberTraits<decltype(M)>::Rec;
    static P *get(Rec *self) { return self->*M; }
    static void set(Rec *self, Disown<P *> v) { self->*M = v.p; }
    static void release(Rec *) {}
};

template <auto M, class E, size_t N>
struct Access<M, E[N]> {
    using Rec = typename MemberTraits<decltype(M)>::Rec;
    static E *get(Rec *self) { return self->*M; }
    static void set(Rec *self, ArrayIn<E> v) {
        for (size_t i = 0; i < N; ++i) (self->*M)[i] = v.p[i];
    }
    static void release(Rec *) {}
};

// Release is the record class's release function: its strings, then the record.
template <class Rec, void (*Release)(void *)>
struct RecordOps {
    static Rec *create() { return static_cast<Rec *>(std::calloc(1, sizeof(Rec))); }
    // A release requested while another command converts its arguments waits for its end.
    static void destroy(Caller c, Disown<Rec *> self) { releaseWhenFree(c.interp, Release, self.p); }
};

#define KB_GETTER(Rec, m) ::kb::Cmd<&::kb::Access<&Rec::m>::get, #Rec "_" #m "_get", "!self:" #Rec " *">
// A pointer member may be set to null (the record then points at nothing); the mark means nothing
// to the other members' converters (a fixed array's source block is read, so null is refused).
#define KB_SETTER(Rec, m, decl) \
    ::kb::Cmd<&::kb::Access<&Rec::m>::set, #Rec "_" #m "_set", "!self:" #Rec " *, ?" #m ":" decl>
#define KB_MEMBER_ATTRIBUTE(Rec, m, decl) \
    ::kb::Attribute{"-" #m, &KB_GETTER(Rec, m)::call, &KB_SETTER(Rec, m, decl)::call},
#define KB_MEMBER_COMMANDS(Rec, m, decl) ::kb::entry<KB_SETTER(Rec, m, decl)>(), ::kb::entry<KB_GETTER(Rec, m)>(),
#define KB_RECORD_OPS(Rec) ::kb::RecordOps<Rec, &Rec##_release>
#define KB_RECORD_NEW(Rec) ::kb::Cmd<&KB_RECORD_OPS(Rec)::create, "new_" #Rec, "">
#define KB_MEMBER_RELEASE(Rec, m, decl) ::kb::Access<&Rec::m>::release(static_cast<Rec *>(p));

#define KB_RECORD_CLASS(Rec, MEMBERS)                                                                              \
    static void Rec##_release(void *p) {                                                                           \
        if (!p) return;                                                                                            \
        MEMBERS(KB_MEMBER_RELEASE)                                                                                 \
        std::free(p);                                                                                              \
    }                                                                                                              \
    static const ::kb::Attribute Rec##_attributes[] = {MEMBERS(KB_MEMBER_ATTRIBUTE){nullptr, nullptr, nullptr}};   \
    static ::kb::RecordClass Rec##_class = {#Rec, &::kb::typeSlot<Rec>, &KB_RECORD_NEW(Rec)::call, &Rec##_release, \
                                            Rec##_attributes};

// A record's commands, for Rec = RandomGenStruct and its member r0: RandomGenStruct_r0_set,
// RandomGenStruct_r0_get (one pair per member), new_RandomGenStruct, delete_RandomGenStruct and the
// record constructor RandomGenStruct; likewise GLMmodel_numvertices_get, delete_GLMgroup ...
#define KB_RECORD_COMMANDS(Rec, MEMBERS)                                                               \
    MEMBERS(KB_MEMBER_COMMANDS)::kb::entry<KB_RECORD_NEW(Rec)>(),                                      \
        ::kb::def<&KB_RECORD_OPS(Rec)::destroy, "delete_" #Rec, "?self:" #Rec " *">(), ::kb::Command { \
#Rec, &::kb::recordConstructorCommand, &Rec##_class                                            \
    }

}  // namespace kb
