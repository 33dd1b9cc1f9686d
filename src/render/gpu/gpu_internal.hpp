// What the GPU interface's handles hold: the GL context, the device's error scopes, budget and
// callbacks, and one record per object with its GL name. Only src/render/gpu includes this.
#pragma once

#include <epoxy/egl.h>
#include <epoxy/gl.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "render/gpu/gpu.hpp"

namespace quarrend::render::gpu {

// A texture's storage asked of a side context (Device::create_texture_beside).
struct SideJob {
  TextureDescriptor desc;
  std::mutex mutex;
  std::condition_variable finished;
  bool done = false;       // under mutex
  bool abandoned = false;  // under mutex: nobody takes it, so the side thread deletes what it made
  bool not_made = false;   // the side context could not be used: the taker makes it itself
  GLuint name = 0;
  GLenum error = GL_NO_ERROR;  // GL's refusal when `name` is 0 and `not_made` false
};

// A context that shares its objects with a device's, current on a thread of its own that makes
// texture storage there one job after another, so that the driver's work for a large texture (a
// software rasteriser clears every byte) goes on beside the device's own thread.
struct SideContext {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLContext main = EGL_NO_CONTEXT;
  EGLContext context = EGL_NO_CONTEXT;  // made and destroyed by the side's thread
  std::thread worker;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::shared_ptr<SideJob>> jobs;  // under mutex
  bool stop = false;                          // under mutex
  enum class Verdict : uint8_t { Pending, Made, Refused };
  Verdict verdict = Verdict::Pending;  // under mutex: whether the thread has its context
  std::condition_variable decided;     // the verdict is in

  // The thread of a side context of `main`'s display and configuration sharing `main`'s objects,
  // which it makes first. When EGL refuses such a context, every job is given back unmade (its
  // taker makes the texture itself).
  static std::unique_ptr<SideContext> make(EGLDisplay display, EGLContext main);
  void post(std::shared_ptr<SideJob> job);
  // Waits for the thread to have made its context, or been refused it; whether it has it.
  bool wait_made();
  // Ends the thread once the job in hand is done; the jobs not started are given back unmade.
  ~SideContext();

 private:
  // Makes the context and makes it current on the calling thread (then sets the driver's compiler
  // up); false when EGL refuses either.
  bool create();
  void set_up_compiler();
  void run();
};

struct ContextState {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLSurface surface = EGL_NO_SURFACE;
  EGLContext context = EGL_NO_CONTEXT;
  bool owned = false;  // made here (surfaceless), so destroyed here
  bool device_taken = false;
  AdapterInfo info;
  Limits limits;

  // Set while the context is lent to a thread of its own (the borrower). Every call on the device
  // from any other thread waits for the loan's end before it touches the device's state or GL:
  // the gate is in make_current and in each DeviceState member and device call that changes state
  // without GL (error scopes, callbacks, the budget, pending maps).
  mutable std::mutex loan_mutex;
  mutable std::condition_variable loan_ended;
  mutable std::atomic<bool> lent{false};
  mutable std::thread::id borrower;  // under loan_mutex

  // Waits while the context is lent to a thread other than this one.
  void await_loan() const;

  // Makes the context current on this thread unless it already is.
  void make_current() const;

  // The side context for textures made beside the device's thread, made on first use by the
  // thread that owns the device (`side_tried` then set, `side` none when it could not be made).
  std::unique_ptr<SideContext> side;
  bool side_tried = false;
  // Starts the side context's thread, once.
  void start_side();
  ~ContextState();
};

struct DeviceState {
  std::shared_ptr<ContextState> context;
  Limits limits;
  std::optional<uint64_t> budget;
  uint64_t allocated = 0;
  struct Scope {
    ErrorFilter filter;
    std::optional<GpuError> error;
  };
  std::vector<Scope> scopes;
  UncapturedErrorCallback uncaptured;
  DeviceLostCallback on_lost;
  bool is_lost = false;
  uint64_t gl_errors = 0;  // GL errors the debug output reported
  GLuint empty_vao = 0;
  // Buffers with a map request waiting for the next poll.
  std::vector<std::weak_ptr<BufferObject>> pending_maps;

  void current() const { context->make_current(); }
  // Hands the error to the innermost scope of its filter, else to the uncaptured callback.
  void raise(ErrorFilter kind, std::string message);
  // Counts `bytes` against the budget; false (and an out-of-memory error) when past it.
  bool reserve(uint64_t bytes, std::string_view label);
  void release(uint64_t bytes) {
    context->await_loan();
    allocated -= bytes < allocated ? bytes : allocated;
  }
  void lose(DeviceLostReason reason, std::string_view message);
  ~DeviceState();
};

struct BufferObject {
  std::shared_ptr<DeviceState> device;
  GLuint name = 0;
  uint64_t size = 0;
  uint64_t reserved = 0;
  uint32_t usage = 0;
  std::string label;
  MapState map_state = MapState::Unmapped;
  uint64_t map_offset = 0, map_size = 0;
  const uint8_t* mapped = nullptr;
  std::function<void(MapAsyncStatus)> map_done;
  void free();
  ~BufferObject() { free(); }
};

struct TextureObject {
  std::shared_ptr<DeviceState> device;
  GLuint name = 0;
  // A plain 2D view of layer 0 and every level, made on first request for the GUI's renderer,
  // which binds textures as GL_TEXTURE_2D while ours are all 2D arrays.
  GLuint gui_name = 0;
  bool borrowed = false;  // another owner's texture (wrap_native_texture): never deleted here
  uint64_t reserved = 0;
  TextureDescriptor desc;
  void free();
  ~TextureObject() { free(); }
};

// A texture asked of the side context, until it is taken: the object the texture will be (its
// name 0 meanwhile, its bytes counted against the budget from the request on) and the side's job,
// or no job when the object was made, or refused, at the request.
struct PendingTextureState {
  std::shared_ptr<TextureObject> object;
  std::shared_ptr<SideJob> job;
  ~PendingTextureState();
};

struct TextureViewObject {
  std::shared_ptr<TextureObject> texture;
  TextureViewDimension dimension = TextureViewDimension::D2Array;
  uint32_t base_mip = 0, mip_count = 1, base_layer = 0, layer_count = 1;
  GLuint view_name = 0;  // a GL texture view when the range or dimension differs from the texture
  GLuint bind_name() const { return view_name != 0 ? view_name : texture->name; }
  ~TextureViewObject();
};

struct SamplerObject {
  std::shared_ptr<DeviceState> device;
  GLuint name = 0;
  SamplerDescriptor desc;
  ~SamplerObject();
};

struct BindGroupLayoutObject {
  BindGroupLayoutDescriptor desc;
};

struct BindGroupObject {
  std::shared_ptr<BindGroupLayoutObject> layout;
  std::vector<BindGroupEntry> entries;
};

struct ShaderModuleObject {
  std::string label;
  std::string code;
};

struct PipelineLayoutObject {
  std::vector<BindGroupLayout> layouts;
};

struct RenderPipelineObject {
  std::shared_ptr<DeviceState> device;
  RenderPipelineDescriptor desc;
  GLuint program = 0;
  GLuint vao = 0;
  ~RenderPipelineObject();
};

// GL's description of a texture format.
struct GlFormat {
  GLenum internal = 0;
  GLenum format = 0;  // for uploads and read-back
  GLenum type = 0;
  bool integer = false;
  bool depth = false;
};
GlFormat gl_format(TextureFormat format);
GLenum gl_compare(CompareFunction function);

}  // namespace quarrend::render::gpu
