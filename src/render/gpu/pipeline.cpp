// Bind group layouts and groups, shader modules and render pipelines: GLSL stages compiled from
// one text per module with the entry point renamed to main, linked into a program, and a vertex
// array object that holds the pipeline's vertex layout.
#include <algorithm>
#include <cstring>

#include "render/gpu/gpu_internal.hpp"

namespace quarrend::render::gpu {

bool BindGroupLayout::valid() const { return object_ != nullptr; }
const BindGroupLayoutDescriptor& BindGroupLayout::descriptor() const { return object_->desc; }
// A refused group still has an object, but one without a layout, so both are checked.
bool BindGroup::valid() const { return object_ != nullptr && object_->layout != nullptr; }
bool ShaderModule::valid() const { return object_ != nullptr; }
const std::string& ShaderModule::label() const { return object_->label; }
bool PipelineLayout::valid() const { return object_ != nullptr; }

// A pipeline whose creation failed keeps its object with program 0; its label, descriptor and
// target formats can still be read.
bool RenderPipeline::valid() const { return object_ && object_->program != 0; }
const std::string& RenderPipeline::label() const { return object_->desc.label; }
const RenderPipelineDescriptor& RenderPipeline::descriptor() const { return object_->desc; }
std::vector<TextureFormat> RenderPipeline::target_formats() const {
  std::vector<TextureFormat> formats;
  if (object_) {
    for (const auto& target : object_->desc.targets) formats.push_back(target.format);
  }
  return formats;
}

BindGroupLayout Device::create_bind_group_layout(const BindGroupLayoutDescriptor& d) const {
  std::vector<uint32_t> seen;
  for (const auto& entry : d.entries) {
    // Bindings must be unique within a layout: create_bind_group looks entries up by binding
    // number and relies on it.
    if (std::find(seen.begin(), seen.end(), entry.binding) != seen.end()) {
      state_->raise(ErrorFilter::Validation,
                    "bind group layout \"" + d.label + "\": binding " + std::to_string(entry.binding) + " twice");
      return BindGroupLayout();
    }
    seen.push_back(entry.binding);
  }
  auto object = std::make_shared<BindGroupLayoutObject>();
  object->desc = d;
  return BindGroupLayout(object);
}

namespace {

bool sample_type_fits(TextureSampleType type, TextureFormat format) {
  const GlFormat f = gl_format(format);
  switch (type) {
    case TextureSampleType::Sint:
      // GlFormat says that a format is integer but not whether it is signed, so the signed formats
      // are named here. A new signed format must be added, or the Uint case below will accept it.
      return format == TextureFormat::R16Sint || format == TextureFormat::R32Sint;
    case TextureSampleType::Uint:
      return f.integer && !sample_type_fits(TextureSampleType::Sint, format);
    case TextureSampleType::Depth: return f.depth;
    case TextureSampleType::Float:
    // Both float types accept the same formats: whatever is neither integer nor depth.
    case TextureSampleType::UnfilterableFloat: return !f.integer && !f.depth;
  }
  return false;
}

// Why an entry does not fit its layout entry, or empty when it fits.
std::string entry_mismatch(const BindGroupLayoutEntry& layout, const BindGroupEntry& entry) {
  if (const auto* b = std::get_if<BufferBindingLayout>(&layout.kind)) {
    const auto* res = std::get_if<BufferBinding>(&entry.resource);
    if (res == nullptr || !res->buffer.valid()) return "expects a valid buffer";
    // Every buffer type other than Uniform asks for Storage usage.
    const uint32_t need = b->type == BufferBindingType::Uniform ? BufferUsage::Uniform : BufferUsage::Storage;
    if ((res->buffer.usage() & need) == 0) return "buffer lacks the binding's usage";
    // An offset equal to the buffer's size still passes.
    if (res->offset > res->buffer.size()) return "offset past the buffer";
    return {};
  }
  if (const auto* t = std::get_if<TextureBindingLayout>(&layout.kind)) {
    const auto* res = std::get_if<TextureView>(&entry.resource);
    if (res == nullptr || !res->valid()) return "expects a valid texture view";
    const auto& view = *res->object();
    if ((view.texture->desc.usage & TextureUsage::TextureBinding) == 0) return "texture lacks TextureBinding usage";
    if (view.dimension != t->view_dimension) return "view dimension differs from the layout";
    if (!sample_type_fits(t->sample_type, view.texture->desc.format)) {
      return std::string("format ") + std::string(format_name(view.texture->desc.format)) +
             " does not fit the sample type";
    }
    return {};
  }
  // A layout entry that is neither buffer nor texture is taken as a sampler.
  const auto* res = std::get_if<Sampler>(&entry.resource);
  if (res == nullptr || !res->valid()) return "expects a valid sampler";
  return {};
}

}  // namespace

BindGroup Device::create_bind_group(const BindGroupDescriptor& d) const {
  auto fail = [&](std::string why) {
    state_->raise(ErrorFilter::Validation, "bind group \"" + d.label + "\": " + why);
    // The returned group holds an empty object, without layout or entries, so valid() is false
    // while object() is not null.
    return BindGroup(std::make_shared<BindGroupObject>());
  };
  if (!d.layout.valid()) return fail("invalid layout");
  const auto& entries = d.layout.descriptor().entries;
  // Equal counts, unique layout bindings and a match for each of them together rule out extra and
  // duplicate entries. For a layout with bindings 0 and 1, entries 0 and 0 pass the count but fail
  // below with binding 1 missing.
  if (d.entries.size() != entries.size()) return fail("entry count differs from the layout");
  for (const auto& layout_entry : entries) {
    auto it = std::find_if(d.entries.begin(), d.entries.end(),
                           [&](const BindGroupEntry& e) { return e.binding == layout_entry.binding; });
    if (it == d.entries.end()) return fail("binding " + std::to_string(layout_entry.binding) + " missing");
    if (auto why = entry_mismatch(layout_entry, *it); !why.empty()) {
      return fail("binding " + std::to_string(layout_entry.binding) + " " + why);
    }
  }
  auto object = std::make_shared<BindGroupObject>();
  object->layout = d.layout.object();
  // Entries are copied in the descriptor's order, which may differ from the layout's; match them
  // by binding number, not by position.
  object->entries = d.entries;
  return BindGroup(object);
}

// Only the text is kept. Nothing is compiled until a pipeline names an entry point, so GLSL errors
// show up in create_render_pipeline, and one module can serve several entries and both stages.
ShaderModule Device::create_shader_module(const ShaderModuleDescriptor& d) const {
  auto object = std::make_shared<ShaderModuleObject>();
  object->label = d.label;
  object->code = d.code;
  return ShaderModule(object);
}

PipelineLayout Device::create_pipeline_layout(const PipelineLayoutDescriptor& d) const {
  for (const auto& layout : d.bind_group_layouts) {
    // An empty list of layouts is accepted; one invalid handle refuses the whole layout.
    if (!layout.valid()) {
      state_->raise(ErrorFilter::Validation, "pipeline layout \"" + d.label + "\": invalid bind group layout");
      return PipelineLayout();
    }
  }
  auto object = std::make_shared<PipelineLayoutObject>();
  object->layouts = d.bind_group_layouts;
  return PipelineLayout(object);
}

// ---- pipelines ----

RenderPipelineObject::~RenderPipelineObject() {
  // Pipelines that failed or were asked of a lost device own no GL names, so they go away without
  // touching the context.
  if (program == 0 && vao == 0) return;
  // The names belong to the device's context, so it must be current on this thread; the call may
  // wait for a loan to end.
  device->current();
  // A program or vertex array still bound is only flagged for deletion, and the GUI's renderer
  // saves the bound names and binds them again after drawing: by then the names are gone and the
  // driver reports an error. Unbinding first deletes them at once.
  if (program != 0) {
    GLint bound = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &bound);
    if (static_cast<GLuint>(bound) == program) glUseProgram(0);
    glDeleteProgram(program);
  }
  if (vao != 0) {
    GLint bound = 0;
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &bound);
    if (static_cast<GLuint>(bound) == vao) glBindVertexArray(0);
    glDeleteVertexArrays(1, &vao);
  }
}

