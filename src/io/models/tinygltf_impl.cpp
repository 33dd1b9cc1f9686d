// The glTF library's code, compiled with the configuration of tinygltf.hpp (Debian ships it as a
// header whose implementation the including program builds once).
#include <fstream>  // the writers use file streams, which the header includes only with its file system

#define TINYGLTF_IMPLEMENTATION
#include "io/models/tinygltf.hpp"
