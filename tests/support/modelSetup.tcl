# Fixtures of the model suites: models built through the accessor commands, and readers of
# their arrays. Needs kavloutil and modelsupport loaded.
package require modelsupport
source [file join [file dirname [info script]] elements.tcl]

# A float vector holding the given values; the caller deletes it.
proc floats {values} {
    set v [new_GLfloat [llength $values]]
    set i 0
    foreach x $values { GLfloat_setitem $v $i $x; incr i }
    return $v
}
proc readFloats {v n} { elements GLfloat $v $n }
proc readUints {v n} { elements GLuint $v $n }

# A model made through the accessors: vertices is a list of {x y z}, triangles a list of
# {a b c} vertex indices, all in one group "default". The arrays live on the system heap as
# the library's own do, so glmDeleteModel releases them.
proc makeModel {vertices triangles} {
    set m [glmNewModel fixture]
    set n [llength $vertices]
    set v [new_GLfloat [expr {3 * ($n + 1)}]]
    set i 3
    foreach p $vertices { foreach x $p { GLfloat_setitem $v $i $x; incr i } }
    GLMmodel_vertices_set $m $v
    GLMmodel_numvertices_set $m $n
    set nt [llength $triangles]
    if {$nt} {
        set tris [modelsupport array GLMtriangle $nt]
        GLMmodel_triangles_set $m $tris
    }
    GLMmodel_numtriangles_set $m $nt
    set g [glmAddGroup $m default]
    if {$nt} {
        set list [new_GLuint $nt]
        for {set t 0} {$t < $nt} {incr t} {
            GLuint_setitem $list $t $t
            setCorners $m $t vindices [lindex $triangles $t]
        }
        GLMgroup_triangles_set $g $list
        GLMgroup_numtriangles_set $g $nt
    }
    return $m
}

# Triangle t of a model's array, as a record handle.
proc triangle {m t} { modelsupport triangle $m $t }
proc setCorners {m t field values} {
    set p [GLMtriangle_${field}_get [triangle $m $t]]
    set i 0
    foreach x $values { GLuint_setitem $p $i $x; incr i }
}
proc corners {m t field} { readUints [GLMtriangle_${field}_get [triangle $m $t]] 3 }
proc vertex {m i} {
    set v [GLMmodel_vertices_get $m]
    list [GLfloat_getitem $v [expr {3 * $i}]] [GLfloat_getitem $v [expr {3 * $i + 1}]] \
        [GLfloat_getitem $v [expr {3 * $i + 2}]]
}
proc triple {array i} {
    list [GLfloat_getitem $array [expr {3 * $i}]] [GLfloat_getitem $array [expr {3 * $i + 1}]] \
        [GLfloat_getitem $array [expr {3 * $i + 2}]]
}

# Two triangles over the edge 1-2 whose facet normals are 90 degrees apart.
set hinge {{{0 0 0} {1 0 0} {0 1 0} {0 0 -1}} {{1 2 3} {2 1 4}}}

# A group of the model holding the given 0-based triangle indices.
proc groupTriangles {m name triangles} {
    set g [glmAddGroup $m $name]
    set n [llength $triangles]
    if {$n} {
        set list [new_GLuint $n]
        set i 0
        foreach t $triangles { GLuint_setitem $list $i $t; incr i }
        GLMgroup_triangles_set $g $list
    }
    GLMgroup_numtriangles_set $g $n
    return $g
}

# Materials from descriptions {name diffuse ambient specular shininess}, colours as 4 floats.
proc addMaterials {m materials} {
    set n [llength $materials]
    GLMmodel_materials_set $m [modelsupport array GLMmaterial $n]
    GLMmodel_nummaterials_set $m $n
    set i 0
    foreach material $materials {
        lassign $material name diffuse ambient specular shininess
        set mat [modelsupport material $m $i]
        GLMmaterial_name_set $mat $name
        foreach field {diffuse ambient specular} {
            set p [GLMmaterial_${field}_get $mat]
            set k 0
            foreach x [set $field] { GLfloat_setitem $p $k $x; incr k }
        }
        GLMmaterial_shininess_set $mat $shininess
        incr i
    }
}

# A 1-based array member set from a flat list of values after the unused slot.
proc setArray {m field count components values} {
    GLMmodel_${field}_set $m [floats [concat [lrepeat $components 0] $values]]
    GLMmodel_num${field}_set $m $count
}
