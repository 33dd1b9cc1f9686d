// Records the process's text look-ups while it lives (core/platform/localization_observer.hpp):
// every key asked for, with each language it was asked in, where each answer came from and the
// first stage of the test (`set_stage`) that asked for it. Look-ups on worker threads are recorded
// like the others.
#pragma once

#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/platform/localization_observer.hpp"

namespace quarrend::test {

class LookupRecorder final : public core::localization::LookupObserver {
 public:
  using Source = core::localization::LookupSource;
  struct Seen {
    std::vector<std::pair<std::string, Source>> answers;  // (language, where the text came from), each once
    std::string stage;                                 // the stage that first asked for the key
  };

  LookupRecorder() { previous_ = core::localization::set_lookup_observer(this); }
  ~LookupRecorder() override { core::localization::set_lookup_observer(previous_); }
  LookupRecorder(const LookupRecorder&) = delete;
  LookupRecorder& operator=(const LookupRecorder&) = delete;

  void looked_up(std::string_view lang, std::string_view key, Source source) override {
    std::lock_guard lock(mutex_);
    auto it = seen_.find(key);
    if (it == seen_.end()) it = seen_.emplace(std::string(key), Seen{{}, stage_}).first;
    std::vector<std::pair<std::string, Source>>& answers = it->second.answers;
    for (const auto& [l, s] : answers) {
      if (l == lang && s == source) return;
    }
    answers.emplace_back(std::string(lang), source);
  }

  // Names what the test does next; the keys it asks for first are filed under that name.
  void set_stage(std::string stage) {
    std::lock_guard lock(mutex_);
    stage_ = std::move(stage);
  }
  std::map<std::string, Seen, std::less<>> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  void clear() {
    std::lock_guard lock(mutex_);
    seen_.clear();
  }

 private:
  mutable std::mutex mutex_;
  std::map<std::string, Seen, std::less<>> seen_;
  std::string stage_;
  core::localization::LookupObserver* previous_ = nullptr;
};

}  // namespace quarrend::test
