# The model library's speed, as ratios measured in this run:
#  - glmWeld from 1e4 to 1e6 vertices: time per vertex against the 1e4 run (near-linear keeps
#    it flat) and, where it is affordable, against the quadratic weld on the same input;
#  - glmVertexNormals from 1e4 to 1e6 triangles against glmFacetNormals on the same grid;
#  - glmDraw of stanford-bunny (smooth normals) in a widget against a plain loop making the
#    same OpenGL calls, and against glmList's display list, all three in the same widget:
#    drawn at the normal size (256x256), drawn in a 32x32 widget, and with every face culled
#    at the normal size; the figures are per model, glFinish included, list compiling excluded.
#   tclsh bench.tcl <build dir>
lassign $argv build
set here [file dirname [file normalize [info script]]]
lappend auto_path $build
package require Tk
package require kavloutil
load [file join $build bench model libmodelbench.so] Modelbench

proc best {rounds script} {
    set b 1e99
    for {set r 0} {$r < $rounds} {incr r} {
        set t [uplevel 1 $script]
        if {$t < $b} { set b $t }
    }
    return $b
}

puts "glmWeld (tolerance 1e-4, each point repeated up to six times):"
set base 0
foreach n {10000 30000 100000 300000 1000000} {
    set runs {}
    for {set r 0} {$r < 3} {incr r} { lappend runs [modelbench::weld $n] }
    set weld [tcl::mathfunc::min {*}[lmap x $runs {lindex $x 0}]]
    lassign [lindex $runs 0] - ref kept
    set per [expr {$weld / $n}]
    if {$base == 0} { set base $per }
    set line [format "  %8d vertices -> %7d kept: %8.2f ms, %6.1f ns/vertex, growth %.2f" \
        $n $kept [expr {$weld / 1e6}] $per [expr {$per / $base}]]
    if {$ref > 0} { append line [format ", quadratic weld / glmWeld %.0f" [expr {$ref / $weld}]] }
    if {$ref == -2} { append line ", QUADRATIC WELD DISAGREES" }
    puts $line
}

puts "glmVertexNormals (angle 90) against glmFacetNormals on the same grid:"
set base 0
foreach n {10000 100000 1000000} {
    set runs {}
    for {set r 0} {$r < 3} {incr r} { lappend runs [modelbench::normals $n] }
    set vn [tcl::mathfunc::min {*}[lmap x $runs {lindex $x 0}]]
    set fn [tcl::mathfunc::min {*}[lmap x $runs {lindex $x 1}]]
    set nt [lindex $runs 0 2]
    set per [expr {$vn / $nt}]
    if {$base == 0} { set base $per }
    puts [format "  %8d triangles: %8.2f ms, %6.1f ns/triangle, growth %.2f, vertex/facet normals %.2f" \
        $nt [expr {$vn / 1e6}] $per [expr {$per / $base}] [expr {$vn / $fn}]]
}

set shared [expr {[info exists env(KAVLO_SHARED)] ? $env(KAVLO_SHARED) : [file join $here .. .. .. shared]}]
set bunny [file join $shared models stanford-bunny.obj]
package require kavloplio
# The normal widget, and a small one that shows how much of a drawn frame is filling pixels.
plio .w -width 256 -height 256 -double true -depth true -displayproc {}
plio .s -width 32 -height 32 -double true -depth true -displayproc {}
pack .w .s
update
.w makecurrent
# The library's own reader where it is built in; otherwise the benchmark's plain one.
if {[llength [info commands glmReadOBJ]]} {
    set m [glmReadOBJ $bunny]
} else {
    set m [modelbench::load $bunny]
}
glmUnitize $m
modelbench::smooth $m
# Each widget has its own context and so its own list, compiled here, outside every timing.
set list(.w) [glmList $m $GLM_SMOOTH]
.s makecurrent
set list(.s) [glmList $m $GLM_SMOOTH]

# A timed frame draws the model $per times and then waits with glFinish for the renderer to
# finish them; the figure is the time per model. Every path is timed this same way. A frame
# costs the software renderer a fixed amount besides the drawing (waking its raster threads
# and waiting for them), which is no cost of the model; drawing it several times per frame
# spreads that over the models instead of charging it whole to each.
set per 4
proc frames {n script} {
    set t0 [clock microseconds]
    for {set i 0} {$i < $n} {incr i} {
        for {set j 0} {$j < $::per} {incr j} { uplevel 1 $script }
        modelbench::finish
    }
    expr {double([clock microseconds] - $t0) / ($n * $::per)}
}
# Drawn, every triangle goes through the software renderer's triangle set-up and binning, the
# same work for all three paths; the small widget shows that this does not shrink with the
# pixels. With every face culled the renderer drops each triangle at set-up, and what is left
# is the cost of handing the model over and transforming its corners, which is what the list
# saves.
foreach {w setup label} {
    .w {} {drawn, 256x256}
    .s {} {drawn, 32x32}
    .w modelbench::cullall {every face culled, 256x256}
} {
    $w makecurrent
    eval $setup
    set l $list($w)
    set n 10
    frames 2 {glmDraw $m $GLM_SMOOTH}
    frames 2 {modelbench::plaindraw $m}
    frames 2 {modelbench::calllist $l}
    set draw 1e99; set plain 1e99; set listed 1e99
    # Alternate the three so that drift on a shared machine hits them alike; keep the best of each.
    for {set r 0} {$r < 7} {incr r} {
        set t [frames $n {glmDraw $m $GLM_SMOOTH}]; if {$t < $draw} { set draw $t }
        set t [frames $n {modelbench::plaindraw $m}]; if {$t < $plain} { set plain $t }
        set t [frames $n {modelbench::calllist $l}]; if {$t < $listed} { set listed $t }
    }
    puts [format "glmDraw of stanford-bunny (%d triangles, smooth, %s): %.2f ms, plain C loop %.2f ms, ratio %.3f (target <= 1.2)" \
        [GLMmodel_numtriangles_get $m] $label [expr {$draw / 1e3}] [expr {$plain / 1e3}] [expr {$draw / $plain}]]
    puts [format "glmList's list of stanford-bunny (%s): %.2f ms, glmDraw / list %.2f (target >= 3)" \
        $label [expr {$listed / 1e3}] [expr {$draw / $listed}]]
}
glmDeleteModel $m
exit
