// The one yes/no question window before an action that destroys data. The caller keeps its own
// pending state and calls `modal_confirm` every frame while it is set; the window keeps nothing
// between frames but the toolkit's memory of its position (keyed by the title), and the rest of
// the interface stays usable with the pointer while it shows. The keyboard is the question's until
// it is answered (`hold_keyboard`): Ctrl+Z does not undo the edit behind it.
//
//   if (pending) {
//     if (auto yes = widgets::modal_confirm(title, [&] { ImGui::TextWrapped(...); }, ok, cancel)) {
//       pending = false;
//       if (*yes) act();
//     }
//   }
//
// UI thread only, inside an ImGui frame.
#pragma once

#include <functional>
#include <optional>
#include <string_view>

namespace quarrend::app::widgets {

// The window's default top-left corner is this far left of and above the content centre.
inline constexpr float kConfirmOffsetX = 200.0f;
inline constexpr float kConfirmOffsetY = 50.0f;
// Wrapped lines of the body break at this width (in points), so a long warning reads as a line or
// two in a window about twice the offset wide, not as a narrow column of words.
inline constexpr float kConfirmWrapWidth = 360.0f;

// Yes: the confirm button, or Enter pressed this frame without Ctrl (the press is consumed, so no
// widget drawn after it, nor a second question, sees it). No: the cancel button or the title
// bar's close. None: undecided. A yes wins over a no of the same frame.
std::optional<bool> modal_confirm(std::string_view title, const std::function<void()>& body,
                                  std::string_view confirm_text, std::string_view cancel_text);

}  // namespace quarrend::app::widgets
