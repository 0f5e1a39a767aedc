#include "host/descriptor.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

namespace {

std::atomic<int> interruptions{0};

void CountInterruption(int) {
  interruptions.fetch_add(1);
}

// A pipe, and a signal handler without SA_RESTART: a signal that comes while a read or a write
// waits on the pipe ends that call early, with EINTR or with fewer bytes than asked.
class InterruptedPipe : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(pipe(ends_), 0);
    struct sigaction action {};
    action.sa_handler = CountInterruption;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(sigaction(SIGUSR1, &action, &before_), 0);
    interruptions = 0;
  }
  void TearDown() override {
    sigaction(SIGUSR1, &before_, nullptr);
    if (ends_[0] >= 0) close(ends_[0]);
    if (ends_[1] >= 0) close(ends_[1]);
  }
  void CloseWriteEnd() {
    close(ends_[1]);
    ends_[1] = -1;
  }

  int ends_[2] = {-1, -1};
  struct sigaction before_ {};
};

std::vector<uint8_t> Pattern(size_t n) {
  std::vector<uint8_t> bytes(n);
  for (size_t i = 0; i < n; ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 251);
  return bytes;
}

TEST_F(InterruptedPipe, WriteAllGoesOnThroughShortWritesAndSignalsUntilEveryByteIsWritten) {
  // Sixteen times what the pipe holds: the write waits for the reader, which signals the writer
  // before each small read.
  const std::vector<uint8_t> sent = Pattern(size_t{1} << 20);
  std::vector<uint8_t> received;
  const pthread_t writer = pthread_self();
  std::thread reader([&] {
    std::vector<uint8_t> chunk(4096);
    for (;;) {
      // The first signal cuts a write short; the second comes while the next one waits for
      // room, before it has written anything.
      for (int i = 0; i < 2; ++i) {
        pthread_kill(writer, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
      const ssize_t n = read(ends_[0], chunk.data(), chunk.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      received.insert(received.end(), chunk.begin(), chunk.begin() + n);
    }
  });
  const int error = host::WriteAll(ends_[1], sent.data(), sent.size());
  CloseWriteEnd();
  reader.join();
  EXPECT_EQ(error, 0);
  EXPECT_GT(interruptions.load(), 0);
  EXPECT_TRUE(received == sent) << received.size() << " of " << sent.size() << " bytes";
}

TEST_F(InterruptedPipe, ReadAllGathersShortReadsUntilTheCountOrTheEnd) {
  // The writer gives the bytes in pieces, signalling the reader between them, then closes.
  const std::vector<uint8_t> sent = Pattern(100000);
  const pthread_t reader = pthread_self();
  std::thread writer([&] {
    for (size_t at = 0; at < sent.size(); at += 1000) {
      pthread_kill(reader, SIGUSR1);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      EXPECT_EQ(write(ends_[1], sent.data() + at, 1000), 1000);
    }
    CloseWriteEnd();
  });
  std::vector<uint8_t> first(60000);
  std::vector<uint8_t> rest(60000);
  const int64_t gotFirst = host::ReadAll(ends_[0], first.data(), first.size());
  const int64_t gotRest = host::ReadAll(ends_[0], rest.data(), rest.size());
  // Whatever is left, so that the writer ends even when the reads stopped early.
  uint8_t left[4096];
  for (ssize_t n = 1; n != 0;) {
    n = read(ends_[0], left, sizeof left);
    if (n < 0 && errno != EINTR) break;
  }
  writer.join();
  EXPECT_GT(interruptions.load(), 0);
  ASSERT_EQ(gotFirst, 60000);
  ASSERT_EQ(gotRest, 40000) << "the rest, up to the end";
  EXPECT_TRUE(std::equal(first.begin(), first.end(), sent.begin()));
  EXPECT_TRUE(std::equal(rest.begin(), rest.begin() + 40000, sent.begin() + 60000));
}

}  // namespace
