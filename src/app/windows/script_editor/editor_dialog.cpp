// The script editor's state and actions (editor_dialog.hpp).
#include "app/windows/script_editor/editor_dialog.hpp"

#include <cassert>
#include <string>
#include <system_error>
#include <utility>

#include "app/windows/script_editor/rhai_syntax.hpp"
#include "app/kit/theme/embedded.hpp"
#include "core/platform/file.hpp"
#include "core/text/utf8.hpp"

namespace quarrend::app::script_editor {
namespace {

// Larger script files are not taken into the editor: they could only be someone else's data.
constexpr uint64_t kMaxScriptBytes = 16u << 20;

// The file's text, or empty when it cannot be read or is not UTF-8 text. Only a regular file is
// opened: a pipe in the script's place would block the interface forever.
std::string read_text_or_empty(const std::filesystem::path& path) {
  Result<core::File> file = core::File::open_regular(path);
  if (!file) return {};
  Result<uint64_t> size = file->size();
  if (!size || *size > kMaxScriptBytes) return {};
  Result<Bytes> bytes = file->read_at(0, static_cast<size_t>(*size));
  if (!bytes) return {};
  std::string text(bytes->begin(), bytes->end());
  if (!utf8::is_valid(text)) return {};
  return text;
}

}  // namespace

ScriptEditorDialog::ScriptEditorDialog(std::filesystem::path path_in, std::string file_name_in, std::string_view text)
    : completer(rhai_syntax()), path(std::move(path_in)), file_name(std::move(file_name_in)) {
  code.state.set_text(text);
  code.view.want_focus = true;
}

std::string_view new_script_template() {
  const std::span<const unsigned char> bytes = embedded::new_script_template_rhai();
  return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::filesystem::path free_new_script_path(const std::filesystem::path& folder) {
  for (size_t n = 1;; ++n) {
    std::filesystem::path candidate =
        folder / (n == 1 ? std::string("new_script.rhai") : "new_script_" + std::to_string(n) + ".rhai");
    std::error_code ec;
    // A dangling link is an entry too: the name stays taken.
    (void)std::filesystem::symlink_status(candidate, ec);
    if (ec) return candidate;
  }
}

std::optional<ScriptEditorDialog> new_script(const std::optional<std::filesystem::path>& data_folder) {
  if (!data_folder) return std::nullopt;
  const std::filesystem::path folder = *data_folder / "scripts";
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  std::filesystem::path path = free_new_script_path(folder);
  std::string file_name = path.filename().string();
  ScriptEditorDialog dialog(std::move(path), std::move(file_name), new_script_template());
  dialog.modified = true;
  return dialog;
}

void open_script_editor(std::optional<ScriptEditorDialog>& slot, std::span<const scripting::LoadedScript> scripts,
                        size_t index) {
  if (index >= scripts.size()) return;
  const scripting::LoadedScript& script = scripts[index];
  // A script whose file could not be read when the list was loaded has no source: the file may
  // be readable now.
  std::string text = !script.source.empty() ? script.source : read_text_or_empty(script.path);
  slot.emplace(script.path, script.file_name, text);
}

bool save_script(ScriptEditorDialog& dialog, const ScriptEditorHooks& hooks) {
  assert(hooks.validate && "saving needs the compiler's check");
  const std::string text = dialog.text();
  if (std::optional<std::string> problem = hooks.validate(text)) {
    dialog.error = std::move(*problem);
    return false;
  }
  if (Status written = core::write_file_atomic(dialog.path, as_bytes(text)); !written) {
    dialog.error = written.error().to_string();
    return false;
  }
  dialog.error.reset();
  dialog.modified = false;
  return true;
}

void apply_action(std::optional<ScriptEditorDialog>& slot, EditorAction action, const ScriptEditorHooks& hooks) {
  if (!slot || action == EditorAction::None) return;
  if (action == EditorAction::Close) {
    slot.reset();
    return;
  }
  if (!save_script(*slot, hooks)) return;
  if (hooks.saved) hooks.saved(hooks.saved_text);
  if (action == EditorAction::SaveReload && hooks.reload_scripts) hooks.reload_scripts();
}

}  // namespace quarrend::app::script_editor
