# Single-precision arithmetic in Tcl, float vectors, a float matcher and the check of command
# signatures, for the trackball, arcball and vector math suites.
# Rounds a double to the nearest float; one float operation is the exact double operation
# rounded this way.
proc f32 {x} { binary scan [binary format f $x] f r; return $r }
proc fmul {a b} { f32 [expr {$a * $b}] }
proc fadd {a b} { f32 [expr {$a + $b}] }
proc fsub {a b} { f32 [expr {$a - $b}] }
proc fdiv {a b} { f32 [expr {double($a) / $b}] }
proc fsqrt {a} { f32 [expr {sqrt($a)}] }
set ::halfPi [f32 [expr {acos(-1) / 2}]]

set ::vectors {}
proc fv {args} {
    set v [new_GLfloat [expr {max(16, [llength $args])}]]
    lappend ::vectors $v
    set i 0
    foreach x $args { GLfloat_setitem $v $i $x; incr i }
    return $v
}
proc items {v n} { elements GLfloat $v $n }

# Numeric comparison of nested lists within tol (0: exact); not-a-number matches only itself.
proc matchFloats {tol expected actual} {
    if {[llength $expected] != [llength $actual]} { return 0 }
    foreach e $expected a $actual {
        if {[llength $e] != 1 || [llength $a] != 1} {
            if {![matchFloats $tol $e $a]} { return 0 }
            continue
        }
        if {[string match -nocase *nan* $e] || [string match -nocase *nan* $a]} {
            if {![string match -nocase *nan* $e] || ![string match -nocase *nan* $a]} { return 0 }
            continue
        }
        if {abs($e - $a) > $tol} { return 0 }
    }
    return 1
}
customMatch floats {matchFloats 0}
customMatch approx {matchFloats 1e-4}

# For each command: the count errors quote the argument names, and a value that is neither a
# number nor a handle fails argument j with its declared type while earlier arguments pass.
proc checkSignatures {signatures} {
    set bad {}
    dict for {cmd args} $signatures {
        set names [dict keys $args]
        set n [llength $names]
        catch {$cmd} msg
        set want "Wrong number of arguments :$cmd [join $names { }]  argument 1"
        if {$msg ne $want} { lappend bad "$cmd: $msg" }
        catch {$cmd {*}[lrepeat [expr {$n + 1}] 0]} msg
        set want "Wrong # args.:$cmd [join $names { }]  argument [expr {$n + 1}]"
        if {$msg ne $want} { lappend bad "$cmd: $msg" }
        set good {}
        set j 0
        foreach {name type} $args {
            incr j
            catch {$cmd {*}$good no-such-value {*}[lrepeat [expr {$n - $j}] NULL]} msg opts
            set want "TypeError in method '$cmd', argument $j of type '$type'"
            if {$msg ne $want || [dict get $opts -errorcode] ne {SWIG TypeError}} {
                lappend bad "$cmd $j: $msg"
            }
            if {[string match ArcBall* $type]} {
                lappend good $::ball
            } elseif {[regexp {[*\[]} $type]} {
                # A real vector: the null handle is refused.
                lappend good [fv]
            } else {
                lappend good 0
            }
        }
    }
    join $bad \n
}
