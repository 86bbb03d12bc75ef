# For suites that check what was drawn: the glcapture package, a widget whose context is
# current, and the options of a child tclsh with the recording layer preloaded.
package require Tk
package require kavloplio
package require glcapture

# A mapped double-buffered widget of the given size whose context is current afterwards.
proc captureWidget {w {width 64} {height 64}} {
    if {![winfo exists $w]} {
        set parent [string range $w 0 [expr {[string last . $w] - 1}]]
        if {$parent ne "" && ![winfo exists $parent]} { toplevel $parent }
        plio $w -width $width -height $height -double true -depth true
        pack $w
        update
    }
    $w makecurrent
    glcapture::viewport 0 0 $width $height
    glcapture::identity
    return $w
}

source [file join $::kavloTests support child.tcl]
# The options of runChild for a child with libglcapture preloaded and these helpers, so that
# glcapture::record sees every call that the packages make.
set ::recorder [list -preload [file join $::kavloBuild glcapture libglcapture.so] -packages Tk \
    -source [list [file join $::kavloTests support glcaptureSetup.tcl]]]
