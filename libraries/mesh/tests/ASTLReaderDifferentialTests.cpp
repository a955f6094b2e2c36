// The ASCII STL reader against the reading as first built (per-byte steps of
// the syntax checker, the first number conversion): random valid and spoiled
// texts give the same meshes bit for bit and the same errors.
#include "MeshTestSupport.h"
#include "Oracles/ReferenceASTLReader.h"

#include <mesh/qnSTLParser.h>
#include <mesh/qnSTLReader.h>

#include <misc/qnBufferedBinaryIFStream.h>
#include <misc/qnException.h>
#include <misc/qnFileName.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace astl_reader_differential_tests
{
namespace
{
// What a read left: the error, or the mesh's arrays.
struct Outcome
{
    bool failed = false;
    std::int32_t code = 0;
    std::string message;
    std::string points;
    std::string triangles;
};

template <typename Mesh> void TakeArrays(const Mesh& mesh, Outcome& out)
{
    const auto& points = mesh.GetPoints();
    const auto& triangles = mesh.GetTriangles();
    out.points.assign(reinterpret_cast<const char*>(points.data()), points.size() * sizeof(points[0]));
    // Triangles field by field: the record may hold padding.
    for (const auto& t : triangles)
    {
        out.triangles.append(reinterpret_cast<const char*>(t.indices), sizeof(t.indices));
        out.triangles.append(reinterpret_cast<const char*>(&t.normal), sizeof(t.normal));
    }
}

template <typename T, typename F> Outcome ReadInto(F&& read)
{
    // A cube, so that a failed read shows it unchanged.
    cadcam::qnTMesh<T> mesh = meshtest::MakeCube<T>();
    Outcome out;
    try
    {
        read(mesh);
    }
    catch (const misc::qnException& e)
    {
        out.failed = true;
        out.code = e.GetCode();
        out.message = meshtest::Narrow(e.GetMessage());
    }
    TakeArrays(mesh, out);
    return out;
}

void ExpectSame(const Outcome& got, const Outcome& want, const std::string& text, const char* how)
{
    SCOPED_TRACE(how);
    ASSERT_EQ(got.failed, want.failed) << got.message << want.message << "\n" << text;
    EXPECT_EQ(got.code, want.code) << text;
    EXPECT_EQ(got.message, want.message) << text;
    EXPECT_TRUE(got.points == want.points) << text;
    EXPECT_TRUE(got.triangles == want.triangles) << text;
}

// Random ASCII STL in the forms the grammar allows, and some it refuses.
class TextMaker
{
public:
    explicit TextMaker(std::uint32_t seed) : m_random(seed) {}

    // Whether texts may hold what the grammar or the translator refuses.
    void SetClean(bool clean) { m_clean = clean; }
    // Whether all facets of the texts share one layout, only their numbers'
    // digits and signs drawn anew: the layouts the reader follows.
    void SetUniform(bool uniform)
    {
        m_uniform = uniform;
        m_layout.seed(m_random());
    }

    std::string Make(int facets)
    {
        std::string text;
        if (Chance(8))
            text += "# " + Name() + Eol();
        const int solids = Chance(10) ? 2 : 1;
        for (int s = 0; s < solids; ++s)
        {
            if (s > 0 || !text.empty())
                text += Space();
            text += Word("solid") + (Chance(60) ? " " + Name() : std::string()) + Eol();
            if (Chance(10))
                text += Space() + Word("color") + Space(true) + Number() + Space(true) + Number() +
                        Space(true) + Number();
            for (int f = 0; f < facets; ++f)
                text += Facet();
            text += Space() + Word("end") + std::string(Pick(3) == 0 ? 1 : 0, ' ') + Word("solid") +
                    (Chance(40) ? " " + Name() : std::string()) + Eol();
        }
        return text;
    }

    // A byte changed, dropped, doubled or garbage put in; or the text cut.
    std::string Spoil(std::string text)
    {
        if (text.empty())
            return text;
        std::uniform_int_distribution<std::size_t> where(0, text.size() - 1);
        const std::size_t at = where(m_random);
        static const char* const garbage[] = {"x", ",", "\t", "  ", "nan", "inf", "\x80", "#", "1.5e", "\0"};
        switch (Pick(6))
        {
        case 0:
            text[at] = static_cast<char>(Pick(256));
            break;
        case 1:
            text.erase(at, 1);
            break;
        case 2:
            text.insert(at, 1, text[at]);
            break;
        case 3:
        {
            const int g = Pick(10);
            // The last is a zero byte.
            text.insert(at, garbage[g], g == 9 ? 1 : std::strlen(garbage[g]));
            break;
        }
        default:
            text.resize(at);
        }
        return text;
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(*m_picks); }
    bool Chance(int percent) { return Pick(100) < percent; }
    // What the grammar refuses, now and then.
    bool Wrong(int percent) { return !m_clean && Chance(percent); }

    // All lower, all upper, now and then mixed.
    std::string Word(const char* word)
    {
        std::string w(word);
        const int style = Pick(100);
        for (std::size_t k = 0; k < w.size(); ++k)
            if (style < 25 || (style == 99 && k == 1 && !m_clean))
                w[k] = static_cast<char>(w[k] - 'a' + 'A');
        return w;
    }
    std::string Eol()
    {
        static const char* const eols[] = {"\n", "\n", "\n", "\r\n", "\r\n", "\r"};
        return eols[Pick(6)];
    }
    // A run of whitespace; at least one byte when `some`.
    std::string Space(bool some = false)
    {
        static const char* const spaces[] = {" ", "  ", "\t", "\n", "\r\n", "      ", " \t\r\n ", "\n\n"};
        if (!some && Chance(15))
            return std::string();
        std::string s = spaces[Pick(8)];
        if (Chance(10))
            s += spaces[Pick(8)];
        return s;
    }
    std::string Name()
    {
        static const char* const names[] = {"part", "a b c", "x-1 (copy)", "ASCII", "1.5", "", "!@#$%^&*"};
        return names[Pick(7)];
    }
    std::string Number()
    {
        static const char* const formats[] = {"%e", "%g", "%.9f", "%+E", "%.3e", "%.0f", "%.17g", "%.12e"};
        static const char* const odd[] = {"1-2", ".5", "5.", "-0", "+.5e-3", "1e", "0000012.50", "1e+", "3E-0",
                                          "-.0e5", "123456789012345678901234", "-1e-400", "2.5e38", "1e400",
                                          "4e38", "1e308", "9e307"};
        // The last four are infinite in float meshes.
        if (Chance(8))
            return odd[Pick(m_clean ? 13 : 17)];
        std::uniform_real_distribution<double> unit(-1.0, 1.0);
        const int wide = m_clean ? 30 : 40;
        const int scale = Pick(100) < 90 ? Pick(7) - 3 : Pick(2 * wide) - wide;
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), formats[Pick(8)], unit(m_random) * std::pow(10.0, scale));
        return buffer;
    }
    std::string Triple()
    {
        return Space(true) + Number() + Space(true) + Number() + Space(true) + Number();
    }
    std::string Facet()
    {
        if (m_uniform)
        {
            // The same choices for every facet, the values aside.
            std::mt19937 layout = m_layout;
            m_picks = &layout;
            std::string f = AnyFacet();
            m_picks = &m_random;
            return f;
        }
        return AnyFacet();
    }
    std::string AnyFacet()
    {
        std::string f = Space() + Word("facet") + Space(true) + Word("normal") + Triple() + Space(true);
        f += Word("outer") + (Wrong(3) ? "  " : " ") + Word("loop") + Space(true);
        const int vertices = Wrong(3) ? 2 + Pick(3) : 3;
        for (int v = 0; v < vertices; ++v)
            f += Word("vertex") + Triple() + Space(true);
        f += Word("end") + std::string(static_cast<std::size_t>(Pick(3)), ' ') + (Wrong(3) ? "\t" : "") +
             Word("loop") + Space(true) + Word("end") + std::string(static_cast<std::size_t>(Pick(2)), ' ') +
             Word("facet") + (Chance(10) ? " " + Name() : std::string()) + Eol();
        return f;
    }

    std::mt19937 m_random;
    std::mt19937 m_layout;
    std::mt19937* m_picks = &m_random;
    bool m_clean = false;
    bool m_uniform = false;
};

