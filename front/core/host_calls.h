#pragma once
// The runtime's host call interface as the front end sees it: one table of
// C entry points. The runtime's own library fills it at start-up; tests fill
// it from the fake host library (front/testing). Every entry that takes a
// runtime identifier runs one step of that runtime on the calling thread,
// which is always the owner thread; its reply stays in the runtime's reply
// buffer (read through `reply`) until the next call on that runtime.
//
// The table is written once, before the first runtime call, and only read
// afterwards.

#include <cstddef>
#include <cstdint>

namespace front::core {

using RuntimeId = std::uint32_t;

struct HostCalls {
  // Runtimes and their buffers.
  RuntimeId (*create)() = nullptr;
  void (*destroy)(RuntimeId) = nullptr;
  std::uint8_t* (*input)(RuntimeId, std::uint32_t n) = nullptr;
  const std::uint8_t* (*reply)(RuntimeId) = nullptr;

  // Batch-returning entries (each returns the reply's length).
  // Boots and plans: the asset root's path (none: null and 0), sizes as floats.
  std::uint32_t (*boot)(RuntimeId, const std::uint8_t* root, std::uint32_t root_length, float width,
                        float height) = nullptr;
  std::uint32_t (*boot_plan)(RuntimeId, std::uint32_t staged, const std::uint8_t* root, std::uint32_t root_length,
                             float width, float height) = nullptr;
  std::uint32_t (*prepare_plan)(RuntimeId, std::uint64_t token, std::uint32_t staged, const std::uint8_t* root,
                                std::uint32_t root_length, float width, float height) = nullptr;
  std::uint32_t (*prepare_module)(RuntimeId, std::uint64_t token, std::uint32_t first, std::uint32_t module,
                                  std::uint32_t third, std::uint8_t let_go, const std::uint8_t* root,
                                  std::uint32_t root_length, float width, float height) = nullptr;
  std::uint32_t (*prepared_ready)(RuntimeId) = nullptr;
  std::uint32_t (*adopt_plan)(RuntimeId) = nullptr;
  void (*release_module)(RuntimeId) = nullptr;
  void (*discard_prepared)(RuntimeId) = nullptr;
  std::uint32_t (*flush_styles)(RuntimeId) = nullptr;
  std::uint32_t (*activate_data)(RuntimeId) = nullptr;
  std::uint32_t (*store_changed)(RuntimeId, std::uint8_t retry_only) = nullptr;
  std::uint32_t (*evaluates_from_draw)(RuntimeId) = nullptr;
  std::uint32_t (*advance)(RuntimeId, std::uint32_t mode, double time) = nullptr;
  std::uint32_t (*frame)(RuntimeId, double now) = nullptr;
  std::uint32_t (*frame_admitted)(RuntimeId, double now, double wall) = nullptr;
  std::uint32_t (*frame_wall)(RuntimeId, double now, double wall) = nullptr;
  std::uint32_t (*set_place)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*intrinsics)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*prefer_presented)(RuntimeId, std::uint8_t value) = nullptr;
  std::uint32_t (*view_change)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*press_state)(RuntimeId, std::uint32_t row) = nullptr;
  std::uint32_t (*tick)(RuntimeId, double now) = nullptr;
  std::uint32_t (*tick_frame)(RuntimeId, double now, double frame) = nullptr;
  std::uint32_t (*event)(RuntimeId, std::uint32_t node, std::uint32_t kind,
                         std::uint32_t staged, double now) = nullptr;
  std::uint32_t (*set_preferences)(RuntimeId, std::uint32_t flags) = nullptr;
  std::uint32_t (*start_on_frame)(RuntimeId, std::uint8_t flag, double at) = nullptr;
  std::uint32_t (*set_time)(RuntimeId, double epoch_at_zero, double utc_offset) = nullptr;
  // 0 when there is nothing to report.
  std::uint32_t (*set_launch_place)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*page_state)(RuntimeId, std::uint32_t state) = nullptr;
  std::uint32_t (*set_display_scale)(RuntimeId, double scale) = nullptr;
  std::uint32_t (*set_insets)(RuntimeId, float top, float right, float bottom, float left) = nullptr;
  std::uint32_t (*set_titlebar)(RuntimeId, const float* values, std::uint32_t count) = nullptr;
  std::uint32_t (*set_active)(RuntimeId, std::uint8_t dark) = nullptr;
  std::uint32_t (*set_color_scheme)(RuntimeId, std::uint32_t scheme, std::uint8_t dark) = nullptr;
  std::uint32_t (*text_revision)(RuntimeId, std::uint32_t index, std::uint32_t generation,
                                 std::uint64_t revision) = nullptr;
  std::uint32_t (*set_root_font_size)(RuntimeId, double size) = nullptr;
  std::uint32_t (*host_back)(RuntimeId, std::uint64_t id, double now) = nullptr;
  std::uint32_t (*host_forward)(RuntimeId, std::uint32_t value, double now) = nullptr;
  std::uint32_t (*host_back_to)(RuntimeId, std::uint64_t from, std::uint64_t to, double now) = nullptr;
  std::uint32_t (*host_root)(RuntimeId, std::uint32_t staged, double now) = nullptr;
  std::uint32_t (*host_go)(RuntimeId, std::uint32_t staged, double now) = nullptr;
  std::uint32_t (*fire_native_timer)(RuntimeId, std::uint32_t index, std::uint64_t generation,
                                     double now) = nullptr;
  std::uint32_t (*timer_waits)(RuntimeId, std::uint32_t kinds, double cutoff,
                               std::uint32_t mode) = nullptr;

  // Entries that answer without a batch.
  // Installs the callback that receives every log line (level, bytes, count).
  using LogSink = void (*)(std::uint32_t level, const std::uint8_t* bytes, std::uint32_t count);
  void (*set_log_sink)(RuntimeId, LogSink sink) = nullptr;
  std::uint32_t (*set_options)(RuntimeId, std::uint32_t flags) = nullptr;
  std::uint32_t (*host_log)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*module_state)(RuntimeId) = nullptr;

  // Direct calls.
  std::uint32_t (*set_time_base)(RuntimeId, double epoch_at_zero, double utc_offset) = nullptr;
  std::uint32_t (*prefers_presented)(RuntimeId) = nullptr;
  std::uint32_t (*set_native_declarations)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*platform_query)(RuntimeId, std::uint32_t staged, std::uint8_t flag) = nullptr;
  std::uint32_t (*module_send)(RuntimeId, std::uint32_t staged) = nullptr;
  // A request to the application's data object, answered later through the
  // completion (context, UTF-8 JSON bytes, their count).
  using AsyncCompletion = void (*)(void* context, const std::uint8_t* bytes, std::uint32_t count);
  void (*call_async)(RuntimeId, std::uint32_t staged, AsyncCompletion completion, void* context) = nullptr;
  std::uint32_t (*frame_presented)(RuntimeId) = nullptr;
  // Router questions and launch facts.
  std::uint32_t (*url_location)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*handler_location)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*route_stack)(RuntimeId, std::uint64_t key) = nullptr;
  std::uint32_t (*route_query)(RuntimeId, std::uint64_t key) = nullptr;
  std::uint32_t (*route_state)(RuntimeId) = nullptr;
  std::uint32_t (*route_title)(RuntimeId) = nullptr;
  std::uint32_t (*set_launch_location)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*set_launch_window)(RuntimeId, std::uint32_t name_length, std::uint8_t rooted,
                                     std::uint32_t json_length) = nullptr;
  std::uint32_t (*set_layout_direction)(RuntimeId, std::uint8_t direction) = nullptr;
  std::uint32_t (*set_route_flag)(RuntimeId, std::uint8_t flag) = nullptr;
  // The top layer's frames before a main-thread call: node ids, frames and
  // clips (4 floats each; NaN, 0, 0, 0 for no clip), the modal index
  // (0xFFFFFFFF: none), the backdrop's node (0: none) and its frame and clip.
  std::uint32_t (*set_top_layer)(RuntimeId, const std::uint32_t* nodes, const double* frames, const double* clips,
                                 std::uint32_t count, std::uint32_t modal, std::uint32_t backdrop_node,
                                 const double* backdrop) = nullptr;
  // Control facts and split list reads (JSON replies).
  std::uint32_t (*group_button)(RuntimeId, std::uint32_t node) = nullptr;
  std::uint32_t (*select_options)(RuntimeId, std::uint32_t node) = nullptr;
  std::uint32_t (*group_neighbours)(RuntimeId, std::uint32_t node) = nullptr;
  std::uint32_t (*find_node)(RuntimeId, std::uint32_t view, std::uint32_t retained, std::uint32_t results) = nullptr;
  // Motion holds, colour names and colour records, arrow-key roles.
  std::uint32_t (*motion_props)(RuntimeId, std::uint32_t node, std::uint32_t property, double now) = nullptr;
  std::uint32_t (*color_names)(RuntimeId) = nullptr;
  std::uint32_t (*colors)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*node_defaults)(RuntimeId, std::uint32_t node, std::uint32_t number, std::uint32_t staged) = nullptr;
  // Kit messages: block records (24 bytes each) and the segment grid.
  std::uint32_t (*blocks)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*segments)(RuntimeId, std::uint8_t folded, std::uint32_t rows, std::uint32_t columns,
                            std::uint32_t count) = nullptr;
  // Pumping finished work and surface outcomes.
  std::uint32_t (*pump)(RuntimeId, double now) = nullptr;
  std::uint32_t (*fulfill_surface)(RuntimeId, std::uint64_t request, std::uint32_t kind, std::uint32_t staged,
                                   double now) = nullptr;
  std::uint32_t (*pump_has)(RuntimeId, std::uint64_t request) = nullptr;
  // Holds and pans.
  std::uint32_t (*hold_update)(RuntimeId, std::uint64_t token, double x, double y, double now, double at) = nullptr;
  std::uint32_t (*hold_end)(RuntimeId, std::uint64_t token, std::uint32_t phase, double vx, double vy, double now,
                            double at) = nullptr;
  std::uint32_t (*hold_alive)(RuntimeId, std::uint64_t token) = nullptr;
  std::uint32_t (*pan_sample)(RuntimeId, std::uint8_t reset, double x, double y, double t) = nullptr;
  double (*pan_velocity)(RuntimeId, std::uint32_t axis, double t) = nullptr;
  // Scroll positions: a no-node flag, then the node (0 when none).
  std::uint32_t (*scrolled)(RuntimeId, std::uint32_t no_node, std::uint32_t node, double left, double top) = nullptr;
  std::uint32_t (*timeline_scrolled)(RuntimeId, std::uint32_t no_node, std::uint32_t node, double left,
                                     double top) = nullptr;
  // Text answers and the host-command channel.
  std::uint32_t (*agent_tree)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*outstanding_work)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*open_url)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*answer)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*module_event)(RuntimeId, std::uint32_t staged) = nullptr;
  std::uint32_t (*text_answer)(RuntimeId, const std::uint8_t* bytes, std::uint32_t count) = nullptr;
  std::uint32_t (*text_ready)(RuntimeId, const std::uint8_t* bytes, std::uint32_t count) = nullptr;
  // The entries behind the replaceable core exports.
  std::uint32_t (*wakes)(RuntimeId, std::uint32_t staged) = nullptr;
  void (*mark_foreground)(RuntimeId) = nullptr;
  std::uint32_t (*share_ack)(RuntimeId, std::uint32_t staged, double now) = nullptr;
  std::uint32_t (*cold_share)(RuntimeId) = nullptr;

  // Callbacks the runtime stores and calls later on the owner thread. Each is
  // handed over as a generic function pointer; the runtime casts it back to
  // the callback's own signature (the text engine's measurement, date-text,
  // line-bottoms, inline-box,   // paragraph and shaping callbacks, the symbol measure, the font-face
  // declarations hook). Nothing is read back.
  using Callback = void (*)();
  void (*set_text_engine)(RuntimeId, Callback measure, void* context) = nullptr;
  void (*set_locale_callback)(RuntimeId, Callback callback) = nullptr;
  void (*set_line_bottoms_callback)(RuntimeId, Callback callback) = nullptr;
  void (*set_inline_box_callback)(RuntimeId, Callback callback) = nullptr;
  void (*set_text_callback_runs)(RuntimeId, Callback callback) = nullptr;
  void (*set_text_callback_lines)(RuntimeId, Callback callback) = nullptr;
  void (*set_text_context)(RuntimeId, Callback callback) = nullptr;
  void (*set_batch_hook)(RuntimeId, Callback callback, void* context) = nullptr;

  // Calculated lengths: no runtime identifier, callable from any thread.
  void* (*calc_parse)(const char* text, std::size_t length, const double* numbers,
                      std::size_t count) = nullptr;
  double (*calc_resolve)(void* handle, double reference) = nullptr;
  void (*calc_free)(void* handle) = nullptr;
};

// The installed table; every entry is null until something is installed.
const HostCalls& host_calls();
// Installs the table (start-up only, before any runtime call).
void install_host_calls(const HostCalls& calls);

}  // namespace front::core
