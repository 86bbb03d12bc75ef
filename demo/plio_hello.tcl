# Opens an OpenGL widget that follows its window size and swaps its buffers on each redraw.
#   tclsh demo/plio_hello.tcl [build dir]
package require Tk
lappend auto_path [expr {[llength $argv] ? [lindex $argv 0] : [file join [file dirname [info script]] .. build]}]
package require kavloplio

proc redraw {w} { $w swapbuffers }
proc reshape {w width height} { wm title . "plio $width x $height" }

plio .gl -width 320 -height 240 -double true -displayproc redraw -reshapeproc reshape
pack .gl -fill both -expand true
