// Instance, adapter and device over EGL and OpenGL 4.5: context creation (surfaceless or the
// window's), limits, error routing (scopes, uncaptured callback, device loss), the allocation
// budget, and buffer, texture and sampler creation with their validation.

#include <algorithm>
#include <bit>
#include <cstring>
#include <exception>
#include <thread>
#include <utility>

#include "core/platform/thread_start.hpp"
#include "render/gpu/gpu_internal.hpp"

namespace quarrend::render::gpu {

// ---- formats ----

std::string_view format_name(TextureFormat format) {
  // There is no default case, so a compiler can warn about an enumerator that is not handled. The
  // "?" is reached only by a value outside the list.
  switch (format) {
    case TextureFormat::R8Uint: return "R8Uint";
    case TextureFormat::R16Sint: return "R16Sint";
    case TextureFormat::R32Uint: return "R32Uint";
    case TextureFormat::R32Sint: return "R32Sint";
    case TextureFormat::R32Float: return "R32Float";
    case TextureFormat::Rgba32Uint: return "Rgba32Uint";
    case TextureFormat::Rgba32Float: return "Rgba32Float";
    case TextureFormat::Rgba8Unorm: return "Rgba8Unorm";
    case TextureFormat::Rgba8UnormSrgb: return "Rgba8UnormSrgb";
    case TextureFormat::Bgra8Unorm: return "Bgra8Unorm";
    case TextureFormat::Depth24Plus: return "Depth24Plus";
    case TextureFormat::Depth32Float: return "Depth32Float";
  }
  return "?";
}

// The default of 4 covers the single 32-bit channels, the four 8-bit channels and both depth
// formats. A new format of another size needs its own case, because texture_bytes charges the
// allocation budget by this number.
uint32_t texel_bytes(TextureFormat format) {
  switch (format) {
    case TextureFormat::R8Uint: return 1;
    case TextureFormat::R16Sint: return 2;
    case TextureFormat::Rgba32Uint:
    case TextureFormat::Rgba32Float: return 16;
    default: return 4;
  }
}

// The two flags at the end mark integer and depth formats; make_texture_storage chooses nearest
// filtering when either is set. The internal format is also what texture views are made with, so
// storage and view agree.
GlFormat gl_format(TextureFormat format) {
  switch (format) {
    case TextureFormat::R8Uint: return {GL_R8UI, GL_RED_INTEGER, GL_UNSIGNED_BYTE, true, false};
    case TextureFormat::R16Sint: return {GL_R16I, GL_RED_INTEGER, GL_SHORT, true, false};
    case TextureFormat::R32Uint: return {GL_R32UI, GL_RED_INTEGER, GL_UNSIGNED_INT, true, false};
    case TextureFormat::R32Sint: return {GL_R32I, GL_RED_INTEGER, GL_INT, true, false};
    case TextureFormat::R32Float: return {GL_R32F, GL_RED, GL_FLOAT, false, false};
    case TextureFormat::Rgba32Uint: return {GL_RGBA32UI, GL_RGBA_INTEGER, GL_UNSIGNED_INT, true, false};
    case TextureFormat::Rgba32Float: return {GL_RGBA32F, GL_RGBA, GL_FLOAT, false, false};
    case TextureFormat::Rgba8Unorm: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, false, false};
    case TextureFormat::Rgba8UnormSrgb: return {GL_SRGB8_ALPHA8, GL_RGBA, GL_UNSIGNED_BYTE, false, false};
    // GL has no BGRA internal format: the storage is the same as for Rgba8Unorm, and only the
    // order of the client's pixels differs.
    case TextureFormat::Bgra8Unorm: return {GL_RGBA8, GL_BGRA, GL_UNSIGNED_BYTE, false, false};
    case TextureFormat::Depth24Plus: return {GL_DEPTH_COMPONENT24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT, false, true};
    case TextureFormat::Depth32Float: return {GL_DEPTH_COMPONENT32F, GL_DEPTH_COMPONENT, GL_FLOAT, false, true};
  }
  return {};
}

std::string_view lost_reason_name(DeviceLostReason reason) {
  return reason == DeviceLostReason::Destroyed ? "Destroyed" : "Unknown";
}

// Colour is weighted by the source's alpha, while alpha itself is added with weight one. A source
// alpha of 0.25 over an opaque target gives 0.25 + 1 * 0.75 = 1, so the target stays opaque;
// weighting alpha like colour would give 0.8125.
BlendState alpha_blending() {
  return {{BlendOperation::Add, BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha},
          {BlendOperation::Add, BlendFactor::One, BlendFactor::OneMinusSrcAlpha}};
}

// ---- context ----

namespace {

std::string gl_text(GLenum name) {
  const auto* text = reinterpret_cast<const char*>(glGetString(name));
  return text ? std::string(text) : std::string();
}

// Looks for known names inside the renderer text, with case respected. Software rasterizers are
// tested first, so a virtual GPU whose text also names llvmpipe counts as Cpu. Hardware drivers
// end as Other, since the text is not searched for them.
DeviceType device_type_of(const std::string& renderer) {
  for (const char* soft : {"llvmpipe", "softpipe", "SWR", "swrast"}) {
    if (renderer.find(soft) != std::string::npos) return DeviceType::Cpu;
  }
  if (renderer.find("virgl") != std::string::npos || renderer.find("SVGA3D") != std::string::npos) {
    return DeviceType::VirtualGpu;
  }
  return DeviceType::Other;
}

// Describes the context current on this thread; fails below OpenGL 4.5 core.
Status describe_current(ContextState& state) {
  GLint major = 0, minor = 0, mask = 0;
  glGetIntegerv(GL_MAJOR_VERSION, &major);
  glGetIntegerv(GL_MINOR_VERSION, &minor);
  glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &mask);
  // Folds the version into one number: 4.5 gives 45 and 4.6 gives 46, which pass, while 3.3 gives
  // 33 and fails. The profile bit is needed as well, so a 4.6 compatibility context is refused.
  if (major * 10 + minor < 45 || (mask & GL_CONTEXT_CORE_PROFILE_BIT) == 0) {
    return Error(ErrorKind::Unsupported, "OpenGL " + std::to_string(major) + "." + std::to_string(minor) +
                                             " is below the 4.5 core profile the renderer needs");
  }
  state.info.name = gl_text(GL_RENDERER);
  state.info.vendor = gl_text(GL_VENDOR);
  state.info.driver = gl_text(GL_VERSION);
  state.info.device_type = device_type_of(state.info.name);
  // The values start at 0 and are clamped at 0 before the unsigned casts, so a query left
  // unanswered becomes a limit of 0 and not a huge one.
  GLint size = 0, layers = 0, uniform = 0;
  GLint64 storage = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
  glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &layers);
  glGetIntegerv(GL_MAX_UNIFORM_BLOCK_SIZE, &uniform);
  glGetInteger64v(GL_MAX_SHADER_STORAGE_BLOCK_SIZE, &storage);
  state.limits.max_texture_dimension_2d = static_cast<uint32_t>(std::max(size, 0));
  state.limits.max_texture_array_layers = static_cast<uint32_t>(std::max(layers, 0));
  state.limits.max_uniform_buffer_binding_size = static_cast<uint32_t>(std::max(uniform, 0));
  state.limits.max_storage_buffer_binding_size = static_cast<uint64_t>(std::max<GLint64>(storage, 0));
  // GL has no query for the largest buffer, so this limit is a constant of the renderer.
  state.limits.max_buffer_size = kMaxBufferSize;
  return ok();
}

