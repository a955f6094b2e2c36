/*
 * Drives a state machine from a loaded specification and builds two uses on it: dispatch of
 * actions to functions, and a syntax check that reports where the input went wrong. The
 * constructors load or copy the specification first and then call Start, since the initial state
 * comes out of it. Actions arrive in OnAction as indexes into a table that SetFunction fills by
 * name. In the checker, OnSymbol keeps the text position that OnError prints once a transition
 * lands in the error state.
 */
#include "misc/qnAsciiFSM.h"

#include "misc/qnException.h"

#include <iostream>

namespace misc
{
qnAsciiFSM::qnAsciiFSM(std::istream& specification, bool compact)
{
    if (compact)
        LoadCompact(specification);
    else
        Load(specification);
    // A compact specification counts as nameless until LoadNames has run.
    m_namesLoaded = !compact;
    Start();
}

qnAsciiFSM::qnAsciiFSM(const qnAsciiFSMSpecification& specification) : qnAsciiFSMSpecification(specification)
{
    Start();
}

// The row is the state times 16, so state 3 starts at 48; it must change together with
// m_currentState. The error state stands in as the previous state before the first transition.
void qnAsciiFSM::Start()
{
    m_currentState = GetInitialState();
    m_previousState = GetErrorState();
    m_currentRow = static_cast<std::int32_t>(m_currentState) * 16;
}

void qnAsciiFSM::LoadNames(const qnstring& fileName)
{
    qnFSMSpecification::LoadNames(fileName);
    m_namesLoaded = true;
}

// The base is built first, so the table gets one slot for each action name known by then.
qnFunctionalAsciiFSM::qnFunctionalAsciiFSM(std::istream& specification, bool compact, Function defaultFunction)
    : qnAsciiFSM(specification, compact), m_functions(GetActionNames().size(), defaultFunction)
{
}

qnFunctionalAsciiFSM::qnFunctionalAsciiFSM(const qnAsciiFSMSpecification& specification, Function defaultFunction)
    : qnAsciiFSM(specification), m_functions(GetActionNames().size(), defaultFunction)
{
}

bool qnFunctionalAsciiFSM::SetFunction(const char* name, Function function)
{
    // Names are stored in braces: "Open" is looked up as "{Open}", and null as "{}". With
    // duplicate names the first slot gets the function.
    const std::string wanted = std::string("{") + (name != nullptr ? name : "") + "}";
    const std::vector<std::string>& names = GetActionNames();
    for (std::size_t i = 0; i < names.size(); ++i)
    {
        if (names[i] == wanted)
        {
            m_functions[i] = function;
            return true;
        }
    }
    return false;
}

void qnFunctionalAsciiFSM::OnAction(std::uint8_t action)
{
    // An action number can lie beyond the table, so it is reported by number, without a name
    // lookup.
    if (action >= m_functions.size())
        throw qnException(0, qnstring(L"Function #") + UIntToString(action) + L" is not defined");
    const Function function = m_functions[action];
    if (function == nullptr)
        throw qnException(0, qnstring(L"Function ") + qnstring(GetActionNames()[action]) + L" is not defined");
    function(this);
}

// With null as the default function, an action without a function of its own throws in OnAction.
qnSyntaxChecker::qnSyntaxChecker(std::istream& specification, const qnstring& namesFile)
    : qnFunctionalAsciiFSM(specification, true, nullptr), m_namesFile(namesFile)
{
}

qnSyntaxChecker::qnSyntaxChecker(const qnAsciiFSMSpecification& specification, const qnstring& namesFile)
    : qnFunctionalAsciiFSM(specification, nullptr), m_namesFile(namesFile)
{
}

void qnSyntaxChecker::OnSymbol(std::uint8_t symbol)
{
    qnLineTracker& t = m_lineTracker;
    if (symbol == '\n')
    {
        // Swapping the pointers keeps the finished line as the previous one without copying it;
        // the older buffer is cleared for reuse.
        std::swap(t.currentLine, t.previousLine);
        t.currentLine->clear();
        ++t.line;
        t.column = 0;
        return;
    }
    t.currentLine->push_back(static_cast<char>(symbol));
    ++t.column;
}

void qnSyntaxChecker::OnTransition(std::uint16_t previous, std::uint8_t symbol, std::uint16_t current)
{
    if (current == GetErrorState())
        OnError(previous, symbol, current);
}

namespace
{
// A name when one is known, else the number.
std::string NameOf(const std::vector<std::string>& names, std::uint32_t index)
{
    if (index < names.size() && !names[index].empty())
        return names[index];
    return std::to_string(index);
}
} // namespace

void qnSyntaxChecker::OnError(std::uint16_t previous, std::uint8_t symbol, std::uint16_t current)
{
    std::ostream& out = std::cout;
    out << "\tUnexpected symbol at: " << m_lineTracker.line << ":" << m_lineTracker.column << std::endl;
    out << " Previous line: '" << *m_lineTracker.previousLine << "'" << std::endl;
    out << " Current line: \"" << *m_lineTracker.currentLine << "\"" << std::endl;
    // Names are read when an error occurs, after the position is already printed, so that part
    // appears even if loading throws.
    LoadNames(m_namesFile);
    out << NameOf(GetStateNames(), previous) << " -> " << NameOf(GetSymbolNames(), symbol) << " -> "
        << NameOf(GetStateNames(), current) << std::endl;
}
} // namespace misc
