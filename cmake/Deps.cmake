# Tcl and Tk through their stub libraries only; X11, GLX and Xmu for drawing and the widget.
find_path(TCL_INCLUDE_DIR tcl.h PATHS /usr/include/tcl8.6 /usr/include/tcl REQUIRED)
find_library(TCL_STUB_LIBRARY NAMES tclstub8.6 tclstub REQUIRED)
find_library(TK_STUB_LIBRARY NAMES tkstub8.6 tkstub REQUIRED)
find_program(TCLSH NAMES tclsh8.6 tclsh REQUIRED)
find_package(X11 REQUIRED)
set(OpenGL_GL_PREFERENCE GLVND)
find_package(OpenGL REQUIRED COMPONENTS OpenGL GLX)
find_library(XMU_LIBRARY Xmu REQUIRED)

add_library(kavlo_tcl INTERFACE)
target_include_directories(kavlo_tcl INTERFACE ${TCL_INCLUDE_DIR} ${X11_INCLUDE_DIR})
target_link_libraries(kavlo_tcl INTERFACE ${TK_STUB_LIBRARY} ${TCL_STUB_LIBRARY})
