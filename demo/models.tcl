# kavloview's models: reading a file by its extension, the models open in the viewer and the
# one shown, reloading it, watching its file, and drawing it.
#
# OBJ, SAB and POF files go to the glm readers. When the package kavloimport is there, the
# formats it reads are offered too and its files go to it.

namespace eval kavloview::models {
    # Each open model: a dictionary {handle info lists}; lists maps draw flags to a display
    # list made once for them, and b and the flags to the vertex buffers made for them.
    variable models {}
    variable current 0
    variable readers {.obj obj .sab sab .pof pof}
    # The formats of kavloimport, by extension, when the package is there.
    variable imported {}
    # How models are drawn: "buffers" (indexed vertex buffers, when the context offers them
    # and the viewer's helper is there), "list" (display lists), or "" until the first frame
    # asks.
    variable path ""
    # The file watch: the timer, and the signature of the shown file seen last.
    variable watch
    array set watch {timer "" seen "" interval 500 path ""}
}

# Loads kavloimport when it is installed; the viewer works without it.
proc kavloview::models::findImporter {} {
    variable imported
    set imported {}
    if {[catch {package require kavloimport}]} { return 0 }
    if {[catch {kavloImportFormats} formats]} { return 0 }
    foreach f $formats {
        set ext [string tolower [lindex $f 0]]
        if {![string match .* $ext]} { set ext .$ext }
        if {$ext ni {.obj .sab .pof}} { dict set imported $ext [string toupper [string range $ext 1 end]] }
    }
    return 1
}

proc kavloview::models::extensions {} {
    variable readers
    variable imported
    concat [dict keys $readers] [dict keys $imported]
}

# The reader that a model file needs, by extension (any case); refuses other files by name.
proc kavloview::models::type {file} {
    variable readers
    variable imported
    set ext [string tolower [file extension $file]]
    if {[dict exists $readers $ext]} { return [dict get $readers $ext] }
    if {[dict exists $imported $ext]} { return import }
    set own [dict keys $readers]
    set text "[join [lrange $own 0 end-1] {, }] and [lindex $own end]"
    if {[dict size $imported]} {
        set text "[join $own {, }] and the [dict size $imported] formats of kavloimport (kavloview --help names the common ones)"
    }
    error "\"$file\" is not a model file: kavloview reads $text"
}

# The open dialog's file types: all models first, then each format alone.
proc kavloview::models::fileTypes {} {
    variable imported
    set all {}
    foreach e [extensions] { lappend all $e [string toupper $e] }
    set types [list [list "All models" $all]]
    foreach {name exts} {OBJ .obj SAB .sab POF .pof} {
        lappend types [list $name [list $exts [string toupper $exts]]]
    }
    # kavloimport's formats: the common ones first, glTF's two spellings together, then the
    # rest by name.
    set named {}
    dict for {e name} $imported {
        switch -- $e { .gltf - .glb { set name glTF } .dae { set name COLLADA } }
        dict lappend named $name $e [string toupper $e]
    }
    set first {PLY STL glTF COLLADA FBX}
    set rest [lsort -dictionary [lmap n [dict keys $named] { expr {$n in $first ? [continue] : $n} }]]
    foreach name [concat $first $rest] {
        if {[dict exists $named $name]} { lappend types [list $name [dict get $named $name]] }
    }
    lappend types {{All files} *}
}

# ---- reading ----

