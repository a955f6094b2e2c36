#pragma once
// boost.serialization archives over the library's binary streams. Every item
// boost hands over becomes a basic value of the versioned binary format:
// tracking flags, bools and chars 1 byte; class ids and shorts 2 bytes;
// object ids, versions, item versions and ints 4 bytes; collection counts and
// 64-bit integers 8 bytes; class names and strings as wide strings through
// the ANSI code page; the optional class id not at all. No boost library
// version is written; the input archive reports 10 to boost.
//
// A collection count is refused (qnmiscException 2018, as the short read
// would be) when any of its upper 32 bits is set or when it exceeds the
// bytes the stream says it still holds, before boost allocates by it.
//
// The input archive mirrors boost's class table of the archive (every
// serializer boost registers in it, counted once) and refuses a stored class
// id below -1, one beyond the table, and a new id whose class the table
// already holds, with misc::qnException "misc::qnBIBoostArchive::load:
// invalid class id": boost would index its table with them unchecked. A
// stored class version above the class's own is refused with boost's
// unsupported_class_version error, which boost itself no longer checks.
//
// Header: the marker "QNVL", the format version 882 and a sizes64 byte 1.
// Archives from before the marker begin with their version (222 to 848, else
// misc::qnException 10008 "Unknown error."), then a wideChars byte, then the
// sizes64 byte; from version 429 on wideChars is on without a byte.
//
// qnArchiveULong is the format's 32-bit unsigned long: 8 bytes on disk, and a
// value of 2^31 or more is refused on save and on load (qnmiscException 2157).
// A class name longer than 127 bytes is refused on load with boost's
// invalid_class_name archive exception.
//
// The output archive gathers what it writes in a buffer of its own and hands
// it on to the stream at the end of every outermost save, when asked for its
// stream, after a primitive written from outside a save, and when destroyed;
// the input archive reads nothing ahead. An object reference must name an
// object the archive read through a pointer and has constructed, of the
// class the record states (misc::qnBIBoostArchive::load: invalid class id).
//
// An archive keeps one cadcam-types writer or reader, made over its stream
// on first request; the input archive hands its reader a lost-data list that
// lives as long as the reader and stays readable from the archive. The
// streams are not owned and must outlive the archive.
#include <misc/qnBinStream.h>
#include <misc/qnIProgressHandlerBase.h>
#include <moves/qnAddressTable.h>

#include <boost/archive/detail/basic_iserializer.hpp>
#include <boost/archive/detail/archive_serializer_map.hpp>
#include <boost/archive/detail/basic_pointer_iserializer.hpp>
#include <boost/archive/detail/basic_pointer_oserializer.hpp>
#include <boost/archive/detail/common_iarchive.hpp>
#include <boost/archive/detail/common_oarchive.hpp>
#include <boost/archive/detail/oserializer.hpp>
#include <boost/archive/detail/register_archive.hpp>
#include <boost/serialization/collection_size_type.hpp>
#include <boost/serialization/item_version_type.hpp>
#include <boost/serialization/level.hpp>
#include <boost/serialization/nvp.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/shared_ptr.hpp>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

namespace cadcam
{
class qnBOCadcamTypes;
class qnBICadcamTypes2;
struct qnLostDataNote;
} // namespace cadcam

namespace misc
{
class qnBOBasicTypes;
class qnBIBasicTypes;
class qnOutputBuffer;
namespace SerializationProgress
{
class qnMultiSectionProgressWrapper;
}

// Classes whose record holds values only (no pointers, no objects of
// tracked classes) and which are never stored through a pointer: the input
// archive reads their later records directly. Specialised beside each
// class's record.
template <class T> struct qnPlainValueRecord : std::false_type
{
};

struct qnArchiveULong
{
    std::uint32_t value = 0;
};

class qnBOBoostArchive : public boost::archive::detail::common_oarchive<qnBOBoostArchive>
{
    friend class boost::archive::detail::interface_oarchive<qnBOBoostArchive>;
    friend class boost::archive::save_access;

public:
    using ProgressWrapper = SerializationProgress::qnMultiSectionProgressWrapper;

    // Writes the header.
    explicit qnBOBoostArchive(qnBinOutputStream* stream);
    ~qnBOBoostArchive() override;

    // Always throws: serializers register through boost's own maps.
    [[noreturn]] virtual void InitTypeRegistration();

