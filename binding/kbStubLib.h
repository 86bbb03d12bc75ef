/* What the packages' stub libraries share: the table of functions a package provided with its
 * name, found by requiring the package and checked by the magic number the table starts with.
 * Compiled into each stub library; no part of a package's API. */
#ifndef KB_STUB_LIB_H
#define KB_STUB_LIB_H

#include <tcl.h>

/* The table of the package (at least version, exactly it when exact), or NULL with the error in
 * the interpreter; *actual is the version found. */
static const void *kavloRequireStubs(Tcl_Interp *interp, const char *package, const char *version, int exact,
                                     unsigned int magic, const char **actual) {
    ClientData table = NULL;
    *actual = Tcl_PkgRequireEx(interp, package, version, exact, &table);
    if (*actual == NULL) return NULL;
    if (table == NULL || *(const unsigned int *)table != magic) {
        Tcl_ResetResult(interp);
        Tcl_AppendResult(interp, "Error loading ", package, " (requested version ", version ? version : "any",
                         ", actual version ", *actual, "): missing stub table pointer", NULL);
        return NULL;
    }
    return table;
}

#endif
