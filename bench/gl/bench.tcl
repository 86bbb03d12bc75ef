# Nanoseconds per kavlogl call against an empty compiled command with the same arguments, in a
# current context of a Plio widget, the read-back of 512 x 512 pixels against the same call from
# C, and the time to load the package against loading kavloutil, all measured in this run. The
# rows with a limit are the ones the binding's checks must keep to.
#   tclsh bench.tcl <build dir>
package require Tk
wm withdraw .
set build [lindex $argv 0]
lappend auto_path $build
package require kavloplio
package require kavlogl
# the typed vectors
package require kavloutil
load [file join $build bench gl libkavloglbench[info sharedlibextension]] Kavloglbench

toplevel .t
plio .t.w -width 64 -height 64 -double true
pack .t.w
update
.t.w makecurrent

set v [list 1.0 2.0 3.0]
set mv [new_GLfloat 16]
set pos {1 1 1 0}
set m [lrepeat 16 0.0]

# Each body repeats its call ten times per loop turn; an empty turn is subtracted.
proc measure {body {turns 100000}} {
    set b [string repeat "$body\n" 10]
    proc run {turns} "for {set i 0} {\$i < \$turns} {incr i} {\n$b}"
    proc idle {turns} "for {set i 0} {\$i < \$turns} {incr i} {}"
    run 1000; idle 1000
    set best Inf
    foreach rep {1 2 3 4 5 6 7} {
        set t [lindex [time {run $turns}] 0]
        set e [lindex [time {idle $turns}] 0]
        set ns [expr {($t - $e) * 1000.0 / ($turns * 10)}]
        if {$ns < $best} { set best $ns }
    }
    return $best
}

set rows [list \
    "glVertex3f" [measure {glVertex3f 1.0 2.0 3.0}] [measure {glEmpty 1.0 2.0 3.0}] 1.3 \
    "glLightfv (4-list)" [measure {glLightfv GL_LIGHT0 GL_POSITION {1 1 1 0}}] [measure {glEmpty GL_LIGHT0 GL_POSITION {1 1 1 0}}] 2.0 \
    "glLoadMatrixf (16-list)" [measure {glLoadMatrixf {1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1}}] [measure {glEmpty {1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1}}] {} \
    "glUniform1i (resolved)" [measure {glUniform1i 0 0}] [measure {glEmpty 0 0}] {} \
    "glRotatef" [measure {glRotatef 1.0 0.0 0.0 1.0}] [measure {glEmpty 1.0 0.0 0.0 1.0}] {} \
    "glPushMatrix + glPopMatrix" [measure {glPushMatrix; glPopMatrix}] [measure {glEmpty; glEmpty}] {} \
    "glBegin (name)" [measure {glBegin GL_POINTS; glEnd}] [measure {glEmpty GL_POINTS; glEmpty}] {} \
    "glGetFloatv (matrix, vector)" [measure {glGetFloatv GL_MODELVIEW_MATRIX $::mv}] [measure {glEmpty GL_MODELVIEW_MATRIX $::mv}] 2.0 \
    "glGetFloatv (matrix, result)" [measure {glGetFloatv GL_MODELVIEW_MATRIX}] [measure {glEmpty GL_MODELVIEW_MATRIX}] {}]
glGetError

puts [format "%-28s %8s %8s %8s %8s" command ns/call empty ratio limit]
foreach {name ns base limit} $rows {
    puts [format "%-28s %8.1f %8.1f %8.2f %8s" $name $ns $base [expr {$ns / $base}] $limit]
}

# The read-back of a 512 x 512 window into a vector: the size check is a few look-ups beside a
# megabyte copied, so the call costs what the same call from C costs. The two alternate, and the
# best turn of each counts.
toplevel .big
plio .big.w -width 512 -height 512 -double true
pack .big.w
update
.big.w makecurrent
set px [new_GLubyte [expr {512 * 512 * 4}]]
proc readBest {body} {
    set best Inf
    foreach rep {1 2 3} {
        set us [lindex [time $body 20] 0]
        if {$us < $best} { set best $us }
    }
    return $best
}
set kglRead Inf
set cRead Inf
readBest {glReadPixels 0 0 512 512 GL_RGBA GL_UNSIGNED_BYTE $::px}
readBest {cReadPixels}
foreach rep {1 2 3 4 5 6 7} {
    set kglRead [expr {min($kglRead, [readBest {glReadPixels 0 0 512 512 GL_RGBA GL_UNSIGNED_BYTE $::px}])}]
    set cRead [expr {min($cRead, [readBest {cReadPixels}])}]
}
puts [format "%-28s %8.1f %8.1f %8.3f %8s" "glReadPixels 512x512 (us)" $kglRead $cRead [expr {$kglRead / $cRead}] 1.02]
delete_GLubyte $px
destroy .big
.t.w makecurrent

