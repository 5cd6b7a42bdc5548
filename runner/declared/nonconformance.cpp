#include "runner/declared/nonconformance.h"

#include <array>
#include <cmath>

#include "base/debug_text.h"
#include "base/fault.h"
#include "js/value/conform.h"
#include "plan/plan.h"
#include "runner/vm/json_text.h"

namespace runner {
namespace {

constexpr std::array<std::string_view, 7> kKindNames{"Number", "Bool", "String", "Unit", "Option", "List", "Record"};
constexpr std::size_t kBriefTextChars = 40;

bool conforms(const plan::Plan& plan, const plan::Value& v, std::uint32_t type) {
  return js_value::value_conforms(v, plan, type, true);
}

}  // namespace

std::string_view type_kind_name(std::uint8_t kind) {
  base::check(kind < kKindNames.size(), "a type kind outside the kind table");
  return kKindNames[kind];
}

std::string describe_value_briefly(const plan::Value& v) {
  if (v.is_number()) {
    double d = v.as_number();
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d > 0 ? "inf" : "-inf";
    std::string out;
    push_json_number_keep_sign(out, d);
    return out;
  }
  if (v.is_bool()) return v.as_bool() ? "true" : "false";
  if (v.is_text()) {
    std::string_view text = v.as_text();
    std::size_t chars = 0;
    std::size_t cut = text.size();
    for (std::size_t i = 0; i < text.size(); ++i) {
      if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) continue;
      if (chars == kBriefTextChars) {
        cut = i;
        break;
      }
      ++chars;
    }
    std::string shown(text.substr(0, cut));
    if (cut < text.size()) shown += "\u2026";
    std::string out;
    base::append_debug_quoted(out, shown);
    return out;
  }
  if (v.is_unit()) return "unit";
  if (v.is_option()) {
    const plan::Value* held = v.option_value();
    return held ? "some(" + describe_value_briefly(*held) + ")" : "none";
  }
  if (v.is_list()) return "a list of " + std::to_string(v.elements().size());
  if (v.is_record()) return "a record of " + std::to_string(v.elements().size()) + " fields";
  return "nothing";
}

std::string describe_nonconformance(const plan::Plan& plan, const plan::Value& value, std::uint32_t type) {
  base::check(type < plan.types.size(), "declared type outside the type table");
  std::string path(plan::expect_plan_string(plan, plan.types[type].name));
  const plan::Value* v = &value;
  std::uint32_t t = type;
  while (true) {
    const plan::TypeRow& row = plan.types[t];
    if (row.kind == plan::TypeKind::Option && v->is_option()) {
      const plan::Value* held = v->option_value();
      if (!row.elem || !held) return path + ": it conforms";
      v = held;
      t = *row.elem;
      continue;
    }
    if (row.kind == plan::TypeKind::Record && v->is_record()) {
      auto fields = v->elements();
      std::uint32_t declared = row.fields.count;
      bool descended = false;
      for (std::uint32_t i = 0; i < declared && i < fields.size(); ++i) {
        const plan::FieldRow& f = plan.fields[row.fields.first + i];
        if (!conforms(plan, fields[i], f.ty)) {
          path += '.';
          path += plan::expect_plan_string(plan, f.name);
          v = &fields[i];
          t = f.ty;
          descended = true;
          break;
        }
      }
      if (descended) continue;
      if (fields.size() == declared) return path + ": it conforms";
      std::string reason = std::to_string(fields.size()) + " fields where the shape declares " + std::to_string(declared);
      if (fields.size() < declared) {
        reason += ", from `";
        reason += plan::expect_plan_string(plan, plan.fields[row.fields.first + fields.size()].name);
        reason += "` on";
      }
      return path + ": " + reason;
    }
    if (row.kind == plan::TypeKind::List && v->is_list()) {
      bool descended = false;
      if (row.elem) {
        auto items = v->elements();
        for (std::size_t i = 0; i < items.size(); ++i) {
          if (!conforms(plan, items[i], *row.elem)) {
            path += "[" + std::to_string(i) + "]";
            v = &items[i];
            t = *row.elem;
            descended = true;
            break;
          }
        }
      }
      if (descended) continue;
      return path + ": it conforms";
    }
    if (conforms(plan, *v, t)) return path + ": it conforms";
    return path + ": a " + std::string(type_kind_name(static_cast<std::uint8_t>(row.kind))) + " was declared, and " +
           describe_value_briefly(*v) + " answered";
  }
}

}  // namespace runner
