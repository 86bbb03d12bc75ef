# kavloview: a model viewer and a gallery of built-in scenes on the kavlo packages.
#
#   kavloview ?options? ?file ...?
#     file            OBJ (with its MTL), SAB or POF model, chosen by extension; several files
#                     open as a list to switch between (n / p). Without files: the gallery.
#     --snapshot PNG  render without interaction and write the GL frame to PNG, then exit
#     --size WxH      size of the GL frame (default 800x600)
#     --frames N      animation steps of 1/30 s before the snapshot (default 60)
#     --scene NAME    the gallery scene to start with: logo, shapes or terrain
#     --help          the options, keys and mouse buttons
#
# This file only defines procedures; the launcher calls kavloview::main with the arguments.
# Nothing here needs Tk until main has read the options, so a snapshot without a display can
# start its own X server first.

namespace eval kavloview {
    variable scenes {logo shapes terrain}
    variable modelTypes {.obj obj .sab sab .pof pof}
    # Animation step of the snapshots and of the timer, in seconds.
    variable step [expr {1.0 / 30}]
    variable state
    array set state {}
}

# ---- options ----

# Parses the command line into a dictionary; errors name the option or the value at fault.
proc kavloview::parseArgs {argv} {
    variable scenes
    set opts [dict create snapshot "" width 800 height 600 frames 60 scene logo files {}]
    for {set i 0} {$i < [llength $argv]} {incr i} {
        set a [lindex $argv $i]
        switch -glob -- $a {
            --snapshot - --size - --frames - --scene {
                if {$i + 1 >= [llength $argv]} {
                    error "option $a needs a value"
                }
                set v [lindex $argv [incr i]]
                switch -- $a {
                    --snapshot {
                        if {$v eq ""} { error "option --snapshot needs a file name" }
                        dict set opts snapshot $v
                    }
                    --size {
                        if {![regexp {^([0-9]+)x([0-9]+)$} $v -> w h]
                                || $w < 1 || $h < 1 || $w > 8192 || $h > 8192} {
                            error "option --size: \"$v\" is not WIDTHxHEIGHT with sides from 1 to 8192"
                        }
                        dict set opts width [scan $w %d]
                        dict set opts height [scan $h %d]
                    }
                    --frames {
                        if {![string is digit -strict $v] || [string length $v] > 7} {
                            error "option --frames: \"$v\" is not a count from 0 to 9999999"
                        }
                        dict set opts frames [scan $v %d]
                    }
                    --scene {
                        if {$v ni $scenes} {
                            error "option --scene: \"$v\" is none of [join $scenes {, }]"
                        }
                        dict set opts scene $v
                    }
                }
            }
            -- {
                dict lappend opts files {*}[lrange $argv [incr i] end]
                break
            }
            --help - -h {
                dict set opts help 1
            }
            -* {
                error "unknown option \"$a\"; options are --snapshot, --size, --frames, --scene and --help"
            }
            default {
                dict lappend opts files $a
            }
        }
    }
    foreach f [dict get $opts files] {
        modelType $f
    }
    return $opts
}

# The reader that a model file needs, by extension (any case); refuses other files by name.
proc kavloview::modelType {file} {
    variable modelTypes
    set ext [string tolower [file extension $file]]
    if {![dict exists $modelTypes $ext]} {
        error "\"$file\" is not a model file: kavloview reads .obj, .sab and .pof"
    }
    dict get $modelTypes $ext
}

# ---- view modes ----

# The shading is one of flat, smooth and wireframe; material and texture are switched on and
# off beside it. Returns the glm mode flags to draw a model with, given what the model has.
proc kavloview::drawFlags {shading material texture hasMaterials hasTexcoords} {
    set f [expr {$shading eq "flat" ? $::GLM_FLAT : $::GLM_SMOOTH}]
    if {$material && $hasMaterials} { set f [expr {$f | $::GLM_MATERIAL}] }
    if {$texture && $hasTexcoords} { set f [expr {$f | $::GLM_TEXTURE}] }
    return $f
}

# ---- camera ----

# The camera: a rotation quaternion (x y z w), a pan offset and a distance from the origin. The
# gallery scenes are set up to be seen straight on; a model starts turned a little, so that a
# box shows three of its sides, at the distance where its bounding sphere fills the view.
proc kavloview::resetCamera {} {
    variable state
    set state(pan) {0.0 0.0}
    if {[showingModels]} {
        set state(quat) [quatCompose [quatAxis 0 1 0 -30] [quatAxis 1 0 0 20]]
        set radius [dict get [lindex $state(infos) $state(current)] radius]
        set state(distance) [fitDistance $radius $state(width) $state(height)]
    } else {
        set state(quat) {0.0 0.0 0.0 1.0}
        set state(distance) 3.0
    }
}

# The unit quaternion of a turn by the given degrees about an axis.
proc kavloview::quatAxis {x y z degrees} {
    set n [expr {sqrt($x*$x + $y*$y + $z*$z)}]
    set h [expr {$degrees * acos(-1) / 360.0}]
    set s [expr {sin($h) / $n}]
    list [expr {$x*$s}] [expr {$y*$s}] [expr {$z*$s}] [expr {cos($h)}]
}

