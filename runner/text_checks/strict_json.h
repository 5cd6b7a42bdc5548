#pragma once
// Walking small JSON requests without building a document: skip a value,
// decode one string, check a canonical UUID, and the showFile command's
// arguments and record. The scanner is strict: besides the JSON grammar it
// refuses an object that names a member twice or a member name holding NUL,
// so that a request cannot say two things to two readers.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace runner {

// Skips one value from `pos` (whitespace first); on success `pos` is just
// after it. Containers nest at most 16 deep below the top value.
bool skip_json_value(std::string_view text, std::size_t& pos, std::uint32_t depth = 0);

// Decodes the string at `pos`; on success `pos` is just after its closing
// quotation mark. Escaped surrogates fail.
std::optional<std::string> decode_json_string(std::string_view text, std::size_t& pos);

// A 36-character UUID text, lowered; none for any other text.
std::optional<std::string> canonical_uuid(std::string_view text);

struct ShowFileArgs {
  std::string path;
  std::string title;
};
std::expected<ShowFileArgs, std::string> read_show_file_args(std::string_view arguments);
std::string write_show_file_record(std::string_view path, std::string_view title,
                                   std::optional<std::uint32_t> anchor);

// Appends `s` as a quoted JSON string: the two-character escapes where JSON
// has them (\b and \f included), \u00XX for the other control bytes, every
// other byte as it is.
void append_json_quoted(std::string& out, std::string_view s);

}  // namespace runner
