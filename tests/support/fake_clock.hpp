// A clock that stands still until the test moves it.
#pragma once

#include "app/kit/platform/clock.hpp"

namespace quarrend::test {

class FakeClock final : public app::platform::Clock {
 public:
  app::platform::TimePoint now() const override { return now_; }
  void advance(app::platform::Duration by) { now_ += by; }

 private:
  app::platform::TimePoint now_{std::chrono::hours(1)};
};

}  // namespace quarrend::test
