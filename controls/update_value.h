// How a page or dialog writes its fields back into the settings it was
// given: the stored value takes the new one only when they differ, and the
// caller learns whether they did (strings are compared with case), so that
// a page that changed nothing reports nothing changed.
#pragma once

#include <type_traits>

#include "platform/cstring.h"

template <typename T>
bool UpdateValue(T* stored, const std::type_identity_t<T>& value) {
  if (*stored == value) return false;
  *stored = value;
  return true;
}

inline bool UpdateString(CString* stored, const CString& value) { return UpdateValue(stored, value); }
