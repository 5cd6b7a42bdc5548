#pragma once
// Line break opportunities: where a line of UTF-8 text may end.
//
// The base verdict is the UAX #14 default algorithm over Unicode 15.0
// Line_Break data (with the regular-expression number rule that Unicode's own
// conformance file uses). `break_opportunities` tailors it: explicit white
// space and control handling, caller-supplied breaks inside complex-context
// runs (Thai, Lao, Khmer, Myanmar), a fixed pair table for Latin-1 pairs, the
// newer number and word-initial hyphen rules, and extra East Asian breaks.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace textflow {

// The raw UAX #14 verdicts over a sequence of code points: result[i] is true
// when a break (allowed or mandatory) falls before code point i, for
// 0 < i < size; result[0] is false and the text end is not included.
// `cj_as_id` resolves CJ to ID instead of the default NS.
std::vector<bool> uax14_verdicts(std::span<const char32_t> text, bool cj_as_id = false);

// Break list of valid UTF-8 `text`: strictly ascending byte offsets, each the
// start of a character and above 0, ending with the text's length (an empty
// text gives {0}). `complex_breaks` are the word segmenter's break points
// inside complex-context runs, ascending byte offsets. `preserve` is true for
// the white-space modes pre-wrap and pre.
std::vector<std::uint64_t> break_opportunities(std::string_view text,
                                               std::span<const std::uint64_t> complex_breaks,
                                               bool preserve);

// True when a break at byte offset `position` would cut a character cluster.
bool splits_cluster(std::string_view text, std::size_t position);
// True when `ch` attaches to `previous` in one cluster.
bool continues_cluster(char32_t ch, char32_t previous);

// The host call's work in UTF-16 units: validates its arguments (0 for a
// refusal), converts the complex offsets, finds the breaks, drops those that
// split a cluster, and writes up to `out.size()` of them. Returns the count.
std::uint64_t text_breaks_utf16(std::string_view text, std::span<const std::uint32_t> complex16,
                                std::span<std::uint32_t> out);

}  // namespace textflow

extern "C" {
// Free-standing host call: break positions of UTF-8 text in UTF-16 units.
std::uint64_t loram_text_breaks(const std::uint8_t* text, std::uint64_t text_len,
                                const std::uint32_t* complex16, std::uint64_t complex16_count,
                                std::uint32_t* out, std::uint64_t out_capacity);
}
