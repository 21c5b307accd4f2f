// Batches of text on their way to a slow output (a terminal or a console),
// written by a thread of their own while the program goes on. Both
// platforms' terminals use it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace host {

class BatchQueue {
 public:
  // Enough that a burst of text does not hold the program up; little enough
  // that what the program has done when Ctrl-C is typed is not far ahead of
  // what the screen shows.
  static constexpr size_t kQueued = size_t{256} << 10;

  // due, when given, counts the batches handed over and not all written yet,
  // for a signal handler that cannot take the lock.
  explicit BatchQueue(std::atomic<int>* due = nullptr) : due_(due) {}

  // Waits until fewer than kQueued bytes wait.
  void wait_for_room();
  // Takes what is in buf, which is left empty (and ready for the next batch).
  void push(std::string& buf);
  // Waits until every batch handed over is written.
  void wait_written();
  // The writer thread's loop: writes each batch in turn until stop().
  void run(const std::function<void(std::string_view)>& write);
  // Lets run() return once the queue is empty.
  void stop();

 private:
  std::atomic<int>* due_;
  std::mutex mutex_;
  std::condition_variable due_cv_, written_;
  std::deque<std::string> queue_;
  size_t queued_bytes_ = 0;  // in queue_ and being written
  size_t batches_ = 0;       // in queue_ and being written
  bool stopping_ = false;
};

}  // namespace host