namespace {

std::string shader_log(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // GL's length counts the terminator and is 0 when there is no log. The buffer has at least one
  // byte, and the resize below cuts at the first NUL, so no log gives an empty string.
  std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  log.resize(std::strlen(log.c_str()));
  return log;
}

std::string program_log(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string log(static_cast<size_t>(std::max(length, 1)), '\0');
  glGetProgramInfoLog(program, length, nullptr, log.data());
  log.resize(std::strlen(log.c_str()));
  return log;
}

// Compiles one stage; 0 and the log on failure.
GLuint compile_stage(GLenum stage, const ShaderModuleObject& module, const std::string& entry, std::string& log) {
  // The #version line has to come first, so module text must not carry its own. For entry vs_sky
  // the head defines ENTRY_vs_sky, which the text can test, and turns the token vs_sky into main,
  // the name GLSL requires. VARYING becomes out or in by stage, so one declaration serves both
  // sides. The final #line makes the log count lines from the start of the module's text.
  const std::string head = std::string("#version 450 core\n") +
                           (stage == GL_VERTEX_SHADER ? "#define QUARREND_VERTEX 1\n#define VARYING out\n"
                                                        : "#define QUARREND_FRAGMENT 1\n#define VARYING in\n") +
                           "#define ENTRY_" + entry + " 1\n#define " + entry + " main\n#line 1\n";
  const char* parts[] = {head.c_str(), module.code.c_str()};
  GLuint shader = glCreateShader(stage);
  // A null length array tells GL that both strings end at their NUL.
  glShaderSource(shader, 2, parts, nullptr);
  glCompileShader(shader);
  GLint status = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &status);
  if (status == GL_TRUE) return shader;
  // The log must be read before the shader is deleted.
  log = shader_log(shader);
  glDeleteShader(shader);
  return 0;
}

