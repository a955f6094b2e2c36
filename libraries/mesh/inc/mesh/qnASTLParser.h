#pragma once
// The ASCII STL parser: the built-in byte automaton run by the syntax checker,
// whose actions collect numbers into point registers and output facets.
#include "mesh/qnSTLParser.h"

#include <misc/qnAsciiFSM.h>

#include <algorithm>
#include <cstdint>
#include <exception>
#include <string>
#include <type_traits>
#include <vector>

namespace cadcam
{
namespace detail
{
// Whether the built-in automaton may stop in the state.
bool IsASCIISTLEndState(std::uint16_t state);
// The built-in automaton, read and compressed once per process (the first
// call, from any thread); every parser copies its tables from it.
const misc::qnAsciiFSMSpecification& ASCIISTLSpecification();
// How often the built-in automaton was read: 1 once a parser was made.
std::uint32_t ASCIISTLSpecificationReads();
// strtod's value of the text (the longest leading part that forms a number,
// 0 when none does), read with std::from_chars; a text with bytes no number
// token holds (spaces, hexadecimal, inf, nan) is read by strtod itself.
double ParseSTLNumber(const char* text, std::size_t size);
} // namespace detail

template <typename T> class qnASTLParser : public misc::qnSyntaxChecker
{
public:
    using point_type = qnTPoint3d<T>;

    qnASTLParser();
    ~qnASTLParser() override = default;
    qnASTLParser(const qnASTLParser&) = delete;
    qnASTLParser& operator=(const qnASTLParser&) = delete;

    // One step of the automaton; a byte that leads into the error state throws.
    std::uint16_t PutChar(std::uint8_t c) { return ProcessSymbol(c); }
    // The same steps for every byte, the tables read directly and the lines
    // brought up to date at the end or at an error: the state, lines, facets
    // and errors are PutChar's. The per-byte hooks (OnSymbol, OnTransition)
    // are not called; OnError is, and OnAction for actions other than the
    // parser's own.
    void PutChars(const std::uint8_t* bytes, std::size_t count);
    // Whether the input may end in the current state (between items, in a
    // comment, or after the keyword that closes a solid).
    bool IsAtPossibleEnd() const { return detail::IsASCIISTLEndState(GetCurrentState()); }

    const std::string& CurrentLine() const { return *GetLineTracker().currentLine; }
    const std::string& PreviousLine() const { return *GetLineTracker().previousLine; }

    // Receives each facet; nothing happens here.
    virtual void OutputTriangle(const point_type& normal, const point_type& first, const point_type& second,
                                const point_type& third);

protected:
    // Throws misc::qnException (code 0) "\tUnexpected symbol at: line:column"
    // with the previous and the current line.
    virtual void ReportError(std::uint16_t previousState, std::uint8_t symbol, std::uint16_t newState);
    void OnError(std::uint16_t previous, std::uint8_t symbol, std::uint16_t current) override
    {
        ReportError(previous, symbol, current);
    }

private:
    static qnASTLParser& Self(misc::qnFunctionalAsciiFSM* machine)
    {
        return *static_cast<qnASTLParser*>(machine);
    }
    static void PushCurrentSymbol(misc::qnFunctionalAsciiFSM* machine);
    static void GetFloat(misc::qnFunctionalAsciiFSM* machine);
    static void SetX(misc::qnFunctionalAsciiFSM* machine);
    static void SetY(misc::qnFunctionalAsciiFSM* machine);
    static void SetZ(misc::qnFunctionalAsciiFSM* machine);
    static void SetNormal(misc::qnFunctionalAsciiFSM* machine);
    static void SetFirstPoint(misc::qnFunctionalAsciiFSM* machine);
    static void SetSecondPoint(misc::qnFunctionalAsciiFSM* machine);
    static void SetThirdPoint(misc::qnFunctionalAsciiFSM* machine);
    static void CallOutputTriangle(misc::qnFunctionalAsciiFSM* machine);
    // The machine and the lines after byte `at`, the lines brought on from byte `from`.
    void SyncSteps(const std::uint8_t* bytes, std::size_t from, std::size_t at, std::uint8_t symbolBefore,
                   std::uint32_t previous, std::uint32_t state, std::uint32_t previousEntry,
                   std::uint32_t entry);

    std::string m_token;
    T m_number = T(0);
    // The point being read, the normal, the three corners, and one that
    // nothing reads: a list storing no point copies to it.
    point_type m_points[6];
};

// Parses a whole ASCII stream into the mesh in its constructor.
template <typename Translator, typename Stream, bool UseFileNormals, bool MergeVertices>
class ParseASTLStream : public ParseSTLStream<Translator, Stream, UseFileNormals, MergeVertices>,
                        public qnASTLParser<typename Translator::value_type>
{
public:
    using Base = ParseSTLStream<Translator, Stream, UseFileNormals, MergeVertices>;
    using Parser = qnASTLParser<typename Translator::value_type>;
    using typename Base::mesh_type;
    using point_type = typename Parser::point_type;

    ParseASTLStream(Stream& stream, mesh_type& mesh);
    ~ParseASTLStream() override = default;

    // Each facet goes straight to the translator. A facet it refuses is kept
    // back until the whole text is read: a syntax error later on, or a text
    // cut off, is reported first.
    void OutputTriangle(const point_type& normal, const point_type& first, const point_type& second,
                        const point_type& third) override
    {
        if (m_refused)
            return;
        Translator& translator = this->m_translator;
        translator.normal = normal;
        translator.vertex1 = first;
        translator.vertex2 = second;
        translator.vertex3 = third;
        try
        {
            translator.template AddTriangle<UseFileNormals>();
        }
        catch (...)
        {
            m_refused = std::current_exception();
        }
    }

private:
    std::exception_ptr m_refused;
};

template <typename Translator, typename Stream, bool UseFileNormals, bool MergeVertices>
ParseASTLStream<Translator, Stream, UseFileNormals, MergeVertices>::ParseASTLStream(Stream& stream,
                                                                                    mesh_type& mesh)
    : Base(mesh, typename Base::NoParse())
{
    // A facet takes 90 bytes at the least and about 250 as exporters write
    // them; room not written to is never touched.
    this->m_translator.Reserve(
        static_cast<std::size_t>(std::min<std::uint64_t>(stream.GetFileSize() / 128, 1u << 22)));
    if constexpr (std::is_same<Stream, misc::qnBufferedBinaryIFStream>::value)
    {
        // The bytes where the read-ahead put them, no copy.
        const std::uint8_t* piece = nullptr;
        for (std::uint64_t got; (got = stream.ReadView(piece)) != 0;)
            this->PutChars(piece, static_cast<std::size_t>(got));
    }
    else
    {
        std::vector<unsigned char> buffer(65536);
        for (std::uint64_t got; (got = stream.Read(buffer.data(), buffer.size())) != 0;)
            this->PutChars(buffer.data(), static_cast<std::size_t>(got));
    }
    // A solid, facet or number cut off by the end of the file.
    if (!this->IsAtPossibleEnd())
        throw qnSTLParserException(2148);
    if (m_refused)
        std::rethrow_exception(m_refused);
    this->m_translator.template CreateMesh<MergeVertices>(mesh);
}

extern template class qnASTLParser<float>;
extern template class qnASTLParser<double>;
} // namespace cadcam
