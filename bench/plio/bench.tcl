# Frame rate of "render" plus "swapbuffers" on a 400 x 400 double-buffered widget against a plain
# GLX program, and the cost of the "width" subcommand against an empty compiled command.
#   tclsh bench.tcl <build dir> ?<baseline program> <empty-command library>?
lassign $argv build baseline emptylib
if {$baseline eq ""} { set baseline [file join $build bench plio plio_glx_baseline] }
if {$emptylib eq ""} { set emptylib [file join $build bench plio libpliobench.so] }
lappend auto_path $build
package require Tk
package require kavloplio
load $emptylib Pliobench

plio .w -width 400 -height 400 -double true -displayproc {}
pack .w
update

proc frames {n} {
    for {set i 0} {$i < $n} {incr i} {
        .w render
        .w swapbuffers
    }
}
proc widths {n} {
    for {set i 0} {$i < $n} {incr i} { .w width }
}
proc empties {n} {
    for {set i 0} {$i < $n} {incr i} { pliobench::empty }
}
proc clock_us {script} {
    set t0 [clock microseconds]
    uplevel 1 $script
    expr {[clock microseconds] - $t0}
}

set nframes 2000
frames 50
.w makecurrent
set widgetFps 0
set plainFps 0
set swapOnlyFps 0
# Alternate the two so that drift on a shared machine hits both alike; keep the best of each.
for {set r 0} {$r < 3} {incr r} {
    set us [clock_us {frames $nframes}]
    set fps [expr {$nframes * 1e6 / $us}]
    if {$fps > $widgetFps} { set widgetFps $fps }
    set fps [exec $baseline $nframes]
    if {$fps > $plainFps} { set plainFps $fps }
    set fps [exec $baseline $nframes noclear]
    if {$fps > $swapOnlyFps} { set swapOnlyFps $fps }
}

set ncalls 1000000
widths 1000
empties 1000
set widthUs 1e99
set emptyUs 1e99
for {set r 0} {$r < 5} {incr r} {
    set us [clock_us {widths $ncalls}]
    if {$us < $widthUs} { set widthUs $us }
    set us [clock_us {empties $ncalls}]
    if {$us < $emptyUs} { set emptyUs $us }
}

puts [format "render+swapbuffers: %.1f fps, plain GLX clear+swap: %.1f fps, ratio %.3f (target >= 0.9)" \
    $widgetFps $plainFps [expr {$widgetFps / $plainFps}]]
# The widget draws nothing, so a plain program that only swaps is the like-for-like reference.
puts [format "render+swapbuffers against a plain GLX swap-only loop: %.1f fps, ratio %.3f" \
    $swapOnlyFps [expr {$widgetFps / $swapOnlyFps}]]
puts [format "width: %.1f ns, empty command: %.1f ns, ratio %.3f (target <= 1.5)" \
    [expr {$widthUs * 1000.0 / $ncalls}] [expr {$emptyUs * 1000.0 / $ncalls}] \
    [expr {double($widthUs) / $emptyUs}]]
exit
