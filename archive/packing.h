// An archive made whole in memory, byte for byte as ArcMake makes it by adding files one after
// another to a new archive: for qpk, which builds archives and changes one entry of one, and puts
// the result in place whole.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "archive/archive.h"

namespace archive {

// The header ArcMake writes for a file of size bytes added under name: the name's first 12
// characters (the bytes after them 0), mark 146, data offset 22.
EntryHeader NewEntryHeader(std::string_view name, int32_t size);

struct PackedFile {
  std::string name;  // as ArcMake is given it: the entry keeps its first 12 characters
  std::vector<uint8_t> data;
};

// The archive of the files added in order to a new archive: the header counts them and gives the
// archive's length. The names must differ in their first 12 characters, as ArcMake requires.
std::vector<uint8_t> PackArchive(const std::vector<PackedFile>& files);

// The 10 bytes of an archive's header and the 22 of an entry's, as the archive unit writes them.
void EncodeArchiveHeaderBytes(const ArchiveHeader& header, uint8_t* out);
void EncodeEntryHeaderBytes(const EntryHeader& entry, uint8_t* out);

}  // namespace archive
