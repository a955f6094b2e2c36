// Saving and loading simulated moves through the archives: a simulation list
// of 1,000,000 moves (60 % general linear, 20 % revolved linear, 10 %
// two-point helix, 5 % sweep helix, 5 % thread traces, move ids,
// descriptions of 0 to 20 characters, 20 tools) to and from a memory
// stream, and the same moves as 1,000 move-cache blocks of 1,000 moves.
// Yardsticks: the field-by-field cache records the cache wrote before it
// used the tool move record (kept here as the reference writer and reader),
// and a plain memcpy of the cache blocks' byte count.
#include <qnArdevalCore/persistence/qnSimulationListRecords.h>
#include <qnArdevalCore/persistence/qnvTypeRegistry.h>
#include <qnArdevalCore/simulation/qnMoveCache.h>
#include <qnArdevalCore/simulation/qnvSimulationList.h>
#include <qnArdevalCore/tooltrace/qnvTool.h>
#include <qnArdevalCore/tooltrace/qnvToolTrace.h>

#include "EngineToolTestSupport.h"

#include <misc/qnException.h>
#include <misc/qnMemoryIOStream.h>
#include <moves/qnBoostArchives.h>

#include <benchmark/benchmark.h>
#include <boost/serialization/export.hpp>
#include <boost/serialization/split_member.hpp>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
using namespace Ardeval;
using Frame = MATH::Frame<float>;
using Point = cadcam::qnTPoint3d<float>;
using Bytes = std::vector<std::uint8_t>;
constexpr int kMoves = 1000000;
// kMoves must stay a multiple of this, because Blocks cuts the moves into full blocks only.
constexpr int kBlockMoves = 1000;

// ---------------------------------------------------------------- the reference records

constexpr std::int32_t kMoveClassVersion = 3;
// Marks that belong to the running cache and not to the move. They are masked out on saving, so
// the bytes don't depend on which moves were used before.
constexpr std::uint32_t kCacheMarks = qnvToolMove::kUsedMark | qnvToolMove::kKeptMark;

// These values are what the stream holds in front of each trace. TraceWriter and LoadTrace must
// agree on them, so a new kind needs a new number and a case on both sides.
enum TraceKind : short
{
    kNoTrace = -1,
    kGeneralLinear = 0,
    kGrindingThread = 1,
    kRevolvedLinear = 2,
    kTwoPointHelix = 3,
    kSweepHelix = 4,
    kThread = 5,
};

void SavePoint(misc::qnBOBoostArchive& ar, const qnvToolTrace::Point& p)
{
    ar.save(p.x);
    ar.save(p.y);
    ar.save(p.z);
}

qnvToolTrace::Point LoadPoint(misc::qnBIBoostArchive& ar)
{
    qnvToolTrace::Point p;
    ar.load(p.x);
    ar.load(p.y);
    ar.load(p.z);
    return p;
}

// Seven floats: the position, then the quaternion with w first. LoadFrame has to read them in the
// same order, as nothing in the stream names the fields.
void SaveFrame(misc::qnBOBoostArchive& ar, const qnvToolTrace::Frame& f)
{
    SavePoint(ar, f.position);
    ar.save(f.orientation.w);
    ar.save(f.orientation.x);
    ar.save(f.orientation.y);
    ar.save(f.orientation.z);
}

qnvToolTrace::Frame LoadFrame(misc::qnBIBoostArchive& ar)
{
    qnvToolTrace::Frame f;
    f.position = LoadPoint(ar);
    ar.load(f.orientation.w);
    ar.load(f.orientation.x);
    ar.load(f.orientation.y);
    ar.load(f.orientation.z);
    return f;
}

// Writes the kind and the fields of a trace.
class TraceWriter final : public qnvToolTraceVisitor
{
public:
    explicit TraceWriter(misc::qnBOBoostArchive& ar) : m_ar(ar) {}

