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

# Runs a script in a fresh tclsh with the widget packages loaded and returns {status output},
# so that a fault that ends the process fails one test instead of the whole suite.
proc inChild {script} {
    set prologue [list lappend auto_path $::kavloBuild]
    append prologue "\npackage require Tk\nwm withdraw .\npackage require kavloplio\n"
    append prologue "package require pliotest\n"
    set code [catch {
        exec [info nameofexecutable] << "$prologue$script\nexit 0\n" 2>@1
    } out opts]
    set status 0
    if {$code} {
        set status [lindex [dict get $opts -errorcode] end]
        if {[lindex [dict get $opts -errorcode] 0] eq "NONE"} { set status 0 }
    }
    list $status [string trim $out]
}