# The distance at which a sphere of the given radius just fits the narrower side of the view
# (vertical field of view 40 degrees), with a small margin.
proc kavloview::fitDistance {radius width height} {
    set half [expr {20 * acos(-1) / 180}]
    set aspect [expr {double($width) / max(1, $height)}]
    if {$aspect < 1} { set half [expr {atan(tan($half) * $aspect)}] }
    expr {min(50.0, max(0.6, 1.08 * $radius / sin($half)))}
}

# Quaternion product: the rotation q1 followed by q2, normalised.
proc kavloview::quatCompose {q1 q2} {
    lassign $q1 x1 y1 z1 w1
    lassign $q2 x2 y2 z2 w2
    set x [expr {$w2*$x1 + $x2*$w1 + $y2*$z1 - $z2*$y1}]
    set y [expr {$w2*$y1 + $y2*$w1 + $z2*$x1 - $x2*$z1}]
    set z [expr {$w2*$z1 + $z2*$w1 + $x2*$y1 - $y2*$x1}]
    set w [expr {$w2*$w1 - $x2*$x1 - $y2*$y1 - $z2*$z1}]
    set n [expr {sqrt($x*$x + $y*$y + $z*$z + $w*$w)}]
    if {$n == 0} { return {0.0 0.0 0.0 1.0} }
    list [expr {$x/$n}] [expr {$y/$n}] [expr {$z/$n}] [expr {$w/$n}]
}

# Column-major rotation matrix of a unit quaternion, for glMultMatrixf.
proc kavloview::quatMatrix {q} {
    lassign $q x y z w
    list [expr {1 - 2*($y*$y + $z*$z)}] [expr {2*($x*$y + $z*$w)}] [expr {2*($x*$z - $y*$w)}] 0.0 \
         [expr {2*($x*$y - $z*$w)}] [expr {1 - 2*($x*$x + $z*$z)}] [expr {2*($y*$z + $x*$w)}] 0.0 \
         [expr {2*($x*$z + $y*$w)}] [expr {2*($y*$z - $x*$w)}] [expr {1 - 2*($x*$x + $y*$y)}] 0.0 \
         0.0 0.0 0.0 1.0
}

# Wheel steps zoom by 10% each, within limits that keep the model in front of the camera.
proc kavloview::zoom {steps} {
    variable state
    set d [expr {$state(distance) * pow(1.1, -$steps)}]
    set state(distance) [expr {min(50.0, max(0.6, $d))}]
}

# A pan by a pointer motion of dx, dy pixels in a window of the given height moves the scene
# with the pointer at the depth of the origin.
proc kavloview::pan {dx dy height} {
    variable state
    set k [expr {2.0 * $state(distance) * tan(20 * acos(-1) / 180) / max(1, $height)}]
    lassign $state(pan) px py
    set state(pan) [list [expr {$px + $dx * $k}] [expr {$py - $dy * $k}]]
}

# ---- mouse ----

proc kavloview::press {x y} {
    variable state
    kavloArcBallClick $state(arcball) $x $y
    set state(dragBase) $state(quat)
}

proc kavloview::drag {x y} {
    variable state
    if {![info exists state(dragBase)]} return
    kavloArcBallDrag $state(arcball) $x $y $state(dragQuat)
    lassign [floats $state(dragQuat) 4] x y z w
    # The arcball's axis is the end vector times the start vector, the turn from the pointer
    # back to the click; the scene follows the pointer by the opposite turn. A drag back onto
    # the clicked point gives the zero quaternion: no rotation.
    set dq [list [expr {-$x}] [expr {-$y}] [expr {-$z}] $w]
    if {$x == 0 && $y == 0 && $z == 0 && $w == 0} { set dq {0.0 0.0 0.0 1.0} }
    set state(quat) [quatCompose $state(dragBase) $dq]
    redraw
}

proc kavloview::release {} {
    variable state
    unset -nocomplain state(dragBase)
}

proc kavloview::panStart {x y} {
    variable state
    set state(panFrom) [list $x $y]
}

proc kavloview::panDrag {x y} {
    variable state
    if {![info exists state(panFrom)]} return
    lassign $state(panFrom) x0 y0
    pan [expr {$x - $x0}] [expr {$y - $y0}] [$state(widget) height]
    set state(panFrom) [list $x $y]
    redraw
}

# The first n floats of a typed vector.
proc kavloview::floats {v n} {
    set r {}
    for {set i 0} {$i < $n} {incr i} { lappend r [GLfloat_getitem $v $i] }
    return $r
}

# ---- content ----

# A fractal photo of the given size, made once per name. The texture shows a small copy of the
# set among its filaments; the terrain's photo is the whole set, whose smooth bands make its
# slopes and whose inside makes a plateau.
proc kavloview::fractalPhoto {name size} {
    if {$name ni [image names]} {
        image create photo $name
        switch -- $name {
            kavloview_texture {
                kavloUtilFractalToPhoto $name Smooth $size $size -0.16 1.035 0.06 300 0.04 \
                    250 245 220  40 30 110  255 200 70
            }
            default {
                kavloUtilFractalToPhoto $name Smooth $size $size -0.6 0.0 3.2 64 0.12 \
                    255 250 240  20 60 30  200 170 110
            }
        }
    }
    return $name
}

