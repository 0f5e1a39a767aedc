#include "host/picture/shown_screen.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

// The PC's screen that the display is handed; a part left out is handed as a null pointer.
struct Source {
  uint8_t mode = 0x03;
  std::vector<uint8_t> graphics = std::vector<uint8_t>(64000, 0);
  std::vector<uint8_t> dac = std::vector<uint8_t>(768, 0);
  std::vector<uint16_t> text = std::vector<uint16_t>(80 * 25, 0x0720);
  int cursorRow = 0;
  int cursorColumn = 0;
  bool withGraphics = true;
  bool withDac = true;

  host::ScreenState State() const {
    return {mode,
            withGraphics ? graphics.data() : nullptr,
            withDac ? dac.data() : nullptr,
            text.data(),
            cursorRow,
            cursorColumn};
  }
};

// One screen after another, each edited from the last: whether each changes what is shown.
TEST(ShownScreen, CountsAsChangedOnlyWhatTheScreensModeShows) {
  const struct {
    const char* what;
    void (*edit)(Source&);
    bool changed;
  } steps[] = {
      {"the blank text screen a display starts with", [](Source&) {}, false},
      {"one text cell", [](Source& s) { s.text[80 * 25 - 1] = 0x1E41; }, true},
      {"the cursor's row", [](Source& s) { s.cursorRow = 24; }, true},
      {"the cursor's column", [](Source& s) { s.cursorColumn = 79; }, true},
      {"the same text screen again", [](Source&) {}, false},
      {"graphics memory, unseen in the text mode", [](Source& s) { s.graphics[0] = 1; }, false},
      {"a first screen in mode 13h", [](Source& s) { s.mode = 0x13; }, true},
      {"the same screen again", [](Source&) {}, false},
      {"one byte of graphics memory", [](Source& s) { s.graphics[63999] = 2; }, true},
      {"one byte of the DAC", [](Source& s) { s.dac[767] = 63; }, true},
      {"graphics not given",
       [](Source& s) {
         s.withGraphics = false;
         s.graphics[0] = 9;
       },
       false},
      {"the DAC not given",
       [](Source& s) {
         s.withDac = false;
         s.dac[0] = 9;
       },
       false},
      {"the text mode again, nothing else", [](Source& s) { s.mode = 0x03; }, true},
      {"mode 13h again, nothing else", [](Source& s) { s.mode = 0x13; }, true},
      {"a text cell and the cursor, unseen in mode 13h",
       [](Source& s) {
         s.text[0] = 0x0741;
         s.cursorRow = 0;
       },
       false},
  };
  // Blank cells (space, light grey on black), as a mode set leaves them.
  host::picture::ShownScreen shown(0x0720);
  ASSERT_EQ(shown.Mode(), 0x03);
  Source source;
  for (const auto& step : steps) {
    step.edit(source);
    EXPECT_EQ(shown.Take(source.State()), step.changed) << step.what;
    EXPECT_EQ(shown.Mode(), source.mode) << step.what;
  }
  // What was taken is held in copies, and a part not given kept as it was.
  const host::ScreenState held = shown.State();
  ASSERT_NE(held.graphics, source.graphics.data());
  EXPECT_EQ(held.graphics[0], 1);
  EXPECT_EQ(held.graphics[63999], 2);
  EXPECT_EQ(held.dac[0], 0);
  EXPECT_EQ(held.dac[767], 63);
  EXPECT_EQ(held.text[0], 0x0720);
  EXPECT_EQ(held.text[80 * 25 - 1], 0x1E41);
  EXPECT_EQ(held.cursorRow, 24);
  EXPECT_EQ(held.cursorColumn, 79);
}

}  // namespace
