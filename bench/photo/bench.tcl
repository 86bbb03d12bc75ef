# Photo to image vector and image vector to photo of RGBA images against one Tk_PhotoPutBlock of
# the whole image from a packed buffer, measured in this run, from 256x256 to 4096x4096.
#   tclsh bench.tcl <build dir>
package require Tk
wm withdraw .
set build [lindex $argv 0]
lappend auto_path $build
package require kavloutil
load [file join $build bench libbenchphoto[info sharedlibextension]] Benchphoto

source [file join [file dirname [info script]] .. common.tcl]

puts [format "%-10s %12s %12s %12s %12s %8s %8s %8s" size putblock(us) v2p(us) p2v(us) p2v-scaled v2p/put p2v/put scaled/put]
foreach n {256 512 1024 2048 4096} {
    set bytes [expr {$n * $n * 4}]
    image create photo img
    benchPhotoBuffer $n $n
    set v [new_GLubyte $bytes]
    benchPutBlock img
    kavloPhotoToVector img $v 4 1.0 0.0
    set reps [expr {$n >= 4096 ? 3 : 7}]
    set put [best {benchPutBlock img} $reps]
    set v2p [best {kavloVectorToPhoto $v img $n $n 4} $reps]
    set p2v [best {kavloPhotoToVector img $v 4 1.0 0.0} $reps]
    set p2vs [best {kavloPhotoToVector img $v 4 0.5 16.0} $reps]
    puts [format "%-10s %12.0f %12.0f %12.0f %12.0f %8.2f %8.2f %8.2f" ${n}x$n $put $v2p $p2v $p2vs \
        [expr {double($v2p) / $put}] [expr {double($p2v) / $put}] [expr {double($p2vs) / $put}]]
    delete_GLubyte $v
    image delete img
}
exit 0
