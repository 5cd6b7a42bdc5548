#pragma once
// Length limits of editable text: which input types carry a "maxlength",
// how it is read, and how typed, pasted and programmatically set text is held
// to it. Lengths count UTF-16 code units, the unit of the text storage.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace front::inline_text {

using Props = std::map<std::string, std::string>;

struct TextReplacement {
  std::int64_t location = 0;
  std::int64_t length = 0;
  std::u16string text;
};

namespace text_input_limit {

// The 22 recognised "type" values, and those "maxlength" applies to.
const std::vector<std::string_view>& input_types();
const std::vector<std::string_view>& length_types();

// The "type" prop lowercased when recognised, else "text".
std::string input_type(const Props& props);
// The length limit, or none: text areas always, fields of the length types
// only; a "maxlength" that is not a plain decimal integer, or is negative,
// sets none.
std::optional<std::int64_t> max_length(const Props& props);
// Whether an edit may apply: within the limit, or not lengthening the text.
bool allows(std::int64_t length, const std::vector<TextReplacement>& replacements, const Props& props);
// The longest prefix of whole scalars within the limit (UTF-8 in and out).
std::string truncated(std::string_view text, const Props& props);

}  // namespace text_input_limit

// The field a formatter checks typing for.
class FormattedField {
 public:
  virtual ~FormattedField() = default;
  virtual const Props& props() const = 0;
  // The program itself is replacing the field's text.
  virtual bool program_replacing() const = 0;
};

// Keeps a single-line field within its "maxlength" while the user types.
class TextInputFormatter {
 public:
  explicit TextInputFormatter(std::weak_ptr<const FormattedField> owner) : owner_(std::move(owner)) {}
  // The proposed text is never replaced; an edit is refused only when it
  // lengthens a text past the limit.
  bool is_partial_string_valid(std::u16string_view proposed, std::u16string_view original) const;

 private:
  std::weak_ptr<const FormattedField> owner_;
};

// The markdown editing object of a text area, as its container consults it.
class MarkdownEditing {
 public:
  virtual ~MarkdownEditing() = default;
  // The width the line fragment at `index` needs, without padding.
  virtual double line_width(std::int64_t index, const std::u16string& storage, double container_width,
                            double container_height) const = 0;
  // Whether some line needs more than `width`.
  virtual bool needs_wide_lines(const std::u16string& storage, double container_width, double container_height,
                                double width) const = 0;
};

struct FragmentRect {
  double x = 0, y = 0, width = 0, height = 0;
  bool operator==(const FragmentRect&) const = default;
};

// The text container of multi-line text areas: a markdown editing object
// may widen line fragments, making the container non-rectangular.
class TextAreaContainer {
 public:
  TextAreaContainer(double width, double height) : width_(width), height_(height) {}

  double width() const { return width_; }
  double height() const { return height_; }
  double padding() const { return padding_; }
  bool last_simple() const { return last_simple_; }
  void set_size(double width, double height);
  void set_padding(double padding);
  // The text the layout reads; none while the view has no text storage.
  void set_storage(std::shared_ptr<const std::u16string> storage) { storage_ = std::move(storage); }
  // Sets the markdown editing object; answers whether the whole document's
  // layout must be invalidated (the simplicity changed).
  bool set_markup(std::weak_ptr<const MarkdownEditing> markup);

  bool simple_layout() const;
  bool is_simple_rectangular() const { return simple_layout(); }
  // Widens the platform's proposed fragment `r` for the line at `index` when
  // its markdown needs more room; right-to-left fragments grow to the left.
  FragmentRect line_fragment(FragmentRect r, std::int64_t index, bool right_to_left) const;

 private:
  std::weak_ptr<const MarkdownEditing> markup_;
  std::shared_ptr<const std::u16string> storage_;
  double width_, height_, padding_ = 5;
  bool last_simple_ = true;
};

}  // namespace front::inline_text
