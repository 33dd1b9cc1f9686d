// Errors as values: `Error` (a kind and a chain of context messages) and `Result<T>`, a value or
// an Error. Every fallible function returns one; callers add context as the error moves up.
#pragma once

#include <cassert>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace quarrend {

enum class ErrorKind {
  Other,
  Io,           // an operating-system I/O failure
  NotFound,     // a file or entry that does not exist
  DiskFull,     // no space left on the device (ENOSPC)
  InvalidData,  // input that does not follow its format
  OutOfMemory,  // an allocation the input asked for could not be made
  Unsupported,  // a valid request this build or format cannot serve
  Cancelled,    // the user or a caller stopped the work
};

// One error with its chain of causes. The chain is kept outermost first: links()[0] is the last
// context added, links().back() the root cause. A link may carry the raw OS error number of the
// failure it describes (errno), so that callers can recognise e.g. a full disk anywhere in it.
class Error {
 public:
  struct Link {
    std::string message;
    std::optional<int> os_error;
  };

  Error(ErrorKind kind, std::string message);
  // An OS failure: the kind follows errno (ENOSPC -> DiskFull, ENOENT -> NotFound, else Io) and
  // the message is `what` followed by ": " and strerror(errno).
  static Error from_errno(int errno_value, const std::string& what);
  static Error invalid_data(std::string message) { return {ErrorKind::InvalidData, std::move(message)}; }
  static Error other(std::string message) { return {ErrorKind::Other, std::move(message)}; }

  ErrorKind kind() const { return kind_; }
  const std::vector<Link>& links() const { return links_; }
  // The outermost message alone (the last context added, or the root message).
  const std::string& message() const { return links_.front().message; }
  // The root cause's message.
  const std::string& root_message() const { return links_.back().message; }
  // The whole chain, outermost first, joined with ": ".
  std::string to_string() const;

  // Adds an outer context message; returns *this for chaining.
  Error& context(std::string message) &;
  Error&& context(std::string message) &&;

 private:
  ErrorKind kind_;
  std::vector<Link> links_;  // never empty
};

template <class T>
class [[nodiscard]] Result;

namespace detail {
template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};
}  // namespace detail

// A value of type T or an Error. Converting constructors from both make `return value;` and
// `return error;` work in any function returning Result<T>.
template <class T>
class [[nodiscard]] Result {
  static_assert(!std::is_same_v<std::decay_t<T>, Error>, "Result<Error> is ambiguous");

 public:
  using value_type = T;

  Result(const T& value) : v_(std::in_place_index<0>, value) {}
  Result(T&& value) : v_(std::in_place_index<0>, std::move(value)) {}
  template <class U, class = std::enable_if_t<std::is_constructible_v<T, U&&> &&
                                              !std::is_same_v<std::decay_t<U>, T> &&
                                              !std::is_same_v<std::decay_t<U>, Error> &&
                                              !detail::IsResult<std::decay_t<U>>::value>>
  Result(U&& value) : v_(std::in_place_index<0>, T(std::forward<U>(value))) {}
  Result(const Error& error) : v_(std::in_place_index<1>, error) {}
  Result(Error&& error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }

  T& value() & { assert(has_value() && "value() of a failed Result"); return std::get<0>(v_); }
  const T& value() const& { assert(has_value() && "value() of a failed Result"); return std::get<0>(v_); }
  T&& value() && { assert(has_value() && "value() of a failed Result"); return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }

  Error& error() & { assert(!has_value() && "error() of a successful Result"); return std::get<1>(v_); }
  const Error& error() const& { assert(!has_value() && "error() of a successful Result"); return std::get<1>(v_); }
  Error&& error() && { assert(!has_value() && "error() of a successful Result"); return std::get<1>(std::move(v_)); }

  T value_or(T fallback) const& { return has_value() ? std::get<0>(v_) : std::move(fallback); }

  // Adds a context message to the error, if any.
  Result&& context(std::string message) && {
    if (!has_value()) std::get<1>(v_).context(std::move(message));
    return std::move(*this);
  }
  // Adds a context message built only on failure.
  template <class F>
  Result&& with_context(F&& make_message) && {
    if (!has_value()) std::get<1>(v_).context(std::forward<F>(make_message)());
    return std::move(*this);
  }

 private:
  std::variant<T, Error> v_;
};

// Success without a value, or an Error.
template <>
class [[nodiscard]] Result<void> {
 public:
  using value_type = void;

  Result() = default;
  Result(const Error& error) : error_(error) {}
  Result(Error&& error) : error_(std::move(error)) {}

  bool has_value() const { return !error_.has_value(); }
  explicit operator bool() const { return has_value(); }
  void value() const { assert(has_value() && "value() of a failed Result"); }

  Error& error() & { assert(!has_value() && "error() of a successful Result"); return *error_; }
  const Error& error() const& { assert(!has_value() && "error() of a successful Result"); return *error_; }
  Error&& error() && { assert(!has_value() && "error() of a successful Result"); return std::move(*error_); }

  Result&& context(std::string message) && {
    if (error_) error_->context(std::move(message));
    return std::move(*this);
  }
  template <class F>
  Result&& with_context(F&& make_message) && {
    if (error_) error_->context(std::forward<F>(make_message)());
    return std::move(*this);
  }

 private:
  std::optional<Error> error_;
};

using Status = Result<void>;

inline Status ok() { return {}; }

}  // namespace quarrend

#define QRN_CONCAT_INNER(a, b) a##b
#define QRN_CONCAT(a, b) QRN_CONCAT_INNER(a, b)

// QRN_TRY(auto x, expr): evaluates expr (a Result); on failure returns its error from the
// enclosing function, otherwise declares `x` with the value moved out.
#define QRN_TRY(decl, expr) QRN_TRY_IMPL(QRN_CONCAT(qrn_try_, __LINE__), decl, expr)
#define QRN_TRY_IMPL(tmp, decl, expr)            \
  auto tmp = (expr);                             \
  if (!tmp.has_value()) return std::move(tmp).error(); \
  decl = std::move(tmp).value()

// QRN_CHECK(expr): evaluates expr (a Result of any type); on failure returns its error.
#define QRN_CHECK(expr)                                      \
  do {                                                       \
    auto qrn_check_result = (expr);                          \
    if (!qrn_check_result.has_value()) return std::move(qrn_check_result).error(); \
  } while (0)
