// An io file that reaches for EGL.
#include <vector>

#include <EGL/egl.h>
