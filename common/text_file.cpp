/*
 * Open takes the whole file into memory and cuts it at the first Ctrl-Z; ReadLine then hands it
 * out from one position that moves forward only.
 */
#include "common/text_file.h"

#include <algorithm>

#include "common/file.h"
#include "common/short_string.h"

namespace common {

namespace {
constexpr uint8_t kCtrlZ = 26;
constexpr uint8_t kCr = 13;
constexpr uint8_t kLf = 10;
}  // namespace

bool TextFile::Open(const std::string& path) {
  position_ = 0;
  lastLineCut_ = false;
  bytes_.clear();
  if (!ReadWholeFile(path, bytes_)) return false;
  const auto end = std::find(bytes_.begin(), bytes_.end(), kCtrlZ);
  bytes_.erase(end, bytes_.end());
  return true;
}

std::string TextFile::ReadLine() {
  const size_t start = position_;
  size_t end = start;
  while (end < bytes_.size() && bytes_[end] != kCr && bytes_[end] != kLf) ++end;
  std::string line(reinterpret_cast<const char*>(bytes_.data()) + start,
                   std::min(end - start, kShortStringMax));
  lastLineCut_ = end - start > kShortStringMax;
  // end is where the line really ends, not where the kept 255 characters do, so the rest is not
  // returned as another line.
  position_ = end;
  if (position_ < bytes_.size()) {
    // CR LF is one line end; LF CR is two, with an empty line between.
    const bool cr = bytes_[position_] == kCr;
    ++position_;
    if (cr && position_ < bytes_.size() && bytes_[position_] == kLf) ++position_;
  }
  return line;
}

}  // namespace common
