#pragma once
// Converts the `data` argument of Bimix.fit into a contiguous array of doubles.
// A one-dimensional, contiguous float64 numpy array is read where it lies, held by its
// buffer view for the call; a strided one is copied in one go, and the plain floats of a
// list or tuple are read directly; every other element, and every other sequence, takes
// pybind11's own conversion, so what is accepted and the TypeError for what is not stay
// the standard ones. Only numpy's own ndarray is read through its buffer: a subclass's
// elements may differ from its buffer (a masked array's masked ones), and other buffers
// are read element by element too.

#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

namespace tessik::bindings::bimix {

class FloatArray {
public:
    std::span<const double> values() const { return inPlace_.ptr ? view() : std::span<const double>(copy_); }

    std::vector<double>& copy() { return copy_; }
    // Reads the buffer in place; `info` keeps it from being released or resized meanwhile.
    void borrow(pybind11::buffer_info info) { inPlace_ = std::move(info); }

private:
    std::span<const double> view() const {
        return {static_cast<const double*>(inPlace_.ptr), static_cast<std::size_t>(inPlace_.shape[0])};
    }

    pybind11::buffer_info inPlace_;
    std::vector<double> copy_;
};

}  // namespace tessik::bindings::bimix

namespace pybind11::detail {

template <>
struct type_caster<tessik::bindings::bimix::FloatArray> {
    using Standard = make_caster<std::vector<double>>;

    PYBIND11_TYPE_CASTER(tessik::bindings::bimix::FloatArray, Standard::name);

    bool load(handle src, bool convert) {
        // Only sequences, as the standard conversion: a float64 buffer alone is not enough.
        if (!src || !PySequence_Check(src.ptr()) || PyUnicode_Check(src.ptr()) || PyBytes_Check(src.ptr())) {
            return false;
        }
        if (loadFloat64Buffer(src)) return true;
        if (PyList_CheckExact(src.ptr()) || PyTuple_CheckExact(src.ptr())) return loadItems(src, convert);
        Standard standard;
        if (!standard.load(src, convert)) return false;
        value.copy() = cast_op<std::vector<double>&&>(std::move(standard));
        return true;
    }

private:
    // Exactly numpy.ndarray, not a subclass; numpy is not imported for the question.
    static bool isPlainNdarray(handle src) {
        PyTypeObject* type = Py_TYPE(src.ptr());
        if (std::strcmp(type->tp_name, "numpy.ndarray") != 0) return false;
        const auto numpy = reinterpret_steal<object>(PyImport_GetModule(str("numpy").ptr()));
        if (!numpy) {
            PyErr_Clear();
            return false;
        }
        return reinterpret_cast<PyObject*>(type) == getattr(numpy, "ndarray", none()).ptr();
    }

    bool loadFloat64Buffer(handle src) {
        if (!isPlainNdarray(src)) return false;
        buffer_info info;
        try {
            info = reinterpret_borrow<buffer>(src).request();
        } catch (const error_already_set&) {
            return false;  // the sequence path decides
        }
        if (info.ndim != 1 || !info.item_type_is_equivalent_to<double>()) return false;
        const auto size = static_cast<std::size_t>(info.shape[0]);
        const auto stride = info.strides[0];
        // In place only where doubles lie one after the other, aligned as doubles.
        if (stride == static_cast<ssize_t>(sizeof(double)) &&
            reinterpret_cast<std::uintptr_t>(info.ptr) % alignof(double) == 0) {
            value.borrow(std::move(info));
            return true;
        }
        const auto* first = static_cast<const char*>(info.ptr);
        std::vector<double>& out = value.copy();
        out.resize(size);
        for (std::size_t i = 0; i < size; ++i) {
            std::memcpy(&out[i], first + static_cast<ssize_t>(i) * stride, sizeof(double));
        }
        return true;
    }

    // The size is read again on every step and a converted item is held while its
    // conversion runs, since a __float__ of an item may change the list.
    bool loadItems(handle sequence, bool convert) {
        const bool isList = PyList_CheckExact(sequence.ptr());
        auto size = [&] { return isList ? PyList_GET_SIZE(sequence.ptr()) : PyTuple_GET_SIZE(sequence.ptr()); };
        std::vector<double>& out = value.copy();
        out.clear();
        out.reserve(static_cast<std::size_t>(size()));
        for (ssize_t i = 0; i < size(); ++i) {
            PyObject* item = isList ? PyList_GET_ITEM(sequence.ptr(), i) : PyTuple_GET_ITEM(sequence.ptr(), i);
            if (PyFloat_CheckExact(item)) {
                out.push_back(PyFloat_AS_DOUBLE(item));
                continue;
            }
            make_caster<double> element;
            if (!element.load(reinterpret_borrow<object>(item), convert)) return false;
            out.push_back(cast_op<double>(element));
        }
        return true;
    }
};

}  // namespace pybind11::detail
