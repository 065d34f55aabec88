/*
 * Validates an inline base64 picture by matching its data-address prefix to one known raster type
 * and checking that the type is allowed. It then bounds the size before and after decoding and
 * tests the decoded leading bytes against that type's own check.
 */
#include "team_server/pictures.h"

#include <algorithm>
#include <array>

#include "portability/base64.h"

namespace velora::team {

namespace {

struct Raster {
  PictureType type;
  std::string_view prefix;
  bool (*looks_right)(std::string_view bytes);
};

constexpr std::array<Raster, 4> kRasters = {{
    {PictureType::Png, "data:image/png;base64,",
     [](std::string_view b) { return b.starts_with("\x89PNG\r\n\x1a\n"); }},
    {PictureType::Jpeg, "data:image/jpeg;base64,",
     [](std::string_view b) { return b.starts_with("\xff\xd8\xff"); }},
    {PictureType::Webp, "data:image/webp;base64,",
     [](std::string_view b) {
       // Without the size check, substr(8, 4) would throw on a body shorter than eight bytes.
       return b.size() >= 12 && b.starts_with("RIFF") && b.substr(8, 4) == "WEBP";
     }},
    {PictureType::Gif, "data:image/gif;base64,",
     [](std::string_view b) { return b.starts_with("GIF87a") || b.starts_with("GIF89a"); }},
}};

}  // namespace

PictureFault check_picture_data(std::string_view value, std::initializer_list<PictureType> allowed,
                                size_t max_bytes) {
  for (const Raster& r : kRasters) {
    if (!value.starts_with(r.prefix)) continue;
    // A known prefix whose type is not allowed ends the search and is reported as not a picture.
    if (std::find(allowed.begin(), allowed.end(), r.type) == allowed.end()) break;
    const std::string_view text = value.substr(r.prefix.size());
    // Base64 holds three bytes in four characters.
    if (text.size() / 4 * 3 > max_bytes + 2) return PictureFault::kTooLarge;
    const auto bytes = base64_decode(text);
    if (!bytes || !r.looks_right(*bytes)) return PictureFault::kNotAPicture;
    if (bytes->size() > max_bytes) return PictureFault::kTooLarge;
    return PictureFault::kNone;
  }
  return PictureFault::kNotAPicture;
}

}  // namespace velora::team
