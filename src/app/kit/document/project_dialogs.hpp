// The document's two windows, which the dialog host draws: the message window (with "Open anyway"
// while it tells of a locked file) and the unsaved-changes question. Free functions over the
// context; each answers what the user did this frame.
// UI thread only.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

#include "app/kit/document/pending_action.hpp"
#include "app/kit/shell/app_context.hpp"

namespace quarrend::app::document {

// The message window, drawn while `ctx.message` is set; `locked`: it tells of a locked file.
std::optional<MessageChoice> draw_message(const AppContext& ctx, bool locked);
// Closes the message; "Open anyway" opens the locked file it told of (`open_anyway`), once.
void answer_message(AppContext& ctx, std::optional<std::filesystem::path>& locked_path, MessageChoice choice,
                    const std::function<void(const std::filesystem::path&)>& open_anyway);
// The unsaved-changes question.
DirtyAnswer draw_unsaved_question(const AppContext& ctx);

}  // namespace quarrend::app::document
