// The GPU layer itself may speak GL.
#include <epoxy/egl.h>
#include <epoxy/gl.h>