class ASTLReaderDifferential : public ::testing::Test
{
protected:
    ASTLReaderDifferential() : m_folder("astl") {}

    // Compare as float in even rounds and as double in odd ones.
    void CompareInRound(int round, const std::string& text, bool useFileNormals, bool merge, std::size_t bufferSize)
    {
        if (round % 2 == 0)
            Compare<float>(text, useFileNormals, merge, bufferSize);
        else
            Compare<double>(text, useFileNormals, merge, bufferSize);
    }

    // The text through the reader's entries and through the reference, for
    // one element type and the options.
    template <typename T>
    void Compare(const std::string& text, bool useFileNormals, bool merge, std::size_t bufferSize)
    {
        const std::string path = m_folder.Path("case.stl");
        meshtest::WriteBytes(path, text);
        const Outcome want = ReadInto<T>(
            [&](cadcam::qnTMesh<T>& mesh)
            {
                meshtest::reference::ASTLReader<T> reference;
                reference.Read(text, mesh, useFileNormals, merge);
            });
        const Outcome parsed = ReadInto<T>(
            [&](cadcam::qnTMesh<T>& mesh)
            {
                misc::qnBufferedBinaryIFStream stream(misc::qnstring(path), bufferSize, bufferSize / 8);
                cadcam::STLHeaderColor color;
                cadcam::ParseSTLFileStream(stream, mesh, color, useFileNormals, merge, false);
            });
        ExpectSame(parsed, want, text, "ParseSTLFileStream");
        (want.failed ? m_failed : m_read) += 1;
        const qnFileName file{misc::qnstring(path)};
        if (!text.empty() && !cadcam::IsBinarySTLFile(file))
        {
            const Outcome read = ReadInto<T>(
                [&](cadcam::qnTMesh<T>& mesh)
                {
                    cadcam::STLHeaderColor color;
                    cadcam::ReadMeshFromSTLFile(file, mesh, color, useFileNormals, merge);
                });
            ExpectSame(read, want, text, "ReadMeshFromSTLFile");
        }
    }