    // Like the other overloads, this is reached through the trace's Accept, which picks the one
    // for the actual class. The field order here is the format that the matching case of LoadTrace
    // expects.
    void Visit(const qnvGrindingThreadToolTrace& t) override
    {
        Kind(kGrindingThread);
        SaveFrame(m_ar, t.GetStartFrame());
        SaveFrame(m_ar, t.GetEndFrame());
        // Cast to int so that the width on the stream matches the int that LoadTrace reads.
        m_ar.save(static_cast<int>(t.GetTurningRotaryAxis()));
    }
    // The stream holds centre and normal before the sweep angle, while the constructor called in
    // LoadTrace takes the angle first.
    void Visit(const qnvSweepHelixToolTrace& t) override
    {
        Kind(kSweepHelix);
        SaveFrame(m_ar, t.GetStartFrame());
        SavePoint(m_ar, t.GetCenter());
        SavePoint(m_ar, t.GetNormal());
        m_ar.save(t.GetSweepAngle());
        m_ar.save(t.GetHeightChange());
        m_ar.save(t.GetRadiusChange());
    }
    void Visit(const qnvTwoPointHelixToolTrace& t) override
    {
        Kind(kTwoPointHelix);
        SaveFrame(m_ar, t.GetStartFrame());
        SaveFrame(m_ar, t.GetEndFrame());
        SavePoint(m_ar, t.GetCenter());
        SavePoint(m_ar, t.GetNormal());
    }
    void Visit(const qnvThreadToolTrace& t) override
    {
        Kind(kThread);
        SaveFrame(m_ar, t.GetStoredStartFrame());
        SaveFrame(m_ar, t.GetFarFrame());
        m_ar.save(t.GetPitch());
        m_ar.save(t.GetOffset());
        m_ar.save(static_cast<int>(t.GetTurningAxis()));
        m_ar.save(t.IsNotAHelix());
    }
    void Visit(const qnvRevolvedLinearToolTrace& t) override
    {
        Kind(kRevolvedLinear);
        SavePoint(m_ar, t.GetStoredStartPosition());
        SavePoint(m_ar, t.GetStoredStartDirection());
        SavePoint(m_ar, t.GetStoredEndPosition());
        SavePoint(m_ar, t.GetStoredEndDirection());
    }
    void Visit(const qnvGeneralLinearToolTrace& t) override
    {
        Kind(kGeneralLinear);
        SaveFrame(m_ar, t.GetStartFrame());
        SaveFrame(m_ar, t.GetEndFrame());
    }
    // Catches a trace class that has no overload of its own. It throws, because no kind number
    // exists from which a reader could rebuild such a trace.
    void Visit(const qnvToolTrace&) override
    {
        throw misc::qnException(
            0, misc::MakeErrorMessage("Ardeval::MoveCache::WriteMoveBlock", L"Unknown tool trace kind."));
    }

private:
    // Must come before the fields, as LoadTrace chooses its case from this number.
    void Kind(short kind) { m_ar.save(kind); }
    misc::qnBOBoostArchive& m_ar;
};

// Reads the kind, then exactly the fields that the matching Visit wrote. Reading one field too
// many or too few would shift everything after it in the stream.
std::unique_ptr<qnvToolTrace> LoadTrace(misc::qnBIBoostArchive& ar)
{
    short kind = kNoTrace;
    ar.load(kind);
    switch (kind)
    {
    case kNoTrace:
        // No trace is a valid state, not an error; ReferenceLoadMove then builds the move without
        // one.
        return nullptr;
    case kGeneralLinear:
    {
        // The start is read in its own statement because C++ doesn't fix the order in which
        // arguments are evaluated. With two reads in one call, start and end could be swapped.
        const qnvToolTrace::Frame start = LoadFrame(ar);
        return std::make_unique<qnvGeneralLinearToolTrace>(start, LoadFrame(ar));
    }
    case kGrindingThread:
    {
        const qnvToolTrace::Frame start = LoadFrame(ar);
        const qnvToolTrace::Frame end = LoadFrame(ar);
        int axis = 0;
        ar.load(axis);
        return std::make_unique<qnvGrindingThreadToolTrace>(start, end, axis);
    }
    case kRevolvedLinear:
    {
        // The declarators of one declaration are initialised from left to right, so the points
        // arrive in the order written: start position, start direction, end position, end
        // direction.
        const qnvToolTrace::Point a = LoadPoint(ar), b = LoadPoint(ar), c = LoadPoint(ar), d = LoadPoint(ar);
        return std::make_unique<qnvRevolvedLinearToolTrace>(a, b, c, d);
    }
    case kTwoPointHelix:
    {
        const qnvToolTrace::Frame start = LoadFrame(ar);
        const qnvToolTrace::Frame end = LoadFrame(ar);
        const qnvToolTrace::Point center = LoadPoint(ar), normal = LoadPoint(ar);
        return std::make_unique<qnvTwoPointHelixToolTrace>(start, end, center, normal);
    }
    case kSweepHelix:
    {
        const qnvToolTrace::Frame start = LoadFrame(ar);
        const qnvToolTrace::Point center = LoadPoint(ar), normal = LoadPoint(ar);
        float sweep = 0, height = 0, radius = 0;
        ar.load(sweep);
        ar.load(height);
        ar.load(radius);
        return std::make_unique<qnvSweepHelixToolTrace>(start, sweep, center, normal, height, radius);
    }
    case kThread:
    {
        const qnvToolTrace::Frame start = LoadFrame(ar);
        const qnvToolTrace::Frame far = LoadFrame(ar);
        float pitch = 0, offset = 0;
        int axis = 0;
        bool notAHelix = false;
        ar.load(pitch);
        ar.load(offset);
        ar.load(axis);
        ar.load(notAHelix);
        return std::make_unique<qnvThreadToolTrace>(start, far, pitch, offset, axis, notAHelix);
    }
    default:
        // The length of an unknown kind can't be told from the stream, so there is no way to skip
        // it and go on.
        throw misc::qnException(0, misc::MakeErrorMessage("Ardeval::MoveCache::ReadMoveBlocks",
                                                          L"Unknown tool trace kind in a cache file."));
    }
}

