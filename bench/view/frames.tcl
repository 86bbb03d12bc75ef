# The viewer benchmark: kavloview's own procedures in an 800 x 600 window.
#  - frames of the Stanford bunny through the viewer's draw path (its display list), against
#    the same frames drawn by immediate glmDraw, and against an empty frame (clear and swap),
#    the floor of any frame; frames per second and ratios, the median of alternations;
#  - time from the request (openFiles) to the first frame on screen, against the reader alone;
#  - the same for a generated model of a million triangles (a grid), whose target is two seconds.
#   tclsh frames.tcl <build dir>   (bench/run.sh runs it first)
set build [file normalize [lindex $argv 0]]
set root [file dirname [file dirname [file dirname [file normalize [info script]]]]]
lappend auto_path $build
package require Tk
foreach p {kavloutil kavlodemoutil kavloplio kavlogl} { package require $p }
source [file join $root demo kavloview.tcl]

set models [file join [file dirname $root] shared models]
if {[info exists env(KAVLO_SHARED)]} { set models [file join $env(KAVLO_SHARED) models] }
set bunny [file join $models stanford-bunny.obj]
set tmp [file join [expr {[info exists env(TMPDIR)] ? $env(TMPDIR) : "/tmp"}] kavloview-bench-[pid]]
file mkdir $tmp

kavloview::initState [kavloview::parseArgs {--size 800x600}]
# Messages of the readers and errors of the display script end the run instead of a dialog.
proc kavloview::showError {msg} { error $msg }
interp bgerror {} {apply {{msg opts} { puts stderr [dict get $opts -errorinfo]; exit 1 }}}
kavloview::buildUI 800 600 1
update
set w .gl

proc median {values} {
    set s [lsort -real $values]
    lindex $s [expr {[llength $s] / 2}]
}

# Seconds per frame of n renders, each finished by the GPU before the clock stops.
proc frameTime {n} {
    glFinish
    set t0 [clock microseconds]
    for {set i 0} {$i < $n} {incr i} {
        $::w render
        glFinish
    }
    expr {([clock microseconds] - $t0) / 1e6 / $n}
}

# Request to first frame: the viewer's openFiles (read, unitize, normals, busy cursor and
# status line), then the first render, which compiles the display list and draws it.
proc firstFrame {file} {
    set t0 [clock microseconds]
    kavloview::openFiles [list $file]
    $::w render
    glFinish
    expr {([clock microseconds] - $t0) / 1e6}
}

# The reader alone, the baseline of the request.
proc readTime {file} {
    set t0 [clock microseconds]
    set m [glmReadOBJ $file]
    set t [expr {([clock microseconds] - $t0) / 1e6}]
    glmDelete $m
    return $t
}

# The viewer's drawing with glmDraw in place of its display list: within the models'
# namespace this command is found before the global glCallList.
proc immediate {on} {
    if {$on} {
        set m [kavloview::models::handle]
        set entry [lindex $kavloview::models::models [kavloview::models::current]]
        set flags [lindex [dict keys [dict get $entry lists]] 0]
        proc ::kavloview::models::glCallList {list} [list glmDraw $m $flags]
    } else {
        rename ::kavloview::models::glCallList {}
    }
}

# The empty frame: a scene that draws nothing, added once the window's keys are made.
proc kavloview::gallery::scene_none {t texture} {}
lappend kavloview::gallery::scenes none {an empty frame} 1.0

set readBunny [readTime $bunny]
set firstBunny [firstFrame $bunny]
set m [kavloview::models::handle 0]
puts [format "bunny: %d vertices, %d triangles at 800 x 600" \
    [GLMmodel_numvertices_get $m] [GLMmodel_numtriangles_get $m]]
puts [format "  request to first frame %.0f ms; reading alone %.0f ms (%.2f of it)" \
    [expr {$firstBunny * 1e3}] [expr {$readBunny * 1e3}] [expr {$readBunny / $firstBunny}]]

set list {}
set direct {}
set empty {}
for {set round 0} {$round < 5} {incr round} {
    lappend list [frameTime 20]
    immediate 1
    lappend direct [frameTime 4]
    immediate 0
    # An empty frame: the gallery drawn with no scene at all.
    set kavloview::ui(showing) gallery
    set kavloview::gallery::state(scene) none
    lappend empty [frameTime 20]
    set kavloview::ui(showing) models
}
set tl [median $list]
set td [median $direct]
set te [median $empty]
puts [format "  display list (the viewer's path) %.1f frames/s; immediate glmDraw %.1f frames/s: the list is %.1f times as fast" \
    [expr {1 / $tl}] [expr {1 / $td}] [expr {$td / $tl}]]
puts [format "  empty frame (clear, swap) %.1f frames/s: a bunny frame costs %.1f empty frames" \
    [expr {1 / $te}] [expr {$tl / $te}]]

# A million triangles: a grid of 709 x 709 points, two triangles per square, with no normals.
set n 709
set big [file join $tmp grid.obj]
set f [open $big w]
fconfigure $f -buffering full -buffersize 1048576
for {set j 0} {$j < $n} {incr j} {
    set row {}
    for {set i 0} {$i < $n} {incr i} {
        lappend row "v $i [expr {sin($i * 0.05) * cos($j * 0.05) * 20}] $j"
    }
    puts $f [join $row \n]
}
for {set j 0} {$j < $n - 1} {incr j} {
    set row {}
    for {set i 0} {$i < $n - 1} {incr i} {
        set a [expr {$j * $n + $i + 1}]
        set b [expr {$a + 1}]
        set c [expr {$a + $n}]
        set d [expr {$c + 1}]
        lappend row "f $a $c $b" "f $b $c $d"
    }
    puts $f [join $row \n]
}
close $f
set readBig [readTime $big]
set firstBig [firstFrame $big]
set m [kavloview::models::handle [expr {[kavloview::models::count] - 1}]]
puts [format "grid: %d vertices, %d triangles" [GLMmodel_numvertices_get $m] [GLMmodel_numtriangles_get $m]]
puts [format "  request to first frame %.2f s (target 2 s: %s); reading alone %.2f s (%.2f of it)" \
    $firstBig [expr {$firstBig <= 2.0 ? "met" : "missed"}] $readBig [expr {$readBig / $firstBig}]]
set tb [frameTime 3]
puts [format "  display list %.1f frames/s" [expr {1 / $tb}]]

file delete -force $tmp
exit 0
