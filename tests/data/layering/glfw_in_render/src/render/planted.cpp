// A render file that opens windows itself: GLFW belongs to app.
#include <GLFW/glfw3.h>