// Descriptions as UTF-16 units behind a 64-bit count.
void SaveWide(misc::qnBOBoostArchive& ar, const misc::qnstring& text)
{
    // The units are collected first because their count is written ahead of them, and a character
    // outside the basic plane takes two.
    std::vector<unsigned short> units;
    units.reserve(text.size());
    for (wchar_t c : text)
    {
        const auto code = static_cast<std::uint32_t>(c);
        // Such a character is split into a surrogate pair. For U+1F600 the rest is 0xF600: the
        // upper bits give 0xD800 + 0x3D = 0xD83D, the lower ten bits 0xDC00 + 0x200 = 0xDE00.
        // Where wchar_t has 16 bits this branch is never taken and existing pairs pass through
        // unchanged.
        if (code >= 0x10000u && code <= 0x10FFFFu)
        {
            units.push_back(static_cast<unsigned short>(0xD800u + ((code - 0x10000u) >> 10)));
            units.push_back(static_cast<unsigned short>(0xDC00u + ((code - 0x10000u) & 0x3FFu)));
        }
        else
            units.push_back(static_cast<unsigned short>(code));
    }
    ar.save(static_cast<unsigned long long>(units.size()));
    for (unsigned short u : units)
        ar.save(u);
}

misc::qnstring LoadWide(misc::qnBIBoostArchive& ar)
{
    unsigned long long count = 0;
    ar.load(count);
    std::wstring text;
    for (unsigned long long i = 0; i < count; ++i)
    {
        unsigned short u = 0;
        ar.load(u);
        // A high surrogate is joined with the next unit only if the count still covers one.
        // Without that test a text ending in a lone surrogate would consume bytes of the next
        // field; so it is kept as it is.
        if (u >= 0xD800u && u < 0xDC00u && i + 1 < count)
        {
            unsigned short low = 0;
            ar.load(low);
            // The second unit has been read as well, so it must count towards the total.
            ++i;
            // Reverses the split: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            text.push_back(static_cast<wchar_t>(0x10000u + ((u - 0xD800u) << 10) + (low - 0xDC00u)));
        }
        else
            text.push_back(static_cast<wchar_t>(u));
    }
    return misc::qnstring(text);
}

// Writes one move as class id, version, trace, parameters and flags. A null move is the id -1
// alone, which ReferenceLoadMove recognises before reading anything else.
void ReferenceSaveMove(misc::qnBOBoostArchive& ar, const qnvToolMove* move)
{
    if (move == nullptr)
    {
        ar.save(static_cast<short>(-1));
        return;
    }
    ar.save(static_cast<short>(0));
    ar.save(static_cast<int>(kMoveClassVersion));
    if (const qnvToolTrace* trace = move->GetTrace())
    {
        TraceWriter writer(ar);
        trace->Accept(writer);
    }
    else
        ar.save(static_cast<short>(kNoTrace));
    const qnvAdditionalMoveParameters& p = move->GetParameters();
    ar.save(static_cast<int>(p.sequenceNumber));
    ar.save(p.moveId);
    SaveWide(ar, p.text);
    // The signed index travels as an unsigned 64-bit value and is cast back on loading, so a
    // negative index survives the round trip.
    ar.save(static_cast<unsigned long long>(p.toolIdx));
    ar.save(static_cast<int>(p.operationId));
    ar.save(p.rapid);
    ar.save(static_cast<int>(move->GetFlags() & ~kCacheMarks));
}

qnvToolMoveRef ReferenceLoadMove(misc::qnBIBoostArchive& ar)
{
    short classId = -1;
    ar.load(classId);
    if (classId == -1)
        return qnvToolMoveRef();
    int version = 0;
    ar.load(version);
    std::unique_ptr<qnvToolTrace> trace = LoadTrace(ar);
    qnvAdditionalMoveParameters p;
    int sequence = 0, operation = 0;
    unsigned long long tool = 0;
    ar.load(sequence);
    ar.load(p.moveId);
    p.text = LoadWide(ar);
    ar.load(tool);
    ar.load(operation);
    ar.load(p.rapid);
    p.sequenceNumber = sequence;
    p.toolIdx = static_cast<std::int64_t>(tool);
    p.operationId = operation;
    // The state a record older than version 2 ends up with, as neither branch below reads anything
    // for it.
    std::int32_t state = 1;
    // Version 3 holds the flags directly. Version 2 holds a number from -1 to 1 that is shifted up
    // by one: -1 becomes 0, 0 becomes 1, 1 becomes 2, and anything outside that range becomes 0.
    if (version >= 3)
        ar.load(state);
    else if (version == 2)
    {
        int stored = 0;
        ar.load(stored);
        state = stored >= -1 && stored <= 1 ? stored + 1 : 0;
    }
    qnvToolMove* move =
        trace ? new qnvToolMove(*trace, p, static_cast<std::uint32_t>(state)) : new qnvToolMove();
    // The constructor with arguments needs a trace to refer to. A move without one is
    // default-constructed, so its parameters and flags are set here afterwards.
    if (!trace)
    {
        move->GetParameters() = p;
        move->SetFlags(static_cast<std::uint32_t>(state));
    }
    return qnvToolMoveRef(move);
}

