# Shared by the viewer's suites: running the program, comparing its pictures, small fixtures.

set ::kavloview [file join $::kavloBuild kavloview]

proc writeFile {path text} {
    set f [open $path w]
    puts -nonewline $f $text
    close $f
}

# Runs kavloview; returns {exit-status output}.
proc runViewer {args} {
    set code [catch {exec $::kavloview {*}$args 2>@1} out opts]
    if {$code && [lindex [dict get $opts -errorcode] 0] ne "CHILDSTATUS"} {
        return [list error $out]
    }
    # exec adds its own line when the child's messages went to the merged output.
    regsub {\nchild process exited abnormally$} $out {} out
    list [expr {$code ? [lindex [dict get $opts -errorcode] 2] : 0}] $out
}

# Mean absolute difference of two pictures' RGB bytes and the share of bytes that differ by
# more than 40; sizes that differ give {size WxH WxH}.
proc imageDifference {a b} {
    set pa [image create photo -file $a]
    set pb [image create photo -file $b]
    set w [image width $pa]
    set h [image height $pa]
    if {$w != [image width $pb] || $h != [image height $pb]} {
        set r [list size ${w}x$h [image width $pb]x[image height $pb]]
    } else {
        set n [expr {$w * $h * 3}]
        set va [new_GLubyte $n]
        set vb [new_GLubyte $n]
        kavloPhotoToVector $pa $va 3 1.0 0.0
        kavloPhotoToVector $pb $vb 3 1.0 0.0
        set sum 0
        set far 0
        for {set i 0} {$i < $n} {incr i} {
            set d [expr {abs([GLubyte_getitem $va $i] - [GLubyte_getitem $vb $i])}]
            incr sum $d
            if {$d > 40} { incr far }
        }
        delete_GLubyte $va
        delete_GLubyte $vb
        set r [list [format %.3f [expr {double($sum) / $n}]] [format %.4f [expr {double($far) / $n}]]]
    }
    image delete $pa $pb
    return $r
}

# A picture within the tolerance of small rendering changes of its reference.
proc nearReference {picture reference} {
    lassign [imageDifference $picture $reference] mean far
    expr {$mean ne "size" && $mean <= 1.0 && $far <= 0.005}
}

# The pixels of a photo that a test counts: how many are near each named colour, within a
# distance of 60 in the sum of the three channels' differences.
proc colourCounts {photo colours} {
    set w [image width $photo]
    set h [image height $photo]
    set counts [dict create]
    dict for {name rgb} $colours { dict set counts $name 0 }
    for {set y 0} {$y < $h} {incr y} {
        for {set x 0} {$x < $w} {incr x} {
            set p [$photo get $x $y]
            dict for {name rgb} $colours {
                set d 0
                foreach a $p b $rgb { incr d [expr {abs($a - $b)}] }
                if {$d <= 60} { dict incr counts $name }
            }
        }
    }
    return $counts
}
