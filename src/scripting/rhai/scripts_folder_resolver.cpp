// Resolving `import` names to files of the scripts folder.
#include "scripting/rhai/scripts_folder_resolver.hpp"

#include <fstream>
#include <sstream>
#include <system_error>

namespace quarrend::scripting::rhai {
namespace {

// Whether the name is a relative path of ordinary components only.
bool is_plain_relative(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t slash = name.find('/', start);
    std::string_view part = name.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
    if (part.empty() || part == "." || part == "..") return false;
    for (char c : part) {
      if (c == '\\' || c == ':' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
    }
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return true;
}

// Whether `inner` lies inside `outer` (both canonical).
bool is_inside(const std::filesystem::path& inner, const std::filesystem::path& outer) {
  auto [o, i] = std::mismatch(outer.begin(), outer.end(), inner.begin(), inner.end());
  return o == outer.end() && i != inner.end();
}

}  // namespace

Expected<std::string, ResolveError> ScriptsFolderResolver::operator()(std::string_view name) const {
  if (!is_plain_relative(name)) return ResolveError{"not a module name of the scripts folder"};
  std::string file(name);
  if (file.size() < 5 || file.compare(file.size() - 5, 5, ".rhai") != 0) file += ".rhai";
  std::error_code ec;
  std::filesystem::path root = std::filesystem::canonical(folder_, ec);
  if (ec) return ResolveError{"no scripts folder"};
  std::filesystem::path target = std::filesystem::canonical(root / file, ec);
  if (ec) return ResolveError{"no such module"};
  // A link inside the folder may still lead out of it.
  if (!is_inside(target, root)) return ResolveError{"not a module name of the scripts folder"};
  if (!std::filesystem::is_regular_file(target, ec)) return ResolveError{"no such module"};
  uintmax_t size = std::filesystem::file_size(target, ec);
  if (ec) return ResolveError{"cannot read the module"};
  if (size > kMaxModuleBytes) return ResolveError{"module file too large"};
  std::ifstream in(target, std::ios::binary);
  if (!in) return ResolveError{"cannot read the module"};
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return ResolveError{"cannot read the module"};
  return text.str();
}

}  // namespace quarrend::scripting::rhai
