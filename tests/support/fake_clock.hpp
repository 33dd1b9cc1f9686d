// A clock that stands still until the test moves it.
#pragma once

#include "app/platform/clock.hpp"

namespace quarrend::test {

class FakeClock final : public platform::Clock {
 public:
  platform::TimePoint now() const override { return now_; }
  void advance(platform::Duration by) { now_ += by; }

 private:
  platform::TimePoint now_{std::chrono::hours(1)};
};

}  // namespace quarrend::test
