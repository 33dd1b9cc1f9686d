// Script passes the test finishes itself: each started pass keeps its inputs and its project
// copy; the test edits the copy and sends it back (or an error, or nothing) when it likes.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/panels/scripts_panel/state.hpp"
#include "scripting/script_engine.hpp"

namespace quarrend::test {

struct FakePass {
  std::shared_ptr<scripting::ScriptEventSlot> slot = std::make_shared<scripting::ScriptEventSlot>();
  std::shared_ptr<scripting::api::ScriptProgress> progress = std::make_shared<scripting::api::ScriptProgress>();
  std::string source;
  std::shared_ptr<core::TerrainProject> project;
  scripting::ScriptRunInputs inputs;
};

struct FakePasses {
  std::vector<FakePass> started;

  app::scripts_panel::PassStarter starter() {
    return [this](std::string source, core::TerrainProject project, scripting::ScriptRunInputs inputs) {
      FakePass pass;
      pass.source = std::move(source);
      pass.project = std::make_shared<core::TerrainProject>(std::move(project));
      pass.inputs = std::move(inputs);
      scripting::ScriptJobHandle handle(pass.slot, pass.progress, std::thread());
      started.push_back(std::move(pass));
      return Result<scripting::ScriptJobHandle>(std::move(handle));
    };
  }
  FakePass& last() { return started.back(); }
  // Ends the newest pass with its copy changed by `edit`.
  void finish(const std::function<void(core::TerrainProject&)>& edit = {}, scripting::api::Outputs outputs = {}) {
    FakePass& p = last();
    if (edit) edit(*p.project);
    std::lock_guard lock(p.slot->mutex);
    p.slot->event = scripting::ScriptSuccess{std::move(*p.project), std::move(outputs)};
  }
  void fail(std::string error) {
    std::lock_guard lock(last().slot->mutex);
    last().slot->event = scripting::ScriptFailure{std::move(error)};
  }
  void vanish() {
    std::lock_guard lock(last().slot->mutex);
    last().slot->sender_gone = true;
  }
};

// Adds `amount` to every height of the project.
inline std::function<void(core::TerrainProject&)> raise_by(float amount) {
  return [amount](core::TerrainProject& p) {
    for (uint64_t i = 0; i < p.width * p.depth; ++i) p.set_height_at(i, p.height_at(i) + amount);
  };
}

}  // namespace quarrend::test