    // The caller's stream, with every byte the archive gathered handed on to
    // it first, so that what the caller writes there comes after them.
    qnBinOutputStream* GetStream() const;
    // The bytes of the primitives are gathered and handed on at the end of
    // every outermost save, whether it succeeds or not.
    template <class T> void save_override(T& t)
    {
        ++m_saveDepth;
        try
        {
            SaveItem(t);
        }
        catch (...)
        {
            EndSave(true);
            throw;
        }
        EndSave(false);
    }
    // A new wrapper on the handler, without a step limit.
    void SetProgressHandler(qnIProgressHandlerBase* handler);
    boost::shared_ptr<ProgressWrapper> GetProgressWrapper() const { return m_progress; }
    // Made over the archive's stream, compact mode off, on first request.
    boost::shared_ptr<cadcam::qnBOCadcamTypes> GetCadcamWriter();
    bool HasCadcamWriter() const { return static_cast<bool>(m_cadcamWriter); }
    void SetCadcamWriter(const boost::shared_ptr<cadcam::qnBOCadcamTypes>& writer)
    {
        m_cadcamWriter = writer;
        m_ownCadcamWriter = false;
    }

    void save(const bool& value);
    void save(const char& value);
    void save(const signed char& value);
    void save(const unsigned char& value);
    void save(const short& value);
    void save(const unsigned short& value);
    void save(const int& value);
    void save(const unsigned int& value);
    void save(const long& value);
    void save(const unsigned long& value);
    void save(const long long& value);
    void save(const unsigned long long& value);
    void save(const qnArchiveULong& value);
    void save(const float& value);
    void save(const double& value);
    void save(const std::string& value);
    void save(const std::wstring& value);
    void save(const boost::archive::version_type& value);
    void save(const boost::archive::object_id_type& value);
    void save(const boost::archive::object_reference_type& value);
    void save(const boost::archive::class_id_type& value);
    void save(const boost::archive::class_id_reference_type& value);
    void save(const boost::archive::class_id_optional_type& value);
    void save(const boost::archive::class_name_type& value);
    void save(const boost::archive::tracking_type& value);
    void save(const boost::serialization::collection_size_type& value);
    void save(const boost::serialization::item_version_type& value);

private:
    // A class record after its first one in this archive, of a class that
    // is not tracked, is its data alone: written here directly, as boost
    // would, without boost's search of its class table per object (a point
    // of a frame of a trace of a move cost three such searches).
    template <class T> void SaveItem(T& t)
    {
        using Plain = std::remove_const_t<T>;
        if constexpr (std::is_class<Plain>::value && boost::serialization::implementation_level<Plain>::value ==
                                                         boost::serialization::object_class_info)
        {
            static const std::size_t slot = NextRecordSlot();
            if (slot < m_recordStates.size() && m_recordStates[slot] == kUntrackedWritten)
            {
                boost::serialization::serialize_adl(*this, const_cast<Plain&>(t),
                                                    boost::serialization::version<Plain>::value);
                return;
            }
            common_oarchive<qnBOBoostArchive>::save_override(t);
            if (slot >= m_recordStates.size())
                m_recordStates.resize(slot + 1, kNotWritten);
            const bool tracked =
                boost::serialization::singleton<boost::archive::detail::oserializer<qnBOBoostArchive, Plain>>::
                    get_const_instance()
                        .tracking(get_flags());
            m_recordStates[slot] = tracked ? kTrackedWritten : kUntrackedWritten;
        }
        else if constexpr (std::is_pointer<Plain>::value &&
                           std::is_polymorphic<std::remove_cv_t<std::remove_pointer_t<Plain>>>::value)
            SavePolymorphicPointer(t);
        else
            common_oarchive<qnBOBoostArchive>::save_override(t);
    }
    // A pointer through a base class: boost finds the object's class, casts
    // down to it and finds its serializer, three searches by class name per
    // pointer. After the first pointer to an object of a class the archive
    // knows the serializer by the object's type; the object's own address is
    // the one boost's cast gives.
    template <class T> void SavePolymorphicPointer(T& t)
    {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<std::remove_const_t<T>>>;
        const Pointee* const object = t;
        if (object == nullptr)
        {
            common_oarchive<qnBOBoostArchive>::save_override(t);
            return;
        }
        const std::type_info& type = typeid(*object);
        for (const PointerClass& known : m_pointerClasses)
            if (known.type == &type)
            {
                save_pointer(dynamic_cast<const void*>(object), known.serializer);
                return;
            }
        common_oarchive<qnBOBoostArchive>::save_override(t);
        const boost::serialization::extended_type_info* const trueType =
            boost::serialization::singleton<typename boost::serialization::type_info_implementation<Pointee>::type>::
                get_const_instance()
                    .get_derived_extended_type_info(*object);
        if (trueType == nullptr || m_pointerClasses.size() >= kPointerClassLimit)
            return;
        const auto* serializer = static_cast<const boost::archive::detail::basic_pointer_oserializer*>(
            boost::serialization::singleton<boost::archive::detail::archive_serializer_map<qnBOBoostArchive>>::
                get_const_instance()
                    .find(*trueType));
        if (serializer != nullptr)
            m_pointerClasses.push_back(PointerClass{&type, serializer});
    }
    struct PointerClass
    {
        const std::type_info* type;
        const boost::archive::detail::basic_pointer_oserializer* serializer;
    };
    static constexpr std::size_t kPointerClassLimit = 16;
    std::vector<PointerClass> m_pointerClasses;
    // One slot per record class, numbered on first use in the process.
    static std::size_t NextRecordSlot();
    enum RecordState : std::uint8_t
    {
        kNotWritten,
        kUntrackedWritten,
        kTrackedWritten
    };
    std::vector<std::uint8_t> m_recordStates;

