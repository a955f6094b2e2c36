/*
 * Bars plain copying of collision objects: Copy throws whatever it is given and points the caller
 * to Clone.
 */
#include "collobjects/objects/qnCollObject.h"

#include <misc/qnException.h>

namespace collision
{
template <typename T> qnCollObject<T>::~qnCollObject() = default;

template <typename T> void qnCollObject<T>::Copy(const qnCollObject&)
{
    throw misc::qnException(0, misc::qnstring(L"Please use instead Clone function"));
}

template class qnCollObject<double>;
} // namespace collision
