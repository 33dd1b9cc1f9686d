#include "support/gpu_device.hpp"

#include <cstdlib>
#include <cstring>

#include "support/temp_dir.hpp"

namespace quarrend::test {

namespace gpu = render::gpu;

Result<gpu::Device> open_test_device(const gpu::DeviceDescriptor& descriptor, std::vector<std::string>* uncaptured) {
  ScopedEnv no_display("DISPLAY", std::nullopt);
  ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
  auto instance = gpu::Instance::surfaceless();
  if (!instance) return std::move(instance).error();
  auto adapter = instance->request_adapter();
  if (!adapter) return std::move(adapter).error();
  auto device = adapter->request_device(descriptor);
  if (!device) return std::move(device).error();
  if (uncaptured != nullptr) {
    device->set_uncaptured_error_callback([uncaptured](const gpu::GpuError& e) { uncaptured->push_back(e.message); });
  }
  return device;
}

std::vector<uint8_t> read_texture(const gpu::Device& device, const gpu::Texture& texture, uint32_t mip_level,
                                  gpu::Origin3D origin, gpu::Extent3D size) {
  const uint64_t bytes =
      uint64_t{size.width} * size.height * size.depth_or_array_layers * gpu::texel_bytes(texture.format());
  gpu::Buffer staging = device.create_buffer(
      {"read_back", (bytes + 3) / 4 * 4, gpu::BufferUsage::MapRead | gpu::BufferUsage::CopyDst, false});
  auto encoder = device.create_command_encoder();
  encoder.copy_texture_to_buffer({texture, mip_level, origin}, {staging, {}}, size);
  device.queue().submit(encoder.finish());
  bool mapped = false;
  staging.map_async(0, staging.size(), [&](gpu::MapAsyncStatus s) { mapped = s == gpu::MapAsyncStatus::Success; });
  device.poll(true);
  if (!mapped) return {};
  auto range = staging.mapped_range();
  std::vector<uint8_t> out(range.begin(), range.begin() + static_cast<ptrdiff_t>(bytes));
  staging.unmap();
  return out;
}

}  // namespace quarrend::test
