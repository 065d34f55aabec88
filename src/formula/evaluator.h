#pragma once
// The formula language: one pass over the characters that parses and computes at once, with
// no syntax tree. The only outside inputs are the variables and the clock (TODAY).
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "formula/value.h"

namespace velora::formula {

struct FormulaError {
  std::string message;
  bool operator==(const FormulaError&) const = default;
};
using FormulaResult = std::variant<FormulaValue, FormulaError>;

// Parentheses, function calls and prefix operators nest at most this deep.
inline constexpr int kMaxNesting = 100;

// The values a formula's names read, by lower-cased name.
class Variables {
 public:
  virtual ~Variables() = default;
  // nullptr when nothing is bound to the name; valid while the variables are unchanged.
  virtual const FormulaValue* find(std::string_view name) const = 0;
};

class VariableMap final : public Variables {
 public:
  VariableMap() = default;
  VariableMap(std::initializer_list<std::pair<const std::string, FormulaValue>> init)
      : map_(init) {}
  void set(std::string name, FormulaValue v) { map_[std::move(name)] = std::move(v); }
  const FormulaValue* find(std::string_view name) const override;

 private:
  struct Hash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
  };
  std::unordered_map<std::string, FormulaValue, Hash, std::equal_to<>> map_;
};

// Evaluates a whole formula. A blank formula ends where a value is needed, which is an error,
// and so is text left over after a complete expression.
FormulaResult evaluate_formula(std::string_view text, const Variables& vars);

// Applies one of the language's functions to evaluated arguments; `name` is upper-cased.
FormulaResult eval_formula_function(std::string_view name, const std::vector<FormulaValue>& args);

}  // namespace velora::formula
