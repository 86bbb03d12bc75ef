# kavloview's camera: the arcball turn, zoom, pan, the fit of a sphere to the window at any
# shape, the up axis models are turned to, and the turntable's slow turn about it.
#
# The camera is a rotation quaternion (x y z w), a pan offset and a distance from the origin.
# A model is turned first so that its chosen up axis points up (+y), then about that axis by
# the turntable's angle, then by the camera's rotation.

namespace eval kavloview::camera {
    variable state
    array set state {
        quat {0.0 0.0 0.0 1.0} pan {0.0 0.0} distance 3.0 width 800 height 600
        up y spin 0.0 arcball "" dragQuat ""
    }
    # The vertical field of view, in degrees.
    variable fov 40.0
    # Degrees per second of the turntable.
    variable spinRate 20.0
    # The up axes and the turn (axis and degrees) that brings each onto +y.
    variable upTurns {
        y {1 0 0 0} -y {1 0 0 180} x {0 0 1 90} -x {0 0 1 -90} z {1 0 0 -90} -z {1 0 0 90}
    }
}

proc kavloview::camera::init {width height} {
    variable state
    release
    set state(width) $width
    set state(height) $height
    set state(arcball) [kavloNewArcBall $width $height]
    set state(dragQuat) [new_GLfloat 4]
    set state(spin) 0.0
}

proc kavloview::camera::release {} {
    variable state
    if {$state(dragQuat) ne ""} { delete_GLfloat $state(dragQuat) }
    if {$state(arcball) ne ""} { kavloDeleteArcBall $state(arcball) }
    set state(dragQuat) ""
    set state(arcball) ""
    unset -nocomplain state(dragBase) state(panFrom)
}

proc kavloview::camera::quat {} { variable state; return $state(quat) }
proc kavloview::camera::panOffset {} { variable state; return $state(pan) }
proc kavloview::camera::distance {} { variable state; return $state(distance) }
proc kavloview::camera::spin {} { variable state; return $state(spin) }
proc kavloview::camera::size {} { variable state; list $state(width) $state(height) }

# The view a model starts with, turned a little so that a box shows three of its sides, at
# the distance where its bounding sphere fills the view; the gallery's scenes are seen
# straight on, from where the sphere around the scene fits.
proc kavloview::camera::reset {radius {turned 1}} {
    variable state
    set state(pan) {0.0 0.0}
    set state(spin) 0.0
    if {$turned} {
        set state(quat) [quatCompose [quatAxis 0 1 0 -30] [quatAxis 1 0 0 20]]
    } else {
        set state(quat) {0.0 0.0 0.0 1.0}
    }
    fit $radius
}

# Fits a sphere of the given radius whole into the window as it is shaped now; the turn stays.
proc kavloview::camera::fit {radius} {
    variable state
    set state(pan) {0.0 0.0}
    set state(distance) [fitDistance $radius $state(width) $state(height)]
}

# A scene made to be seen from a given distance backs off from it only as far as a window
# narrower than it was made for needs to show it whole from side to side: the radius is its
# half width at the depth of the origin, its movements included.
proc kavloview::camera::fitAcross {radius nearest} {
    variable state
    variable fov
    set aspect [expr {double($state(width)) / max(1, $state(height))}]
    set half [expr {atan(tan($fov / 2 * acos(-1) / 180) * $aspect)}]
    set state(distance) [expr {min(50.0, max($nearest, $radius / tan($half)))}]
}

# The distance at which a sphere of the given radius just fits the narrower side of the view,
# with a small margin.
proc kavloview::camera::fitDistance {radius width height} {
    variable fov
    set half [expr {$fov / 2 * acos(-1) / 180}]
    set aspect [expr {double($width) / max(1, $height)}]
    if {$aspect < 1} { set half [expr {atan(tan($half) * $aspect)}] }
    expr {min(50.0, max(0.6, 1.08 * $radius / sin($half)))}
}

# The unit quaternion of a turn by the given degrees about an axis.
proc kavloview::camera::quatAxis {x y z degrees} {
    set n [expr {sqrt($x*$x + $y*$y + $z*$z)}]
    set h [expr {$degrees * acos(-1) / 360.0}]
    set s [expr {sin($h) / $n}]
    list [expr {$x*$s}] [expr {$y*$s}] [expr {$z*$s}] [expr {cos($h)}]
}

