# Running a script in a child process, for the suites and their support files: common.tcl gives
# it to the suites that source it; the widget suites, which keep their main window shown and
# load no other package, and the recording layer's setup source this file alone.

# Runs a script in a fresh tclsh and returns {status output}: status is the exit code, "timeout"
# when -timeout seconds passed first, or the name of the signal that ended it (SIGSEGV, ...);
# output is what the child wrote on its standard output and standard error, in order, less the
# last newline. The script goes on standard input, so that suites running side by side share no
# file, after a prologue that sets ::kavloBuild and ::kavloTests, puts the build tree (or the
# -autopath folders in its place) on auto_path, then changes directory, sets argv, requires the
# packages (Tk with its main window withdrawn) and sources the files that the options name. The
# prologue and the script run as one, as a script file does: an error ends the child with
# status 1 and the error's trace on standard error; the end of the script ends it with 0.
#   -autopath {dir ...}    -packages {name ...}   -source {file ...}   -dir directory
#   -args {word ...}
#   -env {NAME value ...}  set in the child's environment
#   -unset {NAME ...}      removed from it
#   -preload library       appended to LD_PRELOAD, so that a memory checker preloaded already
#                          stays first
#   -timeout seconds
#   -stderr varName        standard error kept apart, in the caller's variable; output then
#                          holds standard output only
proc runChild {args} {
    set script [lindex $args end]
    set opts [dict create -autopath [list $::kavloBuild] -packages {} -source {} -dir {} -args {} \
        -env {} -unset {} -preload {} -timeout {} -stderr {}]
    foreach {name value} [lrange $args 0 end-1] {
        if {![dict exists $opts $name]} {
            return -code error "bad option \"$name\": must be [join [dict keys $opts] {, }]"
        }
        dict set opts $name $value
    }
    set prologue "set ::kavloBuild [list $::kavloBuild]\nset ::kavloTests [list $::kavloTests]\n"
    # whole paths: -dir changes the child's directory before any package is looked for
    append prologue "lappend auto_path [lmap d [dict get $opts -autopath] { file normalize $d }]\n"
    if {[dict get $opts -dir] ne ""} { append prologue "cd [list [dict get $opts -dir]]\n" }
    if {[dict get $opts -args] ne ""} {
        set words [dict get $opts -args]
        append prologue "set argv [list $words]\nset argc [llength $words]\n"
    }
    foreach p [dict get $opts -packages] {
        append prologue "package require [list $p]\n"
        if {$p eq "Tk"} { append prologue "wm withdraw .\n" }
    }
    foreach f [dict get $opts -source] { append prologue "source [list $f]\n" }
    set cmd {}
    foreach name [dict get $opts -unset] { lappend cmd -u $name }
    dict for {name value} [dict get $opts -env] { lappend cmd $name=$value }
    if {[dict get $opts -preload] ne ""} {
        set preload [dict get $opts -preload]
        if {[info exists ::env(LD_PRELOAD)] && $::env(LD_PRELOAD) ne ""} {
            set preload "$::env(LD_PRELOAD) $preload"
        }
        lappend cmd LD_PRELOAD=$preload
    }
    if {$cmd ne ""} { set cmd [list env {*}$cmd] }
    # a child that outlives its time gets a TERM, and a KILL 5 s later
    if {[dict get $opts -timeout] ne ""} { lappend cmd timeout -k 5 [dict get $opts -timeout] }
    # tclsh evaluates its standard input command by command and goes on after a failed one
    set whole "if {\[catch [list $prologue$script] ::childMessage ::childOptions\]} {\n"
    append whole "    puts stderr \[dict get \$::childOptions -errorinfo\]\n    exit 1\n}\n"
    # the script's result goes, as tclsh drops each command's: a leak it holds stays a leak
    append whole "unset ::childMessage ::childOptions\nexit 0\n"
    lappend cmd [info nameofexecutable] << $whole
    if {[dict get $opts -stderr] eq ""} {
        lappend cmd 2>@1
    } else {
        set errChan [file tempfile errFile]
        lappend cmd 2>@ $errChan
    }
    set code [catch {exec {*}$cmd} out info]
    if {[info exists errChan]} {
        seek $errChan 0
        upvar 1 [dict get $opts -stderr] err
        set err [regsub {\n$} [read $errChan] {}]
        close $errChan
        file delete $errFile
    }
    set status 0
    if {$code} {
        lassign [dict get $info -errorcode] kind - detail
        switch -- $kind {
            CHILDSTATUS - CHILDKILLED { set status $detail }
            NONE {}
            default { return -code error $out }
        }
        # exec's own line after what the child wrote
        regsub {\n?child (process exited abnormally|killed: [^\n]*)$} $out {} out
        if {$status in {124 137} && [dict get $opts -timeout] ne ""} { set status timeout }
    }
    list $status $out
}

# runChild's output when the child ended with status 0; any other end is an error that gives the
# status and the output.
proc childOutput {args} {
    lassign [uplevel 1 [list runChild {*}$args]] status out
    if {$status ne "0"} { return -code error "child ended with status $status:\n$out" }
    return $out
}

# childOutput's older name, which suites written before it still call.
interp alias {} freshTclsh {} childOutput
