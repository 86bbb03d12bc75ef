# Script-level fuzzer of every kavlogl command, in the live context of a Plio widget: each call
# gets random but plausible arguments of its declared types (vectors of random sizes and views
# into them, lists of random lengths, byte arrays, offsets with and without buffers bound,
# enumerant names and numbers, NULL), between random changes of the pixel-store state and of the
# buffers bound. It keeps to what is the caller's: a vector it released is never named again
# (only the GL may still hold it). Every call must succeed or fail with one of the documented
# error forms; a crash, an overrun or a leak ends the process, a hang is the caller's timeout.
#   tclsh fuzz/gl.tcl <build dir> ?-seconds N? ?-calls N? ?-seed N? ?-trace file? ?-skip {commands}?
#   tclsh fuzz/gl.tcl <build dir> -replay file
# -trace (or the environment variable KAVLO_GLFUZZ_TRACE) writes every call to the file before it
# runs, with the making and releasing of vectors, quadrics and syncs and the state changes between
# the calls: a script of one command a line, the handles of one run spelled as $V(handle). -replay
# runs such a script line by line in the same context, each line caught as a call of the run is
# (-echo 1 writes each line with its number to stderr first, among the reports of a checker),
# so that a failing run's trace can be run again under another tool and cut down (fuzz/glreduce.tcl)
# to the few calls that cause its fault.
# Prints its figures; exits 1 when some call answered outside the documented forms.
package require Tk
wm withdraw .

# -skip: commands left out of the run (none by default), to look past a fault found and not yet
# mended.
source [file join [file dirname [info script]] start.tcl]
fuzzStart [list -seconds 10 -calls 0 -seed [clock microseconds] -trace "" -replay "" -echo 0 -skip {}]
source [file join $build kavlogl generator.tcl]
if {[dict get $opts -trace] eq "" && [info exists env(KAVLO_GLFUZZ_TRACE)]} {
    dict set opts -trace $env(KAVLO_GLFUZZ_TRACE)
}
set trace [expr {[dict get $opts -trace] ne "" ? [open [dict get $opts -trace] w] : ""}]

# ---- the trace ----

# A word as the trace spells it: a handle of the run as its variable, a byte array as the
# command that makes one of its length, a list holding handles as the list command, any other
# text quoted so that it stays on one line.
proc spell {w} {
    if {[string match "value is a bytearray*" [tcl::unsupported::representation $w]]} {
        return "\[binary format x[string length $w]\]"
    }
    if {[regexp {^_[0-9a-f]+_p_\w+$} $w]} { return "\$V($w)" }
    if {[string index $w 0] ne "\"" && ![catch {llength $w} n] && $n > 1 && [regexp {(^|\s)_[0-9a-f]+_p_} $w]} {
        return "\[list [join [lmap e $w { spell $e }]]\]"
    }
    if {[regexp {^[-A-Za-z0-9_.+:]+$} $w]} { return $w }
    return "\"[string map {\\ \\\\ \" \\\" $ \\$ [ \\[ ] \\] \n \\n \t \\t \r \\r} $w]\""
}
# Writes a line of the trace (a command spelled already) before it runs.
proc note {line} {
    if {$::trace eq ""} return
    puts $::trace $line
    flush $::trace
}
# A call of the run outside the loop's: written to the trace, then made.
proc traced {args} {
    if {$::trace ne ""} { note [join [lmap w $args { spell $w }]] }
    uplevel #0 $args
}

# A debug callback that fails (the pool's myProc names no command) is a background error: counted,
# where Tk's handler would show a dialog and wait for it to be closed.
set backgroundErrors 0
interp bgerror {} [list apply {{msg opts} { incr ::backgroundErrors }}]

proc pick {list} { lindex $list [expr {int(rand() * [llength $list])}] }
proc chance {p} { expr {rand() < $p} }

# ---- the commands, from the generator's signature list ----

