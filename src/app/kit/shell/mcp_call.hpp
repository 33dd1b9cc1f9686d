// Agent tool calls as the interface receives them: the call record, its one-shot reply, the
// queue an agent-call server fills, and what a tool handler answers.
//
// The queue may be filled from any thread; everything else is used on the interface thread.
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/codec/json_value.hpp"

namespace quarrend::app {

// Content items (text items and the like) or an error text.
using McpReply = std::variant<std::vector<core::json::Value>, std::string>;
// Sends the call's answer; a receiver that has gone away ignores it.
using McpReplySender = std::function<void(McpReply)>;

struct McpCall {
  McpReplySender reply;
  std::string tool;
  core::json::Value args;
};

// The background jobs an agent call can wait for; `Stats` is the agent's own reading job (the map's
// statistics counted on a worker), `PaintGlobal` its editing job (a whole-map paint planned on a
// worker), `History` an undo or redo of a big step written a share per frame, `Erosion` the erosion
// of a big map simulated on a worker, `ClipboardCopy` a copy of much of a big map read on a worker,
// `Annotation` a mark over much of a big map planned on a worker as the paint is; `River`,
// `EraseAll`, `WaterFill`, `WaterLower`, `WaterDrain` and `WaterRewet` a river carved, an eraser on
// all layers, and a water fill, lower, drain and rewet made on a worker against a copy of a big map;
// `ColormapExport` the colour map of a big map drawn and written on a worker from a share of it;
// `Preview` a map preview drawn on a worker's own device; `HeightmapExport` a big map's heightmap
// encoded and written on a worker; `ClipboardPlace` a paste or move over many tiles of a big map
// made on a worker against a copy of it; `ProjectNew` and `ProjectResize` a big map made or resized
// on a worker to take the place of the map; `NodesPreview` a node port evaluated over the whole map
// and drawn on a worker; `ProjectOpen` a big project file read on a worker to take the place of the
// map; `ProjectSave` the agent's save, run as the window's own save beside the frames.
enum class McpJob : uint8_t {
  Export = 0,
  NodeBake = 1,
  WorldImport = 2,
  BlockImport = 3,
  ScriptRun = 4,
  Stats = 5,
  PaintGlobal = 6,
  History = 7,
  Erosion = 8,
  ClipboardCopy = 9,
  Annotation = 10,
  River = 11,
  EraseAll = 12,
  WaterFill = 13,
  ColormapExport = 14,
  WaterLower = 15,
  WaterDrain = 16,
  WaterRewet = 17,
  Preview = 18,
  HeightmapExport = 19,
  ClipboardPlace = 20,
  ProjectNew = 21,
  ProjectResize = 22,
  NodesPreview = 23,
  ProjectOpen = 24,
  ProjectSave = 25,
};

// A call that waits for its job.
struct McpJobWait {
  std::optional<uint64_t> undo_mark;
  McpReplySender reply;
  McpJob kind = McpJob::Export;
  std::string tool;
  std::string notes;  // what the call's reading of its arguments ignored or changed (add_notes)
};

// What a tool handler answers: finished (reply) or deferred to a job of that kind.
struct McpDeferred {
  McpJob kind = McpJob::Export;
  std::string notes;  // added to the job's reply when it ends (add_notes)
};
using McpOutcome = std::variant<McpReply, McpDeferred>;

// The text handlers answer while a job they need is running: the call is retried later.
inline constexpr std::string_view kRetryText = "A task is running, retry.";

// The receiving end of the agent-call server.
class McpCallQueue {
 public:
  void push(McpCall call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
  }
  std::optional<McpCall> try_receive() {
    std::lock_guard lock(mutex_);
    if (calls_.empty()) return std::nullopt;
    McpCall call = std::move(calls_.front());
    calls_.pop_front();
    return call;
  }

 private:
  std::mutex mutex_;
  std::deque<McpCall> calls_;
};

// ---- replies and argument readers (replies.cpp): plain functions, no state ----------------------

// One text content item: {"text": text, "type": "text"}.
core::json::Value text_content(std::string text);
// One image content item: the bytes in base64 (standard alphabet, padded, no line breaks) under
// "data", "mimeType" "image/png". The bytes are not examined; callers pass PNG data.
core::json::Value image_content(const std::vector<uint8_t>& png);
// A finished answer of one text item.
McpReply mcp_ok(std::string text);
// The answer of a handler whose project or job slot is taken: the dispatcher retries the call.
McpReply mcp_busy();
// Adds the notes of a call's reading of its arguments (what it ignored or changed) to its reply:
// a last text item, or lines after an error text. Nothing to add, or the busy answer (retried as
// it stands, the retry noting again), leaves the reply as it is.
void add_notes(McpReply& reply, const std::string& notes);
// A finished answer of one text item holding the value as indented JSON (two blanks a level).
McpReply mcp_json_out(const core::json::Value& value);
// Lenient readers of a number argument: a missing key, arguments that are not an object, or a
// value of another kind give the default (a float for `mcp_arg_i64`, an integer past the signed
// range as well); an integer read as a float is its nearest double.
double mcp_arg_f64(const core::json::Value& args, std::string_view key, double fallback);
int64_t mcp_arg_i64(const core::json::Value& args, std::string_view key, int64_t fallback);

}  // namespace quarrend::app