# Quaternion product: the rotation q1 followed by q2, normalised.
proc kavloview::camera::quatCompose {q1 q2} {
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
proc kavloview::camera::quatMatrix {q} {
    lassign $q x y z w
    list [expr {1 - 2*($y*$y + $z*$z)}] [expr {2*($x*$y + $z*$w)}] [expr {2*($x*$z - $y*$w)}] 0.0 \
         [expr {2*($x*$y - $z*$w)}] [expr {1 - 2*($x*$x + $z*$z)}] [expr {2*($y*$z + $x*$w)}] 0.0 \
         [expr {2*($x*$z + $y*$w)}] [expr {2*($y*$z - $x*$w)}] [expr {1 - 2*($x*$x + $y*$y)}] 0.0 \
         0.0 0.0 0.0 1.0
}

# ---- up axis and turntable ----

proc kavloview::camera::upAxes {} {
    variable upTurns
    dict keys $upTurns
}

proc kavloview::camera::setUp {axis} {
    variable state
    variable upTurns
    if {![dict exists $upTurns $axis]} {
        error "\"$axis\" is none of the up axes [join [dict keys $upTurns] {, }]"
    }
    set state(up) $axis
}

proc kavloview::camera::up {} { variable state; return $state(up) }

# The turn {x y z degrees} that brings the chosen up axis onto +y.
proc kavloview::camera::upTurn {} {
    variable state
    variable upTurns
    dict get $upTurns $state(up)
}

# Advances the turntable by the given seconds.
proc kavloview::camera::advanceSpin {seconds} {
    variable state
    variable spinRate
    set state(spin) [expr {fmod($state(spin) + $spinRate * $seconds, 360.0)}]
}

# ---- the transforms of a frame ----

proc kavloview::camera::reshape {width height} {
    variable state
    set state(width) $width
    set state(height) $height
    glViewport 0 0 $width $height
    if {$state(arcball) ne ""} { kavloSetArcBallBounds $state(arcball) $width $height }
}

# The projection and the view: the light stays with the camera, placed before the view.
proc kavloview::camera::apply {width height} {
    variable state
    variable fov
    glMatrixMode GL_PROJECTION
    glLoadIdentity
    gluPerspective $fov [expr {double($width) / max(1, $height)}] [expr {$state(distance) / 50.0}] \
        [expr {$state(distance) * 4.0 + 10}]
    glMatrixMode GL_MODELVIEW
    glLoadIdentity
    glLightfv GL_LIGHT0 GL_POSITION {0.4 0.6 1.0 0.0}
    lassign $state(pan) px py
    glTranslatef $px $py [expr {-$state(distance)}]
    glMultMatrixf [quatMatrix $state(quat)]
}

# The model's own turn: the turntable about the up axis, then the up axis onto +y.
proc kavloview::camera::applyModel {} {
    variable state
    glRotatef $state(spin) 0 1 0
    lassign [upTurn] x y z a
    if {$a != 0} { glRotatef $a $x $y $z }
}

# ---- zoom, pan, arcball ----

# Wheel steps zoom by 10% each, within limits that keep the model in front of the camera.
proc kavloview::camera::zoom {steps} {
    variable state
    set d [expr {$state(distance) * pow(1.1, -$steps)}]
    set state(distance) [expr {min(50.0, max(0.6, $d))}]
}

# A pan by a pointer motion of dx, dy pixels moves the scene with the pointer at the depth of
# the origin.
proc kavloview::camera::pan {dx dy} {
    variable state
    variable fov
    set k [expr {2.0 * $state(distance) * tan($fov / 2 * acos(-1) / 180) / max(1, $state(height))}]
    lassign $state(pan) px py
    set state(pan) [list [expr {$px + $dx * $k}] [expr {$py - $dy * $k}]]
}

proc kavloview::camera::press {x y} {
    variable state
    kavloArcBallClick $state(arcball) $x $y
    set state(dragBase) $state(quat)
}

proc kavloview::camera::drag {x y} {
    variable state
    if {![info exists state(dragBase)]} { return 0 }
    kavloArcBallDrag $state(arcball) $x $y $state(dragQuat)
    set q [lmap i {0 1 2 3} { GLfloat_getitem $state(dragQuat) $i }]
    lassign $q x y z w
    # The arcball's axis is the end vector times the start vector, the turn from the pointer
    # back to the click; the scene follows the pointer by the opposite turn. A drag back onto
    # the clicked point gives the zero quaternion: no rotation.
    set dq [list [expr {-$x}] [expr {-$y}] [expr {-$z}] $w]
    if {$x == 0 && $y == 0 && $z == 0 && $w == 0} { set dq {0.0 0.0 0.0 1.0} }
    set state(quat) [quatCompose $state(dragBase) $dq]
    return 1
}

proc kavloview::camera::letGo {} {
    variable state
    unset -nocomplain state(dragBase)
}

proc kavloview::camera::panStart {x y} {
    variable state
    set state(panFrom) [list $x $y]
}

proc kavloview::camera::panDrag {x y} {
    variable state
    if {![info exists state(panFrom)]} { return 0 }
    lassign $state(panFrom) x0 y0
    pan [expr {$x - $x0}] [expr {$y - $y0}]
    set state(panFrom) [list $x $y]
    return 1
}

proc kavloview::camera::panEnd {} {
    variable state
    unset -nocomplain state(panFrom)
}
