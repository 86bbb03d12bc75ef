# Runs one tcltest suite and turns its counters into the exit status: a failed case, or a
# suite that ran no case at all, fails the run.
#   tclsh runtest.tcl <suite.test> <build dir>
package require tcltest 2
lassign $argv suite ::kavloBuild
set ::kavloTests [file dirname [file normalize [info script]]]
lappend ::auto_path $::kavloBuild
::tcltest::configure -verbose {error} -singleproc 1
# tcltest's cleanupTests would end the process before we can read the counters.
proc ::tcltest::cleanupTests {args} {}
if {[catch {source $suite} msg opts]} {
    puts stderr "error while sourcing $suite: $msg\n[dict get $opts -errorinfo]"
    exit 2
}
# What the suite allocated for the whole run goes before the process ends, so the memory-checked
# build reports only real leaks.
if {[info commands releaseScratch] ne ""} { releaseScratch }
set total  $::tcltest::numTests(Total)
set passed $::tcltest::numTests(Passed)
set failed $::tcltest::numTests(Failed)
set skipped $::tcltest::numTests(Skipped)
puts "[file tail $suite]: $passed passed, $failed failed, $skipped skipped"
if {$failed > 0 || $total == 0} { exit 1 }
exit 0
