/*
 * Writes and reads binary Boost.Serialization archives, leaving the encoding of primitives to
 * separate basic-type writers and readers. Output gathers in a buffer that is drained when an
 * outermost save ends, and at once for a primitive saved outside any save. Input starts from a
 * header that gives version, character width and size width, then takes boost's bookkeeping
 * records in the order they were saved. Meanwhile it keeps a mirror of boost's class table, a
 * stack of pointers being loaded and a list of objects built. With these it refuses inconsistent
 * class ids and references, and destroys what a failed load left behind. A save overload and its
 * load counterpart must agree on field width and order.
 */
#include "moves/qnBoostArchives.h"

#include "moves/qnBinBasicTypes.h"
#include "moves/qnBinCadcamTypes.h"
#include "moves/qnBinFileVersions.h"
#include "moves/qnSerializationProgress.h"

#include <misc/qnException.h>
#include <misc/qnMemoryIOStream.h>
#include <misc/qnmiscException.h>
#include <misc/qnstring.h>

#include <boost/archive/archive_exception.hpp>
#include <boost/archive/detail/archive_serializer_map.hpp>
#include <boost/serialization/extended_type_info.hpp>
#include <boost/archive/impl/archive_serializer_map.ipp>
#include <boost/serialization/library_version_type.hpp>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace misc
{
namespace
{
// "QNVL" read as one little-endian 32-bit value.
constexpr std::uint32_t kArchiveMarker = 0x4C564E51u;
// First value refused by both directions of qnArchiveULong: 2147483647 passes, 2147483648 throws.
constexpr std::uint32_t kULongLimit = 0x80000000u;
// Counted without the terminator: a name of 127 characters fills the 128-byte key buffer that
// boost supplies.
constexpr std::size_t kMaxClassName = 127;

// Needs a non-null, null-terminated string, since the length is found by scanning for the
// terminator.
std::wstring ToWide(const char* narrow)
{
    return qnstring::FromStdString(std::string(narrow));
}
std::string ToNarrow(const std::wstring& wide)
{
    return qnstring(wide).ToStdString();
}

std::uint32_t ReadUInt32(qnBIBasicTypes& basic)
{
    std::uint32_t raw = 0;
    basic.ReadUInt(raw);
    return raw;
}

[[noreturn]] void RefuseClassId()
{
    throw qnException(0, qnstring(L"misc::qnBIBoostArchive::load: invalid class id"));
}

// The id is read as a signed 16-bit value so that boost's null pointer tag survives: the bytes FF
// FF become -1, not 65535.
boost::archive::class_id_type ReadClassId(qnBIBasicTypes& basic)
{
    std::int16_t raw = 0;
    basic.ReadShort(raw);
    return boost::archive::class_id_type(raw);
}
} // namespace

// ---------------------------------------------------------------- output

qnBOBoostArchive::qnBOBoostArchive(qnBinOutputStream* stream)
    : m_stream(stream), m_buffer(new qnOutputBuffer(stream)), m_basic(new qnBOBasicTypes(m_buffer.get(), 0))
{
    m_basic->WriteInt(kArchiveMarker);
    m_basic->WriteInt(cadcam::binversion::kCurrentVersion);
    // Only one flag follows the version. ReadHeader takes it as the 64-bit size flag provided the
    // version implies wide characters; for any other version it would read a character-width flag
    // first.
    m_basic->WriteBool(true);
    m_buffer->Drain();
}

qnBOBoostArchive::~qnBOBoostArchive()
{
    // Every outermost save has handed its bytes on; what a caller wrote
    // through the archive's own writers since goes now.
    try
    {
        m_buffer->Drain();
    }
    catch (...)
    {
    }
    // The writers hold a raw pointer to the buffer, so they are released here, before the members
    // are destroyed and the buffer with them.
    m_cadcamWriter.reset();
    m_basic.reset();
    m_progress.reset();
}

// Draining first keeps the order of bytes: whatever the caller writes to the returned stream lands
// behind everything the archive has written so far.
qnBinOutputStream* qnBOBoostArchive::GetStream() const
{
    m_buffer->Drain();
    return m_stream;
}

// Inside a save the depth is above zero and the bytes stay in the buffer, to be drained together
// by EndOutermostSave.
void qnBOBoostArchive::HandOnOutsideSaves()
{
    // A primitive written by a caller directly reaches the stream at once.
    if (m_saveDepth == 0)
        m_buffer->Drain();
}

// After a successful save a drain error reaches the caller. After a failed one the buffered bytes
// are still handed on, but an error in doing so is dropped, so it cannot take the place of the
// failure that ended the save.
void qnBOBoostArchive::EndOutermostSave(bool failed)
{
    if (!failed)
    {
        m_buffer->Drain();
        return;
    }
    try
    {
        m_buffer->Drain();
    }
    catch (...)
    {
    }
}

void qnBOBoostArchive::InitTypeRegistration()
{
    throw qnException(
        0, qnstring(L"misc::qnBOBoostArchive::InitTypeRegistration: this function must not be called"));
}

void qnBOBoostArchive::SetProgressHandler(qnIProgressHandlerBase* handler)
{
    m_progress.reset(new ProgressWrapper(handler, -1));
}

// The writer is created on first use and shares the buffer with m_basic, so records from both keep
// the order of the calls.
boost::shared_ptr<cadcam::qnBOCadcamTypes> qnBOBoostArchive::GetCadcamWriter()
{
    if (!m_cadcamWriter)
    {
        m_cadcamWriter.reset(new cadcam::qnBOCadcamTypes(m_buffer.get(), 0));
        m_ownCadcamWriter = true;
    }
    // A writer of the caller's writes to its stream directly.
    if (!m_ownCadcamWriter)
        m_buffer->Drain();
    return m_cadcamWriter;
}

void qnBOBoostArchive::save(const bool& value)
{
    m_basic->WriteBool(value);
    HandOnOutsideSaves();
}
// The sign is not stored, only the eight bits: a char of -1 goes out as 255, and the cast on
// loading a signed char restores it.
void qnBOBoostArchive::save(const char& value)
{
    m_basic->WriteUChar(static_cast<std::uint8_t>(value));
    HandOnOutsideSaves();
}
void qnBOBoostArchive::save(const signed char& value)
{
    m_basic->WriteUChar(static_cast<std::uint8_t>(value));
    HandOnOutsideSaves();
}
void qnBOBoostArchive::save(const unsigned char& value)
{
    m_basic->WriteUChar(value);
    HandOnOutsideSaves();
}
void qnBOBoostArchive::save(const short& value)
{
    m_basic->WriteShort(value);
    HandOnOutsideSaves();
}
// The cast keeps the bit pattern: 65535 is written as -1, and load reads the same 16 bits as
// unsigned.
void qnBOBoostArchive::save(const unsigned short& value)
{
    m_basic->WriteShort(static_cast<std::int16_t>(value));
    HandOnOutsideSaves();
}
void qnBOBoostArchive::save(const int& value)
{
    m_basic->WriteInt(static_cast<std::int32_t>(value));
    HandOnOutsideSaves();
}
void qnBOBoostArchive::save(const unsigned int& value)
{
    m_basic->WriteInt(static_cast<std::uint32_t>(value));
    HandOnOutsideSaves();
}
// Always 64 bits in the file, whatever the width of long on the platform. A negative value is
// sign-extended by the cast, so -1 becomes 64 set bits.
void qnBOBoostArchive::save(const long& value)
{
    m_basic->WriteUInt64(static_cast<std::uint64_t>(value));
    HandOnOutsideSaves();
}
void qnBOBoostArchive::save(const unsigned long& value)
{
    m_basic->WriteUInt64(static_cast<std::uint64_t>(value));
    HandOnOutsideSaves();
}
void qnBOBoostArchive::save(const long long& value)
{
    m_basic->WriteUInt64(static_cast<std::uint64_t>(value));
    HandOnOutsideSaves();
}
void qnBOBoostArchive::save(const unsigned long long& value)
{
    m_basic->WriteUInt64(static_cast<std::uint64_t>(value));
    HandOnOutsideSaves();
}

// No reader accepts 2^31 or more, so such a value must not reach the file.
void qnBOBoostArchive::save(const qnArchiveULong& value)
{
    if (value.value >= kULongLimit)
        throw qnmiscException(kConversionFrom64BitDataTo32BitDataFailed);
    // Eight bytes are written although the value fits in 31 bits, because load takes a 64-bit
    // field and checks its range.
    m_basic->WriteUInt64(static_cast<std::uint64_t>(value.value));
    HandOnOutsideSaves();
}

void qnBOBoostArchive::save(const float& value)
{
    m_basic->WriteFloat(value);
    HandOnOutsideSaves();
}
void qnBOBoostArchive::save(const double& value)
{
    m_basic->WriteDouble(value);
    HandOnOutsideSaves();
}
void qnBOBoostArchive::save(const std::string& value)
{
    m_basic->WriteWString(ToWide(value.c_str()));
    HandOnOutsideSaves();
}
void qnBOBoostArchive::save(const std::wstring& value)
{
    m_basic->WriteWString(value);
    HandOnOutsideSaves();
}

void qnBOBoostArchive::save(const boost::archive::version_type& value)
{
    m_basic->WriteInt(static_cast<std::uint32_t>(value));
    HandOnOutsideSaves();
}

void qnBOBoostArchive::save(const boost::archive::object_id_type& value)
{
    m_basic->WriteInt(static_cast<std::uint32_t>(value));
    HandOnOutsideSaves();
}

void qnBOBoostArchive::save(const boost::archive::object_reference_type& value)
{
    m_basic->WriteInt(static_cast<std::uint32_t>(value));
    HandOnOutsideSaves();
}

void qnBOBoostArchive::save(const boost::archive::class_id_type& value)
{
    m_basic->WriteShort(static_cast<std::int16_t>(value));
    HandOnOutsideSaves();
}

void qnBOBoostArchive::save(const boost::archive::class_id_reference_type& value)
{
    m_basic->WriteShort(static_cast<std::int16_t>(value));
    HandOnOutsideSaves();
}

// Writes no bytes. The matching load reads none either, so neither can start using the stream
// without the other.
void qnBOBoostArchive::save(const boost::archive::class_id_optional_type&) {    HandOnOutsideSaves();
}

void qnBOBoostArchive::save(const boost::archive::class_name_type& value)
{
    m_basic->WriteWString(ToWide(value));
    HandOnOutsideSaves();
}

void qnBOBoostArchive::save(const boost::archive::tracking_type& value)
{
    m_basic->WriteBool(value.t);
    HandOnOutsideSaves();
}

// Widened to 64 bits whatever size_t is, in step with the size flag that the constructor put into
// the header.
void qnBOBoostArchive::save(const boost::serialization::collection_size_type& value)
{
    m_basic->WriteUInt64(static_cast<std::uint64_t>(static_cast<std::size_t>(value)));
    HandOnOutsideSaves();
}

void qnBOBoostArchive::save(const boost::serialization::item_version_type& value)
{
    m_basic->WriteInt(static_cast<std::uint32_t>(value));
    HandOnOutsideSaves();
}

// ---------------------------------------------------------------- input

qnBIBoostArchive::Header qnBIBoostArchive::ReadHeader(qnBinInputStream* stream)
{
    // The header is read with all format flags off, since the real ones are only known once it has
    // been decoded.
    qnBIBasicTypes plain(stream, false, false, false);
    // The first word is either the marker, with the version behind it, or already the version of
    // an archive without marker. In the second case it must lie in the markerless range, which is
    // what tells such an archive from a foreign file.
    std::uint32_t first = 0;
    plain.ReadUInt(first);
    std::uint32_t version = first;
    if (first == kArchiveMarker)
        plain.ReadUInt(version);
    else if (version < cadcam::binversion::kOldestMarkerlessArchive ||
             version > cadcam::binversion::kNewestMarkerlessArchive)
        throw qnException(kUnknownFileFormat, qnstring(L"Unknown error."));
    // Wide characters are preset to true and stay so for versions that imply them; only other
    // versions carry a flag for it, stored ahead of the size flag.
    Header header{static_cast<std::int32_t>(version), true, false};
    if (!cadcam::binversion::ArchiveImpliesWideChars(version))
        plain.ReadBool(header.wideChars);
    plain.ReadBool(header.sizes64);
    return header;
}

qnBIBoostArchive::qnBIBoostArchive(qnBinInputStream* stream) : qnBIBoostArchive(stream, ReadHeader(stream)) {}

// For a caller that already knows the version and flags: no header is read, so the stream must
// stand at the first record.
qnBIBoostArchive::qnBIBoostArchive(qnBinInputStream* stream, std::int32_t fileVersion, bool wideChars,
                                   bool sizes64)
    : qnBIBoostArchive(stream, Header{fileVersion, wideChars, sizes64})
{
}

qnBIBoostArchive::qnBIBoostArchive(qnBinInputStream* stream, const Header& header)
    : m_stream(stream), m_sizes64(header.sizes64), m_wideChars(header.wideChars),
      m_fileVersion(header.version),
      m_basic(new qnBIBasicTypes(stream, false, header.wideChars, header.sizes64)),
      m_lostData(new std::vector<cadcam::qnLostDataNote>())
{
    // The header stores no boost library version, so it is fixed here. Boost's own loading code
    // branches on this number, for instance on whether a collection carries an item version, so
    // another value can change which bytes are expected.
    set_library_version(boost::serialization::library_version_type(10));
}

qnBIBoostArchive::~qnBIBoostArchive()
{
    m_cadcamReader.reset();
    m_basic.reset();
    m_progress.reset();
}

void qnBIBoostArchive::InitTypeRegistration()
{
    throw qnException(
        0, qnstring(L"misc::qnBIBoostArchive::InitTypeRegistration: this function must not be called"));
}

void qnBIBoostArchive::SetProgressHandler(qnIProgressHandlerBase* handler, std::int64_t limit)
{
    m_progress.reset(new ProgressWrapper(handler, limit));
}

// Created once and then shared. It reads from the same stream as m_basic, so calls to the two must
// follow the order in which the data was written.
boost::shared_ptr<cadcam::qnBICadcamTypes2> qnBIBoostArchive::GetCadcamReader()
{
    if (!m_cadcamReader)
    {
        // The deleter holds the list, so it outlives every holder of the reader.
        const boost::shared_ptr<std::vector<cadcam::qnLostDataNote>> list = m_lostData;
        m_cadcamReader.reset(new cadcam::qnBICadcamTypes2(m_stream, static_cast<std::uint32_t>(m_fileVersion),
                                                          false, list.get(), m_wideChars, m_sizes64),
                             [list](cadcam::qnBICadcamTypes2* reader) { delete reader; });
    }
    return m_cadcamReader;
}

void qnBIBoostArchive::load(bool& value)
{
    m_basic->ReadBool(value);
}
void qnBIBoostArchive::load(char& value)
{
    m_basic->ReadChar(value);
}

void qnBIBoostArchive::load(signed char& value)
{
    char raw = 0;
    m_basic->ReadChar(raw);
    value = static_cast<signed char>(raw);
}

void qnBIBoostArchive::load(unsigned char& value)
{
    m_basic->ReadUChar(value);
}
void qnBIBoostArchive::load(short& value)
{
    m_basic->ReadShort(value);
}
void qnBIBoostArchive::load(unsigned short& value)
{
    m_basic->ReadUShort(value);
}
void qnBIBoostArchive::load(int& value)
{
    m_basic->ReadInt(value);
}
void qnBIBoostArchive::load(unsigned int& value)
{
    m_basic->ReadUInt(value);
}

// 64-bit integers of either sign: the two's complement image.
void qnBIBoostArchive::load(long& value)
{
    value = static_cast<long>(m_basic->ReadUInt64Value());
}
void qnBIBoostArchive::load(unsigned long& value)
{
    value = static_cast<unsigned long>(m_basic->ReadUInt64Value());
}
void qnBIBoostArchive::load(long long& value)
{
    value = static_cast<long long>(m_basic->ReadUInt64Value());
}
void qnBIBoostArchive::load(unsigned long long& value)
{
    value = static_cast<unsigned long long>(m_basic->ReadUInt64Value());
}

void qnBIBoostArchive::load(qnArchiveULong& value)
{
    // Tested at full width before narrowing: 4294967296 cast first would become 0 and pass.
    const std::uint64_t raw = m_basic->ReadUInt64Value();
    if (raw >= kULongLimit)
        throw qnmiscException(kConversionFrom64BitDataTo32BitDataFailed);
    value.value = static_cast<std::uint32_t>(raw);
}

void qnBIBoostArchive::load(float& value)
{
    m_basic->ReadFloat(value);
}
void qnBIBoostArchive::load(double& value)
{
    m_basic->ReadDouble(value);
}

void qnBIBoostArchive::load(std::string& value)
{
    std::wstring wide;
    m_basic->ReadWString(wide);
    value = ToNarrow(wide);
}

void qnBIBoostArchive::load(std::wstring& value)
{
    m_basic->ReadWString(value);
}

void qnBIBoostArchive::load(boost::archive::version_type& value)
{
    // Closes a class preamble. m_preambleClass was set by the class id, the class name or
    // load_object, and the tracking flag read just before is still in m_lastTracking. Both are
    // cleared here so that a later version field is not credited to this class. A stored version
    // above the one the program knows is refused: 4 in the file against 3 in the class throws.
    value = boost::archive::version_type(ReadUInt32(*m_basic));
    const boost::archive::detail::basic_iserializer* owner = m_preambleClass;
    m_preambleClass = nullptr;
    // The preamble's flag came just before its version.
    if (owner != nullptr)
        m_preambles.Insert(owner, Preamble{m_lastTracking, static_cast<std::int64_t>(static_cast<unsigned>(value))});
    m_lastTracking = false;
    if (owner != nullptr && static_cast<unsigned>(value) > owner->version())
        boost::serialization::throw_exception(boost::archive::archive_exception(
            boost::archive::archive_exception::unsupported_class_version, owner->get_debug_info()));
}

void qnBIBoostArchive::load(boost::archive::object_id_type& value)
{
    value = boost::archive::object_id_type(ReadUInt32(*m_basic));
}

void qnBIBoostArchive::load(boost::archive::object_reference_type& value)
{
    value = boost::archive::object_reference_type(boost::archive::object_id_type(ReadUInt32(*m_basic)));
}

void qnBIBoostArchive::load(boost::archive::class_id_type& value)
{
    value = ReadClassId(*m_basic);
    // Ids are positions in the class table. With three classes known, 0 to 2 name one of them, 3
    // announces a new class, -1 is a null pointer, and 4 or -2 is refused.
    const int id = static_cast<int>(value);
    const int known = static_cast<int>(m_classById.size());
    if (id < -1 || id > known)
        RefuseClassId();
    // A new class of a pointer without export key is its declared type,
    // which boost registered before the id was read.
    if (id == known && m_pointerType != nullptr && !m_pointerType->get_basic_serializer().is_polymorphic())
        RefuseClassId();
    // A known class read through a pointer must be one boost can construct.
    if (id >= 0 && id < known && m_classById[static_cast<std::size_t>(id)]->get_bpis_ptr() == nullptr)
        RefuseClassId();
    // Null for a new class, until its name has been read, and for a null pointer, which has no
    // preamble.
    m_preambleClass = id >= 0 && id < known ? m_classById[static_cast<std::size_t>(id)] : nullptr;
    // Only a frame whose object has not started loading takes the class; afterwards the ids belong
    // to the object's own contents. CheckReference compares against this class later.
    if (!m_frames.empty() && m_frames.back().object == nullptr)
        m_frames.back().storedClass = m_preambleClass;
}

void qnBIBoostArchive::load(boost::archive::class_id_reference_type& value)
{
    value = boost::archive::class_id_reference_type(ReadClassId(*m_basic));
}

// Consumes nothing, as its save counterpart writes nothing; the 0 is a placeholder and not an id
// from the file.
void qnBIBoostArchive::load(boost::archive::class_id_optional_type& value)
{
    value = boost::archive::class_id_optional_type(boost::archive::class_id_type(0));
}

void qnBIBoostArchive::load(boost::archive::class_name_type& value)
{
    std::wstring wide;
    m_basic->ReadWString(wide);
    const std::string narrow = ToNarrow(wide);
    // Checked before the copy, which also moves the terminator into boost's fixed-size buffer.
    if (narrow.size() > kMaxClassName)
        boost::serialization::throw_exception(
            boost::archive::archive_exception(boost::archive::archive_exception::invalid_class_name));
    std::memcpy(value.t, narrow.c_str(), narrow.size() + 1);
    // Read only for a new class id: the class it names joins the table now.
    const boost::serialization::extended_type_info* eti =
        narrow.empty() ? nullptr : boost::serialization::extended_type_info::find(narrow.c_str());
    if (eti == nullptr)
        return; // boost refuses the unknown key
    // Boost's map for this archive type holds pointer serializers, which is what makes the
    // downcast below valid.
    const boost::archive::detail::basic_serializer* found =
        boost::archive::detail::archive_serializer_map<qnBIBoostArchive>::find(*eti);
    if (found == nullptr)
        boost::serialization::throw_exception(
            boost::archive::archive_exception(boost::archive::archive_exception::unregistered_class, value.t));
    const auto* pointer = static_cast<const boost::archive::detail::basic_pointer_iserializer*>(found);
    // A record that announces a new class must not name one already in the table. Boost would then
    // add no entry, and the stored id would point past the end of its table.
    if (!NoteClass(pointer->get_basic_serializer()))
        RefuseClassId();
    // The class id alone could not tell which class was meant, so the preamble and the pointer
    // frame receive it now.
    m_preambleClass = &pointer->get_basic_serializer();
    if (!m_frames.empty() && m_frames.back().object == nullptr)
        m_frames.back().storedClass = m_preambleClass;
}

void qnBIBoostArchive::load(boost::archive::tracking_type& value)
{
    bool raw = false;
    m_basic->ReadBool(raw);
    // Kept for the version field that follows, where flag and version are recorded together.
    m_lastTracking = raw;
    value = boost::archive::tracking_type(raw);
}

void qnBIBoostArchive::load(boost::serialization::collection_size_type& value)
{
    std::uint64_t raw = 0;
    // The count is checked before any container can reserve memory for it: 100 elements with 40
    // bytes left in the stream are refused here.
    m_basic->ReadSize(raw);
    // Every element takes at least one byte.
    if ((raw >> 32) != 0 || raw > m_stream->GetRemainingBytes())
        throw qnmiscException(kUnexpectedEndOfBinaryLogStream);
    value = boost::serialization::collection_size_type(static_cast<std::size_t>(raw));
}

// Adds the class to the mirror of boost's table and returns false if it is already there. The
// position in m_classById is the class id, so classes must be noted in the same order in which
// boost registers them.
bool qnBIBoostArchive::NoteClass(const boost::archive::detail::basic_iserializer& bis)
{
    if (!m_classes.Insert(&bis, true).second)
        return false;
    m_classById.push_back(&bis);
    return true;
}

// Boost registers the pointee's class before every pointer it reads, by a
// search of its class table; a class the mirror holds is in that table
// already, with the same pointer serializer, so boost is asked once.
void qnBIBoostArchive::register_basic_serializer(const boost::archive::detail::basic_iserializer& bis)
{
    if (NoteClass(bis))
        common_iarchive<qnBIBoostArchive>::register_basic_serializer(bis);
}

void qnBIBoostArchive::load_object(void* t, const boost::archive::detail::basic_iserializer& bis)
{
    // Boost's load_object registers the class by itself, so only the mirror needs the entry.
    // Without it later ids would be looked up at the wrong position.
    NoteClass(bis);
    // The object's own record comes before those of its bases and members;
    // those of its constructor's arguments are elsewhere.
    if (!m_frames.empty() && m_frames.back().object == nullptr && t == *m_frames.back().slot)
    {
        // Once object is set the frame no longer matches, so a first base or member at the same
        // address is not mistaken for the pointee.
        m_frames.back().object = t;
        m_frames.back().objectClass = &bis;
        // Constructed: from here on other records may refer to it.
        *m_pointerObjects.Insert(t, PointerObject()).first = PointerObject{&bis, m_loadNumber, 0};
    }
    // The preamble that boost may read next belongs to this class, whatever class was pending
    // before.
    m_preambleClass = &bis;
    m_directObject = nullptr;
    common_iarchive<qnBIBoostArchive>::load_object(t, bis);
}

const boost::archive::detail::basic_pointer_iserializer*
qnBIBoostArchive::load_pointer(void*& t, const boost::archive::detail::basic_pointer_iserializer* bpis,
                               const boost::archive::detail::basic_pointer_iserializer* (*finder)(
                                   const boost::serialization::extended_type_info& eti))
{
    // Lets the class id overload see the declared type, which boost does not pass to it.
    m_pointerType = bpis;
    void* const before = t;
    // Pointers nest, so each call has its own frame. The slot refers to the caller's pointer,
    // where boost stores the new memory before it loads the object, and load_object recognises the
    // pointee by it.
    m_frames.emplace_back();
    m_frames.back().slot = &t;
    // Runs on success and on failure alike, so the stack stays balanced. An object whose loading
    // had begun goes on the built list, where EndOutermostLoad finds it if the load fails.
    auto finish = [this]() {
        const PointerFrame frame = m_frames.back();
        m_frames.pop_back();
        if (frame.object != nullptr)
            m_built.push_back(Built{frame.object, frame.objectClass});
        return frame;
    };
    const boost::archive::detail::basic_pointer_iserializer* result = nullptr;
    PointerFrame frame;
    try
    {
        result = common_iarchive<qnBIBoostArchive>::load_pointer(t, bpis, finder);
        frame = finish();
    }
    catch (...)
    {
        // Boost has put the new object's memory into t already.
        const PointerFrame failed = finish();
        // Memory that was allocated but never constructed is freed without running a destructor,
        // and the caller gets its old pointer back. An object that was constructed is on the built
        // list instead and must not be freed here.
        if (failed.object == nullptr && failed.unconstructed && t != before && t != nullptr)
        {
            ::operator delete(t);
            t = before;
        }
        throw;
    }
    // No object was started in this call, yet the pointer is set: the record referred to an
    // earlier object. A null pointer needs no check.
    if (frame.object == nullptr && t != nullptr)
        CheckReference(t, frame.storedClass);
    return result;
}

// Boost resolves a reference by the object id alone and takes the stored
// class id for the object's class: a damaged file can hand out an object of
// another class, or one whose memory is not yet constructed. A reference
// must name an object read through a pointer, completely constructed, of
// the class the record states.
void qnBIBoostArchive::CheckReference(const void* object,
                                      const boost::archive::detail::basic_iserializer* storedClass)
{
    // The map is keyed by address and filled in load_object, so memory that is only allocated is
    // not found. Classes are compared by the address of their serializer.
    const PointerObject* known = m_pointerObjects.Find(object);
    if (known == nullptr || known->objectClass != storedClass)
        RefuseClassId();
}

// One counter serves all output archives of the process, and being atomic it gives concurrent
// callers different numbers; input archives count separately.
std::size_t qnBOBoostArchive::NextRecordSlot()
{
    static std::atomic<std::size_t> next{0};
    return next++;
}

std::size_t qnBIBoostArchive::NextRecordSlot()
{
    static std::atomic<std::size_t> next{0};
    return next++;
}

void qnBIBoostArchive::EndOutermostLoad(bool failed)
{
    std::vector<Built> built;
    // Emptied before anything is destroyed, so the next load starts with a clean list. The load
    // number moves on after success and failure alike.
    built.swap(m_built);
    const std::uint64_t load = m_loadNumber++;
    if (failed)
    {
        std::set<const void*> deleted;
        // Inner pointers finish first, so the list runs from inner to outer and is walked
        // backwards. If A holds a pointer to B, the list is B, A, and A is destroyed before B.
        for (auto it = built.rbegin(); it != built.rend(); ++it)
        {
            // Objects adopted during this load have another owner and are left alone. The set
            // keeps an address that is listed twice from being destroyed twice.
            const PointerObject* known = m_pointerObjects.Find(it->object);
            const bool adopted = (known != nullptr && known->adoptedIn == load) || m_adopted.Contains(it->object);
            if (!adopted && deleted.insert(it->object).second)
            {
                // Forgotten before it is destroyed, so that no later reference can be matched to
                // the dead address.
                m_pointerObjects.Erase(it->object);
                it->objectClass->destroy(it->object);
            }
        }
    }
    m_adopted.Clear();
}

void qnBIBoostArchive::load(boost::serialization::item_version_type& value)
{
    value = boost::serialization::item_version_type(ReadUInt32(*m_basic));
}
} // namespace misc

namespace boost
{
namespace archive
{
namespace detail
{
// Boost defines these members in the .ipp file included above, so they must be instantiated for
// each custom archive type. Without this the serializer maps would be missing at link time.
template class archive_serializer_map<misc::qnBOBoostArchive>;
template class archive_serializer_map<misc::qnBIBoostArchive>;
template class common_oarchive<misc::qnBOBoostArchive>;
template class common_iarchive<misc::qnBIBoostArchive>;
} // namespace detail
} // namespace archive
} // namespace boost
