#include "platform/gtk/views.h"

#include <mutex>

// ---- Flight containers -----------------------------------------------------

struct OrvFlightClip {
  GtkWidget parent_instance;
};
struct OrvFlightClipClass {
  GtkWidgetClass parent_class;
};
struct OrvFlightSlot {
  GtkWidget parent_instance;
};
struct OrvFlightSlotClass {
  GtkWidgetClass parent_class;
};
struct OrvFrameContainer {
  GtkWidget parent_instance;
};
struct OrvFrameContainerClass {
  GtkWidgetClass parent_class;
};

G_DEFINE_TYPE(OrvFlightClip, orv_flight_clip, GTK_TYPE_WIDGET)
G_DEFINE_TYPE(OrvFlightSlot, orv_flight_slot, GTK_TYPE_WIDGET)
G_DEFINE_TYPE(OrvFrameContainer, orv_frame_container, GTK_TYPE_WIDGET)

namespace {

void dispose_children(GObject* object) {
  GtkWidget* widget = GTK_WIDGET(object);
  while (GtkWidget* child = gtk_widget_get_first_child(widget)) gtk_widget_unparent(child);
}

// Containers lay their children out by frame origin (y downwards).
void use_frame_layout(gpointer klass) {
  gtk_widget_class_set_layout_manager_type(GTK_WIDGET_CLASS(klass), GTK_TYPE_FIXED_LAYOUT);
}

}  // namespace

static void orv_flight_clip_dispose(GObject* object) {
  dispose_children(object);
  G_OBJECT_CLASS(orv_flight_clip_parent_class)->dispose(object);
}
static void orv_flight_clip_class_init(OrvFlightClipClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = orv_flight_clip_dispose;
  use_frame_layout(klass);
}
static void orv_flight_clip_init(OrvFlightClip* self) {
  // Never a pointer target, nor anything inside it.
  gtk_widget_set_can_target(GTK_WIDGET(self), FALSE);
}

static void orv_flight_slot_dispose(GObject* object) {
  dispose_children(object);
  G_OBJECT_CLASS(orv_flight_slot_parent_class)->dispose(object);
}
static void orv_flight_slot_class_init(OrvFlightSlotClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = orv_flight_slot_dispose;
  use_frame_layout(klass);
}
static void orv_flight_slot_init(OrvFlightSlot* self) { gtk_widget_set_can_target(GTK_WIDGET(self), FALSE); }

static void orv_frame_container_dispose(GObject* object) {
  dispose_children(object);
  G_OBJECT_CLASS(orv_frame_container_parent_class)->dispose(object);
}
static void orv_frame_container_class_init(OrvFrameContainerClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = orv_frame_container_dispose;
  use_frame_layout(klass);
}
static void orv_frame_container_init(OrvFrameContainer*) {}

// ---- Gradient image mask ---------------------------------------------------

struct OrvGradientMask {
  GObject parent_instance;
  GdkTexture* contents;
  graphene_rect_t frame;
  GdkPaintable* previous;
};
struct OrvGradientMaskClass {
  GObjectClass parent_class;
};

static void orv_gradient_mask_paintable_init(GdkPaintableInterface* iface);
G_DEFINE_TYPE_WITH_CODE(OrvGradientMask, orv_gradient_mask, G_TYPE_OBJECT,
                        G_IMPLEMENT_INTERFACE(GDK_TYPE_PAINTABLE, orv_gradient_mask_paintable_init))

static OrvGradientMask* as_mask(GdkPaintable* paintable) {
  return G_TYPE_CHECK_INSTANCE_TYPE(paintable, orv_gradient_mask_get_type())
             ? reinterpret_cast<OrvGradientMask*>(paintable)
             : nullptr;
}

static void orv_gradient_mask_snapshot(GdkPaintable* paintable, GdkSnapshot* snapshot, double width, double height) {
  OrvGradientMask* self = as_mask(paintable);
  if (!self || !self->contents) return;
  graphene_rect_t bounds = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
  gtk_snapshot_append_texture(GTK_SNAPSHOT(snapshot), self->contents, &bounds);
}

static GdkPaintable* orv_gradient_mask_current_image(GdkPaintable* paintable) {
  // The toolkit's copy during an animation: a mask of the same contents,
  // frame and previous mask, so it keeps working as a mask.
  OrvGradientMask* self = as_mask(paintable);
  return platform::gtk::gradient_mask_new(self->contents, self->frame, self->previous);
}

