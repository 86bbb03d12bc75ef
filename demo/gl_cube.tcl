# A lit, textured, rotating cube in a Plio widget, drawn with kavlogl.
#   tclsh demo/gl_cube.tcl [build dir]
package require Tk
lappend auto_path [expr {[llength $argv] ? [lindex $argv 0] : [file join [file dirname [info script]] .. build]}]
package require kavloutil
package require kavloplio
package require kavlogl

set angle 0.0
set frames 0

# An 8 x 8 checkerboard of RGB bytes in a typed vector becomes the texture.
proc makeTexture {} {
    set n 8
    set img [new_GLubyte [expr {$n * $n * 3}]]
    for {set y 0} {$y < $n} {incr y} {
        for {set x 0} {$x < $n} {incr x} {
            set i [expr {($y * $n + $x) * 3}]
            set rgb [expr {($x ^ $y) & 1 ? {250 200 40} : {40 90 200}}]
            foreach c $rgb { GLubyte_setitem $img $i $c; incr i }
        }
    }
    set names [new_GLuint 1]
    glGenTextures 1 $names
    set tex [GLuint_getitem $names 0]
    delete_GLuint $names
    glBindTexture GL_TEXTURE_2D $tex
    glTexParameteri GL_TEXTURE_2D GL_TEXTURE_MIN_FILTER $::GL_NEAREST
    glTexParameteri GL_TEXTURE_2D GL_TEXTURE_MAG_FILTER $::GL_NEAREST
    glPixelStorei GL_UNPACK_ALIGNMENT 1
    glTexImage2D GL_TEXTURE_2D 0 $::GL_RGB $n $n 0 GL_RGB GL_UNSIGNED_BYTE $img
    delete_GLubyte $img
    return $tex
}

proc setup {} {
    set ::texture [makeTexture]
    glEnable GL_DEPTH_TEST
    glEnable GL_LIGHTING
    glEnable GL_LIGHT0
    glEnable GL_TEXTURE_2D
    glLightfv GL_LIGHT0 GL_POSITION {2 3 4 0}
    glLightfv GL_LIGHT0 GL_AMBIENT {0.25 0.25 0.25 1}
    glMaterialfv GL_FRONT GL_DIFFUSE {1 1 1 1}
    glTexEnvi GL_TEXTURE_ENV GL_TEXTURE_ENV_MODE $::GL_MODULATE
    glClearColor 0.1 0.1 0.15 1
}

# Each face: its normal and its four corners, counter-clockwise seen from outside.
set faces {
    {0 0 1}  {{-1 -1 1} {1 -1 1} {1 1 1} {-1 1 1}}
    {0 0 -1} {{1 -1 -1} {-1 -1 -1} {-1 1 -1} {1 1 -1}}
    {1 0 0}  {{1 -1 1} {1 -1 -1} {1 1 -1} {1 1 1}}
    {-1 0 0} {{-1 -1 -1} {-1 -1 1} {-1 1 1} {-1 1 -1}}
    {0 1 0}  {{-1 1 1} {1 1 1} {1 1 -1} {-1 1 -1}}
    {0 -1 0} {{-1 -1 -1} {1 -1 -1} {1 -1 1} {-1 -1 1}}
}

proc display {w} {
    if {![info exists ::texture]} setup
    set width [$w width]
    set height [$w height]
    glViewport 0 0 $width $height
    glClear {GL_COLOR_BUFFER_BIT GL_DEPTH_BUFFER_BIT}
    glMatrixMode GL_PROJECTION
    glLoadIdentity
    gluPerspective 40 [expr {double($width) / max($height, 1)}] 1 20
    glMatrixMode GL_MODELVIEW
    glLoadIdentity
    glTranslatef 0 0 -6
    glRotatef $::angle 1 1 0
    glBegin GL_QUADS
    foreach {normal corners} $::faces {
        glNormal3f {*}$normal
        foreach corner $corners st {{0 0} {1 0} {1 1} {0 1}} {
            glTexCoord2f {*}$st
            glVertex3f {*}$corner
        }
    }
    glEnd
    $w swapbuffers
    incr ::frames
}

proc tick {} {
    set ::angle [expr {fmod($::angle + 2.0, 360.0)}]
    .gl postredisplay
    after 20 tick
}

plio .gl -width 320 -height 320 -double true -depth true -displayproc display
pack .gl -fill both -expand true
tick
