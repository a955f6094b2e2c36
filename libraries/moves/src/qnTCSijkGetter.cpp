/*
 * Reads the origin and the axes i, j and k out of a coordinate system through its visitor
 * interface. Systems that do not supply at least i and j make it throw, so after a normal return
 * all four members are set.
 */
#include "moves/qnTCSijkGetter.h"

#include <misc/qnException.h>

namespace geoDef
{
namespace
{
[[noreturn]] void Fail(const wchar_t* text)
{
    throw misc::qnException(0, misc::qnstring(text));
}
} // namespace

template <typename T> void qnTCSijkGetter<T>::Visit(const qnTijkCoordSystem3d<T>& frame)
{
    origin = frame.GetOrigin();
    i = frame.GetI();
    j = frame.GetJ();
    k = frame.GetK();
}

template <typename T> void qnTCSijkGetter<T>::Visit(const qnTijCoordSystem3d<T>& frame)
{
    origin = frame.GetOrigin();
    i = frame.GetI();
    j = frame.GetJ();
    // The cross product completes a right-handed frame: i = (1,0,0) and j = (0,1,0) give k =
    // (0,0,1).
    k = i.Cross(j);
}

template <typename T> void qnTCSijkGetter<T>::Visit(const qnTiCoordSystem3d<T>&)
{
    Fail(L"Unable to get Helix coordinates from an qnTiCoordSystem3d");
}

template <typename T> void qnTCSijkGetter<T>::Visit(const qnTCoordSystem3d<T>&)
{
    Fail(L"Unable to get Helix coordinates from an qnTCoordSystem3d");
}

template <typename T> void qnTCSijkGetter<T>::Visit(const qnTAbstractCoordSystem3d<T>&)
{
    Fail(L"Unable to get coordinates from an abstract class");
}

template class qnTCSijkGetter<double>;
} // namespace geoDef