    // Both kinds must be common for the comparison to mean anything.
    void TearDown() override
    {
        EXPECT_GT(m_read, 0);
        EXPECT_GT(m_failed, 0);
    }

    meshtest::TempFolder m_folder;
    int m_read = 0;
    int m_failed = 0;
};

TEST_F(ASTLReaderDifferential, RandomTextsReadAsTheFirstReaderReadThem)
{
    TextMaker maker(41);
    std::mt19937 random(43);
    for (int round = 0; round < 1500; ++round)
    {
        maker.SetClean(round % 6 == 0);
        std::string text = maker.Make(round % 7);
        if (round % 3 != 0)
            text = maker.Spoil(text);
        if (round % 11 == 0)
            text = maker.Spoil(text);
        const bool useFileNormals = round % 4 < 2;
        const bool merge = round % 2 == 0;
        const std::size_t buffer = std::size_t(1) << (12 + round % 5);
        CompareInRound(round, text, useFileNormals, merge, buffer);
        if (HasFatalFailure() || HasFailure())
            return;
    }
}

TEST_F(ASTLReaderDifferential, TextsInPiecesOfFewBytes)
{
    // Pages of 1 to 32 bytes: every run, number and keyword is cut by a
    // piece's end somewhere, and the look-ahead spans several pages.
    TextMaker maker(53);
    for (int round = 0; round < 300; ++round)
    {
        maker.SetClean(round % 4 == 0);
        std::string text = maker.Make(1 + round % 4);
        if (round % 3 == 1)
            text = maker.Spoil(text);
        const std::size_t buffer = std::size_t(8) << (round % 6);
        CompareInRound(round, text, round % 4 < 2, round % 8 < 4, buffer);
        if (HasFailure())
            return;
    }
}

TEST_F(ASTLReaderDifferential, LongTextsAcrossTheReadersPieces)
{
    // Hundreds of kilobytes: numbers, keywords and errors fall on the
    // boundaries of the pieces the reader reads.
    TextMaker maker(47);
    maker.SetClean(true);
    for (int round = 0; round < 24; ++round)
    {
        std::string text = maker.Make(600 + 97 * round);
        if (round % 3 != 0)
            text = maker.Spoil(text);
        Compare<float>(text, round % 2 == 0, round % 4 < 2, std::size_t(1) << 16);
        if (HasFailure())
            return;
    }
}

TEST_F(ASTLReaderDifferential, FacetsOfOneLayoutSpoiledSomewhere)
{
    // Many facets laid out alike, now and then one byte off its layout or a
    // sign or digit moved: every facet that differs is read as the steps read it.
    TextMaker maker(59);
    for (int round = 0; round < 200; ++round)
    {
        maker.SetClean(round % 2 == 0);
        maker.SetUniform(true);
        std::string text = maker.Make(10 + round % 60);
        if (round % 4 != 0)
            text = maker.Spoil(text);
        if (round % 5 == 1)
            text = maker.Spoil(text);
        const std::size_t buffer = std::size_t(64) << (round % 9);
        CompareInRound(round, text, round % 4 < 2, round % 8 < 4, buffer);
        if (HasFailure())
            return;
    }
}
} // namespace
} // namespace astl_reader_differential_tests
