# The start that the script fuzzers of kavlogl share: the options after the build directory
# (those in defaults, with their values) into ::opts, the build directory into ::build, the
# packages of that build, and the random numbers seeded from -seed.
#   source [file join [file dirname [info script]] start.tcl]
#   fuzzStart [list -calls 100 -seed [clock microseconds] ...]
proc fuzzStart {defaults} {
    global opts build argv
    set opts [dict create {*}$defaults]
    set build [lindex $argv 0]
    dict for {k v} [lrange $argv 1 end] {
        if {![dict exists $opts $k]} { puts stderr "unknown option $k"; exit 2 }
        dict set opts $k $v
    }
    lappend ::auto_path $build
    package require kavloutil
    package require kavlogl
    package require kavloplio
    expr {srand([dict get $opts -seed] % 2147483647)}
}
