// A one-way, unbounded channel between a worker thread and the interface thread: the worker sends
// any number of messages, the interface tries to receive once per frame without ever waiting, and
// either side may go away first. A receiver learns that the worker ended (its sender dropped)
// once the messages it left have been taken; a sender learns that nobody listens any more from
// send's result and may simply stop.
//
// Concurrency: one Sender and one Receiver, each used by one thread at a time; they share only
// the mutex-guarded queue.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>

namespace quarrend::core::update {

namespace detail {
template <class T>
struct ChannelState {
  std::mutex mutex;
  std::deque<T> queue;
  bool sender_alive = true;
  bool receiver_alive = true;
};
}  // namespace detail

// What a receive found: a message, nothing yet, or nothing ever again (the sender is gone).
struct Empty {};
struct Closed {};
template <class T>
using Received = std::variant<T, Empty, Closed>;

template <class T>
class Sender {
 public:
  explicit Sender(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Sender(Sender&&) noexcept = default;
  Sender& operator=(Sender&&) noexcept = default;
  Sender(const Sender&) = delete;
  Sender& operator=(const Sender&) = delete;
  ~Sender() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->sender_alive = false;
  }
  // False when the receiver is gone (the message is dropped).
  bool send(T message) const {
    std::lock_guard lock(state_->mutex);
    if (!state_->receiver_alive) return false;
    state_->queue.push_back(std::move(message));
    return true;
  }

 private:
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
class Receiver {
 public:
  explicit Receiver(std::shared_ptr<detail::ChannelState<T>> state) : state_(std::move(state)) {}
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&& other) noexcept {
    release();
    state_ = std::move(other.state_);
    return *this;
  }
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;
  ~Receiver() { release(); }
  // Never waits.
  Received<T> try_recv() const {
    std::lock_guard lock(state_->mutex);
    if (!state_->queue.empty()) {
      T front = std::move(state_->queue.front());
      state_->queue.pop_front();
      return Received<T>(std::in_place_index<0>, std::move(front));
    }
    if (!state_->sender_alive) return Closed{};
    return Empty{};
  }

 private:
  void release() {
    if (!state_) return;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    state_->queue.clear();
  }
  std::shared_ptr<detail::ChannelState<T>> state_;
};

template <class T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<detail::ChannelState<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

}  // namespace quarrend::core::update
