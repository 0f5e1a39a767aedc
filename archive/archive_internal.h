// What the files of the archive unit share beside its public headers: the byte layout of the two
// headers and the unit's own failures beside the ArchiveError table.
#pragma once

#include <cstdint>
#include <string_view>

#include "archive/archive.h"
#include "base/exit_codes.h"
#include "common/failure.h"

namespace archive {

namespace detail {

constexpr char kMagic[4] = {'Q', 'P', 'K', '>'};
// Entry headers carry these two values in every entry; nobody reads them.
constexpr uint8_t kEntryMark = 146;
constexpr int32_t kEntryDataOffset = 22;

void EncodeArchiveHeader(const ArchiveHeader& header, uint8_t* out);  // 10 bytes
void EncodeEntryHeader(const EntryHeader& entry, uint8_t* out);       // 22 bytes
void DecodeEntryHeader(const uint8_t* in, EntryHeader& entry);
// Whether entry holds name (already cut to 12 characters): same length, same bytes.
bool NameIs(const EntryHeader& entry, std::string_view name);

// One line, a key wait (as after every archive error), the end of the program with code.
[[noreturn]] inline void Fail(int code, std::string_view line) {
  common::FailAfterKey(code, line);
}
// "<archive> is damaged: <what>", and the name looked for when the damage lies before it.
[[noreturn]] void FailDamaged(const Archive& archive, std::string_view what,
                              std::string_view wanted);

}  // namespace detail

}  // namespace archive