// `integer` picks the call that hands the shader whole numbers; `normalized` matters only for the
// float path, where it scales the type's range.
struct AttribFormat {
  GLint components;
  GLenum type;
  bool integer;
  bool normalized = false;
};

AttribFormat attrib_format(VertexFormat f) {
  switch (f) {
    case VertexFormat::Float32: return {1, GL_FLOAT, false};
    case VertexFormat::Float32x2: return {2, GL_FLOAT, false};
    case VertexFormat::Float32x3: return {3, GL_FLOAT, false};
    case VertexFormat::Float32x4: return {4, GL_FLOAT, false};
    case VertexFormat::Uint32: return {1, GL_UNSIGNED_INT, true};
    case VertexFormat::Uint32x2: return {2, GL_UNSIGNED_INT, true};
    case VertexFormat::Uint32x4: return {4, GL_UNSIGNED_INT, true};
    case VertexFormat::Sint32: return {1, GL_INT, true};
    // Four bytes read as floats from 0 to 1: 255 arrives as 1.0 and 51 as 0.2.
    case VertexFormat::Unorm8x4: return {4, GL_UNSIGNED_BYTE, false, true};
  }
  return {1, GL_FLOAT, false};
}

}  // namespace

RenderPipeline Device::create_render_pipeline(const RenderPipelineDescriptor& d) const {
  auto object = std::make_shared<RenderPipelineObject>();
  object->device = state_;
  // Every return below hands back this object, so a failed pipeline still knows its label and
  // targets. Its program stays 0 until the end, which is what valid() tests.
  object->desc = d;
  DeviceState& s = *state_;
  // On a lost device the pipeline comes back invalid without raising an error or calling GL.
  if (s.is_lost) return RenderPipeline(object);
  auto fail = [&](std::string why) {
    s.raise(ErrorFilter::Validation, "render pipeline \"" + d.label + "\": " + why);
    return RenderPipeline(object);
  };
  // The descriptor is checked in full before the context is made current, so a refusal up to that
  // point leaves no GL object to delete.
  if (!d.layout.valid()) return fail("invalid pipeline layout");
  if (!d.vertex_module.valid() || !d.fragment_module.valid()) return fail("invalid shader module");
  if (d.vertex_entry.empty() || d.fragment_entry.empty()) return fail("missing entry point");
  if (d.targets.empty()) return fail("no colour target");
  for (const auto& target : d.targets) {
    const GlFormat f = gl_format(target.format);
    if (f.depth) return fail("a depth format as colour target");
    if (f.integer && target.blend) return fail("blending on an integer target");
  }
  if (d.depth_stencil && !gl_format(d.depth_stencil->format).depth) return fail("depth target without a depth format");
  s.current();
  std::string log;
  const GLuint vs = compile_stage(GL_VERTEX_SHADER, *d.vertex_module.object(), d.vertex_entry, log);
  if (vs == 0) return fail("\"" + d.vertex_module.label() + "\" " + d.vertex_entry + ": " + log);
  const GLuint fs = compile_stage(GL_FRAGMENT_SHADER, *d.fragment_module.object(), d.fragment_entry, log);
  if (fs == 0) {
    // The object does not own the stages, so each failure path has to delete what was made so far.
    glDeleteShader(vs);
    return fail("\"" + d.fragment_module.label() + "\" " + d.fragment_entry + ": " + log);
  }
  const GLuint program = glCreateProgram();
  glAttachShader(program, vs);
  glAttachShader(program, fs);
  glLinkProgram(program);
  // A linked program keeps its own executable, so the stages can go at once, whether or not the
  // link worked. Detaching comes first because a shader still attached is only flagged for
  // deletion.
  glDetachShader(program, vs);
  glDetachShader(program, fs);
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  if (linked != GL_TRUE) {
    log = program_log(program);
    // object->program is still 0 here, so the destructor would not delete this program.
    glDeleteProgram(program);
    return fail("link: " + log);
  }
  if (!d.label.empty()) glObjectLabel(GL_PROGRAM, program, -1, d.label.c_str());
  GLuint vao = 0;
  glCreateVertexArrays(1, &vao);
  // The slot number serves as the vertex buffer binding index, so draws must bind the buffer for
  // d.buffers[i] at index i. The array records formats, offsets and divisors only; no buffer or
  // stride is set here.
  for (size_t slot = 0; slot < d.buffers.size(); ++slot) {
    const auto& layout = d.buffers[slot];
    const auto binding = static_cast<GLuint>(slot);
    for (const auto& attribute : layout.attributes) {
      const AttribFormat f = attrib_format(attribute.format);
      glEnableVertexArrayAttrib(vao, attribute.shader_location);
      if (f.integer) {
        glVertexArrayAttribIFormat(vao, attribute.shader_location, f.components, f.type,
                                   static_cast<GLuint>(attribute.offset));
      } else {
        glVertexArrayAttribFormat(vao, attribute.shader_location, f.components, f.type, f.normalized ? GL_TRUE : GL_FALSE,
                                  static_cast<GLuint>(attribute.offset));
      }
      glVertexArrayAttribBinding(vao, attribute.shader_location, binding);
    }
    // Divisor 1 moves to the next element once per instance, 0 once per vertex.
    glVertexArrayBindingDivisor(vao, binding, layout.step_mode == VertexStepMode::Instance ? 1 : 0);
  }
  // From here the object owns both names and its destructor deletes them.
  object->program = program;
  object->vao = vao;
  return RenderPipeline(object);
}

