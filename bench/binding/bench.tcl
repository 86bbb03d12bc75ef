# Nanoseconds per command call against an empty compiled command and Tcl's list commands, and a
# million-element fill against a plain C loop, all measured in this run.
#   tclsh bench.tcl <build dir>
package require Tk
wm withdraw .
set build [lindex $argv 0]
lappend auto_path $build
package require kavloutil
load [file join $build bench libkavlobenchbase[info sharedlibextension]] Kavlobenchbase

set v [new_GLfloat 16]
set g [kavloNewRandomGen 1]
set lst [lrepeat 16 0.0]

# Each body repeats its call ten times per loop turn; an empty turn is subtracted.
proc measure {body {turns 200000}} {
    set b [string repeat "$body\n" 10]
    proc run {turns} "upvar #0 v v g g lst lst; for {set i 0} {\$i < \$turns} {incr i} {\n$b}"
    proc idle {turns} "upvar #0 v v g g lst lst; for {set i 0} {\$i < \$turns} {incr i} {}"
    run 1000; idle 1000
    set best Inf
    foreach rep {1 2 3 4 5} {
        set t [lindex [time {run $turns}] 0]
        set e [lindex [time {idle $turns}] 0]
        set ns [expr {($t - $e) * 1000.0 / ($turns * 10)}]
        if {$ns < $best} { set best $ns }
    }
    return $best
}

set empty2 [measure {benchEmpty $v 0}]
set empty3 [measure {benchEmpty $v 0 1.5}]
set empty3i [measure {benchEmpty $g 0 100}]
set lindexNs [measure {lindex $lst 3}]
set lsetNs [measure {lset lst 3 1.5}]
set rows [list \
    GLfloat_getitem [measure {GLfloat_getitem $v 3}] $empty2 \
    GLfloat_setitem [measure {GLfloat_setitem $v 3 1.5}] $empty3 \
    kavloGetRandomInt [measure {kavloGetRandomInt $g 0 100}] $empty3i]

puts [format "%-22s %8s %8s %10s %10s" command ns/call empty ratio vs-list]
foreach {name ns base} $rows {
    set list [expr {$name eq "GLfloat_setitem" ? $lsetNs : $lindexNs}]
    puts [format "%-22s %8.1f %8.1f %10.2f %10.2f" $name $ns $base [expr {$ns / $base}] [expr {$ns / $list}]]
}
puts [format "%-22s %8.1f" "lindex (list baseline)" $lindexNs]
puts [format "%-22s %8.1f" "lset (list baseline)" $lsetNs]

set n 1000000
set big [new_GLfloat $n]
GLfloat_setvector $big 1.0 0 $n
benchFill $big 1.0 $n
set best(s) Inf; set best(c) Inf
foreach rep {1 2 3 4 5 6 7 8 9 10} {
    set s [lindex [time {GLfloat_setvector $big 2.5 0 $n} 10] 0]
    set c [lindex [time {benchFill $big 2.5 $n} 10] 0]
    if {$s < $best(s)} { set best(s) $s }
    if {$c < $best(c)} { set best(c) $c }
}
puts [format "GLfloat_setvector 1e6: %.0f us, plain C loop: %.0f us, ratio %.2f" $best(s) $best(c) [expr {double($best(s)) / $best(c)}]]
delete_GLfloat $big
exit 0
