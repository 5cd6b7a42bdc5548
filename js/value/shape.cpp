#include "js/value/shape.h"

namespace js_value {

std::string shape_phrase(const ValueShape& shape) {
  std::string out;
  const ValueShape* s = &shape;
  while (const ShapeOption* o = s->as_option()) {
    out += "null or ";
    s = o->element.get();
  }
  struct Phrase {
    const char* operator()(const ShapeNumber&) const { return "a number"; }
    const char* operator()(const ShapeBool&) const { return "a bool"; }
    const char* operator()(const ShapeStr&) const { return "a string"; }
    const char* operator()(const ShapeUnit&) const { return "null"; }
    const char* operator()(const ShapeOption&) const { return ""; }
    const char* operator()(const ShapeList&) const { return "an array"; }
    const char* operator()(const ShapeRecord&) const { return "an object"; }
  };
  out += std::visit(Phrase{}, s->v);
  return out;
}

}  // namespace js_value
