# The fractal generator against a plain scalar C loop of the same iteration (in this folder) on a
# 1024 x 1024 view of the whole set with 256 iterations, both colourings, measured in this run;
# the images must be identical.
#   tclsh bench.tcl <build dir>
package require Tk
wm withdraw .
set build [lindex $argv 0]
lappend auto_path $build
package require kavloutil
load [file join $build bench libbenchfractal[info sharedlibextension]] Benchfractal

source [file join [file dirname [info script]] .. common.tcl]

image create photo ours
image create photo base
puts [format "%-8s %-26s %10s %10s %8s %s" method path ms baseline-ms speedup pixels]
foreach method {Smooth Random} {
    set args [list $method 1024 1024 -0.5 0.0 3.0 256 0.05 0 0 0 0 0 96 255 255 255]
    set tb [best {benchFractal base {*}$args}]
    set want [base data -format png]
    foreach {label path threads} {
        "default (widest, threads)" {} {}
        "widest, one thread" {} 0
        "sse2, one thread" sse2 0
        "scalar, one thread" scalar 0
    } {
        unset -nocomplain ::env(KAVLO_FRACTAL_PATH) ::env(KAVLO_FRACTAL_THREADS)
        if {$path ne ""} { set ::env(KAVLO_FRACTAL_PATH) $path }
        if {$threads ne ""} { set ::env(KAVLO_FRACTAL_THREADS) $threads }
        set t [best {kavloUtilFractalToPhoto ours {*}$args}]
        set same [expr {[ours data -format png] eq $want ? "identical" : "DIFFERENT"}]
        puts [format "%-8s %-26s %10.1f %10.1f %8.2f %s" $method $label [expr {$t / 1000.0}] [expr {$tb / 1000.0}] \
            [expr {double($tb) / $t}] $same]
    }
}
exit 0
