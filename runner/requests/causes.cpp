#include "runner/requests/causes.h"

#include <array>
#include <cmath>

#include "base/debug_text.h"
#include "base/fault.h"
#include "runner/vm/json_text.h"

namespace runner {
namespace {

constexpr std::array<std::string_view, 5> kOriginNames{"Device", "Wake", "Tool", "Action", "App"};

void write_evidence(base::DebugWriter& w, const Evidence& e) {
  w.begin_struct("Evidence").field("kinds").u64(e.kinds).field("at_ms");
  if (!e.at_ms) {
    w.none();
  } else {
    std::string number;
    push_json_number_keep_sign(number, *e.at_ms);
    // A whole number shows as a float, with its ".0".
    if (std::isfinite(*e.at_ms) && number.find('.') == std::string::npos) number += ".0";
    w.some().raw(number).end_tuple();
  }
  w.end_struct();
}

}  // namespace

std::string_view cause_origin_name(CauseOrigin origin) { return kOriginNames.at(static_cast<std::size_t>(origin)); }

Cause hear(const Cause& cause, std::uint8_t kinds, double now_ms) {
  base::check((kinds & kForeignInputKinds) == 0, "input evidence of a kind that is never heard");
  if (!std::isfinite(now_ms)) base::internal_fault("heard at " + std::to_string(now_ms));
  base::check(!cause.input, "a cause heard input twice");
  base::check((cause.causes.bits & kBlockingCauses) == 0, "input heard for a cause that admits nothing");
  Cause out = cause;
  out.input = Evidence{kinds, now_ms};
  return out;
}

bool admits(const Cause& cause, std::uint8_t wanted_kinds, bool exclusive, double now_ms) {
  if (!cause.input || wanted_kinds == 0) return false;
  const Evidence& e = *cause.input;
  if (e.at_ms) {
    double since = now_ms - *e.at_ms;
    if (!(since >= 0 && since < kInputWindowMs)) return false;
  }
  if ((e.kinds & ~wanted_kinds) != 0) return false;
  if (exclusive && (e.kinds & 1) != 0) return false;
  return (cause.causes.bits & kBlockingCauses) == 0;
}

void write_debug(std::string& out, const Cause& cause, bool pretty) {
  base::DebugWriter w(out, pretty);
  w.begin_struct("Cause");
  w.field("origin").raw(cause_origin_name(cause.origin));
  w.field("id").u64(cause.id);
  w.field("causes").begin_tuple("Causes").u64(cause.causes.bits).end_tuple();
  w.field("call").boolean(cause.call);
  w.field("background_action").boolean(cause.background_action);
  w.field("owner").u64(cause.owner);
  w.field("data").boolean(cause.data);
  w.field("input");
  if (!cause.input) {
    w.none();
  } else {
    w.some();
    write_evidence(w, *cause.input);
    w.end_tuple();
  }
  w.field("independent").boolean(cause.independent);
  w.end_struct();
}

std::string debug_text(const Cause& cause, bool pretty) {
  std::string out;
  write_debug(out, cause, pretty);
  return out;
}

}  // namespace runner
