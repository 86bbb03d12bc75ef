# glmReadOBJ against fast_obj and tinyobjloader, on one core and then with threads: two real models and a generated
# grid of a million vertices with normals and texture coordinates, in every spelling, and the
# grid's first read in a fresh process with its peak resident memory.
#   tclsh bench.tcl <build dir>
set build [file normalize [lindex $argv 0]]
set here [file dirname [file normalize [info script]]]
set models [file normalize [file join $here .. .. .. shared models]]
if {[info exists env(KAVLO_SHARED)]} { set models [file join $env(KAVLO_SHARED) models] }
set tmp [file join [expr {[info exists env(TMPDIR)] ? $env(TMPDIR) : "/tmp"}] objread-[pid]]
file mkdir $tmp
# The benchmark puts itself on one core for the one-thread figures and on all for the others.
set code [catch {exec [file join $build bench objread bench_objread] $models $tmp 2>@1} out]
file delete -force $tmp
puts $out
if {$code} { exit 1 }