// eglGetError returns the result of this thread's latest EGL call and resets it. Call this
// directly after the failing call, as another EGL call in between would replace the code.
std::string egl_error_text(const char* what) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04X", static_cast<unsigned>(eglGetError()));
  return std::string(what) + " failed (EGL error " + code + ")";
}

}  // namespace

// The common case costs one atomic load and no lock. During a loan the caller sleeps until the
// loan ends, unless it is the borrower itself, whose own GL work has to pass through here.
void ContextState::await_loan() const {
  if (!lent.load(std::memory_order_acquire)) return;
  std::unique_lock lock(loan_mutex);
  const std::thread::id self = std::this_thread::get_id();
  // Both values change only under `loan_mutex`, which the predicate holds, so a relaxed load is
  // enough here; the acquire load above pairs with the release store that ends a loan.
  loan_ended.wait(lock, [&] { return !lent.load(std::memory_order_relaxed) || borrower == self; });
}

// A thread on which the context is current returns at once, as lend_context releases it before
// another thread takes it. Others wait for the loan first, because EGL refuses a context that is
// current on another thread.
void ContextState::make_current() const {
  if (eglGetCurrentContext() == context) return;
  await_loan();
  eglMakeCurrent(display, surface, surface, context);
}

// Kept alive by the ContextLoan while the worker runs: the worker holds a pointer to `failure` and
// a reference into `context`. `failure` needs no lock, being written before the thread ends and
// read after it is joined.
struct LoanState {
  std::shared_ptr<ContextState> context;
  std::thread worker;
  std::exception_ptr failure;
};

ContextLoan& ContextLoan::operator=(ContextLoan&& other) noexcept {
  if (this != &other) {
    // The loan held so far is finished before it is replaced; destroying a std::thread that is
    // still joinable would terminate the process.
    join();
    state_ = std::move(other.state_);
  }
  return *this;
}

// The state is moved out first, so the loan is empty even when this throws, and a second join does
// nothing. The context is taken back before the worker's exception is rethrown, so the caller has
// its context again in both cases.
void ContextLoan::join() {
  if (!state_) return;
  const std::shared_ptr<LoanState> state = std::move(state_);
  state->worker.join();
  state->context->make_current();
  if (state->failure) std::rethrow_exception(state->failure);
}

// Answers without waiting for the loan to end. Between the start of a loan and the worker's entry
// of its id, `borrower` is the empty id, which equals no running thread, so the context already
// counts as lent to others.
bool Device::lent_elsewhere() const {
  if (!state_) return false;
  const ContextState& c = *state_->context;
  if (!c.lent.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(c.loan_mutex);
  return c.lent.load(std::memory_order_relaxed) && c.borrower != std::this_thread::get_id();
}

ContextLoan Device::lend_context(std::function<void()> work) const {
  // An earlier loan is waited out, so at most one runs at a time. Without a device, or when this
  // thread does not hold the context, there is nothing to lend: the work runs right here, its
  // exceptions go straight to the caller, and the returned loan is empty.
  if (state_) state_->context->await_loan();
  if (!state_ || eglGetCurrentContext() != state_->context->context) {
    work();
    return ContextLoan();
  }
  auto loan = std::make_shared<LoanState>();
  loan->context = state_->context;
  const ContextState& c = *loan->context;
  {
    // Marked as lent before the context is released. Otherwise another thread could take the
    // context in the gap before the worker does.
    std::lock_guard lock(c.loan_mutex);
    c.borrower = std::thread::id();
    c.lent.store(true, std::memory_order_release);
  }
  // A context can be current on one thread only, so it is released here before the worker starts.
  eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  loan->worker = core::threads::start([&c, failure = &loan->failure, work = std::move(work)] {
    {
      // Entered before the work runs: its GL calls go through await_loan, and without this id the
      // worker would wait for the end of its own loan.
      std::lock_guard lock(c.loan_mutex);
      c.borrower = std::this_thread::get_id();
    }
    const bool taken = eglMakeCurrent(c.display, c.surface, c.surface, c.context) == EGL_TRUE;
    const auto end_loan = [&] {
      {
        std::lock_guard lock(c.loan_mutex);
        c.borrower = std::thread::id();
        c.lent.store(false, std::memory_order_release);
      }
      c.loan_ended.notify_all();
    };
    // A context that cannot be taken here is not held anywhere: the loan ends at once, and the
    // work's calls make it current as every call does.
    if (!taken) end_loan();
    // An exception leaving a thread's function would terminate the process, so it is kept for join
    // to rethrow on the lending thread.
    try {
      work();
    } catch (...) {
      *failure = std::current_exception();
    }
    // Released before the loan is declared over, so that a thread woken by end_loan can make the
    // context current at once.
    if (taken) {
      eglMakeCurrent(c.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
      end_loan();
    }
  });
  return ContextLoan(std::move(loan));
}

ContextState::~ContextState() {
  // Ends the side thread first, since that thread uses this display and context to create its own.
  // A context taken from a window is then left to its owner.
  side.reset();
  if (!owned) return;
  // EGL puts off destroying a context that is still current, so it is released first when this
  // thread holds it.
  if (eglGetCurrentContext() == context) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  eglDestroyContext(display, context);
  // The display is shared by every surfaceless instance of the process; it is not terminated.
}

// Names the drawing surface only; RestoreCurrentContext keeps the reading surface separately,
// because the two may differ.
NativeContext current_native_context() {
  return {eglGetCurrentDisplay(), eglGetCurrentSurface(EGL_DRAW), eglGetCurrentContext()};
}

RestoreCurrentContext::RestoreCurrentContext()
    : saved_(current_native_context()), read_surface_(eglGetCurrentSurface(EGL_READ)) {}

RestoreCurrentContext::~RestoreCurrentContext() {
  // When nothing was current at construction, whatever is current now is released. The display
  // then comes from the present context, as the saved one has none.
  if (saved_.context == nullptr) {
    if (EGLDisplay d = eglGetCurrentDisplay(); d != EGL_NO_DISPLAY) {
      eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    }
    return;
  }
  eglMakeCurrent(static_cast<EGLDisplay>(saved_.display), static_cast<EGLSurface>(saved_.surface),
                 static_cast<EGLSurface>(read_surface_), static_cast<EGLContext>(saved_.context));
}

Result<Instance> Instance::surfaceless() {
  // Through the extension's entry point: before a display exists the EGL version is unknown.
  auto get_platform_display =
      reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
  // Each failure on the way is returned as Unsupported with the step that failed, so a caller can
  // tell a missing platform from a missing OpenGL version.
  if (get_platform_display == nullptr) return Error(ErrorKind::Unsupported, "EGL lacks platform displays");
  EGLDisplay display = get_platform_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
  if (display == EGL_NO_DISPLAY) return Error(ErrorKind::Unsupported, "EGL has no surfaceless platform");
  EGLint major = 0, minor = 0;
  if (!eglInitialize(display, &major, &minor)) return Error(ErrorKind::Unsupported, egl_error_text("eglInitialize"));
  // eglCreateContext makes a context for the API bound on this thread, so this has to come before
  // it.
  if (!eglBindAPI(EGL_OPENGL_API)) return Error(ErrorKind::Unsupported, egl_error_text("eglBindAPI"));
  const EGLint config_attribs[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT, EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  // Finding no config is not yet a failure. A null config goes on to eglCreateContext, which
  // accepts it where contexts without a config are supported and otherwise fails into the error
  // below.
  if (!eglChooseConfig(display, config_attribs, &config, 1, &count) || count < 1) config = nullptr;
  const EGLint context_attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                                    EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                    EGL_NONE};
  EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, context_attribs);
  if (context == EGL_NO_CONTEXT) {
    return Error(ErrorKind::Unsupported, egl_error_text("creating an OpenGL 4.5 core context"));
  }
  // From here the state owns the context: every later error return drops `state`, whose destructor
  // then destroys the context.
  auto state = std::make_shared<ContextState>();
  state->display = display;
  state->context = context;
  state->owned = true;
  if (!eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context)) {
    return Error(ErrorKind::Unsupported, egl_error_text("eglMakeCurrent without a surface"));
  }
  if (auto described = describe_current(*state); !described) return std::move(described).error();
  Instance instance;
  instance.context_ = std::move(state);
  return instance;
}