static int orv_gradient_mask_width(GdkPaintable* paintable) {
  return static_cast<int>(as_mask(paintable)->frame.size.width);
}
static int orv_gradient_mask_height(GdkPaintable* paintable) {
  return static_cast<int>(as_mask(paintable)->frame.size.height);
}

static void orv_gradient_mask_paintable_init(GdkPaintableInterface* iface) {
  iface->snapshot = orv_gradient_mask_snapshot;
  iface->get_current_image = orv_gradient_mask_current_image;
  iface->get_intrinsic_width = orv_gradient_mask_width;
  iface->get_intrinsic_height = orv_gradient_mask_height;
}

static void orv_gradient_mask_dispose(GObject* object) {
  OrvGradientMask* self = reinterpret_cast<OrvGradientMask*>(object);
  g_clear_object(&self->contents);
  g_clear_object(&self->previous);
  G_OBJECT_CLASS(orv_gradient_mask_parent_class)->dispose(object);
}
static void orv_gradient_mask_class_init(OrvGradientMaskClass* klass) {
  G_OBJECT_CLASS(klass)->dispose = orv_gradient_mask_dispose;
}
static void orv_gradient_mask_init(OrvGradientMask* self) {
  self->contents = nullptr;
  self->frame = GRAPHENE_RECT_INIT(0, 0, 0, 0);
  self->previous = nullptr;
}

namespace platform::gtk {

bool init() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] { ok = gtk_init_check(); });
  return ok;
}

GtkWidget* flight_container_new(FlightKind kind) {
  const GType type = kind == FlightKind::clip ? orv_flight_clip_get_type() : orv_flight_slot_get_type();
  return GTK_WIDGET(g_object_new(type, nullptr));
}

bool is_flight_clip(GtkWidget* widget) {
  return widget && G_TYPE_CHECK_INSTANCE_TYPE(widget, orv_flight_clip_get_type());
}
bool is_flight_slot(GtkWidget* widget) {
  return widget && G_TYPE_CHECK_INSTANCE_TYPE(widget, orv_flight_slot_get_type());
}
bool is_flight_container(GtkWidget* widget) { return is_flight_clip(widget) || is_flight_slot(widget); }

GtkWidget* frame_container_new() { return GTK_WIDGET(g_object_new(orv_frame_container_get_type(), nullptr)); }

void place(GtkWidget* container, GtkWidget* child, double x, double y, int width, int height) {
  gtk_widget_set_size_request(child, width, height);
  gtk_widget_set_parent(child, container);
  GtkLayoutManager* layout = gtk_widget_get_layout_manager(container);
  auto* fixed = GTK_FIXED_LAYOUT_CHILD(gtk_layout_manager_get_layout_child(layout, child));
  graphene_point_t origin = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
  GskTransform* transform = gsk_transform_translate(nullptr, &origin);
  gtk_fixed_layout_child_set_transform(fixed, transform);
  gsk_transform_unref(transform);
}

GdkPaintable* gradient_mask_new(GdkTexture* contents, const graphene_rect_t& frame, GdkPaintable* previous) {
  auto* self = reinterpret_cast<OrvGradientMask*>(g_object_new(orv_gradient_mask_get_type(), nullptr));
  self->contents = contents ? GDK_TEXTURE(g_object_ref(contents)) : nullptr;
  self->frame = frame;
  self->previous = previous ? GDK_PAINTABLE(g_object_ref(previous)) : nullptr;
  return GDK_PAINTABLE(self);
}

bool is_gradient_mask(GdkPaintable* paintable) { return paintable && as_mask(paintable) != nullptr; }
GdkTexture* gradient_mask_contents(GdkPaintable* mask) { return as_mask(mask)->contents; }
graphene_rect_t gradient_mask_frame(GdkPaintable* mask) { return as_mask(mask)->frame; }
GdkPaintable* gradient_mask_previous(GdkPaintable* mask) { return as_mask(mask)->previous; }

double backing_scale(GtkWidget* view) {
  if (!view || !gtk_widget_get_root(view)) return 2;
  return static_cast<double>(gtk_widget_get_scale_factor(view));
}

}  // namespace platform::gtk