# Reads, unitizes and completes a model; returns {handle info} or raises the reader's message,
# with the error code {KAVLOVIEW READ file} when the reader has already said it on standard
# error.
proc kavloview::models::load {file} {
    set type [type $file]
    # A file that is not there is refused before a reader reports it on standard error.
    if {![file exists $file]} { error "cannot open \"$file\": no such file" }
    if {[file isdirectory $file]} { error "cannot open \"$file\": it is a folder" }
    if {![file readable $file]} { error "cannot open \"$file\": permission denied" }
    set t0 [clock microseconds]
    switch -- $type {
        obj {
            if {[catch {glmReadOBJ $file} m]} {
                return -code error -errorcode [list KAVLOVIEW READ $file] $m
            }
        }
        sab { set m [glmReadSAB $file] }
        pof { set m [glmReadPOF $file] }
        import { set m [kavloImport $file] }
    }
    # The SAB and POF readers report on standard error and give the null handle.
    if {$m eq "NULL" || $m eq ""} {
        return -code error -errorcode [list KAVLOVIEW READ $file] \
            "cannot read \"$file\" as a [string toupper $type] model"
    }
    set textures {}
    if {$type eq "obj"} {
        splitByMaterial $m $file
        set textures [textureFiles $m $file]
    } elseif {$type eq "import" && ![catch {kavloImportTextures $m} pairs]} {
        # Material index and picture, as pairs or one flat list.
        if {[llength $pairs] && [llength [lindex $pairs 0]] == 2} { set pairs [concat {*}$pairs] }
        foreach {material picture} $pairs { dict set textures $material $picture }
    }
    glmUnitize $m
    if {![glmHaveFacetNormals $m]} { glmFacetNormals $m }
    if {![glmHaveVertexNormals $m]} { glmVertexNormals $m 90.0 }
    # Unitized, the model is centred: half its box's diagonal bounds it.
    set d [new_GLfloat 3]
    glmDimensions $m $d
    set extent [lmap i {0 1 2} { GLfloat_getitem $d $i }]
    delete_GLfloat $d
    lassign $extent dx dy dz
    set ms [expr {([clock microseconds] - $t0) / 1000.0}]
    set info [dict create file [file tail $file] path [file normalize $file] ms $ms \
        vertices [GLMmodel_numvertices_get $m] triangles [GLMmodel_numtriangles_get $m] \
        groups [GLMmodel_numgroups_get $m] materials [GLMmodel_nummaterials_get $m] \
        extent $extent radius [expr {max(0.05, 0.5 * sqrt($dx*$dx + $dy*$dy + $dz*$dz))}] \
        groupList [groupList $m $file] textures $textures]
    list $m $info
}

# The material names of an OBJ file's library in the reader's order: "default" first, then
# each newmtl line's name.
proc kavloview::models::materialNames {m file} {
    set names {default}
    set lib [GLMmodel_mtllibname_get $m]
    if {$lib eq "" || $lib eq "NULL"} { return $names }
    set path [file join [file dirname $file] $lib]
    if {[catch {open $path} f]} { return $names }
    foreach line [split [read $f] \n] {
        if {[regexp {^\s*newmtl\s+(\S+)} $line -> name]} { lappend names $name }
    }
    close $f
    return $names
}

# The pictures an OBJ file's materials name in map_Kd lines, by material index; the picture
# is the line's last word (options may come before it), beside the material library.
proc kavloview::models::textureFiles {m file} {
    set lib [GLMmodel_mtllibname_get $m]
    if {$lib eq "" || $lib eq "NULL"} { return {} }
    set path [file join [file dirname $file] $lib]
    if {[catch {open $path} f]} { return {} }
    set textures {}
    set index 0
    foreach line [split [read $f] \n] {
        set words [regexp -all -inline {\S+} $line]
        switch -- [lindex $words 0] {
            newmtl { incr index }
            map_Kd {
                if {$index > 0 && [llength $words] > 1} {
                    dict set textures $index [file join [file dirname $path] [lindex $words end]]
                }
            }
        }
    }
    close $f
    return $textures
}

# The GL texture of each picture the shown model's materials name, made once a context is
# current: {material texture} pairs of the pictures that could be read. A picture that cannot
# be read (Tk's photo reads PNG and GIF, and JPEG when Debian's tkimg is there) is left out
# and said once in the model's warnings; the model is drawn on without it.
proc kavloview::models::ownTextures {} {
    variable models
    variable current
    set entry [lindex $models $current]
    if {[dict exists $entry textures]} { return [dict get $entry textures] }
    catch { package require img::jpeg }
    set made {}
    set warnings {}
    dict for {material path} [dict get $entry info textures] {
        if {[info commands ::image] eq ""} {
            # Without Tk (a snapshot with no display) the viewer's helper reads PNG pictures.
            if {[catch {readPng $path} picture]} {
                lappend warnings "texture \"[file tail $path]\" cannot be read: $picture"
                continue
            }
            dict set made $material [kavloview::gallery::pixelTexture {*}$picture]
            continue
        }
        if {[catch {image create photo -file $path} photo]} {
            lappend warnings "texture \"[file tail $path]\" cannot be read: $photo"
            continue
        }
        dict set made $material [kavloview::gallery::photoTexture $photo]
        image delete $photo
    }
    dict set entry textures $made
    dict set entry warnings $warnings
    lset models $current $entry
    return $made
}