// Uses the window's context without marking it as owned, so its destruction stays with the window.
// The native surface is kept because make_current binds it for both drawing and reading.
Result<Instance> Instance::from_native(const NativeContext& native) {
  if (native.display == nullptr || native.context == nullptr) {
    return Error(ErrorKind::Unsupported, "the window has no EGL context");
  }
  auto state = std::make_shared<ContextState>();
  state->display = static_cast<EGLDisplay>(native.display);
  state->surface = native.surface ? static_cast<EGLSurface>(native.surface) : EGL_NO_SURFACE;
  state->context = static_cast<EGLContext>(native.context);
  state->make_current();
  // make_current reports nothing, so success is read from which context is current afterwards.
  if (eglGetCurrentContext() != state->context) return Error(ErrorKind::Unsupported, egl_error_text("eglMakeCurrent"));
  if (auto described = describe_current(*state); !described) return std::move(described).error();
  Instance instance;
  instance.context_ = std::move(state);
  return instance;
}

Result<Adapter> Instance::request_adapter() const {
  if (!context_) return Error(ErrorKind::Unsupported, "no GPU instance");
  return Adapter(context_);
}

const AdapterInfo& Adapter::info() const { return context_->info; }
const Limits& Adapter::limits() const { return context_->limits; }

namespace {

void GLAPIENTRY on_gl_debug(GLenum source, GLenum type, GLuint, GLenum, GLsizei length, const GLchar* message,
                            const void* user) {
  // Compile and link failures are reported by the pipeline with its label and entry point.
  if (type != GL_DEBUG_TYPE_ERROR || source == GL_DEBUG_SOURCE_SHADER_COMPILER || user == nullptr) return;
  auto* device = const_cast<DeviceState*>(static_cast<const DeviceState*>(user));
  // A negative length means that the message ends with a null character.
  std::string text(message, length >= 0 ? static_cast<size_t>(length) : std::strlen(message));
  // GL's debug output has no type of its own for memory errors, so the message text decides
  // between the two filters.
  const bool oom = text.find("OUT_OF_MEMORY") != std::string::npos;
  // Counted before raise and whatever raise does with the error, so creation code can compare the
  // count before and after its GL calls even when a scope swallows the message.
  ++device->gl_errors;
  device->raise(oom ? ErrorFilter::OutOfMemory : ErrorFilter::Validation, std::move(text));
}

}  // namespace

Result<Device> Adapter::request_device(const DeviceDescriptor& descriptor) const {
  if (!context_) return Error(ErrorKind::Unsupported, "no GPU adapter");
  // One device per context: the debug callback and its user pointer are context state with a
  // single slot, which a second device would take from the first.
  if (context_->device_taken) return Error(ErrorKind::Unsupported, "the adapter's device was already requested");
  context_->make_current();
  auto state = std::make_shared<DeviceState>();
  state->context = context_;
  state->limits = context_->limits;
  Limits& l = state->limits;
  // A request can only lower a limit. With an adapter limit of 16384, asking for 8192 gives 8192,
  // and asking for 32768 still gives 16384.
  if (descriptor.max_texture_dimension_2d) {
    l.max_texture_dimension_2d = std::min(l.max_texture_dimension_2d, *descriptor.max_texture_dimension_2d);
  }
  if (descriptor.max_texture_array_layers) {
    l.max_texture_array_layers = std::min(l.max_texture_array_layers, *descriptor.max_texture_array_layers);
  }
  if (descriptor.max_buffer_size) l.max_buffer_size = std::min(l.max_buffer_size, *descriptor.max_buffer_size);
  state->budget = descriptor.allocation_budget;
  glEnable(GL_DEBUG_OUTPUT);
  // Synchronous output runs the callback inside the failing GL call, on the same thread. The error
  // is then already counted when that call returns, which create_buffer and create_texture depend
  // on.
  glEnable(GL_DEBUG_OUTPUT_SYNCHRONOUS);
  // First everything is turned off, then errors alone are turned on; the later call wins for what
  // both cover.
  glDebugMessageControl(GL_DONT_CARE, GL_DONT_CARE, GL_DONT_CARE, 0, nullptr, GL_FALSE);
  glDebugMessageControl(GL_DONT_CARE, GL_DEBUG_TYPE_ERROR, GL_DONT_CARE, 0, nullptr, GL_TRUE);
  // GL keeps this plain pointer without sharing ownership, so ~DeviceState removes the callback
  // before the memory goes.
  glDebugMessageCallback(on_gl_debug, state.get());
  // A core profile draws only with a vertex array bound, even when no vertex attributes are used.
  glCreateVertexArrays(1, &state->empty_vao);
  context_->device_taken = true;
  return Device(std::move(state));
}

// ---- device state ----

void DeviceState::raise(ErrorFilter kind, std::string message) {
  // The scopes, the callbacks and the lost flag may be in the borrower's use during a loan, so
  // other threads wait here.
  context->await_loan();
  if (is_lost) return;
  // Goes from the innermost scope outwards to the first with the same filter. With a Validation
  // scope outside an OutOfMemory scope, a validation error passes the inner and lands in the
  // outer. A scope keeps its first error; later ones that reach it are dropped, and do not move on
  // to an outer scope or the callback.
  for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
    if (scope->filter != kind) continue;
    if (!scope->error) scope->error = GpuError{kind, std::move(message)};
    return;
  }
  if (uncaptured) uncaptured(GpuError{kind, std::move(message)});
}

// Charges bytes before GL is asked for them, and raises an error when they do not fit. With a
// budget of 100 and 60 allocated, 40 more are accepted and 50 refused. The first comparison keeps
// the subtraction from wrapping below zero. Without a budget the bytes are only counted.
bool DeviceState::reserve(uint64_t bytes, std::string_view label) {
  context->await_loan();
  if (budget && (bytes > *budget || allocated > *budget - bytes)) {
    raise(ErrorFilter::OutOfMemory,
          "out of memory: " + std::to_string(bytes) + " bytes for \"" + std::string(label) + "\"");
    return false;
  }
  allocated += bytes;
  return true;
}

// Only the first loss counts. The flag is set before the callback runs, so errors raised from
// inside the callback are already ignored, and the open scopes are dropped with their errors.
void DeviceState::lose(DeviceLostReason reason, std::string_view message) {
  context->await_loan();
  if (is_lost) return;
  is_lost = true;
  scopes.clear();
  if (on_lost) on_lost(reason, message);
}

