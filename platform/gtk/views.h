#pragma once
// The GTK layer's own view and paintable classes for the front end's kit:
//
// - flight containers (`FlightClip`, `FlightSlot`): the views in which a
//   flight product moves a node's picture between places. Children are
//   placed by their frame origin with y growing downwards, like node views;
//   the container and everything in it are never the target of a pointer
//   event, so events pass to the views underneath. The kit's ordering passes
//   recognise them by class.
// - the gradient image mask: a paintable carrying a rasterised gradient used
//   as a mask, with the mask it replaced as its own mask. The copy the
//   toolkit takes while animating (its current image) is the same mask.
//
// Everything that touches GTK needs `init()` to have succeeded first.

#include <optional>

#include <gtk/gtk.h>

namespace platform::gtk {

// Opens the default display once; false when there is none.
bool init();

enum class FlightKind { clip, slot };
GtkWidget* flight_container_new(FlightKind kind);
bool is_flight_clip(GtkWidget* widget);
bool is_flight_slot(GtkWidget* widget);
// Either container: the ordering passes treat it as a flight container
// rather than as a node view.
bool is_flight_container(GtkWidget* widget);

// A plain container that places its children by their frame origins, as a
// node view does (tests and hosts that have no node views of their own).
GtkWidget* frame_container_new();
// Adds `child` to a flight or frame container at (x, y) with a fixed size.
void place(GtkWidget* container, GtkWidget* child, double x, double y, int width, int height);

// The gradient image mask. `contents` is the gradient rendered for the node;
// `frame` is the node layer's bounds; `previous` (may be null) is the mask it
// replaces, kept as its own mask. The mask holds references to both.
GdkPaintable* gradient_mask_new(GdkTexture* contents, const graphene_rect_t& frame, GdkPaintable* previous);
bool is_gradient_mask(GdkPaintable* paintable);
GdkTexture* gradient_mask_contents(GdkPaintable* mask);
graphene_rect_t gradient_mask_frame(GdkPaintable* mask);
GdkPaintable* gradient_mask_previous(GdkPaintable* mask);

// The backing scale a gradient is rendered at for a view: its surface's
// scale when it is in a window, 2 when it is in none.
double backing_scale(GtkWidget* view);

}  // namespace platform::gtk
