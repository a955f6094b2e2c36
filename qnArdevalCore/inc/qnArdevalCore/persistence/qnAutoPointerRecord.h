#pragma once
// The archive record of misc::qnAutoPointer (class version 1): the object
// pointer, then, for a non-null object, the pointer to its count block. The
// block is tracked, so auto pointers sharing it write it once and load back
// sharing one block; its own record (version 0) is empty, and saving never
// touches it (another thread may copy or release the auto pointer meanwhile).
//
// Loading checks what a damaged file could make of it: an object without
// block is refused ("null data deserialized for non null autopointer"), as
// is one object with two blocks or one block with two objects; version 0
// records of one object share one block. Objects may refuse themselves
// before adoption through qnAutoPointerObjectCheck. A refused object is not
// deleted here (it may be one whose record is still being read further up):
// the input archive deletes every object no auto pointer has taken once the
// outermost load fails. load_construct_data bodies run through
// qnConstructLoaded, so that the archive frees the memory of an object whose
// constructor refused the stored arguments.
#include <misc/qnAutoPointer.h>
#include <moves/qnBoostArchives.h>
#include <misc/qnException.h>

#include <boost/serialization/split_free.hpp>
#include <boost/serialization/tracking.hpp>
#include <boost/serialization/version.hpp>

#include <map>
#include <type_traits>

namespace Ardeval
{
// Defined by the registry's translation unit: every unit that includes the
// records refers to it, so the static library's registry is always linked.
bool TypeRegistryLinked();
namespace
{
[[maybe_unused]] const bool g_typeRegistryLinked = TypeRegistryLinked();
}
} // namespace Ardeval

namespace misc
{
struct autoPtrAccess
{
    template <typename T> static autoPtrData* Data(const qnAutoPointer<T>& p) { return p.m_data; }
    // Takes one share of a block whose count the caller already raised.
    template <typename T> static void Adopt(qnAutoPointer<T>& p, T* object, autoPtrData* data)
    {
        p.Reset();
        p.m_data = data;
        p.m_object = object;
    }
};

// Blocks and objects one input archive has joined so far.
struct qnAutoPointerLoadState
{
    std::map<const void*, autoPtrData*> blockOfObject;
    std::map<const autoPtrData*, const void*> objectOfBlock;
    static void* Key()
    {
        static char key;
        return &key;
    }
};

// Runs the construction of an object read through a pointer.
template <class Archive, typename Construct> void qnConstructLoaded(Archive& archive, Construct&& construct)
{
    try
    {
        construct();
    }
    catch (...)
    {
        if constexpr (std::is_base_of<qnBIBoostArchive, Archive>::value)
            archive.NoteConstructionFailed();
        throw;
    }
}

template <typename T> const void* qnMostDerivedAddress(const T* object)
{
    if constexpr (std::is_polymorphic<T>::value)
        return dynamic_cast<const void*>(object);
    else
        return object;
}

// Called with every object pointer read, before it is adopted; throws to refuse.
template <typename T> struct qnAutoPointerObjectCheck
{
    template <class Archive> static void Check(Archive&, const T*) {}
};
} // namespace misc

namespace boost
{
namespace serialization
{
template <typename T> struct version<misc::qnAutoPointer<T>>
{
    typedef mpl::int_<1> type;
    typedef mpl::integral_c_tag tag;
    BOOST_STATIC_CONSTANT(int, value = 1);
};

template <class Archive> void serialize(Archive& archive, misc::autoPtrData& data, const unsigned int version)
{
    // A block met for the first time: count 0, no owner; a later version would carry its count.
    if (Archive::is_loading::value)
    {
        data.count = 0;
        data.owner = false;
        if (version >= 1)
            archive & data.count;
    }
}

template <class Archive, typename T>
void save(Archive& archive, const misc::qnAutoPointer<T>& pointer, const unsigned int /*version*/)
{
    misc::autoPtrData* data = misc::autoPtrAccess::Data(pointer);
    T* object = data == nullptr ? nullptr : pointer.Get();
    archive << object;
    if (object != nullptr)
        archive << data;
}

template <class Archive, typename T>
void load(Archive& archive, misc::qnAutoPointer<T>& pointer, const unsigned int version)
{
    pointer.Reset();
    auto& state = archive.template get_helper<misc::qnAutoPointerLoadState>(misc::qnAutoPointerLoadState::Key());
    T* object = nullptr;
    archive >> object;
    if (object == nullptr)
        return;
    misc::qnAutoPointerObjectCheck<T>::Check(archive, object);
    const auto known = state.blockOfObject.find(object);
    misc::autoPtrData* data = nullptr;
    if (version == 0)
    {
        data = known != state.blockOfObject.end() ? known->second : new misc::autoPtrData{0, true, 0};
    }
    else
    {
        archive >> data;
        const auto owner = data == nullptr ? state.objectOfBlock.end() : state.objectOfBlock.find(data);
        const bool mismatch = (known != state.blockOfObject.end() && known->second != data) ||
                              (owner != state.objectOfBlock.end() && owner->second != object);
        if (data == nullptr || mismatch)
            throw misc::qnException(0, misc::qnstring(data == nullptr
                                                          ? L"null data deserialized for non null autopointer"
                                                          : L"misc::qnAutoPointer: object and count block do not match"));
        if (data->count == -1)
            data->count = 0;
        if (data->count == 0)
            data->owner = true;
    }
    ++data->count;
    state.blockOfObject[object] = data;
    state.objectOfBlock[data] = object;
    misc::autoPtrAccess::Adopt(pointer, object, data);
    if constexpr (std::is_base_of<misc::qnBIBoostArchive, Archive>::value)
    {
        archive.NoteAdopted(misc::qnMostDerivedAddress(object));
        archive.NoteAdopted(data);
    }
}

template <class Archive, typename T>
void serialize(Archive& archive, misc::qnAutoPointer<T>& pointer, const unsigned int version)
{
    split_free(archive, pointer, version);
}
} // namespace serialization
} // namespace boost
