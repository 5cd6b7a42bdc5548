#pragma once
// A length the runtime leaves unreduced (a calc() expression over an
// environment of numbers), parsed once through the runtime's calc entries and
// resolved against a reference whenever it is needed. The object owns the
// runtime's handle and frees it once, with the last reference.

#include <memory>
#include <string>
#include <vector>

#include "front/core/batch_value.h"

namespace front::core {

class CalculatedLength {
 public:
  CalculatedLength(std::string expression, std::vector<double> environment, void* context);
  ~CalculatedLength();
  CalculatedLength(const CalculatedLength&) = delete;
  CalculatedLength& operator=(const CalculatedLength&) = delete;

  // From the object form {"calc": text, "env": [numbers]}; none when the map
  // is not of that form or the runtime refuses the expression.
  static std::shared_ptr<const CalculatedLength> init(const ValueMap& fields);
  // Replaces the calc objects among the map's values (and among the elements
  // of its list values, one level deep) with calculations.
  static ValueMap convert_objects(ValueMap map);

  const std::string& expression() const { return expression_; }
  const std::vector<double>& environment() const { return environment_; }
  void* context() const { return context_; }
  double resolve(double reference) const;
  bool operator==(const CalculatedLength& other) const;

 private:
  std::string expression_;
  std::vector<double> environment_;
  void* context_;
};

}  // namespace front::core