set f [open [file join $kavloglGenerated kglCommands.txt]]
set signatures {}
foreach line [split [read $f] \n] {
    if {$line eq ""} continue
    lassign $line name args
    dict set signatures $name $args
}
close $f
set names [lmap n [dict keys $signatures] { if {$n in [dict get $opts -skip]} continue; set n }]

plio .w -width 32 -height 32 -double true -depth true
pack .w
update
.w makecurrent

# ---- the pools ----

set enumNames [lmap v [info globals GL_*] { set v }]
# Enumerants that the commands use most, so that calls get past the GL's first checks often.
set commonEnums {GL_TEXTURE_2D GL_TEXTURE_1D GL_TEXTURE_3D GL_TEXTURE_CUBE_MAP GL_RGBA GL_RGB GL_RED
    GL_LUMINANCE GL_ALPHA GL_DEPTH_COMPONENT GL_BGRA GL_UNSIGNED_BYTE GL_BYTE GL_UNSIGNED_SHORT
    GL_SHORT GL_UNSIGNED_INT GL_INT GL_FLOAT GL_DOUBLE GL_HALF_FLOAT GL_UNSIGNED_SHORT_5_6_5 GL_BITMAP
    GL_ARRAY_BUFFER GL_ELEMENT_ARRAY_BUFFER GL_PIXEL_PACK_BUFFER GL_PIXEL_UNPACK_BUFFER
    GL_DRAW_INDIRECT_BUFFER GL_UNIFORM_BUFFER GL_COPY_READ_BUFFER GL_TRIANGLES GL_POINTS GL_LINES
    GL_QUADS GL_TRIANGLE_STRIP GL_VERTEX_ARRAY GL_COLOR_ARRAY GL_NORMAL_ARRAY GL_TEXTURE_COORD_ARRAY
    GL_INDEX_ARRAY GL_EDGE_FLAG_ARRAY GL_FOG_COORD_ARRAY GL_SECONDARY_COLOR_ARRAY GL_LIGHT0
    GL_POSITION GL_AMBIENT GL_DIFFUSE GL_SPOT_DIRECTION GL_FRONT GL_BACK GL_FRONT_AND_BACK
    GL_MODELVIEW_MATRIX GL_VIEWPORT GL_COMPRESSED_TEXTURE_FORMATS GL_TEXTURE_BORDER_COLOR
    GL_TEXTURE_MIN_FILTER GL_LINEAR GL_NEAREST GL_STATIC_DRAW GL_READ_ONLY GL_WRITE_ONLY GL_READ_WRITE
    GL_MAP_READ_BIT GL_MAP_WRITE_BIT GL_UNPACK_ALIGNMENT GL_UNPACK_ROW_LENGTH GL_UNPACK_SKIP_ROWS
    GL_UNPACK_SKIP_PIXELS GL_UNPACK_IMAGE_HEIGHT GL_UNPACK_SKIP_IMAGES GL_PACK_ALIGNMENT
    GL_PACK_ROW_LENGTH GL_PACK_SKIP_ROWS GL_PACK_SKIP_PIXELS GL_VERTEX_SHADER GL_FRAGMENT_SHADER
    GL_COMPILE_STATUS GL_LINK_STATUS GL_INFO_LOG_LENGTH GL_BUFFER_SIZE GL_QUERY_RESULT GL_SAMPLES_PASSED
    GL_FEEDBACK GL_SELECT GL_RENDER GL_3D GL_2D GL_COMPILE GL_COMPILE_AND_EXECUTE GL_2_BYTES GL_3_BYTES
    GL_4_BYTES GL_PIXEL_MAP_I_TO_I GL_PIXEL_MAP_R_TO_R GL_MAP1_VERTEX_3 GL_COEFF GL_ORDER GL_DOMAIN
    GL_TEXTURE_ENV GL_TEXTURE_ENV_COLOR GL_OBJECT_PLANE GL_S GL_FOG_COLOR GL_FRAMEBUFFER
    GL_COLOR_ATTACHMENT0 GL_RENDERBUFFER GL_SYNC_GPU_COMMANDS_COMPLETE GL_SYNC_FLUSH_COMMANDS_BIT}
