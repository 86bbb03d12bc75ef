# kavloview's snapshots: the GL frame read back and written in the format its file's
# extension names, frames rendered fixed steps apart so that the same command gives the same
# pixels. With a display the frame is the window's and Tk's photo writes it; without one the
# frame is an offscreen context's (kavlogl::offscreen, over EGL, no X server and no Tk) and the
# picture file is written here (GIF files by the viewer's helper).

namespace eval kavloview::snapshot {
    variable formats {.png png .gif gif .ppm ppm}
    variable state
    array set state {capture 0 failure "" format png drawn 0 context "" pixels "" size {0 0}}
    # The photo that the last captured frame is in, with a display.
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

# The next frame drawn is read back before its buffers swap, for a picture of the given format.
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
    set state(drawn) 0
    set state(pixels) ""
    if {[info commands image] ne ""} { catch { image delete $photo } }
}

# ---- the frame without a display ----

# An offscreen context of the given size, current, that stands in for the widget: the command
# returned answers width, height, render, swapbuffers and postredisplay as the widget does,
# rendering through the display procedure given. Only one is open at a time.
proc kavloview::snapshot::offscreen {width height displayProc reshapeProc} {
    variable state
    closeOffscreen
    set state(context) [kavlogl::offscreen create -width $width -height $height]
    kavlogl::offscreen makecurrent $state(context)
    set state(size) [list $width $height]
    set state(displayProc) $displayProc
    set w ::kavloview::snapshot::frame
    {*}$reshapeProc $w $width $height
    return $w
}

proc kavloview::snapshot::frame {op args} {
    variable state
    switch -- $op {
        width { lindex $state(size) 0 }
        height { lindex $state(size) 1 }
        render { {*}$state(displayProc) ::kavloview::snapshot::frame }
        swapbuffers - postredisplay - makecurrent { return }
        default { error "bad option \"$op\": must be height, makecurrent, postredisplay, render, swapbuffers or width" }
    }
}

proc kavloview::snapshot::closeOffscreen {} {
    variable state
    if {$state(context) ne ""} { catch { kavlogl::offscreen destroy $state(context) } }
    set state(context) ""
}

# ---- reading the frame back ----

# Reads the frame of the current context: into the photo with a display, into RGB bytes (top
# row first) without one.
proc kavloview::snapshot::capture {w} {
    variable state
    variable photo
    set state(capture) 0
    set width [$w width]
    set height [$w height]
    glFinish
    if {$state(format) eq "gif"} { gifLevels }
    if {$state(context) ne ""} {
        set state(pixels) [kavlogl::offscreen read $state(context) -format rgb]
        glPixelTransferi GL_MAP_COLOR 0
        set state(drawn) 1
        return ""
    }
    set pixels [new_GLubyte [expr {$width * $height * 3}]]
    glPixelStorei GL_PACK_ALIGNMENT 1
    glReadBuffer GL_BACK
    glReadPixels 0 0 $width $height GL_RGB GL_UNSIGNED_BYTE $pixels
    glPixelTransferi GL_MAP_COLOR 0
    image create photo $photo
    set status [kavloVectorToPhoto $pixels $photo $width $height 3]
    delete_GLubyte $pixels
    if {$status != 0} { error "could not make the snapshot image" }
    set state(drawn) 1
    return $photo
}

# A GIF holds at most 256 colours: the read-back that follows maps red and blue to 6 levels
# and green to 7, 252 colours in all.
proc kavloview::snapshot::gifLevels {} {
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

# Renders frames + 1 frames, calling step with each frame's number first, and keeps the last
# one; the first failure of the drawing ends it with the drawing's own message.
proc kavloview::snapshot::take {w frames step {format png}} {
    variable state
    reset
    for {set i 0} {$i <= $frames} {incr i} {
        {*}$step $i
        if {$i == $frames} { request $format }
        $w render
        if {$state(failure) ne ""} { error $state(failure) }
    }
    if {!$state(drawn)} { error "no frame was drawn" }
}

# Writes the last frame in the format the path names.
proc kavloview::snapshot::write {path} {
    variable state
    variable photo
    set fmt [formatOf $path]
    if {!$state(drawn)} { error "no frame was drawn" }
    if {$state(pixels) ne ""} {
        lassign $state(size) width height
        set code [catch {writeFile $path [encode $fmt $width $height $state(pixels)]} msg]
    } else {
        set code [catch {$photo write $path -format $fmt} msg]
    }
    if {$code} {
        file delete -force $path
        error "cannot write \"$path\": $msg"
    }
}

proc kavloview::snapshot::writeFile {path data} {
    set f [open $path wb]
    try {
        puts -nonewline $f $data
    } finally {
        close $f
    }
}

# ---- picture files from RGB bytes, top row first ----

proc kavloview::snapshot::encode {format width height rgb} {
    switch -- $format {
        png { return [png $width $height $rgb] }
        ppm { return "P6\n$width $height\n255\n$rgb" }
        gif {
            package require kavloviewmesh
            return [kavloviewGif $width $height $rgb]
        }
    }
    error "no writer of $format pictures"
}

# A PNG file: the signature, then chunks of length, type, data and CRC; the image data is
# each row after a filter byte of 0 (none), compressed by zlib.
proc kavloview::snapshot::png {width height rgb} {
    set row [expr {$width * 3}]
    set raw ""
    for {set y 0} {$y < $height} {incr y} {
        append raw \0 [string range $rgb [expr {$y * $row}] [expr {($y + 1) * $row - 1}]]
    }
    # 8 bits per channel, colour type 2 (RGB), deflate, no interlace.
    set header [binary format IIccccc $width $height 8 2 0 0 0]
    string cat "\x89PNG\r\n\x1a\n" [pngChunk IHDR $header] [pngChunk IDAT [zlib compress $raw 6]] \
        [pngChunk IEND ""]
}

proc kavloview::snapshot::pngChunk {type data} {
    set body [string cat [encoding convertto ascii $type] $data]
    binary format Ia*I [string length $data] $body [zlib crc32 $body]
}
