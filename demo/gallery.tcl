# kavloview's gallery: scenes made only from the kavlo packages, one procedure each. The list
# of scenes is the one that the keys, the menus, the options and the scripts read.

namespace eval kavloview::gallery {
    # Each scene: its name, a line about it, and its half width, as it moves, that the camera
    # fits into the window (the logo's swoosh reaches far to the left, and its sway brings
    # that side nearer).
    variable scenes {
        logo    {the animated logo, flying together from its scattered parts} 1.45
        shapes  {a cube, a sphere and a helix textured with a fractal image} 1.4
        terrain {a landscape the heightmap builder makes from a fractal photo} 1.45
    }
    variable state
    # The scenes' content is made the first time it is drawn: a snapshot of a model makes
    # none of it.
    array set state {scene logo time 0.0 logo 0 terrain 0 texture "" terrainTexture ""}
}

proc kavloview::gallery::names {} {
    variable scenes
    lmap {name about radius} $scenes { set name }
}

proc kavloview::gallery::about {scene} {
    variable scenes
    foreach {n a r} $scenes { if {$n eq $scene} { return $a } }
    error "no scene \"$scene\""
}

proc kavloview::gallery::radius {scene} {
    variable scenes
    foreach {n a r} $scenes { if {$n eq $scene} { return $r } }
    error "no scene \"$scene\""
}

proc kavloview::gallery::scene {} { variable state; return $state(scene) }
proc kavloview::gallery::elapsed {} { variable state; return $state(time) }

# A scene starts again from its beginning; the logo's parts are scattered anew each time.
proc kavloview::gallery::show {scene} {
    variable state
    if {$scene ni [names]} { error "no scene \"$scene\"" }
    set state(scene) $scene
    set state(time) 0.0
    if {$scene eq "logo" && $state(logo)} { kavloOglLogoRandomize }
}

proc kavloview::gallery::setTime {t} {
    variable state
    set state(time) $t
}

proc kavloview::gallery::advance {seconds} {
    variable state
    set state(time) [expr {$state(time) + $seconds}]
}

# ---- content that needs the GL context ----

# The fractal pictures' arguments by name. The texture shows a small copy of the set among its
# filaments; the terrain's picture is the whole set, whose smooth bands make its slopes and whose
# inside makes a plateau.
proc kavloview::gallery::fractalArgs {name} {
    dict get {
        kavloview_texture {-0.16 1.035 0.06 300 0.04  250 245 220  40 30 110  255 200 70}
        kavloview_terrain {-0.6 0.0 3.2 64 0.12  255 250 240  20 60 30  200 170 110}
    } $name
}

# The pictures are made by the viewer's helper, which needs no Tk, so that a snapshot without a
# display shows the same scenes; without the helper, by kavloutil into a Tk photo.
proc kavloview::gallery::native {} {
    variable state
    if {![::info exists state(native)]} {
        set state(native) [expr {![catch {package require kavloviewmesh}]}]
    }
    return $state(native)
}

# A fractal photo of the given size, made once per name.
proc kavloview::gallery::fractalPhoto {name size} {
    if {$name ni [image names]} {
        image create photo $name
        kavloUtilFractalToPhoto $name Smooth $size $size {*}[fractalArgs $name]
    }
    return $name
}

# The RGB bytes of a square fractal picture, rows from the bottom up as OpenGL takes them,
# made once per name.
proc kavloview::gallery::fractalPixels {name size} {
    variable state
    if {![::info exists state(pixels,$name)]} {
        if {[native]} {
            set state(pixels,$name) [kavloviewFractal $size $size {*}[fractalArgs $name]]
        } else {
            set n [expr {$size * $size * 3}]
            set v [new_GLubyte $n]
            kavloPhotoToVector [fractalPhoto $name $size] $v 3 1.0 0.0
            set bytes [binary format x$n]
            kavloVector2ByteArray $v $bytes $n 0 0
            delete_GLubyte $v
            set state(pixels,$name) $bytes
        }
    }
    return $state(pixels,$name)
}

# A mipmapped RGB texture from bytes of rows from the bottom up; returns the texture name.
proc kavloview::gallery::pixelTexture {bytes w h} {
    set n [expr {$w * $h * 3}]
    set pixels [new_GLubyte $n]
    kavloByteArray2Vector $bytes $pixels $n 0 0
    set tex [vectorTexture $pixels $w $h]
    delete_GLubyte $pixels
    return $tex
}

proc kavloview::gallery::vectorTexture {pixels w h} {
    set names [new_GLuint 1]
    glGenTextures 1 $names
    set tex [GLuint_getitem $names 0]
    delete_GLuint $names
    glBindTexture GL_TEXTURE_2D $tex
    glPixelStorei GL_UNPACK_ALIGNMENT 1
    glTexParameteri GL_TEXTURE_2D GL_TEXTURE_MIN_FILTER $::GL_LINEAR_MIPMAP_LINEAR
    glTexParameteri GL_TEXTURE_2D GL_TEXTURE_MAG_FILTER $::GL_LINEAR
    gluBuild2DMipmaps GL_TEXTURE_2D $::GL_RGB $w $h GL_RGB GL_UNSIGNED_BYTE $pixels
    return $tex
}

