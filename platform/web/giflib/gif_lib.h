// The part of giflib's encoding interface that the recorder (platform/record/gif_recorder.cpp)
// uses, for the web builds: Debian's emscripten cannot fetch its giflib port offline, so the
// recorder links this small writer there (gif_writer.cpp) and the native giflib everywhere else.
// Names, types and results are giflib 5's, so the recorder compiles unchanged against either.
#pragma once

#include <cstddef>
#include <cstdint>

using GifByteType = unsigned char;
using GifWord = int;

constexpr int GIF_OK = 1;
constexpr int GIF_ERROR = 0;

constexpr int E_GIF_ERR_WRITE_FAILED = 2;
constexpr int E_GIF_ERR_HAS_SCRN_DSCR = 3;
constexpr int E_GIF_ERR_NOT_ENOUGH_MEM = 7;
constexpr int E_GIF_ERR_DATA_TOO_BIG = 6;
constexpr int E_GIF_ERR_NO_SCRN_DSCR = 5;

constexpr int APPLICATION_EXT_FUNC_CODE = 0xFF;
constexpr int GRAPHICS_EXT_FUNC_CODE = 0xF9;

constexpr int DISPOSAL_UNSPECIFIED = 0;
constexpr int DISPOSE_DO_NOT = 1;
constexpr int DISPOSE_BACKGROUND = 2;
constexpr int DISPOSE_PREVIOUS = 3;
constexpr int NO_TRANSPARENT_COLOR = -1;

struct GifColorType {
  GifByteType Red, Green, Blue;
};

struct ColorMapObject {
  int ColorCount;
  int BitsPerPixel;
  bool SortFlag;
  GifColorType* Colors;
};

struct GifImageDesc {
  GifWord Left, Top, Width, Height;
  bool Interlace;
  ColorMapObject* ColorMap;  // the last image's local colour table
};

struct GraphicsControlBlock {
  int DisposalMode;
  bool UserInputFlag;
  int DelayTime;
  int TransparentColor;
};

struct GifFileType;
using OutputFunc = int (*)(GifFileType*, const GifByteType*, int);

struct GifFileType {
  GifWord SWidth, SHeight;
  GifImageDesc Image;
  int Error;
  void* UserData;
  void* Private;  // the writer's own state
};

GifFileType* EGifOpen(void* userData, OutputFunc writeFunc, int* error);
void EGifSetGifVersion(GifFileType* gif, bool gif89);
int EGifPutScreenDesc(GifFileType* gif, int width, int height, int colorRes, int backgroundColor,
                      const ColorMapObject* colorMap);
int EGifPutImageDesc(GifFileType* gif, int left, int top, int width, int height, bool interlace,
                     const ColorMapObject* colorMap);
int EGifPutLine(GifFileType* gif, GifByteType* line, int length);
int EGifPutExtension(GifFileType* gif, int code, int length, const void* extension);
int EGifPutExtensionLeader(GifFileType* gif, int code);
int EGifPutExtensionBlock(GifFileType* gif, int length, const void* extension);
int EGifPutExtensionTrailer(GifFileType* gif);
size_t EGifGCBToExtension(const GraphicsControlBlock* control, GifByteType* extension);
int EGifCloseFile(GifFileType* gif, int* error);

ColorMapObject* GifMakeMapObject(int colorCount, const GifColorType* colors);
void GifFreeMapObject(ColorMapObject* map);
const char* GifErrorString(int error);
