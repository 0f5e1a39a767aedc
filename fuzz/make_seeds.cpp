// Writes the fuzz targets' seed corpora: inputs made byte by byte with testsupport's builders,
// and, where the build has drawn it, the show's own pictures, lists and archive pieces.
//
//   make_seeds OUT_DIR ART_OUT_DIR
//
// OUT_DIR/<target>/ gets the seeds of each target; ART_OUT_DIR is the folder the show's art is
// made in (its PCX and QIM pictures and its two list files), used when it exists.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/files.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Bytes;

// Seeds larger than this are left out: long inputs slow every mutation down.
constexpr uintmax_t kLargestSeed = 8192;

class Corpus {
 public:
  Corpus(const fs::path& root, const std::string& target) : dir_(root / target) {
    fs::create_directories(dir_);
  }
  void Add(const Bytes& bytes) {
    std::ofstream out(dir_ / ("seed-" + std::to_string(next_++)), std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
  void Add(const std::string& text) { Add(Bytes(text.begin(), text.end())); }

 private:
  fs::path dir_;
  int next_ = 0;
};

Bytes ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The show's files of the given extension, small enough to seed with.
std::vector<Bytes> ShowFiles(const fs::path& artOut, const std::string& extension) {
  std::vector<fs::path> paths;
  std::error_code error;
  for (const auto& item : fs::directory_iterator(artOut, error)) {
    if (item.path().extension() == extension && item.file_size() <= kLargestSeed) {
      paths.push_back(item.path());
    }
  }
  std::sort(paths.begin(), paths.end());
  std::vector<Bytes> files;
  for (const auto& path : paths) files.push_back(ReadFile(path));
  return files;
}

Bytes Ramp(size_t n) {
  Bytes bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 37);
  return bytes;
}

void PcxSeeds(Corpus corpus, const fs::path& artOut) {
  using testsupport::EncodePcx;
  using testsupport::PicturePcx;
  corpus.Add(EncodePcx(PicturePcx(1, 1, {5})));
  corpus.Add(EncodePcx(PicturePcx(3, 2, {1, 2, 3, 200, 200, 0})));  // padded, runs of one
  corpus.Add(EncodePcx(PicturePcx(16, 8, Ramp(128))));
  corpus.Add(EncodePcx(PicturePcx(40, 3, Bytes(120, 250))));  // long runs
  testsupport::Pcx window = PicturePcx(4, 2, {1, 1, 2, 2, 3, 3, 4, 4});
  window.xMin = 3;
  window.xMax = 6;
  window.yMin = 1;
  window.yMax = 2;
  corpus.Add(EncodePcx(window));
  testsupport::Pcx planes = PicturePcx(2, 2, {1, 2, 3, 4});
  planes.planes = 3;
  corpus.Add(EncodePcx(planes));
  Bytes cut = EncodePcx(PicturePcx(8, 8, Ramp(64)));
  cut.resize(cut.size() - 100);
  corpus.Add(cut);
  for (const auto& picture : ShowFiles(artOut, ".pcx")) corpus.Add(picture);
}

Bytes SmallQim(uint16_t width, uint16_t height, uint8_t transparent, bool palette) {
  testsupport::Qim qim = testsupport::SolidQim(width, height, 3, transparent, 2);
  if (!palette) qim.palette.clear();
  qim.pixels = Ramp(size_t{width} * height);
  return testsupport::EncodeQim(qim);
}

void ArchiveSeeds(Corpus corpus, const fs::path& artOut) {
  using testsupport::EncodeArchive;
  corpus.Add(EncodeArchive({}));
  corpus.Add(EncodeArchive({{"a", {1, 2, 3}}}));
  corpus.Add(EncodeArchive({{"shp.qim", SmallQim(3, 2, 0, true)}, {"back1.qim", Ramp(300)}}));
  corpus.Add(EncodeArchive({{"a", {}}, {"twelve.chars", Ramp(70000 % 4096)}, {"a", {9}}}));
  std::vector<testsupport::ArchiveEntry> show;
  for (const auto& qim : ShowFiles(artOut, ".qim")) {
    if (show.size() < 3) show.push_back({"shp.qim", qim});
  }
  if (!show.empty()) corpus.Add(EncodeArchive(show));
}

// The arcmake_add input: the archive's length, the room left on the disk in 16 bytes (255: no
// limit), the archive, the file to add.
Bytes Addition(const Bytes& archive, const Bytes& added, uint8_t room = 255) {
  Bytes input;
  testsupport::PutU16(input, static_cast<uint16_t>(archive.size()));
  input.push_back(room);
  input.insert(input.end(), archive.begin(), archive.end());
  input.insert(input.end(), added.begin(), added.end());
  return input;
}

void AdditionSeeds(Corpus corpus) {
  using testsupport::EncodeArchive;
  corpus.Add(Addition({}, {1, 2, 3}));
  corpus.Add(Addition(EncodeArchive({}), {}));
  corpus.Add(Addition(EncodeArchive({{"x.qim", Ramp(40)}}), Ramp(100)));
  corpus.Add(Addition(EncodeArchive({{"add.bin", {1}}}), {2}));  // already there
  Bytes torn = EncodeArchive({{"x", Ramp(50)}});
  torn.resize(torn.size() - 10);
  corpus.Add(Addition(torn, {4}));
  corpus.Add(Addition({'Q', 'P', 'K'}, {5}));
  corpus.Add(Addition(EncodeArchive({{"x.qim", Ramp(40)}}), Ramp(100), 3));  // the disk fills
  corpus.Add(Addition(EncodeArchive({{"x.qim", Ramp(40)}}), Ramp(100), 1));  // even the header
  corpus.Add(Addition({}, Ramp(30), 0));  // no room for a new archive
}

// The qim input: x, y, then the entry.
Bytes Placed(int16_t x, int16_t y, const Bytes& entry) {
  Bytes input;
  testsupport::PutU16(input, static_cast<uint16_t>(x));
  testsupport::PutU16(input, static_cast<uint16_t>(y));
  input.insert(input.end(), entry.begin(), entry.end());
  return input;
}

void QimSeeds(Corpus corpus, const fs::path& artOut) {
  corpus.Add(Placed(0, 0, SmallQim(1, 1, 0, true)));
  corpus.Add(Placed(10, 20, SmallQim(4, 3, 1, false)));
  corpus.Add(Placed(-2, 198, SmallQim(5, 4, 1, true)));
  corpus.Add(Placed(318, -1, SmallQim(3, 3, 0, false)));
  corpus.Add(Placed(0, 0, SmallQim(0, 7, 0, false)));
  int16_t x = 0;
  for (const auto& qim : ShowFiles(artOut, ".qim")) {
    corpus.Add(Placed(x, static_cast<int16_t>(x / 2), qim));
    x = static_cast<int16_t>(x + 37);
  }
}

void ListSeeds(Corpus imgconv, Corpus arcmake, const fs::path& artOut) {
  imgconv.Add(std::string("a.qim\na.pcx\n1\n5\n"));
  imgconv.Add(std::string("a.qim\r\na.pcx\r\n0\r\n-3\r\nb.qim\r\nb.pcx\r\n1\r\n70000\r\n"));
  imgconv.Add(
      std::string("b.qim\rb.pcx\r0\r12\x1a"
                  "c.qim\n"));
  imgconv.Add(std::string("a.qim\na.pcx\n2\n0\n"));  // a transparency other than 0 or 1
  imgconv.Add(std::string("x.qim\nmissing.pcx\n0\n0\n"));
  arcmake.Add(std::string("one\npic.qim\nempty\n"));
  arcmake.Add(std::string("one\r\n\r\npic.qim\r\none\r\n"));  // a blank line, a name twice
  arcmake.Add(std::string("pic.qim\x1aone\n"));
  arcmake.Add(std::string("missing\n"));
  arcmake.Add(std::string("list.txt\nres.qpk\n"));
  const Bytes showImgconv = ReadFile(artOut / "imgconv.lst");
  if (!showImgconv.empty()) imgconv.Add(showImgconv);
  const Bytes showArcmake = ReadFile(artOut / "arcmake.lst");
  if (!showArcmake.empty()) arcmake.Add(showArcmake);
}

void SettingSeeds(Corpus keys, Corpus settings) {
  for (const char* text : {"", "0:enter", "10:a,10:comma,20:esc,4294967295:space", "5:backspace",
                           "7:0x4B00,8:0x0f00"}) {
    keys.Add(std::string(text));
  }
  for (const char* text :
       {"window", "none", "real", "virtual", "virtual@23:59:59.99", "1573040", "0700"}) {
    settings.Add(std::string(text));
  }
}

// Screens to record: any bytes make some; these reach noise, runs, a changing DAC, repeated
// colours and many frames.
// Archives for qpk's commands: pictures to show, a name stored twice, a control byte in a name, a
// name a folder holds, one too long, a picture of no pixels and a torn last entry.
void QpkSeeds(Corpus corpus) {
  using testsupport::EncodeArchive;
  using testsupport::EncodeQim;
  using testsupport::SolidQim;
  corpus.Add(EncodeArchive({{"a.qim", EncodeQim(SolidQim(3, 2, 7))},
                            {"b.qim", EncodeQim(SolidQim(1, 40, 9, 1))},
                            {"a.qim", Bytes{1, 2}},
                            {"t\x9b.txt", Bytes{'x'}},
                            {"..", Bytes{}}}));
  testsupport::Qim none = SolidQim(1, 1, 0);
  none.width = 0;
  none.height = 0;
  none.pixels.clear();
  corpus.Add(EncodeArchive({{"none.qim", EncodeQim(none)}, {"", Bytes{1}}}));
  Bytes torn = EncodeArchive({{"wide.qim", EncodeQim(SolidQim(700, 1, 4))}});
  torn.resize(torn.size() - 5);
  corpus.Add(torn);
}

void RecordingSeeds(Corpus corpus) {
  corpus.Add(Bytes{});
  corpus.Add(Bytes{1, 5, 255, 255, 7, 3, 0, 0, 255, 255});
  corpus.Add(Bytes{0, 3, 15, 4, 9, 2, 10, 20, 100, 60, 2, 30, 40, 50, 50, 3, 1, 2, 3, 4, 5, 6});
  Bytes noise(600);
  uint32_t seed = 7;
  for (uint8_t& byte : noise) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(seed >> 16);
  }
  corpus.Add(noise);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: make_seeds OUT_DIR ART_OUT_DIR\n");
    return 64;
  }
  const fs::path out = argv[1];
  const fs::path artOut = argv[2];
  fs::remove_all(out);
  PcxSeeds(Corpus(out, "pcx_fuzz"), artOut);
  ArchiveSeeds(Corpus(out, "archive_read_fuzz"), artOut);
  AdditionSeeds(Corpus(out, "arcmake_add_fuzz"));
  QimSeeds(Corpus(out, "qim_fuzz"), artOut);
  ListSeeds(Corpus(out, "imgconv_list_fuzz"), Corpus(out, "arcmake_list_fuzz"), artOut);
  SettingSeeds(Corpus(out, "key_script_fuzz"), Corpus(out, "settings_fuzz"));
  RecordingSeeds(Corpus(out, "gif_record_fuzz"));
  QpkSeeds(Corpus(out, "qpk_commands_fuzz"));
  return 0;
}
