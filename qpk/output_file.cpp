#include "output_file.h"

#include <algorithm>
#include <optional>

#include "common/file.h"
#include "host/descriptor.h"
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

constexpr Wording kEntryWording = {"it cannot be created", "it cannot be written"};

host::Output::Takes TakesFor(const std::string& path, bool replace) {
  return common::IsStreamOrDevice(path) ? host::Output::Takes::kFileNamed
         : replace                      ? host::Output::Takes::kName
                                        : host::Output::Takes::kFreeName;
}

// The outcome of out's last failure, and error in words.
Written Failed(const host::Output& out, const Wording& wording, std::string& error) {
  using Failure = host::Output::Failure;
  const Failure failure = out.LastFailure();
  if (failure == Failure::kNameTaken) return Written::kExists;
  const char* words = failure == Failure::kCreating  ? wording.cannotCreate
                      : failure == Failure::kWriting ? wording.cannotWrite
                                                     : nullptr;
  error = words != nullptr ? words : out.Reason();
  return Written::kFailed;
}

Written PutInPlace(const std::string& path, bool replace, const std::vector<uint8_t>& bytes,
                   const Wording& wording, std::string& error) {
  host::Output out("qpk", TakesFor(path, replace));
  if (out.Begin(path) && out.Write(bytes.data(), bytes.size()) && out.Commit()) {
    return Written::kDone;
  }
  return Failed(out, wording, error);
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
  return PutInPlace(path, replace, bytes, kEntryWording, error);
}

BatchedOutputs::BatchedOutputs(Done done) : done_(std::move(done)), mostFiles_(kMostFiles) {
  // Room for two batches' descriptors and the few the program holds besides.
  constexpr int64_t kBesides = 64;
  const int64_t most = host::MostOpenDescriptors();
  if (most > 0) {
    mostFiles_ = static_cast<size_t>(
        std::clamp<int64_t>((most - kBesides) / 2, 1, static_cast<int64_t>(kMostFiles)));
  }
}

void BatchedOutputs::Write(const std::string& path, bool replace, int64_t size, const Read& read) {
  std::string error;
  // A name that nothing holds is neither taken nor a stream: one look at it for the many files of
  // an archive, where most names are new.
  const bool free = !common::NameTaken(path);
  const Written allowed = free ? Written::kDone : MayWrite(path, replace, error);
  if (allowed != Written::kDone) {
    Settle();
    done_(path, allowed, error);
    return;
  }
  auto out = std::make_unique<host::Output>(
      "qpk", free ? (replace ? host::Output::Takes::kName : host::Output::Takes::kFreeName)
                  : TakesFor(path, replace));
  bool written = out->Begin(path);
  if (!written && (!pending_.empty() || !syncing_.empty())) {
    // The descriptors the batches hold open may be all the program may have: again without them.
    Flush();
    written = out->Begin(path);
  }
  block_.resize(static_cast<size_t>(std::min<int64_t>(size, kBlock)));
  try {
    for (int64_t at = 0; written && at < size; at += static_cast<int64_t>(block_.size())) {
      const size_t n = static_cast<size_t>(std::min<int64_t>(size - at, kBlock));
      read(at, block_.data(), n);
      written = out->Write(block_.data(), n);
    }
  } catch (...) {
    out->Abandon();
    Flush();
    throw;
  }
  if (!written) {
    Settle();
    done_(path, Failed(*out, kEntryWording, error), error);
    return;
  }
  out->Ready();
  // A large file on its way to the disk while the next are written; small ones all go at the sync.
  if (size >= static_cast<int64_t>(kBlock)) out->StartToDisk();
  pending_.push_back({std::move(out), path});
  bytes_ += size;
  if (pending_.size() < mostFiles_ && bytes_ < kMostBytes) return;
  Hand();
}

void BatchedOutputs::Hand() {
  // The batch before has waited for its sync; this one's starts, and the one before takes its
  // names meanwhile.
  const bool synced = !syncing_.empty() && sync_.Wait();
  std::vector<Pending> before = std::move(syncing_);
  syncing_ = std::move(pending_);
  pending_.clear();
  bytes_ = 0;
  bool started = false;
  for (Pending& pending : syncing_) {
    if (pending.output->MakesANewFile()) {
      sync_.Start(*pending.output);
      started = true;
      break;
    }
  }
  PutInPlace(before, synced);
  // Nothing but streams and devices: nothing to sync.
  if (!started) PutInPlace(syncing_, false);
}

void BatchedOutputs::Settle() {
  if (syncing_.empty()) return;
  const bool synced = sync_.Wait();
  PutInPlace(syncing_, synced);
}

void BatchedOutputs::Flush() {
  // A batch the sync fails for is put in place file by file, each with its own wait, which names
  // the file that fails.
  Hand();
  Settle();
}

void BatchedOutputs::PutInPlace(std::vector<Pending>& batch, bool synced) {
  std::vector<Pending> taken = std::move(batch);
  batch.clear();
  // Synced, each file only takes its name: the end signals wait for the whole batch once.
  std::optional<host::EndSignalsHeld> held;
  if (synced) held.emplace();
  for (Pending& pending : taken) {
    std::string error;
    const bool done = synced ? pending.output->CommitSynced() : pending.output->Commit();
    done_(pending.path, done ? Written::kDone : Failed(*pending.output, kEntryWording, error),
          error);
  }
}

}  // namespace qpk