# A mipmapped RGB texture from a photo; returns the texture name.
proc kavloview::gallery::photoTexture {photo} {
    set w [image width $photo]
    set h [image height $photo]
    set pixels [new_GLubyte [expr {$w * $h * 3}]]
    kavloPhotoToVector $photo $pixels 3 1.0 0.0
    set tex [vectorTexture $pixels $w $h]
    delete_GLubyte $pixels
    return $tex
}

# The texture the shapes wear, which models without one of their own get too.
proc kavloview::gallery::texture {} {
    variable state
    if {$state(texture) eq ""} {
        set state(texture) [pixelTexture [fractalPixels kavloview_texture 256] 256 256]
    }
    return $state(texture)
}

# The terrain: heightmap vertex and texture-coordinate arrays from a fractal photo, and vertex
# normals averaged over the triangles that meet at each grid point, so that it can be lit.
proc kavloview::gallery::makeTerrain {} {
    variable state
    set size 128
    set res 2
    set n [expr {$size / $res}]
    set cells [expr {$n * $n}]
    set verts [new_GLfloat [expr {$cells * 18}]]
    set state(terrainVerts) $verts
    set state(terrainTex) [new_GLfloat [expr {$cells * 12}]]
    set state(terrainNormals) [new_GLfloat [expr {$cells * 18}]]
    set state(terrainCount) [expr {$cells * 6}]
    if {[native]} {
        # The heightmap reads its picture from the top row down, as a photo holds it.
        set bytes [fractalPixels kavloview_terrain $size]
        set row [expr {$size * 3}]
        set top ""
        for {set r [expr {$size - 1}]} {$r >= 0} {incr r -1} {
            append top [string range $bytes [expr {$r * $row}] [expr {($r + 1) * $row - 1}]]
        }
        lassign [kavloviewHeightmap $top $size $size 0.08 $res] positions texcoords
        kavloByteArray2Vector $positions $verts [string length $positions] 0 0
        kavloByteArray2Vector $texcoords $state(terrainTex) [string length $texcoords] 0 0
    } else {
        kavloDemoUtilPhoto2Heightmap [fractalPhoto kavloview_terrain $size] $verts $state(terrainTex) 0.08 $res
    }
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

# What the gallery allocated goes back (textures and photos go with their context and
# interpreter).
proc kavloview::gallery::release {} {
    variable state
    foreach k {terrainVerts terrainTex terrainNormals} {
        if {[::info exists state($k)]} { delete_GLfloat $state($k) }
        unset -nocomplain state($k)
    }
    set state(logo) 0
    set state(terrain) 0
    set state(texture) ""
    set state(terrainTexture) ""
}

# ---- the scenes ----

proc kavloview::gallery::textureOn {on tex} {
    if {$on} {
        glEnable GL_TEXTURE_2D
        glBindTexture GL_TEXTURE_2D $tex
    } else {
        glDisable GL_TEXTURE_2D
    }
}

# Draws the shown scene at its time; textured scenes wear their texture when texture is on.
proc kavloview::gallery::draw {texture} {
    variable state
    glEnable GL_LIGHTING
    glEnable GL_LIGHT0
    # The scenes' surfaces are closed or seen from one side (the terrain's triangles turn
    # both ways), so only front faces are lit.
    glLightModeli GL_LIGHT_MODEL_TWO_SIDE 0
    glMaterialfv GL_FRONT_AND_BACK GL_SPECULAR {0.3 0.3 0.3 1}
    glMaterialf GL_FRONT_AND_BACK GL_SHININESS 30
    scene_$state(scene) $state(time) $texture
    textureOn 0 ""
}

# The logo: its scattered parts fly together in two seconds, then it sways gently.
proc kavloview::gallery::scene_logo {t texture} {
    variable state
    if {!$state(logo)} {
        kavloOglLogoDefine
        kavloOglLogoRandomize
        set state(logo) 1
    }
    glDisable GL_COLOR_MATERIAL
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

# The shapes turn, textured; the helix, which has no texture coordinates of its own, gets them
# from its object space.
proc kavloview::gallery::scene_shapes {t texture} {
    textureOn $texture [texture]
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

# The terrain turns slowly, lit through its averaged normals.
proc kavloview::gallery::scene_terrain {t texture} {
    variable state
    if {!$state(terrain)} {
        set state(terrainTexture) [pixelTexture [fractalPixels kavloview_terrain 128] 128 128]
        makeTerrain
        set state(terrain) 1
    }
    textureOn $texture $state(terrainTexture)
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
