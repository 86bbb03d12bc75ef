# Script-level fuzzer of every command the binding engine makes in kavloutil and kavlodemoutil:
# wrappers called with valid values, hostile values and command names whose answers run scripts
# (that release records and vectors, answer with themselves, nest conversions or fail), record
# object commands and record constructors; the model commands on models it reads, writes and
# builds, the photo, fractal and heightmap commands on small photos, the shapes and the logo (with
# no GL context current, where GL calls do nothing). It keeps to the limits that are the caller's
# (indices and image sizes stay inside the blocks, a model's arrays agree with its counts, nothing
# released is used again) and checks every error against the documented forms. A crash, an
# overrun or a leak ends the process; a hang is the caller's timeout. kavlogl has a fuzzer of its
# own, fuzz/gl.tcl, which calls its commands in a live context.
#   tclsh fuzz/commands.tcl <build dir> ?-seconds N? ?-calls N? ?-seed N? ?-order util|demo? ?-trace file?
# -trace writes every script to the file before it runs, so the last line shows what ended a run.
# Prints its figures; exits 1 when some call answered outside the documented forms.
package require Tk
wm withdraw .

set opts [dict create -seconds 10 -calls 0 -seed [clock microseconds] -order util -trace ""]
set build [lindex $argv 0]
dict for {k v} [lrange $argv 1 end] {
    if {![dict exists $opts $k]} { puts stderr "unknown option $k"; exit 2 }
    dict set opts $k $v
}
lappend auto_path $build
source [file join [file dirname [info script]] signatures.tcl]

# Files go to a scratch directory of the run's own, removed at the end: the readers get a small
# model and image from it, and the writers write into it whatever name they are given.
set origin [pwd]
set scratch [file join [expr {[info exists env(TMPDIR)] ? $env(TMPDIR) : "/tmp"}] kavlo-fuzz-[pid]]
file mkdir $scratch
cd $scratch
set f [open tiny.obj w]
puts $f "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 1 1 0.5\nvn 0 0 1\nvt 0 0\nvt 1 0\nvt 0 1\ng one"
puts $f "f 1/1/1 2/2/1 3/3/1\ng two\nf 2/2/1 4/1/1 3/3/1"
close $f
set f [open tiny.rgb wb]
puts -nonewline $f [binary format IIc12 2 2 {1 2 3 4 5 6 7 8 9 10 11 12}]
close $f

set before [info commands]
if {[dict get $opts -order] eq "util"} {
    package require kavloutil
    package require kavlodemoutil
} else {
    package require kavlodemoutil
    package require kavloutil
}
expr {srand([dict get $opts -seed] % 2147483647)}

proc pick {list} { lindex $list [expr {int(rand() * [llength $list])}] }
proc chance {p} { expr {rand() < $p} }

