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
