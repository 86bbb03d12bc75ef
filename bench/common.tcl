# Shared by the benchmark scripts.

# The best (shortest) of reps runs of a script in the caller's frame, in microseconds.
proc best {script {reps 5}} {
    set b Inf
    for {set i 0} {$i < $reps} {incr i} {
        set t [lindex [time {uplevel 1 $script}] 0]
        if {$t < $b} { set b $t }
    }
    return $b
}
