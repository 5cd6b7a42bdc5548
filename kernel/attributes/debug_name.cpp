#include "kernel/attributes/debug_name.h"

namespace kernel::attributes {

void write_attribute_debug_name(AttributeKey key, std::string& out) {
  if (key >= gen::kAttributeKeyCount) return;
  const std::string_view name = gen::kAttributeRows[key].name;
  bool word_start = true;
  for (char c : name) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '-' || c == '_') {
      word_start = true;
      continue;
    }
    if (word_start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    word_start = false;
    out += c;
  }
}

}  // namespace kernel::attributes
