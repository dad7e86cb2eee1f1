// Flags and counters shared by the request handlers, the packet routine and the poll worker.
// Each is written by one side and read by another without a lock; these accesses make that
// well defined: a store publishes everything written before it (the still in stillBuffer before
// its captured flag), a load sees it.
#pragma once

template <typename T>
inline T SharedLoad(const T& field) {
  return __atomic_load_n(&field, __ATOMIC_ACQUIRE);
}

template <typename T, typename V>
inline void SharedStore(T& field, V value) {
  __atomic_store_n(&field, static_cast<T>(value), __ATOMIC_RELEASE);
}

// For the two flags by which two sides keep each other away (each raises its own, then looks at
// the other's): in one order for both sides, so that at least one sees the other's flag.
template <typename T, typename V>
inline void SharedRaise(T& field, V value) {
  __atomic_store_n(&field, static_cast<T>(value), __ATOMIC_SEQ_CST);
}

template <typename T>
inline T SharedLook(const T& field) {
  return __atomic_load_n(&field, __ATOMIC_SEQ_CST);
}

// For a counter more than one side adds to; returns the new count.
template <typename T>
inline T SharedIncrement(T& field) {
  return __atomic_add_fetch(&field, static_cast<T>(1), __ATOMIC_ACQ_REL);
}
