/* What the packages' stub libraries share: the table of functions a package provided with its
 * name, found by requiring the package and checked by the magic number the table starts with.
 * Compiled into each stub library; no part of a package's API. */
#ifndef KB_STUB_LIB_H
#define KB_STUB_LIB_H

#include <tcl.h>

#include <string.h>

/* Requires the package (at least version, exactly it when exact) and stores its table's address
 * in the table pointer at slot: the version found, or NULL with the error in the interpreter and
 * the pointer unchanged. */
static const char *kbRequireStubs(Tcl_Interp *interp, const char *package, const char *version, int exact,
                                  unsigned int magic, void *slot) {
    ClientData found = NULL;
    const char *actual = Tcl_PkgRequireEx(interp, package, version, exact, &found);
    if (actual == NULL) return NULL;
    if (found == NULL || *(const unsigned int *)found != magic) {
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "Error loading ", package, " (requested version ", version ? version : "any",
                         ", actual version ", actual, "): missing stub table pointer", NULL);
        return NULL;
    }
    memcpy(slot, &found, sizeof found);
    return actual;
}

#endif