DeviceState::~DeviceState() {
  // The GL calls below act on whichever context is current, so the device's own is made current
  // first.
  current();
  glDebugMessageCallback(nullptr, nullptr);
  if (empty_vao != 0) glDeleteVertexArrays(1, &empty_vao);
}

// ---- device ----

const Limits& Device::limits() const { return state_->limits; }
const AdapterInfo& Device::adapter_info() const { return state_->context->info; }

void Device::push_error_scope(ErrorFilter filter) const {
  // Waiting out a loan keeps the scope stack from changing under the borrower, whose errors search
  // it.
  state_->context->await_loan();
  state_->scopes.push_back({filter, std::nullopt});
}

ErrorScopeResult Device::pop_error_scope() const {
  state_->context->await_loan();
  // A loss clears the open scopes, so the pops that still follow find the stack empty and get an
  // empty result. On a live device an unmatched pop is answered with a Validation error in the
  // result itself, not sent through raise.
  if (state_->scopes.empty()) {
    if (state_->is_lost) return {};
    return {true, GpuError{ErrorFilter::Validation, "pop_error_scope without an open error scope"}};
  }
  ErrorScopeResult result{true, std::move(state_->scopes.back().error)};
  state_->scopes.pop_back();
  return result;
}

void Device::set_uncaptured_error_callback(UncapturedErrorCallback callback) const {
  // The wait keeps the callback from being replaced while the borrower may be calling it.
  state_->context->await_loan();
  state_->uncaptured = std::move(callback);
}

void Device::set_device_lost_callback(DeviceLostCallback callback) const {
  state_->context->await_loan();
  state_->on_lost = std::move(callback);
}

void Device::destroy() const { state_->lose(DeviceLostReason::Destroyed, "the device was destroyed"); }
bool Device::lost() const { return state_->is_lost; }
uint64_t Device::allocated_bytes() const {
  state_->context->await_loan();
  return state_->allocated;
}

// Carries out the maps that map_async has only queued; a callback waiting for its buffer is not
// told of success before this runs. With `wait`, all GL commands issued so far are finished first.
void Device::poll(bool wait) const {
  state_->current();
  if (wait) glFinish();
  // The list is taken out before any callback runs. A callback that calls map_async then appends
  // to the emptied member list, which the next poll handles, and does not disturb this loop.
  auto pending = std::move(state_->pending_maps);
  state_->pending_maps.clear();
  for (auto& weak : pending) {
    auto buffer = weak.lock();
    // Skips buffers that are gone and requests that were unmapped meanwhile. A buffer unmapped and
    // mapped again before this poll is listed twice: the first entry maps it, and the second finds
    // it no longer Pending.
    if (!buffer || buffer->map_state != MapState::Pending) continue;
    auto done = std::move(buffer->map_done);
    buffer->map_done = nullptr;
    if (buffer->name == 0) {
      buffer->map_state = MapState::Unmapped;
      if (done) done(MapAsyncStatus::Aborted);
      continue;
    }
    // GL returns null when it refuses the mapping; the buffer then goes back to Unmapped. The
    // state is settled before the callback runs, so the callback can read mapped_range directly.
    buffer->mapped = static_cast<const uint8_t*>(glMapNamedBufferRange(
        buffer->name, static_cast<GLintptr>(buffer->map_offset), static_cast<GLsizeiptr>(buffer->map_size),
        GL_MAP_READ_BIT));
    buffer->map_state = buffer->mapped ? MapState::Mapped : MapState::Unmapped;
    if (done) done(buffer->mapped ? MapAsyncStatus::Success : MapAsyncStatus::ValidationError);
  }
}

// ---- buffers ----

void BufferObject::free() {
  // A name of 0 means never made or already freed, so a repeated call neither deletes twice nor
  // returns the same bytes to the budget twice.
  if (name == 0) return;
  device->current();
  if (map_state == MapState::Mapped) glUnmapNamedBuffer(name);
  glDeleteBuffers(1, &name);
  name = 0;
  device->release(reserved);
  reserved = 0;
  mapped = nullptr;
  map_state = MapState::Unmapped;
}

bool Buffer::valid() const { return object_ && object_->name != 0; }
uint64_t Buffer::size() const { return object_ ? object_->size : 0; }
uint32_t Buffer::usage() const { return object_ ? object_->usage : 0; }
// Returns a reference, so an empty handle needs a string that outlives the call.
const std::string& Buffer::label() const {
  static const std::string none;
  return object_ ? object_->label : none;
}
MapState Buffer::map_state() const { return object_ ? object_->map_state : MapState::Unmapped; }

// Only checks and queues the request; the mapping happens in poll. A refusal is reported twice, as
// a validation error on the device and through `done`.
void Buffer::map_async(uint64_t offset, uint64_t size, std::function<void(MapAsyncStatus)> done) {
  auto fail = [&](std::string why) {
    if (object_) object_->device->raise(ErrorFilter::Validation, "map_async of \"" + object_->label + "\": " + why);
    if (done) done(MapAsyncStatus::ValidationError);
  };
  if (!valid()) return fail("invalid buffer");
  if ((object_->usage & BufferUsage::MapRead) == 0) return fail("buffer lacks MapRead usage");
  if (object_->map_state != MapState::Unmapped) return fail("buffer is already mapped or pending");
  // The offset must be a multiple of 8 and the size a multiple of 4. The offset is compared first,
  // so the subtraction cannot wrap: in a buffer of 64 bytes, offset 56 leaves 8, and a size of 12
  // is refused.
  if (offset % 8 != 0 || size % 4 != 0 || offset > object_->size || size > object_->size - offset) {
    return fail("range " + std::to_string(offset) + "+" + std::to_string(size) + " outside the buffer or misaligned");
  }
  object_->device->context->await_loan();
  object_->map_state = MapState::Pending;
  object_->map_offset = offset;
  object_->map_size = size;
  object_->map_done = std::move(done);
  // The list holds weak references, which poll has to lock, so a queued request does not keep its
  // buffer alive.
  object_->device->pending_maps.push_back(object_);
}

// The pointer already starts at the mapped offset: after mapping from offset 16, element 0 is byte
// 16 of the buffer. The span must not be used after unmap or destroy.
std::span<const uint8_t> Buffer::mapped_range() const {
  if (!object_ || object_->map_state != MapState::Mapped || object_->mapped == nullptr) return {};
  return {object_->mapped, static_cast<size_t>(object_->map_size)};
}

void Buffer::unmap() {
  if (!object_ || object_->map_state == MapState::Unmapped) return;
  // A pending request has no GL mapping to undo, so only its callback is told Aborted. Its entry
  // stays in the device's list, and poll passes over it because the state is no longer Pending.
  if (object_->map_state == MapState::Mapped) {
    object_->device->current();
    glUnmapNamedBuffer(object_->name);
  } else if (object_->map_done) {
    auto done = std::move(object_->map_done);
    object_->map_done = nullptr;
    done(MapAsyncStatus::Aborted);
  }
  object_->mapped = nullptr;
  object_->map_state = MapState::Unmapped;
}

void Buffer::destroy() {
  if (object_) object_->free();
}

