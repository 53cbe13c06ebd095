// A value stored where it differs, answering whether it did: the setters of
// stored options go by the answer to mark their row for the next save, or to
// tell that nothing changed. The caller owns the field's thread.
#pragma once

namespace ovix::mp::util {

template <class T>
bool StoreIfChanged(T& field, T value) {
    if (field == value) return false;
    field = value;
    return true;
}

}  // namespace ovix::mp::util
