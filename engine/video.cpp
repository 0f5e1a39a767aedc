// The adapter's side of the engine: the copy to the graphics memory, the video modes and the
// engine's error routine, which switches to text mode.
#include <cstring>
#include <string>

#include "base/vga.h"
#include "common/wait_key.h"
#include "engine/image.h"
#include "pc/pc.h"

namespace engine {

void ScreenImage::Present() const {
  // The length is the screen's, whatever the image's own size, so pixels must hold at least
  // vga::kScreenBytes.
  std::memcpy(pc::GraphicsMemory(), pixels.get(), vga::kScreenBytes);
  pc::GraphicsMemoryWritten();
}

void SetGraphicsMode(bool keep) {
  if (!keep) pc::SetVideoMode(pc::kGraphicsMode);
}

void SetTextMode() {
  pc::SetVideoMode(pc::kTextMode);
}

// Ends the program with code as its exit status, after the message and a key wait. Either image
// may be null; its name then reads as empty in the message.
void EngineError(uint8_t code, const Image* first, const Image* second) {
  const std::string a = first != nullptr ? first->name : std::string();
  const std::string b = second != nullptr ? second->name : std::string();
  const char* const fixed[] = {
      "Can't load image from QIM file cos there is no file with this name",
      "Can't change one palette to another because both palettes has a different sizes",
      "There is no font description file with this name",
      "Wrong width of font chars",
      "Wrong height of font chars",
      "Can't get so long image",
      "Can't get so high image",
      "Font char number is wrong",
  };
  // Comes before the message, which is text and is left standing on the text screen until the key.
  SetTextMode();
  switch (code) {
    case 1:
      pc::ConsoleWriteLine("Can't draw image " + a + " on image " + b);
      break;
    case 2:
      pc::ConsoleWriteLine("Can't move image " + a + " cos it will be out of range");
      break;
    case 3:
      pc::ConsoleWriteLine("Unable to create an image with odd width - " + a);
      break;
    case 4:
      pc::ConsoleWriteLine("Not enough memory to create image " + a);
      break;
    default:
      // Codes 5 to 12 pick entries 0 to 7 of the table; 0 and those above 12 print nothing but
      // still wait and exit.
      if (code >= 5 && code <= 12) pc::ConsoleWriteLine(fixed[code - 5]);
      break;
  }
  common::WaitKey();
  pc::Exit(code);
}

}  // namespace engine