    // Only the outermost save hands its bytes on.
    void EndSave(bool failed)
    {
        if (--m_saveDepth <= 0)
            EndOutermostSave(failed);
    }
    void EndOutermostSave(bool failed);
    void HandOnOutsideSaves();
    boost::shared_ptr<ProgressWrapper> m_progress;
    qnBinOutputStream* m_stream;
    std::unique_ptr<qnOutputBuffer> m_buffer;
    int m_saveDepth = 0;
    bool m_ownCadcamWriter = false;
    boost::shared_ptr<qnBOBasicTypes> m_basic;
    boost::shared_ptr<cadcam::qnBOCadcamTypes> m_cadcamWriter;
};

class qnBIBoostArchive : public boost::archive::detail::common_iarchive<qnBIBoostArchive>
{
    friend class boost::archive::detail::interface_iarchive<qnBIBoostArchive>;
    friend class boost::archive::load_access;

public:
    using ProgressWrapper = SerializationProgress::qnMultiSectionProgressWrapper;

    // Reads the header.
    explicit qnBIBoostArchive(qnBinInputStream* stream);
    // No header: version and switches as given (archives embedded in old logs).
    qnBIBoostArchive(qnBinInputStream* stream, std::int32_t fileVersion, bool wideChars, bool sizes64);
    ~qnBIBoostArchive() override;

    [[noreturn]] virtual void InitTypeRegistration();

    qnBinInputStream* GetStream() const { return m_stream; }
    std::int32_t GetFileVersion() const { return m_fileVersion; }
    bool GetWideChars() const { return m_wideChars; }
    bool GetSizes64() const { return m_sizes64; }
    // A new wrapper on the handler that reports at most `limit` steps (negative: no limit).
    void SetProgressHandler(qnIProgressHandlerBase* handler, std::int64_t limit);
    boost::shared_ptr<ProgressWrapper> GetProgressWrapper() const { return m_progress; }
    // Made on first request with the archive's version and switches, compact
    // off; a version the reader does not know fails with 2335.
    boost::shared_ptr<cadcam::qnBICadcamTypes2> GetCadcamReader();
    bool HasCadcamReader() const { return static_cast<bool>(m_cadcamReader); }
    void SetCadcamReader(const boost::shared_ptr<cadcam::qnBICadcamTypes2>& reader)
    {
        m_cadcamReader = reader;
    }
    // The repairs of old tool records that the archive's own reader reported.
    const std::vector<cadcam::qnLostDataNote>& GetLostData() const { return *m_lostData; }

    void load(bool& value);
    void load(char& value);
    void load(signed char& value);
    void load(unsigned char& value);
    void load(short& value);
    void load(unsigned short& value);
    void load(int& value);
    void load(unsigned int& value);
    void load(long& value);
    void load(unsigned long& value);
    void load(long long& value);
    void load(unsigned long long& value);
    void load(qnArchiveULong& value);
    void load(float& value);
    void load(double& value);
    void load(std::string& value);
    void load(std::wstring& value);
    void load(boost::archive::version_type& value);
    void load(boost::archive::object_id_type& value);
    void load(boost::archive::object_reference_type& value);
    void load(boost::archive::class_id_type& value);
    void load(boost::archive::class_id_reference_type& value);
    void load(boost::archive::class_id_optional_type& value);
    void load(boost::archive::class_name_type& value);
    void load(boost::archive::tracking_type& value);
    void load(boost::serialization::collection_size_type& value);
    void load(boost::serialization::item_version_type& value);