// Returns a Buffer holding an object in every case. After a failure its name is 0, so valid() is
// false, but size, usage and label can still be read; the reason goes to the device's error
// routing. On a lost device it fails silently.
Buffer Device::create_buffer(const BufferDescriptor& d) const {
  auto object = std::make_shared<BufferObject>();
  object->device = state_;
  object->size = d.size;
  object->usage = d.usage;
  object->label = d.label;
  DeviceState& s = *state_;
  if (s.is_lost) return Buffer(object);
  auto invalid = [&](std::string why) {
    s.raise(ErrorFilter::Validation, "buffer \"" + d.label + "\": " + why);
    return Buffer(object);
  };
  if (d.mapped_at_creation) return invalid("mapping at creation is not supported");
  if (d.usage == 0) return invalid("no usage");
  // The inverted mask finds any usage other than these two: MapRead with CopyDst passes, MapRead
  // with any third usage is refused.
  const uint32_t map_read_partners = BufferUsage::MapRead | BufferUsage::CopyDst;
  if ((d.usage & BufferUsage::MapRead) != 0 && (d.usage & ~map_read_partners) != 0) {
    return invalid("MapRead combines only with CopyDst");
  }
  if (d.size > s.limits.max_buffer_size) {
    return invalid(std::to_string(d.size) + " bytes exceed the maximum buffer size of " +
                   std::to_string(s.limits.max_buffer_size));
  }
  // GL refuses empty storage; an empty buffer still gets a few bytes behind it.
  const uint64_t stored = std::max<uint64_t>((d.size + 3) / 4 * 4, 4);
  // The budget is charged with the stored size, rounded up to 4 bytes: 10 bytes take 12 and an
  // empty buffer takes 4. The object's size stays as asked.
  if (!s.reserve(stored, d.label)) return Buffer(object);
  s.current();
  // The error count before the GL calls; debug output is synchronous, so a higher count afterwards
  // means that one of them failed.
  const uint64_t errors = s.gl_errors;
  glCreateBuffers(1, &object->name);
  // The storage is immutable, and this flag is what still allows glNamedBufferSubData to write to
  // it, as create_buffer_init does.
  GLbitfield flags = GL_DYNAMIC_STORAGE_BIT;
  if (d.usage & BufferUsage::MapRead) flags |= GL_MAP_READ_BIT;
  if (d.usage & BufferUsage::MapWrite) flags |= GL_MAP_WRITE_BIT;
  glNamedBufferStorage(object->name, static_cast<GLsizeiptr>(stored), nullptr, flags);
  // Set before the error check, so that free() returns these bytes to the budget.
  object->reserved = stored;
  if (s.gl_errors != errors) {
    object->free();
    return Buffer(object);
  }
  if (!d.label.empty()) glObjectLabel(GL_BUFFER, object->name, -1, d.label.c_str());
  return Buffer(object);
}

// The size is rounded up to a multiple of 4, so 10 bytes of contents make a buffer of 12. When
// creation fails, the error has already been raised and the invalid buffer is returned as it is.
Buffer Device::create_buffer_init(std::string_view label, std::span<const uint8_t> contents, uint32_t usage) const {
  BufferDescriptor d{std::string(label), (contents.size() + 3) / 4 * 4, usage | BufferUsage::CopyDst, false};
  Buffer buffer = create_buffer(d);
  if (!buffer.valid() || contents.empty()) return buffer;
  // create_buffer has just made the context current on this thread, so it need not be done again.
  glNamedBufferSubData(buffer.object()->name, 0, static_cast<GLsizeiptr>(contents.size()), contents.data());
  // The buffer keeps the usage asked for; the copy destination was only for filling it.
  buffer.object()->usage = usage;
  return buffer;
}

// ---- textures ----

void TextureObject::free() {
  if (name == 0) return;
  // A wrapped texture belongs to someone else: its name is forgotten, not deleted, and no bytes
  // were reserved for it.
  if (borrowed) {
    name = 0;
    return;
  }
  device->current();
  // The GUI's view shares the texture's storage, and GL keeps that storage until the last name
  // using it is deleted. Both names must therefore go before the bytes count as released.
  if (gui_name != 0) glDeleteTextures(1, &gui_name);
  gui_name = 0;
  glDeleteTextures(1, &name);
  name = 0;
  device->release(reserved);
  reserved = 0;
}