// ---------------------------------------------------------------- the floor
//
// A stripped prototype of the list records: plain classes with the same
// members, class versions, base chains and tracking as the trace and move
// records, written through the same archives as the same bytes (the class
// names differ in their first letter only, as the real names are taken in
// this process), and read back without any of the records' checks, counts
// or ownership.

} // namespace

namespace proto
{
using Frame = MATH::Frame<float>;
using Point = cadcam::qnTPoint3d<float>;

// Abstract, as the trace base is: a pointer of it registers no class.
struct Trace
{
    // Virtual because proto::Move deletes its trace through a pointer to this base.
    virtual ~Trace() = default;
    virtual int Kind() const = 0;
    // Writes no fields, but the derived classes still pass through it, so this level of the base
    // chain takes part in serialization as well.
    template <class Archive> void serialize(Archive&, unsigned) {}
};
// Adds no data of its own; it is there to give the linear traces the same number of base levels as
// the real ones. base_object also registers the base relation with Boost, which saving through a
// Trace pointer depends on.
struct Linear : Trace
{
    template <class Archive> void serialize(Archive& ar, unsigned) { ar& boost::serialization::base_object<Trace>(*this); }
};
struct GeneralLinear : Linear
{
    int Kind() const override { return 0; }
    Frame start, end;
    // The base goes first and the members follow in stream order. Changing the order here would
    // change the bytes and fail the comparison in PrototypeWritesOurBytes.
    template <class Archive> void serialize(Archive& ar, unsigned)
    {
        ar& boost::serialization::base_object<Linear>(*this);
        ar& start;
        ar& end;
    }
};
struct RevolvedLinear : Linear
{
    int Kind() const override { return 2; }
    Point a, b, c, d;
    template <class Archive> void serialize(Archive& ar, unsigned)
    {
        ar& boost::serialization::base_object<Linear>(*this);
        ar& a;
        ar& b;
        ar& c;
        ar& d;
    }
};
// Leaves Kind undefined and so stays abstract; only the two derived helices are ever created.
struct Helix : Trace
{
    Frame start;
    Point center, normal;
    template <class Archive> void serialize(Archive& ar, unsigned)
    {
        ar& boost::serialization::base_object<Trace>(*this);
        ar& start;
        ar& center;
        ar& normal;
    }
};
struct TwoPointHelix : Helix
{
    int Kind() const override { return 3; }
    Frame end;
    template <class Archive> void serialize(Archive& ar, unsigned)
    {
        // The end frame follows the shared helix part, so the order is start, centre, normal, end.
        // The reference writer puts the end before the centre, so the two formats are not
        // interchangeable.
        ar& boost::serialization::base_object<Helix>(*this);
        ar& end;
    }
};
struct SweepHelix : Helix
{
    int Kind() const override { return 4; }
    float sweep = 0, height = 0, radius = 0;
    template <class Archive> void serialize(Archive& ar, unsigned)
    {
        ar& boost::serialization::base_object<Helix>(*this);
        ar& sweep;
        ar& height;
        ar& radius;
    }
};
struct Thread : Trace
{
    int Kind() const override { return 5; }
    Frame start, far;
    float pitch = 0, offset = 0;
    std::int32_t axis = 0;
    // Unlike the helices, the thread derives from Trace directly and writes both of its frames
    // itself.
    template <class Archive> void serialize(Archive& ar, unsigned)
    {
        ar& boost::serialization::base_object<Trace>(*this);
        ar& start;
        ar& far;
        ar& pitch;
        ar& offset;
        ar& axis;
    }
};
struct Parameters
{
    std::int32_t sequence = 0;
    float id = 0;
    std::wstring text;
    std::uint64_t tool = 0;
    std::int32_t operation = 0;
    bool rapid = false;
    // One function serves both directions, since the & operator writes on an output archive and
    // reads on an input archive.
    template <class Archive> void serialize(Archive& ar, unsigned)
    {
        ar& sequence;
        ar& id;
        ar& text;
        ar& tool;
        ar& operation;
        ar& rapid;
    }
};
// Owns its trace and deletes it in the destructor. Moves are therefore handled by pointer in
// MoveList and not copied.
struct Move
{
    Trace* trace = nullptr;
    Parameters parameters;
    misc::qnArchiveULong flags;
    ~Move() { delete trace; }
    template <class Archive> void serialize(Archive& ar, unsigned)
    {
        // Saved through the base pointer, so the archive also records which derived class to
        // create on loading. A null pointer is allowed.
        ar& trace;
        ar& parameters;
        ar& flags;
    }
};
struct MoveList
{
    std::vector<Move*> moves;
    MoveList() = default;
    // The list deletes its moves, so a copy would delete the same moves a second time.
    MoveList(const MoveList&) = delete;
    MoveList& operator=(const MoveList&) = delete;
    ~MoveList()
    {
        for (Move* move : moves)
            delete move;
    }
    template <class Archive> void save(Archive& ar, unsigned) const
    {
        // The count is narrowed to 32 bits on purpose of the format: load reads the same type back
        // before the moves.
        const std::int32_t count = std::int32_t(moves.size());
        ar << count;
        for (const Move* move : moves)
            ar << move;
    }
    // Expects an empty list, as it appends to what is there. Each pointer starts as null, the
    // archive creates the object, and the list takes ownership of it.
    template <class Archive> void load(Archive& ar, unsigned)
    {
        std::int32_t count = 0;
        ar >> count;
        moves.reserve(std::size_t(count));
        for (std::int32_t i = 0; i < count; ++i)
        {
            Move* move = nullptr;
            ar >> move;
            moves.push_back(move);
        }
    }
    // Generates the serialize function that calls save or load, depending on the direction of the
    // archive.
    BOOST_SERIALIZATION_SPLIT_MEMBER()
};
struct List
{
    MoveList moveList;
    template <class Archive> void serialize(Archive& ar, unsigned) { ar& moveList; }
};
} // namespace proto