# A PNG picture read without Tk: {rgb width height}, rows from the bottom up. Other formats
# need Tk's photo.
proc kavloview::models::readPng {path} {
    set f [open $path rb]
    set bytes [read $f]
    close $f
    if {![string match "\x89PNG*" $bytes]} {
        error "without a display only PNG pictures are read"
    }
    package require kavloviewmesh
    lassign [kavloviewPng $bytes] width height rgb
    list $rgb $width $height
}

# What went wrong with the shown model that did not stop it from being drawn.
proc kavloview::models::warnings {} {
    variable models
    variable current
    if {![llength $models]} { return {} }
    set entry [lindex $models $current]
    expr {[dict exists $entry warnings] ? [dict get $entry warnings] : {}}
}

# Groups from the head of the list: {name material-name triangles} each.
proc kavloview::models::groupList {m file} {
    set names [materialNames $m $file]
    set r {}
    for {set g [GLMmodel_groups_get $m]} {$g ne "NULL"} {set g [GLMgroup_next_get $g]} {
        set i [GLMgroup_material_get $g]
        set name [expr {$i < [llength $names] ? [lindex $names $i] : "material $i"}]
        lappend r [list [string trim [GLMgroup_name_get $g]] $name [GLMgroup_numtriangles_get $g]]
    }
    return $r
}

# The OBJ reader gives a group the material named last in it; files that name materials
# between faces without new group lines (as many exporters write them) would lose all their
# colours but one. Such a group is split here into one group per material its faces were
# read under, found from the file's g, usemtl and f lines; the reader's model is left as it
# is when the faces counted here are not exactly its triangles.
proc kavloview::models::splitByMaterial {m file} {
    if {[GLMmodel_nummaterials_get $m] < 2} return
    set f [open $file]
    set text [read $f]
    close $f
    if {![regexp -line {^[ \t]*u} $text]} return
    set names [materialNames $m $file]
    # The material of each triangle, in the order the reader numbered them.
    set material {}
    set now 0
    foreach line [regexp -all -inline -line {^[ \t]*[fu][^\n]*} $text] {
        set words [regexp -all -inline {\S+} $line]
        if {[string index [lindex $words 0] 0] eq "u"} {
            set now [lsearch -exact $names [lindex $words 1]]
            if {$now < 0} { set now 0 }
            continue
        }
        set refs 0
        foreach w [lrange $words 1 end] {
            if {![regexp {^[-+]?[0-9]} $w]} break
            incr refs
        }
        if {$refs >= 3} { lappend material {*}[lrepeat [expr {$refs - 2}] $now] }
    }
    if {[llength $material] != [GLMmodel_numtriangles_get $m]} return
    set groups {}
    for {set g [GLMmodel_groups_get $m]} {$g ne "NULL"} {set g [GLMgroup_next_get $g]} {
        lappend groups $g
    }
    foreach g $groups {
        set n [GLMgroup_numtriangles_get $g]
        if {$n == 0} continue
        set list [GLMgroup_triangles_get $g]
        set parts [dict create]
        for {set i 0} {$i < $n} {incr i} {
            set t [GLuint_getitem $list $i]
            dict lappend parts [lindex $material $t] $t
        }
        set first 1
        set base [GLMgroup_name_get $g]
        dict for {mat tris} $parts {
            if {$first} {
                # The group keeps the triangles of its first material, in its own list.
                set target $g
                set tl $list
                set first 0
            } else {
                set name "$base ([lindex $names $mat])"
                while {[glmFindGroup $m $name] ne "NULL"} { append name " " }
                set target [glmAddGroup $m $name]
                # The model frees a group's list when it is deleted; a typed vector is a
                # block of the same heap.
                set tl [new_GLuint [llength $tris]]
                GLMgroup_triangles_set $target $tl
            }
            set i 0
            foreach t $tris { GLuint_setitem $tl $i $t; incr i }
            GLMgroup_numtriangles_set $target [llength $tris]
            GLMgroup_material_set $target $mat
        }
    }
}

# ---- the open models ----

proc kavloview::models::count {} { variable models; llength $models }
proc kavloview::models::current {} { variable current; return $current }
proc kavloview::models::handle {{i ""}} {
    variable models
    variable current
    if {$i eq ""} { set i $current }
    dict get [lindex $models $i] handle
}
proc kavloview::models::describe {{i ""}} {
    variable models
    variable current
    if {$i eq ""} { set i $current }
    dict get [lindex $models $i] info
}

