#include "platform/text/paragraph.h"

#include <algorithm>
#include <cstring>

#include <unicode/unistr.h>

#include "platform/text/hyphenation.h"

namespace platform::text {

namespace {

template <typename T>
T at(const std::uint8_t* p, std::size_t offset) {
  T value;
  std::memcpy(&value, p + offset, sizeof value);
  return value;
}

// UTF-8 with invalid sequences replaced by U+FFFD; a null pointer is empty.
std::string text_at(const std::uint8_t* p, std::size_t offset) {
  const auto* bytes = at<const char*>(p, offset);
  const auto length = at<std::uint64_t>(p, offset + 8);
  if (bytes == nullptr || length == 0) return {};
  const auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(bytes, std::int32_t(length)));
  std::string out;
  u.toUTF8String(out);
  return out;
}

bool same(double a, double b) { return a == b; }  // 0 and -0 alike

}  // namespace

bool Run::operator==(const Run& o) const {
  return text == o.text && same(size, o.size) && weight == o.weight && family == o.family &&
         italic == o.italic && line_height == o.line_height &&
         same(letter_spacing, o.letter_spacing) && numeric == o.numeric &&
         ligatures == o.ligatures && same(stretch, o.stretch) && variations == o.variations &&
         features == o.features && box == o.box && same(inline_start, o.inline_start) &&
         same(inline_end, o.inline_end) && clone_edges == o.clone_edges;
}

std::int64_t SourceMap::source_index(std::int64_t p) const {
  for (auto i : inserted)
    if (i < p) --p;
  std::int64_t add = 0;
  for (const auto& e : edits) {
    if (e.utf16 > p) break;
    add = e.removed;
  }
  return p + add;
}

std::int64_t SourceMap::display_index(std::int64_t s) const {
  std::int64_t p = s;
  const CollapseEdit* before = nullptr;
  const CollapseEdit* first = nullptr;
  for (const auto& e : edits) {
    if (e.utf16 + e.removed > s) {
      first = &e;
      break;
    }
    before = &e;
  }
  if (before != nullptr) p -= before->removed;
  if (first != nullptr) p = std::min(p, first->utf16);
  for (auto i : inserted)
    if (i <= p) ++p;
  return p;
}

Run run_from_record(const std::uint8_t* r) {
  Run run;
  run.text = text_at(r, 0);
  run.size = at<float>(r, 16);
  run.weight = at<std::uint16_t>(r, 20);
  run.family = at<std::uint16_t>(r, 22);
  run.italic = r[24] != 0;
  if (r[25] != 0) run.line_height = at<float>(r, 28);
  run.letter_spacing = at<float>(r, 32);
  run.numeric = r[36];
  run.ligatures = r[37];
  run.stretch = at<float>(r, 40);
  const std::span<const std::uint8_t> bytes(r, kRunRecordBytes);
  run.variations = axes_of_record(bytes);
  run.features = features_of_record(bytes);
  return run;
}

SpecDecoding spec_from_request(const std::uint8_t* q, bool requires_markdown_expansion) {
  SpecDecoding out;
  Spec& spec = out.spec;
  const auto* records = at<const std::uint8_t*>(q, 24);
  const auto count = at<std::uint64_t>(q, 32);
  if (records != nullptr) {
    for (std::uint64_t i = 0; i < count; ++i) {
      const std::uint8_t* r = records + i * kRunRecordBytes;
      Run run = run_from_record(r);
      if (r[244] != 0)
        run.box = InlineBox{at<float>(r, 248), at<float>(r, 252), r[245], at<float>(r, 256)};
      run.inline_start = at<float>(r, 260);
      run.inline_end = at<float>(r, 264);
      run.clone_edges = {at<float>(r, 268), at<float>(r, 272), at<float>(r, 276),
                         at<float>(r, 280)};
      spec.runs.push_back(std::move(run));
    }
  }
  const int markup = q[368];
  // No presentation layer expands markup here: the plain runs stay, unless
  // expansion is required.
  if (markup != 0 && !spec.runs.empty() && requires_markdown_expansion) {
    spec.runs.clear();
    out.refused_markup = true;
  }
  spec.text_kit_lines = markup == 2 || markup == 4;
  spec.align = q[336];
  spec.line_clamp = int(at<std::uint32_t>(q, 340));
  spec.overflow_wrap = q[344];
  if (spec.text_kit_lines && spec.overflow_wrap == 0) spec.overflow_wrap = 1;
  spec.direction = q[346];
  spec.natural = q[440] != 0;
  spec.white_space = q[345];
  spec.strut = run_from_record(q + 40);
  spec.text_indent = at<float>(q, 372);
  spec.hyphens = spec.text_kit_lines ? 0 : q[376];
  spec.text_box_trim = q[400];
  spec.text_box_over = q[401];
  spec.text_box_under = q[402];
  spec.balance = q[403] == 1;
  if (!spec.text_kit_lines && spec.hyphens == 2 && at<const void*>(q, 384) != nullptr)
    spec.language = text_at(q, 384);
  // Automatic hyphens become soft hyphens before anything measures the text.
  insert_soft_hyphens(spec);
  return out;
}

}  // namespace platform::text
