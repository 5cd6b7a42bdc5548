#include "front/core/calculated_length.h"

#include "front/core/host_calls.h"

namespace front::core {

CalculatedLength::CalculatedLength(std::string expression, std::vector<double> environment,
                                   void* context)
    : expression_(std::move(expression)), environment_(std::move(environment)), context_(context) {}

CalculatedLength::~CalculatedLength() {
  if (context_ && host_calls().calc_free) host_calls().calc_free(context_);
}

std::shared_ptr<const CalculatedLength> CalculatedLength::init(const ValueMap& fields) {
  if (fields.empty()) return nullptr;
  auto calc = fields.find("calc");
  if (!calc) return nullptr;
  auto expression = calc->string_value();
  if (!expression) return nullptr;
  auto env = fields.find("env");
  if (!env) return nullptr;
  auto numbers = env->number_array();
  if (!numbers) return nullptr;
  auto parse = host_calls().calc_parse;
  if (!parse) return nullptr;
  static const double kNoNumbers = 0;
  void* handle = parse(expression->data(), expression->size(),
                       numbers->empty() ? &kNoNumbers : numbers->data(), numbers->size());
  if (!handle) return nullptr;
  return std::make_shared<const CalculatedLength>(std::move(*expression), std::move(*numbers), handle);
}

namespace {
bool is_calc_object(const BatchValue& v) {
  auto m = v.object();
  return m && m->contains("calc");
}
BatchValue converted(const BatchValue& v) {
  if (auto calc = CalculatedLength::init(*v.object())) return BatchValue(std::move(calc));
  return v;
}
}  // namespace

ValueMap CalculatedLength::convert_objects(ValueMap map) {
  for (auto& [key, value] : map) {
    if (is_calc_object(value)) {
      value = converted(value);
    } else if (auto list = value.array()) {
      bool any = false;
      for (const auto& e : *list) any = any || is_calc_object(e);
      if (!any) continue;
      ValueList rebuilt;
      rebuilt.reserve(list->size());
      for (const auto& e : *list) rebuilt.push_back(is_calc_object(e) ? converted(e) : e);
      value = BatchValue(std::move(rebuilt));
    }
  }
  return map;
}

double CalculatedLength::resolve(double reference) const {
  auto r = host_calls().calc_resolve;
  return r ? r(context_, reference) : 0;
}

bool CalculatedLength::operator==(const CalculatedLength& other) const {
  if (this == &other) return true;
  if (expression_ != other.expression_) return false;
  if (environment_.size() != other.environment_.size()) return false;
  for (std::size_t i = 0; i < environment_.size(); ++i)
    if (!(environment_[i] == other.environment_[i])) return false;
  return true;
}

}  // namespace front::core