set ints {-1 0 0 1 1 2 3 4 4 5 8 16 33 64 100}
set sizes {-1 0 1 4 12 16 64 256 1000}
set floats {0 0.0 1 1.0 -1 0.5 2.5 -3.25 1e30 -1e30 100}
set elementTypes {GLubyte GLbyte GLushort GLshort GLuint GLint GLfloat GLdouble}
set vectorSizes {0 1 2 3 4 12 16 64 256 4096}

# Live vectors: {handle type elements}. A released one is only ever named by the GL.
set vectors {}
proc newVector {{type ""}} {
    global vectors vectorSizes elementTypes
    if {$type eq ""} { set type [pick $elementTypes] }
    set n [pick $vectorSizes]
    set v [new_$type $n]
    if {$v eq "NULL"} { return NULL }
    note "set V($v) \[new_$type $n\]"
    lappend vectors [list $v $type $n]
    return $v
}
proc releaseSome {} {
    global vectors
    if {[llength $vectors] < 40} return
    set i [expr {int(rand() * [llength $vectors])}]
    lassign [lindex $vectors $i] v type
    set vectors [lreplace $vectors $i $i]
    traced delete_$type $v
}
proc vectorOf {type} {
    global vectors
    set mine [lsearch -all -inline -index 1 $vectors $type]
    if {[llength $mine] == 0 || [chance 0.1]} { return [newVector $type] }
    lassign [pick $mine] v t n
    # a view into the vector now and then
    if {$n > 1 && [chance 0.15]} {
        set i [expr {int(rand() * $n)}]
        set view [${t}_ind $v $i]
        note "set V($view) \[${t}_ind \$V($v) $i\]"
        return $view
    }
    return $v
}
proc anyVector {} {
    global vectors
    if {[llength $vectors] == 0 || [chance 0.1]} { return [newVector] }
    lindex [pick $vectors] 0
}

# GL objects the fuzzer made: buffers with data (bound now and then), quadrics, syncs.
set buffers [glGenBuffers 4]
foreach b $buffers {
    glBindBuffer GL_ARRAY_BUFFER $b
    glBufferData GL_ARRAY_BUFFER 256 NULL GL_STATIC_DRAW
}
glBindBuffer GL_ARRAY_BUFFER 0
set quadrics {}
set syncs {}
set bufferTargets {GL_ARRAY_BUFFER GL_ELEMENT_ARRAY_BUFFER GL_PIXEL_PACK_BUFFER GL_PIXEL_UNPACK_BUFFER
    GL_DRAW_INDIRECT_BUFFER GL_COPY_READ_BUFFER GL_UNIFORM_BUFFER}
# A source every stage compiles and links: Mesa's linker crashes on a vertex shader that writes
# gl_FragColor, which no binding can tell from a good one.
set shaderSource "#version 120\nvoid main() { }\n"

proc scalarValue {type {param ""}} {
    global ints sizes floats enumNames commonEnums buffers
    switch -- $type {
        GLenum {
            if {[chance 0.6]} { return [pick $commonEnums] }
            if {[chance 0.8]} { return [pick $enumNames] }
            return [pick {0 1 4 65535 0x1234}]
        }
        GLbitfield { return [pick {0 1 GL_COLOR_BUFFER_BIT {GL_COLOR_BUFFER_BIT GL_DEPTH_BUFFER_BIT} 0xFFFFFFFF GL_MAP_READ_BIT}] }
        GLboolean { return [pick {0 1 true false yes}] }
        GLfloat - GLdouble - GLclampf - GLclampd { return [pick $floats] }
        GLsizeiptr - GLintptr { return [pick $sizes] }
        GLuint {
            if {[chance 0.3]} { return [pick $buffers] }
            # a name near 2^32 in use makes the driver search every name below it for free ones
            if {$param in {first index mask} && [chance 0.3]} { return 4294967295 }
            return [pick {0 1 2 3 7 100 100000}]
        }
        GLuint64 - GLint64 { return [pick {0 1 1000}] }
        GLubyte - GLbyte - GLshort - GLushort { return [pick {0 1 2 127 255}] }
        default {
            # enumerant names where an integer parameter takes them; counts stay small
            if {$param in {param params internalformat internalFormat value} && [chance 0.3]} { return [pick $commonEnums] }
            return [pick $ints]
        }
    }
}