proc kavloview::models::select {i} {
    variable current
    set current $i
}

# Adds a read model to the list; returns its index.
proc kavloview::models::add {m info} {
    variable models
    lappend models [dict create handle $m info $info lists {}]
    expr {[llength $models] - 1}
}

# Reads the shown model's file again in its place; a failed read keeps the model shown and
# raises the reader's message.
proc kavloview::models::reload {} {
    variable models
    variable current
    if {![llength $models]} { error "no model is open" }
    set path [dict get [describe] path]
    lassign [load $path] m info
    dropLists $current
    glmDeleteModel [handle]
    lset models $current [dict create handle $m info $info lists {}]
    return $info
}

proc kavloview::models::dropLists {i} {
    variable models
    set entry [lindex $models $i]
    dict for {key made} [dict get $entry lists] {
        if {[string match b* $key]} {
            set ids [new_GLuint 4]
            set k 0
            foreach b [lindex $made 0] { GLuint_setitem $ids $k $b; incr k }
            catch { glDeleteBuffers 4 $ids }
            delete_GLuint $ids
        } else {
            catch { glDeleteLists $made 1 }
        }
    }
    if {[dict exists $entry textures]} {
        foreach t [dict values [dict get $entry textures]] {
            set ids [new_GLuint 1]
            GLuint_setitem $ids 0 $t
            catch { glDeleteTextures 1 $ids }
            delete_GLuint $ids
        }
        dict unset entry textures
    }
    dict set entry lists {}
    lset models $i $entry
}

proc kavloview::models::releaseAll {} {
    variable models
    variable current
    watchStop
    foreach entry $models { glmDeleteModel [dict get $entry handle] }
    set models {}
    set current 0
}

# ---- watching the shown file ----

# The signature of a file: its time and size, or "" while it is missing.
proc kavloview::models::signature {path} {
    if {[catch {list [file mtime $path] [file size $path]} s]} { return "" }
    return $s
}

# Polls the shown file; a change is read once the file has kept the same time and size for a
# whole interval, so that a file being rewritten is read when it is whole. The command is
# called with the outcome of each read: ok and the info, or error and the message.
proc kavloview::models::watchStart {command {interval 500}} {
    variable watch
    watchStop
    set watch(command) $command
    set watch(interval) $interval
    set watch(path) [expr {[count] ? [dict get [describe] path] : ""}]
    set watch(seen) [signature $watch(path)]
    set watch(pending) ""
    set watch(timer) [after $watch(interval) kavloview::models::watchPoll]
}

proc kavloview::models::watchStop {} {
    variable watch
    if {$watch(timer) ne ""} { after cancel $watch(timer) }
    set watch(timer) ""
}

proc kavloview::models::watchPoll {} {
    variable watch
    set watch(timer) [after $watch(interval) kavloview::models::watchPoll]
    if {![count]} return
    set path [dict get [describe] path]
    # Another model shown since the last look: its file is the one watched from now on.
    if {$path ne $watch(path)} {
        set watch(path) $path
        set watch(seen) [signature $path]
        set watch(pending) ""
        return
    }
    set now [signature $path]
    if {$now eq $watch(seen) || $now eq ""} {
        set watch(pending) ""
        return
    }
    if {$now ne $watch(pending)} {
        set watch(pending) $now
        return
    }
    set watch(seen) $now
    set watch(pending) ""
    if {[catch {reload} result]} {
        {*}$watch(command) error $result
    } else {
        {*}$watch(command) ok $result
    }
}

# ---- drawing ----

# Chooses the drawing path once a context is current: vertex buffers need OpenGL 1.5 and the
# viewer's helper that welds the corners; otherwise display lists.
proc kavloview::models::drawPath {} {
    variable path
    if {$path ne ""} { return $path }
    set path list
    if {[catch {package require kavloviewmesh}]} { return $path }
    if {![regexp {^(\d+)\.(\d+)} [glGetString GL_VERSION] -> major minor]} { return $path }
    if {$major > 1 || ($major == 1 && $minor >= 5)} { set path buffers }
    return $path
}

proc kavloview::models::setDrawPath {p} {
    variable path
    if {$p ni {buffers list ""}} { error "no drawing path \"$p\"" }
    if {$p eq "buffers"} { package require kavloviewmesh }
    set path $p
}