# Loading: the best of several fresh interpreters with Tk and the widget loaded, as a program
# that draws has them, each timing its own package require.
proc loadTime {pkg} {
    set best Inf
    foreach rep {1 2 3 4 5} {
        set us [exec [info nameofexecutable] << "package require Tk\nlappend auto_path [list $::build]\npackage require kavloplio\nputs \[lindex \[time {package require $pkg}\] 0\]\nexit 0\n"]
        if {$us < $best} { set best $us }
    }
    return $best
}
set gl [loadTime kavlogl]
set util [loadTime kavloutil]
puts [format "package require kavlogl: %.2f ms, kavloutil: %.2f ms, ratio %.2f" [expr {$gl / 1000.0}] \
    [expr {$util / 1000.0}] [expr {double($gl) / $util}]]
# Instructions per call under callgrind, steadier than times on a shared machine: the same loop
# of ten calls per turn with the command, with the empty command and with nothing, each in a
# fresh interpreter with a current context; the loop alone is subtracted.
proc instructions {body turns} {
    set script [string map [list %BUILD% [list $::build] %BODY% [string repeat "$body\n" 10] %TURNS% $turns] {
        package require Tk
        lappend auto_path %BUILD%
        package require kavloplio
        package require kavlogl
        package require kavloutil
        load [file join %BUILD% bench gl libkavloglbench[info sharedlibextension]] Kavloglbench
        plio .w -width 16 -height 16 -double true
        pack .w
        update
        .w makecurrent
        set mv [new_GLfloat 16]
        proc run {n} {for {set i 0} {$i < $n} {incr i} {
            %BODY%
        }}
        run %TURNS%
        exit 0
    }]
    catch {exec valgrind --tool=callgrind --callgrind-out-file=/dev/null [info nameofexecutable] << $script} out
    if {![regexp {Collected : ([0-9]+)} $out -> n]} { error "callgrind gave no count: $out" }
    return $n
}
if {[auto_execok valgrind] ne ""} {
    set turns 10000
    set loop [instructions {} $turns]
    set per [dict create]
    foreach {name body} {
        glVertex3f {glVertex3f 1.0 2.0 3.0}
        empty3 {glEmpty 1.0 2.0 3.0}
        glLightfv {glLightfv GL_LIGHT0 GL_POSITION {1 1 1 0}}
        empty4 {glEmpty GL_LIGHT0 GL_POSITION {1 1 1 0}}
        glGetFloatv {glGetFloatv GL_MODELVIEW_MATRIX $::mv}
        empty2 {glEmpty GL_MODELVIEW_MATRIX $::mv}
    } {
        dict set per $name [expr {([instructions $body $turns] - $loop) / ($turns * 10.0)}]
    }
    puts [format "callgrind instructions/call: glVertex3f %.0f vs empty %.0f, ratio %.2f (limit 1.3)" \
        [dict get $per glVertex3f] [dict get $per empty3] [expr {[dict get $per glVertex3f] / [dict get $per empty3]}]]
    puts [format "callgrind instructions/call: glLightfv %.0f vs empty %.0f, ratio %.2f (limit 2.0)" \
        [dict get $per glLightfv] [dict get $per empty4] [expr {[dict get $per glLightfv] / [dict get $per empty4]}]]
    puts [format "callgrind instructions/call: glGetFloatv %.0f vs empty %.0f, ratio %.2f (limit 2.0)" \
        [dict get $per glGetFloatv] [dict get $per empty2] [expr {[dict get $per glGetFloatv] / [dict get $per empty2]}]]
}
delete_GLfloat $mv
destroy .t
exit 0
