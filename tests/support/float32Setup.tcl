# Single-precision arithmetic in Tcl, float vectors, a float matcher and the valid arguments of
# their command signatures, for the trackball, arcball and vector math suites.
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

# A value that a command accepts for an argument of the type, for checkSignatures: the suite's
# arc ball, a real vector (the null handle is refused), or a number.
proc validArgument {type} {
    if {[string match ArcBall* $type]} { return $::ball }
    if {[regexp {[*\[]} $type]} { return [fv] }
    return 0
}
