# The viewer benchmark: kavloview's own procedures in an 800 x 600 window.
#  - frames of the Stanford bunny and of a generated grid of two million triangles through the
#    viewer's draw path (indexed vertex buffers), against a plain C program (GLX, no Tcl)
#    drawing the same buffers the same way; the bunny also through the display list the viewer
#    keeps for contexts without buffers, through immediate glmDraw, and against an empty frame
#    (clear and swap), the floor of any frame; frames per second and ratios, the median of
#    alternations;
#  - time from the request (openFiles) to the first frame on screen, against the reader alone;
#  - when Debian's f3d is installed, the whole-process time of a snapshot of the bunny and the
#    grid by kavloview with no display (offscreen) against f3d's, best of three each;
#  - when kavloimport is installed, model to picture for a PLY and a glTF bunny against the OBJ.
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
set baseline [file join $build bench view view_draw_buffers]

kavloview::initState [kavloview::parseArgs {--size 800x600}]
# Messages of the readers and errors of the display script end the run instead of a dialog.
proc kavloview::showError {msg} { error $msg }
interp bgerror {} {apply {{msg opts} { puts stderr [dict get $opts -errorinfo]; exit 1 }}}
kavloview::buildUI 800 600 1
update
set w .gl
# The benchmark's window is exactly 800 x 600: the status line and the menus below and above.
.gl configure -width 800 -height 600
update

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
# status line), then the first render, which makes the buffers and draws them.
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
        set flags [kavloview::models::drawFlags smooth 1 0 [glmHaveMaterials $m] [glmHaveTexCoords $m]]
        proc ::kavloview::models::glCallList {list} [list glmDraw $m $flags]
    } else {
        rename ::kavloview::models::glCallList {}
    }
}

# The empty frame: a scene that draws nothing, added once the window's keys are made.
proc kavloview::gallery::scene_none {t texture} {}
lappend kavloview::gallery::scenes none {an empty frame} 1.0

# Writes a typed vector's first bytes to a file.
proc writeVector {vector bytes path} {
    set data [binary format x$bytes]
    kavloVector2ByteArray $vector $data $bytes 0 0
    set f [open $path wb]
    puts -nonewline $f $data
    close $f
}

# The shown model's buffers as the viewer welds them for smooth shading without materials,
# drawn by the C program; returns its frames per second.
proc baselineFps {frames} {
    set m [kavloview::models::handle]
    lassign [kavloviewWeld $m $::GLM_SMOOTH] n positions normals texcoords indices ranges
    set total 0
    foreach r $ranges { incr total [lindex $r 1] }
    writeVector $positions [expr {$n * 12}] [file join $::tmp positions]
    writeVector $normals [expr {$n * 12}] [file join $::tmp normals]
    writeVector $indices [expr {$total * 4}] [file join $::tmp indices]
    delete_GLfloat $positions
    delete_GLfloat $normals
    delete_GLuint $indices
    exec $::baseline [file join $::tmp positions] [file join $::tmp normals] [file join $::tmp indices] \
        [kavloview::camera::distance] $frames
}

# The viewer's frames per second and the C program's, alternating, medians of the rounds.
proc againstBaseline {rounds viewerFrames baselineFrames} {
    set viewer {}
    set plain {}
    for {set round 0} {$round < $rounds} {incr round} {
        lappend viewer [expr {1 / [frameTime $viewerFrames]}]
        if {[file executable $::baseline]} { lappend plain [baselineFps $baselineFrames] }
    }
    list [median $viewer] [expr {[llength $plain] ? [median $plain] : ""}]
}

proc reportBaseline {label fps plain} {
    if {$plain eq ""} {
        puts [format "  %s: indexed vertex buffers (the viewer's path) %.1f frames/s; no C baseline built" $label $fps]
    } else {
        puts [format "  %s: indexed vertex buffers (the viewer's path) %.1f frames/s; a plain C program drawing the same buffers %.1f frames/s: %.2f of it" \
            $label $fps $plain [expr {$fps / $plain}]]
    }
}

set readBunny [readTime $bunny]
set firstBunny [firstFrame $bunny]
set m [kavloview::models::handle 0]
puts [format "bunny: %d vertices, %d triangles at 800 x 600 (%s)" \
    [GLMmodel_numvertices_get $m] [GLMmodel_numtriangles_get $m] [glGetString GL_RENDERER]]
puts [format "  request to first frame %.0f ms; reading alone %.0f ms (%.2f of it)" \
    [expr {$firstBunny * 1e3}] [expr {$readBunny * 1e3}] [expr {$readBunny / $firstBunny}]]