proc elementOf {type} {
    regsub -all {\mconst\M|\*} $type {} b
    set b [string trim $b]
    switch -- $b {
        GLenum - GLbitfield { return GLuint }
        GLsizei - GLfixed - GLclampx { return GLint }
        GLclampf { return GLfloat }
        GLclampd { return GLdouble }
        GLboolean - GLchar { return GLubyte }
        GLhalf { return GLushort }
        default { return $b }
    }
}

proc listOf {type} {
    set n [pick {0 1 2 3 4 4 16 17 40}]
    set e [elementOf $type]
    set l {}
    for {set i 0} {$i < $n} {incr i} {
        lappend l [scalarValue [expr {$e in {GLfloat GLdouble} ? "GLfloat" : ($type eq "const GLenum *" ? "GLenum" : "GLint")}]]
    }
    return $l
}

proc pointerValue {type} {
    global quadrics syncs shaderSource
    switch -glob -- $type {
        "list of strings" {
            if {[chance 0.3]} { return [list $shaderSource] }
            return [lrepeat [pick {0 1 2 3}] [pick {main colour "void main() {}" "" x}]]
        }
        string { return [pick {main colour "" x gl_Position label}] }
        GLsync {
            if {[llength $syncs] && [chance 0.7]} { return [pick $syncs] }
            return [pick [list NULL [anyVector]]]
        }
        "GLUquadric *" {
            if {[llength $quadrics] && [chance 0.8]} { return [pick $quadrics] }
            return [pick [list NULL [anyVector]]]
        }
        GLDEBUGPROC { return [pick {NULL NULL myProc}] }
        "const void \*const \*" {
            set l {}
            foreach i [lrange {1 2 3} 0 [expr {int(rand() * 3)}]] { lappend l [pick [list NULL 0 16 [anyVector]]] }
            return $l
        }
        "const void \*" {
            return [pick [list NULL 0 16 64 [anyVector] [anyVector] [binary format x[pick {0 4 16 64 300}]]]]
        }
        "void \*" - "void \*\*" { return [pick [list NULL 0 16 [anyVector] [anyVector]]] }
        "const *" {
            if {[chance 0.5]} { return [listOf $type] }
            if {[regexp {GLint64|GLuint64|GLintptr|GLsizeiptr} $type]} { return [anyVector] }
            if {[chance 0.8]} { return [vectorOf [elementOf $type]] }
            return [pick [list NULL [anyVector]]]
        }
        "*" {
            if {[regexp {GLint64|GLuint64|GLintptr|GLsizeiptr} $type]} { return [anyVector] }
            if {[chance 0.85]} { return [vectorOf [elementOf $type]] }
            return [pick [list NULL [anyVector]]]
        }
    }
    return [scalarValue $type]
}

proc argumentValue {type param} {
    if {[regexp {\*|^GLsync$|^GLDEBUGPROC$|string} $type]} { return [pointerValue $type] }
    scalarValue $type $param
}

# ---- state changes between the calls ----

