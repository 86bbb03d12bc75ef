# Learns the script arguments of the engine's wrapper commands from their own reports, without
# running them, and makes valid values for them. Sourced by the suites and by the fuzzer.
namespace eval ::kbsig {
    variable made {}
    # What the probes give: no number, no handle, no command, and as a file name a path in a
    # directory that does not exist, so a probe that runs a reader or writer opens nothing.
    variable bad /no-such-directory/no-such-value
}

# {names} of a wrapper command, from the count error of a call with too many words; "" when the
# command is not a wrapper (record constructors and record object commands answer otherwise).
proc ::kbsig::names {cmd} {
    catch {$cmd {*}[lrepeat 40 x]} msg
    if {![regexp {^Wrong # args\.:(\S+) (.*) argument (\d+)$} $msg -> name names]} { return "" }
    if {$name ne $cmd} { return "" }
    return [list [string trim $names]]
}

# The kind of a declared type: string (any text), pointer or scalar.
proc ::kbsig::kind {type} {
    if {$type eq "any"} { return string }
    if {[regexp {[*\[]} $type] || $type in {ArcBall randomGen swatch {swatch const}}} { return pointer }
    return scalar
}

# The element type name whose vectors a pointer type takes, or the record it stands for.
proc ::kbsig::base {type} {
    regsub -all {\mconst\M|\[[0-9]*\]|\*} $type {} b
    set b [string trim [regsub -all { +} $b { }]]
    switch -- $b {
        float - GLfloat - Float32 - GLclampf { return GLfloat }
        double - GLdouble - Float64 - GLclampd { return GLdouble }
        int - GLint - GLsizei - Int32 { return GLint }
        {unsigned int} - GLuint - GLenum - UInt32 { return GLuint }
        {unsigned short} - GLushort - UInt16 { return GLushort }
        {unsigned char} - GLubyte - GLboolean - UInt8 { return GLubyte }
        short - GLshort - Int16 { return GLshort }
        {signed char} - GLbyte - Int8 { return GLbyte }
        void { return GLubyte }
        ArcBall - ArcBallStruct { return ArcBallStruct }
        randomGen - RandomGenStruct { return RandomGenStruct }
        swatch - SwatchStruct { return SwatchStruct }
        {struct _GLMmodel} - GLMmodel { return GLMmodel }
        {struct _GLMgroup} - GLMgroup { return GLMgroup }
        {struct _GLMtriangle} - GLMtriangle { return GLMtriangle }
        {struct _GLMmaterial} - GLMmaterial { return GLMmaterial }
        default { return $b }
    }
}

# Whether b names a record class: a constructor command of that name beside new_<b>.
proc ::kbsig::isRecord {b} {
    expr {[info commands ::$b] ne "" && [info commands ::new_$b] ne ""}
}

# A fresh valid value of a declared type: vectors of 64 elements, new records, 0 for numbers.
proc ::kbsig::valid {type} {
    variable made
    switch [kind $type] {
        string { return [binary format x64] }
        scalar { return 0 }
    }
    set b [base $type]
    switch -- $b {
        ArcBallStruct { set v [kavloNewArcBall 10 10]; set del kavloDeleteArcBall }
        RandomGenStruct { set v [kavloNewRandomGen 1]; set del kavloDeleteRandomGen }
        SwatchStruct { set v [kavloNewSwatch]; set del kavloDeleteSwatch }
        default {
            if {[isRecord $b]} {
                set v [new_$b]
                lappend made [list delete_$b $v]
                return $v
            }
            if {[info commands new_$b] eq ""} { error "no valid value for '$type'" }
            set v [new_$b 64]
            set del delete_$b
        }
    }
    lappend made [list $del $v]
    return $v
}

# Releases every value valid made.
proc ::kbsig::releaseAll {} {
    variable made
    foreach m [lreverse $made] { {*}$m }
    set made {}
}

# {shift {name type ...}} of a wrapper: shift is 1 when the function takes the interpreter first
# (script argument i is then parameter i + 1). Each probe fails in conversion, so nothing runs.
proc ::kbsig::signature {cmd} {
    set names [names $cmd]
    if {$names eq ""} { return "" }
    set names [lindex $names 0]
    set n [llength $names]
    set shift ""
    set types {}
    set good {}
    for {set j 1} {$j <= $n} {incr j} {
        set probe [list $cmd {*}$good {*}[lrepeat [expr {$n - $j + 1}] $::kbsig::bad]]
        set code [catch $probe msg opts]
        if {$code == 0 || ![regexp {argument (\d+) of type '(.*)'$} $msg -> m type]} {
            # Every argument from here on took the bad value, so the command ran: they all take
            # any text (file, photo and group names, string members).
            # A model it made goes again.
            if {$code == 0 && [regexp {^_[0-9a-f]+_p__GLMmodel$} $msg]} { glmDelete $msg }
            foreach name [lrange $names [expr {$j - 1}] end] { lappend types $name any }
            if {$shift eq ""} { set shift 0 }
            break
        }
        if {$shift eq ""} {
            if {$m == $j} {
                set shift 0
            } else {
                # Parameter m is script argument m - 1 after the interpreter, or script argument m
                # after arguments that take any text: a valid value for the failing type at script
                # argument m - 1 moves the failure on only in the first case.
                set again [list $cmd {*}$good {*}[lrepeat [expr {$n - $j + 1}] $::kbsig::bad]]
                lset again [expr {$m - 1}] [valid $type]
                # (When every argument then converts, the command runs on names that name nothing.)
                set m2 ""
                catch $again msg2
                regexp {argument (\d+) of type} $msg2 -> m2
                set shift [expr {$m2 eq $m ? 0 : 1}]
            }
        }
        if {$m - $shift != $j} {
            # This argument took the bad value: it accepts any text (a string or a byte array).
            set type any
        }
        lappend types [lindex $names [expr {$j - 1}]] $type
        lappend good [valid $type]
    }
    return [list $shift $types]
}
