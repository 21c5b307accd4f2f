/*
 * Hands text to a writer thread through a locked queue; the byte and batch counts drop only after
 * a write, so both waits cover the batch in progress.
 */
#include "host/batch_queue.h"

namespace host {

void BatchQueue::wait_for_room() {
  std::unique_lock<std::mutex> lock(mutex_);
  // push() does not check the limit itself, so one large batch can overshoot it.
  written_.wait(lock, [this] { return queued_bytes_ < kQueued; });
}

void BatchQueue::push(std::string& buf) {
  std::string next;
  next.reserve(1 << 16);
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back(std::string());
    queue_.back().swap(buf);
    buf.swap(next);
    queued_bytes_ += queue_.back().size();
    ++batches_;
    // Counted up under the lock, before run() can take the batch, so the count down never comes
    // first.
    if (due_ != nullptr) due_->fetch_add(1);
  }
  due_cv_.notify_one();
}

void BatchQueue::wait_written() {
  std::unique_lock<std::mutex> lock(mutex_);
  written_.wait(lock, [this] { return batches_ == 0; });
}

void BatchQueue::run(const std::function<void(std::string_view)>& write) {
  std::unique_lock<std::mutex> lock(mutex_);
  while (true) {
    due_cv_.wait(lock, [this] { return !queue_.empty() || stopping_; });
    // Reached only when stopping, and only after the batches still queued are written.
    if (queue_.empty()) return;
    std::string batch;
    batch.swap(queue_.front());
    queue_.pop_front();
    lock.unlock();
    write(batch);
    // Counted down before the lock is taken again, for a signal handler that
    // waits for it on a thread that may hold the lock.
    if (due_ != nullptr) due_->fetch_sub(1);
    lock.lock();
    queued_bytes_ -= batch.size();
    --batches_;
    written_.notify_all();
  }
}

void BatchQueue::stop() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  due_cv_.notify_one();
}

}  // namespace host
