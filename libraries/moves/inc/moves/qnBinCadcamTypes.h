#pragma once
// The cadcam layer of the versioned binary format: value records (points,
// four-double records, frames, point lists, grids, knot vectors, four flags),
// meshes by id and tools, and the reader chain for moves and tool paths.
// Records are plain sequences of basic values with no framing, so a reader
// must be given records in exactly the order the writer produced them.
//
// The writer always writes the current encoding. The reader is a chain of
// three layers, each reading a band of file versions: qnBICadcamTypes 3-4,
// qnBICadcamTypes1 5-6, qnBICadcamTypes2 7-882. Only qnBICadcamTypes2 is
// constructed; it refuses versions outside 3..882 with qncadcamException 2335.
// An operation of a newer layer given a version of an older band calls the
// older layer's implementation directly, so the record read is decided by the
// file version alone, whatever the entry point.
//
// Counts read from the stream drive no allocation larger than the data: a
// corrupt count ends in qnmiscException 2018 (grids and knot vectors with a
// zero count in 2350 and 2252), a grid whose cell count overflows at once in
// 2018. A failed read leaves its destination partly filled.
//
// Move, attribute and tool-path records are read only (nothing writes them):
// each layer reads the move records of its band, newer operations delegate
// older versions down the chain, and every optional field is decided by the
// version table of qnBinFileVersions.h. Created objects are handed to their
// container only when their record was read whole, so a failed read leaves
// the tree read so far in place. Unknown move kinds and attribute tags throw
// qncadcamException 2637, a wrong format int of an old move record 2335, an
// unknown section or fit kind 2253, a tool-path unit other than 1 or 2
// qnmeasuresException 2141, a marker stamp that no later move carries
// misc::qnException "Error in markers deserialization: marker not found!".
//
// Tool entries and axis records are read only. An axis record announcing
// more than 65535 axes throws qncadcamException 2052 before any value is
// read, and leaves its destination as it was.
#include "moves/qnBinBasicTypes.h"
#include "moves/qnBinHelpers.h"
#include "moves/qnBinRecordsFwd.h"
#include "moves/qnBinTools.h"