bool Texture::valid() const { return object_ && object_->name != 0; }
Extent3D Texture::size() const { return object_ ? object_->desc.size : Extent3D{}; }
uint32_t Texture::mip_level_count() const { return object_ ? object_->desc.mip_level_count : 0; }
TextureFormat Texture::format() const { return object_ ? object_->desc.format : TextureFormat::Rgba8Unorm; }
uint32_t Texture::usage() const { return object_ ? object_->desc.usage : 0; }
const std::string& Texture::label() const {
  static const std::string none;
  return object_ ? object_->desc.label : none;
}
// Textures are made as 2D arrays, while the GUI samples plain 2D ones, so the first call makes a
// 2D view of the same storage and later calls return it. The result is 0 for an invalid texture,
// one with several layers, or one without TextureBinding usage. free() deletes the view.
uintptr_t Texture::native_id() const {
  if (!valid()) return 0;
  TextureObject& t = *object_;
  const bool sampled = (t.desc.usage & TextureUsage::TextureBinding) != 0;
  if (t.gui_name == 0 && t.desc.size.depth_or_array_layers == 1 && sampled) {
    t.device->current();
    // glTextureView needs a name that has no target yet, so glGenTextures is used; a name from
    // glCreateTextures would be refused.
    glGenTextures(1, &t.gui_name);
    glTextureView(t.gui_name, GL_TEXTURE_2D, t.name, gl_format(t.desc.format).internal, 0, t.desc.mip_level_count, 0,
                  1);
    // The GUI samples it without a sampler object of ours: the texture's own filters apply.
    glTextureParameteri(t.gui_name, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTextureParameteri(t.gui_name, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  }
  return t.gui_name;
}
void Texture::destroy() {
  if (object_) object_->free();
}

// The description gets only a label and a usage, so size and format say nothing about the real
// texture. Marking it as borrowed keeps free() from deleting the name.
TextureView Device::wrap_native_texture(uintptr_t native_id) const {
  auto texture = std::make_shared<TextureObject>();
  texture->device = state_;
  texture->borrowed = true;
  texture->desc.label = "borrowed";
  texture->desc.usage = TextureUsage::TextureBinding;
  DeviceState& s = *state_;
  if (s.is_lost) return TextureView();
  s.current();
  const auto name = static_cast<GLuint>(native_id);
  // The comparison with the cast value catches ids that do not fit GL's 32 bits: 4294967297 would
  // otherwise pass as texture 1.
  if (native_id == 0 || native_id != name || glIsTexture(name) != GL_TRUE) {
    s.raise(ErrorFilter::Validation, "wrap_native_texture: " + std::to_string(native_id) + " names no texture");
    return TextureView();
  }
  texture->name = name;
  auto view = std::make_shared<TextureViewObject>();
  view->texture = std::move(texture);
  view->dimension = TextureViewDimension::D2;
  return TextureView(std::move(view));
}

namespace {

// Adds up all levels from the description; driver padding is not included. A 4 x 2 texture of
// 4-byte texels with 3 levels and one layer has 8 + 2 + 1 = 11 texels, so 44 bytes. A side that
// halves to 0 counts as 1.
uint64_t texture_bytes(const TextureDescriptor& d) {
  const uint64_t texel = d.format == TextureFormat::Depth24Plus ? 4 : texel_bytes(d.format);
  uint64_t total = 0;
  for (uint32_t level = 0; level < d.mip_level_count; ++level) {
    const uint64_t w = std::max<uint64_t>(d.size.width >> level, 1);
    const uint64_t h = std::max<uint64_t>(d.size.height >> level, 1);
    total += w * h * d.size.depth_or_array_layers * texel;
  }
  return total;
}

// Why a texture of `d` cannot be made on this device; none when it can.
std::optional<std::string> texture_problem(const DeviceState& s, const TextureDescriptor& d) {
  const Extent3D& e = d.size;
  // Comes first because the level count below needs a side of at least 1.
  if (e.width == 0 || e.height == 0 || e.depth_or_array_layers == 0) return "empty size";
  if (e.width > s.limits.max_texture_dimension_2d || e.height > s.limits.max_texture_dimension_2d) {
    return std::to_string(e.width) + "x" + std::to_string(e.height) + " exceeds the maximum size " +
           std::to_string(s.limits.max_texture_dimension_2d);
  }
  if (e.depth_or_array_layers > s.limits.max_texture_array_layers) {
    return std::to_string(e.depth_or_array_layers) + " layers exceed the maximum " +
           std::to_string(s.limits.max_texture_array_layers);
  }
  // The number of halvings down to 1, plus the full size: a longer side of 1024 allows 11 levels
  // and one of 640 allows 10.
  const uint32_t max_levels = std::bit_width(std::max(e.width, e.height));
  if (d.mip_level_count == 0 || d.mip_level_count > max_levels) return "bad mip level count";
  if (d.sample_count != 1) return "only one sample is supported";
  if (d.usage == 0) return "no usage";
  return std::nullopt;
}

// The storage of a texture of `d` on the context current here, with its filters and label; 0 when
// GL refused it (`error` then holds GL's error). Integer textures with linear filtering are
// incomplete and read as 0; they are only ever fetched, so nearest it is. Float textures take
// their filtering from the bound sampler.
GLuint make_texture_storage(const TextureDescriptor& d, GLenum* error) {
  const GlFormat f = gl_format(d.format);
  const Extent3D& e = d.size;
  // Discards errors left by earlier calls, so the check below sees only this storage's. The count
  // is bounded, so the loop ends even if glGetError keeps reporting one.
  for (int stale = 0; stale < 8 && glGetError() != GL_NO_ERROR; ++stale) {
  }
  GLuint name = 0;
  glCreateTextures(GL_TEXTURE_2D_ARRAY, 1, &name);
  // Immutable storage fixes format, size and level count for good. glTextureView, used by
  // create_view and native_id, accepts only such textures.
  glTextureStorage3D(name, static_cast<GLsizei>(d.mip_level_count), f.internal, static_cast<GLsizei>(e.width),
                     static_cast<GLsizei>(e.height), static_cast<GLsizei>(e.depth_or_array_layers));
  if (const GLenum failed = glGetError(); failed != GL_NO_ERROR) {
    if (error) *error = failed;
    glDeleteTextures(1, &name);
    return 0;
  }
  const bool nearest = f.integer || f.depth;
  glTextureParameteri(name, GL_TEXTURE_MIN_FILTER, nearest ? GL_NEAREST_MIPMAP_NEAREST : GL_LINEAR_MIPMAP_LINEAR);
  glTextureParameteri(name, GL_TEXTURE_MAG_FILTER, nearest ? GL_NEAREST : GL_LINEAR);
  if (!d.label.empty()) glObjectLabel(GL_TEXTURE, name, -1, d.label.c_str());
  return name;
}

// Reports GL's refusal `error` of a texture's storage to the device.
void raise_storage_error(DeviceState& s, const TextureDescriptor& d, GLenum error) {
  const bool oom = error == GL_OUT_OF_MEMORY;
  s.raise(oom ? ErrorFilter::OutOfMemory : ErrorFilter::Validation,
          std::string(oom ? "GL_OUT_OF_MEMORY" : "GL error") + " making texture \"" + d.label + "\"");
}

}  // namespace

// As with buffers, a failure returns an object whose name is 0 and reports the reason through the
// device. Validation and budget come before any GL call, so a refused texture never reaches the
// driver.
Texture Device::create_texture(const TextureDescriptor& d) const {
  auto object = std::make_shared<TextureObject>();
  object->device = state_;
  object->desc = d;
  DeviceState& s = *state_;
  if (s.is_lost) return Texture(object);
  if (auto problem = texture_problem(s, d)) {
    s.raise(ErrorFilter::Validation, "texture \"" + d.label + "\": " + *problem);
    return Texture(object);
  }
  const uint64_t bytes = texture_bytes(d);
  if (!s.reserve(bytes, d.label)) return Texture(object);
  s.current();
  const uint64_t errors = s.gl_errors;
  GLenum refused = GL_NO_ERROR;
  object->name = make_texture_storage(d, &refused);
  if (object->name == 0) {
    // The object's `reserved` is still 0 at this point, so the bytes are returned directly and not
    // through free().
    s.release(bytes);
    // The debug output reports GL's errors as they happen; one it missed is reported here.
    if (s.gl_errors == errors) raise_storage_error(s, d, refused);
    return Texture(object);
  }
  object->reserved = bytes;
  // An error may also come after the storage was made, for instance from setting the label; free()
  // then deletes the texture and returns its bytes.
  if (s.gl_errors != errors) object->free();
  return Texture(object);
}

// ---- textures made beside ----

std::unique_ptr<SideContext> SideContext::make(EGLDisplay display, EGLContext main) {
  // Returns before the new context exists; run() creates it on the worker and wait_made tells the
  // outcome. The fields are set before the thread starts, and the thread may use the plain pointer
  // because the destructor joins it.
  auto side = std::make_unique<SideContext>();
  side->display = display;
  side->main = main;
  side->worker = core::threads::start([s = side.get()] { s->run(); });
  return side;
}

bool SideContext::create() {
  // A software rasteriser takes milliseconds to make a context: it is made here, on the side's own
  // thread, rather than in the frame that first asks for a texture beside it. The API EGL makes
  // contexts for is a thread's own, OpenGL ES unless it is told.
  if (!eglBindAPI(EGL_OPENGL_API)) return false;
  EGLint id = 0, count = 0;
  EGLConfig config = nullptr;
  // The main context's own config is looked up by its id, so that the two contexts are compatible
  // for sharing. If none matches, a null config is tried.
  if (!eglQueryContext(display, main, EGL_CONFIG_ID, &id)) return false;
  const EGLint by_id[] = {EGL_CONFIG_ID, id, EGL_NONE};
  if (!eglChooseConfig(display, by_id, &config, 1, &count) || count < 1) config = nullptr;
  const EGLint attribs[] = {EGL_CONTEXT_MAJOR_VERSION, 4, EGL_CONTEXT_MINOR_VERSION, 5,
                            EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
  // Passing `main` as the share context lets the device's context use the texture names made here.
  context = eglCreateContext(display, config, main, attribs);
  if (context == EGL_NO_CONTEXT) return false;
  // Without a surface: every job only makes storage.
  if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) return false;
  set_up_compiler();
  return true;
}

void SideContext::set_up_compiler() {
  // A driver sets its shader compiler up at the process's first compile, for every context: a
  // software rasteriser spends some milliseconds on it, which the device's first programs (the
  // GUI's, the terrain's) would otherwise wait for.
  static constexpr const char* kVertex = "#version 450 core\nvoid main() { gl_Position = vec4(0.0); }\n";
  static constexpr const char* kFragment = "#version 450 core\nout vec4 colour;\nvoid main() { colour = vec4(1.0); }\n";
  const GLuint program = glCreateProgram();
  for (const auto& [stage, text] : {std::pair{GL_VERTEX_SHADER, kVertex}, std::pair{GL_FRAGMENT_SHADER, kFragment}}) {
    // The results are not looked at: only the compiling matters, and everything is deleted again.
    // A shader deleted while attached lives until its program goes, so nothing remains after the
    // last call.
    const GLuint shader = glCreateShader(stage);
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  glDeleteProgram(program);
}

// Blocks until the worker has tried to create its context. The verdict changes once, so later
// calls return without waiting.
bool SideContext::wait_made() {
  std::unique_lock lock(mutex);
  decided.wait(lock, [&] { return verdict != Verdict::Pending; });
  return verdict == Verdict::Made;
}

// Hands over a job without waiting for the verdict. If the context turns out to be refused, run()
// still answers the job, marked as not made.
void SideContext::post(std::shared_ptr<SideJob> job) {
  {
    std::lock_guard lock(mutex);
    jobs.push_back(std::move(job));
  }
  wake.notify_one();
}

void SideContext::run() {
  // The verdict is published under the mutex before any job is taken. After a refusal the loop
  // goes on, because jobs may already be queued and their takers would otherwise wait forever.
  const bool current = create();
  {
    std::lock_guard lock(mutex);
    verdict = current ? Verdict::Made : Verdict::Refused;
  }
  decided.notify_all();
  for (;;) {
    std::shared_ptr<SideJob> job;
    {
      std::unique_lock lock(mutex);
      wake.wait(lock, [&] { return stop || !jobs.empty(); });
      // Stop goes before the remaining jobs; the destructor answers those.
      if (stop) break;
      job = std::move(jobs.front());
      jobs.pop_front();
    }
    bool wanted = true;
    {
      std::lock_guard lock(job->mutex);
      // A job dropped before its turn makes no storage. The lock is not held while GL works, so
      // ready() never waits for the driver.
      wanted = !job->abandoned;
    }
    GLuint name = 0;
    GLenum error = GL_NO_ERROR;
    if (wanted && current) {
      name = make_texture_storage(job->desc, &error);
      // The storage is complete before the device's context binds it.
      glFinish();
    }
    {
      std::lock_guard lock(job->mutex);
      // Asked again, since the job may have been dropped while the storage was being made. Setting
      // `done` under the same lock decides who deletes the texture: this thread if it sees
      // `abandoned`, otherwise whoever finds `done` set.
      if (job->abandoned && name != 0) {
        glDeleteTextures(1, &name);
        name = 0;
      }
      job->name = name;
      job->error = error;
      job->not_made = !current;
      job->done = true;
    }
    job->finished.notify_all();
  }
  // Released on the thread that holds it, so that the destructor, on another thread, can destroy
  // the context at once.
  if (current) eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
}

SideContext::~SideContext() {
  {
    std::lock_guard lock(mutex);
    stop = true;
  }
  wake.notify_all();
  if (worker.joinable()) worker.join();
  // The worker has ended, so the queue needs no lock. Jobs still in it are answered as not made,
  // which releases anyone waiting in take() and sends them to create_texture.
  for (auto& job : jobs) {
    {
      std::lock_guard lock(job->mutex);
      job->not_made = true;
      job->done = true;
    }
    job->finished.notify_all();
  }
  if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
}

// Without a job there is nothing to settle: take() has moved it out, or the texture was made
// directly or refused by the budget.
PendingTextureState::~PendingTextureState() {
  if (!job) return;
  std::lock_guard lock(job->mutex);
  if (job->done) {
    // Made and never taken: the object deletes it with its bytes.
    object->name = job->name;
    job->name = 0;
  } else {
    // The worker sees this flag and deletes the storage itself, or never makes it.
    job->abandoned = true;
  }
  // With no texture to free, the object would not return its bytes, so they go back to the budget
  // here.
  if (object->name == 0) {
    object->device->release(object->reserved);
    object->reserved = 0;
  }
}

// Tried once per context. `side` is set even when the driver later refuses the side's context; its
// jobs then come back as not made.
void ContextState::start_side() {
  if (side_tried) return;
  side_tried = true;
  side = SideContext::make(display, context);
}

void Device::start_side_context() const {
  state_->context->await_loan();
  state_->context->start_side();
}

// May block until the side thread has finished trying, unlike start_side_context, which only sets
// it going.
bool Device::side_context_made() const {
  ContextState& c = *state_->context;
  c.await_loan();
  return c.side && c.side->wait_made();
}

PendingTexture Device::create_texture_beside(const TextureDescriptor& d) const {
  auto state = std::make_shared<PendingTextureState>();
  DeviceState& s = *state_;
  ContextState& c = *s.context;
  c.await_loan();
  c.start_side();
  // A lost device, a missing side context or a bad description goes to create_texture, which
  // reports the problem or makes the texture at once. No job is set, so ready() is true
  // immediately.
  if (s.is_lost || !c.side || texture_problem(s, d)) {
    state->object = create_texture(d).object();
    return PendingTexture(std::move(state));
  }
  state->object = std::make_shared<TextureObject>();
  state->object->device = state_;
  state->object->desc = d;
  const uint64_t bytes = texture_bytes(d);
  // Charged on the calling thread before the job is posted, so the worker never touches the
  // device's budget or errors. When refused, the error is already raised and the invalid object is
  // returned without a job.
  if (!s.reserve(bytes, d.label)) return PendingTexture(std::move(state));
  state->object->reserved = bytes;
  state->job = std::make_shared<SideJob>();
  state->job->desc = d;
  c.side->post(state->job);
  return PendingTexture(std::move(state));
}

// True means that take() will not wait for the side thread; it does not say that the texture was
// made.
bool PendingTexture::ready() const {
  if (!state_ || !state_->job) return true;
  std::lock_guard lock(state_->job->mutex);
  return state_->job->done;
}

// Waits for the job if needed and empties the handle, so a second call returns an empty Texture.
Texture PendingTexture::take() {
  if (!state_) return Texture();
  const std::shared_ptr<PendingTextureState> state = std::move(state_);
  std::shared_ptr<TextureObject> object = state->object;
  if (!state->job) return Texture(object);
  // Moved out of the state, so that the state's destructor finds no job and leaves the texture
  // alone.
  const std::shared_ptr<SideJob> job = std::move(state->job);
  GLuint name = 0;
  GLenum error = GL_NO_ERROR;
  bool not_made = false;
  {
    std::unique_lock lock(job->mutex);
    job->finished.wait(lock, [&] { return job->done; });
    // Clearing the job's name as it is read leaves the texture with one owner.
    name = std::exchange(job->name, 0);
    error = job->error;
    not_made = job->not_made;
  }
  DeviceState& s = *object->device;
  if (name != 0) {
    // The bytes reserved at the start stay with the object and are returned when it is freed.
    object->name = name;
    return Texture(object);
  }
  // Returned before the second attempt, because create_texture reserves again. With a budget of
  // 100 and 60 held for this texture, another 60 would be refused.
  s.release(std::exchange(object->reserved, 0));
  if (not_made) return Device(object->device).create_texture(object->desc);
  // The worker only recorded GL's error; it is raised here, on the thread that takes the texture,
  // where that thread's error scopes can catch it.
  raise_storage_error(s, object->desc, error);
  return Texture(object);
}

TextureViewObject::~TextureViewObject() {
  // A view without a GL name of its own uses the texture's name, which is not the view's to
  // delete. Deleting a view name leaves the texture's storage in place.
  if (view_name == 0) return;
  texture->device->current();
  glDeleteTextures(1, &view_name);
}

// Checks the range, fills in what was left out and makes a GL view only where one is needed. A bad
// range returns a view on an empty texture object, so valid() is false while its texture and
// device can still be reached.
TextureView Texture::create_view(const TextureViewDescriptor& d) const {
  auto view = std::make_shared<TextureViewObject>();
  if (!object_) return TextureView();
  view->texture = object_;
  const TextureDescriptor& t = object_->desc;
  DeviceState& s = *object_->device;
  view->base_mip = d.base_mip_level;
  view->base_layer = d.base_array_layer;
  // In a texture of 5 levels with base 2, three remain: a count of 4 is refused, a count of 0 too,
  // and no count means all three. The base is compared first, so the unsigned subtraction cannot
  // wrap. Layers follow the same rule.
  const bool mips_ok = d.base_mip_level < t.mip_level_count &&
                       d.mip_level_count.value_or(1) >= 1 &&
                       d.mip_level_count.value_or(0) <= t.mip_level_count - d.base_mip_level;
  const bool layers_ok = d.base_array_layer < t.size.depth_or_array_layers &&
                         d.array_layer_count.value_or(1) >= 1 &&
                         d.array_layer_count.value_or(0) <= t.size.depth_or_array_layers - d.base_array_layer;
  if (!mips_ok || !layers_ok) {
    s.raise(ErrorFilter::Validation, "view of \"" + t.label + "\": range outside the texture");
    view->texture = std::make_shared<TextureObject>();
    view->texture->device = object_->device;
    return TextureView(view);
  }
  view->mip_count = d.mip_level_count.value_or(t.mip_level_count - d.base_mip_level);
  view->layer_count = d.array_layer_count.value_or(t.size.depth_or_array_layers - d.base_array_layer);
  // By default only a texture with a single layer gives a 2D view. One layer picked from an array
  // stays an array view unless D2 is asked for.
  view->dimension = d.dimension.value_or(view->layer_count == 1 && t.size.depth_or_array_layers == 1
                                             ? TextureViewDimension::D2
                                             : TextureViewDimension::D2Array);
  if (view->dimension == TextureViewDimension::D2 && view->layer_count != 1) {
    s.raise(ErrorFilter::Validation, "view of \"" + t.label + "\": a 2D view has one layer");
    view->texture = std::make_shared<TextureObject>();
    view->texture->device = object_->device;
    return TextureView(view);
  }
  // A view of everything as an array is just what the texture's own name offers, so it needs no
  // second GL name.
  const bool whole = view->base_mip == 0 && view->mip_count == t.mip_level_count && view->base_layer == 0 &&
                     view->layer_count == t.size.depth_or_array_layers &&
                     view->dimension == TextureViewDimension::D2Array;
  if (valid() && !whole && (t.usage & TextureUsage::TextureBinding) != 0) {
    s.current();
    glGenTextures(1, &view->view_name);
    glTextureView(view->view_name, view->dimension == TextureViewDimension::D2 ? GL_TEXTURE_2D : GL_TEXTURE_2D_ARRAY,
                  object_->name, gl_format(t.format).internal, view->base_mip, view->mip_count, view->base_layer,
                  view->layer_count);
  }
  return TextureView(view);
}

// Follows the texture: destroying the texture makes its views invalid too.
bool TextureView::valid() const { return object_ && object_->texture && object_->texture->name != 0; }

// ---- samplers ----

SamplerObject::~SamplerObject() {
  if (name == 0) return;
  device->current();
  glDeleteSamplers(1, &name);
}

bool Sampler::valid() const { return object_ && object_->name != 0; }
// Needs a sampler that holds an object; there is no fallback for an empty handle, as valid() has.
const SamplerDescriptor& Sampler::descriptor() const { return object_->desc; }

namespace {

GLenum gl_address(AddressMode mode) {
  switch (mode) {
    case AddressMode::Repeat: return GL_REPEAT;
    case AddressMode::MirrorRepeat: return GL_MIRRORED_REPEAT;
    // Leaves the switch for the shared return, so a value outside the enumerators clamps as well.
    case AddressMode::ClampToEdge: break;
  }
  return GL_CLAMP_TO_EDGE;
}

}  // namespace

GLenum gl_compare(CompareFunction f) {
  switch (f) {
    case CompareFunction::Never: return GL_NEVER;
    case CompareFunction::Less: return GL_LESS;
    case CompareFunction::Equal: return GL_EQUAL;
    case CompareFunction::LessEqual: return GL_LEQUAL;
    case CompareFunction::Greater: return GL_GREATER;
    case CompareFunction::NotEqual: return GL_NOTEQUAL;
    case CompareFunction::GreaterEqual: return GL_GEQUAL;
    case CompareFunction::Always: break;
  }
  return GL_ALWAYS;
}

Sampler Device::create_sampler(const SamplerDescriptor& d) const {
  auto object = std::make_shared<SamplerObject>();
  object->device = state_;
  object->desc = d;
  if (state_->is_lost) return Sampler(object);
  // Refused before any GL call. The sampler keeps name 0, so valid() is false, while its
  // descriptor can still be read.
  if (d.lod_min_clamp < 0 || d.lod_max_clamp < d.lod_min_clamp || d.max_anisotropy < 1) {
    state_->raise(ErrorFilter::Validation, "sampler \"" + d.label + "\": bad level-of-detail clamp or anisotropy");
    return Sampler(object);
  }
  state_->current();
  glCreateSamplers(1, &object->name);
  const GLuint n = object->name;
  glSamplerParameteri(n, GL_TEXTURE_WRAP_S, static_cast<GLint>(gl_address(d.address_mode_u)));
  glSamplerParameteri(n, GL_TEXTURE_WRAP_T, static_cast<GLint>(gl_address(d.address_mode_v)));
  glSamplerParameteri(n, GL_TEXTURE_WRAP_R, static_cast<GLint>(gl_address(d.address_mode_w)));
  glSamplerParameteri(n, GL_TEXTURE_MAG_FILTER, d.mag_filter == FilterMode::Linear ? GL_LINEAR : GL_NEAREST);
  const bool lin = d.min_filter == FilterMode::Linear;
  const bool mip_lin = d.mipmap_filter == FilterMode::Linear;
  // GL joins both choices in one value: the first word filters within a level, the second between
  // levels. Linear minifying with nearest mipmaps gives GL_LINEAR_MIPMAP_NEAREST.
  const GLint min = lin ? (mip_lin ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                        : (mip_lin ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
  glSamplerParameteri(n, GL_TEXTURE_MIN_FILTER, min);
  glSamplerParameterf(n, GL_TEXTURE_MIN_LOD, d.lod_min_clamp);
  glSamplerParameterf(n, GL_TEXTURE_MAX_LOD, d.lod_max_clamp);
  // With a comparison set, sampling a depth texture returns the result of comparing against a
  // reference and not the depth itself; otherwise GL's default of no comparison stays.
  if (d.compare) {
    glSamplerParameteri(n, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
    glSamplerParameteri(n, GL_TEXTURE_COMPARE_FUNC, static_cast<GLint>(gl_compare(*d.compare)));
  }
  if (!d.label.empty()) glObjectLabel(GL_SAMPLER, n, -1, d.label.c_str());
  return Sampler(object);
}

}  // namespace quarrend::render::gpu
