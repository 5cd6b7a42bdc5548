#include "front/testing/fake_host.h"

#include <condition_variable>
#include <cstring>

namespace front::testing {
namespace {

std::condition_variable& hold_signal() {
  static std::condition_variable cv;
  return cv;
}

struct CalcHandle {
  double px = 0;
  double pct = 0;
};

FakeHost& host() { return FakeHost::instance(); }

core::HostCalls table() {
  core::HostCalls t;
  t.create = [] { return host().create(); };
  t.destroy = [](core::RuntimeId id) { host().destroy(id); };
  t.input = [](core::RuntimeId id, std::uint32_t n) { return host().input(id, n); };
  t.reply = [](core::RuntimeId id) { return host().reply(id); };
  t.boot = [](core::RuntimeId id, const std::uint8_t* root, std::uint32_t root_length, float w, float h) {
    return host().answer_with_root("boot", id, {w, h}, 0, root, root_length);
  };
  t.boot_plan = [](core::RuntimeId id, std::uint32_t staged, const std::uint8_t* root, std::uint32_t root_length,
                   float w, float h) { return host().answer_with_root("boot_plan", id, {w, h}, staged, root, root_length); };
  t.prepare_plan = [](core::RuntimeId id, std::uint64_t token, std::uint32_t staged, const std::uint8_t* root,
                      std::uint32_t root_length, float w, float h) {
    return host().answer_with_root("prepare_plan", id, {static_cast<double>(token), w, h}, staged, root, root_length);
  };
  t.prepare_module = [](core::RuntimeId id, std::uint64_t token, std::uint32_t first, std::uint32_t module,
                        std::uint32_t third, std::uint8_t let_go, const std::uint8_t* root, std::uint32_t root_length,
                        float w, float h) {
    return host().answer_with_root("prepare_module", id,
                                   {static_cast<double>(token), static_cast<double>(first),
                                    static_cast<double>(module), static_cast<double>(third),
                                    static_cast<double>(let_go), w, h},
                                   first + module + third, root, root_length);
  };
  t.prepared_ready = [](core::RuntimeId id) { return host().answer("prepared_ready", id, {}, 0); };
  t.adopt_plan = [](core::RuntimeId id) { return host().answer("adopt_plan", id, {}, 0); };
  t.release_module = [](core::RuntimeId id) { host().answer("release_module", id, {}, 0); };
  t.discard_prepared = [](core::RuntimeId id) { host().answer("discard_prepared", id, {}, 0); };
  t.flush_styles = [](core::RuntimeId id) { return host().answer("flush_styles", id, {}, 0); };
  t.activate_data = [](core::RuntimeId id) { return host().answer("activate_data", id, {}, 0); };
  t.store_changed = [](core::RuntimeId id, std::uint8_t retry) {
    return host().answer("store_changed", id, {static_cast<double>(retry)}, 0);
  };
  t.advance = [](core::RuntimeId id, std::uint32_t mode, double time) {
    return host().answer("advance", id, {static_cast<double>(mode), time}, 0);
  };
  t.frame = [](core::RuntimeId id, double now) { return host().answer("frame", id, {now}, 0); };
  t.frame_admitted = [](core::RuntimeId id, double now, double wall) {
    return host().answer("frame_admitted", id, {now, wall}, 0);
  };
  t.frame_wall = [](core::RuntimeId id, double now, double wall) {
    return host().answer("frame_wall", id, {now, wall}, 0);
  };
  t.set_place = [](core::RuntimeId id, std::uint32_t staged) { return host().answer("set_place", id, {}, staged); };
  t.start_on_frame = [](core::RuntimeId id, std::uint8_t flag, double at) {
    return host().answer("start_on_frame", id, {static_cast<double>(flag), at}, 0);
  };
  t.set_time = [](core::RuntimeId id, double e, double o) { return host().answer("set_time", id, {e, o}, 0); };
  t.set_launch_place = [](core::RuntimeId id, std::uint32_t staged) {
    return host().answer("set_launch_place", id, {}, staged);
  };
  t.page_state = [](core::RuntimeId id, std::uint32_t state) {
    return host().answer("page_state", id, {static_cast<double>(state)}, 0);
  };
  t.set_display_scale = [](core::RuntimeId id, double scale) {
    return host().answer("set_display_scale", id, {scale}, 0);
  };
  t.set_insets = [](core::RuntimeId id, float top, float right, float bottom, float left) {
    return host().answer("set_insets", id, {top, right, bottom, left}, 0);
  };
  // Logged as the count, then the values.
  t.set_titlebar = [](core::RuntimeId id, const float* values, std::uint32_t count) {
    std::vector<double> numbers{static_cast<double>(count)};
    for (std::uint32_t i = 0; i < count; ++i) numbers.push_back(values[i]);
    return host().answer("set_titlebar", id, std::move(numbers), 0);
  };
  t.set_active = [](core::RuntimeId id, std::uint8_t dark) {
    return host().answer("set_active", id, {static_cast<double>(dark)}, 0);
  };
  t.set_color_scheme = [](core::RuntimeId id, std::uint32_t scheme, std::uint8_t dark) {
    return host().answer("set_color_scheme", id, {static_cast<double>(scheme), static_cast<double>(dark)}, 0);
  };
  t.text_revision = [](core::RuntimeId id, std::uint32_t index, std::uint32_t generation, std::uint64_t revision) {
    return host().answer("text_revision", id,
                         {static_cast<double>(index), static_cast<double>(generation), static_cast<double>(revision)},
                         0);
  };
  t.intrinsics = [](core::RuntimeId id, std::uint32_t staged) {
    return host().answer("intrinsics", id, {}, staged);
  };
  t.prefer_presented = [](core::RuntimeId id, std::uint8_t value) {
    return host().answer("prefer_presented", id, {static_cast<double>(value)}, 0);
  };
  t.view_change = [](core::RuntimeId id, std::uint32_t staged) {
    return host().answer("view_change", id, {}, staged);
  };
  t.press_state = [](core::RuntimeId id, std::uint32_t row) {
    host().answer("press_state", id, {static_cast<double>(row)}, 0);
    return host().press_state_answer;
  };
  t.set_time_base = [](core::RuntimeId id, double e, double o) { return host().answer("set_time_base", id, {e, o}, 0); };
  t.prefers_presented = [](core::RuntimeId id) {
    host().answer("prefers_presented", id, {}, 0);
    return std::uint32_t{1};
  };
  t.set_native_declarations = [](core::RuntimeId id, std::uint32_t staged) {
    return host().answer("set_native_declarations", id, {}, staged);
  };
  t.platform_query = [](core::RuntimeId id, std::uint32_t staged, std::uint8_t flag) {
    return host().answer("platform_query", id, {static_cast<double>(flag)}, staged);
  };
  t.module_send = [](core::RuntimeId id, std::uint32_t staged) {
    host().answer("module_send", id, {}, staged);
    return std::uint32_t{1};
  };
  t.wakes = [](core::RuntimeId id, std::uint32_t staged) { return host().answer("wakes", id, {}, staged); };
  t.mark_foreground = [](core::RuntimeId id) { host().answer("mark_foreground", id, {}, 0); };
  t.share_ack = [](core::RuntimeId id, std::uint32_t staged, double now) {
    return host().answer("share_ack", id, {now}, staged);
  };
  t.cold_share = [](core::RuntimeId id) { return host().answer("cold_share", id, {}, 0); };
  t.agent_tree = [](core::RuntimeId id, std::uint32_t staged) { return host().answer("agent_tree", id, {}, staged); };
  t.outstanding_work = [](core::RuntimeId id, std::uint32_t staged) {
    return host().answer("outstanding_work", id, {}, staged);
  };
  t.open_url = [](core::RuntimeId id, std::uint32_t staged) { return host().answer("open_url", id, {}, staged); };
  t.answer = [](core::RuntimeId id, std::uint32_t staged) { return host().answer("answer", id, {}, staged); };
  t.module_event = [](core::RuntimeId id, std::uint32_t staged) {
    return host().answer("module_event", id, {}, staged);
  };
  t.text_answer = [](core::RuntimeId id, const std::uint8_t* bytes, std::uint32_t count) {
    return host().answer_bytes("text_answer", id, bytes, count);
  };
  t.text_ready = [](core::RuntimeId id, const std::uint8_t* bytes, std::uint32_t count) {
    return host().answer_bytes("text_ready", id, bytes, count);
  };
  t.scrolled = [](core::RuntimeId id, std::uint32_t no_node, std::uint32_t node, double left, double top) {
    return host().answer("scrolled", id, {static_cast<double>(no_node), static_cast<double>(node), left, top}, 0);
  };
  t.timeline_scrolled = [](core::RuntimeId id, std::uint32_t no_node, std::uint32_t node, double left, double top) {
    return host().answer("timeline_scrolled", id,
                         {static_cast<double>(no_node), static_cast<double>(node), left, top}, 0);
  };
  t.hold_update = [](core::RuntimeId id, std::uint64_t token, double x, double y, double now, double at) {
    return host().answer("hold_update", id, {static_cast<double>(token), x, y, now, at}, 0);
  };
  t.hold_end = [](core::RuntimeId id, std::uint64_t token, std::uint32_t phase, double vx, double vy, double now,
                  double at) {
    return host().answer("hold_end", id, {static_cast<double>(token), static_cast<double>(phase), vx, vy, now, at}, 0);
  };
  t.hold_alive = [](core::RuntimeId id, std::uint64_t token) {
    host().answer("hold_alive", id, {static_cast<double>(token)}, 0);
    return std::uint32_t{1};
  };
  t.pan_sample = [](core::RuntimeId id, std::uint8_t reset, double x, double y, double time) {
    return host().answer("pan_sample", id, {static_cast<double>(reset), x, y, time}, 0);
  };
  t.pan_velocity = [](core::RuntimeId id, std::uint32_t axis, double time) {
    host().answer("pan_velocity", id, {static_cast<double>(axis), time}, 0);
    return axis == 0 ? 10.0 : -20.0;
  };
  t.host_back_to = [](core::RuntimeId id, std::uint64_t from, std::uint64_t to, double now) {
    return host().answer("host_back_to", id, {static_cast<double>(from), static_cast<double>(to), now}, 0);
  };
  t.host_root = [](core::RuntimeId id, std::uint32_t staged, double now) {
    return host().answer("host_root", id, {now}, staged);
  };
  t.host_go = [](core::RuntimeId id, std::uint32_t staged, double now) {
    return host().answer("host_go", id, {now}, staged);
  };
  t.pump = [](core::RuntimeId id, double now) { return host().answer("pump", id, {now}, 0); };
  t.fulfill_surface = [](core::RuntimeId id, std::uint64_t request, std::uint32_t kind, std::uint32_t staged,
                         double now) {
    return host().answer("fulfill_surface", id, {static_cast<double>(request), static_cast<double>(kind), now},
                         staged);
  };
  t.pump_has = [](core::RuntimeId id, std::uint64_t request) {
    host().answer("pump_has", id, {static_cast<double>(request)}, 0);
    return std::uint32_t{1};
  };
  t.call_async = [](core::RuntimeId id, std::uint32_t staged, core::HostCalls::AsyncCompletion completion,
                    void* context) {
    host().answer("call_async", id, {}, staged);
    static const char answer[] = R"({"ok":true})";
    completion(context, reinterpret_cast<const std::uint8_t*>(answer), sizeof answer - 1);
  };
  t.frame_presented = [](core::RuntimeId id) { return host().answer("frame_presented", id, {}, 0); };
  t.url_location = [](core::RuntimeId id, std::uint32_t staged) { return host().answer("url_location", id, {}, staged); };
  t.handler_location = [](core::RuntimeId id, std::uint32_t staged) {
    return host().answer("handler_location", id, {}, staged);
  };
  t.route_stack = [](core::RuntimeId id, std::uint64_t key) {
    return host().answer("route_stack", id, {static_cast<double>(key)}, 0);
  };
  t.route_query = [](core::RuntimeId id, std::uint64_t key) {
    return host().answer("route_query", id, {static_cast<double>(key)}, 0);
  };
  t.route_state = [](core::RuntimeId id) { return host().answer("route_state", id, {}, 0); };
  t.route_title = [](core::RuntimeId id) { return host().answer("route_title", id, {}, 0); };
  t.set_launch_location = [](core::RuntimeId id, std::uint32_t staged) {
    return host().answer("set_launch_location", id, {}, staged);
  };
  t.set_launch_window = [](core::RuntimeId id, std::uint32_t name_length, std::uint8_t rooted,
                           std::uint32_t json_length) {
    return host().answer("set_launch_window", id,
                         {static_cast<double>(name_length), static_cast<double>(rooted),
                          static_cast<double>(json_length)},
                         name_length + json_length);
  };
  t.set_layout_direction = [](core::RuntimeId id, std::uint8_t d) {
    return host().answer("set_layout_direction", id, {static_cast<double>(d)}, 0);
  };
  t.set_route_flag = [](core::RuntimeId id, std::uint8_t f) {
    return host().answer("set_route_flag", id, {static_cast<double>(f)}, 0);
  };
  t.set_top_layer = [](core::RuntimeId id, const std::uint32_t* nodes, const double* frames, const double*,
                       std::uint32_t count, std::uint32_t modal, std::uint32_t backdrop_node, const double* backdrop) {
    std::vector<double> numbers{static_cast<double>(count), static_cast<double>(modal),
                                static_cast<double>(backdrop_node), backdrop ? 1.0 : 0.0};
    for (std::uint32_t i = 0; i < count; ++i) {
      numbers.push_back(nodes[i]);
      for (int k = 0; k < 4; ++k) numbers.push_back(frames[4 * i + static_cast<std::uint32_t>(k)]);
    }
    host().note("set_top_layer", id, std::move(numbers));
    return std::uint32_t{0};
  };
  t.group_button = [](core::RuntimeId id, std::uint32_t node) {
    return host().answer("group_button", id, {static_cast<double>(node)}, 0);
  };
  t.select_options = [](core::RuntimeId id, std::uint32_t node) {
    return host().answer("select_options", id, {static_cast<double>(node)}, 0);
  };
  t.group_neighbours = [](core::RuntimeId id, std::uint32_t node) {
    return host().answer("group_neighbours", id, {static_cast<double>(node)}, 0);
  };
  t.find_node = [](core::RuntimeId id, std::uint32_t view, std::uint32_t retained, std::uint32_t results) {
    return host().answer("find_node", id,
                         {static_cast<double>(view), static_cast<double>(retained), static_cast<double>(results)}, 0);
  };
  t.blocks = [](core::RuntimeId id, std::uint32_t staged) { return host().answer("blocks", id, {}, staged); };
  t.segments = [](core::RuntimeId id, std::uint8_t folded, std::uint32_t rows, std::uint32_t columns,
                  std::uint32_t count) {
    return host().answer("segments", id,
                         {static_cast<double>(folded), static_cast<double>(rows), static_cast<double>(columns),
                          static_cast<double>(count)},
                         count * 32);
  };
  t.tick = [](core::RuntimeId id, double now) { return host().answer("tick", id, {now}, 0); };
  t.tick_frame = [](core::RuntimeId id, double now, double frame) {
    return host().answer("tick_frame", id, {now, frame}, 0);
  };
  t.event = [](core::RuntimeId id, std::uint32_t node, std::uint32_t kind, std::uint32_t staged, double now) {
    return host().answer("event", id, {static_cast<double>(node), static_cast<double>(kind), now}, staged);
  };
  t.set_preferences = [](core::RuntimeId id, std::uint32_t flags) {
    return host().answer("set_preferences", id, {static_cast<double>(flags)}, 0);
  };
  t.set_root_font_size = [](core::RuntimeId id, double size) {
    return host().answer("set_root_font_size", id, {size}, 0);
  };
  t.host_back = [](core::RuntimeId id, std::uint64_t target, double now) {
    return host().answer("host_back", id, {static_cast<double>(target), now}, 0);
  };
  t.host_forward = [](core::RuntimeId id, std::uint32_t value, double now) {
    return host().answer("host_forward", id, {static_cast<double>(value), now}, 0);
  };
  t.fire_native_timer = [](core::RuntimeId id, std::uint32_t index, std::uint64_t generation, double now) {
    return host().answer("fire_native_timer", id,
                         {static_cast<double>(index), static_cast<double>(generation), now}, 0);
  };
  t.timer_waits = [](core::RuntimeId id, std::uint32_t kinds, double cutoff, std::uint32_t mode) {
    return host().answer("timer_waits", id, {static_cast<double>(kinds), cutoff, static_cast<double>(mode)}, 0);
  };
  t.motion_props = [](core::RuntimeId id, std::uint32_t node, std::uint32_t property, double now) {
    return host().answer("motion_props", id, {static_cast<double>(node), static_cast<double>(property), now}, 0);
  };
  t.color_names = [](core::RuntimeId id) { return host().answer("color_names", id, {}, 0); };
  t.colors = [](core::RuntimeId id, std::uint32_t staged) { return host().answer("colors", id, {}, staged); };
  t.node_defaults = [](core::RuntimeId id, std::uint32_t node, std::uint32_t number, std::uint32_t staged) {
    return host().answer("node_defaults", id, {static_cast<double>(node), static_cast<double>(number)}, staged);
  };
  using Callback = core::HostCalls::Callback;
  t.set_text_engine = [](core::RuntimeId id, Callback measure, void* context) {
    host().installed.measure = measure;
    host().installed.measure_context = context;
    host().note("set_text_engine", id, {});
  };
  t.set_locale_callback = [](core::RuntimeId id, Callback callback) {
    host().installed.locale = callback;
    host().note("set_locale_callback", id, {});
  };
  t.set_line_bottoms_callback = [](core::RuntimeId id, Callback callback) {
    host().installed.line_bottoms = callback;
    host().note("set_line_bottoms_callback", id, {});
  };
  t.set_inline_box_callback = [](core::RuntimeId id, Callback callback) {
    host().installed.inline_box = callback;
    host().note("set_inline_box_callback", id, {});
  };
  t.set_text_callback_runs = [](core::RuntimeId id, Callback callback) {
    host().installed.runs = callback;
    host().note("set_text_callback_runs", id, {});
  };
  t.set_text_callback_lines = [](core::RuntimeId id, Callback callback) {
    host().installed.lines = callback;
    host().note("set_text_callback_lines", id, {});
  };
  t.set_text_context = [](core::RuntimeId id, Callback callback) {
    host().installed.text_context = callback;
    host().note("set_text_context", id, {});
  };
  t.set_batch_hook = [](core::RuntimeId id, Callback callback, void* context) {
    host().installed.batch_hook = callback;
    host().installed.batch_context = context;
    host().note("set_batch_hook", id, {});
  };
  t.set_log_sink = [](core::RuntimeId id, core::HostCalls::LogSink sink) {
    host().log_sink = sink;
    host().note("set_log_sink", id, {});
  };
  t.set_options = [](core::RuntimeId id, std::uint32_t flags) {
    return host().answer("set_options", id, {static_cast<double>(flags)}, 0);
  };
  t.host_log = [](core::RuntimeId id, std::uint32_t staged) { return host().answer("host_log", id, {}, staged); };
  t.module_state = [](core::RuntimeId id) { return host().answer("module_state", id, {}, 0); };
  t.calc_parse = [](const char* text, std::size_t length, const double* numbers, std::size_t count) {
    return host().calc_parse(text, length, numbers, count);
  };
  t.calc_resolve = [](void* h, double reference) { return host().calc_resolve(h, reference); };
  t.calc_free = [](void* h) { host().calc_free(h); };
  return t;
}

}  // namespace

FakeHost& FakeHost::instance() {
  static auto* h = new FakeHost;
  return *h;
}

FakeHost& FakeHost::install() {
  core::install_host_calls(table());
  instance().reset();
  return instance();
}

void FakeHost::reset() {
  std::lock_guard lock(mutex_);
  runtimes_.clear();
  scripted_.clear();
  calls_.clear();
  hold_ = false;
  next_ = 1;
  installed = {};
}

void FakeHost::script(std::string reply) { script(std::vector<std::uint8_t>(reply.begin(), reply.end())); }

void FakeHost::script(std::vector<std::uint8_t> reply) {
  std::lock_guard lock(mutex_);
  scripted_.push_back(std::move(reply));
}

std::vector<HostCall> FakeHost::calls() {
  std::lock_guard lock(mutex_);
  return calls_;
}

std::size_t FakeHost::call_count() {
  std::lock_guard lock(mutex_);
  return calls_.size();
}

std::size_t FakeHost::calls_off(std::thread::id owner) {
  std::lock_guard lock(mutex_);
  std::size_t n = 0;
  for (const auto& c : calls_) n += c.thread != owner;
  return n;
}

void FakeHost::hold_calls(bool hold) {
  {
    std::lock_guard lock(mutex_);
    hold_ = hold;
  }
  hold_signal().notify_all();
}

std::size_t FakeHost::live_calc_handles() {
  std::lock_guard lock(mutex_);
  return live_handles_;
}

FakeHost::Runtime* FakeHost::find(core::RuntimeId id) {
  for (auto& r : runtimes_)
    if (r.id == id) return &r;
  return nullptr;
}

core::RuntimeId FakeHost::create() {
  std::lock_guard lock(mutex_);
  runtimes_.push_back({next_, {}, {}});
  calls_.push_back({"create", next_, {}, {}, std::this_thread::get_id()});
  return next_++;
}

void FakeHost::destroy(core::RuntimeId id) {
  std::lock_guard lock(mutex_);
  calls_.push_back({"destroy", id, {}, {}, std::this_thread::get_id()});
  std::erase_if(runtimes_, [&](const Runtime& r) { return r.id == id; });
}

std::uint8_t* FakeHost::input(core::RuntimeId id, std::uint32_t n) {
  std::lock_guard lock(mutex_);
  Runtime* r = find(id);
  if (!r) return nullptr;
  r->input.assign(n, 0);
  return r->input.data();
}

const std::uint8_t* FakeHost::reply(core::RuntimeId id) {
  std::lock_guard lock(mutex_);
  Runtime* r = find(id);
  return r ? r->reply.data() : shared_reply_.data();
}

std::uint32_t FakeHost::answer(std::string entry, core::RuntimeId id, std::vector<double> numbers,
                               std::uint32_t staged) {
  std::unique_lock lock(mutex_);
  hold_signal().wait(lock, [&] { return !hold_; });
  Runtime* r = find(id);
  HostCall call{std::move(entry), id, std::move(numbers), {}, std::this_thread::get_id()};
  if (r) {
    std::size_t n = std::min<std::size_t>(staged, r->input.size());
    call.input.assign(r->input.begin(), r->input.begin() + static_cast<std::ptrdiff_t>(n));
  }
  calls_.push_back(std::move(call));
  std::vector<std::uint8_t> reply;
  if (!r) {
    static const std::string unknown = R"j({"ops":[],"error":"no such runtime (destroyed, or never created)"})j";
    reply.assign(unknown.begin(), unknown.end());
  } else if (!scripted_.empty()) {
    reply = std::move(scripted_.front());
    scripted_.pop_front();
  } else {
    static const std::string empty = R"({"ops":[]})";
    reply.assign(empty.begin(), empty.end());
  }
  auto size = static_cast<std::uint32_t>(reply.size());
  if (r) {
    r->reply = std::move(reply);
  } else {
    shared_reply_ = std::move(reply);
  }
  return size;
}

void FakeHost::note(std::string entry, core::RuntimeId id, std::vector<double> numbers) {
  std::lock_guard lock(mutex_);
  calls_.push_back({std::move(entry), id, std::move(numbers), {}, std::this_thread::get_id()});
}

std::uint32_t FakeHost::answer_with_root(std::string entry, core::RuntimeId id, std::vector<double> numbers,
                                        std::uint32_t staged, const std::uint8_t* root, std::uint32_t root_length) {
  {
    std::lock_guard lock(mutex_);
    last_root_ = root ? std::string(reinterpret_cast<const char*>(root), root_length) : std::string();
  }
  return answer(std::move(entry), id, std::move(numbers), staged);
}

std::string FakeHost::last_root() {
  std::lock_guard lock(mutex_);
  return last_root_;
}

std::uint32_t FakeHost::answer_bytes(std::string entry, core::RuntimeId id, const std::uint8_t* bytes,
                                    std::uint32_t count) {
  std::lock_guard lock(mutex_);
  HostCall call{std::move(entry), id, {}, std::vector<std::uint8_t>(bytes, bytes + count), std::this_thread::get_id()};
  calls_.push_back(std::move(call));
  return 0;
}

void* FakeHost::calc_parse(const char* text, std::size_t length, const double* numbers, std::size_t count) {
  if (!text || !numbers) return nullptr;
  std::string_view t(text, length);
  if (!t.starts_with("calc(")) return nullptr;
  auto* h = new CalcHandle{count > 0 ? numbers[0] : 0, count > 1 ? numbers[1] : 0};
  std::lock_guard lock(mutex_);
  ++live_handles_;
  return h;
}

double FakeHost::calc_resolve(void* handle, double reference) {
  if (!handle) return 0;
  auto* h = static_cast<CalcHandle*>(handle);
  return h->px + reference * h->pct / 100;
}

void FakeHost::calc_free(void* handle) {
  if (!handle) return;
  delete static_cast<CalcHandle*>(handle);
  std::lock_guard lock(mutex_);
  --live_handles_;
}

}  // namespace front::testing