# A mipmapped RGB texture from a photo; returns the texture name.
proc kavloview::photoTexture {photo} {
    set w [image width $photo]
    set h [image height $photo]
    set pixels [new_GLubyte [expr {$w * $h * 3}]]
    kavloPhotoToVector $photo $pixels 3 1.0 0.0
    set names [new_GLuint 1]
    glGenTextures 1 $names
    set tex [GLuint_getitem $names 0]
    delete_GLuint $names
    glBindTexture GL_TEXTURE_2D $tex
    glPixelStorei GL_UNPACK_ALIGNMENT 1
    glTexParameteri GL_TEXTURE_2D GL_TEXTURE_MIN_FILTER $::GL_LINEAR_MIPMAP_LINEAR
    glTexParameteri GL_TEXTURE_2D GL_TEXTURE_MAG_FILTER $::GL_LINEAR
    gluBuild2DMipmaps GL_TEXTURE_2D $::GL_RGB $w $h GL_RGB GL_UNSIGNED_BYTE $pixels
    delete_GLubyte $pixels
    return $tex
}

# The terrain: heightmap vertex and texture-coordinate arrays from a fractal photo, and vertex
# normals averaged over the triangles that meet at each grid point, so that it can be lit.
proc kavloview::makeTerrain {} {
    variable state
    set size 128
    set res 2
    set photo [fractalPhoto kavloview_terrain $size]
    set n [expr {$size / $res}]
    set cells [expr {$n * $n}]
    set verts [new_GLfloat [expr {$cells * 18}]]
    set state(terrainVerts) $verts
    set state(terrainTex) [new_GLfloat [expr {$cells * 12}]]
    set state(terrainNormals) [new_GLfloat [expr {$cells * 18}]]
    set state(terrainCount) [expr {$cells * 6}]
    kavloDemoUtilPhoto2Heightmap $photo $verts $state(terrainTex) 0.08 $res
    # Grid point (i, j) sums the normals of the triangles around it; coordinates wrap as the
    # heightmap's samples do, so the last row and column share the first ones' normals.
    set grid [new_GLfloat [expr {$n * $n * 3}]]
    set tn [new_GLfloat 3]
    # The corners of a cell's six vertices, in grid steps.
    set corners {{0 0} {1 0} {1 1} {0 0} {0 1} {1 1}}
    set k 0
    for {set j 0} {$j < $n} {incr j} {
        for {set i 0} {$i < $n} {incr i} {
            foreach tri {0 3} {
                set a [GLfloat_ind $verts [expr {$k + $tri * 3}]]
                set b [GLfloat_ind $verts [expr {$k + $tri * 3 + 3}]]
                set c [GLfloat_ind $verts [expr {$k + $tri * 3 + 6}]]
                # The heightmap's triangles turn clockwise seen from above.
                if {$tri == 0} {
                    kavloVec3fPlaneNormal $a $c $b $tn
                } else {
                    kavloVec3fPlaneNormal $a $b $c $tn
                }
                foreach v {0 1 2} {
                    lassign [lindex $corners [expr {$tri + $v}]] di dj
                    set g [GLfloat_ind $grid [expr {((($j + $dj) % $n) * $n + ($i + $di) % $n) * 3}]]
                    kavloVec3fAdd $g $tn $g
                }
            }
            incr k 18
        }
    }
    for {set g 0} {$g < $n * $n} {incr g} { kavloVec3fNormalize [GLfloat_ind $grid [expr {$g * 3}]] }
    set k 0
    for {set j 0} {$j < $n} {incr j} {
        for {set i 0} {$i < $n} {incr i} {
            foreach corner $corners {
                lassign $corner di dj
                kavloVec3fCopy [GLfloat_ind $grid [expr {((($j + $dj) % $n) * $n + ($i + $di) % $n) * 3}]] \
                    [GLfloat_ind $state(terrainNormals) $k]
                incr k 3
            }
        }
    }
    delete_GLfloat $grid
    delete_GLfloat $tn
}

# Everything that needs the GL context: lights, textures, the logo tables.
proc kavloview::initGL {w} {
    variable state
    glEnable GL_DEPTH_TEST
    glEnable GL_NORMALIZE
    glLightModelfv GL_LIGHT_MODEL_AMBIENT {0.25 0.25 0.25 1}
    glLightfv GL_LIGHT0 GL_DIFFUSE {0.85 0.85 0.85 1}
    glLightfv GL_LIGHT0 GL_SPECULAR {0.5 0.5 0.5 1}
    glLightfv GL_LIGHT0 GL_AMBIENT {0.1 0.1 0.1 1}
    glTexEnvi GL_TEXTURE_ENV GL_TEXTURE_ENV_MODE $::GL_MODULATE
    set state(texture) [photoTexture [fractalPhoto kavloview_texture 256]]
    set state(terrainTexture) [photoTexture [fractalPhoto kavloview_terrain 128]]
    kavloOglLogoDefine
    kavloOglLogoRandomize
    makeTerrain
    set state(glReady) 1
}