    // Boost builds an object read through a pointer before it reads its
    // record, and forgets it when the record fails. The archive keeps every
    // such object until the outermost load ends; when that load fails, it
    // deletes those that no owner has taken (NoteAdopted, with the object's
    // most-derived address), later ones first, and frees the memory of one
    // whose construction failed (NoteConstructionFailed, from the class's
    // load_construct_data). The caller's own objects are never touched.
    template <class T> void load_override(T& t)
    {
        ++m_loadDepth;
        try
        {
            LoadItem(t);
        }
        catch (...)
        {
            EndLoad(true);
            throw;
        }
        EndLoad(false);
    }
    // Boost's collections call this after moving an element they read; an
    // element of a plain-value record holds no tracked object to follow.
    void reset_object_address(const void* newAddress, const void* oldAddress)
    {
        if (oldAddress != nullptr && oldAddress == m_directObject)
            return;
        common_iarchive<qnBIBoostArchive>::reset_object_address(newAddress, oldAddress);
    }
    void NoteAdopted(const void* object)
    {
        // The mark of an object this load built lives in its own entry.
        PointerObject* known = m_pointerObjects.Find(object);
        if (known != nullptr && known->builtIn == m_loadNumber)
            known->adoptedIn = m_loadNumber;
        else
            m_adopted.Insert(object, true);
    }
    // True when the current load built the object and no owner took it yet;
    // the caller takes it then. Refuses objects of the caller and shared ones.
    bool Adopt(const void* object)
    {
        PointerObject* known = m_pointerObjects.Find(object);
        if (known == nullptr || known->builtIn != m_loadNumber || known->adoptedIn == m_loadNumber ||
            m_adopted.Contains(object))
            return false;
        known->adoptedIn = m_loadNumber;
        return true;
    }
    void NoteConstructionFailed()
    {
        if (!m_frames.empty())
            m_frames.back().unconstructed = true;
    }
    // Boost calls these on the most-derived archive; they keep the class
    // table's mirror and forward.
    void register_basic_serializer(const boost::archive::detail::basic_iserializer& bis);
    void load_object(void* t, const boost::archive::detail::basic_iserializer& bis);
    const boost::archive::detail::basic_pointer_iserializer*
    load_pointer(void*& t, const boost::archive::detail::basic_pointer_iserializer* bpis,
                 const boost::archive::detail::basic_pointer_iserializer* (*finder)(
                     const boost::serialization::extended_type_info& eti));

private:
    // A record of a plain-value class (qnPlainValueRecord) after its first
    // one in this archive, stored untracked, is its data alone: read here
    // directly with the stored class version, as boost would, without
    // boost's class-table search per object (a move's frames and points
    // cost one search each).
    template <class T> void LoadItem(T& t)
    {
        if constexpr (std::is_class<T>::value && qnPlainValueRecord<T>::value &&
                      boost::serialization::implementation_level<T>::value ==
                          boost::serialization::object_class_info)
        {
            static const std::size_t slot = NextRecordSlot();
            if (slot < m_directVersions.size() && m_directVersions[slot] >= 0)
            {
                m_directObject = &t;
                boost::serialization::serialize_adl(*this, t, static_cast<unsigned>(m_directVersions[slot]));
                return;
            }
            common_iarchive<qnBIBoostArchive>::load_override(t);
            const Preamble* preamble = m_preambles.Find(
                &boost::serialization::singleton<boost::archive::detail::iserializer<qnBIBoostArchive, T>>::
                    get_const_instance());
            if (preamble == nullptr || preamble->tracked)
                return;
            if (slot >= m_directVersions.size())
                m_directVersions.resize(slot + 1, -1);
            m_directVersions[slot] = preamble->version;
        }
        else
            common_iarchive<qnBIBoostArchive>::load_override(t);
    }
    static std::size_t NextRecordSlot();
    // The stored class version by record slot, for plain-value classes
    // stored untracked; -1 until their first record is read.
    std::vector<std::int64_t> m_directVersions;
    const void* m_directObject = nullptr;
    // The tracking flag and class version each class's preamble stated.
    struct Preamble
    {
        bool tracked = false;
        std::int64_t version = 0;
    };
    qnAddressTable<Preamble> m_preambles;
    bool m_lastTracking = false;

    struct Header
    {
        std::int32_t version;
        bool wideChars;
        bool sizes64;
    };
    static Header ReadHeader(qnBinInputStream* stream);
    qnBIBoostArchive(qnBinInputStream* stream, const Header& header);

    boost::shared_ptr<ProgressWrapper> m_progress;
    qnBinInputStream* m_stream;
    bool m_sizes64;
    bool m_wideChars;
    std::int32_t m_fileVersion;
    std::unique_ptr<qnBIBasicTypes> m_basic;
    boost::shared_ptr<std::vector<cadcam::qnLostDataNote>> m_lostData;
    boost::shared_ptr<cadcam::qnBICadcamTypes2> m_cadcamReader;
    // Adds a class the way boost numbers it: the next id, unless already there.
    bool NoteClass(const boost::archive::detail::basic_iserializer& bis);

