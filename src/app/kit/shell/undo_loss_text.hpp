// The line that says what an undo step or a stroke could not keep, in the texts of a given
// language: the window's for its status line, English for an agent's reply.
#pragma once

#include <cstdint>
#include <string>

#include "core/edit/undo/patch.hpp"
#include "core/platform/localization.hpp"

namespace quarrend::app {

// Empty when the step kept everything.
std::string undo_loss_text(const core::localization::Locale& texts, const core::Losses& losses, uint64_t lost_writes);

}  // namespace quarrend::app
