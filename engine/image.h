// Pictures: 8-bit colour indices with a position, a draw target, flags and an optional Palette;
// loaded from QIM entries of a QPK archive. Also the video modes and the engine's error routine.
// The QIM layout is in common/qim.h.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/failure.h"
#include "common/qim.h"
#include "engine/palette.h"

namespace engine {

using common::DecodeQimHeader;
using common::kQimHeaderSize;
using common::QimHeader;

// Why a QIM entry with this header and this many bytes after it cannot be loaded, in the words of
// the damaged-picture line; empty when it holds what its header announces.
std::string QimEntryProblem(const QimHeader& header, int64_t bytesAfterHeader);
// Why a QIM palette of count colours cannot be faded toward (a component above the DAC's 63);
// empty when every component is a DAC value.
std::string PaletteComponentProblem(const uint8_t* colors, uint16_t count);

class Image {
 public:
  // The picture without its palette (animation frames).
  static std::unique_ptr<Image> Load(std::string_view archiveName, std::string_view entryName);
  // The picture with its palette.
  static std::unique_ptr<Image> LoadWithPalette(std::string_view archiveName,
                                                std::string_view entryName);
  // A blank picture made in memory (pixels not set; width x height at most 65535), set up as a
  // loaded one: visible, at (0, 0), drawing into the BackBuffer.
  static std::unique_ptr<Image> Create(uint16_t width, uint16_t height);
  // Done: the destructor frees the palette and the pixels, never the target.
  ~Image();

  void SetTarget(Image* newTarget) { target = newTarget; }
  void SetPosition(int16_t newX, int16_t newY) {
    x = newX;
    y = newY;
  }
  int16_t GetX() const { return x; }
  int16_t GetY() const { return y; }
  void Draw();
  void DrawPlain();
  void DrawMirrored();
  void ToggleMirror() { mirrored = !mirrored; }
  void Hide() { visible = false; }
  void Show() { visible = true; }

  int16_t x = 0;
  int16_t y = 0;
  uint16_t height = 0;
  uint16_t width = 0;
  uint16_t size = 0;  // width x height
  uint16_t delay = 0;
  bool visible = false;
  bool transparent = false;
  bool mirrored = false;
  std::string name;                   // entry name cut to 9 characters, for messages
  std::unique_ptr<uint8_t[]> pixels;  // size bytes
  Image* target = nullptr;            // not owned; null for the BackBuffer
  std::unique_ptr<Palette> palette;   // only from LoadWithPalette

 protected:
  Image() = default;
  template <typename T, typename What>
  friend std::unique_ptr<T> common::NewOrFail(int exitCode, What&& what);
  // Loads into an object made by the caller (an Image or a ScreenImage).
  static void LoadInto(Image& image, std::string_view archiveName, std::string_view entryName,
                       bool withPalette);
};

// The picture that is the screen: rows of 320 pixels, 64000 in all.
class ScreenImage : public Image {
 public:
  static std::unique_ptr<ScreenImage> LoadWithPalette(std::string_view archiveName,
                                                      std::string_view entryName);
  // A blank 320 x 200 screen made in memory (pixels not set).
  static std::unique_ptr<ScreenImage> Create();
  // Writes color at offset y x 320 + x.
  void PutPixel(int16_t px, int16_t py, uint8_t color);
  // Copies the first 64000 pixel bytes to the graphics memory.
  void Present() const;
};

// The engine-wide back buffer: every Image constructed while it is set draws into it.
extern ScreenImage* BackBuffer;

// A palette that a fade goes toward must hold DAC values only: a fade moves each component until
// it equals the target's, and the fade toward one above 63 could never end. Checked on the
// picture loaded with its palette from entryName: the damaged-picture line, a key wait and exit
// code 65 otherwise. Every other palette is taken as it is; the DAC keeps the low 6 bits of what
// reaches it, as the hardware did.
void CheckFadeTarget(const Image& image, std::string_view entryName);

// Sets VGA mode 13h unless keep is true.
void SetGraphicsMode(bool keep);
// Sets the 80 x 25 text mode 3.
void SetTextMode();

// A draw that does not lie wholly inside its target writes only the pixels that fall inside the
// target's pixel block. A handler set here hears of every such draw (a diagnostic for the tests
// of the show's pictures and for `qpk check`; empty, the default, for none).
using OutOfTargetHandler = std::function<void(const Image& image)>;
void SetOutOfTargetHandler(OutOfTargetHandler handler);
// A handler set here hears of every picture loaded, with the entry it came from (cut to 12
// characters), once it is complete: so a diagnostic can name the entry of a picture it sees drawn.
using LoadHandler = std::function<void(const Image& image, std::string_view entryName)>;
void SetLoadHandler(LoadHandler handler);
// A handler set here hears of every draw that puts pixels into a target (a visible picture of
// pixels), before it draws, and whether it is drawn mirrored: so a tool can learn where, how and
// in which palette the show draws each picture.
using DrawHandler = std::function<void(const Image& image, bool mirrored)>;
void SetDrawHandler(DrawHandler handler);

// The draws are built twice from the same loops: for the instructions every processor of the
// architecture has, and on x86-64 for AVX2, which DrawPlain and DrawMirrored take wherever the
// processor has it.
enum class DrawInstructions : uint8_t { kBaseline, kAvx2 };
bool ProcessorHas(DrawInstructions instructions);
// DrawPlain (or DrawMirrored) with the given instructions, which the processor must have: for the
// tests that hold each build to the same pixel rule.
void DrawWith(DrawInstructions instructions, const Image& image, bool mirrored);

// Text mode, the message of code as one line, a key wait, the end of the program with code.
[[noreturn]] void EngineError(uint8_t code, const Image* first, const Image* second);

}  // namespace engine