# The vertex buffers of the shown model for the given flags, made once: the corners welded,
# uploaded, and the script's copies freed. {buffers ranges} with buffers {vertices normals
# texcoords indices} (texcoords 0 when unused).
proc kavloview::models::vertexBuffers {flags} {
    variable models
    variable current
    set entry [lindex $models $current]
    set key b$flags
    if {[dict exists $entry lists $key]} { return [dict get $entry lists $key] }
    set m [dict get $entry handle]
    lassign [kavloviewWeld $m [expr {$flags & ($::GLM_FLAT | $::GLM_SMOOTH | $::GLM_TEXTURE)}]] \
        n positions normals texcoords indices ranges
    set total 0
    foreach r $ranges { incr total [lindex $r 1] }
    set ids [new_GLuint 4]
    glGenBuffers 4 $ids
    set buffers [lmap i {0 1 2 3} { GLuint_getitem $ids $i }]
    delete_GLuint $ids
    foreach {b data size target} [list \
            [lindex $buffers 0] $positions [expr {$n * 12}] GL_ARRAY_BUFFER \
            [lindex $buffers 1] $normals [expr {$n * 12}] GL_ARRAY_BUFFER \
            [lindex $buffers 2] $texcoords [expr {$n * 8}] GL_ARRAY_BUFFER \
            [lindex $buffers 3] $indices [expr {$total * 4}] GL_ELEMENT_ARRAY_BUFFER] {
        if {$data eq "NULL"} continue
        glBindBuffer $target $b
        glBufferData $target $size $data GL_STATIC_DRAW
        glBindBuffer $target 0
    }
    delete_GLfloat $positions
    delete_GLfloat $normals
    if {$texcoords ne "NULL"} { delete_GLfloat $texcoords } else { lset buffers 2 0 }
    delete_GLuint $indices
    set materials [expr {[glmHaveMaterials $m] ? [kavloviewMaterials $m] : {}}]
    set ranges [lmap r $ranges {
        lassign $r first count material
        list [expr {$first * 4}] $count [lindex $materials $material] $material
    }]
    dict set entry lists $key [list $buffers $ranges]
    lset models $current $entry
    return [list $buffers $ranges]
}

# Draws the buffers of the given flags: group by group, each in its material when the flags
# ask for materials, and textured when they ask for textures: with the material's own picture
# when it has one, else with the given texture (none when 0).
proc kavloview::models::drawBuffers {made flags {textures {}} {texture 0}} {
    lassign $made buffers ranges
    lassign $buffers vb nb tb ib
    glBindBuffer GL_ARRAY_BUFFER $vb
    glEnableClientState GL_VERTEX_ARRAY
    glVertexPointer 3 GL_FLOAT 0 0
    glBindBuffer GL_ARRAY_BUFFER $nb
    glEnableClientState GL_NORMAL_ARRAY
    glNormalPointer GL_FLOAT 0 0
    if {$tb && ($flags & $::GLM_TEXTURE)} {
        glBindBuffer GL_ARRAY_BUFFER $tb
        glEnableClientState GL_TEXTURE_COORD_ARRAY
        glTexCoordPointer 2 GL_FLOAT 0 0
    }
    glBindBuffer GL_ELEMENT_ARRAY_BUFFER $ib
    set material [expr {($flags & $::GLM_MATERIAL) != 0}]
    if {$material} { glDisable GL_COLOR_MATERIAL }
    set textured [expr {$tb && ($flags & $::GLM_TEXTURE)}]
    foreach r $ranges {
        lassign $r offset count m index
        if {$textured} {
            set t [expr {[dict exists $textures $index] ? [dict get $textures $index] : $texture}]
            if {$t} {
                glEnable GL_TEXTURE_2D
                glBindTexture GL_TEXTURE_2D $t
            } else {
                glDisable GL_TEXTURE_2D
            }
        }
        if {$material && [llength $m]} {
            lassign $m ambient diffuse specular shininess
            glMaterialfv GL_FRONT_AND_BACK GL_AMBIENT $ambient
            glMaterialfv GL_FRONT_AND_BACK GL_DIFFUSE $diffuse
            glMaterialfv GL_FRONT_AND_BACK GL_SPECULAR $specular
            glMaterialf GL_FRONT_AND_BACK GL_SHININESS $shininess
        }
        glDrawElements GL_TRIANGLES $count GL_UNSIGNED_INT $offset
    }
    glDisableClientState GL_VERTEX_ARRAY
    glDisableClientState GL_NORMAL_ARRAY
    glDisableClientState GL_TEXTURE_COORD_ARRAY
    glBindBuffer GL_ARRAY_BUFFER 0
    glBindBuffer GL_ELEMENT_ARRAY_BUFFER 0
}

