#include "io/models/obj.hpp"

#include <charconv>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/platform/file.hpp"
#include "core/text/trim.hpp"
#include "core/text/unicode_space.hpp"
#include "core/text/utf8.hpp"

namespace quarrend::io::models {
namespace {

// A leading "+" is allowed once, as in the usual number syntax; from_chars takes only "-".
std::optional<std::string_view> without_plus(std::string_view t) {
  if (t.empty() || t[0] != '+') return t;
  t.remove_prefix(1);
  if (t.empty() || t[0] == '+' || t[0] == '-') return std::nullopt;
  return t;
}

// A decimal float ("1", "-2.5e3", "inf", "nan"); a number beyond float's range becomes infinite
// or zero, as IEEE parsing rounds it, rather than being refused.
std::optional<float> parse_float(std::string_view token) {
  const auto t = without_plus(token);
  if (!t || t->empty()) return std::nullopt;
  const char* end = t->data() + t->size();
  float f = 0;
  const auto [p, ec] = std::from_chars(t->data(), end, f);
  if (p != end) return std::nullopt;
  if (ec == std::errc{}) return f;
  if (ec != std::errc::result_out_of_range) return std::nullopt;
  double d = 0;
  const auto [p2, ec2] = std::from_chars(t->data(), end, d);
  if (p2 == end && ec2 == std::errc{}) return static_cast<float>(d);  // rounds to ±inf or to 0
  // Beyond double too: a negative exponent makes it tiny, anything else huge.
  const bool negative = (*t)[0] == '-';
  const size_t e = t->find_first_of("eE");
  const bool tiny = e != std::string_view::npos && e + 1 < t->size() && (*t)[e + 1] == '-';
  const float magnitude = tiny ? 0.0f : std::numeric_limits<float>::infinity();
  return negative ? -magnitude : magnitude;
}

std::optional<int64_t> parse_i64(std::string_view token) {
  const auto t = without_plus(token);
  if (!t || t->empty()) return std::nullopt;
  int64_t v = 0;
  const char* end = t->data() + t->size();
  const auto [p, ec] = std::from_chars(t->data(), end, v);
  if (ec != std::errc{} || p != end) return std::nullopt;
  return v;
}

// The whitespace-separated tokens of a trimmed line.
void split_tokens(std::string_view line, std::vector<std::string_view>& out) {
  out.clear();
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && core::is_ascii_space(line[i])) ++i;
    const size_t start = i;
    while (i < line.size() && !core::is_ascii_space(line[i])) ++i;
    if (i > start) out.push_back(line.substr(start, i - start));
  }
}

// The vertex a face token names, if it names one read so far.
std::optional<uint32_t> face_vertex(std::string_view token, size_t vertex_count) {
  const auto n = parse_i64(token.substr(0, token.find('/')));
  if (!n || *n == 0) return std::nullopt;
  // vertex_count stays below 2^32 (checked as vertices are read), so these never overflow.
  const int64_t count = static_cast<int64_t>(vertex_count);
  if (*n > 0) {
    if (*n - 1 >= count) return std::nullopt;
    return static_cast<uint32_t>(*n - 1);
  }
  if (*n < -count) return std::nullopt;
  return static_cast<uint32_t>(count + *n);
}

}  // namespace

Result<Mesh> load_obj(const std::filesystem::path& path) {
  const auto context = [&] { return "lecture de " + path.string(); };
  auto bytes = core::read_whole_file(path, kMaxModelFileBytes);
  if (!bytes) return std::move(bytes).error().context(context());
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  if (!utf8::is_valid(text)) return Error::invalid_data("texte UTF-8 invalide").context(context());
  return load_obj_text(text);
}

Result<Mesh> load_obj_text(std::string_view text) {
  Mesh mesh;
  std::vector<std::string_view> tokens;
  std::vector<uint32_t> face;
  while (!text.empty()) {
    const size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = core::trim_unicode_space(line);
    split_tokens(line, tokens);
    if (tokens.empty()) continue;
    if (tokens[0] == "v") {
      std::array<float, 3> p{};
      size_t numbers = 0;
      for (size_t i = 1; i < tokens.size() && numbers < 3; ++i) {
        if (const auto f = parse_float(tokens[i])) p[numbers++] = *f;
      }
      if (numbers < 3) return Error::invalid_data("sommet OBJ invalide : " + std::string(line));
      // Indices are 32-bit; a file within the size limit never comes close.
      if (mesh.positions.size() >= std::numeric_limits<uint32_t>::max()) {
        return Error::invalid_data("le fichier OBJ a trop de sommets");
      }
      mesh.positions.push_back(p);
    } else if (tokens[0] == "f") {
      face.clear();
      for (size_t i = 1; i < tokens.size(); ++i) {
        if (const auto v = face_vertex(tokens[i], mesh.positions.size())) face.push_back(*v);
      }
      for (size_t i = 1; i + 1 < face.size(); ++i) {
        mesh.indices.insert(mesh.indices.end(), {face[0], face[i], face[i + 1]});
      }
    }
  }
  if (mesh.positions.empty()) return Error::invalid_data("le fichier OBJ ne contient aucun sommet");
  if (mesh.indices.empty()) return Error::invalid_data("le fichier OBJ ne contient aucune face");
  mesh.recompute_normals();
  return mesh;
}

}  // namespace quarrend::io::models
