/*
 * Converts tool traces, interface moves, tool moves and motions to and from archives, mostly as
 * pairs of save and load joined by split_free. Saving writes the base part first and then what the
 * getters return; loading reads the same order into local variables and hands them over through
 * setters or a newly built object. Derived trace records nest the record of their base class, so a
 * change to the general linear or helix record also changes the records built on it. A tool move
 * stores its trace through a base pointer and becomes the owner of the trace read back. Class
 * versions are handled inside the load functions, while saving writes the current layout only.
 */
#pragma once
// Archive records of the tool traces, the interface moves and the tool move.
//
// Traces go through pointers to qnvToolTrace: each record starts with its
// base part (an object of the base class, down from the empty qnvToolTrace
// part), then its own members. The two-point helix of class version 0 stood
// on qnvToolTrace directly with its members in another order; it is read into
// the same fields. The thread trace's not-a-helix flag is derived at cut time
// and never stored: a thread read back has it clear.
//
// The tool move (class version 3) is written through pointers of its own
// class: its trace pointer (null for a move without trace), its parameters,
// then its flag word as an 8-byte size. The move cache's two marks are run
// time state and never written; a stored word of 2^31 or more is refused
// (qnmiscException 2157). Version 2 held a small int instead of the word,
// versions 0 and 1 nothing (flag word 1). A loaded trace must be a new object
// of its own: a file that names one trace from two moves is refused.
#include "qnArdevalCore/persistence/qnGeometryRecords.h"
// Every unit that builds these serializers sees the registered class versions.
#include "qnArdevalCore/persistence/qnvTypeRegistry.h"

#include "qnArdevalCore/tooltrace/qnvToolMove.h"
#include "qnArdevalCore/tooltrace/qnvToolTrace.h"

#include <qnArdevalUtil/qnMotion.h>
#include <qnArdevalUtil/qnMove.h>

#include <boost/serialization/base_object.hpp>
#include <boost/serialization/map.hpp>
#include <boost/serialization/vector.hpp>
#include <boost/serialization/split_free.hpp>
#include <boost/serialization/string.hpp>
#include <boost/type_traits/is_polymorphic.hpp>

#include <cstdint>
#include <memory>

// The tool move has no export key and is never stored through a base: its
// pointers carry the class id only, as those of a plain class do (its count
// base is polymorphic only so that the last release can delete it).
namespace boost
{
// The library asks this trait whether to look up the dynamic type behind a pointer. With false the
// static type is taken as the real one, so an object of a class derived from qnvToolMove cannot be
// stored through such a pointer. The specialisation has to be seen before a serializer of the
// class is instantiated.
template <> struct is_polymorphic<Ardeval::qnvToolMove> : public false_type
{
};
} // namespace boost

namespace misc
{
template <> struct qnPlainValueRecord<Ardeval::qnvAdditionalMoveParameters> : std::true_type
{
};
} // namespace misc

namespace Ardeval
{
namespace moverecords
{
// Both marks in one mask, so that saving can clear them in a single step.
constexpr std::uint32_t kCacheMarks = qnvToolMove::kUsedMark | qnvToolMove::kKeptMark;

// Builds the text as place, colon, reason, for example "Ardeval::qnvToolMove::load: a trace is not
// a new object of its own". As it does not return, callers need no code after it.
[[noreturn]] inline void Refuse(const wchar_t* where, const wchar_t* what)
{
    throw misc::qnException(0, misc::qnstring(where) + misc::qnstring(L": ") + misc::qnstring(what));
}
} // namespace moverecords
} // namespace Ardeval

