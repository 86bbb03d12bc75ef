# Shared prologue of the widget suites: Tk, the widget package, the test-support package and a
# background-error collector.
package require tcltest 2
namespace import -force ::tcltest::*
package require Tk
package require kavloplio
package require pliotest

set ::bgerrors {}
proc plioTestBgerror {msg opts} { lappend ::bgerrors $msg }
interp bgerror {} plioTestBgerror

# Runs the event loop until idle callbacks and pending events are done.
proc settle {} {
    update
    update idletasks
}

# Records script callbacks: calls is a list of {kind args...}.
set ::calls {}
proc rec {kind args} { lappend ::calls [list $kind {*}$args] }
proc takeCalls {} { set c $::calls; set ::calls {}; return $c }

source [file join $::kavloTests support child.tcl]
source [file join $::kavloTests support rows.tcl]
# The options of runChild for a child with the widget packages loaded, where a fault that ends
# the process fails one test instead of the whole suite.
set ::plioChild {-packages {Tk kavloplio pliotest}}

# Numbers within 1e-6, or within the tolerance an expected word gives after "~" (16383~512), other
# words exactly; lists element by element at any depth.
proc matchNear {expected actual} {
    if {[llength $expected] != [llength $actual]} { return 0 }
    if {[llength $expected] != 1} {
        foreach e $expected a $actual { if {![matchNear $e $a]} { return 0 } }
        return 1
    }
    set tol 1e-6
    regexp {^(.*)~(.*)$} $expected -> expected tol
    if {[string is double -strict $expected] && [string is double -strict $actual]} {
        return [expr {abs($expected - $actual) <= $tol}]
    }
    expr {$expected eq $actual}
}
customMatch near matchNear

# For each widget, the first of the widgets whose record field has the same value: which widgets
# share a context or a visual, as path names.
proc sharing {field args} {
    set first {}
    lmap w $args {
        set v [pliotest field $w $field]
        if {![dict exists $first $v]} { dict set first $v $w }
        dict get $first $v
    }
}
