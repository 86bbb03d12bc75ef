# kavloview's snapshots: the GL frame read back into a photo and written in the format its
# file's extension names, frames rendered fixed steps apart so that the same command gives the
# same pixels, and a virtual X server for a machine without a display.

namespace eval kavloview::snapshot {
    variable formats {.png png .gif gif .ppm ppm}
    variable state
    array set state {capture 0 failure "" format png}
    # The photo that the last captured frame is in.
    variable photo kavloview_snapshot
}

# The photo format a picture file's extension names; refuses the others by name.
proc kavloview::snapshot::formatOf {path} {
    variable formats
    set ext [string tolower [file extension $path]]
    if {![dict exists $formats $ext]} {
        error "\"$path\" names none of the picture formats [join [dict keys $formats] {, }]"
    }
    dict get $formats $ext
}

# Checks before any work that the picture can be written where it is asked for.
proc kavloview::snapshot::checkOutput {path} {
    if {[catch {formatOf $path} msg]} { error "option --snapshot: $msg" }
    set dir [file dirname [file normalize $path]]
    if {![file isdirectory $dir]} {
        error "option --snapshot: folder \"[file dirname $path]\" does not exist"
    }
    if {[file isdirectory $path]} {
        error "option --snapshot: \"$path\" is a folder"
    }
    if {![file writable $dir] || ([file exists $path] && ![file writable $path])} {
        error "option --snapshot: cannot write \"$path\""
    }
}

# The next frame drawn is read back into the photo before its buffers swap, for a picture of
# the given format.
proc kavloview::snapshot::request {{format png}} {
    variable state
    set state(capture) 1
    set state(format) $format
}

proc kavloview::snapshot::requested {} { variable state; return $state(capture) }

# A failure of the drawing, kept for the snapshot that is waiting for the frame: the widget
# hands errors of its scripts on as background errors, which arrive only after the render.
proc kavloview::snapshot::noteFailure {msg} {
    variable state
    if {$state(failure) eq ""} { set state(failure) $msg }
}

proc kavloview::snapshot::reset {} {
    variable state
    variable photo
    set state(capture) 0
    set state(failure) ""
    catch { image delete $photo }
}

# Reads the back buffer of the widget's current context into the photo.
proc kavloview::snapshot::capture {w} {
    variable state
    variable photo
    set width [$w width]
    set height [$w height]
    set pixels [new_GLubyte [expr {$width * $height * 3}]]
    glFinish
    glPixelStorei GL_PACK_ALIGNMENT 1
    glReadBuffer GL_BACK
    if {$state(format) eq "gif"} {
        # A GIF holds at most 256 colours: the read-back maps red and blue to 6 levels and
        # green to 7, 252 colours in all.
        foreach {map levels} {GL_PIXEL_MAP_R_TO_R 6 GL_PIXEL_MAP_G_TO_G 7 GL_PIXEL_MAP_B_TO_B 6} {
            set steps [expr {$levels - 1}]
            set values {}
            for {set i 0} {$i < 256} {incr i} {
                lappend values [expr {round($i / 255.0 * $steps) / double($steps)}]
            }
            glPixelMapfv $map 256 $values
        }
        glPixelTransferi GL_MAP_COLOR 1
    }
    glReadPixels 0 0 $width $height GL_RGB GL_UNSIGNED_BYTE $pixels
    glPixelTransferi GL_MAP_COLOR 0
    image create photo $photo
    set status [kavloVectorToPhoto $pixels $photo $width $height 3]
    delete_GLubyte $pixels
    set state(capture) 0
    if {$status != 0} { error "could not make the snapshot image" }
    return $photo
}

# Renders frames + 1 frames, calling step with each frame's number first, and keeps the last
# one; the first failure of the drawing ends it with the drawing's own message.
proc kavloview::snapshot::take {w frames step {format png}} {
    variable state
    variable photo
    reset
    for {set i 0} {$i <= $frames} {incr i} {
        {*}$step $i
        if {$i == $frames} { request $format }
        $w render
        if {$state(failure) ne ""} { error $state(failure) }
    }
    if {$photo ni [image names]} { error "no frame was drawn" }
    return $photo
}

# Writes the photo of the last frame in the format the path names.
proc kavloview::snapshot::write {path} {
    variable photo
    set fmt [formatOf $path]
    if {$photo ni [image names]} { error "no frame was drawn" }
    if {[catch {$photo write $path -format $fmt} msg]} {
        file delete -force $path
        error "cannot write \"$path\": $msg"
    }
}

# ---- a display for a machine without one ----

# A virtual X server for snapshots; returns its process id. It ends by itself when its last
# client, this process, closes its connection at exit, so that Tk never loses its display
# while it still holds it.
proc kavloview::snapshot::startXvfb {} {
    if {[auto_execok Xvfb] eq ""} {
        error "no display, and Xvfb is not installed to make one"
    }
    set fdFile [file join [tmpDir] kavloview-xvfb-[pid]-[clock microseconds]]
    set pid [exec Xvfb -displayfd 1 -terminate -screen 0 1920x1200x24 +extension GLX \
        -nolisten tcp >$fdFile 2>/dev/null &]
    # The server writes its display number once it is ready.
    set n ""
    for {set i 0} {$i < 400 && $n eq ""} {incr i} {
        after 25
        if {[catch {open $fdFile} f] == 0} {
            set n [string trim [read $f]]
            close $f
        }
        if {$n eq "" && [catch {exec kill -0 $pid}]} break
    }
    file delete $fdFile
    if {![string is digit -strict $n]} {
        catch {exec kill $pid}
        error "the virtual X server did not start"
    }
    set ::env(DISPLAY) :$n
    return $pid
}

proc kavloview::snapshot::tmpDir {} {
    foreach d [list [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : ""}] /tmp .] {
        if {$d ne "" && [file isdirectory $d] && [file writable $d]} { return $d }
    }
    return .
}

# A server that never had Tk as a client would wait forever: it is ended here.
proc kavloview::snapshot::stopXvfb {pid} {
    if {$pid eq ""} return
    if {[catch {package present Tk}]} { catch {exec kill $pid} }
}
