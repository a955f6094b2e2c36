// Solid definition, shaft part, arbor and holder records, their version
// gates, the validation of old profiles and the part mesh override.
#include "ToolRecordFixtures.h"

#include <cadcam/qncadcamException.h>
#include <mesh/qnSTLWriter.h>
#include <misc/qnFileName.h>
#include <moves/qnAxisRecord.h>
#include <platform/DebugSink.h>
#include <testsupport/MeshTestSupport.h>
#include <tools/qnExtrudedSolidDefinition.h>
#include <tools/qnMeshSolidDefinition.h>
#include <tools/qnRevolvedSolidDefinition.h>
#include <tools/qnTurningSolidDefinition.h>
#include <tools/qnTypedExtrudedTools.h>
#include <tools/qnTypedRevolvedTools.h>
#include <tools/qnWireSolidDefinition.h>

#include <filesystem>
#include <stdexcept>
#include <unistd.h>

namespace qn_bin_tool_parts_tests
{
namespace
{
using namespace tooltest;
using SolidPointer = cadcam::qnBITools::SolidPointer;

// Reads one solid record and checks that the reader took every byte, so a version gate that reads
// too few fields fails here even when the values look right. The units are an argument because the
// solid record starts straight with its kind number: 0 revolved, 1 extruded, 3 turning, 4 wire.
SolidPointer ReadSolid(const ByteBuilder& bytes, std::uint32_t version, std::int32_t units = 1)
{
    ToolReader r(bytes.Get(), version);
    SolidPointer solid;
    r.reader.ReadSolidDefinition(solid, units);
    EXPECT_EQ(r.Remaining(), 0u);
    return solid;
}

// A solid read, held with its kind.
template <typename T> struct ReadSolidOf
{
    // Keeps the solid alive for as long as the typed pointer from operator-> is in use. In a
    // one-line check the temporary lasts to the end of the full expression, which is long enough.
    SolidPointer solid;
    const T* operator->() const
    {
        const T* typed = dynamic_cast<const T*>(solid.Get());
        // A wrong kind throws, so the test fails with a message instead of dereferencing null.
        if (typed == nullptr)
            throw std::runtime_error("unexpected solid kind");
        return typed;
    }
};

// T is the kind the test expects. It is not checked during the read but at the first use of
// operator->.
template <typename T>
ReadSolidOf<T> ReadAs(const ByteBuilder& bytes, std::uint32_t version, std::int32_t units = 1)
{
    return ReadSolidOf<T>{ReadSolid(bytes, version, units)};
}

TEST(BinaryToolParts, RevolvedProfileOfOldFilesLosesBackwardLine)
{
    // Four points give three lines, and the first runs back from x = 5 to x = 3. Without it two
    // lines remain and the largest x drops from 5 to 3, which is what the checks below tell apart.
    const Points profile = {{5, 0}, {3, 0}, {3, 10}, {0, 10}};
    for (std::uint32_t version : {364u, 365u})
    {
        SCOPED_TRACE(version);
        ByteBuilder b;
        ContourOfLines(b.Int32(0), profile);
        const auto solid = ReadAs<cadcam::qnRevolvedSolidDefinition<double>>(b, version);
        const cadcam::qn2dContour<double>& read = solid->GetProfile();
        // The repair applies up to version 364. From 365 on the same bytes keep all three lines.
        const bool repaired = version == 364;
        EXPECT_EQ(read.size(), repaired ? 2u : 3u);
        EXPECT_EQ(read.GetBoundingBox().max.x, repaired ? 3 : 5);
        EXPECT_EQ(solid->GetUnits(), 1);
    }
    // An arc at either end stops the repair.
    ByteBuilder withArc;
    // The line again runs from x = 5 back to x = 3 and the version is 364, so only the arc at the
    // other end can be what keeps both elements.
    withArc.Int32(0).ContourHeader(2).LineRecord(5, 0, 3, 0).ArcRecord(3, 5, 5, 270, 90);
    EXPECT_EQ(ReadAs<cadcam::qnRevolvedSolidDefinition<double>>(withArc, 364)->GetProfile().size(), 2u);
}

TEST(BinaryToolParts, ExtrudedDirectionAndProfiles)
{
    // Builds the same two-square record in the layout of the given version: kind, contour count,
    // contours, offset, normal, extrusion vector. Contours are polyline records before 881 and
    // line contours from 881 on; the normal is present only from 840 on.
    const auto extruded = [](std::uint32_t version)
    {
        ByteBuilder b;
        b.Int32(1).Size(2);
        for (double x0 : {0.0, 6.0})
        {
            // The first point is repeated at the end, so five points make four lines and a closed
            // contour. The squares span x from 0 to 2 and from 6 to 8 and do not touch.
            const Points square = {{x0, 0}, {x0 + 2, 0}, {x0 + 2, 2}, {x0, 2}, {x0, 0}};
            if (version < 881)
                b.PolyLineRecord(square.size(), square);
            else
                ContourOfLines(b, square);
        }
        b.Double(1.5);
        if (version > 839)
            b.Doubles({0, 0, 1});
        return b.Doubles({0.5, 0.25, 6});
    };
    // One version on each side of both gates: 839 and 840 for the normal, 880 and 881 for the
    // contour form.
    for (std::uint32_t version : {839u, 840u, 880u, 881u})
    {
        SCOPED_TRACE(version);
        const auto solid = ReadAs<cadcam::qnExtrudedSolidDefinition<double>>(extruded(version), version, 2);
        const cadcam::qnPlanarProfile& profile = solid->GetPlanarProfile();
        ASSERT_EQ(profile.contours.size(), 2u);
        EXPECT_EQ(profile.contours[0].size(), 4u);
        EXPECT_TRUE(profile.contours[1].IsClosed());
        EXPECT_EQ(profile.offset, 1.5);
        const cadcam::qnTPoint3d<double> normal = profile.normal.GetPosition();
        // Records up to 839 carry no normal, so the solid must come out with (0, 1, 0). Later ones
        // carry (0, 0, 1), which differs from that default and so proves the field was read.
        EXPECT_EQ(normal,
                  version > 839 ? cadcam::qnTPoint3d<double>(0, 0, 1) : cadcam::qnTPoint3d<double>(0, 1, 0));
        EXPECT_EQ(solid->GetExtrusionData().GetPosition(), cadcam::qnTPoint3d<double>(0.5, 0.25, 6));
        EXPECT_EQ(solid->GetUnits(), 2);
    }
}

TEST(BinaryToolParts, WireAndTurningSolidsOfOldFilesHoldDefaults)
{
    // Up to version 835 a wire record is the kind number alone. The leftover check in ReadSolid
    // passes only if nothing is missing and nothing more is expected.
    const auto oldWire = ReadAs<cadcam::qnWireSolidDefinition<double>>(ByteBuilder().Int32(4), 835);
    EXPECT_EQ(oldWire->GetDiameter(), 0);
    EXPECT_EQ(oldWire->GetWireHeight(), 0);
    EXPECT_EQ(oldWire->IsInfinite(), 1);
    // From 836 on diameter, height and the infinite flag follow. The flag is written as false
    // because the default is 1, so a skipped field would show.
    const auto wire = ReadAs<cadcam::qnWireSolidDefinition<double>>(
        ByteBuilder().Int32(4).Doubles({0.3, 25}).Bool(false), 836);
    EXPECT_EQ(wire->GetDiameter(), 0.3);
    EXPECT_EQ(wire->GetWireHeight(), 25);
    EXPECT_EQ(wire->IsInfinite(), 0);

    // Supplies a full set of field values for insert type 3, so the record written below passes
    // validation without numbers spelled out here.
    const cadcam::qnTurningSolidDefinition<double> reference(measures::qnUnitsFactory::Millimeters, 3);
    // At 647 the kind number is again the whole record and the insert type stays 0; the fields
    // start with 648.
    const auto oldTurning = ReadAs<cadcam::qnTurningSolidDefinition<double>>(ByteBuilder().Int32(3), 647);
    EXPECT_EQ(oldTurning->GetInsertType(), 0);
    const cadcam::qnTurningSolidRecord& r = reference.GetRecord();
    ByteBuilder turning;
    // Field order matters: four integers, then ten doubles with the height first. The type 3
    // differs from the 0 of old files.
    turning.Int32(3).Int32s({r.insertType, r.type, r.shank, r.hand});
    turning.Doubles({r.height, r.a, r.b, r.c, r.d, r.e, r.f, r.g, r.h, r.i});
    const auto read = ReadAs<cadcam::qnTurningSolidDefinition<double>>(turning, 648);
    EXPECT_EQ(read->GetInsertType(), 3);
    EXPECT_EQ(read->GetHeight(), r.height);
    EXPECT_EQ(read->GetParameterA(), r.a);

    // The validating constructor refuses an insert type above 8.
    ByteBuilder invalid;
    // The 9 is the insert type, one past the highest accepted value. Version 648 is needed, since
    // a 647 record has no insert type to refuse.
    invalid.Int32(3).Int32s({9, 0, 0, 1}).Doubles({10, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    bintest::ExpectCode([&] { ReadSolid(invalid, 648); }, 2264);
}

TEST(BinaryToolParts, UnknownKinds)
{
    ToolReader solid(ByteBuilder().Int32(5).Get());
    SolidPointer read;
    bintest::ExpectError([&] { solid.reader.ReadSolidDefinition(read, 1); }, cadcam::kUnknownSolidDefinition,
                         L"Unknown solid definition.");
    // Part kinds are numbered apart from solid kinds: 3 and 4 are valid solids but not valid shaft
    // parts.
    for (std::int32_t kind : {2, 3, 4, -1})
    {
        SCOPED_TRACE(kind);
        ToolReader part(ByteBuilder().Int32(kind).Int32(1).Get());
        cadcam::qnBITools::PartPointer p;
        bintest::ExpectError([&] { part.reader.ReadShaftPart(p); }, cadcam::kUnknownToolPartDefinition,
                             L"Unknown tool part definition.");
    }
    // A shaft part keeps the units of its solid.
    ByteBuilder cutting;
    // The leading 0 is the part kind and gives a cutting part. The 2 is the units value stored in
    // the record, which the part must report, unlike in ReadSolid where the caller passes the
    // units.
    RevolvedSolid(cutting.Int32(0), 2, Cylinder(8, 10));
    ToolReader part(cutting.Get());
    cadcam::qnBITools::PartPointer p;
    part.reader.ReadShaftPart(p);
    EXPECT_NE(dynamic_cast<const cadcam::qnCuttingPartDefinition<double>*>(p.Get()), nullptr);
    EXPECT_EQ(p->GetUnits(), 2);
    EXPECT_EQ(p->GetHeight(), 10);
}

// The cap from the first point to the axis crosses the profile.
const Points kCrossingProfile = {{4, 5}, {4, 10}, {2, 10}, {2, 0}, {3, -1}};

// Arbor and holder records share this layout, units then solid, so one builder serves both. The
// units are fixed at 1.
ByteBuilder PartBytes(const Points& profile)
{
    ByteBuilder b;
    return RevolvedSolid(b, 1, profile);
}

TEST(BinaryToolParts, OldRefusedProfilesBecomeEmptyParts)
{
    // In the crossing profile the cap at y = 5 from (4, 5) to the axis meets the line from (2, 10)
    // to (2, 0) at (2, 5). Version 300 must turn this into an empty profile plus a note; 365 is
    // the first version that keeps it as read, without a note.
    for (std::uint32_t version : {300u, 365u})
    {
        SCOPED_TRACE(version);
        const bool old = version < 365;
        ToolReader arborReader(PartBytes(kCrossingProfile).Get(), version);
        cadcam::qnBITools::ArborPointer arbor;
        arborReader.reader.ReadArborDefinition(arbor);
        // Casting to a reference throws std::bad_cast on another solid kind, so no null check is
        // needed.
        const auto& arborSolid =
            dynamic_cast<const cadcam::qnRevolvedSolidDefinition<double>&>(arbor->GetSolidDefinition());
        EXPECT_EQ(arborSolid.GetProfile().empty(), old);
        EXPECT_EQ(arbor->GetUnits(), 1);
        EXPECT_EQ(arborReader.NoteCodes(), old ? std::vector<std::int32_t>{28} : std::vector<std::int32_t>{});

        ToolReader holderReader(PartBytes(kCrossingProfile).Get(), version);
        cadcam::qnBITools::HolderPointer holder;
        holderReader.reader.ReadHolderDefinition(holder);
        const auto& holderSolid =
            dynamic_cast<const cadcam::qnRevolvedSolidDefinition<double>&>(holder->GetSolidDefinition());
        EXPECT_EQ(holderSolid.GetProfile().empty(), old);
        // The note code tells the part apart: 28 for an arbor, 29 for a holder.
        EXPECT_EQ(holderReader.NoteCodes(),
                  old ? std::vector<std::int32_t>{29} : std::vector<std::int32_t>{});
    }
    // A valid old profile stays, and so does the contour form of versions 49 to 60.
    ByteBuilder contourForm;
    // In this form the contour follows the units directly, with no solid kind between them. The
    // height of 50 shows that the profile was kept.
    ContourOfLines(contourForm.Int32(1), Cylinder(10, 50));
    ToolReader r(contourForm.Get(), 55);
    cadcam::qnBITools::ArborPointer arbor;
    r.reader.ReadArborDefinition(arbor);
    EXPECT_EQ(arbor->GetHeight(), 50);
    EXPECT_TRUE(r.notes.empty());
    EXPECT_EQ(r.Remaining(), 0u);
}

// A new directory for each test, deleted with its contents at the end of the scope, also when an
// assertion returns early.
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "qnbintools_XXXXXX").string();
        // mkdtemp replaces the six X characters in the buffer itself, so the pattern has to be a
        // writable string and holds the real path only after the call.
        if (::mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~TempFolder()
    {
        // The overload with an error code does not throw, which matters in a destructor; a failed
        // removal is ignored.
        std::error_code e;
        std::filesystem::remove_all(m_path, e);
    }
    const std::string& Path() const { return m_path; }
    misc::qnstring WPath() const { return misc::qnstring(std::wstring(m_path.begin(), m_path.end())); }

private:
    std::string m_path;
};

// Runs in the folder, then returns to the one before.
class InFolder
{
public:
    // The old directory is saved in the initializer list, before the body changes it.
    explicit InFolder(const std::string& folder) : m_previous(std::filesystem::current_path())
    {
        std::filesystem::current_path(folder);
    }
    ~InFolder() { std::filesystem::current_path(m_previous); }

private:
    std::filesystem::path m_previous;
};

// The box is 30 by 30 by 60. IsBoxMesh relies on that height, so change both together.
void WriteBoxStl(const TempFolder& folder, const wchar_t* name)
{
    const mesh_test::MeshPointer box = mesh_test::BoxMesh({0, 0, 0}, {30, 30, 60});
    cadcam::WriteMeshToSTLFile(qnFileName(folder.WPath() + L"/" + name), *box, true, false, true);
}

// Six faces of two triangles give 12. The height of 60 differs from the 40 and 50 of the cylinders
// in the records, so the profile that was read cannot pass for the box. Another solid kind gives
// false.
bool IsBoxMesh(const cadcam::qnToolPartDefinition<double>& part)
{
    const auto* mesh = dynamic_cast<const cadcam::qnMeshSolidDefinition<double>*>(&part.GetSolidDefinition());
    return mesh != nullptr && mesh->GetMesh()->GetNumberOfTriangles() == 12u && mesh->GetHeight() == 60;
}

TEST(BinaryToolParts, HolderMeshOverrideOnlyWhenTurnedOn)
{
    TempFolder folder;
    WriteBoxStl(folder, L"holderMesh.stl");
    // Declared after the folder and so destroyed before it: the process leaves the directory
    // before it is deleted.
    InFolder inside(folder.Path());

    // Off by default, even with the file in the working directory.
    {
        ToolReader r(PartBytes(Cylinder(40, 40)).Get());
        EXPECT_FALSE(r.reader.IsPartMeshOverrideEnabled());
        cadcam::qnBITools::HolderPointer holder;
        r.reader.ReadHolderDefinition(holder);
        EXPECT_FALSE(IsBoxMesh(*holder));
        EXPECT_TRUE(r.notes.empty());
    }
    // On: every holder record of any version, not the arbors; each replacement is logged.
    std::vector<std::string> logged;
    // The lambda refers to the local vector, so the previous capture has to be put back before
    // that vector goes out of scope.
    const platform::DebugCapture previous =
        platform::SetDebugCapture([&logged](const std::string& text) { logged.push_back(text); });
    // The versions cover the layouts of a holder record: bare points without units at 24, units
    // and contour at 55, units, solid kind and contour at 300 and 882.
    for (std::uint32_t version : {24u, 55u, 300u, 882u})
    {
        SCOPED_TRACE(version);
        ByteBuilder b;
        // The version 24 record has no units field, yet the holder must still report 2, the value
        // also handed to the reader below.
        if (version > 24)
            b.Int32(2);
        if (version <= 48)
            b.UInt32(2).Doubles({20, 0, 20, 40});
        else if (version <= 60)
            ContourOfLines(b, Cylinder(40, 40));
        else
            ContourOfLines(b.Int32(0), Cylinder(40, 40));
        ToolReader r(b.Get(), version, 2);
        r.reader.EnablePartMeshOverride(folder.WPath());
        cadcam::qnBITools::HolderPointer holder;
        r.reader.ReadHolderDefinition(holder);
        EXPECT_TRUE(IsBoxMesh(*holder));
        EXPECT_EQ(holder->GetUnits(), 2);
        EXPECT_EQ(r.NoteCodes(), std::vector<std::int32_t>{cadcam::bintool::kHolderReplacedByMesh});
        // The replaced profile is still read to its end, so whatever follows the holder in a file
        // would be read from the right place.
        EXPECT_EQ(r.Remaining(), 0u);
    }
    // Restored before the ASSERT below, which leaves the test at once when it fails.
    platform::SetDebugCapture(previous);
    ASSERT_EQ(logged.size(), 4u);
    EXPECT_NE(logged[0].find("holderMesh.stl"), std::string::npos);
    {
        // The folder holds only holderMesh.stl, so with the override on an arbor keeps its
        // cylinder and no note is added.
        ToolReader r(PartBytes(Cylinder(10, 50)).Get());
        r.reader.EnablePartMeshOverride(folder.WPath());
        cadcam::qnBITools::ArborPointer arbor;
        r.reader.ReadArborDefinition(arbor);
        EXPECT_FALSE(IsBoxMesh(*arbor));
        EXPECT_TRUE(r.notes.empty());
    }
    // Legacy holders are no holder records: the cylinder pair of version 21 and a turning insert's.
    {
        ByteBuilder b;
        b.Int32(8).Doubles({10, 15, 30, 10, 80, 40, 40});
        ToolReader r(b.Get(), 21);
        r.reader.EnablePartMeshOverride(folder.WPath());
        const auto tool = r.Read();
        EXPECT_FALSE(IsBoxMesh(tool->GetHolder()));
        EXPECT_TRUE(r.notes.empty());
    }
    {
        // A default triangle tool supplies the dimensions, so the record holds values that the
        // class itself uses.
        const cadcam::qnTriangleTurningTool triangle;
        ByteBuilder b;
        b.Int32(26).Int32(1).Double(triangle.GetThickness()).Double(0).Bool(false).Int32s({0, 0});
        b.Doubles({triangle.GetClearanceAngle(), triangle.GetCornerRadius(),
                   triangle.GetInscribedCircleDiameter()});
        ToolReader r(b.Get(), 595);
        r.reader.EnablePartMeshOverride(folder.WPath());
        const auto tool = r.Read();
        EXPECT_FALSE(IsBoxMesh(tool->GetHolder()));
        EXPECT_TRUE(r.notes.empty());
    }
    // Turned off again, the file is ignored.
    {
        // The switch belongs to the reader, so it is turned on and off on the same one.
        ToolReader r(PartBytes(Cylinder(40, 40)).Get());
        r.reader.EnablePartMeshOverride(folder.WPath());
        r.reader.DisablePartMeshOverride();
        cadcam::qnBITools::HolderPointer holder;
        r.reader.ReadHolderDefinition(holder);
        EXPECT_FALSE(IsBoxMesh(*holder));
    }
}

TEST(BinaryToolParts, ArborMeshOverrideAndUnreadableFile)
{
    TempFolder folder;
    WriteBoxStl(folder, L"arborMesh.stl");
    ToolReader r(PartBytes(Cylinder(10, 50)).Get());
    // The folder is given with a trailing slash here and without one elsewhere; both forms must
    // find the file.
    r.reader.EnablePartMeshOverride(folder.WPath() + L"/");
    cadcam::qnBITools::ArborPointer arbor;
    r.reader.ReadArborDefinition(arbor);
    EXPECT_TRUE(IsBoxMesh(*arbor));
    EXPECT_EQ(r.NoteCodes(), std::vector<std::int32_t>{cadcam::bintool::kArborReplacedByMesh});

    // A file that is there but holds no mesh: the STL reader's error, the target untouched.
    {
        std::FILE* broken = std::fopen((folder.Path() + "/holderMesh.stl").c_str(), "wb");
        ASSERT_NE(broken, nullptr);
        // Begins like a text STL but stops inside the first facet. The file is closed before the
        // read so that its content is on disk.
        std::fputs("solid broken\nfacet normal 0 0 1\n", broken);
        std::fclose(broken);
    }
    ToolReader h(PartBytes(Cylinder(40, 40)).Get());
    h.reader.EnablePartMeshOverride(folder.WPath());
    cadcam::qnBITools::HolderPointer holder;
    // The exception must leave the holder null and add no replacement note: the note may be added
    // only once the mesh has been loaded.
    EXPECT_THROW(h.reader.ReadHolderDefinition(holder), misc::qnException);
    EXPECT_TRUE(holder.IsNull());
    EXPECT_TRUE(h.notes.empty());
}
} // namespace

namespace
{
// Counts read from a corrupt record drive no allocation: the read ends at the end of the data.
TEST(BinaryToolParts, CorruptCountsEndInUnexpectedEnd)
{
    // A count of 2 to the power 60 could not be reserved in memory. Allocating by it would fail in
    // another way than the unexpected end that the checks below ask for.
    const std::uint64_t huge = std::uint64_t(1) << 60;
    {
        // Kind 1 is an extruded solid, so the huge number is its contour count, and no data
        // follows it.
        ToolReader r(ByteBuilder().Int32(1).Size(huge).Get());
        SolidPointer solid;
        bintest::ExpectUnexpectedEnd([&] { r.reader.ReadSolidDefinition(solid, 1); });
    }
    {
        ToolReader r(ByteBuilder().Int32(30).Int32(1).Size(huge).Get());
        bintest::ExpectUnexpectedEnd([&] { r.Read(); });
    }
    {
        // Four huge counts in a row, so a reader that takes all of them before the first element
        // still has to reach the end of the data without reserving anything.
        ToolReader r(ByteBuilder().Int32(45).Int32(1).Size(huge).Size(huge).Size(huge).Size(huge).Get());
        bintest::ExpectUnexpectedEnd([&] { r.Read(); });
    }
    {
        // The list must also stay empty after the failed read, with no half-read entries left in
        // it.
        bintest::CadcamReader r(ByteBuilder().Size(huge).Get());
        cadcam::qnAxisRecordList list;
        bintest::ExpectUnexpectedEnd([&] { r.reader.ReadAxisRecordList(list); });
        EXPECT_TRUE(list.IsEmpty());
    }
}
} // namespace
} // namespace qn_bin_tool_parts_tests
