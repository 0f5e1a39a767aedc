// IMGCONV: 256-colour PCX pictures to QIM images, one from the command line (mode F) or many from
// a list file of four-line groups (mode L).
#include <string>
#include <string_view>
#include <vector>

#include "common/short_string.h"
#include "imgconv/convert.h"
#include "pc/pc.h"

int main(int argc, char** argv) {
  pc::StartTerminal();
  // The paths are checked whole before they are cut like every other parameter.
  std::vector<std::string_view> whole(argv + 1, argv + argc);
  std::vector<std::string> params;
  for (const std::string_view param : whole) params.push_back(common::ShortString(param));
  const std::string mode = params.empty() ? std::string() : params[0];
  if (mode == "F" || mode == "f") {
    if (params.size() != 5) imgconv::UsageError(0);
    imgconv::RefuseLongPath(whole[1]);
    imgconv::RefuseLongPath(whole[2]);
    const uint8_t transparent = imgconv::Transparency(params[3]);
    imgconv::ConvertOne(params[1], params[2], transparent, imgconv::WaitValue(params[4]));
  } else if (mode == "L" || mode == "l") {
    if (params.size() != 2) imgconv::UsageError(0);
    imgconv::RefuseLongPath(whole[1]);
    imgconv::ConvertList(params[1]);
  } else {
    imgconv::UsageError(0);
  }
  pc::Exit(0);
}