#include <cadcam/qnTPoint.h>
#include <misc/qnAutoPointer.h>
#include <misc/qnstring.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace cadcam
{
// Written and read in the order Third, First, Fourth, Second.
struct qnFourFlags
{
    bool First = false;
    bool Second = false;
    bool Third = false;
    bool Fourth = false;
};

// Four doubles in field order.
struct qnPoint4d
{
    double x = 0;
    double y = 0;
    double z = 0;
    double w = 0;
};

// Four double 3D vectors in field order; their meaning belongs to the record's user.
class qnFrame
{
public:
    void SetFirst(double x, double y, double z) { m_first.Set(x, y, z); }
    void SetSecond(double x, double y, double z) { m_second.Set(x, y, z); }
    void SetThird(double x, double y, double z) { m_third.Set(x, y, z); }
    void SetFourth(double x, double y, double z) { m_fourth.Set(x, y, z); }
    const qnTPoint3d<double>& GetFirst() const { return m_first; }
    const qnTPoint3d<double>& GetSecond() const { return m_second; }
    const qnTPoint3d<double>& GetThird() const { return m_third; }
    const qnTPoint3d<double>& GetFourth() const { return m_fourth; }

private:
    qnTPoint3d<double> m_first;
    qnTPoint3d<double> m_second;
    qnTPoint3d<double> m_third;
    qnTPoint3d<double> m_fourth;
};

class qnBOCadcamTypes
{
public:
    // The stream is not owned.
    qnBOCadcamTypes(misc::qnBinOutputStream* stream, std::int32_t compactMode);
    ~qnBOCadcamTypes();
    qnBOCadcamTypes(const qnBOCadcamTypes&) = delete;
    qnBOCadcamTypes& operator=(const qnBOCadcamTypes&) = delete;

    misc::qnBinOutputStream& WritePoint3d(const qnTPoint3d<float>& point);
    misc::qnBinOutputStream& WritePoint3d(const qnTPoint3d<double>& point);
    misc::qnBinOutputStream& WritePoint2d(const qnTPoint2d<float>& point);
    misc::qnBinOutputStream& WritePoint2d(const qnTPoint2d<double>& point);
    // A tool reference is the tool's unit through WriteInt, then WriteTool.
    misc::qnBinOutputStream& WriteInt(const std::int32_t& value);
    misc::qnBinOutputStream& WriteTool(const qnTool& tool);
    misc::qnBinOutputStream& WriteFourFlags(const qnFourFlags& flags);

    // Point lists, triangle lists, meshes and contours. Its meshes and the
    // tool writer's share one id counter per precision.
    qnBOHelper& GetHelper() { return *m_helper; }
    qnBOTools& GetToolWriter() { return *m_tools; }
    misc::qnBOBasicTypes& GetBasicWriter() { return *m_basic; }

private:
    // Not read: the writers below hold the stream they write to.
    [[maybe_unused]] misc::qnBinOutputStream* m_stream;
    qnMeshIdCounters m_meshIds;
    std::unique_ptr<misc::qnBOBasicTypes> m_basic;
    std::unique_ptr<qnBOHelper> m_helper;
    std::unique_ptr<qnBOTools> m_tools;
};

class qnBICadcamTypes
{
public:
    virtual std::uint32_t GetSupportedVersion();
    // Two counts u and v, then u doubles and v doubles.
    virtual misc::qnBinInputStream& ReadKnotVectors(std::vector<double>& u, std::vector<double>& v);
    virtual misc::qnBinInputStream& ReadMoveCode(std::int32_t& value);
    virtual misc::qnBinInputStream& ReadToolpath(qnToolpath& toolpath);
    virtual misc::qnBinInputStream& ReadMoveTag(std::int32_t& value);
    virtual misc::qnBinInputStream& ReadMoveData(qnCNCMove& move);
    virtual misc::qnBinInputStream& ReadFiveAxisMove(qn5axMove& move);
    virtual misc::qnBinInputStream& ReadThreeAxisMove(qn3axMove& move);
    // `move` receives a new move of the tag's kind, owned by the caller.
    virtual misc::qnBinInputStream& ReadMove(qnCNCMove*& move);
    // Rows and columns, then the elements row by row.
    virtual misc::qnBinInputStream& ReadDoubleGrid(std::vector<std::vector<double>>& grid);
    virtual misc::qnBinInputStream& ReadPointGrid(std::vector<std::vector<qnTPoint3d<double>>>& grid);
    virtual misc::qnBinInputStream& ReadPoint4d(qnPoint4d& point);
    virtual misc::qnBinInputStream& ReadPoint4dGrid(std::vector<std::vector<qnPoint4d>>& grid);
    virtual misc::qnBinInputStream& ReadPoint3d(qnTPoint3d<double>& point);
    virtual misc::qnBinInputStream& ReadPoint2d(qnTPoint2d<double>& point);
    virtual misc::qnBinInputStream& ReadVector2d(qnTPoint2d<double>& vector);
    // `units` become the tool reader's default units (files up to version 24
    // store none); `tool` receives a new tool owned by the caller.
    virtual misc::qnBinInputStream& ReadTool(qnTool*& tool, std::int32_t units);
    virtual ~qnBICadcamTypes();

    qnBICadcamTypes(const qnBICadcamTypes&) = delete;
    qnBICadcamTypes& operator=(const qnBICadcamTypes&) = delete;

    std::uint32_t GetFileVersion() const { return m_fileVersion; }
    misc::qnBIBasicTypes& GetBasicReader() { return m_basic; }
    qnBIHelper& GetHelper() { return m_helper; }
    qnBITools& GetToolReader() { return m_toolReader; }

protected:
    // `lostData` is owned by the caller and must outlive the reader.
    qnBICadcamTypes(misc::qnBinInputStream* stream, std::uint32_t fileVersion, bool compact,
                    std::vector<qnLostDataNote>* lostData, bool wideChars, bool sizes64);

    misc::qnBinInputStream& ReadOneInt(std::int32_t& value);
    // The position alone, the 3-axis record of versions 3 to 6 with tag 0.
    misc::qnBinInputStream& ReadPositionRecord(qnCNCMove& move);
    // The format int of an old move record, which must be `expected` (else 2335).
    void CheckMoveFormat(std::int32_t expected);
    misc::qnBinInputStream& ReadOrientation(qnCNCMove& move);
    // The has-auxiliary bool and, when true, point, direction and (withId) the id.
    misc::qnBinInputStream& ReadAuxiliaryData(qn5axMove& move, bool withId);
    // A tagged move, owned by the returned pointer.
    misc::qnAutoPointer<qnCNCMove> ReadSharedMove();
    misc::qnBinInputStream* m_stream;
    misc::qnBIBasicTypes m_basic;
    qnBIHelper m_helper;
    std::uint32_t m_fileVersion;
    qnBITools m_toolReader;
};

class qnBICadcamTypes1 : public qnBICadcamTypes
{
public:
    std::uint32_t GetSupportedVersion() override;
    misc::qnBinInputStream& ReadFiveAxisMove(qn5axMove& move) override;
    misc::qnBinInputStream& ReadThreeAxisMove(qn3axMove& move) override;
    misc::qnBinInputStream& ReadMove(qnCNCMove*& move) override;
    virtual misc::qnBinInputStream& ReadSixAxisMove(qn6axMove& move);
    ~qnBICadcamTypes1() override = default;

protected:
    qnBICadcamTypes1(misc::qnBinInputStream* stream, std::uint32_t fileVersion, bool compact,
                     std::vector<qnLostDataNote>* lostData, bool wideChars, bool sizes64);

    // Format int 0, position, common move fields: versions 5 and 6.
    misc::qnBinInputStream& ReadThreeAxisRecord(qnCNCMove& move);
    // Tags 1 to 3 as 5-, 3- and 6-axis records; tag 0, a bare position, only when `positionTag`.
    misc::qnBinInputStream& ReadTaggedMove(qnCNCMove*& move, bool positionTag);
};

class qnBICadcamTypes2 : public qnBICadcamTypes1
{
public:
    // Refuses a version outside 3..882 with qncadcamException 2335.
    qnBICadcamTypes2(misc::qnBinInputStream* stream, std::uint32_t fileVersion, bool compact,
                     std::vector<qnLostDataNote>* lostData, bool wideChars, bool sizes64);
    ~qnBICadcamTypes2() override = default;

    std::uint32_t GetSupportedVersion() override;
    misc::qnBinInputStream& ReadToolpath(qnToolpath& toolpath) override;
    misc::qnBinInputStream& ReadMoveData(qnCNCMove& move) override;
    misc::qnBinInputStream& ReadFiveAxisMove(qn5axMove& move) override;
    misc::qnBinInputStream& ReadThreeAxisMove(qn3axMove& move) override;
    misc::qnBinInputStream& ReadMove(qnCNCMove*& move) override;
    misc::qnBinInputStream& ReadSixAxisMove(qn6axMove& move) override;
    // Consecutive points within a squared distance of 1e-24 are dropped; the
    // stream advances by every point.
    virtual misc::qnBinInputStream& ReadPointList(std::vector<qnTPoint3d<double>>& points);
    virtual misc::qnBinInputStream& ReadFrame(qnFrame& frame);
    virtual misc::qnBinInputStream& ReadMarkerType(std::int32_t& value);
    virtual misc::qnBinInputStream& ReadLinkCode(std::int32_t& value);
    // One int through the helper.
    virtual misc::qnBinInputStream& ReadUnits(std::int32_t& value);
    virtual misc::qnBinInputStream& ReadHelixFit(qnTPHelixFit*& fit);
    virtual misc::qnBinInputStream& ReadPolyLineFit(qnTPPolyLineFit& fit);
    virtual misc::qnBinInputStream& ReadLink(qnTPLink& link);
    virtual misc::qnBinInputStream& ReadContour(qnTPContour& contour);
    virtual misc::qnBinInputStream& ReadFitType(std::int32_t& value);
    virtual misc::qnBinInputStream& ReadSectionType(std::int32_t& value);
    virtual misc::qnBinInputStream& ReadSectionFit(qnTPSectionFit*& fit);
    virtual misc::qnBinInputStream& ReadSection(qnTPSection*& section);
    // Fills the parameter map of the section.
    virtual misc::qnBinInputStream& ReadSectionParameters(qnTPSection& section);
    virtual misc::qnBinInputStream& ReadSlice(qnTPSlice& slice);
    virtual misc::qnBinInputStream& ReadPass(qnTPPass& pass);
    virtual misc::qnBinInputStream& ReadFourFlags(qnFourFlags& flags);
    virtual misc::qnBinInputStream& ReadToolEntry(qnToolEntry& entry);
    virtual misc::qnBinInputStream& ReadAxisRecordMode(std::int32_t& value);
    virtual misc::qnBinInputStream& ReadMoveAttribute(qnExtendedMoveAttribute*& attribute);
    virtual misc::qnBinInputStream& ReadAxisRecord(qnAxisRecord& record);
    virtual misc::qnBinInputStream& ReadAxisRecordList(qnAxisRecordList& list);
    virtual misc::qnBinInputStream& ReadMarkers(qnToolpath& toolpath);

private:
    void CheckFileVersion();
    // The fits of a contour or link section.
    misc::qnBinInputStream& ReadSectionFits(qnTPSection& section);
    // A size of the marker record; failures become qncadcamException 2248 or 2249.
    std::uint64_t ReadMarkerCount();
    // The angle tolerance in degrees from the short helix record's stored value.
    double ConvertOldHelixAngle(double stored) const;
    misc::qnBinInputStream& ReadTexts(std::vector<misc::qnstring>& texts);
    misc::qnBinInputStream& ReadFloatPoint(qnTPoint3d<float>& point);
    misc::qnBinInputStream& ReadFloatLines(std::vector<qn3dLine<float>>& lines);
};
} // namespace cadcam