# Photos of at most 3 by 3 pixels: the photo commands write at most 36 bytes of a vector, the
# heightmap 9 cells (648 and 432 bytes). Every command that sizes a photo keeps within 3.
image create photo kfA -width 3 -height 3
kfA put {{red green blue} {#102030 #405060 #708090} {white black gray}}
image create photo kfB
set photoNames {kfA kfB kfA noSuchPhoto ""}
set fileNames {tiny.obj tiny.rgb written.obj written.sab written.pof missing.obj "" /no-such-directory/x.obj}

# ---- the commands ----

set wrappers {}
set recordClasses {}
foreach cmd [lsort [info commands]] {
    if {$cmd in $before} continue
    set sig [::kbsig::signature $cmd]
    if {$sig ne ""} {
        dict set wrappers $cmd $sig
    } elseif {[info commands new_$cmd] ne ""} {
        lappend recordClasses $cmd
    }
}
::kbsig::releaseAll
# Record tags, and each class's attributes with their declared types.
set recordTag {}
set attributes {}
foreach cls $recordClasses {
    set h [new_$cls]
    regexp {^_[0-9a-f]+(.*)$} $h -> tag
    dict set recordTag $tag $cls
    rename $h ""
    delete_$cls $h
    foreach cmd [dict keys $wrappers ${cls}_*_set] {
        regexp "^${cls}_(.*)_set\$" $cmd -> m
        dict set attributes $cls -$m [lindex [dict get $wrappers $cmd] 1 3]
    }
}

# ---- the pools ----

# Live blocks by address: {kind base handle names}; kind is vector or record, names are the
# record commands that stand for a record.
set live {}
# Vector views (offsets and retyped handles) of live vectors: value -> address of the vector.
set views {}
set vectorSize 1024
set nextName 0

proc addressOf {handle} {
    if {![regexp {^_([0-9a-f]{16})} $handle -> d]} { return "" }
    set a 0
    foreach {hi lo} [lreverse [split $d ""]] { set a [expr {$a * 256 + "0x$lo$hi"}] }
    return $a
}

proc newVector {base} {
    global live vectorSize
    set v [new_$base $vectorSize]
    dict set live [addressOf $v] [list vector $base $v {}]
    return $v
}

proc adoptRecord {cls handle names} {
    global live
    set a [addressOf $handle]
    if {$a eq "" || ([dict exists $live $a] && [lindex [dict get $live $a] 1] ne $cls)} return
    # A name that reads as a handle is taken as that handle, not as the command: such a command
    # only stands for its record under the record's own handle.
    set names [lmap n $names { if {[string index $n 0] eq "_" && $n ne $handle} continue; set n }]
    # A command name stands for one record: the one it was made for last.
    dict for {b e} $live {
        if {$b == $a || [lindex $e 0] ne "record"} continue
        set keep [lmap n [lindex $e 3] { if {$n in $names} continue; set n }]
        if {$keep ne [lindex $e 3]} { dict set live $b [lreplace $e 3 3 $keep] }
    }
    if {[dict exists $live $a]} {
        set old [dict get $live $a]
        dict set live $a [lreplace $old 3 3 [lsort -unique [concat [lindex $old 3] $names]]]
    } else {
        dict set live $a [list record $cls $handle $names]
    }
}

# Models: what the readers and glmNewModel make, released by glmDelete (which releases their
# arrays too); no name stands for them.
proc adoptModel {handle} {
    dict set ::live [addressOf $handle] [list model GLMmodel $handle {}]
}

proc newModel {} {
    if {[chance 0.5]} { set h [glmReadOBJ tiny.obj] } else { set h [glmNewModel tiny.obj] }
    adoptModel $h
}

proc newRecord {cls} {
    switch -- $cls {
        ArcBallStruct { set h [kavloNewArcBall 100 50] }
        RandomGenStruct { set h [kavloNewRandomGen 7] }
        SwatchStruct { set h [kavloNewSwatch] }
        default { set h [new_$cls] }
    }
    adoptRecord $cls $h [list $h]
}

# Forgets the block at address a, and every view of it; a record's commands go too (after the
# record was released none of them owns anything).
proc forget {a} {
    global live views
    if {![dict exists $live $a]} return
    lassign [dict get $live $a] kind base handle names
    dict unset live $a
    dict for {v va} $views { if {$va == $a} { dict unset views $v } }
    foreach n $names { catch {rename $n ""} }
}

# Releases a live block the way a script may: delete_ for vectors; for records the delete
# function, delete_, or deleting an owning command.
proc release {a} {
    global live
    lassign [dict get $live $a] kind base handle names
    if {$kind eq "vector"} {
        delete_$base $handle
    } elseif {$kind eq "model"} {
        if {[chance 0.5]} { glmDelete $handle } else { glmDeleteModel $handle }
    } else {
        set r [expr {int(rand() * 3)}]
        if {$r == 0} {
            switch -- $base {
                ArcBallStruct { kavloDeleteArcBall $handle }
                RandomGenStruct { kavloDeleteRandomGen $handle }
                SwatchStruct { kavloDeleteSwatch $handle }
                default { delete_$base $handle }
            }
        } elseif {$r == 1} {
            delete_$base $handle
        } else {
            set owner [lindex $names 0]
            if {$owner eq ""} { delete_$base $handle } else {
                $owner -acquire
                rename $owner ""
                dict set live $a [list record $base $handle [lrange $names 1 end]]
            }
        }
    }
    forget $a
}

proc liveOf {kind {base ""}} {
    global live
    set r {}
    dict for {a e} $live {
        if {[lindex $e 0] eq $kind && ($base eq "" || [lindex $e 1] eq $base)} { lappend r $a }
    }
    return $r
}

proc ensurePools {} {
    global recordClasses
    foreach base {GLfloat GLdouble GLint GLuint GLushort GLubyte GLshort GLbyte} {
        if {[llength [liveOf vector $base]] < 2} { newVector $base }
    }
    foreach cls $recordClasses {
        if {[llength [liveOf record $cls]] < 2} { newRecord $cls }
    }
    if {[llength [liveOf model]] < 2} { newModel }
}

# ---- hostile values ----

proc hf_self {args} { return hf_self }
proc hf_pingA {args} { return hf_pingB }
proc hf_pingB {args} { return hf_pingA }
proc hf_nest {args} { catch {GLfloat_getitem hf_nest 0}; catch {kavloVec3fLength hf_nest}; return hf_nest }
proc hf_err {args} { error boom }
proc hf_null {args} { return NULL }
proc hf_empty {args} { return "" }
# Answer with a live vector (every use of a vector keeps inside 1024 elements of a byte), or
# with a live record or one of its commands (records are small: only record parameters get them).
proc hf_live {args} { liveAnswer vector }
proc hf_rec {args} { liveAnswer record }
proc hf_model {args} { liveAnswer model }
proc liveAnswer {kind} {
    set as [liveOf $kind]
    if {$as eq ""} { return NULL }
    lassign [dict get $::live [pick $as]] kind base handle names
    if {$names ne "" && [chance 0.5]} { return [pick $names] }
    return $handle
}
# Release a live block while a command converts its arguments, then answer as above.
proc hf_release {args} { releaseSome; hf_live }
proc hf_release_rec {args} { releaseSome; hf_rec }
proc hf_release_model {args} { releaseSome; hf_model }
proc releaseSome {} {
    global live
    if {[dict size $live] > 4} {
        set a [pick [dict keys $live]]
        if {$::trace ne ""} { puts $::trace "# release [lindex [dict get $live $a] 2] [lindex [dict get $live $a] 3]" }
        release $a
    }
    ensurePools
}

set harmless {NULL "" _ _0 _zz {NULL } { NULL} null hf_self hf_pingA hf_nest hf_err hf_null hf_empty
    noSuchCommand :: \{ \" {$x} {[exit 3]} hf_self\0 _0000000000000000 _0000000000000000_p_float}
lappend harmless [string repeat x 5000] [string repeat _ 40]
set answering {hf_live hf_release}
set answeringRecords {hf_rec hf_release_rec}

# Malformed or retyped texts made from a live handle.
proc mangle {h} {
    switch [expr {int(rand() * 6)}] {
        0 { return [string toupper $h] }
        1 { return [string range $h 0 end-1] }
        2 { return ${h}x }
        3 { return [string range $h 0 16] }
        4 { return [string range $h 0 8][string range $h 10 end] }
        5 { return _[string range $h 3 end] }
    }
}

set wideNumbers {0 1 -1 2 7 255 256 65535 65536 2147483647 -2147483648 2147483648 4294967295 4294967296
    -4294967296 99999999999 18446744073709551615 99999999999999999999999 0x7fffffff 0xffffffff 0x100000000
    010 08 0b101 0o17 1.5 -0.0 1e-45 1e38 -1e38 3.4028234663852886e38 3.4028234663852889e38 1e39 -1e39
    1e308 1e309 NaN Inf -Inf nan {} abc { 1} {1 } 1_000 0x {1 2} 12abc 99999999999x 0x1ffffffffq 0x100q
    +5 - . e1 1e}

# Texts that are no int at all, or out of the int range: sizes and offsets may only be these when
# they are not the small values that keep inside the blocks. (Tcl reads 18446744073709551615 as -1.)
set badInts {2147483648 -2147483649 4294967295 4294967296 99999999999
    99999999999999999999999 0x100000000 1.5 -0.0 1e38 NaN Inf {} abc 0x 12abc 08 1_000 {1 2} - . e1 1e
    99999999999x 0x1ffffffffq}

proc scalarValue {name} {
    global wideNumbers badInts
    set sized [regexp {^(index|startIndex|srcOff|destOff|incr|len|numBytes|nelements|width|height|numChans|chanNum|srcChan|dstChan|numSrcChans|numDstChans|numIter|p|twists)$} $name]
    if {!$::calm && [chance 0.15]} { return [pick [expr {$sized ? $badInts : $wideNumbers}]] }
    switch -regexp -- $name {
        {^(width|height)$} { return [pick {0 1 2 3 -1 -2147483648}] }
        {^(numChans|numSrcChans|numDstChans)$} { return [pick {0 1 2 3 4 -1}] }
        {^(chanNum|srcChan|dstChan)$} { return [pick {0 1 3 5 -1}] }
        {^(numIter|p|twists)$} { return [pick {0 1 3 16 -4}] }
        {^(br|bg|bb|ir|ig|ib|or|og|ob)$} { return [pick {0 1 127 255}] }
        {^(index|startIndex|srcOff|destOff)$} { return [pick {0 1 7 31}] }
        {^incr$} { return [pick {0 1 31 63}] }
        {^(len|numBytes)$} { return [pick {0 1 8 32 -1 -7 -2147483648}] }
        {^nelements$} { return [pick {0 1 1024 1024 -1 -2147483648}] }
        default { return [pick [expr {$::calm || [chance 0.5] ? {0 1 -1 0.5 2 7 100} : $wideNumbers}]] }
    }
}

# A value for a pointer argument of the given base. Delete commands get only values that release
# nothing the pools still use, or a live block of their own base that the pools then forget.
proc pointerValue {base releasing {models 0}} {
    global live views harmless answering answeringRecords recordClasses
    set r [expr {rand()}]
    if {$r < 0.65} {
        if {$models} {
            set as [liveOf model]
            if {$models == 2 && [chance 0.5]} { set as [liveOf record $base] }
        } elseif {$base in $recordClasses} {
            set as [liveOf record $base]
        } elseif {$base eq "GLubyte" && !$releasing && [chance 0.3]} {
            set as [liveOf vector]
        } else {
            set as [liveOf vector $base]
        }
        if {$as eq ""} { return NULL }
        set a [pick $as]
        lassign [dict get $live $a] kind b handle names
        if {!$releasing && [dict size $views] > 0 && [chance 0.2]} {
            set v [pick [dict keys $views]]
            if {[string match *[regsub {^_[0-9a-f]+} $handle ""] $v]} { return $v }
        }
        if {$names ne "" && [chance 0.4]} { return [pick $names] }
        return $handle
    }
    if {$r < 0.75 && !$releasing} {
        if {$models} { return [pick {hf_model hf_release_model}] }
        return [pick [expr {$base in $recordClasses ? $answeringRecords : $answering}]]
    }
    # Mangled texts of the same kind of block: a void * parameter takes any well-formed handle,
    # and a record is too small for what it does with a vector.
    set as [liveOf [expr {$models ? "model" : $base in $recordClasses ? "record" : "vector"}]]
    if {$r < 0.85 && $as ne ""} {
        return [mangle [lindex [dict get $live [pick $as]] 2]]
    }
    return [pick $harmless]
}

# ---- the oracle ----

set figures [dict create calls 0 ok 0]
set calm 0
set anomalies {}

proc note {what} {
    global figures
    dict incr figures $what
}

proc anomaly {script msg} {
    global anomalies
    if {[llength $anomalies] < 50} { lappend anomalies [list $script $msg] }
    note anomalies
}

proc wrapperErrorOk {cmd msg code} {
    if {[regexp {^Wrong (number of arguments |# args\.):} $msg]} { return count }
    if {![regexp {^(TypeError|OverflowError|ValueError) } $msg -> type]} { return "" }
    if {$code ne [list SWIG $type]} { return "" }
    set q [string map {\\ \\\\ . \\. * \\* + \\+ ? \\? ( \\( ) \\) [ \\[ ] \\] \{ \\\{ \} \\\} ^ \\^ $ \\$ | \\|} $cmd]
    if {[regexp "^$type (invalid null reference )?in method '$q', argument \\d+ of type '\[^'\]+'\$" $msg]} { return $type }
    if {$type eq "ValueError" && [regexp {^ValueError invalid null reference in variable '\w+' of type '[^']+'$} $msg]} {
        return $type
    }
    return ""
}

set trace [expr {[dict get $opts -trace] eq "" ? "" : [open [dict get $opts -trace] w]}]

# The family of a command, for the count of calls that did their work.
proc family {cmd} {
    switch -regexp -- $cmd {
        {^glm} { return model }
        {^GLM} { return modelRecords }
        {^kavlo(Photo|Vector[A-Z2])} { return photo }
        {^kavloUtilFractal} { return fractal }
        {^kavlo(Cube|Sphere|Helix)$} { return shapes }
        {^kavlo(DemoUtil|OglLogo|Read)} { return demoutil }
        default { return other }
    }
}
array set succeeded {}

proc run {script kind} {
    note calls
    if {$::trace ne ""} { puts $::trace $script; flush $::trace }
    set t0 [clock milliseconds]
    set code [catch {uplevel #0 $script} msg]
    set dt [expr {[clock milliseconds] - $t0}]
    if {$dt > 2000} { anomaly $script "took $dt ms" }
    if {$code == 0} {
        note ok
        lappend ::succeeded([family [lindex $script 0]]) 1
        return [list 0 $msg]
    }
    set ec $::errorCode
    set cmd [lindex $script 0]
    set known {{wrong # args.} {Invalid attribute name.} {Invalid null record: NULL cannot be acquired.}
        {Invalid method. Must be one of: configure cget -acquire -disown -delete}}
    if {$kind eq "wrapper" || $kind eq "record"} {
        set w [wrapperErrorOk [expr {$kind eq "wrapper" ? $cmd : "*"}] $msg $ec]
        if {$kind eq "record" && $w eq "" && [regexp {^(\w+) in method '(\w+)'} $msg -> t setter]} {
            set w [wrapperErrorOk $setter $msg $ec]
        }
        if {$w ne ""} { note $w; return [list 1 $msg] }
    }
    # The model commands fail with the function's name and what stopped it (a file that does not
    # open, an index outside its array, no GL context for a display list).
    if {$kind eq "wrapper" && [string match glm* $cmd] && [regexp "^${cmd}\\(\\)( failed)?: ." $msg]} {
        note modelErrors
        return [list 1 $msg]
    }
    if {$kind in {record constructor} && $msg in $known} { note recordErrors; return [list 1 $msg] }
    if {$kind eq "constructor" && $msg eq ""} { note constructorRefusals; return [list 1 $msg] }
    if {$kind eq "constructor" && [wrapperErrorOk new_$cmd $msg $ec] ne ""} { note count; return [list 1 $msg] }
    anomaly $script $msg
    return [list 1 $msg]
}

# ---- one step ----

proc callWrapper {cmd {calm ""}} {
    global wrappers recordTag live views recordClasses photoNames fileNames
    lassign [dict get $wrappers $cmd] shift types
    set releasing [regexp {^(delete_|kavloDelete|glmDelete)} $cmd]
    # The model commands get models whose arrays agree with their counts; the record commands
    # get records, whose members they set at will (such records never reach a model command);
    # the getters get both.
    set models [expr {[string match glm* $cmd] ? 1 : [string match GLMmodel_*_get $cmd] ? 2 : 0}]
    # A calm call gives every number a value in range, so that commands of many arguments get
    # past their conversions too.
    set ::calm [expr {$calm eq "" ? [chance 0.3] : $calm}]
    set ::lastCode 1
    set words {}
    foreach {name type} $types {
        switch [::kbsig::kind $type] {
            pointer {
                set base [::kbsig::base $type]
                # The heightmap writes floats through its void * arrays: views of float vectors
                # only, never a byte view at an odd offset.
                if {$name in {vtxVector texVector}} { set base GLfloat }
                lappend words [pointerValue $base $releasing [expr {$base eq "GLMmodel" ? $models : 0}]]
            }
            scalar { lappend words [scalarValue $name] }
            string {
                if {$name in {filename pathname}} {
                    lappend words [pick $fileNames]
                } elseif {$name in {imgName photoName}} {
                    lappend words [pick $photoNames]
                } elseif {$name eq "coloringMethod"} {
                    lappend words [pick {Random Linear {} abc}]
                } elseif {[string match *ByteArray* $cmd] || [chance 0.5]} {
                    # Byte arrays are written in place up to 63 bytes from their start.
                    lappend words [binary format x128]
                } else {
                    lappend words [pick {{} abc NULL hf_live}]
                }
            }
        }
    }
    if {!$::calm && [chance 0.03]} {
        # Wrong counts now and then.
        if {[chance 0.5] && [llength $words]} { set words [lrange $words 1 end] } else { lappend words 0 }
        run [list $cmd {*}$words] wrapper
        return
    }
    lassign [run [list $cmd {*}$words] wrapper] code result
    set ::lastCode $code
    if {$code} return
    # What the call made or released, for the pools.
    if {$releasing} {
        set a [addressOf [lindex $words 0]]
        if {$a eq "" && [lindex $words 0] ne "NULL" && [info commands [lindex $words 0]] ne ""} {
            # A record command name: its record went.
            foreach {ad e} $live { if {[lsearch -exact [lindex $e 3] [lindex $words 0]] >= 0} { set a $ad } }
        }
        if {$a ne "" && [dict exists $live $a]} { forget $a }
        return
    }
    if {[regexp {^new_(\w+)$} $cmd -> base]} {
        if {$base in $recordClasses} {
            adoptRecord $base $result [list $result]
        } elseif {$result ne "NULL"} {
            if {[lindex $words 0] == 1024 && [string is integer -strict [lindex $words 0]]} {
                dict set live [addressOf $result] [list vector $base $result {}]
            } else {
                delete_$base $result
            }
        }
        return
    }
    if {[regexp {^glm(NewModel|Read)} $cmd] && $result ne "NULL"} {
        if {[llength [liveOf model]] >= 4} { glmDelete $result } else { adoptModel $result }
        return
    }
    if {[regexp {^kavloRead} $cmd] && $result ne "NULL"} {
        delete_GLubyte $result
        return
    }
    if {[regexp {^kavloNew} $cmd] && $result ne "NULL"} {
        regexp {^_[0-9a-f]+(.*)$} $result -> tag
        if {[dict exists $recordTag $tag]} { adoptRecord [dict get $recordTag $tag] $result [list $result] }
        return
    }
    if {[regexp {_(ind|convert)$} $cmd] && $result ne "NULL" && [dict size $views] < 64} {
        set src [lindex $words 0]
        set a [addressOf $src]
        if {$a eq "" || ![dict exists $live $a] || [lindex [dict get $live $a] 0] ne "vector"} return
        # Offsets of at most 63 elements leave room for every use the fuzzer makes of a view.
        if {[string match *_convert $cmd] || [lindex $words 1] in {0 1 31 63}} {
            dict set views $result $a
        }
    }
}

proc recordVerb {} {
    global live attributes wrappers harmless
    set as [liveOf record]
    if {$as eq ""} return
    set a [pick $as]
    lassign [dict get $live $a] kind cls handle names
    if {$names eq ""} {
        run [list $cls cmd[incr ::nextName] -this $handle] constructor
        adoptRecord $cls $handle [list cmd$::nextName]
        return
    }
    set c [pick $names]
    set attrs [dict get $attributes $cls]
    switch [expr {int(rand() * 9)}] {
        0 - 1 { run [list $c cget [pick [concat [dict keys $attrs] -this -thisown -bogus]]] record }
        2 - 3 {
            set words {}
            foreach i [lrepeat [expr {1 + int(rand() * 3)}] x] {
                set m [pick [concat [dict keys $attrs] -bogus]]
                set t [expr {[dict exists $attrs $m] ? [dict get $attrs $m] : "int"}]
                if {[::kbsig::kind $t] eq "pointer"} {
                    lappend words $m [pointerValue [::kbsig::base $t] 0]
                } else {
                    lappend words $m [scalarValue x]
                }
            }
            if {[chance 0.1]} { set words [lrange $words 0 end-1] }
            run [list $c configure {*}$words] record
        }
        4 { run [list $c -acquire] record }
        5 { run [list $c -disown] record }
        6 { run [list $c [pick {frob {} -this cget}]] record }
        7 - 8 {
            # A command that may own the record is made its certain owner first, so its deletion
            # surely releases the record; one that owns nothing releases nothing.
            set owning [expr {[$c cget -thisown] == 1}]
            if {$owning} { $c -acquire }
            if {[chance 0.5]} { run [list $c -delete] record } else { run [list rename $c ""] record }
            set e [dict get $live $a]
            dict set live $a [lreplace $e 3 3 [lsearch -all -inline -not -exact [lindex $e 3] $c]]
            if {$owning} { forget $a }
        }
    }
}

# Before a command is made under a name in use: a command that may own its record releases it
# first (so what the replacement does to the record is known); otherwise the name just moves.
proc claimName {name} {
    global live
    if {[info commands $name] eq ""} return
    dict for {a e} $live {
        if {[lindex $e 0] ne "record" || [lsearch -exact [lindex $e 3] $name] < 0} continue
        if {[$name cget -thisown] == 1} {
            release $a
        } else {
            dict set live $a [lreplace $e 3 3 [lsearch -all -inline -not -exact [lindex $e 3] $name]]
        }
        return
    }
}

proc construct {} {
    global recordClasses live harmless
    set cls [pick $recordClasses]
    set existing {}
    dict for {a e} $live { if {[lindex $e 0] eq "record"} { lappend existing {*}[lindex $e 3] } }
    # Names that read as handles are left to the handles they read as.
    set existing [lsearch -all -inline -not -glob $existing _*]
    if {[chance 0.2] && $existing ne ""} { set name [pick $existing] } else { set name rc[incr ::nextName] }
    claimName $name
    set as [liveOf record $cls]
    if {$as ne "" && [chance 0.7]} { set h [lindex [dict get $live [pick $as]] 2] } else { set h [pick $harmless] }
    claimName $h
    switch [expr {int(rand() * 6)}] {
        0 { lassign [run [list $cls] constructor] code r; if {!$code} { adoptRecord $cls $r [list $r] } }
        1 { lassign [run [list $cls -args] constructor] code r; if {!$code} { adoptRecord $cls $r [list $r] } }
        2 { lassign [run [list $cls $name] constructor] code r; if {!$code} { adoptRecord $cls $r [list $name $r] } }
        3 { lassign [run [list $cls -this $h] constructor] code r
            if {!$code && [addressOf $h] ne "" && [dict exists $live [addressOf $h]]} { adoptRecord $cls $h [list $h] } }
        4 { lassign [run [list $cls $name -this $h] constructor] code r
            if {!$code && [addressOf $h] ne "" && [dict exists $live [addressOf $h]]} { adoptRecord $cls $h [list $name] } }
        5 { run [list $cls $name [pick {x -this -args}]] constructor }
    }
}

# ---- the run ----

set names [dict keys $wrappers]
set deadline [expr {[clock milliseconds] + 1000 * [dict get $opts -seconds]}]
set maxCalls [dict get $opts -calls]
ensurePools
# First every wrapper once with numbers in range, tried again while it fails (a random pointer or
# name may still refuse it), so that each area gets past its conversions in every run.
foreach cmd $names {
    for {set try 0} {$try < 8} {incr try} {
        callWrapper $cmd 1
        ensurePools
        if {$lastCode == 0} break
    }
}
while {1} {
    set r [expr {rand()}]
    if {$r < 0.8} {
        callWrapper [pick $names]
    } elseif {$r < 0.93} {
        recordVerb
    } else {
        construct
    }
    ensurePools
    set n [dict get $figures calls]
    if {$n % 64 == 0 && [clock milliseconds] > $deadline} break
    if {$maxCalls > 0 && $n >= $maxCalls} break
}

# Everything the pools hold goes, so that a leak report names only real leaks.
dict for {a e} $live {
    lassign $e kind base handle names
    if {$kind eq "model"} { glmDelete $handle } else { delete_$base $handle }
    foreach n $names { catch {rename $n ""} }
}
image delete kfA kfB
cd $origin
file delete -force $scratch

puts "seed [dict get $opts -seed] order [dict get $opts -order] commands [dict size $wrappers] records [llength $recordClasses]"
puts [join [lmap {k v} $figures { list $k $v }] "  "]
puts "succeeded [join [lmap f [lsort [array names succeeded]] { list $f [llength $succeeded($f)] }] {  }]"
foreach a $anomalies { puts "anomaly: $a" }
exit [expr {[llength $anomalies] > 0}]
