# Per-call cost of wrappers against an empty compiled command of the same argument shape and
# against Tcl's list commands, and a million-element fill against a plain C loop, all measured in
# this run. Times are the median of five runs; instruction counts (valgrind's callgrind, a loop of
# N calls against one of 2N, the loop itself subtracted) stay put on a busy machine.
#   tclsh bench.tcl <build dir>
package require Tk
wm withdraw .
set build [lindex $argv 0]
lappend auto_path $build
package require kavloutil
set baseLib [file join $build bench libkavlobenchbase[info sharedlibextension]]
load $baseLib Kavlobenchbase

set v [new_GLfloat 16]
set g [kavloNewRandomGen 1]
set lst [lrepeat 16 0.0]

proc median {xs} { lindex [lsort -real $xs] [expr {[llength $xs] / 2}] }

# Each body repeats its call ten times per loop turn; an empty turn is subtracted.
proc measure {body {turns 200000}} {
    set b [string repeat "$body\n" 10]
    proc run {turns} "upvar #0 v v g g lst lst; for {set i 0} {\$i < \$turns} {incr i} {\n$b}"
    proc idle {turns} "upvar #0 v v g g lst lst; for {set i 0} {\$i < \$turns} {incr i} {}"
    run 1000; idle 1000
    set ns {}
    foreach rep {1 2 3 4 5} {
        set t [lindex [time {run $turns}] 0]
        set e [lindex [time {idle $turns}] 0]
        lappend ns [expr {($t - $e) * 1000.0 / ($turns * 10)}]
    }
    median $ns
}

# Instructions of one call of body: callgrind's totals for a child running N and 2N calls.
set valgrind [auto_execok valgrind]
proc instructions {body {n 20000}} {
    if {$::valgrind eq ""} { return "" }
    set script [list apply {{build baseLib body n} {
        package require Tk
        wm withdraw .
        lappend ::auto_path $build
        package require kavloutil
        load $baseLib Kavlobenchbase
        set ::v [new_GLfloat 16]
        set ::g [kavloNewRandomGen 1]
        set ::lst [lrepeat 16 0.0]
        set ::big [new_GLfloat 1000000]
        proc run {n} "upvar #0 v v g g lst lst big big; for {set i 0} {\$i < \$n} {incr i} {\n$body\n}"
        run 10
        run $n
    }} $::build $::baseLib $body]
    set counts {}
    foreach k [list $n [expr {2 * $n}]] {
        set out [exec {*}$::valgrind --tool=callgrind --callgrind-out-file=/dev/null \
                     [info nameofexecutable] << "[linsert $script end $k]\nexit 0\n" 2>@1]
        regexp {Collected : (\d+)} $out -> c
        lappend counts $c
    }
    expr {double([lindex $counts 1] - [lindex $counts 0]) / $n}
}

set loopIr [instructions {}]
proc callIr {body {n 20000}} {
    set i [instructions $body $n]
    expr {$i eq "" ? "" : $i - $::loopIr}
}

set cases {
    GLfloat_getitem {GLfloat_getitem $v 3} {benchEmpty $v 3} {lindex $lst 3}
    GLfloat_setitem {GLfloat_setitem $v 3 1.5} {benchEmpty $v 3 1.5} {lset lst 3 1.5}
    kavloGetRandomInt {kavloGetRandomInt $g 0 100} {benchEmpty $g 0 100} {lindex $lst 3}
}
puts [format "%-18s %8s %8s %7s %8s %8s %8s %7s" command ns/call empty ratio vs-list Ir/call emptyIr ratio]
foreach {name body empty list} $cases {
    set ns [measure $body]
    set base [measure $empty]
    set lns [measure $list]
    set ir [callIr $body]
    set eir [callIr $empty]
    set irCols [expr {$ir eq "" ? [format "%8s %8s %7s" - - -] :
        [format "%8.0f %8.0f %7.2f" $ir $eir [expr {$ir / $eir}]]}]
    puts [format "%-18s %8.1f %8.1f %7.2f %8.2f %s" $name $ns $base [expr {$ns / $base}] [expr {$ns / $lns}] $irCols]
}

# The fill: the baseline is the same loop of eight stores a turn, built with the same flags, so
# both get the same vector code and the ratio shows what the command adds.
set n 1000000
set big [new_GLfloat $n]
GLfloat_setvector $big 1.0 0 $n
benchFill $big 1.0 $n
set s {}; set c {}
foreach rep {1 2 3 4 5 6 7 8 9} {
    lappend s [lindex [time {GLfloat_setvector $big 2.5 0 $n} 10] 0]
    lappend c [lindex [time {benchFill $big 2.5 $n} 10] 0]
}
set s [median $s]; set c [median $c]
set fillIr [callIr {GLfloat_setvector $big 2.5 0 1000000} 20]
set baseIr [callIr {benchFill $big 2.5 1000000} 20]
puts [format "GLfloat_setvector 1e6: %.0f us, plain C loop: %.0f us, ratio %.2f" $s $c [expr {double($s) / $c}]]
if {$fillIr ne ""} {
    puts [format "  instructions: %.0f against %.0f, ratio %.3f" $fillIr $baseIr [expr {$fillIr / $baseIr}]]
}
delete_GLfloat $big
delete_GLfloat $v
kavloDeleteRandomGen $g
exit 0