namespace misc
{
// The specialization has to stand after the definition of Parameters and before the first code
// that serializes it; otherwise the general template could already be in use for this type.
template <> struct qnPlainValueRecord<proto::Parameters> : std::true_type
{
};
} // namespace misc

// Versions and class names become part of the stream, so they must follow the real records. The
// names have the same length as the real ones and differ in one letter, which lets
// PrototypeWritesOurBytes change them in place without moving any byte. The export macros also
// make the derived classes known to Boost, so that they can be saved and loaded through a Trace
// pointer.
BOOST_CLASS_VERSION(proto::TwoPointHelix, 1)
BOOST_CLASS_VERSION(proto::Move, 3)
BOOST_CLASS_VERSION(proto::MoveList, 1)
BOOST_CLASS_EXPORT_KEY2(proto::Trace, "pnvToolTrace")
BOOST_CLASS_EXPORT_KEY2(proto::Linear, "pnvLinearToolTrace")
BOOST_CLASS_EXPORT_KEY2(proto::GeneralLinear, "pnvGeneralLinearToolTrace")
BOOST_CLASS_EXPORT_KEY2(proto::RevolvedLinear, "pnvRevolvedLinearToolTrace")
BOOST_CLASS_EXPORT_KEY2(proto::Helix, "pnvAbstractHelixToolTrace")
BOOST_CLASS_EXPORT_KEY2(proto::TwoPointHelix, "pnvHelixToolTrace")
BOOST_CLASS_EXPORT_KEY2(proto::SweepHelix, "pnvSweepHelixToolTrace")
BOOST_CLASS_EXPORT_KEY2(proto::Thread, "pnvThreadToolTrace")
BOOST_CLASS_EXPORT_IMPLEMENT(proto::Trace)
BOOST_CLASS_EXPORT_IMPLEMENT(proto::Linear)
BOOST_CLASS_EXPORT_IMPLEMENT(proto::GeneralLinear)
BOOST_CLASS_EXPORT_IMPLEMENT(proto::RevolvedLinear)
BOOST_CLASS_EXPORT_IMPLEMENT(proto::Helix)
BOOST_CLASS_EXPORT_IMPLEMENT(proto::TwoPointHelix)
BOOST_CLASS_EXPORT_IMPLEMENT(proto::SweepHelix)
BOOST_CLASS_EXPORT_IMPLEMENT(proto::Thread)

namespace
{
// The prototype's copy of a trace.
class ProtoTraceMaker final : public qnvToolTraceVisitor
{
public:
    // An owning raw pointer that proto::Move takes over after Accept. It stays null for the trace
    // classes whose overload does nothing.
    proto::Trace* made = nullptr;

