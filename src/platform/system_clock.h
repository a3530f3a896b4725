// The computer's clock, in local time.
#pragma once

#include "support/clock.h"

namespace talsift {

class SystemClock final : public Clock {
 public:
  LocalTime Now() const override;
};

}  // namespace talsift
