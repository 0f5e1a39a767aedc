/*
 * Lays out a whole archive in one block of memory, sized before anything is copied. Each file's
 * entry header and data follow the last one's, and the archive header goes in at the end, when the
 * count is known.
 */
#include "archive/packing.h"

#include <cstring>

#include "archive_internal.h"
#include "common/short_string.h"

namespace archive {

using namespace detail;

EntryHeader NewEntryHeader(std::string_view name, int32_t size) {
  EntryHeader entry;
  const std::string stored = common::Cut(name, kEntryNameMax);
  entry.nameLength = static_cast<uint8_t>(stored.size());
  std::memcpy(entry.name, stored.data(), stored.size());
  entry.size = size;
  entry.dataOffset = kEntryDataOffset;
  entry.mark = kEntryMark;
  return entry;
}

std::vector<uint8_t> PackArchive(const std::vector<PackedFile>& files) {
  size_t length = kArchiveHeaderSize;
  for (const PackedFile& file : files) length += kEntryHeaderSize + file.data.size();
  std::vector<uint8_t> bytes(length);
  ArchiveHeader header;
  size_t at = kArchiveHeaderSize;
  for (const PackedFile& file : files) {
    EncodeEntryHeader(NewEntryHeader(file.name, static_cast<int32_t>(file.data.size())),
                      &bytes[at]);
    at += kEntryHeaderSize;
    // When the last file is empty, at already equals the block's length, and bytes[at] would index
    // past its end.
    if (!file.data.empty()) std::memcpy(&bytes[at], file.data.data(), file.data.size());
    at += file.data.size();
    ++header.count;  // 16 bits, wrapping as ArcMake's counter does
  }
  // The total includes the headers: one file of 5 bytes gives 10 + 22 + 5 = 37.
  header.total = static_cast<int32_t>(length);
  EncodeArchiveHeader(header, bytes.data());
  return bytes;
}

void EncodeArchiveHeaderBytes(const ArchiveHeader& header, uint8_t* out) {
  EncodeArchiveHeader(header, out);
}

void EncodeEntryHeaderBytes(const EntryHeader& entry, uint8_t* out) {
  EncodeEntryHeader(entry, out);
}

}  // namespace archive