# ---- drawing ----

proc kavloview::reshape {w width height} {
    variable state
    set state(width) $width
    set state(height) $height
    glViewport 0 0 $width $height
    kavloSetArcBallBounds $state(arcball) $width $height
}

proc kavloview::display {w} {
    variable state
    set t0 [clock microseconds]
    if {!$state(glReady)} { initGL $w }
    set width [$w width]
    set height [$w height]
    glClearColor 0.11 0.12 0.15 1
    glClear {GL_COLOR_BUFFER_BIT GL_DEPTH_BUFFER_BIT}
    glMatrixMode GL_PROJECTION
    glLoadIdentity
    gluPerspective 40 [expr {double($width) / max(1, $height)}] [expr {$state(distance) / 50.0}] \
        [expr {$state(distance) * 4.0 + 10}]
    glMatrixMode GL_MODELVIEW
    glLoadIdentity
    # The light stays with the camera: placed before the view transform.
    glLightfv GL_LIGHT0 GL_POSITION {0.4 0.6 1.0 0.0}
    lassign $state(pan) px py
    glTranslatef $px $py [expr {-$state(distance)}]
    glMultMatrixf [quatMatrix $state(quat)]
    if {$state(shading) eq "wireframe"} {
        glPolygonMode GL_FRONT_AND_BACK GL_LINE
    } else {
        glPolygonMode GL_FRONT_AND_BACK GL_FILL
    }
    glShadeModel [expr {$state(shading) eq "flat" ? "GL_FLAT" : "GL_SMOOTH"}]
    if {[showingModels]} {
        drawModel
    } else {
        drawScene $state(scene)
    }
    if {$state(capture) ne ""} { capture $w }
    $w swapbuffers
    lappend state(frameTimes) [expr {[clock microseconds] - $t0}]
    set state(frameTimes) [lrange $state(frameTimes) end-19 end]
    showStatus
}

proc kavloview::textureOn {on {tex ""}} {
    variable state
    if {$on} {
        glEnable GL_TEXTURE_2D
        glBindTexture GL_TEXTURE_2D [expr {$tex eq "" ? $state(texture) : $tex}]
    } else {
        glDisable GL_TEXTURE_2D
    }
}

proc kavloview::drawScene {scene} {
    variable state
    set t $state(time)
    glEnable GL_LIGHTING
    glEnable GL_LIGHT0
    # The scenes' surfaces are closed or seen from one side (the terrain's triangles turn
    # both ways), so only front faces are lit.
    glLightModeli GL_LIGHT_MODEL_TWO_SIDE 0
    glMaterialfv GL_FRONT_AND_BACK GL_SPECULAR {0.3 0.3 0.3 1}
    glMaterialf GL_FRONT_AND_BACK GL_SHININESS 30
    switch -- $scene {
        logo {
            textureOn 0
            glDisable GL_COLOR_MATERIAL
            # The scattered parts fly together in two seconds and then stay.
            set progress [expr {max(0.0, 1.0 - $t / 2.0)}]
            glPushMatrix
            glRotatef [expr {10.0 * sin($t * 0.8)}] 0 1 0
            # The assembled logo spans about x -21 to 23 and y -2 to 20 in its own units.
            glScalef 0.052 0.052 0.052
            glTranslatef -0.6 -9.3 0
            kavloOglLogoDraw $progress
            glPopMatrix
            glDisable GL_CULL_FACE
        }
        shapes {
            textureOn $state(textureMode)
            glEnable GL_COLOR_MATERIAL
            glColorMaterial GL_FRONT_AND_BACK GL_AMBIENT_AND_DIFFUSE
            set a [expr {$t * 40.0}]
            glColor3f 1 1 1
            glPushMatrix
            glTranslatef -0.9 0 0
            glRotatef 25 1 0 0
            glRotatef [expr {$a + 30}] 0 1 0
            kavloCube 0 0 0 0.56
            glPopMatrix
            glPushMatrix
            glRotatef 20 1 0 0
            glRotatef [expr {-$a}] 0 1 0
            kavloSphere 0 0 0 0.4 32
            glPopMatrix
            # The helix has no texture coordinates of its own: they follow its object space.
            glTexGeni GL_S GL_TEXTURE_GEN_MODE $::GL_OBJECT_LINEAR
            glTexGeni GL_T GL_TEXTURE_GEN_MODE $::GL_OBJECT_LINEAR
            glTexGenfv GL_S GL_OBJECT_PLANE {1.5 0 0 0.5}
            glTexGenfv GL_T GL_OBJECT_PLANE {0 0 1.0 0.5}
            glEnable GL_TEXTURE_GEN_S
            glEnable GL_TEXTURE_GEN_T
            glPushMatrix
            glTranslatef 0.95 0 0
            glRotatef -90 1 0 0
            glRotatef $a 0 0 1
            kavloHelix 0 0 0.05 0.085 2
            glPopMatrix
            glDisable GL_TEXTURE_GEN_S
            glDisable GL_TEXTURE_GEN_T
            glDisable GL_COLOR_MATERIAL
        }
        terrain {
            textureOn $state(textureMode) $state(terrainTexture)
            glEnable GL_COLOR_MATERIAL
            glColorMaterial GL_FRONT_AND_BACK GL_AMBIENT_AND_DIFFUSE
            glColor3f 1 1 1
            glPushMatrix
            glTranslatef 0 -0.18 0
            glRotatef 30 1 0 0
            glRotatef [expr {$t * 15.0 + 20}] 0 1 0
            glScalef 0.015 0.015 0.015
            glEnableClientState GL_VERTEX_ARRAY
            glEnableClientState GL_NORMAL_ARRAY
            glEnableClientState GL_TEXTURE_COORD_ARRAY
            glVertexPointer 3 GL_FLOAT 0 $state(terrainVerts)
            glNormalPointer GL_FLOAT 0 $state(terrainNormals)
            glTexCoordPointer 2 GL_FLOAT 0 $state(terrainTex)
            glDrawArrays GL_TRIANGLES 0 $state(terrainCount)
            glDisableClientState GL_VERTEX_ARRAY
            glDisableClientState GL_NORMAL_ARRAY
            glDisableClientState GL_TEXTURE_COORD_ARRAY
            glPopMatrix
            glDisable GL_COLOR_MATERIAL
        }
    }
    textureOn 0
}

