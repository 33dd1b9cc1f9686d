// The one way our code includes the glTF library, so that every file sees the same
// configuration: no file system (a model never reaches files beside it; external buffers fail
// and external images stay undecoded), and no image codec of its own (pictures are decoded by
// io/image through the loader hook, under its size limits). The library's code is compiled once,
// in tinygltf_impl.cpp.
#pragma once

#define TINYGLTF_NO_FS
#define TINYGLTF_NO_STB_IMAGE
#define TINYGLTF_NO_STB_IMAGE_WRITE
#define TINYGLTF_NO_EXTERNAL_IMAGE
#include <tiny_gltf.h>
