// The commands that call Tk. A package loads without Tk (in a plain tclsh, on a machine without
// a display); those commands then fail with a Tcl error saying that they need Tk, and work as
// soon as Tk is loaded into the interpreter.
//
//     KB_FN_AS(kavloPhotoChans, KB_NEEDS_TK(kavloPhotoChans), "imgName:char *"),
#pragma once

#include "kb.h"

// After the engine: Xlib, which tk.h brings in, defines Status as a macro.
#include <tk.h>

namespace kb {

// Whether Tk runs in this interpreter, with its stubs bound (bound here when Tk came after the
// package). Another interpreter's Tk does not count: Tk's functions need this one's main window.
inline bool haveTk(Tcl_Interp *interp) {
    bool ok = Tcl_PkgPresentEx(interp, "Tk", "8.4", 0, nullptr) != nullptr &&
              (tkStubsPtr || Tk_InitStubs(interp, "8.4", 0)) && Tk_MainWindow(interp) != nullptr;
    if (!ok) Tcl_ResetResult(interp);
    return ok;
}

template <auto F, FixedString Name>
struct NeedsTk;

template <class R, class... A, R (*F)(Tcl_Interp *, A...), FixedString Name>
struct NeedsTk<F, Name> {
    static Checked<R> call(Tcl_Interp *interp, A... a) {
        if (!haveTk(interp))
            return {R(), Tcl_ObjPrintf("%s needs Tk, and this interpreter has none: package require Tk first", Name.s)};
        return {F(interp, a...), nullptr};
    }
};

}  // namespace kb

#define KB_NEEDS_TK(fn) (::kb::NeedsTk<&fn, #fn>::call)