# The shading is one of flat, smooth and wireframe; material and texture are switched on and
# off beside it. Returns the glm mode flags to draw a model with, given what the model has.
proc kavloview::models::drawFlags {shading material texture hasMaterials hasTexcoords} {
    set f [expr {$shading eq "flat" ? $::GLM_FLAT : $::GLM_SMOOTH}]
    if {$material && $hasMaterials} { set f [expr {$f | $::GLM_MATERIAL}] }
    if {$texture && $hasTexcoords} { set f [expr {$f | $::GLM_TEXTURE}] }
    return $f
}

# The display list of the shown model for the given flags, made once.
proc kavloview::models::displayList {flags} {
    variable models
    variable current
    set entry [lindex $models $current]
    if {![dict exists $entry lists $flags]} {
        set list [glmList [dict get $entry handle] $flags]
        dict set entry lists $flags $list
        lset models $current $entry
    }
    dict get $entry lists $flags
}

# Draws the shown model lit, with the texture given when its flags ask for one; with edges,
# its triangles' outlines are drawn over the shading.
proc kavloview::models::draw {shading material texture edges textureName} {
    set m [handle]
    # Texture mode on a model without coordinates gives it sphere-mapped ones.
    if {$texture && ![glmHaveTexCoords $m]} { glmSpheremapTexture $m }
    # The pictures of the model's own materials are drawn with its materials.
    set own [expr {$material && [glmHaveTexCoords $m] ? [ownTextures] : {}}]
    set flags [drawFlags $shading $material [expr {$texture || [dict size $own]}] \
        [glmHaveMaterials $m] [glmHaveTexCoords $m]]
    set plain [expr {$flags & ~($::GLM_TEXTURE | $::GLM_MATERIAL)}]
    set extra [expr {$texture ? $textureName : 0}]
    if {[drawPath] eq "buffers"} {
        set made [vertexBuffers $flags]
        set drawing [list drawBuffers $made $flags $own $extra]
        set outlines [list drawBuffers $made $plain]
    } else {
        # One list holds every group: it wears the first of the model's own pictures.
        if {[dict size $own] && !$texture} { set extra [lindex [dict values $own] 0] }
        set drawing [list glCallList [displayList $flags]]
        set outlines $drawing
    }
    glEnable GL_LIGHTING
    glEnable GL_LIGHT0
    # Open models (a room, a box without a lid) are seen from inside as well as outside.
    glLightModeli GL_LIGHT_MODEL_TWO_SIDE 1
    if {!($flags & $::GLM_MATERIAL)} {
        glEnable GL_COLOR_MATERIAL
        glColorMaterial GL_FRONT_AND_BACK GL_AMBIENT_AND_DIFFUSE
        glColor3f 0.8 0.8 0.8
        glMaterialfv GL_FRONT_AND_BACK GL_SPECULAR {0.25 0.25 0.25 1}
        glMaterialf GL_FRONT_AND_BACK GL_SHININESS 40
    }
    if {($flags & $::GLM_TEXTURE) && $extra} {
        glEnable GL_TEXTURE_2D
        glBindTexture GL_TEXTURE_2D $extra
    }
    set outline [expr {$edges && $shading ne "wireframe"}]
    if {$outline} {
        # The shaded surface is pushed back a little so that the edges drawn on it show whole.
        glEnable GL_POLYGON_OFFSET_FILL
        glPolygonOffset 1.0 1.0
    }
    {*}$drawing
    glDisable GL_TEXTURE_2D
    glDisable GL_COLOR_MATERIAL
    if {$outline} {
        glDisable GL_POLYGON_OFFSET_FILL
        glDisable GL_LIGHTING
        glPolygonMode GL_FRONT_AND_BACK GL_LINE
        glColor3f 0.05 0.05 0.08
        glDisable GL_TEXTURE_2D
        {*}$outlines
        glPolygonMode GL_FRONT_AND_BACK GL_FILL
    }
}