std::optional<BlockLayout> RenderPipeline::uniform_block(std::string_view name) const {
  // This check also covers an empty handle, so object_ can be followed below.
  if (!valid()) return std::nullopt;
  object_->device->current();
  const GLuint program = object_->program;
  const std::string block_name(name);
  const GLuint index = glGetProgramResourceIndex(program, GL_UNIFORM_BLOCK, block_name.c_str());
  // GL knows no active block of that name in the linked program, which is also the case when the
  // block is declared but was dropped as unused.
  if (index == GL_INVALID_INDEX) return std::nullopt;
  const GLenum props[] = {GL_BUFFER_DATA_SIZE, GL_NUM_ACTIVE_VARIABLES};
  GLint values[2] = {0, 0};
  // Values come back in the order of `props`: the block's size in bytes, then its number of active
  // members.
  glGetProgramResourceiv(program, GL_UNIFORM_BLOCK, index, 2, props, 2, nullptr, values);
  BlockLayout layout;
  layout.size = static_cast<uint32_t>(values[0]);
  std::vector<GLint> members(static_cast<size_t>(values[1]));
  const GLenum active = GL_ACTIVE_VARIABLES;
  glGetProgramResourceiv(program, GL_UNIFORM_BLOCK, index, 1, &active, values[1], nullptr, members.data());
  // Each member is an index into the program's GL_UNIFORM resources, not a uniform location, so
  // offset and name are asked of that interface.
  for (GLint member : members) {
    const GLenum member_props[] = {GL_OFFSET, GL_NAME_LENGTH};
    GLint got[2] = {0, 0};
    glGetProgramResourceiv(program, GL_UNIFORM, static_cast<GLuint>(member), 2, member_props, 2, nullptr, got);
    // The reported length includes the terminator; the resize after the call drops it. Names are
    // kept as GL spells them, so an array of a basic type ends in [0].
    std::string member_name(static_cast<size_t>(std::max(got[1], 1)), '\0');
    glGetProgramResourceName(program, GL_UNIFORM, static_cast<GLuint>(member), got[1], nullptr, member_name.data());
    member_name.resize(std::strlen(member_name.c_str()));
    layout.members.emplace_back(std::move(member_name), static_cast<uint32_t>(got[0]));
  }
  // GL promises no order for the active variables, so sorting by offset gives callers the memory
  // order. A block with a mat4 followed by a vec4 lists offsets 0 and 64, with size 80.
  std::sort(layout.members.begin(), layout.members.end(),
            [](const auto& a, const auto& b) { return a.second < b.second; });
  return layout;
}

}  // namespace quarrend::render::gpu
