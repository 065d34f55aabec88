#pragma once
// Turns one stored cell into what a share link's viewer page shows: a display text, or an
// object carrying that text and the few members the page draws from. Pure and lenient.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include <nlohmann/json.hpp>

namespace velora::share {

// Objects in these values keep their keys in byte order, as the snapshot is written.
using SJson = nlohmann::json;

struct PersonInfo {
  std::string name;
  std::string avatar;
  std::string color;
};
using PersonMap = std::unordered_map<std::string, PersonInfo>;

SJson render_share_cell(std::string_view type, std::string_view value_text, const PersonMap& people,
                        const SJson* labels);

std::optional<std::string> first_string_of_keys(const SJson& v,
                                                std::initializer_list<const char*> keys);
std::optional<double> first_number_of_keys(const SJson& v, std::initializer_list<const char*> keys);
std::string format_share_number(double v);
std::string person_initials(std::string_view name);

}  // namespace velora::share
