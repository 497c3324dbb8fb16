// A value or the message of what went wrong. Errors a user can cause travel
// as values; the subcommand decides once what to print and how to exit.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace qv {

struct Error {
  std::string message;
};

template <class T>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}
  Result(Error error) : v_(std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  const std::string& error() const { return std::get<1>(v_).message; }

 private:
  std::variant<T, Error> v_;
};

// For operations that produce nothing on success.
struct Done {};
using Status = Result<Done>;

}  // namespace qv
