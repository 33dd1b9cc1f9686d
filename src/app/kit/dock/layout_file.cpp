// Writing and reading "layout.json" through the record codec, with the one rule the codec does
// not have: a float of this file is a number, never null.
#include "app/kit/dock/layout_file.hpp"

#include <initializer_list>

#include "core/codec/record_json.hpp"
#include "app/kit/settings/settings_file.hpp"
#include "core/platform/file.hpp"

namespace quarrend::core::rec {
namespace {

// The codec reads null as NaN for every float; this file's floats are required numbers, so a
// null in one of the named fields (by key, or by position in the array form) fails the record.
Status refuse_null_floats(const json::Value& v, std::initializer_list<std::pair<std::string_view, size_t>> fields,
                          const ReadContext& ctx) {
  for (const auto& [key, index] : fields) {
    const json::Value* field = nullptr;
    if (v.is_object()) field = v.as_object().find(key);
    if (v.is_array() && index < v.as_array().size()) field = &v.as_array()[index];
    if (field && field->is_null()) return detail::type_error(ctx, *field, "f32");
  }
  return {};
}

}  // namespace

template <>
struct Json<app::dock::Point> : detail::RecordJson<app::dock::Point> {
  static Result<app::dock::Point> read(json::Value&& v, const ReadContext& ctx) {
    QRN_CHECK(refuse_null_floats(v, {{"x", 0}, {"y", 1}}, ctx));
    return detail::RecordJson<app::dock::Point>::read(std::move(v), ctx);
  }
};

template <>
struct Json<app::dock::Leaf> : detail::RecordJson<app::dock::Leaf> {
  static Result<app::dock::Leaf> read(json::Value&& v, const ReadContext& ctx) {
    QRN_CHECK(refuse_null_floats(v, {{"scroll", 4}}, ctx));
    return detail::RecordJson<app::dock::Leaf>::read(std::move(v), ctx);
  }
};

template <>
struct Json<app::dock::Split> : detail::RecordJson<app::dock::Split> {
  static Result<app::dock::Split> read(json::Value&& v, const ReadContext& ctx) {
    QRN_CHECK(refuse_null_floats(v, {{"fraction", 1}}, ctx));
    return detail::RecordJson<app::dock::Split>::read(std::move(v), ctx);
  }
};

}  // namespace quarrend::core::rec

namespace quarrend::app::dock {
namespace {

constexpr size_t kMaxLayoutBytes = 16u << 20;

}  // namespace

std::string layout_text(const DockState& dock, const std::vector<EjectedEntry>& ejected) {
  std::string out;
  core::json::Writer w(out);
  w.begin_object();
  w.key("dock_state");
  core::rec::write_json(w, dock);
  w.key("ejected");
  core::rec::write_json(w, ejected);
  w.end_object();
  return out;
}

Result<Layout> parse_layout(std::string_view text) {
  core::json::ParseOptions options;
  options.duplicates = core::json::Duplicates::Refuse;
  options.max_bytes = kMaxLayoutBytes;
  return core::rec::from_json_text<Layout>(text, options);
}

std::optional<Layout> read_layout_file(const std::filesystem::path& path) {
  Result<Bytes> bytes = settings_file::read(path, kMaxLayoutBytes);
  if (!bytes) return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  Result<Layout> layout = parse_layout(text);
  if (!layout) return std::nullopt;
  return std::move(layout).value();
}

}  // namespace quarrend::app::dock
