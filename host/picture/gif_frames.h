// Composing the frames of a GIF file as a viewer shows them, for the still picture of a
// recording and for the tests that read recordings back.
#pragma once

#include <gif_lib.h>

namespace host::picture {

// Paints image index of a GIF read with DGifSlurp over the logical screen: plot(x, y, colour)
// for every pixel the image sets. A transparent pixel, one outside the logical screen and an
// index past the colour table leave the screen as it was.
template <typename Plot>
void ComposeGifImage(const GifFileType& gif, int index, Plot&& plot) {
  const SavedImage& image = gif.SavedImages[index];
  const GifImageDesc& desc = image.ImageDesc;
  const ColorMapObject* map = desc.ColorMap != nullptr ? desc.ColorMap : gif.SColorMap;
  if (map == nullptr) return;
  GraphicsControlBlock control{DISPOSAL_UNSPECIFIED, false, 0, NO_TRANSPARENT_COLOR};
  DGifSavedExtensionToGCB(const_cast<GifFileType*>(&gif), index, &control);
  for (int y = 0; y < desc.Height; ++y) {
    const int sy = desc.Top + y;
    for (int x = 0; x < desc.Width; ++x) {
      const int colorIndex = image.RasterBits[y * desc.Width + x];
      const int sx = desc.Left + x;
      if (colorIndex == control.TransparentColor || colorIndex >= map->ColorCount ||
          sx >= gif.SWidth || sy >= gif.SHeight) {
        continue;
      }
      plot(sx, sy, map->Colors[colorIndex]);
    }
  }
}

}  // namespace host::picture
