// The operation the unsaved-changes question holds back until the user answers, and the answers
// of the document's two windows (the unsaved-changes question and the message window).
#pragma once

#include <cstdint>
#include <filesystem>
#include <variant>

#include "app/kit/new_project/state.hpp"

namespace quarrend::app {

namespace pending {
struct Quit {};
struct NewProject {
  NewProjectSettings settings;
};
struct Open {};
struct OpenRecent {
  std::filesystem::path path;
};
struct ImportHeightmap {};
struct ImportDroppedHeightmap {
  std::filesystem::path path;
};
struct ImportWorldPainter {};
struct ImportDroppedWorld {
  std::filesystem::path path;
};
// Restart into an installed update: the ordinary quit, then the new executable.
struct Restart {};
}  // namespace pending

// The operation held back by the unsaved-changes question.
using PendingAction = std::variant<pending::Quit, pending::NewProject, pending::Open, pending::OpenRecent,
                                   pending::ImportHeightmap, pending::ImportDroppedHeightmap,
                                   pending::ImportWorldPainter, pending::ImportDroppedWorld, pending::Restart>;

// The unsaved-changes question's answers; None while the user has not answered.
enum class DirtyAnswer : uint8_t { None, Save, Discard, Cancel };
// What the user did with the message window: OK (or its close button) or "Open anyway".
enum class MessageChoice : uint8_t { Ok, OpenAnyway };

}  // namespace quarrend::app
