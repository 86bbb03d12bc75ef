# The n elements of a typed vector of element type t, for the suites and the child interpreters
# they start.
proc elements {t v n} {
    set r {}
    for {set i 0} {$i < $n} {incr i} { lappend r [${t}_getitem $v $i] }
    return $r
}
