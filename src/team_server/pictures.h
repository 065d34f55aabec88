#pragma once
// Pictures sent inline as base64 data addresses: each declared type is checked against the
// picture's own first bytes, so what is stored and drawn is what it claims to be.
#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace velora::team {

enum class PictureType { Png, Jpeg, Gif, Webp };

enum class PictureFault {
  kNone,
  kNotAPicture,  // another type, bytes that are not base64, or bytes of another kind
  kTooLarge,     // more than the allowed bytes once decoded
};

// Checks a "data:image/...;base64," address of one of `allowed`, decoding at most
// `max_bytes`: a text longer than that many bytes could encode is refused before decoding.
PictureFault check_picture_data(std::string_view value, std::initializer_list<PictureType> allowed,
                                size_t max_bytes);

}  // namespace velora::team