    // There is no prototype for this kind, and the generated moves contain none of it.
    void Visit(const qnvGrindingThreadToolTrace&) override {}
    void Visit(const qnvSweepHelixToolTrace& t) override
    {
        auto* p = new proto::SweepHelix;
        Helix(*p, t);
        p->sweep = t.GetSweepAngle();
        p->height = t.GetHeightChange();
        p->radius = t.GetRadiusChange();
        made = p;
    }
    void Visit(const qnvTwoPointHelixToolTrace& t) override
    {
        auto* p = new proto::TwoPointHelix;
        Helix(*p, t);
        p->end = t.GetEndFrame();
        made = p;
    }
    void Visit(const qnvThreadToolTrace& t) override
    {
        auto* p = new proto::Thread;
        p->start = t.GetStoredStartFrame();
        p->far = t.GetFarFrame();
        p->pitch = t.GetPitch();
        p->offset = t.GetOffset();
        // The turning axis is the last field copied; the prototype's thread has no member for the
        // flag that the reference writer saves after it.
        p->axis = t.GetTurningAxis();
        made = p;
    }
    void Visit(const qnvRevolvedLinearToolTrace& t) override
    {
        auto* p = new proto::RevolvedLinear;
        p->a = t.GetStoredStartPosition();
        p->b = t.GetStoredStartDirection();
        p->c = t.GetStoredEndPosition();
        p->d = t.GetStoredEndDirection();
        made = p;
    }
    void Visit(const qnvGeneralLinearToolTrace& t) override
    {
        auto* p = new proto::GeneralLinear;
        // The qualified name calls this class's own version and bypasses virtual dispatch.
        p->start = t.qnvGeneralLinearToolTrace::GetStartFrame();
        p->end = t.qnvGeneralLinearToolTrace::GetEndFrame();
        made = p;
    }
    void Visit(const qnvToolTrace&) override {}

private:
    // Fills the part both helices share. The parameter is the common base, so each Visit passes
    // its own object before adding its remaining fields.
    static void Helix(proto::Helix& p, const qnvHelixToolTrace& t)
    {
        p.start = t.qnvHelixToolTrace::GetStartFrame();
        p.center = t.GetCenter();
        p.normal = t.GetNormal();
    }
};

// ---------------------------------------------------------------- the moves

struct Moves
{
    qnvSimulationList list;
    MoveCache::MoveRefs refs;

    // Builds the same million moves in three forms: the simulation list, references to its moves
    // for the cache blocks, and the prototype's copies. All benchmarks thus work on equal content.
    Moves()
    {
        // Twenty tools, numbered 0 to 19, to match the tool index i % 20 given to the moves below.
        for (int t = 0; t < 20; ++t)
        {
            qnvToolPointer tool(new qnvTool(enginetooltest::ToolPointer(enginetooltest::MakeGeneric(1, 1, 0, 1)), t,
                                            TB_GENERIC));
            list.AppendTool(tool);
        }
        // The fixed seed gives the same sequence of random numbers in each run, so byte counts and
        // timings can be compared.
        std::mt19937 random(7);
        std::uniform_real_distribution<float> coordinate(-50.0f, 50.0f);
        const auto frame = [&] {
            // The quaternion has length 1: 0.64 + 0.04 + 0.16 + 0.16 = 1.
            return Frame(Point(coordinate(random), coordinate(random), coordinate(random)),
                         MATH::Quaternion<float>(0.8f, 0.2f, -0.4f, 0.4f));
        };
        const auto point = [&] { return Point(coordinate(random), coordinate(random), coordinate(random)); };
        for (int i = 0; i < kMoves; ++i)
        {
            qnvAdditionalMoveParameters p;
            p.sequenceNumber = i;
            p.moveId = float(i) * 0.5f;
            // One letter repeated, with lengths from 0 to 20. Move 45 gets 45 % 21 = 3 letters of
            // number 45 % 26 = 19, so "ttt"; move 0 gets an empty text.
            p.text = misc::qnstring(std::wstring(static_cast<std::size_t>(i % 21), L'a' + wchar_t(i % 26)));
            p.toolIdx = i % 20;
            p.operationId = i / 1000;
            p.rapid = i % 7 == 0;
            // Each run of twenty moves has the same mix: 12 general linear, 4 revolved, 2
            // two-point helices, 1 sweep helix and 1 thread. As the tool index is also i % 20, a
            // given tool always runs the same kind of trace.
            const int kind = i % 20;
            if (kind < 12)
                list.AppendMove(qnvGeneralLinearToolTrace(frame(), frame()), p);
            else if (kind < 16)
                list.AppendMove(qnvRevolvedLinearToolTrace(point(), Point(0, 0, 1), point(), Point(0, 0.6f, 0.8f)), p);
            else if (kind < 18)
                list.AppendMove(qnvTwoPointHelixToolTrace(frame(), frame(), point(), Point(0, 0, 1)), p);
            else if (kind < 19)
                list.AppendMove(qnvSweepHelixToolTrace(frame(), 90.0f, point(), Point(0, 0, 1), 1.0f, 0.0f), p);
            else
                list.AppendMove(qnvThreadToolTrace(frame(), frame(), 1.5f, 0.0f, 2, false), p);
        }
        // A second pass over the finished list. Every move was appended with a trace, so GetTrace
        // can be used here without a null test.
        for (qnvToolMove* move : list.moveList.GetMoves())
        {
            refs.push_back(qnvToolMoveRef(move));
            ProtoTraceMaker maker;
            move->GetTrace()->Accept(maker);
            auto* p = new proto::Move;
            p->trace = maker.made;
            const qnvAdditionalMoveParameters& q = move->GetParameters();
            p->parameters.sequence = q.sequenceNumber;
            p->parameters.id = q.moveId;
            p->parameters.text = q.text;
            p->parameters.tool = std::uint64_t(q.toolIdx);
            p->parameters.operation = q.operationId;
            p->parameters.rapid = q.rapid;
            // Masked in the same way as in ReferenceSaveMove, so the cache's marks don't enter the
            // prototype's bytes either.
            p->flags.value = move->GetFlags() & ~kCacheMarks;
            prototype.moveList.moves.push_back(p);
        }
    }