    qnAddressTable<bool> m_classes;
    std::vector<const boost::archive::detail::basic_iserializer*> m_classById;
    // The declared type of the pointer whose class id comes next (null: abstract).
    const boost::archive::detail::basic_pointer_iserializer* m_pointerType = nullptr;
    // The class whose preamble (tracking flag and version) may come next.
    const boost::archive::detail::basic_iserializer* m_preambleClass = nullptr;
    // One per pointer being read: the pointer boost fills, the object it
    // built there (known by the object record at that address) and its class.
    struct PointerFrame
    {
        void* const* slot = nullptr;
        bool unconstructed = false;
        void* object = nullptr;
        const boost::archive::detail::basic_iserializer* objectClass = nullptr;
        // The class the record states for its object.
        const boost::archive::detail::basic_iserializer* storedClass = nullptr;
    };
    struct Built
    {
        void* object;
        const boost::archive::detail::basic_iserializer* objectClass;
    };
    // Only the outermost load settles the objects it built.
    void EndLoad(bool failed)
    {
        if (--m_loadDepth <= 0)
            EndOutermostLoad(failed);
    }
    void EndOutermostLoad(bool failed);
    void CheckReference(const void* object, const boost::archive::detail::basic_iserializer* storedClass);
    int m_loadDepth = 0;
    // Every object read through a pointer by this archive, with its class
    // and the number of the outermost load that built it.
    struct PointerObject
    {
        const boost::archive::detail::basic_iserializer* objectClass = nullptr;
        std::uint64_t builtIn = 0;
        // The outermost load in which an owner took the object.
        std::uint64_t adoptedIn = 0;
    };
    qnAddressTable<PointerObject> m_pointerObjects;
    // Counts the outermost loads: objects of earlier ones are no longer built
    // by the current load, without a pass over them.
    std::uint64_t m_loadNumber = 1;
    std::vector<PointerFrame> m_frames;
    std::vector<Built> m_built;
    qnAddressTable<bool> m_adopted;
};

// Vectors read by the input archive. Boost reserves and resizes a vector to
// its stored count; the count is checked against the bytes the stream still
// holds, but where the stream cannot tell, the vector grows as its elements
// arrive instead, never more than kVectorGrowth elements ahead of them.
constexpr std::size_t kVectorGrowth = 65536;

template <typename Vector, typename Fill>
void LoadVectorItems(qnBIBoostArchive& archive, std::size_t count, Vector& items, Fill&& fill)
{
    items.clear();
    const bool known = archive.GetStream()->GetRemainingBytes() != qnBinInputStream::kUnknownRemaining;
    std::size_t done = 0;
    while (done < count)
    {
        const std::size_t step = known ? count - done : std::min(count - done, kVectorGrowth);
        items.resize(done + step);
        for (std::size_t i = done; i < done + step; ++i)
            fill(i);
        done += step;
    }
}

template <class U, class Allocator>
void load(qnBIBoostArchive& archive, std::vector<U, Allocator>& items, const unsigned int version)
{
    if constexpr (!std::is_default_constructible<U>::value)
        boost::serialization::load(archive, items, version);
    else
    {
        boost::serialization::collection_size_type count;
        archive >> BOOST_SERIALIZATION_NVP(count);
        boost::serialization::item_version_type itemVersion(0);
        if (boost::serialization::library_version_type(3) < archive.get_library_version())
            archive >> BOOST_SERIALIZATION_NVP(itemVersion);
        LoadVectorItems(archive, count, items,
                        [&](std::size_t i) { archive >> boost::serialization::make_nvp("item", items[i]); });
    }
}

template <class Allocator> void load(qnBIBoostArchive& archive, std::vector<bool, Allocator>& items, const unsigned int)
{
    boost::serialization::collection_size_type count;
    archive >> BOOST_SERIALIZATION_NVP(count);
    LoadVectorItems(archive, count, items, [&](std::size_t i) {
        bool b = false;
        archive >> boost::serialization::make_nvp("item", b);
        items[i] = b;
    });
}
} // namespace misc

BOOST_CLASS_IMPLEMENTATION(misc::qnArchiveULong, boost::serialization::primitive_type)
BOOST_SERIALIZATION_REGISTER_ARCHIVE(misc::qnBOBoostArchive)
BOOST_SERIALIZATION_REGISTER_ARCHIVE(misc::qnBIBoostArchive)
