// The module resolver of the program's scripts: `import "name"` reads `name.rhai` from the
// scripts folder, and nothing outside it.
//
//   engine.set_module_resolver(ScriptsFolderResolver(data_folder / "scripts"));
//
// A name is a plain relative path of ordinary components ("helpers", "lib/noise"); ".rhai" is
// added unless the name already ends with it. Absolute names, "..", ".", empty components,
// backslashes and control characters are refused, as is a file that a link leads outside the
// folder, and a file larger than a script can sensibly be. Every refusal is a module-not-found
// error of the `import`.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "scripting/rhai/engine.hpp"

namespace quarrend::scripting::rhai {

class ScriptsFolderResolver {
 public:
  explicit ScriptsFolderResolver(std::filesystem::path folder) : folder_(std::move(folder)) {}
  Expected<std::string, ResolveError> operator()(std::string_view name) const;

  // Larger module files are refused rather than read.
  static constexpr uintmax_t kMaxModuleBytes = uintmax_t{16} << 20;

 private:
  std::filesystem::path folder_;
};

}  // namespace quarrend::scripting::rhai
