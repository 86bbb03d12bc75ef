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

# For each command of a table {command {name type ...} ...}: the count errors quote the argument
# names, and a value that is neither a number nor a handle fails argument j with its declared type
# while the earlier arguments, the values that the command prefix valid gives for their types,
# pass. Returns a line for each message that is not the expected one.
proc checkSignatures {signatures valid} {
    set bad {}
    dict for {cmd args} $signatures {
        set names [dict keys $args]
        set n [llength $names]
        catch {$cmd} msg
        set want "Wrong number of arguments :$cmd [join $names { }]  argument 1"
        if {$msg ne $want} { lappend bad "$cmd: $msg" }
        catch {$cmd {*}[lrepeat [expr {$n + 1}] 0]} msg
        set want "Wrong # args.:$cmd [join $names { }]  argument [expr {$n + 1}]"
        if {$msg ne $want} { lappend bad "$cmd: $msg" }
        set good {}
        set j 0
        foreach {name type} $args {
            incr j
            catch {$cmd {*}$good no-such-value {*}[lrepeat [expr {$n - $j}] NULL]} msg opts
            set want "TypeError in method '$cmd', argument $j of type '$type'"
            if {$msg ne $want || [dict get $opts -errorcode] ne {SWIG TypeError}} {
                lappend bad "$cmd $j: $msg"
            }
            lappend good [{*}$valid $type]
        }
    }
    join $bad \n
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
