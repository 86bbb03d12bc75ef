# kavloview: a model viewer and a gallery of built-in scenes on the kavlo packages.
#
#   kavloview ?options? ?file ...?      (kavloview --help lists the options and keys)
#
# This file is the shell: the options, the window, its menus and the keys, all made from one
# table of keys; the camera, the models, the gallery and the snapshots are files of their own
# beside it. It only defines procedures; the launcher calls kavloview::main with the
# arguments. Nothing here needs Tk until run asks for it: a snapshot without a display draws
# into an offscreen context and never loads Tk.

namespace eval kavloview {
    variable dir [file dirname [file normalize [info script]]]
    # Animation step of the snapshots and of the timer, in seconds.
    variable step [expr {1.0 / 30}]
    # What the window shows and how: the view modes, the panels, the status line.
    variable ui
    array set ui {}
}
foreach part {camera models gallery snapshot} {
    source [file join $kavloview::dir $part.tcl]
}

# ---- the table of keys ----

# One row per command: the keys (Tk key names), the menu entry {menu kind label ?variable
# value?} or {} for none, what it does as the help says it, and the command. The bindings, the
# menus, the help overlay, --help and the manual page's list of keys are all made from it.
proc kavloview::keyTable {} {
    set rows {
        {f}         {View radio Flat shading flat}           {flat shading}                                 {setShading flat}
        {s}         {View radio Smooth shading smooth}       {smooth shading}                               {setShading smooth}
        {w}         {View radio Wireframe shading wireframe} {wireframe}                                    {setShading wireframe}
        {e}         {View check Edges edges}                 {edges drawn over the shaded model}            {toggle edges}
        {m}         {View check Materials material}          {materials on and off}                         {toggle material}
        {t}         {View check Texture texture}             {texture on and off}                           {toggle texture}
        {a}         {View check Axes axes}                   {axes at the origin, scaled to the model}      {toggle axes}
        {g}         {View check Grid grid}                   {a ground grid under the model}                {toggle grid}
        {space}     {View check Turntable turntable}         {turntable: a slow turn about the up axis}     {toggle turntable}
        {Home r}    {View command {Fit view}}                {fit the model whole into the view}            fitView
        {i}         {View command Information}               {a panel of the model's counts, extent, groups and materials} {togglePanel info}
        {F11}       {View command Fullscreen}                {fullscreen on and off}                        toggleFullscreen
        {n}         {File command Next}                      {next model, then the gallery's scenes}        {step 1}
        {p}         {File command Previous}                  {previous model or scene}                      {step -1}
        {o}         {File command Open...}                   {open files with a file dialog}                openDialog
        {F5}        {File command Reload}                    {read the shown file again}                    reload
        {Control-s} {File command {Save picture...}}         {save a picture of the view (PNG, GIF or PPM)} saveDialog
    }
    set k 1
    foreach scene [gallery::names] {
        lappend rows $k [list Gallery command [string totitle $scene]] "the $scene scene" \
            [list showGallery $scene]
        incr k
    }
    lappend rows \
        {h F1}      {Help command Keys}                      {the list of keys, over the view}                            {togglePanel help} \
        {Escape}    {}                                       {close the list of keys, the panel or a menu (never quits)}  closePanels \
        {q}         {File command Quit}                      {quit}                                         quit
    return $rows
}

# A key's name as people write it: Ctrl+S, Space, F5.
proc kavloview::keyName {key} {
    if {[regexp {^Control-(.)$} $key -> k]} { return "Ctrl+[string toupper $k]" }
    if {$key eq "space"} { return Space }
    return $key
}

proc kavloview::keyNames {keys} {
    join [lmap k $keys { keyName $k }] ", "
}

# The keys as plain lines, for --help and the help overlay.
proc kavloview::keysText {} {
    set lines {}
    foreach {keys menu about command} [keyTable] {
        lappend lines [format "  %-10s %s" [keyNames $keys] $about]
    }
    join $lines \n
}

# The keys as the manual page lists them, one tagged paragraph each.
proc kavloview::keysManual {} {
    set lines {}
    foreach {keys menu about command} [keyTable] {
        lappend lines .TP [join [lmap k $keys { string cat {\fB} [keyName $k] {\fR} }] ", "] $about
    }
    join $lines \n
}

# ---- options ----

proc kavloview::optionNames {} {
    return {--snapshot --size --frames --scene --background --up --watch --scenes --help}
}

# Parses the command line into a dictionary; errors name the option or the value at fault.
proc kavloview::parseArgs {argv} {
    set opts [dict create snapshot "" width 800 height 600 frames 60 scene logo files {} \
        background "" up y watch 0]
    for {set i 0} {$i < [llength $argv]} {incr i} {
        set a [lindex $argv $i]
        switch -glob -- $a {
            --snapshot - --size - --frames - --scene - --background - --up {
                if {$i + 1 >= [llength $argv]} {
                    error "option $a needs a value"
                }
                set v [lindex $argv [incr i]]
                switch -- $a {
                    --snapshot {
                        if {$v eq ""} { error "option --snapshot needs a file name" }
                        if {[catch {snapshot::formatOf $v} msg]} { error "option --snapshot: $msg" }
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
                        if {$v ni [gallery::names]} {
                            error "option --scene: \"$v\" is none of [join [gallery::names] {, }]"
                        }
                        dict set opts scene $v
                    }
                    --background {
                        # The colour is checked once Tk is there to know its names.
                        if {$v eq ""} { error "option --background needs a colour" }
                        dict set opts background $v
                    }
                    --up {
                        if {$v ni [camera::upAxes]} {
                            error "option --up: \"$v\" is none of [join [camera::upAxes] {, }]"
                        }
                        dict set opts up $v
                    }
                }
            }
            -- {
                dict lappend opts files {*}[lrange $argv [incr i] end]
                break
            }
            --watch { dict set opts watch 1 }
            --scenes { dict set opts scenes 1 }
            --help - -h { dict set opts help 1 }
            -* {
                set names [optionNames]
                error "unknown option \"$a\"; options are [join [lrange $names 0 end-1] {, }] and [lindex $names end]"
            }
            default {
                dict lappend opts files $a
            }
        }
    }
    # kavloimport is loaded only when a file's extension is none of the glm readers'.
    foreach f [dict get $opts files] {
        if {[catch {models::type $f}]} {
            models::findImporter
            models::type $f
        }
    }
    return $opts
}

proc kavloview::usage {} {
    set scenes [join [gallery::names] ", "]
    set up [join [camera::upAxes] ", "]
    return "usage: kavloview ?options? ?file ...?
  file              a model, read by its extension: .obj, .sab, .pof and, when kavloimport is
                    installed, the formats it reads (.ply, .stl, .gltf, .glb, .dae, .fbx, ...);
                    several files open as a list (n and p switch); without files, the gallery
  --snapshot FILE   render without interaction, write the GL frame to FILE (.png, .gif or
                    .ppm) and exit; without a display it is drawn offscreen
  --size WxH        size of the GL frame (default 800x600)
  --frames N        animation steps of 1/30 s before the snapshot (default 60)
  --scene NAME      the gallery scene to start with: $scenes
  --background COL  the background colour, any Tk colour
  --up AXIS         the model axis that points up: $up (default y)
  --watch           read the shown file again whenever it changes on disk
  --scenes          print the gallery's scene names, one a line, and exit
  --help            this text
keys:
[keysText]
mouse: button 1 turns, button 2 pans, the wheel zooms"
}

# ---- the state of the window ----

proc kavloview::initState {opts} {
    variable ui
    releaseAll
    array unset ui
    array set ui {
        showing gallery shading smooth material 1 texture 1 textureOf,gallery 1 textureOf,models 0
        edges 0 axes 0 grid 0 turntable 0 fullscreen 0 panel "" status "" busy 0 frameTimes {}
        glReady 0 done 0 widget "" lastTick 0 timer ""
    }
    set ui(snapshot) [dict get $opts snapshot]
    set ui(background) [expr {[dict get $opts background] eq "" ? "#1c1f26" : [dict get $opts background]}]
    camera::init [dict get $opts width] [dict get $opts height]
    camera::setUp [dict get $opts up]
    gallery::show [dict get $opts scene]
    showing gallery
}

# A view mode or part of what the window shows: shading, material, texture, edges, axes,
# grid, turntable, background, panel, showing, status, fullscreen.
proc kavloview::mode {name} {
    variable ui
    if {$name ni {shading material texture edges axes grid turntable background panel showing
            status fullscreen}} {
        error "no mode \"$name\""
    }
    return $ui($name)
}

proc kavloview::showingModels {} {
    variable ui
    expr {$ui(showing) eq "models" && [models::count] > 0}
}

# The radius of what is shown: the model's bounding sphere, or the scene's.
proc kavloview::shownRadius {} {
    if {[showingModels]} { return [dict get [models::describe] radius] }
    gallery::radius [gallery::scene]
}

# Switches between the models and the gallery. Each keeps its own texture switch (the gallery's
# shapes are textured, models show their materials) and starts with its own view.
proc kavloview::showing {what} {
    variable ui
    set ui(textureOf,$ui(showing)) $ui(texture)
    set ui(showing) $what
    set ui(texture) $ui(textureOf,$what)
    resetView
}

# A model starts turned a little; a scene is seen straight on, from no nearer than the
# distance it was made for.
proc kavloview::resetView {} {
    if {[showingModels]} {
        camera::reset [shownRadius] 1
    } else {
        camera::reset [shownRadius] 0
        camera::fitAcross [shownRadius] 3.0
    }
}

proc kavloview::releaseAll {} {
    models::releaseAll
    gallery::release
    camera::release
}

# ---- commands of the keys and the menus ----

proc kavloview::redraw {} {
    variable ui
    if {$ui(widget) ne "" && [winfo exists $ui(widget)]} { $ui(widget) postredisplay }
}

proc kavloview::setShading {s} {
    variable ui
    set ui(shading) $s
    redraw
}

proc kavloview::toggle {what} {
    variable ui
    set ui($what) [expr {!$ui($what)}]
    redraw
}

proc kavloview::setBackground {colour} {
    variable ui
    colourRGB $colour
    set ui(background) $colour
    redraw
}

proc kavloview::setUp {axis} {
    camera::setUp $axis
    redraw
}

proc kavloview::fitView {} {
    resetView
    redraw
}

# n and p step through the open models and then the gallery scenes, round again.
proc kavloview::step {delta} {
    variable ui
    set items {}
    for {set i 0} {$i < [models::count]} {incr i} { lappend items [list model $i] }
    foreach s [gallery::names] { lappend items [list scene $s] }
    set here [expr {[showingModels] ? [list model [models::current]] : [list scene [gallery::scene]]}]
    lassign [lindex $items [expr {([lsearch -exact $items $here] + $delta) % [llength $items]}]] kind which
    if {$kind eq "model"} {
        models::select $which
        if {$ui(showing) ne "models"} { showing models } else { resetView }
        refreshPanel
        redraw
    } else {
        showGallery $which
    }
}

# Leaves the models (they stay open: n and p come back to them) for a gallery scene.
proc kavloview::showGallery {scene} {
    variable ui
    gallery::show $scene
    if {$ui(showing) ne "gallery"} { showing gallery } else { resetView }
    refreshPanel
    redraw
}

proc kavloview::quit {} {
    variable ui
    set ui(done) 1
}

# Whether quit was asked for: the interactive viewer ends then.
proc kavloview::quitting {} {
    variable ui
    return $ui(done)
}

proc kavloview::toggleFullscreen {} {
    variable ui
    set ui(fullscreen) [expr {!$ui(fullscreen)}]
    wm attributes . -fullscreen $ui(fullscreen)
}

# ---- opening, reloading, saving ----

proc kavloview::showError {msg} {
    variable ui
    if {$ui(snapshot) ne ""} { error $msg }
    tk_messageBox -parent . -icon error -title kavloview -message $msg
}

proc kavloview::busy {on {what ""}} {
    variable ui
    if {$ui(snapshot) ne "" || $ui(widget) eq ""} return
    set cursor [expr {$on ? "watch" : ""}]
    . configure -cursor $cursor
    $ui(widget) configure -cursor $cursor
    set ui(busy) $on
    if {$on} {
        # Redraws that were waiting run now and leave the status line to the reading.
        update idletasks
        set ui(status) $what
        update idletasks
    }
}

# Opens files into the model list; a failure shows the reader's message and keeps the rest.
# The first file read is shown. Returns how many were opened.
proc kavloview::openFiles {files {report showError}} {
    set opened 0
    foreach f $files {
        busy 1 "reading [file tail $f] ..."
        set code [catch {models::load $f} result]
        busy 0
        if {$code} {
            $report $result
            continue
        }
        set i [models::add {*}$result]
        if {!$opened} {
            models::select $i
            showing models
        }
        incr opened
    }
    refreshPanel
    redraw
    return $opened
}

proc kavloview::openDialog {} {
    set files [tk_getOpenFile -multiple 1 -title "Open model" -filetypes [models::fileTypes]]
    if {[llength $files]} { openFiles $files }
}

# F5 and the file watch: the shown model is read again; a failed read keeps it shown and the
# status line says why.
proc kavloview::reload {} {
    if {![showingModels]} return
    busy 1 "reading [dict get [models::describe] file] ..."
    set code [catch {models::reload} msg]
    busy 0
    reloaded [expr {$code ? "error" : "ok"}] $msg
}

proc kavloview::reloaded {outcome result} {
    variable ui
    if {$outcome eq "error"} {
        set ui(reloadError) $result
    } else {
        unset -nocomplain ui(reloadError)
    }
    refreshPanel
    redraw
    showStatus
}

proc kavloview::saveDialog {} {
    set path [tk_getSaveFile -parent . -title "Save picture" -defaultextension .png \
        -filetypes {{PNG .png} {GIF .gif} {PPM .ppm}}]
    if {$path ne ""} {
        if {[catch {savePicture $path} msg]} { showError $msg }
    }
}

# Renders the view once more and writes its GL frame to the path, in the format it names.
proc kavloview::savePicture {path} {
    variable ui
    set format [snapshot::formatOf $path]
    snapshot::reset
    snapshot::request $format
    $ui(widget) render
    snapshot::write $path
    set ui(status) "saved [file tail $path]"
    return $path
}

# ---- panels over the view: the keys, the model's information ----

proc kavloview::togglePanel {which} {
    variable ui
    if {$ui(panel) eq $which} { closePanels; return }
    set ui(panel) $which
    refreshPanel
}

# Escape closes what is open and never quits.
proc kavloview::closePanels {} {
    variable ui
    set ui(panel) ""
    if {[winfo exists .panel]} { place forget .panel }
}

proc kavloview::panelText {} {
    variable ui
    switch -- $ui(panel) {
        help { return "Keys\n[keysText]\n\nmouse: button 1 turns, button 2 pans, the wheel zooms" }
        info {
            if {![showingModels]} {
                return "[gallery::scene]: [gallery::about [gallery::scene]]"
            }
            set i [models::describe]
            lassign [dict get $i extent] dx dy dz
            set lines [list [dict get $i path] \
                "[plural [dict get $i vertices] vertex vertices], [plural [dict get $i triangles] triangle], [plural [dict get $i groups] group], [plural [dict get $i materials] material]" \
                [format "extent %.3f x %.3f x %.3f (unitized)" $dx $dy $dz] "groups:"]
            foreach g [dict get $i groupList] {
                lassign $g name material n
                lappend lines [format "  %s: %s, %s" [expr {$name eq "" ? "(unnamed)" : $name}] $material [plural $n triangle]]
            }
            return [join $lines \n]
        }
    }
    return ""
}

proc kavloview::refreshPanel {} {
    variable ui
    if {$ui(panel) eq "" || $ui(widget) eq "" || ![winfo exists .panel]} return
    .panel configure -text [panelText]
    place .panel -in $ui(widget) -x 8 -y 8
    raise .panel
}

# ---- the status line ----

proc kavloview::plural {n one {many ""}} {
    if {$many eq ""} { set many ${one}s }
    expr {$n == 1 ? "1 $one" : "$n $many"}
}

proc kavloview::modesText {} {
    variable ui
    set r [list $ui(shading)]
    lappend r [expr {$ui(material) ? "materials" : "no materials"}]
    lappend r [expr {$ui(texture) ? "texture" : "no texture"}]
    lappend r [expr {$ui(edges) ? "edges" : "no edges"}]
    join $r ", "
}

proc kavloview::showStatus {} {
    variable ui
    if {$ui(snapshot) ne "" || $ui(busy)} return
    set fps ""
    if {[llength $ui(frameTimes)]} {
        set us [expr {[tcl::mathop::+ {*}$ui(frameTimes)] / double([llength $ui(frameTimes)])}]
        set fps [format "%.0f fps" [expr {1e6 / max(1.0, $us)}]]
    }
    if {[showingModels]} {
        set i [models::describe]
        set text [format "%s (%d/%d) | %s, %s, %s, %s | read in %.0f ms | %s | %s" \
            [dict get $i file] [expr {[models::current] + 1}] [models::count] \
            [plural [dict get $i vertices] vertex vertices] [plural [dict get $i triangles] triangle] \
            [plural [dict get $i groups] group] [plural [dict get $i materials] material] \
            [dict get $i ms] $fps [modesText]]
        foreach w [models::warnings] { append text " | $w" }
        if {[info exists ui(reloadError)]} { set text "$text | reload failed: $ui(reloadError)" }
        set ui(status) $text
    } else {
        set ui(status) "gallery: [gallery::scene] | $fps"
    }
}

# ---- drawing ----

proc kavloview::initGL {} {
    variable ui
    glEnable GL_DEPTH_TEST
    glEnable GL_NORMALIZE
    glLightModelfv GL_LIGHT_MODEL_AMBIENT {0.25 0.25 0.25 1}
    glLightfv GL_LIGHT0 GL_DIFFUSE {0.85 0.85 0.85 1}
    glLightfv GL_LIGHT0 GL_SPECULAR {0.5 0.5 0.5 1}
    glLightfv GL_LIGHT0 GL_AMBIENT {0.1 0.1 0.1 1}
    glTexEnvi GL_TEXTURE_ENV GL_TEXTURE_ENV_MODE $::GL_MODULATE
    set ui(glReady) 1
}

proc kavloview::reshape {w width height} {
    camera::reshape $width $height
}

# The frame: the background, the model or scene, the axes and the grid. The widget switches
# off a display script that fails, so a failure never leaves here: it is kept for a snapshot
# waiting for the frame, and the window shows it in the status line and goes on drawing.
proc kavloview::display {w} {
    variable ui
    set t0 [clock microseconds]
    if {[catch {drawFrame $w} msg]} {
        snapshot::noteFailure $msg
        after idle [list kavloview::backgroundError $msg {}]
        return
    }
    lappend ui(frameTimes) [expr {[clock microseconds] - $t0}]
    set ui(frameTimes) [lrange $ui(frameTimes) end-19 end]
    showStatus
}

proc kavloview::drawFrame {w} {
    variable ui
    if {!$ui(glReady)} { initGL }
    set width [$w width]
    set height [$w height]
    lassign [colourRGB $ui(background)] r g b
    glClearColor [expr {$r / 65535.0}] [expr {$g / 65535.0}] [expr {$b / 65535.0}] 1
    glClear {GL_COLOR_BUFFER_BIT GL_DEPTH_BUFFER_BIT}
    camera::apply $width $height
    glPolygonMode GL_FRONT_AND_BACK [expr {$ui(shading) eq "wireframe" ? "GL_LINE" : "GL_FILL"}]
    glShadeModel [expr {$ui(shading) eq "flat" ? "GL_FLAT" : "GL_SMOOTH"}]
    set radius [shownRadius]
    if {[showingModels]} {
        set extent [dict get [models::describe] extent]
        if {$ui(grid)} { drawGrid $radius [groundDepth $extent] }
        pushed {
            camera::applyModel
            models::draw $ui(shading) $ui(material) $ui(texture) $ui(edges) \
                [expr {$ui(texture) ? [gallery::texture] : 0}]
            if {$ui(axes)} { drawAxes $radius }
        }
    } else {
        if {$ui(grid)} { drawGrid $radius $radius }
        pushed {
            glRotatef [camera::spin] 0 1 0
            gallery::draw $ui(texture)
            if {$ui(axes)} { drawAxes $radius }
        }
    }
    glPolygonMode GL_FRONT_AND_BACK GL_FILL
    if {[snapshot::requested]} { snapshot::capture $w }
    $w swapbuffers
}

# Runs a script between a push and a pop of the model-view matrix, the pop also when it fails.
proc kavloview::pushed {script} {
    glPushMatrix
    set code [catch {uplevel 1 $script} msg opts]
    glPopMatrix
    if {$code} { return -options $opts $msg }
}

# How far below the origin the model reaches once its up axis points up.
proc kavloview::groundDepth {extent} {
    set i [dict get {x 0 -x 0 y 1 -y 1 z 2 -z 2} [camera::up]]
    expr {[lindex $extent $i] / 2.0}
}

# The axes at the origin, x red, y green, z blue, a little longer than the model's radius.
proc kavloview::drawAxes {radius} {
    set l [expr {$radius * 1.2}]
    glDisable GL_LIGHTING
    glDisable GL_TEXTURE_2D
    glLineWidth 2
    glBegin GL_LINES
    foreach {axis colour} [list [list $l 0 0] {1 0.2 0.2} [list 0 $l 0] {0.2 1 0.2} [list 0 0 $l] {0.3 0.5 1}] {
        glColor3f {*}$colour
        glVertex3f 0 0 0
        glVertex3f {*}$axis
    }
    glEnd
    glLineWidth 1
}

# A square grid of ten by ten cells in the ground plane, the given depth below the origin.
proc kavloview::drawGrid {radius depth} {
    set half [expr {$radius * 1.5}]
    set y [expr {-$depth}]
    glDisable GL_LIGHTING
    glDisable GL_TEXTURE_2D
    glColor3f 0.55 0.57 0.62
    glBegin GL_LINES
    for {set i 0} {$i <= 10} {incr i} {
        set c [expr {-$half + $i * $half / 5.0}]
        glVertex3f $c $y -$half
        glVertex3f $c $y $half
        glVertex3f -$half $y $c
        glVertex3f $half $y $c
    }
    glEnd
}

# Animation: the gallery's scenes move with time, the turntable turns; a model stays still
# otherwise until the user moves it.
proc kavloview::tick {} {
    variable ui
    variable step
    set now [clock milliseconds]
    set dt [expr {($now - $ui(lastTick)) / 1000.0}]
    advance $dt
    set ui(lastTick) $now
    set ui(timer) [after [expr {int($step * 1000)}] kavloview::tick]
}

proc kavloview::advance {seconds} {
    variable ui
    set moved 0
    if {![showingModels]} {
        gallery::advance $seconds
        set moved 1
    }
    if {$ui(turntable)} {
        camera::advanceSpin $seconds
        set moved 1
    }
    if {$moved} { redraw }
}

# ---- the window ----

proc kavloview::buildUI {width height interactive} {
    variable ui
    wm title . kavloview
    set w .gl
    set ui(widget) $w
    plio $w -width $width -height $height -double true -depth true \
        -displayproc kavloview::display -reshapeproc kavloview::reshape
    if {!$interactive} {
        pack $w
        return $w
    }
    menu .menu
    . configure -menu .menu
    foreach name {File View Gallery Help} {
        set m .menu.[string tolower $name]
        menu $m -tearoff 0
        .menu add cascade -label $name -underline 0 -menu $m
    }
    foreach {keys entry about command} [keyTable] {
        bindKeys $keys [list kavloview::keyCommand $command]
        if {![llength $entry]} continue
        lassign $entry menu kind label var value
        set m .menu.[string tolower $menu]
        set accel [keyNames $keys]
        switch -- $kind {
            radio {
                $m add radiobutton -label $label -accelerator $accel -value $value \
                    -variable kavloview::ui($var) -command kavloview::redraw
            }
            check {
                $m add checkbutton -label $label -accelerator $accel \
                    -variable kavloview::ui($var) -command kavloview::redraw
            }
            command {
                $m add command -label $label -accelerator $accel -command [list kavloview::keyCommand $command]
            }
        }
    }
    .menu.view add separator
    .menu.view add command -label "Background..." -command kavloview::backgroundDialog
    menu .menu.view.up -tearoff 0
    .menu.view add cascade -label "Up axis" -menu .menu.view.up
    foreach axis [camera::upAxes] {
        .menu.view.up add radiobutton -label $axis -value $axis -variable kavloview::ui(up) \
            -command [list kavloview::setUp $axis]
    }
    set ui(up) [camera::up]
    # The status line asks for no width of its own: a long line must not widen the window.
    label .status -textvariable kavloview::ui(status) -anchor w -relief sunken -padx 4 -width 1
    label .panel -justify left -anchor nw -font TkFixedFont -relief solid -borderwidth 1 \
        -background #f4f1e8 -foreground #202020 -padx 8 -pady 6
    pack .status -side bottom -fill x
    pack $w -fill both -expand true
    bind $w <ButtonPress-1> {kavloview::camera::press %x %y}
    bind $w <B1-Motion> {if {[kavloview::camera::drag %x %y]} kavloview::redraw}
    bind $w <ButtonRelease-1> kavloview::camera::letGo
    bind $w <ButtonPress-2> {kavloview::camera::panStart %x %y}
    bind $w <B2-Motion> {if {[kavloview::camera::panDrag %x %y]} kavloview::redraw}
    bind $w <ButtonRelease-2> kavloview::camera::panEnd
    bind $w <Button-4> {kavloview::camera::zoom 1; kavloview::redraw}
    bind $w <Button-5> {kavloview::camera::zoom -1; kavloview::redraw}
    bind $w <MouseWheel> {kavloview::camera::zoom [expr {%D > 0 ? 1 : -1}]; kavloview::redraw}
    wm protocol . WM_DELETE_WINDOW kavloview::quit
    dropTarget $w
    focus $w
    return $w
}

proc kavloview::bindKeys {keys script} {
    foreach key $keys {
        if {[string match Control-* $key]} {
            bind . <$key> $script
        } else {
            bind . <Key-$key> $script
        }
    }
}

# Keys and menu items run the same command; it runs in this namespace.
proc kavloview::keyCommand {command} {
    namespace eval ::kavloview $command
}

proc kavloview::backgroundDialog {} {
    variable ui
    set c [tk_chooseColor -parent . -title "Background" -initialcolor $ui(background)]
    if {$c ne ""} { setBackground $c }
}

# Files dropped on the window open, when tkdnd is installed; the viewer runs without it.
proc kavloview::dropTarget {w} {
    if {[catch {package require tkdnd}]} { return 0 }
    tkdnd::drop_target register $w DND_Files
    bind $w <<Drop:DND_Files>> {kavloview::openFiles %D; list copy}
    return 1
}

# ---- main ----

# A reader's own report is already on standard error: the last line names the file instead of
# saying it again.
proc kavloview::failure {msg code} {
    if {[lrange $code 0 1] eq {KAVLOVIEW READ}} {
        set file [lindex $code 2]
        set type [string toupper [models::type $file]]
        return "cannot read \"$file\" as [expr {[string match {[AEIOU]*} $type] ? "an" : "a"}] $type model"
    }
    return $msg
}

proc kavloview::fail {msg} {
    puts stderr "kavloview: $msg"
    catch releaseAll
    exit 1
}

proc kavloview::main {argv} {
    if {[catch {parseArgs $argv} opts]} { fail "$opts\n(kavloview --help lists the options)" }
    if {[dict exists $opts help]} {
        models::findImporter
        puts [usage]
        exit 0
    }
    if {[dict exists $opts scenes]} {
        puts [join [gallery::names] \n]
        exit 0
    }
    set snap [dict get $opts snapshot]
    if {$snap ne ""} {
        if {[catch {snapshot::checkOutput $snap} msg]} { fail $msg }
    }
    set code [catch {run $opts} msg ropts]
    snapshot::closeOffscreen
    if {$code} { fail [failure $msg [dict get $ropts -errorcode]] }
    releaseAll
    exit 0
}

# Whether Tk can open the display; a snapshot draws offscreen without one.
proc kavloview::haveDisplay {} {
    if {![info exists ::env(DISPLAY)] || $::env(DISPLAY) eq ""} { return 0 }
    expr {![catch {package require Tk}]}
}

# A colour as Tk's winfo rgb gives it: three channels from 0 to 65535. Without Tk, the forms
# #rgb to #rrrrggggbbbb and the X colour names of rgb.txt are read the way Tk reads them: each
# channel's top eight bits, times 257.
proc kavloview::colourRGB {colour} {
    if {[info commands ::winfo] ne ""} { return [winfo rgb . $colour] }
    if {[regexp -nocase {^#([0-9a-f]+)$} $colour -> hex] && [string length $hex] in {3 6 9 12}} {
        set n [expr {[string length $hex] / 3}]
        return [lmap i {0 1 2} {
            set v [scan [string range $hex [expr {$i * $n}] [expr {$i * $n + $n - 1}]] %x]
            set v [expr {$n == 1 ? $v * 17 : $v >> (4 * ($n - 2))}]
            expr {$v * 257}
        }]
    }
    set key [string tolower [string map {" " ""} $colour]]
    set names [colourNames]
    if {$key ne "" && [dict exists $names $key]} {
        return [lmap v [dict get $names $key] { expr {$v * 257} }]
    }
    error "unknown color name \"$colour\""
}

# The X colour names, lower case without spaces, from the system's rgb.txt.
proc kavloview::colourNames {} {
    variable colourNames
    if {[info exists colourNames]} { return $colourNames }
    set colourNames {}
    foreach path {/usr/share/X11/rgb.txt /etc/X11/rgb.txt} {
        if {[catch {open $path} f]} continue
        foreach line [split [read $f] \n] {
            if {[regexp {^\s*(\d+)\s+(\d+)\s+(\d+)\s+(.+?)\s*$} $line -> r g b name]} {
                dict set colourNames [string tolower [string map {" " ""} $name]] [list $r $g $b]
            }
        }
        close $f
        break
    }
    return $colourNames
}

# Errors of the widget's scripts arrive here: the interactive viewer shows them in the status
# line and goes on.
proc kavloview::backgroundError {msg opts} {
    variable ui
    if {$ui(snapshot) ne ""} return
    # A frame that fails fails again at each redraw: the message goes out once.
    if {![info exists ui(lastError)] || $ui(lastError) ne $msg} { puts stderr "kavloview: $msg" }
    set ui(lastError) $msg
    set ui(status) "error: $msg"
}

proc kavloview::run {opts} {
    variable ui
    set out [dict get $opts snapshot]
    set headless [expr {$out ne "" && ![haveDisplay]}]
    if {!$headless} {
        package require Tk
        package require kavloplio
    }
    foreach p {kavloutil kavlodemoutil kavlogl} { package require $p }
    models::findImporter
    # Files are checked again now that the formats of kavloimport are known.
    foreach f [dict get $opts files] { models::type $f }
    initState $opts
    if {[catch {colourRGB $ui(background)}]} {
        error "option --background: \"$ui(background)\" is not a colour"
    }
    if {$headless} {
        set w [snapshot::offscreen [dict get $opts width] [dict get $opts height] \
            kavloview::display kavloview::reshape]
    } else {
        interp bgerror {} kavloview::backgroundError
        set interactive [expr {$out eq ""}]
        if {!$interactive} { wm overrideredirect . 1 }
        set w [buildUI [dict get $opts width] [dict get $opts height] $interactive]
        update
        if {$interactive} {
            set files [dict get $opts files]
            if {[llength $files]} { after idle [list kavloview::openFiles $files] }
            if {[dict get $opts watch]} { models::watchStart kavloview::reloaded }
            set ui(lastTick) [clock milliseconds]
            tick
            vwait kavloview::ui(done)
            return
        }
    }
    set files [dict get $opts files]
    foreach f $files {
        models::add {*}[models::load $f]
    }
    if {[llength $files]} {
        models::select 0
        showing models
    }
    snapshot::take $w [dict get $opts frames] kavloview::snapshotStep [snapshot::formatOf $out]
    snapshot::write $out
}

# Frame i of a snapshot shows the gallery's animation i steps from its start.
proc kavloview::snapshotStep {i} {
    variable step
    gallery::setTime [expr {$i * $step}]
}
