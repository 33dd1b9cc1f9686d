// The tools' arguments, described and read through one door.
//
// Describing: every tool row carries an `ArgSchema`, the keys it reads with their JSON type, the
// default a missing key takes, the texts allowed, the range a value is clamped into, whether the
// key is required, and the shape of what it holds (`items` of a list, `properties` of an object).
// `schema_json` turns it into the JSON Schema object tools/list shows, so a client learns the keys
// without reading the descriptions.
//
// Reading: the dispatcher opens a `CallScope` on the tool's row for the length of one call, and
// the handlers read their keys through it: the `row_*` readers take the default, the range and
// the allowed texts from the row itself, so the schema a client sees is the reading the handler
// does. The rule of the readers stays the lenient one (a value of another type counts as
// missing), but whatever a reader ignored or changed is noted, with the keys the row does not
// know, and the dispatcher adds the notes to the reply:
//
//   const int64_t width = args::row_int(args, "width");   // 1024 when missing, clamped to 1..65536
//   // {"width": "512"} notes "'width': expected an integer, got a string; 1024 used"
//
// A test's `ArgProbe` hears which keys a handler reads, as what, and whether through its row.
// Pure functions; any thread (a scope and a probe belong to the thread that opened them).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/codec/json_value.hpp"
#include "core/result.hpp"

namespace quarrend::mcp::args {

// The JSON type a key holds. `Integer` and `Number` follow the tool's own reading: a whole value
// read as an integer, any number read as a float. `Any` is a key of several forms (a word or a
// list, an object or a word), described in its text.
enum class ArgType : uint8_t { Integer, Number, Text, Flag, Array, Object, Any };

// The JSON Schema word of a type ("integer", "number", "string", "boolean", "array", "object");
// empty for `Any`.
std::string_view type_word(ArgType type);

struct ArgSpec {
  std::string key;
  ArgType type = ArgType::Any;
  core::json::Value fallback;  // null: no fixed default (none, or one the project decides)
  std::vector<std::string> allowed;  // the texts a word may be; empty: any text
  std::optional<double> min;
  std::optional<double> max;
  bool required = false;
  std::string about;  // what the key means, defaults that depend on the project included
  // More of the key's JSON Schema, merged into its property as it stands: "items" of a list,
  // "properties" and "required" of an object, "oneOf" of a key of several forms, "minLength".
  core::json::Value shape;

  // Builders, so a row reads as its argument table does.
  ArgSpec& def(core::json::Value v) & { fallback = std::move(v); return *this; }
  ArgSpec&& def(core::json::Value v) && { fallback = std::move(v); return std::move(*this); }
  ArgSpec&& one_of(std::initializer_list<std::string_view> words) &&;
  ArgSpec&& range(double lo, double hi) && { min = lo; max = hi; return std::move(*this); }
  ArgSpec&& at_least(double lo) && { min = lo; return std::move(*this); }
  ArgSpec&& needed() && { required = true; return std::move(*this); }
  // `json` is the JSON text of an object (asserted to parse).
  ArgSpec&& shaped(std::string_view json) &&;
};

ArgSpec integer(std::string key, std::string about);
ArgSpec number(std::string key, std::string about);
ArgSpec text(std::string key, std::string about);
ArgSpec flag(std::string key, std::string about);
ArgSpec list(std::string key, std::string about);
ArgSpec object(std::string key, std::string about);
ArgSpec any(std::string key, std::string about);

struct ArgSchema {
  std::vector<ArgSpec> keys;
  // Groups of keys of which a call needs one (a file or a list of tiles): "anyOf" of "required".
  std::vector<std::vector<std::string>> one_of_needed;

  ArgSchema() = default;
  ArgSchema(std::initializer_list<ArgSpec> specs) : keys(specs) {}
  ArgSchema(std::vector<ArgSpec> specs) : keys(std::move(specs)) {}
  auto begin() const { return keys.begin(); }
  auto end() const { return keys.end(); }
  size_t size() const { return keys.size(); }
  bool empty() const { return keys.empty(); }
};

// The JSON Schema of a tool's arguments: {"type": "object", "properties": {...}, "required": [...]}
// ("required" only when a key is, "anyOf" for the groups of which one is needed). Each property
// holds "type" (not for `Any`), "description", "default", "enum", "minimum" and "maximum" where
// the key's ArgSpec gives them, and its shape.
core::json::Value schema_json(const ArgSchema& schema);

// The ArgSpec of a key; none when the schema has no such key.
const ArgSpec* spec_of(const ArgSchema& schema, std::string_view key);

// ---- reading ------------------------------------------------------------------------------------

// Listens to the keys the handlers of its thread look up in one arguments object while it lives
// (tests); keys looked up in the values under them (a target's "id", a point's "x") are not the
// tool's keys and go unheard. Probes nest: the newest hears the reads.
class ArgProbe {
 public:
  struct Read {
    std::string key;
    ArgType asked;
    bool through_row = false;  // default, range and words taken from the tool's row
  };
  explicit ArgProbe(const core::json::Value& args);
  ~ArgProbe();
  ArgProbe(const ArgProbe&) = delete;
  ArgProbe& operator=(const ArgProbe&) = delete;
  const std::vector<Read>& reads() const { return reads_; }
  void hear(const core::json::Value& args, std::string_view key, ArgType asked, bool through_row) {
    if (&args == args_) reads_.push_back(Read{std::string(key), asked, through_row});
  }

