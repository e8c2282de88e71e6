#include "python/raster_type.hpp"

#include <array>
#include <bit>

#include "python/instance.hpp"
#include "python/process_type.hpp"
#include "python/types.hpp"

namespace vorlia::python {

namespace {

// The page never changes once made, so views need no borrow: each holds a
// reference to the object, which keeps the pixels.
struct RasterState {
  RasterPixels pixels;
  // What every view's shape and strides point at.
  std::array<Py_ssize_t, 3> shape{};
  std::array<Py_ssize_t, 3> strides{};
};

using RasterObject = Instance<RasterState>;

template <int RasterPixels::* field>
PyObject* raster_int(PyObject* self, void*) {
  return guarded([&] { return check(PyLong_FromLong(instance_of<RasterState>(self)->value.pixels.*field)); });
}

// The pixels' layout, in the names a caller passes on to its own image type.
PyObject* raster_color_type(PyObject*, void*) {
  return guarded([] {
    return check(PyUnicode_FromString(std::endian::native == std::endian::little ? "bgra_8888" : "argb_8888"));
  });
}

PyObject* raster_alpha_type(PyObject*, void*) {
  return guarded([] { return check(PyUnicode_FromString("opaque")); });
}

PyGetSetDef raster_getset[] = {
    {"width", raster_int<&RasterPixels::width>, nullptr, "Pixels in a row.", nullptr},
    {"height", raster_int<&RasterPixels::height>, nullptr, "Rows.", nullptr},
    {"row_bytes", raster_int<&RasterPixels::stride>, nullptr, "Bytes from one row to the next: width * 4.", nullptr},
    {"color_type", raster_color_type, nullptr,
     "The bytes of a pixel in memory: 'bgra_8888' (blue, green, red, alpha; 'argb_8888' on a big-endian machine).",
     nullptr},
    {"alpha_type", raster_alpha_type, nullptr,
     "'opaque': every alpha byte is 255, so the pixels read the same premultiplied or not.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// Read-only views of the pixels themselves: height x width x 4 bytes, or the
// rows end to end for a caller that asks for no shape (bytes()). The rows have
// no gap between them, so every contiguous view but Fortran's is served.
int raster_getbuffer(PyObject* self, Py_buffer* view, int flags) {
  view->obj = nullptr;
  if ((flags & PyBUF_WRITABLE) == PyBUF_WRITABLE) {
    PyErr_SetString(PyExc_BufferError, "Raster pixels are read-only");
    return -1;
  }
  if ((flags & PyBUF_F_CONTIGUOUS) == PyBUF_F_CONTIGUOUS) {
    PyErr_SetString(PyExc_BufferError, "Raster pixels are in rows (C order)");
    return -1;
  }
  RasterState& state = instance_of<RasterState>(self)->value;
  const bool shaped = (flags & PyBUF_ND) == PyBUF_ND;
  view->buf = state.pixels.data.get();
  view->obj = Py_NewRef(self);
  view->len = Py_ssize_t(state.pixels.stride) * Py_ssize_t(state.pixels.height);
  view->readonly = 1;
  view->itemsize = 1;
  view->format = (flags & PyBUF_FORMAT) == PyBUF_FORMAT ? const_cast<char*>("B") : nullptr;
  view->ndim = shaped ? 3 : 1;
  view->shape = shaped ? state.shape.data() : nullptr;
  view->strides = (flags & PyBUF_STRIDES) == PyBUF_STRIDES ? state.strides.data() : nullptr;
  view->suboffsets = nullptr;
  view->internal = nullptr;
  return 0;
}

PyType_Slot raster_slots[] = {
    {Py_tp_doc,
     const_cast<char*>("A drawing's page as pixels, unencoded, from Drawing.raster().\n\n"
                       "The buffer protocol hands out the pixels themselves, read-only and without a copy: "
                       "memoryview(raster) and numpy.asarray(raster) have shape (height, width, 4) of unsigned bytes "
                       "and strides (row_bytes, 4, 1); bytes(raster) gives the rows, top first. A pixel is 4 bytes "
                       "as color_type names them, blue, green, red, alpha on a little-endian machine, and every "
                       "alpha is 255.")},
    {Py_tp_dealloc, reinterpret_cast<void*>(destroy_instance<RasterState>)},
    {Py_tp_getset, raster_getset},
    {Py_bf_getbuffer, reinterpret_cast<void*>(raster_getbuffer)},
    {0, nullptr},
};

PyType_Spec raster_spec = instance_spec<RasterState>("builtins.Raster", raster_slots,
                                                     Py_TPFLAGS_DISALLOW_INSTANTIATION);
ProcessType raster_process_type(&raster_spec);

}  // namespace

PyTypeObject* raster_type() noexcept { return raster_process_type.get(); }

PyObject* raster_object(RasterPixels pixels) {
  RasterState state{std::move(pixels), {}, {}};
  state.shape = {state.pixels.height, state.pixels.width, 4};
  state.strides = {state.pixels.stride, 4, 1};
  return new_instance(require(raster_type()), std::move(state));
}

}  // namespace vorlia::python
