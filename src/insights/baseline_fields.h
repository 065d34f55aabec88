#pragma once
// The recorded cells of a baseline item: a compact JSON object whose members, keyed by column
// id in byte order, are texts holding each cell's stored value exactly as stored. Written when
// a baseline is captured; checked against and read back when one is compared.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velora {

// Column id and stored text, in ascending byte order of the column id.
using StoredCells = std::vector<std::pair<std::string_view, std::string_view>>;
// The same, read back from recorded text.
using RecordedCells = std::vector<std::pair<std::string, std::string>>;

// Appends the recorded text of `cells` (none: "{}") to `out`.
void append_fields_text(std::string& out, const StoredCells* cells);

// Whether `fields` is exactly the text append_fields_text writes for `cells`.
bool fields_text_matches(std::string_view fields, const StoredCells* cells);

// The members of recorded text in byte order of the column id: a member that is a JSON text
// gives its content, any other member empty text; text that is not a JSON object gives none.
RecordedCells read_recorded_cells(std::string_view fields);

}  // namespace velora
