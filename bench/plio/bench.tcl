# The widget benchmark, every figure a ratio against a baseline measured in the same run:
#  - frames: render + swapbuffers of a 400 x 400 double-buffered widget whose display script
#    clears and draws a display list of a few thousand triangles, against a plain GLX program
#    doing the same; the median of several alternations;
#  - creation: making and destroying a widget with a -profile core -glversion 3.3 context
#    against one with the context made without options, alternating, the median of rounds;
#  - per call: width against an empty compiled command, render with a display script against
#    calling that script directly, render with a native callback and makecurrent against width;
#    times (median of alternations) and, when valgrind is installed, instructions per call
#    (callgrind, a loop of N against one of 2N), which stay put on a busy machine.
#   tclsh bench.tcl <build dir> <baseline program> <bench library> ?instr <N>?
lassign $argv build baseline benchlib mode ninstr
lappend auto_path $build
package require Tk
package require kavloplio
load $benchlib Pliobench

set triangles 4000
proc redraw {w} { incr ::redraws }
set redraws 0

plio .w -width 400 -height 400 -double true -ident frames
plio .s -width 20 -height 20 -ident script -displayproc redraw
plio .n -width 20 -height 20 -ident native
pliobench::native native
pack .w .s .n
update

# The per-call loops: name, baseline name, what one call does.
set pairs {
    width       empty   {width: .w width against an empty compiled command}
    render      direct  {render with -displayproc redraw against calling "redraw .s"}
    native      width   {render with a native display callback against width}
    makecurrent width   {makecurrent against width}
}
proc loop-empty {n}       { for {set i 0} {$i < $n} {incr i} { pliobench::empty } }
proc loop-width {n}       { for {set i 0} {$i < $n} {incr i} { .w width } }
proc loop-direct {n}      { for {set i 0} {$i < $n} {incr i} { redraw .s } }
proc loop-render {n}      { for {set i 0} {$i < $n} {incr i} { .s render } }
proc loop-native {n}      { for {set i 0} {$i < $n} {incr i} { .n render } }
proc loop-makecurrent {n} { for {set i 0} {$i < $n} {incr i} { .w makecurrent } }

proc median {values} {
    set s [lsort -real $values]
    set n [llength $s]
    expr {$n % 2 ? [lindex $s [expr {$n / 2}]] : ([lindex $s [expr {$n / 2 - 1}]] + [lindex $s [expr {$n / 2}]]) / 2.0}
}

if {$mode eq "instr"} {
    # Run under callgrind: the counters are zeroed before and dumped after each loop.
    foreach name {empty width direct render native makecurrent} {
        loop-$name 200
        foreach n [list $ninstr [expr {2 * $ninstr}]] {
            pliobench::callgrind zero
            loop-$name $n
            pliobench::callgrind dump $name-$n
        }
    }
    exit
}

proc usPerCall {name n} {
    set t0 [clock microseconds]
    loop-$name $n
    expr {double([clock microseconds] - $t0) / $n}
}

# Frames.
.w makecurrent
pliobench::scene $triangles
.w configure -displayproc pliobench::draw
proc frames {n} {
    for {set i 0} {$i < $n} {incr i} {
        .w render
        .w swapbuffers
    }
}
set nframes 300
frames 30
set widgetFps {}
set plainFps {}
set frameRatios {}
for {set r 0} {$r < 5} {incr r} {
    set t0 [clock microseconds]
    frames $nframes
    .w makecurrent
    set w [expr {$nframes * 1e6 / ([clock microseconds] - $t0)}]
    set p [exec $baseline $nframes $triangles]
    lappend widgetFps $w
    lappend plainFps $p
    lappend frameRatios [expr {$w / $p}]
}
puts [format "frames (clear, %d triangles, swap): widget %.1f fps, plain GLX %.1f fps, ratio %.3f (median of 5; target >= 0.9)" \
    $triangles [median $widgetFps] [median $plainFps] [median $frameRatios]]

# Creation: core context against today's context.
proc create {n opts} {
    set t0 [clock microseconds]
    for {set i 0} {$i < $n} {incr i} {
        plio .c -width 64 -height 64 {*}$opts
        .c makecurrent
        destroy .c
    }
    update
    expr {double([clock microseconds] - $t0) / $n}
}
create 5 {}
create 5 {-profile core -glversion 3.3}
set coreRatios {}
set coreUs {}
set plainUs {}
for {set r 0} {$r < 9} {incr r} {
    set a [create 20 {-profile core -glversion 3.3}]
    set b [create 20 {}]
    lappend coreUs $a
    lappend plainUs $b
    lappend coreRatios [expr {$a / $b}]
}
.w makecurrent
puts [format "creation (64 x 64, made current, destroyed): core 3.3 %.0f us against today's context %.0f us, ratio %.3f (median of 9; target <= 1.2)" \
    [median $coreUs] [median $plainUs] [median $coreRatios]]

# Per call, by time.
set ncalls 200000
foreach name {empty width direct render native makecurrent} { loop-$name 1000 }
foreach {name base what} $pairs {
    set ratios {}
    set us {}
    set baseUs {}
    for {set r 0} {$r < 5} {incr r} {
        set a [usPerCall $name $ncalls]
        set b [usPerCall $base $ncalls]
        lappend us $a
        lappend baseUs $b
        lappend ratios [expr {$a / $b}]
    }
    set time($name) [list [median $us] [median $baseUs] [median $ratios]]
}

# Per call, by instruction count.
set ninstr 5000
set instr {}
if {[auto_execok valgrind] ne ""} {
    set dir [file join [pwd] plio-callgrind-[pid]]
    file mkdir $dir
    set self [file normalize [info script]]
    catch {
        exec valgrind --tool=callgrind --callgrind-out-file=[file join $dir cg] \
            [info nameofexecutable] $self $build $baseline $benchlib instr $ninstr 2>@1
    } msg
    foreach f [glob -nocomplain -directory $dir cg.*] {
        set fd [open $f]
        set text [read $fd]
        close $fd
        if {[regexp -line {^desc: Trigger: Client Request: (\S+)-(\d+)$} $text -> name n] &&
            [regexp -line {^(?:summary|totals): (\d+)} $text -> ir]} {
            dict set counts $name $n $ir
        }
    }
    file delete -force $dir
    foreach name {empty width direct render native makecurrent} {
        if {[catch {
            set one [dict get $counts $name $ninstr]
            set two [dict get $counts $name [expr {2 * $ninstr}]]
        }]} {
            puts "instruction counts: not measured ($msg)"
            set instr {}
            break
        }
        dict set instr $name [expr {double($two - $one) / $ninstr}]
    }
}

foreach {name base what} $pairs {
    lassign $time($name) a b ratio
    set line [format "%s: %.1f ns against %.1f ns, ratio %.3f" $what [expr {$a * 1000}] \
        [expr {$b * 1000}] $ratio]
    if {[dict size $instr]} {
        set ia [dict get $instr $name]
        set ib [dict get $instr $base]
        append line [format "; %.0f against %.0f instructions per call, ratio %.3f" $ia $ib \
            [expr {$ia / $ib}]]
    }
    puts $line
}
exit