proc stateChange {} {
    global buffers bufferTargets
    switch [expr {int(rand() * 5)}] {
        0 {
            traced glBindBuffer [pick $bufferTargets] [pick [concat 0 0 $buffers]]
        }
        1 {
            set p [pick {ALIGNMENT ROW_LENGTH SKIP_ROWS SKIP_PIXELS IMAGE_HEIGHT SKIP_IMAGES}]
            set v [expr {$p eq "ALIGNMENT" ? [pick {1 2 4 8}] : [pick {0 0 1 3 17 64}]}]
            traced glPixelStorei GL_[pick {PACK UNPACK}]_$p $v
        }
        2 {
            traced [pick {glEnableClientState glDisableClientState}] [pick {GL_VERTEX_ARRAY GL_COLOR_ARRAY GL_NORMAL_ARRAY GL_TEXTURE_COORD_ARRAY}]
        }
        3 {
            if {[chance 0.5]} {
                set q [gluNewQuadric]
                note "lappend quadrics \[set V($q) \[gluNewQuadric\]\]"
                lappend ::quadrics $q
            } elseif {[llength $::quadrics]} {
                # a deleted quadric stays in the pool: its handle must be refused
                traced gluDeleteQuadric [pick $::quadrics]
            }
            if {[chance 0.3]} {
                set s [glFenceSync GL_SYNC_GPU_COMMANDS_COMPLETE 0]
                note "lappend syncs \[set V($s) \[glFenceSync GL_SYNC_GPU_COMMANDS_COMPLETE 0\]\]"
                lappend ::syncs $s
            }
        }
        4 { traced kavlogl::check [pick {on off off}] }
    }
}

# Back to a state where calls do their work: out of glBegin, list compilation and feedback,
# nothing bound, the default pixel store.
proc resetState {} {
    global bufferTargets
    catch {glEnd}
    catch {glEndList}
    catch {glRenderMode GL_RENDER}
    catch {glEndTransformFeedback}
    kavlogl::check off
    foreach t $bufferTargets { glBindBuffer $t 0 }
    foreach p {ROW_LENGTH SKIP_ROWS SKIP_PIXELS IMAGE_HEIGHT SKIP_IMAGES} {
        glPixelStorei GL_PACK_$p 0
        glPixelStorei GL_UNPACK_$p 0
    }
    glPixelStorei GL_PACK_ALIGNMENT 4
    glPixelStorei GL_UNPACK_ALIGNMENT 4
    glBindVertexArray 0
    glUseProgram 0
    for {set i 0} {$i < 16 && [glGetError] != 0} {incr i} {}
}

# Indirect draws and dispatches read their counts from memory that other calls filled, often with
# names in the hundred thousands: a draw of 10^5 instances of 10^5 vertices is valid and runs for
# hours. So the commands an indirect call reads hold small counts: a vector given as the commands
# is replaced by one of small values, and a buffer bound for the commands gets them (the same
# values every time, so that a replay does what the run did).
proc smallCommands {words} {
    global vectors
    set out {}
    foreach w $words {
        if {[regexp {^_[0-9a-f]+_p_} $w]} {
            set w [new_GLuint 64]
            note "set V($w) \[new_GLuint 64\]"
            lappend vectors [list $w GLuint 64]
            for {set i 0} {$i < 64} {incr i} { traced GLuint_setitem $w $i [pick {0 1 1 2 3 4 5 8 16 33 100}] }
        }
        lappend out $w
    }
    traced smallIndirectBuffers
    return $out
}
proc smallIndirectBuffers {} {
    foreach {target binding} {GL_DRAW_INDIRECT_BUFFER GL_DRAW_INDIRECT_BUFFER_BINDING
                              GL_DISPATCH_INDIRECT_BUFFER GL_DISPATCH_INDIRECT_BUFFER_BINDING} {
        if {[catch {
            if {![glGetIntegerv $binding] || [glGetBufferParameteriv $target GL_BUFFER_MAPPED]} continue
            set n [expr {min([glGetBufferParameteriv $target GL_BUFFER_SIZE], 4096) / 4}]
            set counts {}
            for {set i 0} {$i < $n} {incr i} { lappend counts [expr {$i % 7}] }
            glBufferSubData $target 0 [expr {4 * $n}] [binary format i* $counts]
        }]} continue
    }
}

