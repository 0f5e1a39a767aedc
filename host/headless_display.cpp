// The display of a PC that nobody watches: every test, every recording and the headless runs.
#include <memory>

#include "host/display.h"

namespace host {

namespace {

class HeadlessDisplay final : public Display {
 public:
  void Show(const ScreenState&) override {}
  bool Poll(const std::function<void(uint16_t key)>&) override { return true; }
  void Sleep(int) override {}
  bool HasKeyboard() const override { return false; }
};

}  // namespace

std::unique_ptr<Display> OpenHeadlessDisplay() {
  return std::make_unique<HeadlessDisplay>();
}

}  // namespace host
