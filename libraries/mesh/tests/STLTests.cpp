// STL files: format detection, the binary parser and its checks against the
// file size, header colours, facet filtering, vertex merging, the ASCII
// grammar with its error positions, and write/read round trips.
#include "MeshTestSupport.h"

#include <mesh/qnASTLParser.h>
#include <mesh/qnSTLParser.h>
#include <mesh/qnSTLParserException.h>
#include <mesh/qnSTLReader.h>
#include <mesh/qnSTLWriter.h>

#include <misc/qnBufferedBinaryIFStream.h>
#include <misc/qnFileName.h>

#include <gtest/gtest.h>
#include <testsupport/FileSizeLimit.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <limits>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace stl_tests
{
using namespace meshtest;
using cadcam::STLHeaderColor;

namespace
{
// One record of a binary file in its stored order: the normal, then the three corners. That makes
// 12 floats or 48 bytes; BinarySTL adds two more for a record of 50.
struct Facet
{
    P3f normal, a, b, c;
};

// Copies the float's bytes as they lie in memory, so infinities, not-a-number values and negative
// zeros reach the file bit for bit. The byte order is the host's, unlike PutUInt32, which fixes
// it.
void PutFloat(std::string& out, float v)
{
    char bytes[4];
    std::memcpy(bytes, &v, 4);
    out.append(bytes, 4);
}

void PutUInt32(std::string& out, std::uint32_t v)
{
    // The lowest byte goes first whatever the host: a count of 2 is stored as 02 00 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

std::string Header(const std::string& text = "test header")
{
    std::string h = text;
    // Pads with blanks or cuts to exactly 80 bytes, because the triangle count has to start at
    // offset 80.
    h.resize(80, ' ');
    return h;
}

// Builds a file of 84 + 50 n bytes, so two facets give 184. The header goes in as passed, so the
// caller must supply 80 bytes. The default count, ~0u, means "use the number of facets"; a
// different value lets a test store a count that contradicts the data.
std::string BinarySTL(const std::vector<Facet>& facets, const std::string& header = Header(),
                      std::uint32_t count = ~0u)
{
    std::string out = header;
    PutUInt32(out, count == ~0u ? static_cast<std::uint32_t>(facets.size()) : count);
    for (const Facet& f : facets)
    {
        for (const P3f& p : {f.normal, f.a, f.b, f.c})
        {
            PutFloat(out, p.x);
            PutFloat(out, p.y);
            PutFloat(out, p.z);
        }
        // The two bytes that close a record and bring it from 48 to 50 bytes; without them every
        // later record would be read from the wrong offset.
        out.append(2, '\0');
    }
    return out;
}

// A unit square in the plane z = 0, cut along the edge from (1, 0, 0) to (0, 1, 0). Both triangles
// run counter-clockwise seen from above, which agrees with the stored normal (0, 0, 1).
const std::vector<Facet> kTwoFacets = {{P3f(0, 0, 1), P3f(0, 0, 0), P3f(1, 0, 0), P3f(0, 1, 0)},
                                       {P3f(0, 0, 1), P3f(1, 0, 0), P3f(1, 1, 0), P3f(0, 1, 0)}};

// googletest builds a new fixture object for each test, so tests do not share a folder and may
// reuse names such as "empty.stl" or "ascii.stl".
class STLFiles : public ::testing::Test
{
protected:
    STLFiles() : m_folder("stl") {}

    // Returns the name of the file just written, so that the call can stand directly as an
    // argument of Read or IsBinarySTLFile.
    qnFileName Write(const std::string& name, const std::string& bytes)
    {
        WriteBytes(m_folder.Path(name), bytes);
        return File(name);
    }
    qnFileName File(const std::string& name) const { return qnFileName(misc::qnstring(m_folder.Path(name))); }
    std::string Path(const std::string& name) const { return m_folder.Path(name); }

    // Reads into a float mesh that starts with one marker triangle, so that
    // "unchanged" can be seen.
    cadcam::qnTMeshF Read(const qnFileName& file, STLHeaderColor& color, bool useFileNormals = true,
                          bool merge = true)
    {
        // The marker grid has 2 triangles and 4 points. If the reader throws, this local mesh is
        // lost, so tests that check a mesh after a failure call ReadMeshFromSTLFile themselves on
        // a mesh of their own.
        cadcam::qnTMeshF mesh = MakeGrid<float>(1, 1.0f);
        cadcam::ReadMeshFromSTLFile(file, mesh, color, useFileNormals, merge);
        return mesh;
    }

    // Runs the ASCII parser on the text whatever the format test would say.
    void ParseAscii(const std::string& text, cadcam::qnTMeshF& mesh)
    {
        // The same path is used for each call, so a later text overwrites the one before it.
        const std::string path = Path("ascii.stl");
        WriteBytes(path, text);
        misc::qnBufferedBinaryIFStream stream(misc::qnstring(path), 1 << 16, 1 << 12);
        STLHeaderColor color;
        cadcam::ParseSTLFileStream(stream, mesh, color, true, true, false);
    }

private:
    TempFolder m_folder;
};

std::string FacetText(const char* normal = "0 0 1")
{
    return std::string("facet normal ") + normal +
           "\n outer loop\n  vertex 0 0 0\n  vertex 1 0 0\n  vertex 0 1 0\n endloop\nendfacet\n";
}
} // namespace

// ---------------------------------------------------------------- format test

TEST_F(STLFiles, FormatDetection)
{
    // The name serves both as the file name and as the label of a failed check, so it must be
    // unique within the table.
    struct Case
    {
        const char* name;
        std::string bytes;
        bool binary;
    };
    const std::string binaryWithSolid = BinarySTL(kTwoFacets, Header("solid but binary"));
    std::string asciiLong = "solid long\n" + FacetText() + FacetText() + "endsolid\n";
    // The first line is 206 characters long, so a test that looked at the first 160 bytes alone
    // would not see the facet on the next line.
    const std::string longName = "solid " + std::string(200, 'n') + "\n";
    // A header whose second line reads like ASCII, in a file whose size does not fit its count.
    std::string notSized = BinarySTL(kTwoFacets, Header("solid x\nfacet"));
    // Now 187 bytes against the 184 that two facets need. With the size rule out of play, the text
    // has to decide.
    notSized.append(3, '\0');
    // The cases follow an order of rules. A size that matches a nonzero count means binary.
    // Otherwise a short text needs "solid" in lower case somewhere, and a longer one needs "solid"
    // followed by a fitting word on the next line that is not blank. For example,
    // countZeroIsNoSize has 184 bytes, the size of two facets, but its stored count is 0, so the
    // size proves nothing and its text is not ASCII STL either.
    const Case cases[] = {
        {"binaryStartingWithSolid", binaryWithSolid, true},
        {"plainBinary", BinarySTL(kTwoFacets), true},
        {"asciiLong", asciiLong, false},
        {"shortWithSolidOnALine", "# x\n  a solid b\n", false},
        {"shortWithoutSolid", "SOLID x\nfacet\n", true},
        // Its size, 84 + 50 x its count, makes it binary, "solid" or not.
        {"shortBinaryHeader", BinarySTL({kTwoFacets[0]}, Header("solid one")), true},
        {"sizedBinaryReadingLikeAscii", BinarySTL(kTwoFacets, Header("solid x\nfacet")), true},
        {"unsizedReadingLikeAscii", notSized, false},
        {"countZeroIsNoSize", BinarySTL({}, Header("plain")) + std::string(100, 'x'), true},
        // "solid", then a facet, a colour or the end on the next line that is not blank.
        {"longFirstLine", longName + FacetText() + "endsolid\n", false},
        {"longFirstLineColour", longName + "\r\n \t\n  color 1 2 3\n" + FacetText() + "endsolid\n", false},
        {"longFirstLineEmptySolid", longName + "endsolid\n", false},
        {"longFirstLineOtherWord", longName + "vertex 1 2 3\n" + std::string(100, ' '), true},
        {"nextLineBeyondFourKiB", "solid x" + std::string(5000, '\n') + FacetText() + "endsolid\n", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cadcam::IsBinarySTLFile(Write(c.name, c.bytes)), c.binary) << c.name;
    EXPECT_TRUE(cadcam::HasBinarySTLSize(134, 1));
    // 84 bytes do fit a count of 0 by arithmetic, yet the answer is no: a zero count is not
    // accepted as evidence of a binary file.
    EXPECT_FALSE(cadcam::HasBinarySTLSize(84, 0));
    // The product is about 2.1e11, so the comparison has to be made in 64 bits.
    EXPECT_TRUE(cadcam::HasBinarySTLSize(84 + 50ull * 0xFFFFFFFFull, 0xFFFFFFFFu));
    // 84 + 50 x (2^32 - 1) equals 50 x 2^32 + 34, whose low 32 bits are 34. A 32-bit calculation
    // would therefore accept this tiny file.
    EXPECT_FALSE(cadcam::HasBinarySTLSize(34, 0xFFFFFFFFu)) << "84 + 50 n wrapped to 32 bits";
    // Confirms that the one-facet file, with 134 bytes, really falls in the range of the short
    // text test, so the shortBinaryHeader case shows that the size rule comes first.
    EXPECT_LT(BinarySTL({kTwoFacets[0]}).size(), 160u);
    EXPECT_TRUE(cadcam::ContainsSTLKeyword("xx endloop"));
    // The search is case-sensitive, which is also why the short file starting with "SOLID" above
    // counts as binary.
    EXPECT_FALSE(cadcam::ContainsSTLKeyword("ENDLOOP"));
}

TEST_F(STLFiles, FilesTheFormatTestUsedToSendToTheWrongParserAreRead)
{
    // A one-facet binary file is 134 bytes, below the 160 of the text test.
    STLHeaderColor color;
    const cadcam::qnTMeshF binary = Read(Write("one.stl", BinarySTL({kTwoFacets[0]}, Header("solid one"))), color);
    // One triangle rather than three: a successful read replaces the marker triangles instead of
    // adding to them.
    EXPECT_EQ(binary.GetNumberOfTriangles(), 1u);
    // An ASCII file whose first line holds 160 or more characters.
    const std::string text = "solid " + std::string(300, 'n') + "\n" + FacetText() + FacetText() + "endsolid\n";
    EXPECT_EQ(Read(Write("long.stl", text), color).GetNumberOfTriangles(), 2u);
}

// ---------------------------------------------------------------- binary reading

TEST_F(STLFiles, MissingEmptyAndDirectory)
{
    STLHeaderColor color;
    // Set beforehand, so that the check after the read can tell an untouched colour from one that
    // was reset.
    color.hasColor = true;
    cadcam::qnTMeshF mesh = Read(Write("empty.stl", ""), color);
    EXPECT_EQ(mesh.GetNumberOfTriangles(), 2u) << "an empty file changes nothing";
    EXPECT_TRUE(color.hasColor);
    for (const char* name : {"missing.stl", ""})
    {
        // ExpectQnException hands back the exception it caught, so that its code and its text can
        // both be checked.
        const misc::qnException e = ExpectQnException([&] { Read(File(name), color); });
        EXPECT_EQ(e.GetCode(), 2255) << name;
        EXPECT_EQ(Narrow(e.GetMessage()), "File not found !");
    }
}

TEST_F(STLFiles, CountAndSizeChecksLeaveTheMeshAsItWas)
{
    struct Case
    {
        const char* name;
        std::string bytes;
        int code;
    };
    // 184 bytes: 84 for header and count, then two records of 50.
    const std::string full = BinarySTL(kTwoFacets);
    // truncatedRecord keeps 177 bytes, so the first record is whole and the second has 43 of its
    // 50 bytes. shorterThanTheCount keeps two bytes of the count and fills up with 'x', which is
    // 0x78. The count then reads as 0x78780002, about two thousand million, in a file of 162
    // bytes; that length also keeps it clear of the short text test.
    const Case cases[] = {
        {"countZero", BinarySTL(kTwoFacets, Header(), 0), 3511},
        {"countBeyondFile", BinarySTL(kTwoFacets, Header(), 400000000), 2148},
        {"truncatedRecord", full.substr(0, full.size() - 7), 2148},
        {"shorterThanTheCount", std::string(full.begin(), full.begin() + 82) + std::string(80, 'x'), 2148},
    };
    for (const Case& c : cases)
    {
        STLHeaderColor color;
        cadcam::qnTMeshF mesh = MakeGrid<float>(1, 1.0f);
        const qnFileName file = Write(c.name, c.bytes);
        // Without this a case could slip over to the ASCII parser and fail there with another
        // code, and the binary checks would not be tested at all. It is fatal because the checks
        // below would then mean nothing.
        ASSERT_TRUE(cadcam::IsBinarySTLFile(file)) << c.name;
        const misc::qnException e =
            ExpectQnException([&] { cadcam::ReadMeshFromSTLFile(file, mesh, color, true, true); });
        EXPECT_EQ(e.GetCode(), c.code) << c.name;
        // Two triangles and four points are the marker grid: the failed read has neither cleared
        // the mesh nor added to it.
        EXPECT_EQ(mesh.GetNumberOfTriangles(), 2u) << c.name;
        EXPECT_EQ(mesh.GetNumberOfPoints(), 4u) << c.name;
    }
    // The texts are looked up from the code alone, so they can be checked without a broken file.
    EXPECT_EQ(Narrow(cadcam::qnSTLParserException(3511).GetMessage()), "Invalid number of triangles found in .stl file!");
    EXPECT_EQ(Narrow(cadcam::qnSTLParserException(2148).GetMessage()),
              "Unexpected end of input stream occured when reading .stl file");
}

TEST_F(STLFiles, HeaderColourAndMaterialOffsets)
{
    struct Case
    {
        std::size_t position;
        bool material;
        bool hasColor;
        bool hasMaterial;
    };
    // The positions sit on both sides of the two limits. A colour takes 6 + 4 bytes, so 70 is the
    // last start that fits in 80 and 71 is too late. Colour and material together take 10 + 10 +
    // 12 = 32 bytes, so 48 is the last start for both; at 49 the colour still counts and the
    // material does not.
    const Case cases[] = {{0, true, true, true},   {48, true, true, true}, {49, true, true, false},
                          {70, false, true, false}, {71, false, false, false}};
    for (const Case& c : cases)
    {
        std::string header(80, ' ');
        header.replace(c.position, 6, "COLOR=");
        // At position 71 the label still fits, but its four bytes would run to offset 81, so they
        // are left out.
        if (c.position + 10 <= 80)
            header.replace(c.position + 6, 4, "\x01\x02\x03\x04");
        // At position 49 just 21 characters remain to be replaced, so the string grows to 81 bytes
        // and the final 'l' lands at offset 80. That is past the header, and the scan must not
        // report the material.
        if (c.material)
            header.replace(c.position + 10, 22, ",MATERIAL=abcdefghijkl");
        STLHeaderColor color;
        // The scan receives a pointer without a length, so the buffer must hold the full 80 bytes
        // of a header.
        cadcam::ScanSTLHeaderColor(reinterpret_cast<const std::uint8_t*>(header.data()), color);
        EXPECT_EQ(color.hasColor, c.hasColor) << c.position;
        EXPECT_EQ(color.hasMaterial, c.hasMaterial) << c.position;
        if (c.hasColor && c.position + 10 <= 80)
        {
            EXPECT_EQ(color.colorBytes[0], 1);
            EXPECT_EQ(color.colorBytes[3], 4);
        }
        if (c.hasMaterial)
        {
            // The twelve letters 'a' to 'l' are the material bytes; checking the first and the
            // last shows that the copy neither starts late nor stops early.
            EXPECT_EQ(color.materialBytes[0], 'a');
            EXPECT_EQ(color.materialBytes[11], 'l');
        }
    }
    // Through a file: ASCII files report no colour.
    STLHeaderColor color;
    std::string header(80, ' ');
    header.replace(3, 10, "COLOR=\x10\x20\x30\x40");
    Read(Write("coloured.stl", BinarySTL(kTwoFacets, header)), color);
    EXPECT_TRUE(color.hasColor);
    EXPECT_EQ(color.colorBytes[1], 0x20);
    // The colour still holds the values of the binary file read just before, so a false flag here
    // proves that an ASCII read resets it. An empty file, by contrast, leaves it alone.
    Read(Write("ascii.stl", "solid a\n" + FacetText() + "endsolid a\n"), color);
    EXPECT_FALSE(color.hasColor);
}

TEST_F(STLFiles, FileNormalsFilteringAndInfinity)
{
    const float inf = std::numeric_limits<float>::infinity();
    const P3f a(0, 0, 0), b(2, 0, 0), c(0, 2, 0);
    // Each facet sits close to one filter limit. Counting from 0, facets 0, 1, 4 and 5 survive
    // with file normals. With recomputed normals facet 4 goes as well, since its collinear corners
    // give a zero normal, and three remain.
    const std::vector<Facet> facets = {
        {P3f(0, 0, 1e-7f), a, b, c},                            // too small: recomputed
        {P3f(0, 0, 2e-6f), a, b, c},                            // kept
        {P3f(0, 0, 1), a, P3f(0.5e-6f, 0, 0), c},               // coincident corners: dropped
        {P3f(0, 0, 0), a, P3f(1, 1, 0), P3f(2, 2, 0)},          // collinear: recomputed normal is zero, dropped
        {P3f(0, 0, 1), a, P3f(1, 1, 0), P3f(2, 2, 0)},          // collinear with a file normal: kept
        {P3f(0, 0, 1), P3f(-inf, 0, 0), b, c},                  // negative infinity passes
    };
    STLHeaderColor color;
    const qnFileName file = Write("normals.stl", BinarySTL(facets));
    // Merging is off so that the point indices follow directly from the order of the facets that
    // were kept.
    const cadcam::qnTMeshF withFile = Read(file, color, true, false);
    ASSERT_EQ(withFile.GetNumberOfTriangles(), 4u);
    // The recomputed normal is the plain cross product (2, 0, 0) x (0, 2, 0) = (0, 0, 4). It is
    // not scaled to unit length.
    EXPECT_EQ(withFile.GetTriangles()[0].normal, P3f(0, 0, 4));
    EXPECT_EQ(withFile.GetTriangles()[1].normal, P3f(0, 0, 2e-6f));
    // The fourth triangle kept is facet 5 of the file. Its points start at 3 x 3 = 9 and not at
    // 15, so dropped facets leave no unused points behind.
    EXPECT_EQ(withFile.GetTriangles()[3].indices[0], 9u) << "facet k of the kept ones uses 3k, 3k+1, 3k+2";
    const cadcam::qnTMeshF recomputed = Read(file, color, false, false);
    ASSERT_EQ(recomputed.GetNumberOfTriangles(), 3u);
    // The same facet kept its file normal (0, 0, 2e-6) above; with file normals switched off it
    // gets the cross product.
    EXPECT_EQ(recomputed.GetTriangles()[1].normal, P3f(0, 0, 4));

    // Positive infinity and not-a-number are refused alike, in either element type.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The three values put the bad number into y, x and z in turn, so that a check which skipped a
    // coordinate would be noticed. The last one also has its sign bit flipped, which must not
    // matter for not-a-number.
    for (const P3f bad : {P3f(0, inf, 0), P3f(nan, 0, 0), P3f(0, 0, -nan)})
    {
        SCOPED_TRACE(::testing::Message() << bad.x << " " << bad.y << " " << bad.z);
        const qnFileName infinite = Write("inf.stl", BinarySTL({{P3f(0, 0, 1), a, b, bad}}));
        cadcam::qnTMeshF mesh = MakeGrid<float>(1, 1.0f);
        const misc::qnException e =
            ExpectQnException([&] { cadcam::ReadMeshFromSTLFile(infinite, mesh, color, true, true); });
        EXPECT_EQ(e.GetCode(), 3514);
        EXPECT_EQ(Narrow(e.GetMessage()), "Operation failed because meshes have infinity points");
        EXPECT_EQ(mesh.GetNumberOfTriangles(), 2u);
        // The reading is repeated into doubles because the refusal must not depend on the element
        // type of the target mesh.
        cadcam::qnTMeshD wide(kMm);
        EXPECT_EQ(ExpectQnException([&] { cadcam::ReadMeshFromSTLFile(infinite, wide, color, true, true); }).GetCode(),
                  3514);
    }

    // When the filters drop all the facets, the result is an empty mesh and no exception, and the
    // marker triangles are gone. That differs from a stored count of 0, which is an error.
    const qnFileName degenerate = Write("degenerate.stl", BinarySTL({facets[2], facets[3], facets[2]}));
    EXPECT_EQ(Read(degenerate, color).GetNumberOfPoints(), 0u);
}

TEST_F(STLFiles, MergeVerticesJoinsWithinThePrecision)
{
    // Two unit cubes sharing the face x = 1, and a point 0.5e-6 off a cube corner.
    std::vector<Facet> facets;
    // Each cube contributes 12 triangles with 36 corners. The cubes touch at x = 1, where four
    // corners of one coincide with four of the other.
    for (const float x : {0.0f, 1.0f})
    {
        const cadcam::qnTMeshF cube = MakeCube<float>(1.0f, P3f(x, 0, 0));
        for (std::size_t t = 0; t < 12; ++t)
            facets.push_back({cube.GetTriangles()[t].normal, cube.GetTriangleVertex(t, 0), cube.GetTriangleVertex(t, 1),
                              cube.GetTriangleVertex(t, 2)});
    }
    facets.push_back({P3f(0, 0, 1), P3f(0.5e-6f, 0, 0), P3f(-1, 0, 0), P3f(-1, -1, 0)});
    // 2e-6 lies beyond the joining distance for floats and 0.5e-6 on the previous facet lies
    // within it, so the two facets bracket the limit.
    facets.push_back({P3f(0, 0, 1), P3f(2e-6f, 0, 0), P3f(-1, -1, 0), P3f(0, -1, 0)});
    STLHeaderColor color;
    const qnFileName file = Write("cubes.stl", BinarySTL(facets));
    const cadcam::qnTMeshF merged = Read(file, color, true, true);
    ASSERT_EQ(merged.GetNumberOfTriangles(), 26u);
    // The cubes have 8 + 8 - 4 = 12 distinct corners. The two extra facets add (-1, 0, 0), (-1,
    // -1, 0) and (0, -1, 0), and the point at 2e-6 stays separate; the one at 0.5e-6 adds nothing.
    EXPECT_EQ(merged.GetNumberOfPoints(), 12u + 3u + 1u);
    EXPECT_EQ(merged.GetTriangles()[24].indices[0], merged.GetTriangles()[0].indices[0])
        << "(0.5e-6, 0, 0) joins (0, 0, 0)";
    // The joined point keeps the coordinates of the first corner met and is not averaged, so the
    // order of the facets decides which value survives.
    EXPECT_EQ(merged.GetPoint(merged.GetTriangles()[24].indices[0]), P3f(0, 0, 0)) << "the point as first met";
    EXPECT_NE(merged.GetTriangles()[25].indices[0], merged.GetTriangles()[0].indices[0]);
    EXPECT_EQ(merged.GetTriangles()[0].indices[0], 0u) << "numbered in order of first appearance";

    const cadcam::qnTMeshF soup = Read(file, color, true, false);
    // 26 triangles with three points of their own: without merging nothing is shared, not even
    // equal corners.
    EXPECT_EQ(soup.GetNumberOfPoints(), 78u);
    // Corner 1 of triangle 5 is point 3 x 5 + 1 = 16.
    EXPECT_EQ(soup.GetTriangles()[5].indices[1], 16u);

    // Into a double mesh, whose cached box goes stale.
    cadcam::qnTMeshD d(kMm);
    // Asking for the box before the read gives the mesh a chance to store the empty answer. If the
    // read did not discard it, the next query would still return an uninitialised box.
    EXPECT_FALSE(d.GetBoundingBox().IsInitialized());
    cadcam::ReadMeshFromSTLFile(file, d, color, true, true);
    EXPECT_EQ(d.GetBoundingBox().max, P3d(2, 1, 1));
    // One more than the 16 of the float mesh, because (0.5e-6, 0, 0) no longer joins the origin.
    EXPECT_EQ(d.GetNumberOfPoints(), 17u) << "a double mesh joins within 1e-12 only";
}

// ---------------------------------------------------------------- ASCII grammar

namespace
{
// One text for the ASCII parser with its expected outcome. A null error means the text must be
// accepted, and the facet count is then compared; otherwise that count is not used.
struct AsciiCase
{
    const char* name;
    std::string text;
    std::size_t facets; // when accepted
    const char* error;  // "line:column" of the first error, or null
};

std::string Solid(const std::string& body, const std::string& name = "part")
{
    return "solid " + name + "\n" + body + "endsolid " + name + "\n";
}
} // namespace

TEST_F(STLFiles, AsciiAcceptedAndRejected)
{
    // The facet is also glued directly to other text: in colourBeforeTheFirstFacet it follows the
    // digit 3 without a gap, so a number may end where a keyword begins.
    const std::string f = FacetText();
    const AsciiCase cases[] = {
        {"plain", Solid(f), 1, nullptr},
        {"twoFacetsCrLf",
         "solid a\r\nfacet normal 0 0 1\r\nouter loop\r\nvertex 0 0 0\r\nvertex 1 0 0\r\nvertex 0 1 0\r\nendloop\r\n"
         "endfacet\r\n facet normal 0 0 1\r\nouter loop\r\nvertex 0 0 0\r\nvertex 1 0 0\r\nvertex 0 1 1\r\n"
         "endloop\r\nendfacet\r\nendsolid a\r\n",
         2, nullptr},
        {"carriageReturnOnly",
         "solid a\rfacet normal 0 0 1\router loop\rvertex 0 0 0\rvertex 1 0 0\rvertex 0 1 0\rendloop\rendfacet\r"
         "endsolid\r",
         1, nullptr},
        {"upperCase",
         "SOLID A\nFACET NORMAL 0 0 1\nOUTER LOOP\nVERTEX 0 0 0\nVERTEX 1 0 0\nVERTEX 0 1 0\nENDLOOP\nENDFACET\n"
         "ENDSOLID\n",
         1, nullptr},
        {"keywordsChooseTheirCase",
         "solid a\nfacet NORMAL 0 0 1\nOUTER loop\nvertex 0 0 0\nVERTEX 1 0 0\nvertex 0 1 0\nEND loop\nend FACET\n"
         "endsolid\n",
         1, nullptr},
        {"endAndLoopApart",
         "solid a\nfacet normal 0 0 1 outer loop vertex 0 0 0 vertex 1 0 0 vertex 0 1 0 end   loop end facet\n"
         "end solid\n",
         1, nullptr},
        {"commentFirst", "# made by hand\n" + Solid(f), 1, nullptr},
        {"nameWithPunctuation", Solid(f, "my part, v1.2 (final)!"), 1, nullptr},
        {"nameDirectlyAfterSolid", "solidname\n" + f + "endsolidname\n", 1, nullptr},
        {"colourBeforeTheFirstFacet", "solid a\ncolor 0.1 0.2 0.3\ncolor 1 2 3" + f + "endsolid\n", 1, nullptr},
        {"numbersOverLines",
         "solid a\nfacet normal\n0\n0\n1\nouter loop\nvertex\n1e0\n+2.\n-3E+1\nvertex 1 0 0\nvertex 0 1 0\nendloop\n"
         "endfacet\nendsolid\n",
         1, nullptr},
        {"numberWithInnerMinus", Solid("facet normal 0 0 1\nouter loop\nvertex 1-2 0 0\nvertex 3 0 0\n"
                                       "vertex 0 1 0\nendloop\nendfacet\n"),
         1, nullptr},
        {"endfacetWithWords", "solid a\n" + f.substr(0, f.size() - 1) + " and more words\nendsolid\n", 1, nullptr},
        {"endsolidAtTheEndOfTheFile", "solid a\n" + f + "endsolid a", 1, nullptr},
        {"twoSolids", Solid(f) + "\n\n" + Solid(f + f), 3, nullptr},

        {"leadingBlank", " " + Solid(f), 0, "0:1"},
        {"leadingTab", "\t" + Solid(f), 0, "0:1"},
        {"leadingEmptyLine", "\n" + Solid(f), 0, "1:0"},
        {"hashThenLineEnd", "#\n" + Solid(f), 0, "1:0"},
        {"commentInsideSolid", "solid a\n# note\n" + f + "endsolid\n", 0, "1:1"},
        {"tabInName", "solid a\tb\n" + f + "endsolid\n", 0, "0:8"},
        {"twoBlanksBetweenOuterAndLoop", "solid a\nfacet normal 0 0 1\nouter  loop\n", 0, "2:7"},
        {"tabBetweenEndAndLoop",
         "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nend\tloop\n", 0, "6:4"},
        {"endloopRunningIntoALetter",
         "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloopx\n", 0, "6:8"},
        {"fourVertices",
         "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nvertex 0 1 0\n  vertex 1 1 0\n", 0,
         "6:3"},
        {"twoVertices", "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1 0 0\nendloop\n", 0, "5:1"},
        {"decimalComma", "solid a\nfacet normal 0 0 1\nouter loop\nvertex 0,5 0 0\n", 0, "3:9"},
        {"notANumber", "solid a\nfacet normal nan 0 1\n", 0, "1:14"},
        {"solidWithoutFacets", "solid a\nendsolid a\n", 0, "1:1"},
        {"mixedCaseKeyword", "solid a\nFacet normal 0 0 1\n", 0, "1:2"},
        {"colourAfterAFacet", "solid a\n" + f + "color 1 2 3\n", 0, "8:1"},
        {"byteAboveText", "solid caf\xc3\xa9\n" + f + "endsolid\n", 0, "0:10"},
    };
    for (const AsciiCase& c : cases)
    {
        cadcam::qnTMeshF mesh = MakeGrid<float>(1, 1.0f);
        if (c.error == nullptr)
        {
            // The exception is caught here so that a text refused by mistake is reported with its
            // name and message while the remaining cases still run.
            try
            {
                ParseAscii(c.text, mesh);
            }
            catch (const misc::qnException& e)
            {
                ADD_FAILURE() << c.name << ": " << Narrow(e.GetMessage());
                continue;
            }
            EXPECT_EQ(mesh.GetNumberOfTriangles(), c.facets) << c.name;
            continue;
        }
        const misc::qnException e = ExpectQnException([&] { ParseAscii(c.text, mesh); });
        // Syntax errors carry code 0. Input that merely stops too early has code 2148, so the two
        // can be told apart.
        EXPECT_EQ(e.GetCode(), 0) << c.name;
        const std::string message = Narrow(e.GetMessage());
        // Searching backwards from position 0 tests whether the message starts with this text. The
        // line feed after the position matters: without it an expected "1:1" would also accept
        // "1:14".
        EXPECT_EQ(message.rfind(std::string("\tUnexpected symbol at: ") + c.error + "\n", 0), 0u)
            << c.name << ": " << message;
        EXPECT_EQ(mesh.GetNumberOfTriangles(), 2u) << c.name << " changed the mesh";
    }
}

TEST_F(STLFiles, TheAutomatonIsReadOncePerProcessWhateverTheThreads)
{
    const std::string text = "solid t\n" + FacetText() + FacetText("0 1 0") + "endsolid t\n";
    const qnFileName file = Write("threads.stl", text);
    // Both vectors get their full size before the threads start, and thread k writes to slot k
    // alone, so no lock is needed; the results are read after the joins.
    std::vector<std::size_t> triangles(8, 0);
    std::vector<const misc::qnAsciiFSMSpecification*> tables(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t k = 0; k < triangles.size(); ++k)
        threads.emplace_back([&, k] {
            // Fetched inside the thread, so that several threads may ask for the table at the same
            // moment, including the first time it is needed.
            tables[k] = &cadcam::detail::ASCIISTLSpecification();
            for (int repeat = 0; repeat < 20; ++repeat)
            {
                cadcam::qnTMeshF mesh(kMm);
                STLHeaderColor color;
                cadcam::ReadMeshFromSTLFile(file, mesh, color, true, false);
                triangles[k] += mesh.GetNumberOfTriangles();
            }
        });
    for (std::thread& t : threads)
        t.join();
    for (std::size_t k = 0; k < triangles.size(); ++k)
    {
        // 20 readings of a file with two facets give 40.
        EXPECT_EQ(triangles[k], 40u) << "thread " << k;
        EXPECT_EQ(tables[k], tables[0]);
    }
    // The counter covers the whole process, so the expected value is 1 whether this test runs
    // alone or after others that have already used the ASCII parser.
    EXPECT_EQ(cadcam::detail::ASCIISTLSpecificationReads(), 1u);
    // Each parser starts from the table's start state with its own position.
    cadcam::qnASTLParser<float> first;
    // One character moves this parser on from the start state. The second parser is built
    // afterwards and must not see that move, although both use the same table.
    first.PutChar('s');
    const cadcam::qnASTLParser<float> second;
    EXPECT_EQ(second.GetCurrentState(), tables[0]->GetInitialState());
    EXPECT_NE(first.GetCurrentState(), second.GetCurrentState());
}

TEST_F(STLFiles, AsciiErrorQuotesThePreviousAndTheCurrentLine)
{
    cadcam::qnTMeshF mesh(kMm);
    const misc::qnException e =
        ExpectQnException([&] { ParseAscii("solid a\nfacet normal 0 0 1\nouter  loop\n", mesh); });
    // The current line is quoted up to and including the refused character, here the second blank;
    // the word "loop" after it has not been read yet. The previous line is given whole, without
    // its line feed.
    EXPECT_EQ(Narrow(e.GetMessage()),
              "\tUnexpected symbol at: 2:7\n Previous line: 'facet normal 0 0 1'\n Current line: \"outer  \"\n");
}

TEST_F(STLFiles, AsciiValuesAndTruncation)
{
    cadcam::qnTMeshF mesh(kMm);
    ParseAscii(Solid("facet normal 0 0 0\nouter loop\nvertex 1-2 0 0\nvertex 3 0.5 0\nvertex 0 1 -2.5e-1\n"
                     "endloop\nendfacet\n"),
               mesh);
    ASSERT_EQ(mesh.GetNumberOfTriangles(), 1u);
    EXPECT_EQ(mesh.GetTriangleVertex(0, 0), P3f(1, 0, 0)) << "1-2 reads as 1";
    EXPECT_EQ(mesh.GetTriangleVertex(0, 1), P3f(3, 0.5f, 0));
    EXPECT_EQ(mesh.GetTriangleVertex(0, 2), P3f(0, 1, -0.25f));
    // The edges are (2, 0.5, 0) and (-1, 1, -0.25), and their cross product is (-0.125, 0.5, 2.5).
    // The values are exact in binary, so plain equality can be used.
    EXPECT_EQ(mesh.GetTriangles()[0].normal, (P3f(3, 0.5f, 0) - P3f(1, 0, 0)).Cross(P3f(0, 1, -0.25f) - P3f(1, 0, 0)))
        << "a zero file normal is recomputed";

    // Input that ends inside a solid, a facet or a number is an unexpected end.
    const std::string f = FacetText();
    // The cuts fall after the solid's line, after "endloop", after the second number of the last
    // vertex, and inside "endsolid". The bare "end" is a special case, since it could still
    // continue with a blank and "solid". In none of them is the text wrong so far; it is just not
    // finished.
    for (const std::string& cut :
         {std::string("solid a\n"), "solid a\n" + f.substr(0, f.find("endloop") + 7),
          "solid a\n" + f.substr(0, f.find("0 1 0") + 3), "solid a\n" + f + "endso", "solid a\n" + f + "end"})
    {
        cadcam::qnTMeshF target = MakeGrid<float>(1, 1.0f);
        EXPECT_EQ(ExpectQnException([&] { ParseAscii(cut, target); }).GetCode(), 2148) << cut;
        EXPECT_EQ(target.GetNumberOfTriangles(), 2u);
    }
}

TEST_F(STLFiles, AnInfiniteAsciiPointIsReportedAfterTheWholeText)
{
    // 1e39 is positive infinity as a float: the mesh refuses it, but only once
    // the text has been read; a syntax error or a cut-off end after it wins.
    const std::string bad = "facet normal 0 0 1\nouter loop\nvertex 0 0 0\nvertex 1e39 0 0\nvertex 0 1 0\n"
                            "endloop\nendfacet\n";
    const std::string good = FacetText();
    // The infinite point sits in the middle of good facets, so the reader has to carry on past it
    // to find the later error in the second text and the missing end in the third.
    const struct
    {
        std::string text;
        int code;
    } cases[] = {
        {Solid(good + bad + good), 3514},
        {Solid(good + bad + good + "facet nromal 0 0 1\n"), 0},
        {"solid a\n" + good + bad + good + "facet", 2148},
    };
    for (const auto& c : cases)
    {
        cadcam::qnTMeshF mesh = MakeGrid<float>(1, 1.0f);
        EXPECT_EQ(ExpectQnException([&] { ParseAscii(c.text, mesh); }).GetCode(), c.code) << c.text;
        EXPECT_EQ(mesh.GetNumberOfTriangles(), 2u) << "the mesh stays as it was";
    }
}

// ---------------------------------------------------------------- writing

TEST_F(STLFiles, EmptyMeshOutputAndRefusals)
{
    const cadcam::qnTMeshF empty(kMm);
    // The three flags choose binary output, keeping the header of an existing file, and converting
    // to float before writing; the tests below exercise them one by one.
    cadcam::WriteMeshToSTLFile(File("empty.stl"), empty, true, false, false);
    const std::string binary = ReadBytes(Path("empty.stl"));
    // Header and count alone: 80 + 4 bytes, with a count of 0.
    ASSERT_EQ(binary.size(), 84u);
    EXPECT_EQ(binary.substr(0, 80), "STL File" + std::string(72, ' '));
    EXPECT_EQ(binary.substr(80), std::string(4, '\0'));
    STLHeaderColor color;
    // An empty mesh can be written but not read back. At 84 bytes with a zero count the size rule
    // does not apply, and the header has no "solid", so the file goes to the binary parser, which
    // refuses the count.
    EXPECT_EQ(ExpectQnException([&] { Read(File("empty.stl"), color); }).GetCode(), 3511);

    cadcam::WriteMeshToSTLFile(File("empty_ascii.stl"), empty, false, false, false);
    // The writer ends its lines with a carriage return and a line feed, even when there are no
    // facets.
    EXPECT_EQ(ReadBytes(Path("empty_ascii.stl")), "solid ascii\r\nendsolid\r\n");
    EXPECT_EQ(ExpectQnException([&] { Read(File("empty_ascii.stl"), color); }).GetCode(), 0)
        << "a solid needs a facet";

    // The parent folders do not exist, so the file cannot be created; both formats must report
    // this with the same message, which includes the path.
    const std::string missingFolder = Path("no/such/folder/x.stl");
    for (const bool asBinary : {true, false})
    {
        EXPECT_EQ(Narrow(ExpectQnException([&] {
                      cadcam::WriteMeshToSTLFile(qnFileName(misc::qnstring(missingFolder)), empty, asBinary, false,
                                                 false);
                  }).GetMessage()),
                  "Can not use " + missingFolder + " to write an STL file.");
    }
}

TEST_F(STLFiles, KeepHeaderKeepsTheOldBytesAndPadsAShortOne)
{
    const cadcam::qnTMeshF mesh = MakeCube<float>();
    std::string header(80, '\0');
    // The bytes run from 1 to 238 in steps of 3, all different. A shifted, shortened or default
    // header could not pass for this one.
    for (int i = 0; i < 80; ++i)
        header[static_cast<std::size_t>(i)] = static_cast<char>(i * 3 + 1);
    Write("old.stl", BinarySTL(kTwoFacets, header));
    // The old header comes from the very file that is being replaced, so it has to be picked up
    // before the old content is gone.
    cadcam::WriteMeshToSTLFile(File("old.stl"), mesh, true, true, false);
    const std::string kept = ReadBytes(Path("old.stl"));
    EXPECT_EQ(kept.substr(0, 80), header);
    EXPECT_EQ(kept.size(), 84u + 50u * 12u);

    Write("short.stl", "shorty");
    cadcam::WriteMeshToSTLFile(File("short.stl"), mesh, true, true, false);
    // The six old bytes stay and 74 blanks fill the header up, so the count still lands at offset
    // 80.
    EXPECT_EQ(ReadBytes(Path("short.stl")).substr(0, 80), "shorty" + std::string(74, ' '));

    // There is no old file here, so asking to keep its header is not an error and the default text
    // is used.
    cadcam::WriteMeshToSTLFile(File("fresh.stl"), mesh, true, true, false);
    EXPECT_EQ(ReadBytes(Path("fresh.stl")).substr(0, 80), "STL File" + std::string(72, ' '));
    cadcam::WriteMeshToSTLFile(File("old.stl"), mesh, true, false, false);
    EXPECT_EQ(ReadBytes(Path("old.stl")).substr(0, 80), "STL File" + std::string(72, ' '));

    // A file that exists but holds no bytes is treated differently from a missing one and from a
    // short one: keeping its header fails.
    Write("zero.stl", "");
    EXPECT_THROW(cadcam::WriteMeshToSTLFile(File("zero.stl"), mesh, true, true, false), misc::qnException);
}

TEST_F(STLFiles, DoubleValuesAreClampedToFloat)
{
    // The limit is the round value 3e38 and not the largest float, so it prints as "3e+38" in
    // ASCII output.
    EXPECT_EQ(cadcam::ClampToFloat(1e39), 3e38f);
    EXPECT_EQ(cadcam::ClampToFloat(-1e39), -3e38f);
    // 1e-39 is below the smallest normal float, about 1.18e-38. A plain conversion would give a
    // denormal number; the clamp returns zero.
    EXPECT_EQ(cadcam::ClampToFloat(1e-39), 0.0f);
    EXPECT_EQ(cadcam::ClampToFloat(-1e-39), 0.0f);
    EXPECT_EQ(cadcam::ClampToFloat(0.1), 0.1f);

    const cadcam::qnTMeshD mesh(cadcam::qnTMeshD::PointVector{P3d(1e39, 0, 0), P3d(0, -1e39, 0), P3d(1e-39, 0.123456789, 1)},
                                cadcam::qnTMeshD::TriangleVector{{0, 1, 2, P3d(0, 0, 1)}}, kMm);
    cadcam::WriteMeshToSTLFile(File("clamped.stl"), mesh, true, false, false);
    const std::string bytes = ReadBytes(Path("clamped.stl"));
    float v[3];
    // The first record starts at 84 and its normal takes 12 bytes, so the corners begin at 96, 108
    // and 120. The bytes read are x of the first corner, y of the second at 108 + 4, and x of the
    // third.
    std::memcpy(v, bytes.data() + 96, 4);
    std::memcpy(v + 1, bytes.data() + 112, 4);
    std::memcpy(v + 2, bytes.data() + 120, 4);
    EXPECT_EQ(v[0], 3e38f);
    EXPECT_EQ(v[1], -3e38f);
    EXPECT_EQ(v[2], 0.0f);

    cadcam::WriteMeshToSTLFile(File("double.stl"), mesh, false, false, false);
    const std::string text = ReadBytes(Path("double.stl"));
    // Doubles are written as text without clamping, so 1e-39 and 1e+39 stay. Six significant
    // digits turn 0.123456789 into 0.123457.
    EXPECT_NE(text.find("      vertex 1e-39 0.123457 1\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("      vertex 1e+39 0 0\r\n"), std::string::npos);
    // With conversion to float requested, the text shows the clamped values: 1e-39 becomes 0 and
    // 1e39 becomes 3e+38.
    cadcam::WriteMeshToSTLFile(File("asfloat.stl"), mesh, false, false, true);
    const std::string asFloat = ReadBytes(Path("asfloat.stl"));
    EXPECT_NE(asFloat.find("      vertex 0 0.123457 1\r\n"), std::string::npos) << asFloat;
    EXPECT_NE(asFloat.find("      vertex 3e+38 0 0\r\n"), std::string::npos);
}

TEST_F(STLFiles, BinaryRoundTripIsByteExact)
{
    // A bumpy grid and a cube, with stored normals of every sort.
    cadcam::qnTMeshF mesh = MakeGrid<float>(12, 0.3f);
    // Multiplying by a large number and taking the remainder by 101 scatters the heights between
    // -0.5 and 0.5, so neighbouring triangles get different normals.
    for (std::size_t i = 0; i < mesh.GetNumberOfPoints(); ++i)
        mesh.GetPoints()[i].z = 0.01f * static_cast<float>((i * 7919) % 101) - 0.5f;
    // The points have moved, so the normals from MakeGrid no longer fit and must be computed again
    // before writing.
    mesh.RecalculateNormals();
    mesh.Append(MakeCube<float>(2.0f, P3f(10, 10, 10)));
    // A normal that fits no geometry and is far from unit length. It can survive the trip only if
    // stored normals are written and read as they are.
    mesh.GetTriangles()[3].normal = P3f(0.25f, -0.5f, 1e30f);
    cadcam::WriteMeshToSTLFile(File("first.stl"), mesh, true, false, false);
    const std::string first = ReadBytes(Path("first.stl"));
    ASSERT_EQ(first.size(), 84u + 50u * mesh.GetNumberOfTriangles());

    for (const bool merge : {true, false})
    {
        STLHeaderColor color;
        cadcam::qnTMeshF back(kMm);
        cadcam::ReadMeshFromSTLFile(File("first.stl"), back, color, true, merge);
        ASSERT_EQ(back.GetNumberOfTriangles(), mesh.GetNumberOfTriangles());
        // Merging restores exactly the original number of points, which requires that no two
        // points of this mesh lie within the joining distance. Without merging there are three for
        // each triangle.
        EXPECT_EQ(back.GetNumberOfPoints(), merge ? mesh.GetNumberOfPoints() : 3 * mesh.GetNumberOfTriangles());
        for (std::size_t t = 0; t < mesh.GetNumberOfTriangles(); ++t)
            for (std::size_t c = 0; c < 3; ++c)
                ASSERT_EQ(back.GetTriangleVertex(t, c), mesh.GetTriangleVertex(t, c));
        cadcam::WriteMeshToSTLFile(File("second.stl"), back, true, false, false);
        // Both ways of reading must give the same bytes, since the file stores coordinates and no
        // indices. Comparing inside EXPECT_TRUE keeps a failure from printing the whole binary
        // content.
        EXPECT_TRUE(ReadBytes(Path("second.stl")) == first) << "merge " << merge;
    }

    // Through a double mesh the values survive (a negative zero comes back as
    // zero: ClampToFloat maps every magnitude below the smallest float to 0).
    STLHeaderColor color;
    cadcam::qnTMeshD d(kMm);
    cadcam::ReadMeshFromSTLFile(File("first.stl"), d, color, true, true);
    cadcam::WriteMeshToSTLFile(File("third.stl"), d, true, false, false);
    cadcam::qnTMeshF back(kMm);
    cadcam::ReadMeshFromSTLFile(File("third.stl"), back, color, true, true);
    ASSERT_EQ(back.GetNumberOfTriangles(), mesh.GetNumberOfTriangles());
    for (std::size_t t = 0; t < mesh.GetNumberOfTriangles(); ++t)
    {
        // Here values are compared and not file bytes, because a zero may have changed its sign on
        // the way through the double mesh.
        ASSERT_EQ(back.GetTriangles()[t].normal, mesh.GetTriangles()[t].normal);
        for (std::size_t c = 0; c < 3; ++c)
            ASSERT_EQ(back.GetTriangleVertex(t, c), mesh.GetTriangleVertex(t, c));
    }
}

TEST_F(STLFiles, AsciiRoundTripKeepsTheMesh)
{
    // Coordinates and normals with few digits survive the six-digit text.
    cadcam::qnTMeshF mesh = MakeGrid<float>(9, 0.25f);
    // The heights are 0, 0.125, 0.25, 0.375 and 0.5. They are exact in binary and need at most
    // three decimals, so the comparisons below can demand equality.
    for (std::size_t i = 0; i < mesh.GetNumberOfPoints(); ++i)
        mesh.GetPoints()[i].z = 0.125f * static_cast<float>(i % 5);
    mesh.RecalculateNormals();
    cadcam::WriteMeshToSTLFile(File("text.stl"), mesh, false, false, false);
    const std::string text = ReadBytes(Path("text.stl"));
    // A search limited to position 0 checks that the file starts with this text, including the
    // two-blank indentation and the line ends.
    EXPECT_EQ(text.rfind("solid ascii\r\n  facet normal ", 0), 0u);
    EXPECT_NE(text.find("\r\n    outer loop\r\n      vertex 0 0 0\r\n"), std::string::npos);
    EXPECT_NE(text.find("\r\n    endloop\r\n  endfacet\r\nendsolid\r\n"), std::string::npos);

    STLHeaderColor color;
    cadcam::qnTMeshF back(kMm);
    cadcam::ReadMeshFromSTLFile(File("text.stl"), back, color, true, true);
    ASSERT_EQ(back.GetNumberOfTriangles(), mesh.GetNumberOfTriangles());
    EXPECT_EQ(back.GetNumberOfPoints(), mesh.GetNumberOfPoints());
    for (std::size_t t = 0; t < mesh.GetNumberOfTriangles(); ++t)
    {
        for (std::size_t c = 0; c < 3; ++c)
            ASSERT_EQ(back.GetTriangleVertex(t, c), mesh.GetTriangleVertex(t, c));
        ASSERT_EQ(back.GetTriangles()[t].normal, mesh.GetTriangles()[t].normal);
    }
}

// ---------------------------------------------------------------- failed writes

namespace
{
using testsupport::FileSizeLimit;

// The mask drops the file type and keeps the permission and special bits. A file that cannot be
// examined gives 0, which differs from every mode the tests expect.
mode_t ModeOf(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Files in the folder besides the ones named: what a write left behind.
std::size_t CountFiles(const std::string& folder)
{
    std::size_t n = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        n += entry.is_regular_file() ? 1 : 0;
    return n;
}
} // namespace

TEST_F(STLFiles, AFullDeviceIsAnError)
{
    // /dev/full is a Linux device that can be opened for writing but answers each write with "no
    // space left". Systems without it skip the test.
    if (::access("/dev/full", W_OK) != 0)
        GTEST_SKIP() << "no /dev/full";
    const cadcam::qnTMeshF mesh = MakeCube<float>();
    const qnFileName full(misc::qnstring("/dev/full"));
    EXPECT_EQ(ExpectQnException([&] { cadcam::WriteMeshToSTLFile(full, mesh, true, false, false); }).GetCode(), 2149);
    EXPECT_EQ(Narrow(ExpectQnException([&] { cadcam::WriteMeshToSTLFile(full, mesh, false, false, false); })
                         .GetMessage()),
              "Can not use /dev/full to write an STL file.");
    // The double mesh is tried too, because its values have to be converted on the way out and the
    // error must survive that path as well.
    const cadcam::qnTMeshD wide = MakeCube<double>();
    EXPECT_THROW(cadcam::WriteMeshToSTLFile(full, wide, true, false, false), misc::qnException);
}

TEST_F(STLFiles, AFailedWriteLeavesTheOldFileWhole)
{
    // Large enough that its writes reach the disk before the end.
    cadcam::qnTMeshF big = MakeGrid<float>(120, 0.1f);
    const std::string old = BinarySTL(kTwoFacets, Header("the old file"));
    for (const bool binary : {true, false})
    {
        SCOPED_TRACE(binary ? "binary" : "ASCII");
        Write("kept.stl", old);
        ::chmod(Path("kept.stl").c_str(), 0640);
        // The count includes kept.stl itself, so an unchanged number means that no extra file
        // appeared.
        const std::size_t before = CountFiles(Path(""));
        {
            // The inner block ends the limit before the checks and before the second write, which
            // needs far more than 4096 bytes.
            const FileSizeLimit limit(4096);
            EXPECT_THROW(cadcam::WriteMeshToSTLFile(File("kept.stl"), big, binary, true, false), misc::qnException);
        }
        // The old file has 184 bytes. Their survival shows that the failed write did not truncate
        // or partly overwrite it, although the write was also asked to keep its header.
        EXPECT_TRUE(ReadBytes(Path("kept.stl")) == old) << "the old bytes, all of them";
        EXPECT_EQ(ModeOf(Path("kept.stl")), 0640u);
        EXPECT_EQ(CountFiles(Path("")), before) << "no new file left behind";

        // Without the limit the same write replaces it, and the mode stays.
        cadcam::WriteMeshToSTLFile(File("kept.stl"), big, binary, true, false);
        STLHeaderColor color;
        // The read works out the format by itself, so this line serves both the binary and the
        // ASCII round.
        EXPECT_EQ(Read(File("kept.stl"), color).GetNumberOfTriangles(), big.GetNumberOfTriangles());
        EXPECT_EQ(ModeOf(Path("kept.stl")), 0640u);
        EXPECT_EQ(CountFiles(Path("")), before);
    }
}

TEST_F(STLFiles, NewFilesTakeTheUmaskAndLinksStay)
{
    const cadcam::qnTMeshF mesh = MakeCube<float>();
    // The umask belongs to the whole process, so the old value is put back directly after the two
    // writes. Under 027 the mode 0666 loses group write and all access for others, leaving 0640.
    const mode_t saved = ::umask(027);
    cadcam::WriteMeshToSTLFile(File("new.stl"), mesh, true, false, false);
    cadcam::WriteMeshToSTLFile(File("new.txt"), mesh, false, false, false);
    ::umask(saved);
    EXPECT_EQ(ModeOf(Path("new.stl")), 0640u) << "0666 under the umask";
    EXPECT_EQ(ModeOf(Path("new.txt")), 0640u);

    // Through a symbolic link the file it names is replaced; the link stays a link.
    Write("target.stl", "old");
    ::chmod(Path("target.stl").c_str(), 0604);
    // The link target is a relative name, which the system resolves from the link's own folder and
    // not from the working directory.
    ASSERT_EQ(::symlink("target.stl", Path("link.stl").c_str()), 0);
    cadcam::WriteMeshToSTLFile(File("link.stl"), mesh, true, false, false);
    EXPECT_TRUE(std::filesystem::is_symlink(Path("link.stl")));
    EXPECT_EQ(ReadBytes(Path("target.stl")).size(), 84u + 50u * 12u);
    // The mode was set on the old target, so the file that replaced it must have taken it over
    // instead of getting the default for new files.
    EXPECT_EQ(ModeOf(Path("target.stl")), 0604u);
}

TEST_F(STLFiles, AFifoIsWrittenInPlace)
{
    const cadcam::qnTMeshF mesh = MakeCube<float>();
    cadcam::WriteMeshToSTLFile(File("plain.stl"), mesh, true, false, false);
    ASSERT_EQ(::mkfifo(Path("pipe.stl").c_str(), 0600), 0);
    std::string received;
    // Opening a FIFO for writing normally waits until someone opens it for reading, so the reader
    // needs its own thread and must be started before the write.
    std::thread reader([&] { received = ReadBytes(Path("pipe.stl")); });
    cadcam::WriteMeshToSTLFile(File("pipe.stl"), mesh, true, false, false);
    // The reader finishes when the writing end is closed. Joining first also makes it valid to
    // look at the received bytes from this thread.
    reader.join();
    EXPECT_TRUE(received == ReadBytes(Path("plain.stl")));
    struct stat st;
    // lstat looks at the entry itself and does not follow links. Had the writer put a new file in
    // its place, as it may for a regular file, the entry would no longer be a FIFO.
    ASSERT_EQ(::lstat(Path("pipe.stl").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode)) << "still the FIFO";
}
} // namespace stl_tests
