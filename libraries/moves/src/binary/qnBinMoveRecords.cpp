// The move, attribute and tool-path records of the cadcam reader chain,
// layer by layer: versions 3 and 4, 5 and 6, then 7 to the current version.
#include "moves/qnBinCadcamTypes.h"

#include "moves/qnBinFileVersions.h"
#include "moves/qnCNCMove.h"
#include "moves/qnExtendedMoveAttributes.h"
#include "moves/qnTPHelixFit.h"
#include "moves/qnToolpath.h"

#include <cadcam/qncadcamException.h>
#include <misc/qnException.h>

#include <cmath>
#include <memory>

namespace cadcam
{
namespace
{
using P = qnTPoint3d<double>;

// Hands a move of kind Move to `target` once `fill` has read its record whole.
template <typename Move, typename Fill> void CreateMove(qnCNCMove*& target, Fill fill)
{
    // The unique_ptr owns the move while fill runs, so an exception from a short or malformed
    // record frees it and leaves target as it was.
    std::unique_ptr<Move> move(new Move());
    fill(*move);
    // From here the caller owns the raw pointer. ReadSharedMove takes it over straight away.
    target = move.release();
}

// Moves ownership from the unique_ptr used during reading to the shared pointer type the
// containers take. The argument is empty afterwards and must not be used again.
template <typename T> misc::qnAutoPointer<T> Share(std::unique_ptr<T>& object)
{
    return misc::qnAutoPointer<T>(object.release());
}

// 180 divided by pi: a quarter turn of 1.5708 radians becomes 90 degrees.
constexpr double kRadiansToDegrees = 57.29577951308232;

// The value types of the section parameter keys a reader knows.
enum class ParameterType
{
    Unknown,
    Bool,
    Int,
    UInt
};

// Both bounds are inclusive. ReadSectionParameters walks this range, so a new key needs the upper
// bound raised and, unless it holds a bool, a branch in TypeOfParameter.
constexpr std::int32_t kFirstParameterKey = 1;
constexpr std::int32_t kLastParameterKey = 25;

// The narrower ranges are tested first because they lie inside the known range, whose remaining
// keys are all bool. Key 12 gives Int, 19 gives UInt, 20 gives Bool and 26 gives Unknown.
ParameterType TypeOfParameter(std::int32_t key)
{
    if (key >= 9 && key <= 14)
        return ParameterType::Int;
    if (key == 18 || key == 19)
        return ParameterType::UInt;
    if (key >= kFirstParameterKey && key <= kLastParameterKey)
        return ParameterType::Bool;
    return ParameterType::Unknown;
}

// Move kind tags.
constexpr std::int32_t kTagPosition = 0;
constexpr std::int32_t kTagFiveAxis = 1;
// The first layer's ReadMove rejects this tag; ReadTaggedMove accepts it.
constexpr std::int32_t kTagThreeAxis = 2;
constexpr std::int32_t kTagSixAxis = 3;

// Section and fit kinds.
constexpr std::int32_t kSectionContour = 0;
constexpr std::int32_t kSectionLink = 1;
// Link code a new link starts with. It stays in force when the file version stores no code of its
// own.
constexpr std::int32_t kLinkCodeOfReader = 2;
constexpr std::int32_t kFitPolyLine = 0;
constexpr std::int32_t kFitHelix = 1;

// Markers of this kind are read and dropped.
constexpr std::int32_t kDroppedMarkerKind = 4;
} // namespace

// ---------------------------------------------------------------- first layer: versions 3 and 4

misc::qnBinInputStream& qnBICadcamTypes::ReadPositionRecord(qnCNCMove& move)
{
    P position;
    ReadPoint3d(position);
    move.SetPosition(position);
    return *m_stream;
}

// Consumes the format number in front of a record. A mismatch throws before any field is read,
// since the fields that follow would be taken for the wrong layout.
void qnBICadcamTypes::CheckMoveFormat(std::int32_t expected)
{
    std::int32_t format = 0;
    m_basic.ReadInt(format);
    if (format != expected)
        throw qncadcamException(2335);
}

misc::qnBinInputStream& qnBICadcamTypes::ReadOrientation(qnCNCMove& move)
{
    P orientation;
    ReadPoint3d(orientation);
    move.SetOrientation(orientation);
    return *m_stream;
}

// A leading bool tells whether the block is there. When it is false nothing else follows, not even
// the id, and the move keeps the auxiliary values it was constructed with.
misc::qnBinInputStream& qnBICadcamTypes::ReadAuxiliaryData(qn5axMove& move, bool withId)
{
    bool hasAuxiliaryData = false;
    m_basic.ReadBool(hasAuxiliaryData);
    if (!hasAuxiliaryData)
        return *m_stream;
    P point;
    ReadPoint3d(point);
    move.SetAuxiliaryPoint(point);
    P direction;
    ReadPoint3d(direction);
    move.SetAuxiliaryDirection(direction);
    // The id sits behind the direction in the stream, so withId has to match the file version or
    // every later read is shifted.
    if (withId)
    {
        std::uint64_t id = 0;
        m_basic.ReadSize(id);
        move.SetAuxiliaryId(id);
    }
    return *m_stream;
}

// Wraps the raw pointer from ReadMove at once so that lists and fits can share the move. Later
// layers get their own record layouts here only if ReadMove is dispatched virtually.
misc::qnAutoPointer<qnCNCMove> qnBICadcamTypes::ReadSharedMove()
{
    qnCNCMove* move = nullptr;
    ReadMove(move);
    return misc::qnAutoPointer<qnCNCMove>(move);
}

// The old common fields: feed rate, rapid flag, an ignored int, move code.
misc::qnBinInputStream& qnBICadcamTypes::ReadMoveData(qnCNCMove& move)
{
    double feedRate = 0;
    m_basic.ReadDouble(feedRate);
    move.SetFeedRate(feedRate);
    bool rapid = false;
    m_basic.ReadBool(rapid);
    move.SetRapid(rapid);
    std::int32_t ignored = 0;
    m_basic.ReadInt(ignored);
    std::int32_t code = 0;
    ReadMoveCode(code);
    move.SetMoveCode(code);
    return *m_stream;
}

// Versions 3 and 4 know no 3-axis record but the position alone.
misc::qnBinInputStream& qnBICadcamTypes::ReadThreeAxisMove(qn3axMove& move)
{
    return ReadPositionRecord(move);
}

// Field order is format number 0, position, common data, orientation, then the optional auxiliary
// block. These versions store no auxiliary id.
misc::qnBinInputStream& qnBICadcamTypes::ReadFiveAxisMove(qn5axMove& move)
{
    CheckMoveFormat(0);
    ReadPositionRecord(move);
    ReadMoveData(move);
    ReadOrientation(move);
    return ReadAuxiliaryData(move, false);
}

// Reads the tag, then builds the matching move. A 3-axis tag is rejected here along with unknown
// tags, and on any exception the caller's pointer is untouched.
misc::qnBinInputStream& qnBICadcamTypes::ReadMove(qnCNCMove*& move)
{
    std::int32_t tag = 0;
    ReadMoveTag(tag);
    switch (tag)
    {
    case kTagPosition:
        CreateMove<qn3axMove>(move, [this](qn3axMove& m) { ReadThreeAxisMove(m); });
        break;
    case kTagFiveAxis:
        CreateMove<qn5axMove>(move, [this](qn5axMove& m) { ReadFiveAxisMove(m); });
        break;
    // The 5-axis record; the angle stays unset.
    case kTagSixAxis:
        CreateMove<qn6axMove>(move, [this](qn6axMove& m) { ReadFiveAxisMove(m); });
        break;
    default:
        throw qncadcamException(2637);
    }
    return *m_stream;
}

// Versions 3 to 31: a flat list of tagged moves.
misc::qnBinInputStream& qnBICadcamTypes::ReadToolpath(qnToolpath& toolpath)
{
    // A count of zero adds no moves. Moves read before a failure are already in the tool path when
    // the exception leaves.
    std::uint32_t count = 0;
    m_basic.ReadUInt(count);
    for (std::uint32_t i = 0; i < count; ++i)
        toolpath.AddMove(ReadSharedMove());
    return *m_stream;
}

// ---------------------------------------------------------------- second layer: versions 5 and 6

misc::qnBinInputStream& qnBICadcamTypes1::ReadThreeAxisRecord(qnCNCMove& move)
{
    // Takes the base move type because this record is also nested inside the 5-axis record, where
    // it brings its own format number.
    CheckMoveFormat(0);
    ReadPositionRecord(move);
    return ReadMoveData(move);
}

misc::qnBinInputStream& qnBICadcamTypes1::ReadThreeAxisMove(qn3axMove& move)
{
    if (binversion::IsFirstLayerVersion(m_fileVersion))
        return qnBICadcamTypes::ReadThreeAxisMove(move);
    return ReadThreeAxisRecord(move);
}

// Two format numbers open this record: 2 for the 5-axis record itself, then 0 from the nested
// 3-axis record. Position and common data come from that nested record, so they are not read again
// here.
misc::qnBinInputStream& qnBICadcamTypes1::ReadFiveAxisMove(qn5axMove& move)
{
    if (binversion::IsFirstLayerVersion(m_fileVersion))
        return qnBICadcamTypes::ReadFiveAxisMove(move);
    CheckMoveFormat(2);
    ReadThreeAxisRecord(move);
    ReadOrientation(move);
    return ReadAuxiliaryData(move, false);
}

// The 5-axis record of the version and the angle; versions 3 and 4 store no angle.
misc::qnBinInputStream& qnBICadcamTypes1::ReadSixAxisMove(qn6axMove& move)
{
    ReadFiveAxisMove(move);
    if (binversion::IsFirstLayerVersion(m_fileVersion))
        return *m_stream;
    double angle = 0;
    m_basic.ReadDouble(angle);
    move.SetRotationAngle(angle);
    return *m_stream;
}

// Shared by the second and third layers. positionTag says whether the bare position, tag 0, is
// still a valid kind; if not, it fails with the same code as an unknown tag.
misc::qnBinInputStream& qnBICadcamTypes1::ReadTaggedMove(qnCNCMove*& move, bool positionTag)
{
    std::int32_t tag = 0;
    ReadMoveTag(tag);
    switch (tag)
    {
    case kTagPosition:
        if (!positionTag)
            throw qncadcamException(2637);
        // Tag 0 holds nothing but the point, so it bypasses ReadThreeAxisMove, which in this layer
        // would expect a format number and the common data.
        CreateMove<qn3axMove>(move, [this](qn3axMove& m) { ReadPositionRecord(m); });
        break;
    case kTagFiveAxis:
        CreateMove<qn5axMove>(move, [this](qn5axMove& m) { ReadFiveAxisMove(m); });
        break;
    case kTagThreeAxis:
        CreateMove<qn3axMove>(move, [this](qn3axMove& m) { ReadThreeAxisMove(m); });
        break;
    case kTagSixAxis:
        CreateMove<qn6axMove>(move, [this](qn6axMove& m) { ReadSixAxisMove(m); });
        break;
    default:
        throw qncadcamException(2637);
    }
    return *m_stream;
}

misc::qnBinInputStream& qnBICadcamTypes1::ReadMove(qnCNCMove*& move)
{
    // The first layer needs its own tag switch: its 6-axis tag carries no angle and it has no
    // separate 3-axis tag.
    if (binversion::IsFirstLayerVersion(m_fileVersion))
        return qnBICadcamTypes::ReadMove(move);
    return ReadTaggedMove(move, true);
}

// ---------------------------------------------------------------- third layer: versions 7 to 882

misc::qnBinInputStream& qnBICadcamTypes2::ReadMoveData(qnCNCMove& move)
{
    if (binversion::IsSecondLayerVersion(m_fileVersion))
        return qnBICadcamTypes1::ReadMoveData(move);
    // From this layer on the common data includes the position and, further down, the orientation.
    // Callers must not read either of them again.
    ReadPositionRecord(move);
    double feedRate = 0;
    m_basic.ReadDouble(feedRate);
    move.SetFeedRate(feedRate);
    bool rapid = false;
    m_basic.ReadBool(rapid);
    move.SetRapid(rapid);
    // The value is unused, but it has to be consumed in the versions that store it, or the move
    // code would be read from the wrong place.
    if (binversion::MoveHasExtraInt(m_fileVersion))
    {
        std::int32_t ignored = 0;
        m_basic.ReadInt(ignored);
    }
    std::int32_t code = 0;
    ReadMoveCode(code);
    move.SetMoveCode(code);
    // Orientation is stored for 3-axis moves too, since they share this common record.
    ReadOrientation(move);
    // ReadMarkers later finds the move a marker group belongs to by comparing this stamp.
    if (binversion::MoveHasStamp(m_fileVersion))
    {
        double stamp = 0;
        m_basic.ReadDouble(stamp);
        move.SetStamp(stamp);
    }
    return *m_stream;
}

misc::qnBinInputStream& qnBICadcamTypes2::ReadThreeAxisMove(qn3axMove& move)
{
    if (binversion::IsSecondLayerVersion(m_fileVersion))
        return qnBICadcamTypes1::ReadThreeAxisMove(move);
    // The common record is the whole 3-axis record here: no format number precedes it and nothing
    // follows.
    return ReadMoveData(move);
}

misc::qnBinInputStream& qnBICadcamTypes2::ReadFiveAxisMove(qn5axMove& move)
{
    if (binversion::IsSecondLayerVersion(m_fileVersion))
        return qnBICadcamTypes1::ReadFiveAxisMove(move);
    // Only the auxiliary block is added to the common record; the orientation has already been
    // read with it.
    ReadMoveData(move);
    return ReadAuxiliaryData(move, binversion::MoveHasAuxiliaryId(m_fileVersion));
}

// From version 5 on the 6-axis record is the version's 5-axis record and the
// angle, so the second layer's reading serves every band.
misc::qnBinInputStream& qnBICadcamTypes2::ReadSixAxisMove(qn6axMove& move)
{
    return qnBICadcamTypes1::ReadSixAxisMove(move);
}

// Tag 0, the bare position, is gone from version 7 on.
misc::qnBinInputStream& qnBICadcamTypes2::ReadMove(qnCNCMove*& move)
{
    if (binversion::IsSecondLayerVersion(m_fileVersion))
        return qnBICadcamTypes1::ReadMove(move);
    return ReadTaggedMove(move, false);
}

// Picks one of three layouts by version: the older layers' reading, a flat move list, or a tree of
// passes, slices, sections and fits. In the tree form an optional unit precedes the passes and
// optional markers follow them.
misc::qnBinInputStream& qnBICadcamTypes2::ReadToolpath(qnToolpath& toolpath)
{
    if (binversion::IsSecondLayerVersion(m_fileVersion))
        return qnBICadcamTypes1::ReadToolpath(toolpath);
    // The list layout is the first layer's, so its loop is reused even though the moves inside may
    // be newer records.
    if (binversion::ToolpathIsFlatMoveList(m_fileVersion))
        return qnBICadcamTypes::ReadToolpath(toolpath);
    if (binversion::ToolpathHasUnit(m_fileVersion))
    {
        std::int32_t units = 0;
        ReadUnits(units);
        // The values read are in that unit already.
        toolpath.ChangeUnits(static_cast<measures::qnUnitsFactory::Units>(units), true);
    }
    std::uint32_t count = 0;
    m_basic.ReadUInt(count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        // The pass is filled before it joins the tool path, so a failure inside it discards that
        // pass alone and leaves the earlier ones in place.
        std::unique_ptr<qnTPPass> pass(new qnTPPass());
        ReadPass(*pass);
        toolpath.AddPass(Share(pass));
    }
    // Markers have to come last because they are attached to moves already present in the tool
    // path.
    if (binversion::ToolpathHasMarkers(m_fileVersion))
        ReadMarkers(toolpath);
    return *m_stream;
}

misc::qnBinInputStream& qnBICadcamTypes2::ReadPass(qnTPPass& pass)
{
    std::uint32_t count = 0;
    m_basic.ReadUInt(count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        std::unique_ptr<qnTPSlice> slice(new qnTPSlice());
        ReadSlice(*slice);
        pass.AddContainer(Share(slice));
    }
    return *m_stream;
}

misc::qnBinInputStream& qnBICadcamTypes2::ReadSlice(qnTPSlice& slice)
{
    std::uint32_t count = 0;
    m_basic.ReadUInt(count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        // ReadSection hands over an owning raw pointer, which is wrapped on the next step before
        // anything else can throw.
        qnTPSection* section = nullptr;
        ReadSection(section);
        slice.AddContainer(misc::qnAutoPointer<qnTPSection>(section));
    }
    return *m_stream;
}

// The kind tag chooses contour or link, the body is read, and parameters common to both kinds
// follow where the version has them. The result is handed out only once all of that has succeeded.
misc::qnBinInputStream& qnBICadcamTypes2::ReadSection(qnTPSection*& section)
{
    std::int32_t kind = 0;
    ReadSectionType(kind);
    // Holds either kind through its base type, so that a failure while reading the parameters
    // still frees the section.
    std::unique_ptr<qnTPSection> created;
    if (kind == kSectionContour)
    {
        std::unique_ptr<qnTPContour> contour(new qnTPContour());
        ReadContour(*contour);
        created = std::move(contour);
    }
    else if (kind == kSectionLink)
    {
        std::unique_ptr<qnTPLink> link(new qnTPLink(kLinkCodeOfReader));
        ReadLink(*link);
        created = std::move(link);
    }
    else
        throw qncadcamException(2253);
    if (binversion::SectionHasParameters(m_fileVersion))
        ReadSectionParameters(*created);
    section = created.release();
    return *m_stream;
}

misc::qnBinInputStream& qnBICadcamTypes2::ReadSectionFits(qnTPSection& section)
{
    std::uint32_t count = 0;
    // These versions store a plain move list without any fit record. One empty polyline fit is
    // created for the section before its moves are added, which gives the same structure as newer
    // files.
    if (binversion::SectionHasOnePolyLineFit(m_fileVersion))
    {
        section.AddContainer(qnFitPointer(new qnTPPolyLineFit()));
        m_basic.ReadUInt(count);
        for (std::uint32_t i = 0; i < count; ++i)
            section.AddMove(ReadSharedMove());
        return *m_stream;
    }
    // Newer versions store a number of fits, each with its own kind tag and moves.
    m_basic.ReadUInt(count);
    for (std::uint32_t i = 0; i < count; ++i)
    {
        qnTPSectionFit* fit = nullptr;
        ReadSectionFit(fit);
        section.AddContainer(qnFitPointer(fit));
    }
    return *m_stream;
}

misc::qnBinInputStream& qnBICadcamTypes2::ReadContour(qnTPContour& contour)
{
    return ReadSectionFits(contour);
}

misc::qnBinInputStream& qnBICadcamTypes2::ReadLink(qnTPLink& link)
{
    // The fits come first in the stream, and the link code, where stored, replaces the one set at
    // construction.
    ReadSectionFits(link);
    if (binversion::LinkHasLinkCode(m_fileVersion))
    {
        std::int32_t code = 0;
        ReadLinkCode(code);
        link.SetLinkCode(code);
    }
    return *m_stream;
}

misc::qnBinInputStream& qnBICadcamTypes2::ReadSectionFit(qnTPSectionFit*& fit)
{
    std::int32_t kind = 0;
    ReadFitType(kind);
    if (kind == kFitPolyLine)
    {
        std::unique_ptr<qnTPPolyLineFit> polyLine(new qnTPPolyLineFit());
        ReadPolyLineFit(*polyLine);
        fit = polyLine.release();
    }
    else if (kind == kFitHelix)
    {
        // Unlike the polyline fit, the helix fit is built inside its reader, because its
        // constructor needs the moves and geometry up front.
        qnTPHelixFit* helix = nullptr;
        ReadHelixFit(helix);
        fit = helix;
    }
    else
        // No writer makes other kinds; a fit of unknown layout cannot be skipped.
        throw qncadcamException(2253);
    return *m_stream;
}

misc::qnBinInputStream& qnBICadcamTypes2::ReadPolyLineFit(qnTPPolyLineFit& fit)
{
    std::uint32_t count = 0;
    m_basic.ReadUInt(count);
    for (std::uint32_t i = 0; i < count; ++i)
        fit.AddMove(ReadSharedMove());
    return *m_stream;
}

double qnBICadcamTypes2::ConvertOldHelixAngle(double stored) const
{
    double angle = stored;
    if (binversion::HelixAngleIsCosine(m_fileVersion))
        angle = std::acos(stored);
    if (binversion::HelixAngleIsRadians(m_fileVersion))
        angle *= kRadiansToDegrees;
    return angle;
}

// The move list and the start move open both layouts; only the geometry after them differs. The
// fit is constructed after the last read, so the caller's pointer is not set when a read fails.
misc::qnBinInputStream& qnBICadcamTypes2::ReadHelixFit(qnTPHelixFit*& fit)
{
    std::uint32_t count = 0;
    m_basic.ReadUInt(count);
    qnMoveList moves;
    for (std::uint32_t i = 0; i < count; ++i)
        moves.push_back(ReadSharedMove());
    const qnMovePointer startMove = ReadSharedMove();
    // The short layout gives the helix by axis, bulge, tolerance and angle, and the fit is
    // constructed from these values directly.
    if (!binversion::HelixFitIsFull(m_fileVersion))
    {
        P axis;
        ReadPoint3d(axis);
        double bulge = 0;
        double tolerance = 0;
        double angle = 0;
        m_basic.ReadDouble(bulge);
        m_basic.ReadDouble(tolerance);
        m_basic.ReadDouble(angle);
        fit = new qnTPHelixFit(startMove, axis, bulge, tolerance, ConvertOldHelixAngle(angle), moves.begin(),
                               moves.end());
        return *m_stream;
    }
    // The stream order is radius, pitch, sweep, which differs from the constructor order further
    // down. Swapping these reads to match the constructor would exchange pitch and sweep.
    double radius = 0;
    double pitch = 0;
    double sweep = 0;
    m_basic.ReadDouble(radius);
    m_basic.ReadDouble(pitch);
    m_basic.ReadDouble(sweep);
    // The four vectors go to the coordinate system in exactly the order they are stored.
    P frame[4];
    for (P& vector : frame)
        ReadPoint3d(vector);
    double tolerance = 0;
    // Used as stored; the angle conversion applies to the short layout alone.
    double angleTolerance = 0;
    m_basic.ReadDouble(tolerance);
    m_basic.ReadDouble(angleTolerance);

    using V = mathdef::qnTVector3<double>;
    const auto toVector = [](const P& p) { return V(p.x, p.y, p.z); };
    const misc::qnAutoPointer<geoDef::qnTAbstractCoordSystem3d<double>> coordSystem(
        new geoDef::qnTijkCoordSystem3d<double>(toVector(frame[0]), toVector(frame[1]), toVector(frame[2]),
                                                toVector(frame[3])));
    // The helix base takes radius, sweep and rise per radian in that order.
    const qnHelixPointer helix(
        new qnHelix(geoDef::qnTHelixBase<double>(radius, sweep, pitch), coordSystem, qnHelix::LinkPointer()));
    fit = new qnTPHelixFit(startMove, helix, tolerance, angleTolerance, moves.begin(), moves.end());
    return *m_stream;
}

// Each entry is a key, a length and a value. Known keys are merged with the stored ones: with
// entries 2, 12 and 30, key 1 finds 2 waiting, key 2 reads a bool, keys 3 to 11 pass while 12
// waits, key 12 reads an int, and 30 waits until the loop ends and is then skipped.
misc::qnBinInputStream& qnBICadcamTypes2::ReadSectionParameters(qnTPSection& section)
{
    std::uint64_t count = 0;
    m_basic.ReadSize(count);
    // Counts entries finished, whether stored or skipped. It must reach count exactly, so that the
    // next record starts in the right place.
    std::uint64_t consumed = 0;
    // Starts below every known key, which makes the first round fetch a key from the stream.
    std::int32_t pendingKey = -1;
    // True while a key has been read but its length and value have not. Such an entry must be
    // resumed at its length, without reading another key.
    bool pendingRead = false;

    // Drops the rest of an entry whose key has already been read. Only the length is needed, so
    // keys of unknown type can be passed over.
    const auto skipEntry = [&]
    {
        std::uint64_t length = 0;
        m_basic.ReadSize(length);
        for (std::uint64_t i = 0; i < length; ++i)
        {
            std::uint8_t dropped = 0;
            m_basic.ReadUChar(dropped);
        }
        ++consumed;
        pendingRead = false;
    };

    // One key reader per known key, in ascending order, over the entries
    // stored in ascending key order.
    for (std::int32_t key = kFirstParameterKey; key <= kLastParameterKey && consumed < count; ++key)
    {
        // Fetches keys until one reaches the wanted key. Lower ones are skipped, such as 0 or a
        // repeat of a key just stored, so the first value of a repeated key is the one kept.
        while (pendingKey < key && consumed < count)
        {
            m_basic.ReadInt(pendingKey);
            pendingRead = true;
            if (pendingKey < key)
                skipEntry();
        }
        // The waiting key is higher than this one, so the section has no entry for this key. The
        // waiting key is kept for a later round.
        if (pendingKey != key || !pendingRead)
            continue;
        // The entry's length does not decide how the value is read.
        std::uint64_t length = 0;
        // The length still has to be consumed, because the value starts right behind it.
        m_basic.ReadSize(length);
        qnSectionParameter value;
        switch (TypeOfParameter(key))
        {
        case ParameterType::Int:
        {
            std::int32_t v = 0;
            m_basic.ReadInt(v);
            value = qnSectionParameter(new misc::qnTAnyType<int>(v));
            break;
        }
        case ParameterType::UInt:
        {
            std::uint32_t v = 0;
            m_basic.ReadUInt(v);
            value = qnSectionParameter(new misc::qnTAnyType<unsigned int>(v));
            break;
        }
        // Covers the bool keys. Unknown cannot arrive here, since the loop stays within the known
        // range.
        default:
        {
            bool v = false;
            m_basic.ReadBool(v);
            value = qnSectionParameter(new misc::qnTAnyType<bool>(v));
            break;
        }
        }
        section.GetParameters()[key] = value;
        ++consumed;
        pendingRead = false;
    }

    // Keys above the known ones are skipped by their length like unknown ones.
    if (consumed < count && pendingRead)
        skipEntry();
    // Only keys above the known range, or repeats of the last one, remain at this point.
    while (consumed < count)
    {
        m_basic.ReadInt(pendingKey);
        skipEntry();
    }
    return *m_stream;
}

// Reads the group count, the markers per group and each marker's value, turning stream errors into
// errors specific to markers. Code 2157 maps to 2248, and anything else maps to 2249.
std::uint64_t qnBICadcamTypes2::ReadMarkerCount()
{
    try
    {
        std::uint64_t value = 0;
        m_basic.ReadSize(value);
        return value;
    }
    catch (const misc::qnException& e)
    {
        if (e.GetCode() == 2157)
            throw qncadcamException(2248);
        // Passes the caught exception along, so the new error can refer to its cause.
        throw qncadcamException(2249, &e);
    }
    catch (...)
    {
        throw qncadcamException(2249);
    }
}

// A group is a marker count, a stamp and that many value and kind pairs. One cursor runs through
// the moves for all groups and each group is attached to the first move, from the cursor on, whose
// stamp is equal.
misc::qnBinInputStream& qnBICadcamTypes2::ReadMarkers(qnToolpath& toolpath)
{
    const std::uint64_t groups = ReadMarkerCount();
    qnToolpath::iterator cursor = toolpath.begin();
    const qnToolpath::iterator end = toolpath.end();
    for (std::uint64_t g = 0; g < groups; ++g)
    {
        // The count precedes the stamp in the stream, so it is read before the move is looked up.
        const std::uint64_t count = ReadMarkerCount();
        double stamp = 0;
        m_basic.ReadDouble(stamp);
        // Forward only: groups come in tool-path order, and equal stamps share a move.
        while (cursor != end && (*cursor)->GetStamp() != stamp)
            ++cursor;
        // Reached when no remaining move has the stamp, including an empty tool path or a stamp
        // that lies behind the cursor. With move stamps 1, 2.5 and 4, groups 2.5, 2.5 and 4
        // succeed, while 4 followed by 2.5 ends here.
        if (cursor == end)
            throw misc::qnException(0,
                                    misc::qnstring(L"Error in markers deserialization: marker not found!"));
        for (std::uint64_t i = 0; i < count; ++i)
        {
            const std::uint64_t value = ReadMarkerCount();
            std::int32_t kind = 0;
            ReadMarkerType(kind);
            // The check comes after value and kind are both read, so dropping the marker leaves
            // the stream at the next one.
            if (kind == kDroppedMarkerKind)
                continue;
            const qnMarkerPointer marker(new qnMarker(value));
            marker->SetKind(kind);
            // The cursor stays on this move after the group, which lets a following group with an
            // equal stamp attach to it as well.
            toolpath.AddMarker(cursor, marker);
        }
    }
    return *m_stream;
}

// ---------------------------------------------------------------- attributes

misc::qnBinInputStream& qnBICadcamTypes2::ReadTexts(std::vector<misc::qnstring>& texts)
{
    // Texts are appended, so whatever the caller's vector already holds is kept.
    std::uint64_t count = 0;
    m_basic.ReadSize(count);
    for (std::uint64_t i = 0; i < count; ++i)
    {
        std::wstring text;
        m_basic.ReadWString(text);
        texts.push_back(misc::qnstring(std::move(text)));
    }
    return *m_stream;
}

misc::qnBinInputStream& qnBICadcamTypes2::ReadFloatPoint(qnTPoint3d<float>& point)
{
    // Uses the helper's basic reader rather than m_basic. The coordinates are single precision,
    // unlike the double points of the moves.
    misc::qnBIBasicTypes& basic = m_helper.GetBasicReader();
    basic.ReadFloat(point.x);
    basic.ReadFloat(point.y);
    return basic.ReadFloat(point.z);
}

// Each line is stored as its start point followed by its end point, six floats in all.
misc::qnBinInputStream& qnBICadcamTypes2::ReadFloatLines(std::vector<qn3dLine<float>>& lines)
{
    std::uint64_t count = 0;
    m_basic.ReadSize(count);
    for (std::uint64_t i = 0; i < count; ++i)
    {
        qnTPoint3d<float> start;
        qnTPoint3d<float> end;
        ReadFloatPoint(start);
        ReadFloatPoint(end);
        lines.emplace_back(start, end);
    }
    return *m_stream;
}

// The tag selects the attribute and its layout. Each case reads its fields into a local owner, and
// the caller receives the pointer only after the whole attribute has been read.
misc::qnBinInputStream& qnBICadcamTypes2::ReadMoveAttribute(qnExtendedMoveAttribute*& attribute)
{
    std::int32_t tag = 0;
    ReadOneInt(tag);
    std::unique_ptr<qnExtendedMoveAttribute> created;
    switch (tag)
    {
    case 0:
    case 3:
    {
        bool flag = false;
        std::wstring text;
        // Tags 0 and 3 share one field order: flag, text, points, lines. Tag 3 has everything but
        // the points in any version; tag 0 has the points in any version and the other fields only
        // where the version stores them.
        if (tag == 3 || binversion::KeepPartsHasFlagAndText(m_fileVersion))
        {
            m_basic.ReadBool(flag);
            m_basic.ReadWString(text);
        }
        qnFloatPoints points;
        if (tag == 0)
        {
            std::uint64_t count = 0;
            m_basic.ReadSize(count);
            for (std::uint64_t i = 0; i < count; ++i)
            {
                qnTPoint3d<float> point;
                ReadFloatPoint(point);
                points.push_back(point);
            }
        }
        qnFloatLines lines;
        if (tag == 3 || binversion::KeepPartsHasLines(m_fileVersion))
            ReadFloatLines(lines);
        // Fields the version lacks go in as their defaults: false, an empty text or an empty list.
        if (tag == 0)
            created.reset(new qnKeepPartsAttribute(points, lines, text, flag));
        else
            created.reset(new qnKeepPartsAttribute(lines, text, flag));
        break;
    }
    case 1:
    {
        std::unique_ptr<qnThreadAttribute> thread(new qnThreadAttribute());
        double value = 0;
        m_basic.ReadDouble(value);
        thread->SetFirstValue(value);
        m_basic.ReadDouble(value);
        thread->SetSecondValue(value);
        // The extra bool exists only in a band of versions, so both the lower and the upper bound
        // must hold before it is consumed.
        if (binversion::ThreadAttributeHasExtraBoolFrom(m_fileVersion) &&
            binversion::ThreadAttributeHasExtraBoolUpTo(m_fileVersion))
        {
            bool ignored = false;
            m_basic.ReadBool(ignored);
        }
        created = std::move(thread);
        break;
    }
    case 2:
    {
        std::unique_ptr<qnAdditionalInfoAttribute> info(new qnAdditionalInfoAttribute());
        std::uint64_t rows = 0;
        m_basic.ReadSize(rows);
        for (std::uint64_t r = 0; r < rows; ++r)
        {
            // A fresh list for each row, because ReadTexts appends and would otherwise carry
            // earlier rows along.
            qnTexts row;
            ReadTexts(row);
            info->AddRow(row);
        }
        created = std::move(info);
        break;
    }
    case 4:
    {
        std::unique_ptr<qnArcAttribute> arc(new qnArcAttribute());
        qnTPoint3d<float> vector;
        ReadFloatPoint(vector);
        arc->SetFirstVector(vector.x, vector.y, vector.z);
        ReadFloatPoint(vector);
        arc->SetSecondVector(vector.x, vector.y, vector.z);
        bool flag = false;
        float value = 0;
        // The four optional fields are checked separately, in stream order. One that the version
        // lacks is not set, so the attribute keeps its constructed value for it.
        if (binversion::ArcAttributeHasFirstFlag(m_fileVersion))
        {
            m_basic.ReadBool(flag);
            arc->SetFirstFlag(flag);
        }
        if (binversion::ArcAttributeHasFirstValue(m_fileVersion))
        {
            m_basic.ReadFloat(value);
            arc->SetFirstValue(value);
        }
        if (binversion::ArcAttributeHasSecondFlag(m_fileVersion))
        {
            m_basic.ReadBool(flag);
            arc->SetSecondFlag(flag);
        }
        if (binversion::ArcAttributeHasSecondValue(m_fileVersion))
        {
            m_basic.ReadFloat(value);
            arc->SetSecondValue(value);
        }
        created = std::move(arc);
        break;
    }
    case 5:
    {
        qnTexts names;
        ReadTexts(names);
        std::int32_t state = 0;
        // Names and state are read first because the constructor takes them; the text behind them
        // is set afterwards.
        m_basic.ReadInt(state);
        std::unique_ptr<qnChuckJawsStateChangeAttribute> jaws(
            new qnChuckJawsStateChangeAttribute(names, state, true));
        std::wstring text;
        m_basic.ReadWString(text);
        jaws->SetText(text);
        created = std::move(jaws);
        break;
    }
    case 6:
        // This kind stores no data beyond its tag, so nothing is read.
        created.reset(new qnCustomerMoveAttribute());
        break;
    case 7:
    {
        qnTexts names;
        // Versions without names still produce the attribute, with an empty list.
        if (binversion::ShortestPathRotationHasNames(m_fileVersion))
            ReadTexts(names);
        created.reset(new qnShortestPathRotationAttribute(names));
        break;
    }
    // The tag is followed by no length, so an unknown attribute cannot be passed over and reading
    // stops.
    default:
        throw qncadcamException(2637);
    }
    attribute = created.release();
    return *m_stream;
}
} // namespace cadcam
