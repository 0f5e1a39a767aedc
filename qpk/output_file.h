// Files that qpk makes: written beside their final name (or without a name, where host::Output
// can) and put in place whole, so that a failure or a signal never leaves part of one under that
// name, and never written through a link.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/output.h"

namespace qpk {

enum class Written {
  kDone,
  kExists,  // the name is taken (a file, a link, a directory) and replacing was not asked for
  kFailed,  // error says why
};

// Makes the file at path from the bytes that make puts into its vector; make returns false and
// sets error when it fails. With replace, a file already at path is replaced (a link there is
// replaced itself, never followed); without, it is kept. Every error is the system's reason.
Written WriteFileWhole(
    const std::string& path, bool replace,
    const std::function<bool(std::vector<uint8_t>& bytes, std::string& error)>& make,
    std::string& error);

// The same for bytes at hand, with a file that cannot be created or written said in words.
Written WriteBytesWhole(const std::string& path, bool replace, const std::vector<uint8_t>& bytes,
                        std::string& error);

// Files written one after another into one folder, each put in place whole as WriteBytesWhole
// puts it, in batches: each file is written beside its name at once, and a batch of them is put on
// the disk by one sync of the file system and then under their names, instead of each file
// waiting for the disk in turn (a wait of the disk's cache each, whatever the file's size). The
// sync of a full batch runs while the next batch is written, which takes their names once it is
// done; only the last batch's sync is waited for. A file written whole is Ready: a signal that
// ends the program puts it in place all the same. What is known when a file is written (its name
// taken, a failed write) is told then, after what the batches before it gave; what its putting in
// place gives, when its batch is put in place.
class BatchedOutputs {
 public:
  // Reads n bytes at offset of the file's data into out; throws when they cannot be had.
  using Read = std::function<void(int64_t offset, uint8_t* out, size_t n)>;
  using Done = std::function<void(const std::string& path, Written written, const std::string&)>;

  explicit BatchedOutputs(Done done);
  // What is still pending is put in place, also when an exception leaves the writer's scope (what
  // a failure to tell throws then is dropped: it would end the program).
  ~BatchedOutputs() {
    try {
      Flush();
    } catch (...) {
    }
  }
  BatchedOutputs(const BatchedOutputs&) = delete;
  BatchedOutputs& operator=(const BatchedOutputs&) = delete;

  // The file at path, of size bytes that read gives a block at a time. When read throws, the
  // batch before it is put in place first and the file is left out.
  void Write(const std::string& path, bool replace, int64_t size, const Read& read);
  // Puts every pending file in place and tells how each went.
  void Flush();

 private:
  // The pending files handed to a sync of their own, and the batch synced before them put in place.
  void Hand();
  // The batch whose sync was started, its files put in place, each told.
  void Settle();
  // The files of batch put in place, each told; synced when a sync of the file system has put
  // them on the disk, else each waits for its own.
  struct Pending;
  void PutInPlace(std::vector<Pending>& batch, bool synced);

  // A batch ends at this many files or bytes. Each file holds a descriptor open until it is put in
  // place, for two batches at a time, so a lower limit of the process's makes smaller batches (and
  // a file that cannot be opened still puts the batches before it in place first). Each sync
  // costs the disk's wait whatever it holds: 1,000 small files went fastest in two.
  static constexpr size_t kMostFiles = 512;
  static constexpr int64_t kMostBytes = int64_t{64} << 20;
  // The block of data read and written at a time.
  static constexpr size_t kBlock = size_t{1} << 20;

  struct Pending {
    std::unique_ptr<host::Output> output;
    std::string path;
  };

  Done done_;
  size_t mostFiles_;
  std::vector<Pending> pending_;
  std::vector<Pending> syncing_;  // the batch before, on its way to the disk
  host::FileSystemSync sync_;
  int64_t bytes_ = 0;
  std::vector<uint8_t> block_;
};

}  // namespace qpk
