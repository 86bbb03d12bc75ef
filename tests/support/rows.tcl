# Tables of cases, for the suites (common.tcl sources this file) and for the scripts they run in
# child processes.

# The rows of a table that do not give their expected result, one line each,
#   row N (values): got X, expected Y
# and nothing when every row gives its own, so that a failing table names its rows. The body
# runs in the caller once per row, with the row's values in the variables that vars names, as
# foreach sets them, except "expected": its result is compared with the row's value for that
# name, or with the -expected option's value for every row. -compare names a command prefix
# that, given the expected and the actual result, tells whether they agree (equal strings by
# default). An error in a row is that row's result.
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
        if {$at >= 0} {
            set expected [lindex $values $at]
            set values [lreplace $values $at $at]
        } else {
            set expected [dict get $opts -expected]
        }
        uplevel 1 [list lassign $values {*}[lsearch -all -inline -exact -not $vars expected]]
        if {[catch {uplevel 1 $body} got]} { set got "error: $got" }
        set compare [dict get $opts -compare]
        if {$compare eq "" ? $got eq $expected : [{*}$compare $expected $got]} continue
        if {[string length $values] > 100} { set values "[string range $values 0 96]..." }
        lappend lines "row $row[expr {$values eq "" ? "" : " ($values)"}]: got $got, expected $expected"
    }
    join $lines \n
}

# The match "rows" of the suites, for a result with one element per row of its table: a failure
# also prints the rows that differ, as checkRows names them.
proc matchRows {expected actual} {
    if {$expected eq $actual} { return 1 }
    set row -1
    set lines [split [checkRows expected $expected { lindex $actual [incr row] }] \n]
    if {[llength $actual] != [llength $expected]} {
        lappend lines "[llength $actual] rows, expected [llength $expected]"
    }
    # the test's name, from the call of test that is matching
    set test ""
    for {set l [info level]} {$l > 0} {incr l -1} {
        set call [info level $l]
        if {[namespace tail [lindex $call 0]] eq "test"} { set test "[lindex $call 1]: " }
    }
    puts [::tcltest::outputChannel] [join [lmap line $lines { string cat $test $line }] \n]
    return [expr {[llength $lines] == 0}]
}
if {[namespace exists ::tcltest]} { ::tcltest::customMatch rows matchRows }
