// What a running script pass hands back and how its caller holds it: the event (the resulting
// project with its outputs, or an error text), the one-event slot the run fills, and the handle
// the caller polls (`try_receive`) and drops to cancel.
//
// Concurrency: the slot is filled by the run's thread under its mutex and read by the handle's
// owner; a handle belongs to one thread (the user-interface thread for the application's runs).
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>

#include "core/project/terrain_project.hpp"
#include "scripting/api/map_types.hpp"

namespace quarrend::scripting {

// The outcome of a run: the changed project with the outputs the script stored, or an error text.
struct ScriptSuccess {
  core::TerrainProject project;
  api::Outputs outputs;
};
struct ScriptFailure {
  std::string error;
};
using ScriptEvent = std::variant<ScriptSuccess, ScriptFailure>;

// The one-message channel of a run: the run's thread sends, the handle receives.
struct ScriptEventSlot {
  std::mutex mutex;
  std::optional<ScriptEvent> event;
  bool sender_gone = false;
};

// A started run, owned by its caller. Dropping it raises the cancel flag and waits for the thread.
class ScriptJobHandle {
 public:
  ScriptJobHandle(std::shared_ptr<ScriptEventSlot> receiver, std::shared_ptr<api::ScriptProgress> progress, std::thread thread)
      : receiver_(std::move(receiver)), progress_(std::move(progress)), thread_(std::move(thread)) {}
  ScriptJobHandle(ScriptJobHandle&&) noexcept = default;
  ScriptJobHandle& operator=(ScriptJobHandle&& o) noexcept;
  ~ScriptJobHandle() { abandon(); }

  enum class Poll { Running, Ended, Disconnected };
  struct Received {
    Poll state = Poll::Running;
    std::optional<ScriptEvent> event;  // with Ended
  };
  // Never blocks. With an event, the thread has ended and is joined here.
  Received try_receive();
  api::ScriptProgress& progress() const { return *progress_; }
  const std::shared_ptr<api::ScriptProgress>& shared_progress() const { return progress_; }

 private:
  void abandon();
  std::shared_ptr<ScriptEventSlot> receiver_;
  std::shared_ptr<api::ScriptProgress> progress_;
  std::thread thread_;
};

}  // namespace quarrend::scripting
