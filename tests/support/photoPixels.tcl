# The exact pixels of a Tk photo, read from Tk's own PNG encoding so that no code under test takes
# part: a list of {r g b a} per pixel, rows from the top, left to right.
proc photoPixels {photo} {
    set png [$photo data -format png]
    if {[string range $png 1 3] ne "PNG"} { set png [binary decode base64 $png] }
    set pos 8
    set idat {}
    while {$pos < [string length $png]} {
        binary scan $png @${pos}Ia4 len type
        set body [string range $png [expr {$pos + 8}] [expr {$pos + 7 + $len}]]
        switch -- $type {
            IHDR { binary scan $body IIcucu width height depth colourType }
            IDAT { append idat $body }
        }
        incr pos [expr {12 + $len}]
    }
    # Tk writes RGB when every pixel is opaque, RGBA otherwise.
    switch -- $depth,$colourType { 8,2 { set n 3 } 8,6 { set n 4 } default {
        error "unexpected PNG layout: depth $depth colour type $colourType"
    } }
    binary scan [zlib decompress $idat] cu* bytes
    set pixels {}
    set rowLen [expr {1 + $n * $width}]
    for {set y 0} {$y < $height} {incr y} {
        set row [lrange $bytes [expr {$y * $rowLen}] [expr {($y + 1) * $rowLen - 1}]]
        if {[lindex $row 0] != 0} { error "unexpected PNG row filter [lindex $row 0]" }
        if {$n == 3} {
            foreach {r g b} [lrange $row 1 end] { lappend pixels [list $r $g $b 255] }
        } else {
            foreach {r g b a} [lrange $row 1 end] { lappend pixels [list $r $g $b $a] }
        }
    }
    return $pixels
}

# The bytes of an image vector of n elements.
proc vectorBytes {vec n} {
    set out {}
    for {set i 0} {$i < $n} {incr i} { lappend out [GLubyte_getitem $vec $i] }
    return $out
}

# A new image vector holding the given bytes.
proc newVector {bytes} {
    set v [new_GLubyte [llength $bytes]]
    set i 0
    foreach b $bytes { GLubyte_setitem $v $i $b; incr i }
    return $v
}
