#include "mcp/app/tool_args.hpp"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "core/codec/json_parser.hpp"
#include "core/codec/json_writer.hpp"

namespace quarrend::mcp::args {

namespace json = core::json;

namespace {

thread_local ArgProbe* t_probe = nullptr;
thread_local CallScope* t_scope = nullptr;

ArgSpec spec(std::string key, ArgType type, std::string about) {
  ArgSpec s;
  s.key = std::move(key);
  s.type = type;
  s.about = std::move(about);
  return s;
}

// A bound as JSON: a whole bound as an integer, so an integer key shows "minimum": 1, not 1.0.
json::Value bound(double v) {
  if (std::trunc(v) == v && std::abs(v) < 9.0e15) return json::Value(static_cast<int64_t>(v));
  return json::Value(v);
}

}  // namespace

std::string_view type_word(ArgType type) {
  switch (type) {
    case ArgType::Integer: return "integer";
    case ArgType::Number: return "number";
    case ArgType::Text: return "string";
    case ArgType::Flag: return "boolean";
    case ArgType::Array: return "array";
    case ArgType::Object: return "object";
    case ArgType::Any: return {};
  }
  return {};
}

ArgSpec&& ArgSpec::shaped(std::string_view json) && {
  Result<json::Value> parsed = json::parse(json);
  assert(parsed && parsed->is_object() && "a key's shape is the text of a JSON object");
  if (parsed) shape = std::move(*parsed);
  return std::move(*this);
}

ArgSpec&& ArgSpec::one_of(std::initializer_list<std::string_view> words) && {
  for (std::string_view w : words) allowed.emplace_back(w);
  return std::move(*this);
}

ArgSpec integer(std::string key, std::string about) { return spec(std::move(key), ArgType::Integer, std::move(about)); }
ArgSpec number(std::string key, std::string about) { return spec(std::move(key), ArgType::Number, std::move(about)); }
ArgSpec text(std::string key, std::string about) { return spec(std::move(key), ArgType::Text, std::move(about)); }
ArgSpec flag(std::string key, std::string about) { return spec(std::move(key), ArgType::Flag, std::move(about)); }
ArgSpec list(std::string key, std::string about) { return spec(std::move(key), ArgType::Array, std::move(about)); }
ArgSpec object(std::string key, std::string about) { return spec(std::move(key), ArgType::Object, std::move(about)); }
ArgSpec any(std::string key, std::string about) { return spec(std::move(key), ArgType::Any, std::move(about)); }

json::Value schema_json(const ArgSchema& schema) {
  json::Object properties;
  json::Array required;
  for (const ArgSpec& s : schema) {
    json::Object p;
    if (const std::string_view word = type_word(s.type); !word.empty()) p.insert("type", json::Value(word));
    if (!s.about.empty()) p.insert("description", json::Value(s.about));
    if (!s.fallback.is_null()) p.insert("default", s.fallback);
    if (!s.allowed.empty()) {
      json::Array words;
      for (const std::string& w : s.allowed) words.push_back(json::Value(w));
      p.insert("enum", json::Value(std::move(words)));
    }
    if (s.min) p.insert("minimum", bound(*s.min));
    if (s.max) p.insert("maximum", bound(*s.max));
    if (s.shape.is_object()) {
      for (const json::Member& m : s.shape.as_object().members()) p.insert(m.key, m.value);
    }
    properties.insert(s.key, json::Value(std::move(p)));
    if (s.required) required.push_back(json::Value(s.key));
  }
  json::Object out;
  out.insert("type", json::Value("object"));
  out.insert("properties", json::Value(std::move(properties)));
  if (!required.empty()) out.insert("required", json::Value(std::move(required)));
  if (!schema.one_of_needed.empty()) {
    json::Array any;
    for (const std::vector<std::string>& group : schema.one_of_needed) {
      json::Array keys;
      for (const std::string& k : group) keys.push_back(json::Value(k));
      json::Object alternative;
      alternative.insert("required", json::Value(std::move(keys)));
      any.push_back(json::Value(std::move(alternative)));
    }
    out.insert("anyOf", json::Value(std::move(any)));
  }
  return json::Value(std::move(out));
}

const ArgSpec* spec_of(const ArgSchema& schema, std::string_view key) {
  auto it = std::find_if(schema.begin(), schema.end(), [&](const ArgSpec& s) { return s.key == key; });
  return it == schema.end() ? nullptr : &*it;
}

ArgProbe::ArgProbe(const json::Value& args) : args_(&args), outer_(t_probe) { t_probe = this; }
ArgProbe::~ArgProbe() { t_probe = outer_; }

// ---- the call's scope -----------------------------------------------------------------------------

namespace {

std::string_view kind_word(const json::Value& v) {
  switch (v.type()) {
    case json::Type::Null: return "null";
    case json::Type::Bool: return "a boolean";
    case json::Type::Integer: return "an integer";
    case json::Type::Float: return "a number with a fraction";
    case json::Type::String: return "a string";
    case json::Type::Array: return "a list";
    case json::Type::Object: return "an object";
  }
  return "a value";
}

std::string_view wanted_word(ArgType t) {
  switch (t) {
    case ArgType::Integer: return "an integer";
    case ArgType::Number: return "a number";
    case ArgType::Text: return "a string";
    case ArgType::Flag: return "a boolean (true or false)";
    case ArgType::Array: return "a list";
    case ArgType::Object: return "an object";
    case ArgType::Any: return "a value";
  }
  return "a value";
}

bool holds(const json::Value& v, ArgType t) {
  switch (t) {
    case ArgType::Integer: return v.is_integer() && v.as_i64().has_value();
    case ArgType::Number: return v.is_number();
    case ArgType::Text: return v.is_string();
    case ArgType::Flag: return v.is_bool();
    case ArgType::Array: return v.is_array();
    case ArgType::Object: return v.is_object();
    case ArgType::Any: return true;
  }
  return true;
}

// A value as a note shows it: JSON text, a long one cut.
std::string shown(const json::Value& v) {
  std::string text = json::to_text(v);
  if (text.size() > 40) text = text.substr(0, 37) + "...";
  return text;
}

std::string shown(double v) {
  if (std::trunc(v) == v && std::abs(v) < 9.0e15) return std::to_string(static_cast<int64_t>(v));
  return shown(json::Value(v));
}

// The scope reading `args`, and the row's spec of the key in it.
const ArgSpec* scoped_spec(const json::Value& args, std::string_view key) {
  CallScope* scope = scope_of(args);
  return scope ? spec_of(scope->schema(), key) : nullptr;
}

const ArgSpec& row_spec(const json::Value& args, std::string_view key) {
  const ArgSpec* s = scoped_spec(args, key);
  assert(s && "a key read through the row is in the row of the open scope");
  static const ArgSpec kNone;
  return s ? *s : kNone;
}

void hear(const json::Value& args, std::string_view key, ArgType asked, bool through_row) {
  if (t_probe) t_probe->hear(args, key, asked, through_row);
}

// The member read as `asked`: a value of another type is noted (with what is used instead) and
// counts as missing.
// `takes_default`: the reader gives the row's default for a missing key (the note says so); the
// others leave what a missing key means to their handler.
const json::Value* member(const json::Value& args, std::string_view key, ArgType asked, bool through_row,
                          bool takes_default) {
  hear(args, key, asked, through_row);
  const json::Value* v = args.is_object() ? args.as_object().find(key) : nullptr;
  if (!v || holds(*v, asked)) return v;
  if (CallScope* scope = scope_of(args)) {
    const ArgSpec* s = spec_of(scope->schema(), key);
    std::string line = "'" + std::string(key) + "': expected " + std::string(wanted_word(asked)) + ", got " +
                       std::string(kind_word(*v));
    if (v->is_integer() && asked == ArgType::Integer) line = "'" + std::string(key) + "': " + shown(*v) + " is past the signed 64-bit range";
    line += takes_default && s && !s->fallback.is_null() ? "; " + shown(s->fallback) + " used" : "; treated as missing";
    scope->note(std::move(line));
  }
  return nullptr;
}

}  // namespace

CallScope::CallScope(const ArgSchema& schema, const json::Value& args)
    : schema_(&schema), args_(&args), outer_(t_scope) {
  t_scope = this;
  if (!args.is_object()) {
    if (!args.is_null()) note("the arguments are " + std::string(kind_word(args)) + ", not an object: every key counts as missing");
    return;
  }
  for (const json::Member& m : args.as_object().members()) {
    if (!spec_of(schema, m.key)) note("'" + m.key + "': not an argument of this tool; ignored");
  }
}

CallScope::~CallScope() { t_scope = outer_; }

void CallScope::note(std::string line) {
  if (std::find(notes_.begin(), notes_.end(), line) == notes_.end()) notes_.push_back(std::move(line));
}

CallScope* scope_of(const json::Value& args) { return t_scope && &t_scope->args() == &args ? t_scope : nullptr; }

std::string notes_text(const std::vector<std::string>& notes) {
  if (notes.empty()) return {};
  std::string out = "Arguments not taken as given:";
  for (const std::string& n : notes) out += "\n- " + n;
  return out;
}

// ---- reading --------------------------------------------------------------------------------------

const json::Value* lookup(const json::Value& args, std::string_view key, ArgType asked) {
  return member(args, key, asked, false, false);
}

std::optional<int64_t> int_arg(const json::Value& args, std::string_view key) {
  const json::Value* v = lookup(args, key, ArgType::Integer);
  if (!v) return std::nullopt;
  return v->as_i64();
}

std::optional<std::string> string_arg(const json::Value& args, std::string_view key) {
  const json::Value* v = lookup(args, key, ArgType::Text);
  if (!v) return std::nullopt;
  return v->as_string();
}

std::optional<bool> bool_arg(const json::Value& args, std::string_view key) {
  const json::Value* v = lookup(args, key, ArgType::Flag);
  if (!v) return std::nullopt;
  return v->as_bool();
}

std::optional<std::string> path_arg(const json::Value& args) {
  std::optional<std::string> path = string_arg(args, "path");
  if (path && path->empty()) {
    note(args, "path", "an empty text names no file; treated as missing");
    return std::nullopt;
  }
  return path;
}

int64_t i64(const json::Value& args, std::string_view key, int64_t fallback) {
  const json::Value* v = lookup(args, key, ArgType::Integer);
  return v ? v->as_i64().value_or(fallback) : fallback;
}

double f64(const json::Value& args, std::string_view key, double fallback) {
  const json::Value* v = lookup(args, key, ArgType::Number);
  return v ? v->as_double() : fallback;
}

// ---- reading through the row ------------------------------------------------------------------------

void note(const json::Value& args, std::string_view key, std::string_view reason) {
  if (CallScope* scope = scope_of(args)) scope->note("'" + std::string(key) + "': " + std::string(reason));
}

int64_t clamp_to_row(const json::Value& args, std::string_view key, int64_t value) {
  const ArgSpec* s = scoped_spec(args, key);
  if (!s) return value;
  int64_t out = value;
  if (s->min && static_cast<double>(out) < *s->min) out = static_cast<int64_t>(*s->min);
  if (s->max && static_cast<double>(out) > *s->max) out = static_cast<int64_t>(*s->max);
  if (out != value) {
    note(args, key, std::to_string(value) + " is " + (out > value ? "below the minimum " : "above the maximum ") +
                        std::to_string(out) + "; " + std::to_string(out) + " used");
  }
  return out;
}

double clamp_to_row(const json::Value& args, std::string_view key, double value) {
  const ArgSpec* s = scoped_spec(args, key);
  if (!s || std::isnan(value)) return value;
  double out = value;
  if (s->min && out < *s->min) out = *s->min;
  if (s->max && out > *s->max) out = *s->max;
  if (out != value) {
    note(args, key, shown(value) + " is " + (out > value ? "below the minimum " : "above the maximum ") + shown(out) +
                        "; " + shown(out) + " used");
  }
  return out;
}

int64_t row_int(const json::Value& args, std::string_view key) {
  const ArgSpec& s = row_spec(args, key);
  assert(s.fallback.is_integer() && "an integer key read through the row has an integer default");
  const json::Value* v = member(args, key, ArgType::Integer, true, true);
  const int64_t fallback = s.fallback.as_i64().value_or(0);
  return v ? clamp_to_row(args, key, v->as_i64().value_or(fallback)) : fallback;
}

double row_number(const json::Value& args, std::string_view key) {
  const ArgSpec& s = row_spec(args, key);
  assert(s.fallback.is_number() && "a number key read through the row has a number default");
  const json::Value* v = member(args, key, ArgType::Number, true, true);
  return v ? clamp_to_row(args, key, v->as_double()) : s.fallback.as_double();
}

bool row_flag(const json::Value& args, std::string_view key) {
  const ArgSpec& s = row_spec(args, key);
  assert(s.fallback.is_bool() && "a boolean key read through the row has a boolean default");
  const json::Value* v = member(args, key, ArgType::Flag, true, true);
  return v ? v->as_bool() : s.fallback.is_bool() && s.fallback.as_bool();
}

const json::Value& row_value(const json::Value& args, std::string_view key, ArgType asked) {
  const ArgSpec& s = row_spec(args, key);
  assert(!s.fallback.is_null() && "a key read through the row has a default");
  const json::Value* v = member(args, key, asked, true, true);
  return v ? *v : s.fallback;
}

std::optional<std::string> row_opt_word(const json::Value& args, std::string_view key) {
  const ArgSpec& s = row_spec(args, key);
  const json::Value* v = member(args, key, ArgType::Text, true, false);
  if (!v) return std::nullopt;
  if (std::find(s.allowed.begin(), s.allowed.end(), v->as_string()) != s.allowed.end()) return v->as_string();
  std::string words;
  for (const std::string& w : s.allowed) words += (words.empty() ? "" : ", ") + w;
  note(args, key, "'" + v->as_string() + "' is not one of " + words + "; ignored");
  return std::nullopt;
}

std::string row_text(const json::Value& args, std::string_view key) {
  const ArgSpec& s = row_spec(args, key);
  assert(s.fallback.is_string() && "a text key read through the row has a text default");
  const json::Value* v = member(args, key, ArgType::Text, true, true);
  if (v) return v->as_string();
  return s.fallback.is_string() ? s.fallback.as_string() : std::string();
}

std::string row_word(const json::Value& args, std::string_view key) {
  const ArgSpec& s = row_spec(args, key);
  std::string word = row_text(args, key);
  if (s.allowed.empty() || std::find(s.allowed.begin(), s.allowed.end(), word) != s.allowed.end()) return word;
  std::string words;
  for (const std::string& w : s.allowed) words += (words.empty() ? "" : ", ") + w;
  const std::string fallback = s.fallback.is_string() ? s.fallback.as_string() : std::string();
  note(args, key, "'" + word + "' is not one of " + words + "; " + fallback + " used");
  return fallback;
}

Result<int64_t> needed_int(const json::Value& args, std::string_view key, std::string_view missing) {
  const ArgSpec& s = row_spec(args, key);
  const json::Value* v = member(args, key, ArgType::Integer, true, false);
  if (!v) return fault(std::string(missing));
  const int64_t n = *v->as_i64();
  const bool low = s.min && static_cast<double>(n) < *s.min;
  const bool high = s.max && static_cast<double>(n) > *s.max;
  if (!low && !high) return n;
  std::string range = s.min && s.max ? "between " + shown(*s.min) + " and " + shown(*s.max)
                      : s.min       ? "at least " + shown(*s.min)
                                    : "at most " + shown(*s.max);
  return fault("'" + std::string(key) + "' must be " + range + ", got " + std::to_string(n) + ".");
}

std::optional<int64_t> row_opt_int(const json::Value& args, std::string_view key) {
  (void)row_spec(args, key);
  const json::Value* v = member(args, key, ArgType::Integer, true, false);
  if (!v) return std::nullopt;
  return clamp_to_row(args, key, *v->as_i64());
}

std::optional<double> row_opt_number(const json::Value& args, std::string_view key) {
  (void)row_spec(args, key);
  const json::Value* v = member(args, key, ArgType::Number, true, false);
  if (!v) return std::nullopt;
  return clamp_to_row(args, key, v->as_double());
}

}  // namespace quarrend::mcp::args
