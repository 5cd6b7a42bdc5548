#include "platform/gtk/views.h"

#include <gtest/gtest.h>

#include <chrono>

namespace platform::gtk {
namespace {

class Views : public ::testing::Test {
 protected:
  void SetUp() override {
    // Without a display these tests cannot check anything: they fail.
    ASSERT_TRUE(init()) << "no display (the tests run under xvfb-run)";
  }
  void TearDown() override {
    if (window_) gtk_window_destroy(GTK_WINDOW(window_));
  }
  // Shows `content` in a window and runs the main loop until it is laid out.
  void show(GtkWidget* content, int width, int height) {
    window_ = gtk_window_new();
    gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
    gtk_window_set_child(GTK_WINDOW(window_), content);
    gtk_window_present(GTK_WINDOW(window_));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (gtk_widget_get_width(content) < width && std::chrono::steady_clock::now() < deadline)
      g_main_context_iteration(nullptr, TRUE);
    ASSERT_GE(gtk_widget_get_width(content), width) << "the window was never laid out";
  }
  GtkWidget* window_ = nullptr;
};

// A node view stand-in: a widget that can be picked.
GtkWidget* node_view() { return frame_container_new(); }

TEST_F(Views, PointerEventsPassThroughFlightContainers) {
  for (FlightKind kind : {FlightKind::slot, FlightKind::clip}) {
    SCOPED_TRACE(kind == FlightKind::slot ? "slot" : "clip");
    GtkWidget* root = frame_container_new();
    GtkWidget* underneath = node_view();
    GtkWidget* flight = flight_container_new(kind);
    GtkWidget* inside = node_view();
    place(root, underneath, 0, 0, 100, 100);
    place(root, flight, 0, 0, 100, 100);  // on top of the node view
    place(flight, inside, 10, 10, 50, 50);
    show(root, 200, 200);

    // Covered only by the flight container (and its content): the node view
    // underneath is the target.
    EXPECT_EQ(gtk_widget_pick(root, 50, 50, GTK_PICK_DEFAULT), underneath);
    EXPECT_EQ(gtk_widget_pick(root, 80, 80, GTK_PICK_DEFAULT), underneath);
    // Outside everything but the root.
    EXPECT_EQ(gtk_widget_pick(root, 150, 150, GTK_PICK_DEFAULT), root);
    gtk_window_destroy(GTK_WINDOW(window_));
    window_ = nullptr;
  }
}

TEST_F(Views, ChildrenArePlacedByFrameOriginDownwards) {
  GtkWidget* root = frame_container_new();
  GtkWidget* clip = flight_container_new(FlightKind::clip);
  GtkWidget* node = node_view();
  place(root, clip, 20, 30, 120, 120);
  place(clip, node, 0, 10, 40, 40);
  show(root, 200, 200);

  graphene_rect_t in_clip;
  ASSERT_TRUE(gtk_widget_compute_bounds(node, clip, &in_clip));
  EXPECT_EQ(in_clip.origin.x, 0);
  EXPECT_EQ(in_clip.origin.y, 10);  // 10 points below the clip's top edge
  graphene_rect_t in_root;
  ASSERT_TRUE(gtk_widget_compute_bounds(node, root, &in_root));
  EXPECT_EQ(in_root.origin.x, 20);
  EXPECT_EQ(in_root.origin.y, 40);
}

TEST_F(Views, FlightContainersAreKnownByClass) {
  GtkWidget* clip = g_object_ref_sink(flight_container_new(FlightKind::clip));
  GtkWidget* slot = g_object_ref_sink(flight_container_new(FlightKind::slot));
  GtkWidget* plain = g_object_ref_sink(frame_container_new());
  GtkWidget* label = g_object_ref_sink(gtk_label_new("x"));
  struct Case {
    GtkWidget* widget;
    bool clip, slot;
  };
  for (const Case& c : {Case{clip, true, false}, Case{slot, false, true}, Case{plain, false, false},
                        Case{label, false, false}, Case{nullptr, false, false}}) {
    EXPECT_EQ(is_flight_clip(c.widget), c.clip);
    EXPECT_EQ(is_flight_slot(c.widget), c.slot);
    EXPECT_EQ(is_flight_container(c.widget), c.clip || c.slot);
  }
  EXPECT_FALSE(gtk_widget_get_can_target(clip));
  EXPECT_TRUE(gtk_widget_get_can_target(plain));
  for (GtkWidget* w : {clip, slot, plain, label}) g_object_unref(w);
}

GdkTexture* texture(int width, int height) {
  GBytes* bytes = g_bytes_new_take(g_malloc0(static_cast<gsize>(width * height * 4)), static_cast<gsize>(width * height * 4));
  GdkTexture* t = gdk_memory_texture_new(width, height, GDK_MEMORY_R8G8B8A8, bytes, static_cast<gsize>(width * 4));
  g_bytes_unref(bytes);
  return t;
}

TEST_F(Views, GradientMaskKeepsWorkingAsACopy) {
  GdkTexture* contents = texture(8, 4);
  GdkPaintable* previous = gdk_paintable_new_empty(8, 4);
  const graphene_rect_t frame = GRAPHENE_RECT_INIT(0, 0, 80, 40);
  GdkPaintable* mask = gradient_mask_new(contents, frame, previous);
  // The mask holds what it was given.
  g_object_unref(contents);
  g_object_unref(previous);
  ASSERT_TRUE(is_gradient_mask(mask));
  EXPECT_FALSE(is_gradient_mask(previous));
  EXPECT_EQ(gdk_paintable_get_intrinsic_width(mask), 80);
  EXPECT_EQ(gdk_paintable_get_intrinsic_height(mask), 40);

  // The toolkit's copy during an animation is a mask of the same contents,
  // frame and previous mask.
  GdkPaintable* copy = gdk_paintable_get_current_image(mask);
  ASSERT_TRUE(is_gradient_mask(copy));
  EXPECT_NE(copy, mask);
  EXPECT_EQ(gradient_mask_contents(copy), gradient_mask_contents(mask));
  EXPECT_EQ(gradient_mask_previous(copy), previous);
  const graphene_rect_t copied = gradient_mask_frame(copy);
  EXPECT_TRUE(graphene_rect_equal(&copied, &frame));
  g_object_unref(mask);
  // The copy outlives the original and still draws its contents.
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(copy, GDK_SNAPSHOT(snapshot), 80, 40);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  ASSERT_NE(node, nullptr);
  graphene_rect_t drawn;
  gsk_render_node_get_bounds(node, &drawn);
  EXPECT_EQ(drawn.size.width, 80);
  EXPECT_EQ(drawn.size.height, 40);
  gsk_render_node_unref(node);
  g_object_unref(copy);
}

TEST_F(Views, BackingScale) {
  GtkWidget* loose = g_object_ref_sink(frame_container_new());
  EXPECT_EQ(backing_scale(loose), 2);  // in no window
  EXPECT_EQ(backing_scale(nullptr), 2);
  g_object_unref(loose);
  GtkWidget* root = frame_container_new();
  show(root, 50, 50);
  EXPECT_EQ(backing_scale(root), static_cast<double>(gtk_widget_get_scale_factor(window_)));
}

}  // namespace
}  // namespace platform::gtk
