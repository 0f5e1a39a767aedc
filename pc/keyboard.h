// The emulated PC's keyboard: the BIOS keyboard buffer and the key script that fills it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "pc/settings.h"

namespace pc::detail {

// The BIOS buffer has 16 slots and keeps one free to tell full from empty: 15 keys; further keys
// are dropped.
class KeyBuffer {
 public:
  static constexpr size_t kCapacity = 15;

  void Push(uint16_t key) {
    if (count_ == kCapacity) return;
    keys_[(head_ + count_) % kCapacity] = key;
    ++count_;
  }
  bool Empty() const { return count_ == 0; }
  // The oldest key; the buffer must not be empty.
  uint16_t Take() {
    const uint16_t key = keys_[head_];
    head_ = (head_ + 1) % kCapacity;
    --count_;
    return key;
  }

 private:
  std::array<uint16_t, kCapacity> keys_{};  // ring buffer
  size_t head_ = 0;
  size_t count_ = 0;
};

// The run's keys with their ticks: those of CARTOON_KEYS and those typed on the display, each
// entering the buffer when the clock reaches its tick. A replay of the run delivers them again from
// the start.
class KeyScript {
 public:
  explicit KeyScript(std::vector<ScriptedKey> keys) : keys_(std::move(keys)) {}

  // Keys whose tick the clock has reached (elapsed ticks since start-up) enter buffer.
  void Deliver(uint64_t elapsed, KeyBuffer& buffer) {
    while (next_ < keys_.size() && keys_[next_].tick <= elapsed) buffer.Push(keys_[next_++].key);
  }
  // The tick of the next key to come; none when the script has run out.
  std::optional<uint64_t> NextTick() const {
    if (next_ == keys_.size()) return std::nullopt;
    return keys_[next_].tick;
  }
  // The tick from which on no key can come: the last key's tick and an hour of ticks.
  uint64_t IdleDeadline(uint64_t idleLimit) const {
    return (keys_.empty() ? 0 : keys_.back().tick) + idleLimit;
  }

  // A key typed at tick elapsed, once the keys of that tick are delivered: it enters buffer and
  // the script after them. With replace, the keys yet to come go first: the typed key starts the
  // run's future anew.
  void Typed(uint64_t elapsed, uint16_t key, bool replace, KeyBuffer& buffer) {
    if (replace) keys_.resize(next_);
    keys_.insert(keys_.begin() + static_cast<std::ptrdiff_t>(next_),
                 ScriptedKey{static_cast<uint32_t>(elapsed), key});
    ++next_;
    buffer.Push(key);
  }
  // Back to the start of the run: every key is to come again.
  void Rewind() { next_ = 0; }
  const std::vector<ScriptedKey>& Keys() const { return keys_; }

 private:
  std::vector<ScriptedKey> keys_;
  size_t next_ = 0;
};

}  // namespace pc::detail
