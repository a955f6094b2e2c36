#pragma once
// Byte-fed parsers over a state-machine specification: the stepping machine,
// the machine that binds actions to functions by name, and the syntax checker
// that tracks lines and columns and reports a byte that leads into the error state.
#include "misc/qnFSMSpecification.h"

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

namespace misc
{
using qnAsciiFSMSpecification =
    qnOptimizedOutputFSMSpecification<std::uint8_t, std::uint8_t, std::uint16_t, std::uint8_t, 16>;

class qnAsciiFSM : public qnAsciiFSMSpecification
{
public:
    // Reads the specification in the compact or the full form.
    qnAsciiFSM(std::istream& specification, bool compact);
    // Copies a specification read once, so that machines over the same table
    // need not read and compress it again; the names count as not loaded.
    explicit qnAsciiFSM(const qnAsciiFSMSpecification& specification);

    std::uint16_t ProcessSymbol(std::uint8_t symbol)
    {
        m_previousListId = m_currentListId;
        m_previousState = m_currentState;
        m_previousSymbol = m_currentSymbol;
        m_currentSymbol = symbol;
        const BlockEntry& entry = m_blockData[m_currentRow + (symbol >> 4)];
        if (entry.detailIndex == -1)
        {
            m_currentListId = entry.listId;
            m_currentState = entry.nextState;
        }
        else
        {
            const DetailEntry& detail = m_detailData[entry.detailIndex].entries[symbol & 0x0F];
            m_currentListId = detail.listId;
            m_currentState = detail.nextState;
        }
        m_currentRow = static_cast<std::int32_t>(m_currentState) * 16;
        OnSymbol(symbol);
        const ActionList& actions = m_listData[m_currentListId];
        for (const std::uint8_t action : actions)
            OnAction(action);
        OnTransition(m_previousState, m_currentSymbol, m_currentState);
        return m_currentState;
    }

    // Reads the names file (when it opens) and marks the names as loaded.
    void LoadNames(const qnstring& fileName);

    std::uint16_t GetCurrentState() const { return m_currentState; }
    std::uint16_t GetPreviousState() const { return m_previousState; }
    std::uint8_t GetCurrentSymbol() const { return m_currentSymbol; }
    std::uint8_t GetPreviousSymbol() const { return m_previousSymbol; }
    std::int32_t GetCurrentListId() const { return m_currentListId; }
    std::int32_t GetPreviousListId() const { return m_previousListId; }
    bool AreNamesLoaded() const { return m_namesLoaded; }

protected:
    // For a driver that steps the tables itself: the machine as ProcessSymbol
    // would have left it after the same symbols.
    void SetStepState(std::uint16_t previousState, std::uint16_t currentState, std::uint8_t previousSymbol,
                      std::uint8_t currentSymbol, std::int32_t previousListId, std::int32_t currentListId)
    {
        m_previousState = previousState;
        m_currentState = currentState;
        m_previousSymbol = previousSymbol;
        m_currentSymbol = currentSymbol;
        m_previousListId = previousListId;
        m_currentListId = currentListId;
        m_currentRow = static_cast<std::int32_t>(currentState) * 16;
    }
    virtual void OnSymbol(std::uint8_t /*symbol*/) {}
    virtual void OnAction(std::uint8_t /*action*/) {}
    virtual void OnTransition(std::uint16_t /*previous*/, std::uint8_t /*symbol*/, std::uint16_t /*current*/)
    {
    }

public:
    virtual ~qnAsciiFSM() = default;

private:
    void Start();

    std::int32_t m_currentRow = 0;
    std::int32_t m_currentListId = 0;
    std::int32_t m_previousListId = 0;
    std::uint16_t m_previousState = 0;
    std::uint16_t m_currentState = 0;
    std::uint8_t m_previousSymbol = 0;
    std::uint8_t m_currentSymbol = 0;
    bool m_namesLoaded = false;
};

class qnFunctionalAsciiFSM : public qnAsciiFSM
{
public:
    using Function = void (*)(qnFunctionalAsciiFSM* machine);

    // Every action starts bound to `defaultFunction` (may be null).
    qnFunctionalAsciiFSM(std::istream& specification, bool compact, Function defaultFunction);
    qnFunctionalAsciiFSM(const qnAsciiFSMSpecification& specification, Function defaultFunction);
    ~qnFunctionalAsciiFSM() override = default;

    // Binds the action named "{" + name + "}"; false when there is none.
    bool SetFunction(const char* name, Function function);

protected:
    // Runs the action's function; an unbound action throws misc::qnException.
    void OnAction(std::uint8_t action) override;

private:
    std::vector<Function> m_functions;
};

// The text of the current and the previous input line, with the position.
struct qnLineTracker
{
    std::string lines[2];
    std::string* currentLine = &lines[0];
    std::string* previousLine = &lines[1];
    std::uint64_t line = 0;
    std::uint64_t column = 0;

    qnLineTracker() = default;
    qnLineTracker(const qnLineTracker& other) { *this = other; }
    qnLineTracker& operator=(const qnLineTracker& other)
    {
        lines[0] = *other.currentLine;
        lines[1] = *other.previousLine;
        currentLine = &lines[0];
        previousLine = &lines[1];
        line = other.line;
        column = other.column;
        return *this;
    }
};

class qnSyntaxChecker : public qnFunctionalAsciiFSM
{
public:
    // A compact specification; the names file is read for the error report.
    qnSyntaxChecker(std::istream& specification, const qnstring& namesFile);
    qnSyntaxChecker(const qnAsciiFSMSpecification& specification, const qnstring& namesFile);
    ~qnSyntaxChecker() override = default;

    const qnLineTracker& GetLineTracker() const { return m_lineTracker; }

protected:
    // For a driver that steps the tables itself and brings the lines up to date.
    qnLineTracker& GetMutableLineTracker() { return m_lineTracker; }
    void OnSymbol(std::uint8_t symbol) override;
    void OnTransition(std::uint16_t previous, std::uint8_t symbol, std::uint16_t current) override;
    // Writes the report to the standard output and goes on.
    virtual void OnError(std::uint16_t previous, std::uint8_t symbol, std::uint16_t current);

private:
    qnLineTracker m_lineTracker;
    qnstring m_namesFile;
};
} // namespace misc
