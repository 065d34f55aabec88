#pragma once
// What the share modules answer: a value, or one sentence for the user.
#include <string>
#include <variant>

namespace velora::share {

struct Failure {
  std::string text;
};

template <class T>
using Result = std::variant<T, Failure>;

template <class T>
bool failed(const Result<T>& r) {
  return std::holds_alternative<Failure>(r);
}
template <class T>
const std::string& failure_text(const Result<T>& r) {
  return std::get<Failure>(r).text;
}

}  // namespace velora::share
