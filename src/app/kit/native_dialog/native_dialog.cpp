// zenity as a child process: argument vectors in, chosen paths or the clicked button out.
#include "app/kit/native_dialog/native_dialog.hpp"

#include <cstdlib>


namespace quarrend::app::native_dialog {
namespace {

// Several chosen paths come back one per line: a file name holding a line break cannot be told
// apart, which the pickers accept as the price of a separator no shell sees.
constexpr const char* kSeparator = "\n";

void add_filters(std::vector<std::string>& args, const std::vector<FileFilter>& filters) {
  for (const FileFilter& f : filters) {
    std::string spec = f.label + " |";
    for (const std::string& ext : f.extensions) spec += " *." + ext;
    args.push_back("--file-filter=" + spec);
  }
}

std::vector<std::filesystem::path> chosen_paths(const std::vector<std::string>& argv) {
  if (!display_available()) return {};
  std::optional<ChildOutput> got = run_child(argv);
  if (!got) return {};
  return paths_answer(*got);
}

std::optional<std::filesystem::path> one_path(const std::vector<std::string>& argv) {
  std::vector<std::filesystem::path> paths = chosen_paths(argv);
  if (paths.empty()) return std::nullopt;
  return paths.front();
}

// A folder as zenity's starting point: with a trailing separator it opens inside it.
std::string in_folder(const std::filesystem::path& folder, const std::string& name) {
  if (folder.empty()) return name;
  std::string text = folder.native();
  if (text.back() != '/') text += '/';
  return text + name;
}

}  // namespace

std::optional<ChildOutput> run_child(const std::vector<std::string>& argv) {
  std::unique_ptr<RunningChild> child = RunningChild::start(argv, {});
  if (!child) return std::nullopt;
  return child->wait();
}

std::vector<std::filesystem::path> paths_answer(const ChildOutput& got) {
  if (got.status != 0) return {};
  std::vector<std::filesystem::path> out;
  size_t start = 0;
  while (start < got.out.size()) {
    size_t end = got.out.find('\n', start);
    if (end == std::string::npos) end = got.out.size();
    if (end > start) out.emplace_back(got.out.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

std::optional<size_t> button_answer(const ChildOutput& got, const std::vector<std::string>& buttons) {
  std::string answer = got.out;
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  if (answer.empty()) return std::nullopt;
  for (size_t i = 0; i < buttons.size(); ++i) {
    if (buttons[i] == answer) return i;
  }
  return std::nullopt;
}

bool display_available() {
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
    const char* v = std::getenv(name);
    if (v && *v) return true;
  }
  return false;
}

std::vector<std::string> open_args(const std::string& title, const std::vector<FileFilter>& filters,
                                   bool multiple) {
  std::vector<std::string> args{"zenity", "--file-selection", "--title=" + title};
  if (multiple) {
    args.push_back("--multiple");
    args.push_back(std::string("--separator=") + kSeparator);
  }
  add_filters(args, filters);
  return args;
}

std::vector<std::string> save_args(const std::string& title, const std::vector<FileFilter>& filters,
                                   const std::string& proposed_name, const std::filesystem::path& start_folder) {
  std::vector<std::string> args{"zenity", "--file-selection", "--save", "--confirm-overwrite", "--title=" + title};
  if (!proposed_name.empty() || !start_folder.empty()) args.push_back("--filename=" + in_folder(start_folder, proposed_name));
  add_filters(args, filters);
  return args;
}

std::vector<std::string> folder_args(const std::string& title, const std::filesystem::path& start_folder) {
  std::vector<std::string> args{"zenity", "--file-selection", "--directory", "--title=" + title};
  if (!start_folder.empty()) args.push_back("--filename=" + in_folder(start_folder, ""));
  return args;
}

std::vector<std::string> message_args(const std::string& title, const std::string& body, BoxLevel level) {
  const char* kind = level == BoxLevel::Error ? "--error" : level == BoxLevel::Warning ? "--warning" : "--info";
  return {"zenity", kind, "--no-markup", "--title=" + title, "--text=" + body};
}

std::vector<std::string> ask_args(const std::string& title, const std::string& body,
                                  const std::vector<std::string>& buttons, BoxLevel level) {
  const char* icon = level == BoxLevel::Error     ? "dialog-error"
                     : level == BoxLevel::Warning ? "dialog-warning"
                                                            : "dialog-information";
  // --switch leaves only the buttons given: zenity prints the label of the one clicked, and
  // prints nothing when the box is closed.
  std::vector<std::string> args{"zenity",   "--question",          "--switch",     "--no-markup",
                                "--title=" + title, "--text=" + body, std::string("--icon-name=") + icon};
  for (const std::string& b : buttons) args.push_back("--extra-button=" + b);
  return args;
}

std::optional<std::filesystem::path> pick_open_file(const std::string& title,
                                                    const std::vector<FileFilter>& filters) {
  return one_path(open_args(title, filters, false));
}

std::vector<std::filesystem::path> pick_open_files(const std::string& title,
                                                   const std::vector<FileFilter>& filters) {
  return chosen_paths(open_args(title, filters, true));
}

std::optional<std::filesystem::path> pick_save_file(const std::string& title,
                                                    const std::vector<FileFilter>& filters,
                                                    const std::string& proposed_name,
                                                    const std::filesystem::path& start_folder) {
  return one_path(save_args(title, filters, proposed_name, start_folder));
}

std::optional<std::filesystem::path> pick_folder(const std::string& title, const std::filesystem::path& start_folder) {
  return one_path(folder_args(title, start_folder));
}

bool show_message(const std::string& title, const std::string& body, BoxLevel level) {
  if (!display_available()) return false;
  return run_child(message_args(title, body, level)).has_value();
}

std::optional<size_t> ask(const std::string& title, const std::string& body, const std::vector<std::string>& buttons,
                          BoxLevel level) {
  if (buttons.empty() || !display_available()) return std::nullopt;
  std::optional<ChildOutput> got = run_child(ask_args(title, body, buttons, level));
  if (!got) return std::nullopt;
  return button_answer(*got, buttons);
}

}  // namespace quarrend::app::native_dialog
