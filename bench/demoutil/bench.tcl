# The demo package against plain C, measured in this run: the heightmap of a 1024 x 1024 photo at
# resolution 1 against a C loop over the same pixel block, and the logo draw against a replay
# from C of the same OpenGL calls in the same widget.
#   tclsh bench.tcl <build dir>
package require Tk
wm withdraw .
set build [file normalize [lindex $argv 0]]
lappend auto_path $build
package require kavlodemoutil
package require kavloplio
load [file join $build bench libkavlobenchdemo[info sharedlibextension]] Kavlobenchdemo

source [file join [file dirname [info script]] .. common.tcl]

# ---- heightmap ----

set n 1024
image create photo tile -width 37 -height 29
expr {srand(5)}
set rows {}
for {set y 0} {$y < 29} {incr y} {
    set row {}
    for {set x 0} {$x < 37} {incr x} { lappend row [format #%06x [expr {int(rand() * 0xffffff)}]] }
    lappend rows $row
}
tile put $rows
image create photo big -width $n -height $n
big copy tile -to 0 0 $n $n
set cells [expr {$n * $n}]
set vtx [new_float [expr {18 * $cells}]]
set tex [new_float [expr {12 * $cells}]]
set vtx2 [new_float [expr {18 * $cells}]]
set tex2 [new_float [expr {12 * $cells}]]
kavloDemoUtilPhoto2Heightmap big $vtx $tex 0.1 1
benchHeightmap big $vtx2 $tex2 0.1 1
proc agree {} {
    for {set i 0} {$i < 2000} {incr i} {
        set k [expr {int(rand() * 12 * $::cells)}]
        if {[float_getitem $::vtx $k] != [float_getitem $::vtx2 $k] || [float_getitem $::tex $k] != [float_getitem $::tex2 $k]} {
            return no
        }
    }
    return yes
}
set agree [agree]
benchHeightmapCorners big $vtx2 $tex2 0.1 1
set agreeCorners [agree]
set hm Inf; set hc Inf; set hk Inf
for {set r 0} {$r < 5} {incr r} {
    set hm [expr {min($hm, [best {kavloDemoUtilPhoto2Heightmap big $vtx $tex 0.1 1} 2])}]
    set hc [expr {min($hc, [best {benchHeightmap big $vtx2 $tex2 0.1 1} 2])}]
    set hk [expr {min($hk, [best {benchHeightmapCorners big $vtx2 $tex2 0.1 1} 2])}]
}
puts [format "heightmap 1024x1024 r=1: %.2f ms, plain C loop: %.2f ms, ratio %.3f (target <= 1.3), outputs agree: %s" \
    [expr {$hm / 1000.0}] [expr {$hc / 1000.0}] [expr {double($hm) / $hc}] $agree]
puts [format "heightmap against a C loop that samples each cell's corners once: %.2f ms, ratio %.3f, outputs agree: %s" \
    [expr {$hk / 1000.0}] [expr {double($hm) / $hk}] $agreeCorners]
foreach v [list $vtx $tex $vtx2 $tex2] { delete_float $v }
image delete tile big

# ---- logo ----

# The calls of one draw, recorded in a child with the recording layer preloaded.
set recorder [file join $build glcapture libglcapture.so]
# The widget and the logo, made alike in the child and here.
set logoSetup {
    toplevel .t
    plio .t.w -width 400 -height 200 -double true -depth true
    pack .t.w
    update
    .t.w makecurrent
    kavloOglLogoDefine
}
set calls [exec env LD_PRELOAD=$recorder [info nameofexecutable] << [string map [list %BUILD% [list $build] %SETUP% $logoSetup] {
    lappend auto_path %BUILD%
    package require Tk
    wm withdraw .
    package require kavloplio
    package require glcapture
    package require kavlodemoutil
    %SETUP%
    puts [glcapture::record {kavloOglLogoDraw 0}]
    exit 0
}]]
set ncalls [benchLoadCalls $calls]

eval $logoSetup
set draws 200
proc logoBatch {} { for {set i 0} {$i < $::draws} {incr i} { kavloOglLogoDraw 0 }; benchResetView }
proc replayBatch {} { for {set i 0} {$i < $::draws} {incr i} { benchReplay }; benchResetView }
benchResetView
logoBatch
replayBatch
set lt Inf; set rt Inf
for {set r 0} {$r < 5} {incr r} {
    set lt [expr {min($lt, [best logoBatch 1])}]
    set rt [expr {min($rt, [best replayBatch 1])}]
}
puts [format "logo draw: %.1f us, replay of its %d calls from C: %.1f us, ratio %.3f (target <= 1.2)" \
    [expr {double($lt) / $draws}] $ncalls [expr {double($rt) / $draws}] [expr {double($lt) / $rt}]]
destroy .t
exit 0