# Everything the run left active, ended before the context goes.
proc finalState {} {
    global bufferTargets syncs
    resetState
    foreach b $::buffers { catch {glUnmapNamedBuffer $b} }
    foreach q {GL_SAMPLES_PASSED GL_ANY_SAMPLES_PASSED GL_ANY_SAMPLES_PASSED_CONSERVATIVE GL_PRIMITIVES_GENERATED
               GL_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN GL_TIME_ELAPSED} { catch {glEndQuery $q} }
    catch {glEndConditionalRender}
    catch {glBindFramebuffer GL_FRAMEBUFFER 0}
    catch {glBindProgramPipeline 0}
    catch {glBindTransformFeedback GL_TRANSFORM_FEEDBACK 0}
    foreach s $syncs { catch {glDeleteSync $s} }
    # the objects of the names the run used, deleted while the context is current
    set names [concat {1 2 3 4 5 6 7 8 100 100000} $::buffers]
    foreach cmd {glDeleteTextures glDeleteFramebuffers glDeleteRenderbuffers glDeleteVertexArrays glDeleteQueries
                 glDeleteSamplers glDeleteTransformFeedbacks glDeleteProgramPipelines glDeleteBuffers} {
        catch {$cmd [llength $names] $names}
    }
    foreach n $names { catch {glDeleteProgram $n}; catch {glDeleteShader $n} }
    glDeleteLists 1 200
    glFinish
    for {set i 0} {$i < 16 && [glGetError] != 0} {incr i} {}
}

# ---- a trace run again ----

if {[dict get $opts -replay] ne ""} {
    set f [open [dict get $opts -replay]]
    set lines [split [read $f] \n]
    close $f
    set n 0
    foreach line $lines {
        if {$line eq ""} continue
        incr n
        if {[dict get $opts -echo]} { puts stderr "$n: $line" }
        catch {uplevel #0 $line}
    }
    if {[winfo exists .w]} {
        finalState
        destroy .w
    }
    puts "replayed $n lines"
    exit 0
}

# ---- the run ----

set documented {^(TypeError|ValueError|OverflowError|RuntimeError|MemoryError) |^Wrong number of arguments |^Wrong # args\.|^GL_[A-Z_]+ from gl|^0x[0-9A-F]+ from gl|^expected boolean}
set calls 0
set failed 0
set anomalies 0
set start [clock milliseconds]
set deadline [expr {$start + 1000 * [dict get $opts -seconds]}]
set limit [dict get $opts -calls]
set called [dict create]
while {($limit == 0 || $calls < $limit) && [clock milliseconds] < $deadline} {
    for {set k 0} {$k < 50} {incr k} {
        set name [pick $names]
        set words [list $name]
        foreach a [dict get $signatures $name] { lappend words [argumentValue [lindex $a 1] [lindex $a 0]] }
        # the wrong number of words now and then
        if {[chance 0.01]} { set words [lrange $words 0 end-1] }
        if {[string match *Indirect* $name]} { set words [smallCommands $words] }
        if {$trace ne ""} { note [join [lmap w $words { spell $w }]] }
        incr calls
        if {[catch $words msg]} {
            incr failed
            if {![regexp $documented $msg]} {
                incr anomalies
                if {$anomalies <= 20} { puts "anomaly: $words -> $msg" }
            }
        } else {
            dict incr called $name
        }
        if {[chance 0.05]} { catch stateChange }
        if {[chance 0.02]} { releaseSome }
    }
    if {$calls % 1000 < 50} { traced resetState }
    traced update
}
traced finalState
set seconds [expr {([clock milliseconds] - $start) / 1000.0}]
puts "calls $calls seconds $seconds failed $failed succeeded [expr {$calls - $failed}] commands [llength $names] commandsThatWorked [dict size $called] anomalies $anomalies seed [dict get $opts -seed] backgroundErrors $backgroundErrors"
foreach v $vectors { traced delete_[lindex $v 1] [lindex $v 0] }
foreach q $quadrics { catch {traced gluDeleteQuadric $q} }
traced destroy .w
exit [expr {$anomalies > 0}]
