#pragma once
// How a stored cell value reaches a formula.
#include <string_view>

#include "formula/value.h"

namespace velora::formula {

// The formula value of a cell's stored JSON text: a string as Text, a number as Number, true
// and false as Bool; null, arrays and text that is not JSON as Empty. An object gives its
// string `text` (status, priority), else its number `value` (rating), else its number `date`
// (a date, in ms), else its boolean `checked` (a checkbox), else its compact JSON text with
// the keys in ascending order.
FormulaValue bind_cell(std::string_view stored_json);

}  // namespace velora::formula
