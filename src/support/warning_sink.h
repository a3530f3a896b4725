// Where the checks send what the sysop must hear of, outside the report: a
// request that could not be carried out as written, an input line passed over.
#pragma once

#include <string_view>

namespace talsift {

// One warning per call, one line of text without a line end; the sink adds
// the program's name and decides where the line goes.
class WarningSink {
 public:
  virtual void Warn(std::string_view text) = 0;

 protected:
  ~WarningSink() = default;
};

}  // namespace talsift
