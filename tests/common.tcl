# Shared by the suites: Tk first (the packages bind its stubs), then the package under test.
package require Tk
wm withdraw .
package require kavloutil

# The real models beside the repository (../shared/models), for the suites that read them; a
# checkout without them skips those cases (the sharedModels constraint) instead of failing.
package require tcltest 2
set ::kavloModels [file join [expr {[info exists ::env(KAVLO_SHARED)] ? $::env(KAVLO_SHARED)
    : [file join $::kavloTests .. .. shared]}] models]
::tcltest::testConstraint sharedModels [file exists [file join $::kavloModels cube.obj]]

# {code message errorCode} of a script.
proc outcome {script} {
    set code [catch {uplevel 1 $script} msg]
    list $code $msg $::errorCode
}

# checkRows: a table's failing rows, by number, with what they gave.
source [file join $::kavloTests support rows.tcl]
# runChild and childOutput: scripts in a fresh tclsh.
source [file join $::kavloTests support child.tcl]
source [file join $::kavloTests support elements.tcl]

# A typed vector that the suite frees when it is done (runtest.tcl calls releaseScratch).
set ::scratchVectors {}
proc scratch {type n} {
    set v [new_$type $n]
    lappend ::scratchVectors [list delete_$type $v]
    return $v
}
proc releaseScratch {} {
    foreach d $::scratchVectors { {*}$d }
    set ::scratchVectors {}
}
