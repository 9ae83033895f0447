#pragma once
// Bound classes act only on objects that one of their constructors made.
//
// pybind11 lets two kinds of object reach native code as `self` or as an argument
// without any constructor having run:
// - None, where a method was bound from a member-function pointer without argument
//   records: its `self` then converts to a null pointer;
// - an object made by `cls.__new__(cls)`, whose value pybind11 allocates on first use
//   and hands out unconstructed.
// The module entry applies both refusals below to every class its registration added,
// so a binding written later is covered without naming it anywhere.

#include <cstddef>
#include <cstring>
#include <unordered_set>

#include <pybind11/pybind11.h>

namespace tessik::bindings {

using RegisteredTypes = std::unordered_set<pybind11::detail::type_info*>;

// Every class known to the binding type registry at this moment.
inline RegisteredTypes registeredTypes() {
    RegisteredTypes types;
    for (const auto& entry : pybind11::detail::get_internals().registered_types_cpp) {
        types.insert(entry.second);
    }
    return types;
}

// Takes the place of the lazy allocation of an unconstructed value: the call raises
// TypeError instead of reading memory that no constructor wrote.
[[noreturn]] inline void* refuseUnconstructedValue(std::size_t) {
    throw pybind11::type_error(
        "this object was never constructed (its __init__ did not run), so it has no native value to use");
}

// A `self` record that refuses None, for every method overload bound without argument
// records (pybind11 adds the same record itself as soon as any argument is named).
inline void refuseNoneSelf(pybind11::handle callable) {
    const pybind11::handle function = pybind11::detail::get_function(callable);
    if (!function || !PyCFunction_Check(function.ptr())) {
        return;
    }
    const pybind11::handle owner = PyCFunction_GET_SELF(function.ptr());
    if (!owner || !pybind11::isinstance<pybind11::capsule>(owner)) {
        return;
    }
    const auto capsule = pybind11::reinterpret_borrow<pybind11::capsule>(owner);
    if (!pybind11::detail::is_function_record_capsule(capsule)) {
        return;
    }
    for (auto* record = capsule.get_pointer<pybind11::detail::function_record>(); record != nullptr;
         record = record->next) {
        if (record->is_method && !record->is_constructor && record->args.empty()) {
            // The record frees its argument names with the record.
            record->args.emplace_back(strdup("self"), nullptr, pybind11::handle(), /*convert=*/true, /*none=*/false);
        }
    }
}

// Applies both refusals to one registered class: its methods and property accessors.
inline void requireConstructedSelf(pybind11::detail::type_info& type) {
    type.operator_new = refuseUnconstructedValue;
    const auto members = pybind11::reinterpret_borrow<pybind11::dict>(type.type->tp_dict);
    for (const auto& member : members) {
        const pybind11::handle value = member.second;
        if (PyObject_TypeCheck(value.ptr(), &PyProperty_Type)) {
            refuseNoneSelf(value.attr("fget"));
            refuseNoneSelf(value.attr("fset"));
        } else {
            refuseNoneSelf(value);
        }
    }
}

// Applies the refusals to every class registered since `before` was taken.
inline void requireConstructedSelf(const RegisteredTypes& before) {
    for (auto* type : registeredTypes()) {
        if (!before.contains(type)) {
            requireConstructedSelf(*type);
        }
    }
}

}  // namespace tessik::bindings
