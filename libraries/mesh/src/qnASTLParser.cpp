#include "mesh/qnASTLParser.h"

#include "qnASTLAutomaton.h"

#include <misc/qnException.h>

#include <atomic>
#include <cstdlib>
#include <istream>
#include <sstream>
#include <streambuf>

namespace cadcam
{
namespace
{
// Reads the built-in table in place.
class membuf : public std::streambuf
{
public:
    membuf(const unsigned char* data, std::size_t size)
    {
        char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
        setg(begin, begin, begin + size);
    }
};

class imemstream : public std::istream
{
public:
    imemstream(const unsigned char* data, std::size_t size) : std::istream(nullptr), m_buffer(data, size)
    {
        rdbuf(&m_buffer);
    }

private:
    membuf m_buffer;
};

std::atomic<std::uint32_t> g_specificationReads{0};

misc::qnAsciiFSMSpecification ReadASCIISTLSpecification()
{
    imemstream in(ASCIISTLAutomaton, ASCIISTLAutomatonSize);
    misc::qnAsciiFSMSpecification specification;
    specification.LoadCompact(in);
    g_specificationReads.fetch_add(1, std::memory_order_relaxed);
    return specification;
}
} // namespace

namespace detail
{
bool IsASCIISTLEndState(std::uint16_t state)
{
    for (std::size_t i = 0; i < ASCIISTLEndStateCount; ++i)
        if (ASCIISTLEndStates[i] == state)
            return true;
    return false;
}

const misc::qnAsciiFSMSpecification& ASCIISTLSpecification()
{
    static const misc::qnAsciiFSMSpecification specification = ReadASCIISTLSpecification();
    return specification;
}

std::uint32_t ASCIISTLSpecificationReads()
{
    return g_specificationReads.load(std::memory_order_relaxed);
}
} // namespace detail

template <typename T>
qnASTLParser<T>::qnASTLParser()
    : misc::qnSyntaxChecker(detail::ASCIISTLSpecification(), misc::qnstring())
{
    SetFunction("SetNormal", &SetNormal);
    SetFunction("SetFirstPoint", &SetFirstPoint);
    SetFunction("SetSecondPoint", &SetSecondPoint);
    SetFunction("SetThirdPoint", &SetThirdPoint);
    SetFunction("OutputTriangle", &CallOutputTriangle);
    SetFunction("SetX", &SetX);
    SetFunction("SetY", &SetY);
    SetFunction("SetZ", &SetZ);
    SetFunction("PushCurrentSymbol", &PushCurrentSymbol);
    SetFunction("GetFloat", &GetFloat);
}

template <typename T>
void qnASTLParser<T>::OutputTriangle(const point_type& /*normal*/, const point_type& /*first*/,
                                     const point_type& /*second*/, const point_type& /*third*/)
{
}

template <typename T>
void qnASTLParser<T>::ReportError(std::uint16_t /*previousState*/, std::uint8_t /*symbol*/, std::uint16_t /*newState*/)
{
    const misc::qnLineTracker& lines = GetLineTracker();
    std::ostringstream text;
    text << "\tUnexpected symbol at: " << lines.line << ":" << lines.column << "\n";
    text << " Previous line: '" << *lines.previousLine << "'\n";
    text << " Current line: \"" << *lines.currentLine << "\"\n";
    throw misc::qnException(0, misc::qnstring(text.str()));
}

template <typename T> void qnASTLParser<T>::PushCurrentSymbol(misc::qnFunctionalAsciiFSM* machine)
{
    qnASTLParser& self = Self(machine);
    self.m_token.push_back(static_cast<char>(self.GetCurrentSymbol()));
}

template <typename T> void qnASTLParser<T>::GetFloat(misc::qnFunctionalAsciiFSM* machine)
{
    qnASTLParser& self = Self(machine);
    // The longest leading part that forms a number; 0 when there is none.
    self.m_number = static_cast<T>(std::strtod(self.m_token.c_str(), nullptr));
    self.m_token.clear();
}

template <typename T> void qnASTLParser<T>::SetX(misc::qnFunctionalAsciiFSM* machine)
{
    Self(machine).m_current.x = Self(machine).m_number;
}

template <typename T> void qnASTLParser<T>::SetY(misc::qnFunctionalAsciiFSM* machine)
{
    Self(machine).m_current.y = Self(machine).m_number;
}

template <typename T> void qnASTLParser<T>::SetZ(misc::qnFunctionalAsciiFSM* machine)
{
    Self(machine).m_current.z = Self(machine).m_number;
}

template <typename T> void qnASTLParser<T>::SetNormal(misc::qnFunctionalAsciiFSM* machine)
{
    Self(machine).m_normal = Self(machine).m_current;
}

template <typename T> void qnASTLParser<T>::SetFirstPoint(misc::qnFunctionalAsciiFSM* machine)
{
    Self(machine).m_first = Self(machine).m_current;
}

template <typename T> void qnASTLParser<T>::SetSecondPoint(misc::qnFunctionalAsciiFSM* machine)
{
    Self(machine).m_second = Self(machine).m_current;
}

template <typename T> void qnASTLParser<T>::SetThirdPoint(misc::qnFunctionalAsciiFSM* machine)
{
    Self(machine).m_third = Self(machine).m_current;
}

template <typename T> void qnASTLParser<T>::CallOutputTriangle(misc::qnFunctionalAsciiFSM* machine)
{
    qnASTLParser& self = Self(machine);
    self.OutputTriangle(self.m_normal, self.m_first, self.m_second, self.m_third);
}

template class qnASTLParser<float>;
template class qnASTLParser<double>;
} // namespace cadcam
