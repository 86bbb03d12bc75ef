# Cuts a trace of the kavlogl fuzzer (fuzz/gl.tcl -trace) down to the few lines that still show
# its fault: first the shortest prefix that shows it, then the lines of that prefix one chunk at
# a time (halves, quarters, ... single lines), keeping each cut that still shows it.
#   tclsh fuzz/glreduce.tcl <build dir> <trace> <pattern> ?-out file? ?-runner {prefix}? ?-timeout s?
# A run shows the fault when its output (stdout and stderr) matches the regular expression
# pattern, or when it runs past the timeout and pattern is "timeout". -runner is a command prefix
# the replay runs under (valgrind, env ...); the environment is passed on, so a memory-checked
# build's preloads are set by the caller. The result goes to -out (default <trace>.min), and the
# last run's output beside it with the suffix .out.
set opts [dict create -out "" -runner {} -timeout 600]
lassign $argv build trace pattern
if {$pattern eq ""} {
    puts stderr "usage: tclsh glreduce.tcl <build dir> <trace> <pattern> ?-out file? ?-runner prefix? ?-timeout s?"
    exit 2
}
dict for {k v} [lrange $argv 3 end] {
    if {![dict exists $opts $k]} { puts stderr "unknown option $k"; exit 2 }
    dict set opts $k $v
}
set out [expr {[dict get $opts -out] ne "" ? [dict get $opts -out] : "$trace.min"}]
set fuzzer [file join [file dirname [file normalize [info script]]] gl.tcl]
set f [open $trace]
set lines [lsearch -all -inline -not -exact [split [read $f] \n] ""]
close $f
set runs 0

# Whether the replay of lines shows the fault.
proc shows {lines} {
    global out fuzzer build opts pattern runs
    incr runs
    set f [open $out.try w]
    puts $f [join $lines \n]
    close $f
    set cmd [list {*}[dict get $opts -runner] [info nameofexecutable] $fuzzer $build -replay $out.try]
    set timeout [list timeout [dict get $opts -timeout]]
    catch {exec {*}$timeout {*}$cmd 2>@1} output
    set hit [expr {$pattern eq "timeout" ? [string match "*CHILDSTATUS * 124*" $::errorCode] : [regexp -- $pattern $output]}]
    if {$hit} {
        set f [open $out.out w]
        puts $f $output
        close $f
    }
    return $hit
}

if {![shows $lines]} {
    puts "the whole trace ([llength $lines] lines) does not show the fault"
    exit 1
}
# The shortest prefix that shows it: a fault ends the run, so every longer prefix shows it too.
set lo 0
set hi [llength $lines]
while {$hi - $lo > 1} {
    set mid [expr {($lo + $hi) / 2}]
    if {[shows [lrange $lines 0 $mid-1]]} { set hi $mid } else { set lo $mid }
}
set lines [lrange $lines 0 $hi-1]
puts "prefix of $hi lines ($runs runs)"
# Chunks of the lines before the last one left out while the fault stays.
set chunk [expr {max(1, [llength $lines] / 2)}]
while 1 {
    set i 0
    while {$i < [llength $lines] - 1} {
        set j [expr {min($i + $chunk, [llength $lines] - 1) - 1}]
        set cut [lreplace $lines $i $j]
        if {[shows $cut]} { set lines $cut } else { set i [expr {$j + 1}] }
    }
    puts "chunks of $chunk: [llength $lines] lines ($runs runs)"
    if {$chunk == 1} break
    set chunk [expr {max(1, $chunk / 2)}]
}
set f [open $out w]
puts $f [join $lines \n]
close $f
file delete $out.try
puts "[llength $lines] lines in $out after $runs runs"
