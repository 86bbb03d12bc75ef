# For suites that check what was drawn: the glcapture package, a widget whose context is
# current, and a child tclsh with the recording layer preloaded.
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

# Runs a script in a fresh tclsh with the build tree on auto_path and libglcapture preloaded
# (after any sanitizer runtime already preloaded), so glcapture::record sees every call that
# the packages make. Returns the script's standard output and error.
proc recordingTclsh {script} {
    set lib [file join $::kavloBuild glcapture libglcapture.so]
    set preload $lib
    if {[info exists ::env(LD_PRELOAD)] && $::env(LD_PRELOAD) ne ""} {
        set preload "$::env(LD_PRELOAD) $lib"
    }
    set prologue "set ::kavloBuild [list $::kavloBuild]\nset ::kavloTests [list $::kavloTests]\n"
    append prologue "lappend auto_path [list $::kavloBuild]\npackage require Tk\nwm withdraw .\n"
    append prologue "source [list [file join $::kavloTests support glcaptureSetup.tcl]]\n"
    exec env LD_PRELOAD=$preload [info nameofexecutable] << "$prologue$script\nexit 0\n" 2>@1
}
