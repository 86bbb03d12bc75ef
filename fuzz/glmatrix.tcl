# Random sequences of the commands around the texture matrix stacks, in the live context of a
# Plio widget: active units on both sides of GL_MAX_TEXTURE_COORDS, matrix modes, attribute
# pushes and pops (the stack filled up too), display lists compiled (and run while compiled),
# called from each other and through glCallLists at random bases, refused glBegin calls, and
# every matrix command. Every call must do its work or fail with a Tcl error; a crash or an
# overrun ends the process.
#   tclsh fuzz/glmatrix.tcl <build dir> ?-calls N? ?-seed N? ?-trace file?
#   tclsh fuzz/glmatrix.tcl <build dir> -replay file
# -trace writes each call to the file before it runs; -replay runs such a file line by line.
# Prints its figures: calls, those that worked, those refused for a missing stack, other errors.
package require Tk
wm withdraw .
source [file join [file dirname [info script]] start.tcl]
fuzzStart [list -calls 10000 -seed [clock microseconds] -trace "" -replay ""]
plio .w -width 16 -height 16 -double true
pack .w
update
.w makecurrent
set f [new_GLfloat 16]

if {[dict get $opts -replay] ne ""} {
    set in [open [dict get $opts -replay]]
    foreach line [split [read $in] \n] {
        if {$line ne ""} { catch {eval $line} }
    }
    close $in
    puts replayed
    exit 0
}

proc pick {list} { lindex $list [expr {int(rand() * [llength $list])}] }
set trace [expr {[dict get $opts -trace] ne "" ? [open [dict get $opts -trace] w] : ""}]
set units {0 1 7 8 9 20 31 32 40 90 191 192 193}
set matrix {
    glPushMatrix glPopMatrix glLoadIdentity {glLoadMatrixf {1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1}}
    {glMultTransposeMatrixd {1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1}} {glRotatef 10 0 0 1} {glScaled 1 1 1}
    {glTranslatef 0 0 0} {glFrustum -1 1 -1 1 1 10} {glOrtho -1 1 -1 1 -1 1} {gluPerspective 40 1 1 10}
    {gluLookAt 0 0 1 0 0 0 0 1 0} {gluOrtho2D 0 1 0 1} {gluPickMatrix 1 1 2 2 {0 0 16 16}}
    {glGetFloatv 0x8641 $::f}
}
# One call of the run, spelled as the trace writes it.
proc nextCall {} {
    global units matrix GL_TEXTURE0
    set r [expr {rand()}]
    if {$r < 0.15} { return "glActiveTexture [expr {$GL_TEXTURE0 + [pick $units]}]" }
    if {$r < 0.25} { return "glMatrixMode [pick {GL_TEXTURE GL_TEXTURE GL_MODELVIEW GL_PROJECTION GL_COLOR 0x88C0}]" }
    if {$r < 0.30} { return "glPushAttrib [pick {GL_TRANSFORM_BIT GL_TEXTURE_BIT GL_ALL_ATTRIB_BITS 0 GL_LIGHTING_BIT}]" }
    if {$r < 0.35} { return glPopAttrib }
    if {$r < 0.40} { return "glNewList [expr {1 + int(rand() * 6)}] [pick {GL_COMPILE GL_COMPILE GL_COMPILE_AND_EXECUTE}]" }
    if {$r < 0.46} { return glEndList }
    if {$r < 0.52} { return "glCallList [expr {1 + int(rand() * 7)}]" }
    if {$r < 0.55} {
        set names [lmap k {1 2 3 4} { expr {int(rand() * 7)} }]
        return "glCallLists [expr {1 + int(rand() * 4)}] GL_UNSIGNED_BYTE \[binary format c* [list $names]\]"
    }
    if {$r < 0.57} { return "glListBase [expr {int(rand() * 3)}]" }
    if {$r < 0.58} { return "glDeleteLists [expr {1 + int(rand() * 6)}] [expr {int(rand() * 3)}]" }
    # a glBegin that the GL refuses leaves kavlogl's record of glBegin standing until glEnd
    if {$r < 0.59} { return [pick {glEnd {glBegin 99}}] }
    return [pick $matrix]
}
set worked 0
set refused 0
set other 0
set calls [dict get $opts -calls]
for {set i 0} {$i < $calls} {incr i} {
    set c [nextCall]
    # now and then the compiling and the errors are ended
    if {$i % 1000 == 999} { set c "glEndList; glEnd; while {\[glGetError\]} {}" }
    if {$trace ne ""} {
        puts $trace $c
        flush $trace
    }
    if {[catch {eval $c} msg]} {
        if {[string match "*GL_MAX_TEXTURE_COORDS*" $msg]} { incr refused } else { incr other }
    } else {
        incr worked
    }
}
puts "calls $calls worked $worked refused $refused otherErrors $other"
delete_GLfloat $f
destroy .w
exit 0
