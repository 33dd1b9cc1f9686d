// A renderer that calls GL directly instead of through the GPU layer.
#include <epoxy/gl.h>
