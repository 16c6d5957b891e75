#pragma once

#include <type_traits>
#include <typeinfo>

namespace Core {

// dynamic_cast with the object's own class tried first. A dynamic_cast to
// any other class than the object's own walks its bases and compares class
// names on the way; the casts on the request path mostly name the object's
// own class, where this costs one comparison.
template <class T, class S>
inline T* fastCast(S* object) {
    if (!object) return nullptr;
    if (typeid(*object) == typeid(T)) return static_cast<T*>(object);
    return dynamic_cast<T*>(object);
}

// `other` as a T, for a T comparing itself with it: most comparisons are of
// two objects of one class, which takes one comparison of classes.
template <class T, class S>
inline const T* castLike(const T* self, const S* other) {
    if (!other) return nullptr;
    if (typeid(*other) == typeid(*self)) return static_cast<const T*>(other);
    return dynamic_cast<const T*>(other);
}

// True when the object's own class is T itself, not one derived from it.
template <class T, class S>
inline bool isExactly(const S* object) {
    return object && typeid(*object) == typeid(T);
}

// The object as a T, for a final class T: its objects are all of T itself.
template <class T, class S>
inline T* finalCast(S* object) {
    static_assert(std::is_final<T>::value, "a class derived from T would be missed");
    return isExactly<T>(object) ? static_cast<T*>(object) : nullptr;
}

}  // namespace Core
