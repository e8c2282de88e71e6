/*
 * RAII holders for C objects from GLib, librsvg and cairo: GObjectRef unrefs one GObject,
 * GErrorRef frees a GError filled through out(), and CairoSurface and CairoContext are unique_ptrs
 * with destroy deleters. Each releases only a non-null pointer it holds, and none of them can be
 * copied.
 */
#pragma once

#include <cairo.h>
#include <glib-object.h>

#include <memory>
#include <utility>

namespace vorlia {

// An owned GObject reference, released with g_object_unref.
template <class T>
class GObjectRef {
 public:
  explicit GObjectRef(T* object) noexcept : object_(object) {}
  // Moving leaves the source null so only the new holder unrefs; assignment is deleted, so a
  // holder never changes its object.
  GObjectRef(GObjectRef&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  GObjectRef& operator=(GObjectRef&&) = delete;
  ~GObjectRef() {
    if (object_ != nullptr) g_object_unref(object_);
  }
  T* get() const noexcept { return object_; }
  explicit operator bool() const noexcept { return object_ != nullptr; }

 private:
  T* object_;
};

// A GError out-parameter that frees what it receives.
class GErrorRef {
 public:
  GErrorRef() = default;
  GErrorRef(const GErrorRef&) = delete;
  GErrorRef& operator=(const GErrorRef&) = delete;
  ~GErrorRef() {
    if (error_ != nullptr) g_error_free(error_);
  }
  GError** out() noexcept { return &error_; }
  const char* message() const noexcept { return error_ != nullptr ? error_->message : "unknown error"; }

 private:
  GError* error_ = nullptr;
};

struct CairoSurfaceRelease {
  void operator()(cairo_surface_t* surface) const noexcept { cairo_surface_destroy(surface); }
};
struct CairoContextRelease {
  void operator()(cairo_t* context) const noexcept { cairo_destroy(context); }
};
using CairoSurface = std::unique_ptr<cairo_surface_t, CairoSurfaceRelease>;
using CairoContext = std::unique_ptr<cairo_t, CairoContextRelease>;

}  // namespace vorlia