 private:
  const core::json::Value* args_;
  std::vector<Read> reads_;
  ArgProbe* outer_;
};

// The reading of one call against its tool's row, opened by the dispatcher around the handler
// (and by tests that run a handler alone). While it lives, the readers given these arguments
// note what they ignored or changed; scopes nest, the newest reads.
class CallScope {
 public:
  CallScope(const ArgSchema& schema, const core::json::Value& args);
  ~CallScope();
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

  const ArgSchema& schema() const { return *schema_; }
  const core::json::Value& args() const { return *args_; }
  // What was ignored or changed, one line a key and reason, in the order noticed; the arguments
  // that are no object and the keys the row does not know first.
  const std::vector<std::string>& notes() const { return notes_; }
  void note(std::string line);

 private:
  const ArgSchema* schema_;
  const core::json::Value* args_;
  std::vector<std::string> notes_;
  CallScope* outer_;
};

// The scope reading these arguments, when one is open on them.
CallScope* scope_of(const core::json::Value& args);

// The notes of a call as one text: a heading line, then one line a note; empty without notes.
std::string notes_text(const std::vector<std::string>& notes);

// The member of an arguments object; none when absent or when `args` is no object. `asked` is the
// type the caller reads it as (`Any` for a caller that looks at the value itself); a value of
// another type is noted and counts as missing.
const core::json::Value* lookup(const core::json::Value& args, std::string_view key, ArgType asked = ArgType::Any);

inline const core::json::Value* arg(const core::json::Value& args, std::string_view key) { return lookup(args, key); }

// A JSON integer within the signed 64-bit range; anything else counts as missing.
std::optional<int64_t> int_arg(const core::json::Value& args, std::string_view key);
std::optional<std::string> string_arg(const core::json::Value& args, std::string_view key);
std::optional<bool> bool_arg(const core::json::Value& args, std::string_view key);
// A path counts only when it is a text that is not empty.
std::optional<std::string> path_arg(const core::json::Value& args);

// The lenient number readers: a missing key or a value of another kind gives the default (a float
// for `i64`, an integer past the signed range as well); an integer read as a float is its nearest
// double.
int64_t i64(const core::json::Value& args, std::string_view key, int64_t fallback);
double f64(const core::json::Value& args, std::string_view key, double fallback);

// ---- reading through the row --------------------------------------------------------------------
// The key's default, range and allowed texts come from the row of the open scope (asserted: the
// key is in it, with a default where one is taken). A clamped value is noted.

// An integer key with a default: missing or of another type gives the default; clamped into the
// row's range.
int64_t row_int(const core::json::Value& args, std::string_view key);
// A number key with a default, the same way.
double row_number(const core::json::Value& args, std::string_view key);
// A boolean key with a default.
bool row_flag(const core::json::Value& args, std::string_view key);
// A key of several forms with a default: the value given (of the type asked, else noted), else the
// row's default.
const core::json::Value& row_value(const core::json::Value& args, std::string_view key, ArgType asked = ArgType::Any);
// A text key with allowed texts and no default: the text when it is one of them; another is noted
// and ignored.
std::optional<std::string> row_opt_word(const core::json::Value& args, std::string_view key);
// A text key with a default, as given (a handler that refuses other texts says so itself).
std::string row_text(const core::json::Value& args, std::string_view key);
// A text key with a default and allowed texts: a text outside them is noted and gives the default.
std::string row_word(const core::json::Value& args, std::string_view key);
// An integer or number key without a fixed default: none when missing or of another type; clamped
// into the row's range when it has one.
std::optional<int64_t> row_opt_int(const core::json::Value& args, std::string_view key);
std::optional<double> row_opt_number(const core::json::Value& args, std::string_view key);
// A required integer key: `missing` (the tool's own text) when it is missing or of another type; a
// value outside the row's range is refused, naming the key, the range and the value.
Result<int64_t> needed_int(const core::json::Value& args, std::string_view key, std::string_view missing);
// A value clamped into the key's range in the row (none: unchanged), the change noted.
int64_t clamp_to_row(const core::json::Value& args, std::string_view key, int64_t value);
double clamp_to_row(const core::json::Value& args, std::string_view key, double value);
// Notes that a value the handler read was changed or ignored, for a reason only it knows (a
// coordinate clamped to the map): "'key': reason".
void note(const core::json::Value& args, std::string_view key, std::string_view reason);

// ---- errors -------------------------------------------------------------------------------------

// The error a handler answers as it stands: the text is the reply's error text.
inline Error fault(std::string text) { return Error::invalid_data(std::move(text)); }
// The reply text of a reader's error.
inline const std::string& fault_text(const Error& e) { return e.message(); }

}  // namespace quarrend::mcp::args