puts "  drawn through [kavloview::models::drawPath]"
lassign [againstBaseline 5 40 40] fps plain
reportBaseline bunny $fps $plain

set buffers {}
set list {}
set direct {}
set empty {}
for {set round 0} {$round < 5} {incr round} {
    kavloview::models::setDrawPath buffers
    lappend buffers [frameTime 20]
    kavloview::models::setDrawPath list
    lappend list [frameTime 20]
    immediate 1
    lappend direct [frameTime 4]
    immediate 0
    kavloview::models::setDrawPath ""
    # An empty frame: the gallery drawn with no scene at all.
    set kavloview::ui(showing) gallery
    set kavloview::gallery::state(scene) none
    lappend empty [frameTime 20]
    set kavloview::ui(showing) models
}
set tb [median $buffers]
set tl [median $list]
set td [median $direct]
set te [median $empty]
puts [format "  vertex buffers %.1f frames/s; display list %.1f frames/s (the buffers are %.2f times as fast); immediate glmDraw %.1f frames/s" \
    [expr {1 / $tb}] [expr {1 / $tl}] [expr {$tl / $tb}] [expr {1 / $td}]]
puts [format "  empty frame (clear, swap) %.1f frames/s: a bunny frame costs %.1f empty frames" \
    [expr {1 / $te}] [expr {$tb / $te}]]

# Two million triangles: a grid of 1001 x 1001 points, two triangles per square, with no normals.
set n 1001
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
lassign [againstBaseline 3 8 8] fps plain
reportBaseline grid $fps $plain
kavloview::models::setDrawPath list
puts [format "  display list %.1f frames/s" [expr {1 / [frameTime 3]}]]
kavloview::models::setDrawPath ""

# Whole-process snapshots against f3d: the best of three runs of each, 800 x 600.
proc bestTime {runs command} {
    set best ""
    for {set i 0} {$i < $runs} {incr i} {
        set t0 [clock microseconds]
        exec {*}$command >/dev/null 2>/dev/null
        set t [expr {([clock microseconds] - $t0) / 1e6}]
        if {$best eq "" || $t < $best} { set best $t }
    }
    return $best
}
# kavloview's snapshot with no display draws offscreen; Debian's f3d needs an X display (it
# ends with a segmentation fault without one) and gets this benchmark's virtual server, which is
# running already and costs it nothing to start. kavloview through that display is printed too.
if {[auto_execok f3d] eq ""} {
    puts "snapshots against f3d: f3d is not installed (Debian's package f3d)"
} else {
    set kavloview [file join $build kavloview]
    foreach {name file} [list bunny $bunny grid $big] {
        set k [bestTime 3 [list env -u DISPLAY $kavloview --snapshot [file join $tmp k.png] --size 800x600 --frames 0 $file]]
        set kd [bestTime 3 [list $kavloview --snapshot [file join $tmp k.png] --size 800x600 --frames 0 $file]]
        set f3 [bestTime 3 [list f3d --output=[file join $tmp f.png] --resolution=800,600 $file]]
        puts [format "snapshot of the %s, whole process: kavloview with no display %.2f s, f3d %.2f s: %.2f of f3d's time (target 0.6: %s); kavloview through the display %.2f s (%.2f)" \
            $name $k $f3 [expr {$k / $f3}] [expr {$k / $f3 <= 0.6 ? "met" : "missed"}] $kd [expr {$kd / $f3}]]
    }
}

# Model to picture for the bunny in two formats of kavloimport, made by assimp's tool, against
# the OBJ file: the whole process of a snapshot, best of three.
if {[catch {package require kavloimport}] || [auto_execok assimp] eq ""} {
    puts "PLY and glTF bunnies: kavloimport or assimp's tool is not installed"
} else {
    set kavloview [file join $build kavloview]
    set obj [bestTime 3 [list $kavloview --snapshot [file join $tmp k.png] --size 800x600 --frames 0 $bunny]]
    foreach ext {ply glb} {
        set converted [file join $tmp bunny.$ext]
        exec assimp export $bunny $converted
        set t [bestTime 3 [list $kavloview --snapshot [file join $tmp k.png] --size 800x600 --frames 0 $converted]]
        puts [format "model to picture, the %s bunny: %.2f s; the OBJ bunny %.2f s (%.2f of it)" \
            [string toupper $ext] $t $obj [expr {$t / $obj}]]
    }
}

file delete -force $tmp
exit 0
