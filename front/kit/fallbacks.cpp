#include "front/kit/fallbacks.h"

#include <cmath>

#include "front/core/batch_reader.h"

namespace front::kit::fallbacks {
namespace {

using core::BatchValue;
using core::ValueMap;

std::optional<std::string> text_at(const std::vector<BatchValue>& v, std::size_t i) {
  if (i >= v.size() || !v[i].string()) return std::nullopt;
  return *v[i].string();
}

std::optional<std::uint32_t> view_of(const BatchValue& answer) {
  auto m = answer.object();
  if (!m) return std::nullopt;
  auto view = m->find("view");
  if (!view || !view->number()) return std::nullopt;
  double d = *view->number();
  if (!(d >= 0 && d < 4294967296.0)) return std::nullopt;
  return static_cast<std::uint32_t>(d);
}


}  // namespace

std::string no_file_input(std::string_view id) {
  return "picker: refused: no file input with id \"" + std::string(id) + "\"";
}

std::optional<std::uint32_t> answer_view(std::string_view answer_json) {
  try {
    core::BatchReader r({reinterpret_cast<const std::uint8_t*>(answer_json.data()), answer_json.size()});
    BatchValue v = r.read_value();
    r.expect_end();
    return view_of(v);
  } catch (const core::BatchReader::Invalid&) {
    return std::nullopt;
  }
}

ValueMap save_file_request(const std::vector<BatchValue>& v) {
  ValueMap m{{"command", BatchValue("saveFile")}, {"agent", BatchValue(false)}};
  auto t = [&](std::size_t i) { return text_at(v, i - 1); };  // values counted from 1
  if (v.size() == 3 || (v.size() == 5 && !t(4))) {
    if (t(1) && t(2) && t(3)) {
      m.set("id", BatchValue(*t(1)));
      m.set("from", BatchValue(*t(2)));
      m.set("suggestedName", BatchValue(*t(3)));
    }
  } else if (v.size() > 3) {
    if (!t(2) && t(1) && t(3) && t(4)) {
      m.set("id", BatchValue(*t(1)));
      m.set("text", BatchValue(*t(4)));
      m.set("suggestedName", BatchValue(*t(3)));
    }
  }
  if (v.size() == 5 && t(5)) m.set("startIn", BatchValue(*t(5)));
  return m;
}

ValueMap open_picker_request(std::string_view name, const std::vector<BatchValue>& v) {
  ValueMap m{{"command", BatchValue(name)}, {"agent", BatchValue(false)}};
  if (auto id = text_at(v, 0)) m.set("id", BatchValue(*id));
  if (name == "showDirectoryPicker") {
    if (auto s = text_at(v, 1)) m.set("startIn", BatchValue(*s));
    if (auto msg = text_at(v, 2)) m.set("apple.message", BatchValue(*msg));
  } else {
    if (v.size() > 1 && v[1].boolean()) m.set("multiple", BatchValue(*v[1].boolean()));
    if (auto s = text_at(v, 1)) m.set("suggestedName", BatchValue(*s));
    if (auto s = text_at(v, 2)) m.set("startIn", BatchValue(*s));
    if (auto msg = text_at(v, 3)) m.set("apple.message", BatchValue(*msg));
  }
  return m;
}

PickerOutcome picker_outcome(std::string_view name, const BatchValue& answer) {
  PickerOutcome out;
  auto view = view_of(answer);
  if (!view) return out;
  const ValueMap& m = *answer.object();
  if (!m.contains("refused")) {
    auto present = m.find("present");
    if (!present || !present->boolean() || !*present->boolean()) return out;
    out.log.push_back(std::string(name) + std::string(kNoDocumentPicker));
  }
  out.log.push_back(std::string(name) + ": cancel");
  out.cancel_view = view;
  return out;
}

std::string share_ack(std::uint64_t ticket, std::string_view id) {
  std::string out = "{\"op\":\"ack\",\"ticket\":" + std::to_string(ticket) + ",\"status\":501,\"message\":";
  core::append_json_string(out, kNoShareInbox);
  out += ",\"id\":";
  core::append_json_string(out, id);
  out += '}';
  return out;
}

}  // namespace front::kit::fallbacks
