// An observer of every text look-up in the process: which keys the interface asks for, in which
// language, and whether each was answered by its own table, by the English fall-back or by the key
// itself. Tests install one to check that every text shown has a translation; without one the
// look-ups pay a single relaxed atomic load.
#pragma once

#include <cstdint>
#include <string_view>

namespace quarrend::core::localization {

// Where a look-up found its text.
enum class LookupSource : uint8_t {
  Own,      // the Locale's own table
  English,  // the built-in English table, the table lacking the key
  Key,      // no table: the key itself is shown
};

// Sees the look-ups of every Locale. Calls come from whichever thread looks a text up (worker
// threads included), one at a time: they are serialized under one lock. An observer must not look
// texts up itself.
class LookupObserver {
 public:
  virtual ~LookupObserver() = default;
  // `lang` is the Locale's language code, `key` the key as asked for.
  virtual void looked_up(std::string_view lang, std::string_view key, LookupSource source) = 0;
};

// Installs `observer`, or with nullptr removes the one installed; returns the one it replaces.
// Once it returns the replaced observer is called no more, so the caller may destroy it.
LookupObserver* set_lookup_observer(LookupObserver* observer);

}  // namespace quarrend::core::localization
