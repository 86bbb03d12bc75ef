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

# The rows of a table that do not give their expected result, one line each,
#   row N (values): got X, expected Y
# and nothing when every row gives its own, so that a failing table names its rows. The body
# runs in the caller once per row, with the row's values in the variables that vars names, as
# foreach sets them; its result is compared with the row's value of the variable "expected", or
# with the -expected option's value for every row. -compare names a command prefix that, given
# the expected and the actual result, tells whether they agree (equal strings by default). An
# error in a row is that row's result.
proc checkRows {args} {
    set opts [dict create -compare {} -expected {}]
    lassign [lrange $args end-2 end] vars table body
    foreach {name value} [lrange $args 0 end-3] {
        if {![dict exists $opts $name]} {
            return -code error "bad option \"$name\": must be -compare or -expected"
        }
        dict set opts $name $value
    }
    if {[llength $table] % [llength $vars]} {
        return -code error "a table of [llength $table] values is no whole number of rows of [llength $vars]"
    }
    set at [lsearch -exact $vars expected]
    set lines {}
    set row 0
    for {set i 0} {$i < [llength $table]} {incr i [llength $vars]} {
        set values [lrange $table $i [expr {$i + [llength $vars] - 1}]]
        incr row
        uplevel 1 [list lassign $values {*}$vars]
        if {$at >= 0} {
            set expected [lindex $values $at]
            set values [lreplace $values $at $at]
        } else {
            set expected [dict get $opts -expected]
        }
        if {[catch {uplevel 1 $body} got]} { set got "error: $got" }
        set compare [dict get $opts -compare]
        if {$compare eq "" ? $got eq $expected : [{*}$compare $expected $got]} continue
        if {[string length $values] > 100} { set values "[string range $values 0 96]..." }
        lappend lines "row $row ($values): got $got, expected $expected"
    }
    join $lines \n
}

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
