/*
 * Drives the text through a state machine whose transitions call the static actions below.
 * Characters gather in a token, the token becomes a number, three numbers fill a working point,
 * and that point is copied to the register for the normal or a corner; at the end of a facet the
 * registers are queued. An unexpected symbol or an unfinished text throws before the mesh is
 * touched. The queue and the state are kept across calls to Read, so each text needs a new reader.
 */
#pragma once
// The ASCII STL reading as first built: every byte one step of the syntax
// checker over the built-in automaton, the actions bound by name, numbers by
// the first reader's conversion, the facets queued and handed to the
// translator after the whole text. Kept to check the reader's driver against.
#include "Oracles/ReferenceSTLNumber.h"

#include <mesh/qnASTLParser.h>
#include <mesh/qnSTLParser.h>

#include <misc/qnAsciiFSM.h>
#include <misc/qnException.h>

#include <sstream>
#include <string>
#include <vector>

namespace meshtest
{
namespace reference
{
template <typename T> class ASTLReader : public misc::qnSyntaxChecker
{
public:
    using point_type = cadcam::qnTPoint3d<T>;
    using Translator = cadcam::qnTSTLTranslator<T>;
    using mesh_type = typename Translator::mesh_type;

    // The names must match those in the specification, which is what ties a transition to its
    // action. The Copy numbers are places in m_points and must agree with the range that Output
    // queues.
    ASTLReader() : misc::qnSyntaxChecker(cadcam::detail::ASCIISTLSpecification(), misc::qnstring())
    {
        SetFunction("SetNormal", &Copy<1>);
        SetFunction("SetFirstPoint", &Copy<2>);
        SetFunction("SetSecondPoint", &Copy<3>);
        SetFunction("SetThirdPoint", &Copy<4>);
        SetFunction("OutputTriangle", &Output);
        SetFunction("SetX", &Set<0>);
        SetFunction("SetY", &Set<1>);
        SetFunction("SetZ", &Set<2>);
        SetFunction("PushCurrentSymbol", &Push);
        SetFunction("GetFloat", &GetFloat);
    }

    // The text into the mesh as the reader's ASCII parser puts it there.
    template <bool UseFileNormals, bool MergeVertices> void Read(const std::string& text, mesh_type& mesh)
    {
        // The cast to an unsigned byte keeps characters from 0x80 up positive where char is
        // signed.
        for (const char c : text)
            ProcessSymbol(static_cast<std::uint8_t>(c));
        // A text cut off within a facet has no wrong symbol, so OnError is not called for it. Only
        // the state reached at the end shows that it is incomplete.
        if (!cadcam::detail::IsASCIISTLEndState(GetCurrentState()))
            throw cadcam::qnSTLParserException(2148);
        Translator translator;
        translator.Reset(mesh);
        // Output adds four points per facet, normal first, so the step and the order here must
        // follow it.
        for (std::size_t k = 0; k < m_facets.size(); k += 4)
        {
            translator.normal = m_facets[k];
            translator.vertex1 = m_facets[k + 1];
            translator.vertex2 = m_facets[k + 2];
            translator.vertex3 = m_facets[k + 3];
            translator.template AddTriangle<UseFileNormals>();
        }
        translator.template CreateMesh<MergeVertices>(mesh);
    }

    // Turns the two run-time flags into template arguments, since the translator takes them at
    // compile time.
    void Read(const std::string& text, mesh_type& mesh, bool useFileNormals, bool mergeVertices)
    {
        if (useFileNormals)
            mergeVertices ? Read<true, true>(text, mesh) : Read<true, false>(text, mesh);
        else
            mergeVertices ? Read<false, true>(text, mesh) : Read<false, false>(text, mesh);
    }

protected:
    // Throwing ends the run at the first bad symbol, so no later byte is processed from an
    // undefined state.
    void OnError(std::uint16_t, std::uint8_t, std::uint16_t) override
    {
        const misc::qnLineTracker& lines = GetLineTracker();
        std::ostringstream message;
        message << "\tUnexpected symbol at: " << lines.line << ":" << lines.column << "\n";
        message << " Previous line: '" << *lines.previousLine << "'\n";
        message << " Current line: \"" << *lines.currentLine << "\"\n";
        throw misc::qnException(0, misc::qnstring(message.str()));
    }

private:
    // The downcast is valid because the actions are registered only by this class's constructor,
    // on its own machine.
    static ASTLReader& Self(misc::qnFunctionalAsciiFSM* machine) { return *static_cast<ASTLReader*>(machine); }
    static void Push(misc::qnFunctionalAsciiFSM* machine)
    {
        Self(machine).m_token.push_back(static_cast<char>(Self(machine).GetCurrentSymbol()));
    }
    static void GetFloat(misc::qnFunctionalAsciiFSM* machine)
    {
        ASTLReader& self = Self(machine);
        self.m_number = static_cast<T>(ReferenceSTLNumber(self.m_token.data(), self.m_token.size()));
        // The token must be emptied here, or the next number would be appended to this one.
        self.m_token.clear();
    }
    template <int Axis> static void Set(misc::qnFunctionalAsciiFSM* machine)
    {
        // Place 0 is the working point. It is not cleared between uses: the next three numbers
        // overwrite it axis by axis.
        Self(machine).m_points[0][Axis] = Self(machine).m_number;
    }
    template <int Register> static void Copy(misc::qnFunctionalAsciiFSM* machine)
    {
        Self(machine).m_points[Register] = Self(machine).m_points[0];
    }
    static void Output(misc::qnFunctionalAsciiFSM* machine)
    {
        ASTLReader& self = Self(machine);
        // Takes places 1 to 4 and leaves out the working point at 0.
        self.m_facets.insert(self.m_facets.end(), self.m_points + 1, self.m_points + 5);
    }

    std::string m_token;
    T m_number = T(0);
    // The current point, the normal and the three corners.
    point_type m_points[5];
    std::vector<point_type> m_facets;
};
} // namespace reference
} // namespace meshtest