    proto::List prototype;
};

// Built once, on the first call, and shared by all benchmarks in this file. It is const, so one
// benchmark can't change the input of the next.
const Moves& TheMoves()
{
    static const Moves moves;
    return moves;
}

// Memory streams grow by whole pages; large pages keep the copies few.
constexpr std::uint64_t kStreamPage = std::uint64_t(1) << 26;

template <class List> __attribute__((noinline)) Bytes SavedList(const List& list)
{
    misc::qnMemoryIOStream stream;
    stream.SetPageSize(kStreamPage);
    {
        // The inner scope ends the archive before the buffer is read, so whatever it still writes
        // on destruction is included. The copy into the returned vector is part of the time
        // measured.
        misc::qnBOBoostArchive archive(&stream);
        archive << list;
    }
    return Bytes(stream.GetBuffer(), stream.GetBuffer() + stream.GetSize());
}

template <class List> __attribute__((noinline)) std::unique_ptr<List> LoadedList(const Bytes& bytes)
{
    misc::qnMemoryIOStream stream;
    stream.SetPageSize(kStreamPage);
    stream.Write(bytes.data(), bytes.size());
    // Writing leaves the position at the end, so it is set back for the archive to read from the
    // first byte. Filling the stream is part of each load, for ours and the prototype alike.
    stream.SetPosition(0);
    auto list = std::make_unique<List>();
    {
        misc::qnBIBoostArchive archive(&stream);
        archive >> *list;
    }
    return list;
}

// The prototype's bytes after its lists' preambles, with the class names'
// first letter put back, must stand in ours as they are.
bool PrototypeWritesOurBytes(const Bytes& ours, Bytes prototype)
{
    // The first 19 bytes are left out of the comparison; only what follows them has to appear in
    // ours.
    constexpr std::size_t kHeaderAndPreamble = 9 + 5 + 5;
    // The letters "pnv" as 16-bit characters with the low byte first, which is how the class names
    // stand in the stream.
    const std::uint8_t from[] = {'p', 0, 'n', 0, 'v', 0};
    // Each hit has its first byte changed to 'q', then the search goes on from the following byte
    // until nothing is found.
    for (auto at = prototype.begin();
         (at = std::search(at, prototype.end(), std::begin(from), std::end(from))) != prototype.end(); ++at)
        *at = 'q';
    // The size is tested first, since begin() + 19 would not be a valid position in a shorter
    // vector. The rest must then occur in ours as one unbroken run, not just in pieces.
    return prototype.size() > kHeaderAndPreamble &&
           std::search(ours.begin(), ours.end(), prototype.begin() + kHeaderAndPreamble, prototype.end()) !=
               ours.end();
}

// Writes the moves block by block, either with the cache's own writer or with the reference
// format. Both paths copy the references of a block first, so that cost is the same for each.
void Blocks(misc::qnMemoryIOStream& stream, const MoveCache::MoveRefs& refs, bool reference)
{
    for (std::size_t first = 0; first < refs.size(); first += kBlockMoves)
    {
        // The end is not limited to the size, so refs must hold a multiple of kBlockMoves. With
        // 1,000,000 moves the last block runs from 999,000 to exactly the end.
        const MoveCache::MoveRefs block(refs.begin() + std::ptrdiff_t(first),
                                        refs.begin() + std::ptrdiff_t(first + kBlockMoves));
        if (!reference)
        {
            MoveCache::WriteMoveBlock(stream, block);
            continue;
        }
        // A new archive for each block, matched by the new archive that ReferenceRead opens per
        // block. Using one archive on one side only would put reader and writer out of step.
        misc::qnBOBoostArchive ar(&stream);
        ar.save(static_cast<int>(block.size()));
        for (const qnvToolMoveRef& move : block)
            ReferenceSaveMove(ar, move.Get());
    }
}

void ReferenceRead(misc::qnMemoryIOStream& stream, MoveCache::MoveRefs& moves)
{
    // The number of blocks isn't stored, so reading goes on until the stream is used up; each
    // block gives its own number of moves.
    while (stream.GetRemainingBytes() > 0)
    {
        misc::qnBIBoostArchive ar(&stream);
        int count = 0;
        ar.load(count);
        for (int i = 0; i < count; ++i)
            moves.push_back(ReferenceLoadMove(ar));
    }
}

// Every benchmark that calls this handles all kMoves moves in each iteration, so only the byte
// count differs.
void Count(benchmark::State& state, std::size_t bytes)
{
    state.SetItemsProcessed(state.iterations() * kMoves);
    state.SetBytesProcessed(state.iterations() * std::int64_t(bytes));
}

// Arg 0: ours; arg 1: the prototype.
void BM_ListSave(benchmark::State& state)
{
    const Moves& moves = TheMoves();
    const bool prototype = state.range(0) != 0;
    std::size_t size = 0;
    for (auto _ : state)
        size = prototype ? SavedList(moves.prototype).size() : SavedList(moves.list).size();
    Count(state, size);
}

void BM_ListLoad(benchmark::State& state)
{
    const bool prototype = state.range(0) != 0;
    const Bytes bytes = prototype ? SavedList(TheMoves().prototype) : SavedList(TheMoves().list);
    // Checked once before timing: the prototype is only a fair yardstick if it reads the same
    // bytes. After SkipWithError the function must return by itself, as the call doesn't leave it.
    if (prototype && !PrototypeWritesOurBytes(SavedList(TheMoves().list), bytes))
    {
        state.SkipWithError("the prototype's bytes differ from ours");
        return;
    }
    for (auto _ : state)
    {
        std::size_t count = 0;
        if (prototype)
        {
            auto list = LoadedList<proto::List>(bytes);
            count = list->moveList.moves.size();
            // Each branch pauses before releasing its list, so freeing a million moves isn't
            // counted as loading. The clock is started again once, after both branches.
            state.PauseTiming();
            list.reset();
        }
        else
        {
            auto list = LoadedList<qnvSimulationList>(bytes);
            count = list->GetMoveCount();
            state.PauseTiming();
            list.reset();
        }
        benchmark::DoNotOptimize(count);
        state.ResumeTiming();
    }
    Count(state, bytes.size());
}

void BM_CacheBlocksWrite(benchmark::State& state)
{
    const bool reference = state.range(0) != 0;
    std::size_t size = 0;
    for (auto _ : state)
    {
        // A new stream in each iteration, so its growth is included in the write time every time.
        misc::qnMemoryIOStream stream;
        stream.SetPageSize(kStreamPage);
        Blocks(stream, TheMoves().refs, reference);
        size = stream.GetSize();
    }
    Count(state, size);
}

void BM_CacheBlocksRead(benchmark::State& state)
{
    const bool reference = state.range(0) != 0;
    misc::qnMemoryIOStream written;
    written.SetPageSize(kStreamPage);
    // Written once in advance and then copied, so that each iteration can fill a fresh stream with
    // identical bytes.
    Blocks(written, TheMoves().refs, reference);
    const Bytes bytes(written.GetBuffer(), written.GetBuffer() + written.GetSize());
    for (auto _ : state)
    {
        misc::qnMemoryIOStream stream;
        stream.SetPageSize(kStreamPage);
        stream.Write(bytes.data(), bytes.size());
        stream.SetPosition(0);
        MoveCache::MoveRefs moves;
        if (reference)
            ReferenceRead(stream, moves);
        else
            MoveCache::ReadMoveBlocks(stream, moves);
        benchmark::DoNotOptimize(moves.size());
        state.PauseTiming();
        // Swapping with an empty temporary frees the references and the vector's storage while the
        // clock is paused. A plain clear would keep the storage until the vector's end, with the
        // clock running.
        MoveCache::MoveRefs().swap(moves);
        state.ResumeTiming();
    }
    Count(state, bytes.size());
}

// The byte count of the new cache blocks, copied once.
void BM_RawMemcpy(benchmark::State& state)
{
    misc::qnMemoryIOStream written;
    written.SetPageSize(kStreamPage);
    Blocks(written, TheMoves().refs, false);
    const Bytes bytes(written.GetBuffer(), written.GetBuffer() + written.GetSize());
    // Allocated and zeroed before the loop, so neither the allocation nor the first touch of its
    // memory is timed.
    Bytes target(bytes.size());
    for (auto _ : state)
    {
        std::memcpy(target.data(), bytes.data(), bytes.size());
        benchmark::ClobberMemory();
    }
    Count(state, bytes.size());
}

// Three fixed iterations, since each one handles a million moves. Argument 0 runs the project's
// own records and 1 the yardstick: the prototype for the lists, the reference format for the
// blocks.
BENCHMARK(BM_ListSave)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ListLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CacheBlocksWrite)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CacheBlocksRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
// No fixed count here, so the library chooses how often to repeat this much shorter pass.
BENCHMARK(BM_RawMemcpy)->Unit(benchmark::kMillisecond);
} // namespace
