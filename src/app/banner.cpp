#include "app/banner.h"

namespace talsift {

namespace {

constexpr std::string_view kRelease = " -29-07-92 -by QQ9ZZ";

// A box of code page 437 line characters around " text ", indented by 10
// columns, each line followed by `trailing` spaces.
std::array<std::string, 3> Box(std::string_view text, std::size_t trailing) {
  const std::string indent(10, ' ');
  const std::string rule(text.size() + 2, '\xC4');
  const std::string tail(trailing, ' ');
  return {
      indent + '\xDA' + rule + '\xBF' + tail,
      indent + "\xB3 " + std::string(text) + " \xB3" + tail,
      indent + '\xC0' + rule + '\xD9' + tail,
  };
}

}  // namespace

std::string_view ProgramVersion() { return TALSIFT_VERSION; }

std::string ProgramTitle() { return "TALSIFT (V" + std::string(ProgramVersion()) + ")"; }

std::array<std::string, 3> StartBanner() { return Box(ProgramTitle() + std::string(kRelease), 1); }

std::array<std::string, 3> HelpBanner() {
  return Box("TALSIFT V" + std::string(ProgramVersion()) + std::string(kRelease), 5);
}

}  // namespace talsift
