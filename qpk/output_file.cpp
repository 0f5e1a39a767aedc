#include "output_file.h"

#include "common/file.h"
#include "host/output.h"

namespace qpk {

namespace {

// kDone when path may be written as replace asks: a name that is taken is kept without it, and a
// directory is never replaced. A FIFO or a device is written as it stands, as IMGCONV writes one,
// with or without --force: nothing it held is lost.
Written MayWrite(const std::string& path, bool replace, std::string& error) {
  if (common::IsStreamOrDevice(path)) return Written::kDone;
  if (!replace && common::NameTaken(path)) return Written::kExists;
  if (replace && common::IsDirectory(path)) {
    error = "it is a directory";
    return Written::kFailed;
  }
  return Written::kDone;
}

// What WriteBytesWhole says of a failed step in place of the system's reason (nullptr: the
// system's reason).
struct Wording {
  const char* cannotCreate = nullptr;
  const char* cannotWrite = nullptr;
};

Written PutInPlace(const std::string& path, bool replace, const std::vector<uint8_t>& bytes,
                   const Wording& wording, std::string& error) {
  using Failure = host::Output::Failure;
  const host::Output::Takes takes = common::IsStreamOrDevice(path) ? host::Output::Takes::kFileNamed
                                    : replace                      ? host::Output::Takes::kName
                                                                   : host::Output::Takes::kFreeName;
  host::Output out("qpk", takes);
  if (out.Begin(path) && out.Write(bytes.data(), bytes.size()) && out.Commit()) {
    return Written::kDone;
  }
  const Failure failure = out.LastFailure();
  if (failure == Failure::kNameTaken) return Written::kExists;
  const char* words = failure == Failure::kCreating  ? wording.cannotCreate
                      : failure == Failure::kWriting ? wording.cannotWrite
                                                     : nullptr;
  error = words != nullptr ? words : out.Reason();
  return Written::kFailed;
}

}  // namespace

Written WriteFileWhole(const std::string& path, bool replace,
                       const std::function<bool(std::vector<uint8_t>&, std::string&)>& make,
                       std::string& error) {
  const Written allowed = MayWrite(path, replace, error);
  if (allowed != Written::kDone) return allowed;
  std::vector<uint8_t> bytes;
  if (!make(bytes, error)) return Written::kFailed;
  return PutInPlace(path, replace, bytes, {}, error);
}

Written WriteBytesWhole(const std::string& path, bool replace, const std::vector<uint8_t>& bytes,
                        std::string& error) {
  const Written allowed = MayWrite(path, replace, error);
  if (allowed != Written::kDone) return allowed;
  return PutInPlace(path, replace, bytes, {"it cannot be created", "it cannot be written"}, error);
}

}  // namespace qpk
