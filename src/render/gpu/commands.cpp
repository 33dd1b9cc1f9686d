// Command encoders, render passes and the queue: commands are recorded as closures and run in
// order at submission, each render pass into a framebuffer of its attachments drawn with the
// upper-left origin and 0..1 depth. Queue writes run at once.
#include <cstring>

#include "core/numeric.hpp"

#include "render/gpu/gpu_internal.hpp"

namespace quarrend::render::gpu {

// What a render pass has bound while it runs.
struct PassState {
  // Set by run_pass before the first operation runs; fail dereferences it without a check.
  DeviceState* device = nullptr;
  std::shared_ptr<RenderPipelineObject> pipeline;
  // A null buffer means the slot was never set. The shared pointer keeps the buffer object alive
  // while it is bound here; the offset is in bytes.
  struct Slot {
    std::shared_ptr<BufferObject> buffer;
    uint64_t offset = 0;
  };
  // Indexed by slot number. Setting slot 2 first grows the list to three and leaves 0 and 1 null,
  // which run_draw_setup reports if the pipeline needs them.
  std::vector<Slot> vertex;
  std::shared_ptr<BufferObject> index;
  IndexFormat index_format = IndexFormat::Uint32;
  uint64_t index_offset = 0;
  // Formats of the colour attachments in attachment order, against which set_pipeline compares its
  // targets.
  std::vector<TextureFormat> formats;
  // Latches at the first failure. The remaining operations see it and do nothing, so one bad call
  // raises one error per pass instead of one for each later draw.
  bool failed = false;
  void fail(std::string why) {
    if (!failed) device->raise(ErrorFilter::Validation, std::move(why));
    failed = true;
  }
};

// Either a closure in `run`, or a pass with its descriptor and operations; is_pass tells which.
// The RenderPass handle and the command list share the object, so operations recorded after
// begin_render_pass still reach the queued command.
struct Command {
  std::function<void(DeviceState&)> run;
  // Render passes only.
  RenderPassDescriptor pass;
  std::vector<std::function<void(PassState&)>> ops;
  bool is_pass = false;
  bool ended = false;
};

namespace {

// TriangleList leaves the switch and shares the final return, so every path yields a valid
// topology.
GLenum gl_topology(PrimitiveTopology t) {
  switch (t) {
    case PrimitiveTopology::PointList: return GL_POINTS;
    case PrimitiveTopology::LineList: return GL_LINES;
    case PrimitiveTopology::LineStrip: return GL_LINE_STRIP;
    case PrimitiveTopology::TriangleStrip: return GL_TRIANGLE_STRIP;
    case PrimitiveTopology::TriangleList: break;
  }
  return GL_TRIANGLES;
}

// As an alpha factor, GL reads the colour factors as the matching alpha, so one table serves both
// the colour and the alpha half of a blend state.
GLenum gl_blend_factor(BlendFactor f) {
  switch (f) {
    case BlendFactor::Zero: return GL_ZERO;
    case BlendFactor::One: return GL_ONE;
    case BlendFactor::Src: return GL_SRC_COLOR;
    case BlendFactor::OneMinusSrc: return GL_ONE_MINUS_SRC_COLOR;
    case BlendFactor::SrcAlpha: return GL_SRC_ALPHA;
    case BlendFactor::OneMinusSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendFactor::Dst: return GL_DST_COLOR;
    case BlendFactor::OneMinusDst: return GL_ONE_MINUS_DST_COLOR;
    case BlendFactor::DstAlpha: return GL_DST_ALPHA;
    case BlendFactor::OneMinusDstAlpha: return GL_ONE_MINUS_DST_ALPHA;
  }
  return GL_ONE;
}

// Subtract is source minus destination, ReverseSubtract the other way round. For Min and Max GL
// ignores the blend factors.
GLenum gl_blend_op(BlendOperation op) {
  switch (op) {
    case BlendOperation::Subtract: return GL_FUNC_SUBTRACT;
    case BlendOperation::ReverseSubtract: return GL_FUNC_REVERSE_SUBTRACT;
    case BlendOperation::Min: return GL_MIN;
    case BlendOperation::Max: return GL_MAX;
    case BlendOperation::Add: break;
  }
  return GL_FUNC_ADD;
}

// GL state outlives the pipeline that set it, so each switch is written in both directions here; a
// setting left out would be inherited from whichever pipeline ran before.
void apply_pipeline_state(const RenderPipelineDescriptor& d) {
  glDisable(GL_CULL_FACE);
  if (d.cull_back) {
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
  }
  glFrontFace(d.front_ccw ? GL_CCW : GL_CW);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDisable(GL_STENCIL_TEST);
  // Changing the pipeline turns the scissor test off, so within a pass a scissor rectangle takes
  // effect for draws only when it is recorded after set_pipeline.
  glDisable(GL_SCISSOR_TEST);
  if (d.depth_stencil) {
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(gl_compare(d.depth_stencil->depth_compare));
    glDepthMask(d.depth_stencil->depth_write_enabled ? GL_TRUE : GL_FALSE);
  } else {
    glDisable(GL_DEPTH_TEST);
    glDepthMask(GL_FALSE);
  }
  for (size_t i = 0; i < d.targets.size(); ++i) {
    const auto& t = d.targets[i];
    const auto n = static_cast<GLuint>(i);
    // Bits 1, 2, 4 and 8 are red, green, blue and alpha: a mask of 7 writes the colour and leaves
    // the stored alpha alone. The mask also limits clears, which is why run_pass opens it before
    // clearing.
    glColorMaski(n, (t.write_mask & 1) != 0, (t.write_mask & 2) != 0, (t.write_mask & 4) != 0, (t.write_mask & 8) != 0);
    // Blending is switched per target, so an opaque target can sit beside a blended one in the
    // same pass.
    if (!t.blend) {
      glDisablei(GL_BLEND, n);
      continue;
    }
    glEnablei(GL_BLEND, n);
    glBlendEquationSeparatei(n, gl_blend_op(t.blend->color.operation), gl_blend_op(t.blend->alpha.operation));
    glBlendFuncSeparatei(n, gl_blend_factor(t.blend->color.src_factor), gl_blend_factor(t.blend->color.dst_factor),
                         gl_blend_factor(t.blend->alpha.src_factor), gl_blend_factor(t.blend->alpha.dst_factor));
  }
}

// Each entry's binding number is used directly as the GL binding point or texture unit; the
// group's own index plays no part.
void apply_bind_group(const BindGroupObject& group) {
  // A sampler entry applies to the group's float textures; integer textures are fetched only.
  GLuint sampler = 0;
  // Samplers are collected in a loop of their own so that their place among the entries does not
  // matter. With several samplers the last one is used.
  for (const auto& entry : group.entries) {
    if (const auto* s = std::get_if<Sampler>(&entry.resource)) sampler = s->object()->name;
  }
  for (const auto& entry : group.entries) {
    if (const auto* b = std::get_if<BufferBinding>(&entry.resource)) {
      const auto& buffer = *b->buffer.object();
      // Without a size the binding runs to the end of the buffer: offset 64 in a 256-byte buffer
      // binds 192 bytes.
      const uint64_t size = b->size.value_or(buffer.size - b->offset);
      const bool uniform = (buffer.usage & BufferUsage::Uniform) != 0;
      const auto* layout_entry = [&]() -> const BindGroupLayoutEntry* {
        for (const auto& e : group.layout->desc.entries) {
          if (e.binding == entry.binding) return &e;
        }
        return nullptr;
      }();
      const auto* kind = layout_entry ? std::get_if<BufferBindingLayout>(&layout_entry->kind) : nullptr;
      // The layout decides, since a buffer may carry both uniform and storage usage. The usage
      // flag is consulted only when the layout has no buffer entry for this binding.
      const bool as_uniform = kind ? kind->type == BufferBindingType::Uniform : uniform;
      glBindBufferRange(as_uniform ? GL_UNIFORM_BUFFER : GL_SHADER_STORAGE_BUFFER, entry.binding, buffer.name,
                        static_cast<GLintptr>(b->offset), static_cast<GLsizeiptr>(size));
    } else if (const auto* v = std::get_if<TextureView>(&entry.resource)) {
      const auto& view = *v->object();
      glBindTextureUnit(entry.binding, view.bind_name());
      const GlFormat f = gl_format(view.texture->desc.format);
      // Sampler 0 unbinds any sampler object left on the unit by an earlier group, so the
      // texture's own parameters apply.
      glBindSampler(entry.binding, f.integer || f.depth ? 0 : sampler);
    }
  }
}

// Each draw calls this first and gives up on false; the reason has by then been raised, or the
// pass had already failed.
bool run_draw_setup(PassState& s) {
  if (s.failed) return false;
  if (!s.pipeline) {
    s.fail("draw without a pipeline");
    return false;
  }
  const auto& d = s.pipeline->desc;
  // Core-profile GL needs a vertex array object bound even when the pipeline reads no vertex
  // buffers.
  if (d.buffers.empty()) {
    glBindVertexArray(s.device->empty_vao);
    return true;
  }
  // Each slot the pipeline declares must be filled; further slots that happen to be set are
  // ignored.
  for (size_t slot = 0; slot < d.buffers.size(); ++slot) {
    if (slot >= s.vertex.size() || !s.vertex[slot].buffer || s.vertex[slot].buffer->name == 0) {
      s.fail("render pipeline \"" + d.label + "\": vertex buffer " + std::to_string(slot) + " not set");
      return false;
    }
    // Attached anew for each draw, because the vertex array belongs to the pipeline while the
    // buffers belong to the pass. This lets buffers be set before or after the pipeline, and the
    // stride is known only from the pipeline.
    glVertexArrayVertexBuffer(s.pipeline->vao, static_cast<GLuint>(slot), s.vertex[slot].buffer->name,
                              static_cast<GLintptr>(s.vertex[slot].offset),
                              static_cast<GLsizei>(d.buffers[slot].array_stride));
  }
  glBindVertexArray(s.pipeline->vao);
  return true;
}

// The order matters: attachments are checked and joined in a temporary framebuffer, then cleared,
// then the recorded operations run, and last the GL defaults come back. Failures before the
// framebuffer is bound return with nothing cleared or drawn.
void run_pass(DeviceState& device, const Command& command) {
  const RenderPassDescriptor& d = command.pass;
  PassState state;
  state.device = &device;
  // Only reports; each caller returns at once and, once the framebuffer exists, deletes it first.
  auto fail = [&](std::string why) { device.raise(ErrorFilter::Validation, "render pass \"" + d.label + "\": " + why); };
  if (!command.ended) return fail("not ended");
  if (d.color_attachments.empty()) return fail("no colour attachment");
  uint32_t width = 0, height = 0;
  bool srgb = false;
  GLuint fbo = 0;
  glCreateFramebuffers(1, &fbo);
  std::vector<GLenum> draw_buffers;
  for (size_t i = 0; i < d.color_attachments.size(); ++i) {
    const auto& a = d.color_attachments[i];
    if (!a.view.valid()) {
      glDeleteFramebuffers(1, &fbo);
      return fail("invalid colour view");
    }
    const auto& view = *a.view.object();
    if ((view.texture->desc.usage & TextureUsage::RenderAttachment) == 0) {
      glDeleteFramebuffers(1, &fbo);
      return fail("colour texture lacks RenderAttachment usage");
    }
    const auto n = static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i);
    glNamedFramebufferTextureLayer(fbo, n, view.texture->name, static_cast<GLint>(view.base_mip),
                                   static_cast<GLint>(view.base_layer));
    draw_buffers.push_back(n);
    // Size of the attached mip level: width 1024 at level 3 is 128, and a shift that reaches 0 is
    // held at 1. The viewport takes the values left by the last attachment.
    width = std::max(view.texture->desc.size.width >> view.base_mip, 1u);
    height = std::max(view.texture->desc.size.height >> view.base_mip, 1u);
    state.formats.push_back(view.texture->desc.format);
    // One sRGB attachment is enough to enable the conversion for the pass; GL applies it only to
    // attachments with an sRGB format, so linear ones beside it are unaffected.
    srgb = srgb || view.texture->desc.format == TextureFormat::Rgba8UnormSrgb;
  }
  if (d.depth_stencil_attachment) {
    const auto& a = *d.depth_stencil_attachment;
    if (!a.view.valid()) {
      glDeleteFramebuffers(1, &fbo);
      return fail("invalid depth view");
    }
    const auto& view = *a.view.object();
    glNamedFramebufferTextureLayer(fbo, GL_DEPTH_ATTACHMENT, view.texture->name, static_cast<GLint>(view.base_mip),
                                   static_cast<GLint>(view.base_layer));
  }
  // A new framebuffer draws to colour attachment 0 only; this list sends shader output i to
  // attachment i.
  glNamedFramebufferDrawBuffers(fbo, static_cast<GLsizei>(draw_buffers.size()), draw_buffers.data());
  if (glCheckNamedFramebufferStatus(fbo, GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    glDeleteFramebuffers(1, &fbo);
    return fail("attachments do not make a complete framebuffer");
  }
  glBindFramebuffer(GL_DRAW_FRAMEBUFFER, fbo);
  glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE);
  glViewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
  glDepthRangef(0.0f, 1.0f);
  // GL clears obey the scissor test, so a rectangle left enabled would cut the clears below.
  glDisable(GL_SCISSOR_TEST);
  if (srgb) {
    glEnable(GL_FRAMEBUFFER_SRGB);
  } else {
    glDisable(GL_FRAMEBUFFER_SRGB);
  }
  for (size_t i = 0; i < d.color_attachments.size(); ++i) {
    const auto& a = d.color_attachments[i];
    // Attachments that are not cleared keep their contents, and the pass draws over them.
    if (a.load_op != LoadOp::Clear) continue;
    const auto n = static_cast<GLint>(i);
    // An earlier pipeline may have left some channels masked, and the clear would skip them.
    glColorMaski(static_cast<GLuint>(i), GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    const TextureFormat format = state.formats[i];
    const Color& c = a.clear_value;
    // The clear call has to match the component type, or the result is undefined. The integer flag
    // does not tell signed from unsigned, so the signed formats are named first.
    if (format == TextureFormat::R16Sint || format == TextureFormat::R32Sint) {
      const GLint v[4] = {core::saturating_cast<GLint>(c.r), core::saturating_cast<GLint>(c.g), core::saturating_cast<GLint>(c.b),
                          core::saturating_cast<GLint>(c.a)};
      glClearNamedFramebufferiv(fbo, GL_COLOR, n, v);
    } else if (gl_format(format).integer) {
      const GLuint v[4] = {core::saturating_cast<GLuint>(c.r), core::saturating_cast<GLuint>(c.g), core::saturating_cast<GLuint>(c.b),
                           core::saturating_cast<GLuint>(c.a)};
      glClearNamedFramebufferuiv(fbo, GL_COLOR, n, v);
    } else {
      const GLfloat v[4] = {static_cast<GLfloat>(c.r), static_cast<GLfloat>(c.g), static_cast<GLfloat>(c.b),
                            static_cast<GLfloat>(c.a)};
      glClearNamedFramebufferfv(fbo, GL_COLOR, n, v);
    }
  }
  if (d.depth_stencil_attachment && d.depth_stencil_attachment->depth_load_op == LoadOp::Clear) {
    // A pipeline without depth leaves depth writes off, which would turn this clear into nothing.
    glDepthMask(GL_TRUE);
    const GLfloat depth = d.depth_stencil_attachment->depth_clear_value;
    glClearNamedFramebufferfv(fbo, GL_DEPTH, 0, &depth);
  }
  // After a failure the loop still runs through, each operation returning early, so the state
  // below is restored in either case.
  for (const auto& op : command.ops) op(state);
  // Leave the defaults other GL users (the GUI's backend) expect.
  glBindVertexArray(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDisable(GL_SCISSOR_TEST);
  glClipControl(GL_LOWER_LEFT, GL_NEGATIVE_ONE_TO_ONE);
  glDisable(GL_FRAMEBUFFER_SRGB);
  glDepthMask(GL_TRUE);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Frees the framebuffer only; the attached textures belong to their own objects.
  glDeleteFramebuffers(1, &fbo);
}

// The checks a texture copy and a texture write share: the level and region lie inside the
// texture and the data layout holds the region. Sets the row pitch and image height in bytes and
// rows, and the bytes the region spans from the layout's offset; returns why not, or empty.
struct CopyPlan {
  // `need` already includes the layout's offset, so callers compare it directly with the buffer or
  // data size. It stays 0 for an empty region.
  uint64_t row = 0, rows = 0, need = 0;
};
std::string plan_copy(const TextureDescriptor& t, const ImageCopyTexture& at, const TextureDataLayout& layout,
                      Extent3D size, CopyPlan& plan) {
  if (at.mip_level >= t.mip_level_count) return "mip level outside the texture";
  const uint32_t w = std::max(t.size.width >> at.mip_level, 1u);
  const uint32_t h = std::max(t.size.height >> at.mip_level, 1u);
  const Origin3D& o = at.origin;
  // Each origin is compared before it is subtracted, so nothing wraps as origin + size could. With
  // w = 100 and x = 90, a width of 10 passes and 11 fails. The layer count is not halved by the
  // mip level.
  if (o.x > w || size.width > w - o.x || o.y > h || size.height > h - o.y || o.z > t.size.depth_or_array_layers ||
      size.depth_or_array_layers > t.size.depth_or_array_layers - o.z) {
    return "region outside the texture";
  }
  const uint32_t texel = texel_bytes(t.format);
  // Zero in the layout means tightly packed: 10 texels of 4 bytes give a row of 40 bytes.
  plan.row = layout.bytes_per_row ? layout.bytes_per_row : uint64_t{size.width} * texel;
  plan.rows = layout.rows_per_image ? layout.rows_per_image : size.height;
  // The pitch must be a whole number of texels because GL takes row lengths in pixels; callers
  // divide it by the texel size.
  if (plan.row % texel != 0 || plan.row < uint64_t{size.width} * texel || plan.rows < size.height) {
    return "bad data layout";
  }
  // Must come before the sum below, where subtracting 1 from a zero extent would wrap.
  if (size.width == 0 || size.height == 0 || size.depth_or_array_layers == 0) return {};
  // The last row counts only up to its last texel. For 10 × 8 texels of 4 bytes, 2 layers, row
  // 256, 8 rows and offset 0: 2048 + 1792 + 40 = 3880 bytes, not 4096.
  plan.need = layout.offset + plan.row * plan.rows * (size.depth_or_array_layers - 1) +
              plan.row * (size.height - 1) + uint64_t{size.width} * texel;
  return {};
}

}  // namespace

// ---- render pass ----

void RenderPass::set_pipeline(const RenderPipeline& pipeline) {
  // The closure holds its own reference, so the pipeline object lives until the command has run
  // even if the caller drops the handle. The other setters do the same.
  auto object = pipeline.object();
  pass_->ops.push_back([object](PassState& s) {
    if (s.failed) return;
    if (!object || object->program == 0) return s.fail("set_pipeline with an invalid pipeline");
    std::vector<TextureFormat> formats;
    for (const auto& t : object->desc.targets) formats.push_back(t.format);
    // Number and order of the formats count as well: the same two formats swapped are refused.
    if (formats != s.formats) {
      return s.fail("render pipeline \"" + object->desc.label + "\": its target formats differ from the pass's");
    }
    s.pipeline = object;
    glUseProgram(object->program);
    apply_pipeline_state(object->desc);
  });
}

void RenderPass::set_bind_group(uint32_t index, const BindGroup& group) {
  auto object = group.object();
  pass_->ops.push_back([object, index](PassState& s) {
    if (s.failed) return;
    // The index serves this message only.
    if (!object || !object->layout) return s.fail("set_bind_group " + std::to_string(index) + " with an invalid group");
    apply_bind_group(*object);
  });
}

void RenderPass::set_vertex_buffer(uint32_t slot, const Buffer& buffer, uint64_t offset) {
  auto object = buffer.object();
  pass_->ops.push_back([object, slot, offset](PassState& s) {
    if (s.failed) return;
    // Checked when the pass runs, not when it is recorded, so a bad buffer surfaces as an error of
    // the pass at submission.
    if (!object || object->name == 0 || (object->usage & BufferUsage::Vertex) == 0) {
      return s.fail("set_vertex_buffer " + std::to_string(slot) + ": invalid buffer or no Vertex usage");
    }
    if (s.vertex.size() <= slot) s.vertex.resize(slot + 1);
    // Nothing is bound in GL yet; run_draw_setup does that at the draw, with the pipeline's
    // stride.
    s.vertex[slot] = {object, offset};
  });
}

void RenderPass::set_index_buffer(const Buffer& buffer, IndexFormat format, uint64_t offset) {
  auto object = buffer.object();
  pass_->ops.push_back([object, format, offset](PassState& s) {
    if (s.failed) return;
    if (!object || object->name == 0 || (object->usage & BufferUsage::Index) == 0) {
      return s.fail("set_index_buffer: invalid buffer or no Index usage");
    }
    // Remembered until draw_indexed, which needs the format and offset to compute its byte range.
    s.index = object;
    s.index_format = format;
    s.index_offset = offset;
  });
}

void RenderPass::set_viewport(float x, float y, float width, float height) {
  pass_->ops.push_back([=](PassState& s) {
    if (s.failed) return;
    // Replaces the full-attachment viewport that run_pass set, for the draws that follow in this
    // pass.
    glViewportIndexedf(0, x, y, width, height);
  });
}

void RenderPass::set_scissor_rect(uint32_t x, uint32_t y, uint32_t width, uint32_t height) {
  pass_->ops.push_back([=](PassState& s) {
    if (s.failed) return;
    // The pass draws with an upper-left clip origin, so window rows count from the top as the
    // rectangle's do.
    glEnable(GL_SCISSOR_TEST);
    glScissorIndexed(0, static_cast<GLint>(x), static_cast<GLint>(y), static_cast<GLsizei>(width),
                     static_cast<GLsizei>(height));
  });
}

void RenderPass::draw(uint32_t vertex_count, uint32_t instance_count, uint32_t first_vertex, uint32_t first_instance) {
  pass_->ops.push_back([=](PassState& s) {
    if (!run_draw_setup(s)) return;
    // In GL, first_instance shifts the per-instance attributes but is not included in
    // gl_InstanceID.
    glDrawArraysInstancedBaseInstance(gl_topology(s.pipeline->desc.topology), static_cast<GLint>(first_vertex),
                                      static_cast<GLsizei>(vertex_count), static_cast<GLsizei>(instance_count),
                                      first_instance);
  });
}

void RenderPass::draw_indexed(uint32_t index_count, uint32_t instance_count, uint32_t first_index, int32_t base_vertex,
                              uint32_t first_instance) {
  pass_->ops.push_back([=](PassState& s) {
    if (!run_draw_setup(s)) return;
    if (!s.index) return s.fail("draw_indexed without an index buffer");
    const uint64_t width = s.index_format == IndexFormat::Uint32 ? 4 : 2;
    // Computed in 64 bits so that first_index + index_count cannot wrap. Offset 0, first index 6
    // and 6 indices of 2 bytes need 24 bytes.
    if (s.index_offset + (uint64_t{first_index} + index_count) * width > s.index->size) {
      return s.fail("draw_indexed reads past the index buffer");
    }
    glVertexArrayElementBuffer(s.pipeline->vao, s.index->name);
    // GL takes the start as a byte offset passed in a pointer argument: offset 64 and first index
    // 6 with 2-byte indices give 76.
    const auto offset = static_cast<uintptr_t>(s.index_offset + uint64_t{first_index} * width);
    glDrawElementsInstancedBaseVertexBaseInstance(
        gl_topology(s.pipeline->desc.topology), static_cast<GLsizei>(index_count),
        width == 4 ? GL_UNSIGNED_INT : GL_UNSIGNED_SHORT, reinterpret_cast<const void*>(offset),
        static_cast<GLsizei>(instance_count), base_vertex, first_instance);
  });
}

void RenderPass::end() { pass_->ended = true; }

// ---- encoder ----

RenderPass CommandEncoder::begin_render_pass(const RenderPassDescriptor& descriptor) {
  auto command = std::make_shared<Command>();
  command->is_pass = true;
  command->pass = descriptor;
  // Queued at the beginning of the pass, so its place among the commands is fixed here and not by
  // end(). A pass still open at submission is refused by run_pass.
  buffer_.commands.push_back(command);
  RenderPass pass;
  pass.pass_ = command;
  return pass;
}

void CommandEncoder::copy_texture_to_buffer(const ImageCopyTexture& source, const ImageCopyBuffer& destination,
                                            Extent3D size) {
  auto command = std::make_shared<Command>();
  // Captures the handles by value and checks them only at submission, when errors are raised on
  // the device.
  command->run = [source, destination, size](DeviceState& device) {
    auto fail = [&](std::string why) {
      device.raise(ErrorFilter::Validation, "copy_texture_to_buffer: " + why);
    };
    if (!source.texture.valid() || !destination.buffer.valid()) return fail("invalid texture or buffer");
    const TextureDescriptor& t = source.texture.object()->desc;
    const auto& buffer = *destination.buffer.object();
    if ((t.usage & TextureUsage::CopySrc) == 0) return fail("texture lacks CopySrc usage");
    if ((buffer.usage & BufferUsage::CopyDst) == 0) return fail("buffer lacks CopyDst usage");
    if (t.format == TextureFormat::Depth24Plus) return fail("Depth24Plus cannot be copied");
    CopyPlan plan;
    if (auto why = plan_copy(t, source, destination.layout, size, plan); !why.empty()) return fail(why);
    if (plan.need > buffer.size) return fail("buffer too small for the region");
    const uint64_t texel = texel_bytes(t.format), row = plan.row, rows = plan.rows;
    const Origin3D& o = source.origin;
    // An empty region is accepted, but only after the checks, so wrong usages or an origin outside
    // the texture are still reported.
    if (size.width == 0 || size.height == 0 || size.depth_or_array_layers == 0) return;
    const GlFormat f = gl_format(t.format);
    // While a pack buffer is bound, GL reads the pointer argument below as a byte offset into it.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer.name);
    // Alignment 1 keeps GL from padding rows, leaving the row length alone to set the pitch: 256
    // bytes of 4-byte texels are 64 pixels.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_PACK_ROW_LENGTH, static_cast<GLint>(row / texel));
    glPixelStorei(GL_PACK_IMAGE_HEIGHT, static_cast<GLint>(rows));
    glGetTextureSubImage(source.texture.object()->name, static_cast<GLint>(source.mip_level), static_cast<GLint>(o.x),
                         static_cast<GLint>(o.y), static_cast<GLint>(o.z), static_cast<GLsizei>(size.width),
                         static_cast<GLsizei>(size.height), static_cast<GLsizei>(size.depth_or_array_layers), f.format,
                         f.type, static_cast<GLsizei>(buffer.reserved - destination.layout.offset),
                         reinterpret_cast<void*>(static_cast<uintptr_t>(destination.layout.offset)));
    // Pack settings are context-wide; later readbacks expect the GL defaults.
    glPixelStorei(GL_PACK_ROW_LENGTH, 0);
    glPixelStorei(GL_PACK_IMAGE_HEIGHT, 0);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    // If it stayed bound, a later read into client memory would have its pointer taken for an
    // offset.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
  };
  buffer_.commands.push_back(command);
}

void CommandEncoder::copy_buffer_to_buffer(const Buffer& source, uint64_t source_offset, const Buffer& destination,
                                           uint64_t destination_offset, uint64_t size) {
  auto command = std::make_shared<Command>();
  command->run = [=](DeviceState& device) {
    // Validity is tested first because the usages and sizes are read through the handles. The
    // ranges use subtraction after a comparison, so a huge offset or size cannot wrap past the
    // check.
    if (!source.valid() || !destination.valid() || (source.usage() & BufferUsage::CopySrc) == 0 ||
        (destination.usage() & BufferUsage::CopyDst) == 0 || source_offset > source.size() ||
        size > source.size() - source_offset || destination_offset > destination.size() ||
        size > destination.size() - destination_offset) {
      return device.raise(ErrorFilter::Validation, "copy_buffer_to_buffer: invalid buffers, usages or range");
    }
    if (size == 0) return;
    glCopyNamedBufferSubData(source.object()->name, destination.object()->name, static_cast<GLintptr>(source_offset),
                             static_cast<GLintptr>(destination_offset), static_cast<GLsizeiptr>(size));
  };
  buffer_.commands.push_back(command);
}

// Moves the recorded list out, so the commands leave the encoder with the returned buffer.
CommandBuffer CommandEncoder::finish() { return std::move(buffer_); }

// ---- queue ----

void Queue::write_buffer(const Buffer& buffer, uint64_t offset, std::span<const uint8_t> data) {
  DeviceState& s = *device_;
  // On a lost device the write is dropped without an error.
  if (s.is_lost) return;
  // Offset and length must both be multiples of 4: 6 bytes are refused even where they would fit.
  if (!buffer.valid() || (buffer.usage() & BufferUsage::CopyDst) == 0 || offset % 4 != 0 || data.size() % 4 != 0 ||
      offset > buffer.size() || data.size() > buffer.size() - offset) {
    return s.raise(ErrorFilter::Validation, "write_buffer to \"" + buffer.label() +
                                                "\": invalid buffer, no CopyDst usage, or a misaligned or outside range");
  }
  if (data.empty()) return;
  // Comes before the first GL call, as in write_texture and submit; the recorded commands do not
  // repeat it and rely on submit.
  s.current();
  // Takes effect now, not at submission: commands recorded earlier but not yet submitted will see
  // the new bytes.
  glNamedBufferSubData(buffer.object()->name, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(data.size()),
                       data.data());
}

void Queue::write_texture(const ImageCopyTexture& destination, std::span<const uint8_t> data,
                          const TextureDataLayout& layout, Extent3D size) {
  DeviceState& s = *device_;
  if (s.is_lost) return;
  auto fail = [&](std::string why) {
    s.raise(ErrorFilter::Validation, "write_texture to \"" + destination.texture.label() + "\": " + why);
  };
  if (!destination.texture.valid()) return fail("invalid texture");
  const TextureDescriptor& t = destination.texture.object()->desc;
  if ((t.usage & TextureUsage::CopyDst) == 0) return fail("no CopyDst usage");
  if (gl_format(t.format).depth) return fail("depth textures cannot be written");
  CopyPlan plan;
  if (auto why = plan_copy(t, destination, layout, size, plan); !why.empty()) return fail(why);
  if (size.width == 0 || size.height == 0 || size.depth_or_array_layers == 0) return;
  const uint64_t texel = texel_bytes(t.format), row = plan.row, rows = plan.rows, need = plan.need;
  const Origin3D& o = destination.origin;
  // plan_copy knows only the layout, so the length of the caller's data is checked here, before GL
  // reads from the pointer.
  if (need > data.size()) return fail("data too short for the region");
  s.current();
  const GlFormat f = gl_format(t.format);
  // With an unpack buffer bound, GL would take the data pointer for an offset into that buffer.
  glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(row / texel));
  glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, static_cast<GLint>(rows));
  // Skips left by other GL code would shift the start of the read away from layout.offset.
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  // Layers are the third dimension of this call, so one upload covers several array layers.
  glTextureSubImage3D(destination.texture.object()->name, static_cast<GLint>(destination.mip_level),
                      static_cast<GLint>(o.x), static_cast<GLint>(o.y), static_cast<GLint>(o.z),
                      static_cast<GLsizei>(size.width), static_cast<GLsizei>(size.height),
                      static_cast<GLsizei>(size.depth_or_array_layers), f.format, f.type, data.data() + layout.offset);
  // Back to the GL defaults, so that later uploads by other code are not read with this pitch.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_IMAGE_HEIGHT, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

void Queue::submit(std::span<const CommandBuffer> buffers) {
  DeviceState& s = *device_;
  if (s.is_lost) return;
  s.current();
  for (const auto& buffer : buffers) {
    // Commands run in recorded order, buffer after buffer. A command that fails validation raises
    // its error and the following ones still run.
    for (const auto& command : buffer.commands) {
      if (command->is_pass) {
        run_pass(s, *command);
      } else {
        command->run(s);
      }
    }
  }
  // Hands the work to the driver without waiting for the GPU to finish it.
  glFlush();
}

}  // namespace quarrend::render::gpu