# Draws the current model through its display list, made once per model and compiled again
# when the mode changes.
proc kavloview::drawModel {} {
    variable state
    set m [lindex $state(models) $state(current)]
    # Texture mode on a model without coordinates gives it sphere-mapped ones.
    if {$state(textureMode) && ![glmHaveTexCoords $m]} { glmSpheremapTexture $m }
    set flags [drawFlags $state(shading) $state(materialMode) $state(textureMode) \
        [glmHaveMaterials $m] [glmHaveTexCoords $m]]
    if {![info exists state(list,$m)] || [lindex $state(list,$m) 0] != $flags} {
        if {[info exists state(list,$m)]} { glDeleteLists [lindex $state(list,$m) 1] 1 }
        set state(list,$m) [list $flags [glmList $m $flags]]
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
    textureOn [expr {($flags & $::GLM_TEXTURE) != 0}]
    glCallList [lindex $state(list,$m) 1]
    textureOn 0
    glDisable GL_COLOR_MATERIAL
}

# Reads the back buffer, before the swap, into the snapshot photo.
proc kavloview::capture {w} {
    variable state
    set width [$w width]
    set height [$w height]
    set pixels [new_GLubyte [expr {$width * $height * 3}]]
    glFinish
    glPixelStorei GL_PACK_ALIGNMENT 1
    glReadBuffer GL_BACK
    glReadPixels 0 0 $width $height GL_RGB GL_UNSIGNED_BYTE $pixels
    image create photo kavloview_snapshot
    set status [kavloVectorToPhoto $pixels kavloview_snapshot $width $height 3]
    delete_GLubyte $pixels
    if {$status != 0} { error "could not make the snapshot image" }
    set state(capture) ""
}

# ---- models ----

# Reads, unitizes and completes a model; returns {handle info} or raises the reader's message.
proc kavloview::loadModel {file} {
    set type [modelType $file]
    set t0 [clock microseconds]
    switch -- $type {
        obj { set m [glmReadOBJ $file] }
        sab { set m [glmReadSAB $file] }
        pof { set m [glmReadPOF $file] }
    }
    # The SAB and POF readers report on standard error and give the null handle.
    if {$m eq "NULL" || $m eq ""} {
        error "cannot read \"$file\" as a [string toupper $type] model"
    }
    glmUnitize $m
    if {![glmHaveFacetNormals $m]} { glmFacetNormals $m }
    if {![glmHaveVertexNormals $m]} { glmVertexNormals $m 90.0 }
    # Unitized, the model is centred: half its box's diagonal bounds it.
    set d [new_GLfloat 3]
    glmDimensions $m $d
    lassign [floats $d 3] dx dy dz
    delete_GLfloat $d
    set ms [expr {([clock microseconds] - $t0) / 1000.0}]
    set info [dict create file [file tail $file] path $file ms $ms \
        vertices [GLMmodel_numvertices_get $m] triangles [GLMmodel_numtriangles_get $m] \
        groups [GLMmodel_numgroups_get $m] materials [GLMmodel_nummaterials_get $m] \
        radius [expr {max(0.05, 0.5 * sqrt($dx*$dx + $dy*$dy + $dz*$dz))}]]
    list $m $info
}

# Opens files into the model list; a failure shows the reader's message and keeps the rest.
proc kavloview::openFiles {files {report showError}} {
    variable state
    set opened 0
    foreach f $files {
        busy 1 "reading [file tail $f] ..."
        set code [catch {loadModel $f} result]
        busy 0
        if {$code} {
            $report $result
            continue
        }
        lassign $result m info
        lappend state(models) $m
        lappend state(infos) $info
        if {!$opened} {
            set state(current) [expr {[llength $state(models)] - 1}]
            setShowing 0
        }
        incr opened
    }
    redraw
    return $opened
}

proc kavloview::showError {msg} {
    variable state
    if {$state(snapshot) ne ""} { error $msg }
    tk_messageBox -parent . -icon error -title kavloview -message $msg
}

proc kavloview::busy {on {what ""}} {
    variable state
    if {$state(snapshot) ne ""} return
    set cursor [expr {$on ? "watch" : ""}]
    . configure -cursor $cursor
    $state(widget) configure -cursor $cursor
    set state(busy) $on
    if {$on} {
        # Redraws that were waiting run now and leave the status line to the reading.
        update idletasks
        set state(status) $what
        update idletasks
    }
}

proc kavloview::showStatus {} {
    variable state
    if {$state(snapshot) ne "" || $state(busy)} return
    set fps ""
    if {[llength $state(frameTimes)]} {
        set us [expr {[tcl::mathop::+ {*}$state(frameTimes)] / double([llength $state(frameTimes)])}]
        set fps [format "%.0f fps" [expr {1e6 / max(1.0, $us)}]]
    }
    if {[showingModels]} {
        set i [lindex $state(infos) $state(current)]
        set n [llength $state(models)]
        set state(status) [format "%s (%d/%d) | %d vertices, %d triangles, %d groups, %d materials | read in %.0f ms | %s" \
            [dict get $i file] [expr {$state(current) + 1}] $n [dict get $i vertices] \
            [dict get $i triangles] [dict get $i groups] [dict get $i materials] [dict get $i ms] $fps]
    } else {
        set state(status) "gallery: $state(scene) | $fps"
    }
}

# ---- commands of the menu and the keys ----

proc kavloview::redraw {} {
    variable state
    if {[info exists state(widget)] && [winfo exists $state(widget)]} {
        $state(widget) postredisplay
    }
}

proc kavloview::setShading {s} {
    variable state
    set state(shading) $s
    redraw
}

proc kavloview::toggle {what} {
    variable state
    set state($what) [expr {!$state($what)}]
    redraw
}

# n and p step through the open models and then the gallery scenes, round again.
proc kavloview::next {delta} {
    variable state
    variable scenes
    set items {}
    for {set i 0} {$i < [llength $state(models)]} {incr i} { lappend items [list model $i] }
    foreach s $scenes { lappend items [list scene $s] }
    set here [expr {[showingModels] ? [list model $state(current)] : [list scene $state(scene)]}]
    lassign [lindex $items [expr {([lsearch -exact $items $here] + $delta) % [llength $items]}]] kind which
    if {$kind eq "model"} {
        set state(current) $which
        if {$state(gallery)} { setShowing 0 } else { resetCamera }
        redraw
    } else {
        showGallery $which
    }
}

# Switches between the models and the gallery. Each keeps its own texture switch (the gallery's
# shapes are textured, models show their materials) and starts with its own view.
proc kavloview::setShowing {gallery} {
    variable state
    set state(textureOf,[expr {[showingModels] ? "models" : "gallery"}]) $state(textureMode)
    set state(gallery) $gallery
    set state(textureMode) $state(textureOf,[expr {[showingModels] ? "models" : "gallery"}])
    resetCamera
}

# A scene starts again from its beginning; the logo's parts are scattered anew each time.
proc kavloview::showScene {scene} {
    variable state
    set state(scene) $scene
    set state(time) 0.0
    if {$scene eq "logo"} { kavloOglLogoRandomize }
    redraw
}

proc kavloview::openDialog {} {
    set files [tk_getOpenFile -multiple 1 -title "Open model" -filetypes {
        {{Models} {.obj .OBJ .sab .SAB .pof .POF}} {{All files} *}}]
    if {[llength $files]} { openFiles $files }
}

# Animation: the gallery scenes move with time; models stay still until the user moves them.
proc kavloview::tick {} {
    variable state
    variable step
    set now [clock milliseconds]
    if {![showingModels]} {
        set state(time) [expr {$state(time) + ($now - $state(lastTick)) / 1000.0}]
        redraw
    }
    set state(lastTick) $now
    set state(timer) [after [expr {int($step * 1000)}] kavloview::tick]
}

# ---- windows ----

proc kavloview::buildUI {width height interactive} {
    variable state
    variable scenes
    wm title . kavloview
    set w .gl
    set state(widget) $w
    plio $w -width $width -height $height -double true -depth true \
        -displayproc kavloview::display -reshapeproc kavloview::reshape
    if {!$interactive} {
        pack $w
        return $w
    }
    menu .menu
    . configure -menu .menu
    menu .menu.file -tearoff 0
    .menu add cascade -label File -underline 0 -menu .menu.file
    .menu.file add command -label "Open..." -accelerator o -command kavloview::openDialog
    .menu.file add command -label "Next" -accelerator n -command {kavloview::next 1}
    .menu.file add command -label "Previous" -accelerator p -command {kavloview::next -1}
    .menu.file add separator
    .menu.file add command -label Quit -accelerator q -command kavloview::quit
    menu .menu.view -tearoff 0
    .menu add cascade -label View -underline 0 -menu .menu.view
    foreach {label value key} {Flat flat f Smooth smooth s Wireframe wireframe w} {
        .menu.view add radiobutton -label $label -accelerator $key -value $value \
            -variable kavloview::state(shading) -command kavloview::redraw
    }
    .menu.view add separator
    .menu.view add checkbutton -label Material -accelerator m \
        -variable kavloview::state(materialMode) -command kavloview::redraw
    .menu.view add checkbutton -label Texture -accelerator t \
        -variable kavloview::state(textureMode) -command kavloview::redraw
    .menu.view add separator
    .menu.view add command -label "Reset view" -accelerator r -command {kavloview::resetCamera; kavloview::redraw}
    menu .menu.gallery -tearoff 0
    .menu add cascade -label Gallery -underline 0 -menu .menu.gallery
    set k 1
    foreach s $scenes {
        .menu.gallery add command -label [string totitle $s] -accelerator $k \
            -command [list kavloview::showGallery $s]
        incr k
    }
    label .status -textvariable kavloview::state(status) -anchor w -relief sunken -padx 4
    pack .status -side bottom -fill x
    pack $w -fill both -expand true
    bind $w <ButtonPress-1> {kavloview::press %x %y}
    bind $w <B1-Motion> {kavloview::drag %x %y}
    bind $w <ButtonRelease-1> kavloview::release
    bind $w <ButtonPress-2> {kavloview::panStart %x %y}
    bind $w <B2-Motion> {kavloview::panDrag %x %y}
    bind $w <Button-4> {kavloview::zoom 1; kavloview::redraw}
    bind $w <Button-5> {kavloview::zoom -1; kavloview::redraw}
    bind $w <MouseWheel> {kavloview::zoom [expr {%D > 0 ? 1 : -1}]; kavloview::redraw}
    foreach {key cmd} {
        f {kavloview::setShading flat} s {kavloview::setShading smooth}
        w {kavloview::setShading wireframe} m {kavloview::toggle materialMode}
        t {kavloview::toggle textureMode} r {kavloview::resetCamera; kavloview::redraw}
        n {kavloview::next 1} p {kavloview::next -1} o kavloview::openDialog
        q kavloview::quit Escape kavloview::quit
        1 {kavloview::showGallery logo} 2 {kavloview::showGallery shapes} 3 {kavloview::showGallery terrain}
    } {
        bind . <Key-$key> $cmd
    }
    wm protocol . WM_DELETE_WINDOW kavloview::quit
    focus $w
    return $w
}

# Leaves the models (they stay open: n and p come back to them) for a gallery scene.
proc kavloview::showGallery {scene} {
    variable state
    if {!$state(gallery)} { setShowing 1 }
    showScene $scene
}

proc kavloview::showingModels {} {
    variable state
    expr {!$state(gallery) && [llength $state(models)] > 0}
}

proc kavloview::quit {} {
    variable state
    set state(done) 1
}

# What the viewer allocated goes back: models, vectors and the arcball (textures, lists and
# photos go with their context and interpreter).
proc kavloview::releaseAll {} {
    variable state
    if {[info exists state(models)]} {
        foreach m $state(models) { glmDeleteModel $m }
        set state(models) {}
    }
    foreach k {terrainVerts terrainTex terrainNormals dragQuat} {
        if {[info exists state($k)]} { delete_GLfloat $state($k) }
        unset -nocomplain state($k)
    }
    if {[info exists state(arcball)]} { kavloDeleteArcBall $state(arcball) }
    unset -nocomplain state(arcball)
}

proc kavloview::initState {opts} {
    variable state
    releaseAll
    array unset state
    array set state {
        models {} infos {} current 0 gallery 1 shading smooth materialMode 1 textureMode 1
        textureOf,gallery 1 textureOf,models 0
        time 0.0 glReady 0 capture "" frameTimes {} status "" snapshot "" busy 0
    }
    set state(scene) [dict get $opts scene]
    set state(snapshot) [dict get $opts snapshot]
    set state(width) [dict get $opts width]
    set state(height) [dict get $opts height]
    set state(arcball) [kavloNewArcBall $state(width) $state(height)]
    set state(dragQuat) [new_GLfloat 4]
    resetCamera
}

# ---- snapshots ----

# Checks before any work that the snapshot can be written where it is asked for.
proc kavloview::checkOutput {path} {
    set dir [file dirname [file normalize $path]]
    if {![file isdirectory $dir]} {
        error "option --snapshot: folder \"[file dirname $path]\" does not exist"
    }
    if {![file writable $dir] || ([file exists $path] && ![file writable $path])} {
        error "option --snapshot: cannot write \"$path\""
    }
    if {[file isdirectory $path]} {
        error "option --snapshot: \"$path\" is a folder"
    }
}

# Renders frames fixed steps apart and writes the last one: the same command, the same pixels.
proc kavloview::snapshot {opts} {
    variable state
    variable step
    set w $state(widget)
    set frames [dict get $opts frames]
    for {set i 0} {$i <= $frames} {incr i} {
        set state(time) [expr {$i * $step}]
        if {$i == $frames} { set state(capture) 1 }
        $w render
        if {[info exists state(failure)]} { error $state(failure) }
    }
    if {"kavloview_snapshot" ni [image names]} { error "no frame was drawn" }
    set out [dict get $opts snapshot]
    if {[catch {kavloview_snapshot write $out -format png} msg]} {
        file delete -force $out
        error "option --snapshot: cannot write \"$out\": $msg"
    }
}

# A virtual X server for snapshots on a machine without a display; returns its process id.
# It ends by itself when its last client, this process, closes its connection at exit, so
# that Tk never loses its display while it still holds it.
proc kavloview::startXvfb {} {
    if {[auto_execok Xvfb] eq ""} {
        error "no display, and Xvfb is not installed to make one"
    }
    set fdFile [file join [tmpDir] kavloview-xvfb-[pid]-[clock microseconds]]
    set pid [exec Xvfb -displayfd 1 -terminate -screen 0 1920x1200x24 +extension GLX \
        -nolisten tcp >$fdFile 2>/dev/null &]
    # The server writes its display number once it is ready.
    set n ""
    for {set i 0} {$i < 400 && $n eq ""} {incr i} {
        after 25
        if {[catch {open $fdFile} f] == 0} {
            set n [string trim [read $f]]
            close $f
        }
        if {$n eq "" && [catch {exec kill -0 $pid}]} break
    }
    file delete $fdFile
    if {![string is digit -strict $n]} {
        catch {exec kill $pid}
        error "the virtual X server did not start"
    }
    set ::env(DISPLAY) :$n
    return $pid
}

proc kavloview::tmpDir {} {
    foreach d [list [expr {[info exists ::env(TMPDIR)] ? $::env(TMPDIR) : ""}] /tmp .] {
        if {$d ne "" && [file isdirectory $d] && [file writable $d]} { return $d }
    }
    return .
}

# A server that never had Tk as a client would wait forever: it is ended here.
proc kavloview::stopXvfb {pid} {
    if {$pid eq ""} return
    if {[catch {package present Tk}]} { catch {exec kill $pid} }
}

# ---- main ----

proc kavloview::fail {msg} {
    puts stderr "kavloview: $msg"
    catch releaseAll
    exit 1
}

proc kavloview::usage {} {
    return {usage: kavloview ?options? ?file ...?
  file            an OBJ (with its MTL), SAB or POF model; several files open as a list
                  (n and p switch); without files, the gallery of built-in scenes
  --snapshot PNG  render without interaction, write the GL frame to PNG and exit
  --size WxH      size of the GL frame (default 800x600)
  --frames N      animation steps of 1/30 s before the snapshot (default 60)
  --scene NAME    the gallery scene to start with: logo, shapes or terrain
  --help          this text
keys: f s w flat, smooth, wireframe; m t materials, texture; r reset the view;
  n p next, previous; 1 2 3 the scenes; o open; q quit
mouse: button 1 turns, button 2 pans, the wheel zooms}
}

proc kavloview::main {argv} {
    variable state
    if {[catch {parseArgs $argv} opts]} { fail "$opts\n(kavloview --help lists the options)" }
    if {[dict exists $opts help]} {
        puts [usage]
        exit 0
    }
    set snap [dict get $opts snapshot]
    set xvfb ""
    if {$snap ne ""} {
        if {[catch {checkOutput $snap} msg]} { fail $msg }
        if {![info exists ::env(DISPLAY)] || $::env(DISPLAY) eq ""} {
            if {[catch {startXvfb} xvfb]} { fail $xvfb }
        }
    }
    set code [catch {run $opts} msg]
    stopXvfb $xvfb
    if {$code} { fail $msg }
    releaseAll
    exit 0
}

# Errors of the widget's scripts arrive here: a snapshot fails with them, the interactive
# viewer shows them in the status line and goes on.
proc kavloview::backgroundError {msg opts} {
    variable state
    if {$state(snapshot) ne ""} {
        if {![info exists state(failure)]} { set state(failure) $msg }
        return
    }
    puts stderr "kavloview: $msg"
    set state(status) "error: $msg"
}

proc kavloview::run {opts} {
    variable state
    package require Tk
    foreach p {kavloutil kavlodemoutil kavloplio kavlogl} { package require $p }
    initState $opts
    interp bgerror {} kavloview::backgroundError
    set interactive [expr {[dict get $opts snapshot] eq ""}]
    if {!$interactive} { wm overrideredirect . 1 }
    buildUI [dict get $opts width] [dict get $opts height] $interactive
    update
    set files [dict get $opts files]
    if {$interactive} {
        if {[llength $files]} { after idle [list kavloview::openFiles $files] }
        set state(lastTick) [clock milliseconds]
        tick
        vwait kavloview::state(done)
        return
    }
    foreach f $files {
        lassign [loadModel $f] m info
        lappend state(models) $m
        lappend state(infos) $info
    }
    if {[llength $files]} { setShowing 0 }
    snapshot $opts
}
