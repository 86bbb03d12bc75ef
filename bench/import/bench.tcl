# kavloImport against aiImportFile from C on one core: the bunny as binary and as text PLY,
# written by assimp's own tool from the real model. Prints each time and kavloImport's time as
# a multiple of assimp's (the target is at most 1.2).
#   tclsh bench.tcl <build dir>
set build [file normalize [lindex $argv 0]]
set here [file dirname [file normalize [info script]]]
set models [file normalize [file join $here .. .. .. shared models]]
if {[info exists env(KAVLO_SHARED)]} { set models [file join $env(KAVLO_SHARED) models] }
set tmp [file join [expr {[info exists env(TMPDIR)] ? $env(TMPDIR) : "/tmp"}] importbench-[pid]]
file mkdir $tmp
set files {}
foreach {fmt name} {plyb bunny-binary.ply ply bunny-text.ply stlb bunny.stl glb2 bunny.glb} {
    set out [file join $tmp $name]
    exec env -u LD_PRELOAD assimp export [file join $models stanford-bunny.obj] $out -f$fmt >/dev/null 2>@1
    lappend files $out
}
set code [catch {exec taskset -c 0 [file join $build bench import bench_import] {*}$files 2>@1} out]
file delete -force $tmp
puts $out
if {$code} { exit 1 }