namespace boost
{
namespace serialization
{
// Has no data but must stay: the linear, helix and thread records serialize this part, and through
// base_object the library learns how each kind relates to the base pointer it is stored by.
template <class Archive> void serialize(Archive&, Ardeval::qnvToolTrace&, const unsigned int) {}

template <class Archive> void serialize(Archive& archive, Ardeval::qnvLinearToolTrace& trace, const unsigned int)
{
    archive& base_object<Ardeval::qnvToolTrace>(trace);
}

template <class Archive>
void save(Archive& archive, const Ardeval::qnvGeneralLinearToolTrace& trace, const unsigned int)
{
    archive << base_object<Ardeval::qnvLinearToolTrace>(trace);
    // The qualified calls take the frames of this class even if a derived class overrides the
    // getters. That matters because the grinding thread trace embeds this record, and its object
    // arrives here as a reference to the base.
    const MATH::Frame<float> start = trace.qnvGeneralLinearToolTrace::GetStartFrame();
    const MATH::Frame<float> end = trace.qnvGeneralLinearToolTrace::GetEndFrame();
    archive << start;
    archive << end;
}

template <class Archive> void load(Archive& archive, Ardeval::qnvGeneralLinearToolTrace& trace, const unsigned int)
{
    archive >> base_object<Ardeval::qnvLinearToolTrace>(trace);
    MATH::Frame<float> start;
    MATH::Frame<float> end;
    archive >> start;
    archive >> end;
    // Both frames are set together, after both have been read.
    trace.SetFrames(start, end);
}

template <class Archive>
void save(Archive& archive, const Ardeval::qnvRevolvedLinearToolTrace& trace, const unsigned int)
{
    archive << base_object<Ardeval::qnvLinearToolTrace>(trace);
    // Start position, start direction, end position, end direction: the reader takes them as two
    // pairs in this order.
    archive << trace.GetStoredStartPosition();
    archive << trace.GetStoredStartDirection();
    archive << trace.GetStoredEndPosition();
    archive << trace.GetStoredEndDirection();
}

template <class Archive> void load(Archive& archive, Ardeval::qnvRevolvedLinearToolTrace& trace, const unsigned int)
{
    archive >> base_object<Ardeval::qnvLinearToolTrace>(trace);
    cadcam::qnTPoint3d<float> tip;
    cadcam::qnTPoint3d<float> axis;
    archive >> tip;
    archive >> axis;
    // The first pair has to be handed over here, because the same two variables receive the end
    // pair next.
    trace.SetStart(tip, axis);
    archive >> tip;
    archive >> axis;
    trace.SetEnd(tip, axis);
}

template <class Archive>
void save(Archive& archive, const Ardeval::qnvGrindingThreadToolTrace& trace, const unsigned int)
{
    // The nested parts come first, so the values in the file are start frame, end frame and then
    // the axis.
    archive << base_object<Ardeval::qnvGeneralLinearToolTrace>(trace);
    // Copied to a 32-bit integer so that the size on file is fixed here and does not follow the
    // getter's return type.
    const std::int32_t axis = trace.GetTurningRotaryAxis();
    archive << axis;
}

template <class Archive> void load(Archive& archive, Ardeval::qnvGrindingThreadToolTrace& trace, const unsigned int)
{
    archive >> base_object<Ardeval::qnvGeneralLinearToolTrace>(trace);
    std::int32_t axis = 0;
    archive >> axis;
    trace.SetTurningRotaryAxis(axis);
}

template <class Archive> void save(Archive& archive, const Ardeval::qnvHelixToolTrace& trace, const unsigned int)
{
    archive << base_object<Ardeval::qnvToolTrace>(trace);
    // Qualified for the same reason as in the general linear trace: the sweep helix and the
    // two-point helix both embed this record, and the start frame has to be the helix's own.
    const MATH::Frame<float> start = trace.qnvHelixToolTrace::GetStartFrame();
    archive << start;
    archive << trace.GetCenter();
    archive << trace.GetNormal();
}

template <class Archive> void load(Archive& archive, Ardeval::qnvHelixToolTrace& trace, const unsigned int)
{
    archive >> base_object<Ardeval::qnvToolTrace>(trace);
    MATH::Frame<float> start;
    cadcam::qnTPoint3d<float> center;
    cadcam::qnTPoint3d<float> normal;
    archive >> start;
    archive >> center;
    archive >> normal;
    trace.SetStartFrame(start);
    trace.SetCenter(center);
    trace.SetNormal(normal);
}

template <class Archive>
void save(Archive& archive, const Ardeval::qnvSweepHelixToolTrace& trace, const unsigned int)
{
    // The helix part brings start frame, center and normal, so only the three values that shape
    // the sweep are added here.
    archive << base_object<Ardeval::qnvHelixToolTrace>(trace);
    const float sweep = trace.GetSweepAngle();
    const float height = trace.GetHeightChange();
    const float radius = trace.GetRadiusChange();
    archive << sweep;
    archive << height;
    archive << radius;
}

template <class Archive> void load(Archive& archive, Ardeval::qnvSweepHelixToolTrace& trace, const unsigned int)
{
    archive >> base_object<Ardeval::qnvHelixToolTrace>(trace);
    float sweep = 0.0f;
    float height = 0.0f;
    float radius = 0.0f;
    archive >> sweep;
    archive >> height;
    archive >> radius;
    // Takes the values in file order: sweep, height change, radius change. All three are floats,
    // so a swap would compile and go unnoticed.
    trace.SetSweep(sweep, height, radius);
}

template <class Archive>
void save(Archive& archive, const Ardeval::qnvTwoPointHelixToolTrace& trace, const unsigned int)
{
    // Current layout: start, center and normal from the helix part, then the end frame.
    archive << base_object<Ardeval::qnvHelixToolTrace>(trace);
    const MATH::Frame<float> end = trace.GetEndFrame();
    archive << end;
}

template <class Archive>
void load(Archive& archive, Ardeval::qnvTwoPointHelixToolTrace& trace, const unsigned int version)
{
    MATH::Frame<float> end;
    if (version >= 1)
    {
        archive >> base_object<Ardeval::qnvHelixToolTrace>(trace);
        archive >> end;
    }
    else
    {
        // Here the end frame stands second, ahead of center and normal. Read with the helix part
        // instead, center and normal would be filled from the end frame: a frame holds seven
        // floats, and the two points would take the first six of them.
        archive >> base_object<Ardeval::qnvToolTrace>(trace);
        MATH::Frame<float> start;
        cadcam::qnTPoint3d<float> center;
        cadcam::qnTPoint3d<float> normal;
        archive >> start;
        archive >> end;
        archive >> center;
        archive >> normal;
        // This layout has no helix part that would fill these fields, so they are set one by one.
        // The end frame is common to both layouts and is set after the branch.
        trace.SetStartFrame(start);
        trace.SetCenter(center);
        trace.SetNormal(normal);
    }
    trace.SetEndFrame(end);
}

template <class Archive> void save(Archive& archive, const Ardeval::qnvThreadToolTrace& trace, const unsigned int)
{
    archive << base_object<Ardeval::qnvToolTrace>(trace);
    // The stored start frame is written here, and the reader passes it back to the matching
    // setter, SetStoredStartFrame.
    archive << trace.GetStoredStartFrame();
    archive << trace.GetFarFrame();
    const float pitch = trace.GetPitch();
    const float offset = trace.GetOffset();
    const std::int32_t axis = trace.GetTurningAxis();
    archive << pitch;
    archive << offset;
    archive << axis;
}

template <class Archive> void load(Archive& archive, Ardeval::qnvThreadToolTrace& trace, const unsigned int)
{
    archive >> base_object<Ardeval::qnvToolTrace>(trace);
    // All five values are read before the first setter runs, so a stream that ends half way leaves
    // the trace's own values unchanged.
    MATH::Frame<float> start;
    MATH::Frame<float> far;
    float pitch = 0.0f;
    float offset = 0.0f;
    std::int32_t axis = 0;
    archive >> start;
    archive >> far;
    archive >> pitch;
    archive >> offset;
    archive >> axis;
    trace.SetStoredStartFrame(start);
    trace.SetFarFrame(far);
    trace.SetPitch(pitch);
    trace.SetOffset(offset);
    trace.SetTurningAxis(axis);
    trace.SetNotAHelix(false);
}

// Saving works on a const object through getters and loading through setters, so one function
// cannot serve both directions. The version is passed on because the two-point helix chooses its
// layout by it.
#define QNV_SPLIT_TRACE_RECORD(Kind)                                                                           \
    template <class Archive> void serialize(Archive& archive, Kind& trace, const unsigned int version)       \
    {                                                                                                          \
        split_free(archive, trace, version);                                                                   \
    }
// The plain qnvToolTrace and qnvLinearToolTrace are not in this list, since their serialize
// functions already work in both directions. A new trace kind with a save and load pair needs a
// line here.
QNV_SPLIT_TRACE_RECORD(Ardeval::qnvGeneralLinearToolTrace)
QNV_SPLIT_TRACE_RECORD(Ardeval::qnvRevolvedLinearToolTrace)
QNV_SPLIT_TRACE_RECORD(Ardeval::qnvGrindingThreadToolTrace)
QNV_SPLIT_TRACE_RECORD(Ardeval::qnvHelixToolTrace)
QNV_SPLIT_TRACE_RECORD(Ardeval::qnvSweepHelixToolTrace)
QNV_SPLIT_TRACE_RECORD(Ardeval::qnvTwoPointHelixToolTrace)
QNV_SPLIT_TRACE_RECORD(Ardeval::qnvThreadToolTrace)
#undef QNV_SPLIT_TRACE_RECORD

// The interface moves: the empty base part, then the members in order.
template <class Archive> void serialize(Archive&, ArdevalUtil::qnMove&, const unsigned int) {}

// Only the kinds are ever stored; a record naming the plain base is refused.
template <class Archive> void load_construct_data(Archive& archive, ArdevalUtil::qnMove*, const unsigned int)
{
    // Throws in place of constructing, so no plain move ever comes into being from a file.
    misc::qnConstructLoaded(archive, [] {
        Ardeval::moverecords::Refuse(L"ArdevalUtil::qnMove::load", L"a move of no kind cannot be loaded");
    });
}

template <class Archive> void save(Archive& archive, const ArdevalUtil::qnLinearMove& move, const unsigned int)
{
    archive << base_object<ArdevalUtil::qnMove>(move);
    archive << move.GetStart();
    archive << move.GetEnd();
}

template <class Archive> void load(Archive& archive, ArdevalUtil::qnLinearMove& move, const unsigned int)
{
    // The base part is empty but still has to be read, because the archive may have put class
    // information for it into the stream. Leaving it out would shift what follows.
    archive >> base_object<ArdevalUtil::qnMove>(move);
    MATH::Frame<float> start;
    MATH::Frame<float> end;
    archive >> start;
    archive >> end;
    // The move is replaced as a whole once both frames are there; a failed read leaves the old
    // move as it was.
    move = ArdevalUtil::qnLinearMove(start, end);
}

template <class Archive> void save(Archive& archive, const ArdevalUtil::qnCircularMove& move, const unsigned int)
{
    archive << base_object<ArdevalUtil::qnMove>(move);
    archive << move.GetStart();
    archive << move.GetEnd();
    archive << move.GetCenter();
    archive << move.GetNormal();
}

template <class Archive> void load(Archive& archive, ArdevalUtil::qnCircularMove& move, const unsigned int)
{
    archive >> base_object<ArdevalUtil::qnMove>(move);
    MATH::Frame<float> start;
    MATH::Frame<float> end;
    cadcam::qnTPoint3d<float> center(0.0f, 0.0f, 0.0f);
    cadcam::qnTPoint3d<float> normal(0.0f, 0.0f, 0.0f);
    archive >> start;
    archive >> end;
    archive >> center;
    archive >> normal;
    // The file order start, end, center, normal is also the constructor's argument order. Center
    // and normal have the same type, so an exchange would not be caught by the compiler.
    move = ArdevalUtil::qnCircularMove(start, end, center, normal);
}

template <class Archive>
void save(Archive& archive, const ArdevalUtil::qnCircularSweepMove& move, const unsigned int)
{
    archive << base_object<ArdevalUtil::qnMove>(move);
    const float sweep = move.GetSweepAngle();
    const float height = move.GetHeightChange();
    const float radius = move.GetRadiusChange();
    // The sweep follows the start frame directly and height and radius come last, in the
    // constructor's order. The sweep helix trace differs: there the sweep comes after center and
    // normal. The two records are not interchangeable.
    archive << move.GetStart();
    archive << sweep;
    archive << move.GetCenter();
    archive << move.GetNormal();
    archive << height;
    archive << radius;
}

template <class Archive> void load(Archive& archive, ArdevalUtil::qnCircularSweepMove& move, const unsigned int)
{
    archive >> base_object<ArdevalUtil::qnMove>(move);
    MATH::Frame<float> start;
    float sweep = 0.0f;
    cadcam::qnTPoint3d<float> center(0.0f, 0.0f, 0.0f);
    cadcam::qnTPoint3d<float> normal(0.0f, 0.0f, 0.0f);
    float height = 0.0f;
    float radius = 0.0f;
    archive >> start;
    archive >> sweep;
    archive >> center;
    archive >> normal;
    archive >> height;
    archive >> radius;
    move = ArdevalUtil::qnCircularSweepMove(start, sweep, center, normal, height, radius);
}

#define QNV_SPLIT_MOVE_RECORD(Kind)                                                                            \
    template <class Archive> void serialize(Archive& archive, Kind& move, const unsigned int version)        \
    {                                                                                                          \
        split_free(archive, move, version);                                                                    \
    }
// The base qnMove has its own empty serialize above and is therefore not listed.
QNV_SPLIT_MOVE_RECORD(ArdevalUtil::qnLinearMove)
QNV_SPLIT_MOVE_RECORD(ArdevalUtil::qnCircularMove)
QNV_SPLIT_MOVE_RECORD(ArdevalUtil::qnCircularSweepMove)
#undef QNV_SPLIT_MOVE_RECORD

template <class Archive>
void save(Archive& archive, const Ardeval::qnvAdditionalMoveParameters& parameters, const unsigned int)
{
    const std::int32_t first = parameters.sequenceNumber;
    // The signed index is stored as an unsigned 8-byte value. An index of -1 goes out as 2^64 - 1,
    // and the cast back in load makes it -1 again.
    const std::uint64_t tool = static_cast<std::uint64_t>(parameters.toolIdx);
    const std::int32_t operation = parameters.operationId;
    // Bound as std::wstring, so the text is written with the library's own string record, which
    // load reads into a std::wstring as well.
    const std::wstring& text = parameters.text;
    archive << first;
    archive << parameters.moveId;
    archive << text;
    archive << tool;
    archive << operation;
    archive << parameters.rapid;
}

template <class Archive>
void load(Archive& archive, Ardeval::qnvAdditionalMoveParameters& parameters, const unsigned int)
{
    std::int32_t first = -1;
    std::uint64_t tool = 0;
    std::int32_t operation = -1;
    std::wstring text;
    // Values whose type in the file differs from the member's are read into locals and converted
    // below; moveId and rapid are read in place. The order has to match save exactly.
    archive >> first;
    archive >> parameters.moveId;
    archive >> text;
    archive >> tool;
    archive >> operation;
    archive >> parameters.rapid;
    parameters.sequenceNumber = first;
    parameters.text = misc::qnstring(std::move(text));
    parameters.toolIdx = static_cast<std::int64_t>(tool);
    parameters.operationId = operation;
}

template <class Archive>
void serialize(Archive& archive, Ardeval::qnvAdditionalMoveParameters& parameters, const unsigned int version)
{
    split_free(archive, parameters, version);
}

template <class Archive> void save(Archive& archive, const Ardeval::qnvToolMove& move, const unsigned int)
{
    // Held as a base pointer, so the archive records which kind of trace it is. The move remains
    // the owner; saving only looks at the trace.
    const Ardeval::qnvToolTrace* trace = move.GetTrace();
    archive << trace;
    archive << move.GetParameters();
    // Clears the cache's marks in the written copy only, the move itself keeps them. The wrapper
    // type makes the word an 8-byte size on file.
    const misc::qnArchiveULong flags{move.GetFlags() & ~Ardeval::moverecords::kCacheMarks};
    archive << flags;
}

template <class Archive> void load(Archive& archive, Ardeval::qnvToolMove& move, const unsigned int version)
{
    Ardeval::qnvToolTrace* trace = nullptr;
    archive >> trace;
    if (trace != nullptr)
    {
        // The cast to const void* gives the address of the complete object whatever base the
        // pointer has, so one trace is recognised by one address. The check has to come before the
        // move takes ownership: two moves holding the same trace in a unique_ptr would delete it
        // twice.
        if (!archive.Adopt(dynamic_cast<const void*>(trace)))
            Ardeval::moverecords::Refuse(L"Ardeval::qnvToolMove::load", L"a trace is not a new object of its own");
        move.SetTrace(std::unique_ptr<Ardeval::qnvToolTrace>(trace));
    }
    archive >> move.GetParameters();
    // Stays in force for class versions 0 and 1, which have no flag value in the stream to read.
    std::uint32_t flags = 1;
    if (version >= 3)
    {
        misc::qnArchiveULong stored;
        archive >> stored;
        flags = stored.value;
    }
    else if (version == 2)
    {
        std::int32_t stored = 0;
        archive >> stored;
        // Shifts the old value by one: -1 becomes 0, 0 becomes 1 and 1 becomes 2. Anything else,
        // such as 5, gives 0.
        flags = stored >= -1 && stored <= 1 ? static_cast<std::uint32_t>(stored + 1) : 0u;
    }
    move.SetFlags(flags);
}

template <class Archive> void serialize(Archive& archive, Ardeval::qnvToolMove& move, const unsigned int version)
{
    split_free(archive, move, version);
}

// The motion input of the motion simulation. A motion of class version 0
// holds its frames only and reads as not rapid.
template <class Archive> void save(Archive& archive, const ArdevalUtil::qnMotion& motion, const unsigned int)
{
    archive << motion.GetFrames();
    const bool rapid = motion.IsRapid();
    archive << rapid;
}

template <class Archive> void load(Archive& archive, ArdevalUtil::qnMotion& motion, const unsigned int version)
{
    std::vector<MATH::Frame<float>> frames;
    archive >> frames;
    // Keeps its value for a motion of class version 0; trying to read the switch there would take
    // bytes of the next record.
    bool rapid = false;
    if (version >= 1)
        archive >> rapid;
    // Rebuilt from its parts after all reads, with the frames moved in and not copied.
    motion = ArdevalUtil::qnMotion(std::move(frames), rapid);
}

template <class Archive> void serialize(Archive& archive, ArdevalUtil::qnMotion& motion, const unsigned int version)
{
    split_free(archive, motion, version);
}

template <class Archive> void save(Archive& archive, const ArdevalUtil::qnMotionMap& map, const unsigned int)
{
    archive << map.GetMotions();
}

template <class Archive> void load(Archive& archive, ArdevalUtil::qnMotionMap& map, const unsigned int)
{
    // Read into a map of its own first, so a failed read does not touch the target.
    std::map<std::int32_t, ArdevalUtil::qnMotion> motions;
    archive >> motions;
    // Starts from an empty map, so motions the target held under ids that are not in the file do
    // not survive. The entries then go in through SetMotion, in ascending id order.
    map = ArdevalUtil::qnMotionMap();
    for (const auto& entry : motions)
        map.SetMotion(entry.first, entry.second);
}

template <class Archive> void serialize(Archive& archive, ArdevalUtil::qnMotionMap& map, const unsigned int version)
{
    split_free(archive, map, version);
}

template <class Archive> void serialize(Archive& archive, ArdevalUtil::qnMotions& motions, const unsigned int)
{
    // Tool motions come before mesh motions. Both members have the same kind of record, so an
    // exchange of these lines would still load but swap the two.
    archive & motions.toolMotions;
    archive & motions.meshMotions;
}

template <class Archive>
void serialize(Archive& archive, ArdevalUtil::qnSimulateMotionOptions& options, const unsigned int)
{
    // One value in both directions. A further option needs a new class version, or files without
    // it would be read on into the next record.
    archive & options.stopOnCollision;
}
} // namespace serialization
} // namespace boost
