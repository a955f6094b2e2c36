// Writes src/qnASTLAutomaton.cpp: the byte automaton of the ASCII STL reader
// in the compact specification form of the syntax checker, built here from
// the grammar below. Not part of the build; after changing the grammar run
//   g++ -std=c++17 -O1 tools/ASTLAutomatonGenerator.cpp -o /tmp/astlgen
//   /tmp/astlgen > src/qnASTLAutomaton.cpp
// from libraries/mesh and commit both files.
//
// The language (WS is tab, LF, CR or blank; EOL is LF or CR; TEXT is 0x20 to
// 0x7E; a keyword is written all in lower or all in upper case):
//   file    := item (WS* item)*            no whitespace before the first item
//   item    := comment | solid
//   comment := "#" TEXT+ EOL
//   solid   := "solid" TEXT* EOL (WS* colour)* WS* facet (WS* facet)* WS* "end" " "* "solid" TEXT* EOL
//   colour  := "color" WS+ num WS+ num WS+ num   (the last number may run straight into "color" or "facet")
//   facet   := "facet" WS+ "normal" WS+ num WS+ num WS+ num WS+ "outer" " " "loop" WS+
//              vertex vertex vertex "end" " "* "loop" WS+ "end" " "* "facet" TEXT* EOL
//   vertex  := "vertex" WS+ num WS+ num WS+ num WS+
//   num     := one or more of "+-.0123456789Ee"
// Besides the table it lists the states in which the input may end: between
// items, in a comment, and after the "solid" that closes a solid.
#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{
enum Action : std::uint8_t
{
    PushCurrentSymbol = 0,
    GetFloat = 1,
    SetX = 2,
    SetY = 3,
    SetZ = 4,
    SetSecondPoint = 5,
    SetFirstPoint = 6,
    SetThirdPoint = 7,
    OutputTriangle = 8,
    SetNormal = 9
};
const char* const kActionNames[] = {"{PushCurrentSymbol}", "{GetFloat}",      "{SetX}",          "{SetY}",
                                    "{SetZ}",              "{SetSecondPoint}", "{SetFirstPoint}", "{SetThirdPoint}",
                                    "{OutputTriangle}",    "{SetNormal}"};

using Actions = std::vector<std::uint8_t>;
using ByteSet = std::set<int>;

ByteSet Bytes(const std::string& s)
{
    return ByteSet(s.begin(), s.end());
}
const ByteSet kLineFeed = {'\n'};
const ByteSet kCarriageReturn = {'\r'};
const ByteSet kBlank = {' '};
const ByteSet kTab = {'\t'};
const ByteSet kNumber = Bytes("+-.0123456789Ee");
const ByteSet kHash = {'#'};
ByteSet TextBytes()
{
    ByteSet s;
    for (int c = 0x20; c <= 0x7E; ++c)
        s.insert(c);
    return s;
}
const ByteSet kText = TextBytes();
const ByteSet kWhite = {'\t', '\n', '\r', ' '};
const ByteSet kEol = {'\n', '\r'};

// The extra classes of the compact form, numbered from 256 in this order.
const std::vector<ByteSet> kClasses = {kLineFeed, kCarriageReturn, kBlank, kTab, kNumber, kText, kHash};

class Automaton
{
public:
    int State(const std::string& name)
    {
        m_names.push_back(name);
        return static_cast<int>(m_names.size()) - 1;
    }

    void On(int from, const ByteSet& bytes, int to, const Actions& actions = {})
    {
        for (const int b : bytes)
        {
            const auto key = std::make_pair(from, b);
            if (m_moves.count(key) != 0)
            {
                std::fprintf(stderr, "conflict in state %s on byte %d\n", m_names[static_cast<std::size_t>(from)].c_str(), b);
                std::exit(1);
            }
            m_moves[key] = std::make_pair(to, actions);
        }
    }

    // A keyword from `from` to `to`, in lower and in upper case; the actions
    // run on its first and on its last letter.
    void Keyword(int from, const std::string& word, int to, const Actions& onFirst = {}, const Actions& onLast = {})
    {
        for (const bool upper : {false, true})
        {
            int current = from;
            for (std::size_t i = 0; i < word.size(); ++i)
            {
                const char c = upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(word[i]))) : word[i];
                const bool last = i + 1 == word.size();
                const int next = last ? to : State(word.substr(0, i + 1) + (upper ? "^" : ""));
                Actions actions = last ? onLast : Actions();
                if (i == 0)
                    actions.insert(actions.begin(), onFirst.begin(), onFirst.end());
                On(current, {static_cast<unsigned char>(c)}, next, actions);
                current = next;
            }
        }
    }

    // One or more whitespace characters from `from`: the first leads into a
    // state that takes any further whitespace.
    int WhitePlus(int from, const std::string& name)
    {
        const int w = State(name);
        On(from, kWhite, w);
        On(w, kWhite, w);
        return w;
    }

    // A number starting in `from`; the characters in `ends` end it and lead
    // to `to` with GetFloat and `set` (plus `more`).
    void Number(int from, const std::string& name, const ByteSet& ends, int to, const Actions& onEnd)
    {
        const int n = State(name);
        On(from, kNumber, n, {PushCurrentSymbol});
        On(n, kNumber, n, {PushCurrentSymbol});
        Actions actions = {GetFloat};
        actions.insert(actions.end(), onEnd.begin(), onEnd.end());
        On(n, ends, to, actions);
    }

    void Write(int start, int error, const std::vector<int>& accepting) const
    {
        std::vector<std::uint8_t> out;
        const auto u8 = [&out](unsigned v) { out.push_back(static_cast<std::uint8_t>(v)); };
        const auto u16 = [&](unsigned v) {
            u8(v & 0xFF);
            u8((v >> 8) & 0xFF);
        };
        const auto u32 = [&](unsigned v) {
            u16(v & 0xFFFF);
            u16((v >> 16) & 0xFFFF);
        };
        u32(static_cast<unsigned>(m_names.size()));
        u16(static_cast<unsigned>(start));
        u16(static_cast<unsigned>(error)); // the reserved field; the reader does not use it
        u16(static_cast<unsigned>(error));
        u32(static_cast<unsigned>(kClasses.size()));
        for (const ByteSet& c : kClasses)
        {
            u32(static_cast<unsigned>(c.size()));
            for (const int b : c)
                u8(static_cast<unsigned>(b));
        }

        // Transitions and action lists, each grouped per state by equal
        // outcome and written as classes where a whole class fits.
        std::vector<std::pair<std::pair<int, int>, int>> transitions; // (state, class), to
        std::vector<std::pair<std::pair<int, int>, Actions>> actionEntries;
        for (int s = 0; s < static_cast<int>(m_names.size()); ++s)
        {
            std::map<int, ByteSet> byTarget;
            std::map<Actions, ByteSet> byActions;
            for (int b = 0; b < 256; ++b)
            {
                const auto found = m_moves.find(std::make_pair(s, b));
                if (found == m_moves.end())
                    continue;
                byTarget[found->second.first].insert(b);
                if (!found->second.second.empty())
                    byActions[found->second.second].insert(b);
            }
            for (const auto& [target, bytes] : byTarget)
                for (const int group : Decompose(bytes))
                    transitions.push_back({{s, group}, target});
            for (const auto& [actions, bytes] : byActions)
                for (const int group : Decompose(bytes))
                    actionEntries.push_back({{s, group}, actions});
        }
        u32(static_cast<unsigned>(transitions.size()));
        for (const auto& t : transitions)
        {
            u16(static_cast<unsigned>(t.first.first));
            u16(static_cast<unsigned>(t.first.second));
            u16(static_cast<unsigned>(t.second));
        }
        u32(static_cast<unsigned>(actionEntries.size()));
        for (const auto& a : actionEntries)
        {
            u16(static_cast<unsigned>(a.first.first));
            u16(static_cast<unsigned>(a.first.second));
            u8(static_cast<unsigned>(a.second.size()));
            for (const std::uint8_t action : a.second)
                u8(action);
        }
        u32(10);
        for (const char* name : kActionNames)
        {
            for (const char* p = name; *p != '\0'; ++p)
                u8(static_cast<unsigned char>(*p));
            u8(0);
        }

        std::printf("// Generated by tools/ASTLAutomatonGenerator.cpp from the ASCII STL grammar; do not edit.\n");
        std::printf("// %zu states, %zu transition entries, %zu action entries.\n", m_names.size(),
                    transitions.size(), actionEntries.size());
        std::printf("#include \"qnASTLAutomaton.h\"\n\nnamespace cadcam\n{\n");
        std::printf("const unsigned char ASCIISTLAutomaton[] = {");
        for (std::size_t i = 0; i < out.size(); ++i)
            std::printf("%s%u,", i % 20 == 0 ? "\n    " : " ", out[i]);
        std::printf("\n};\nconst std::size_t ASCIISTLAutomatonSize = sizeof(ASCIISTLAutomaton);\n\n");
        std::printf("const std::uint16_t ASCIISTLEndStates[] = {");
        for (std::size_t i = 0; i < accepting.size(); ++i)
            std::printf("%s%d", i == 0 ? "" : ", ", accepting[i]);
        std::printf("};\nconst std::size_t ASCIISTLEndStateCount = sizeof(ASCIISTLEndStates) / sizeof(ASCIISTLEndStates[0]);\n");
        std::printf("} // namespace cadcam\n");
    }

private:
    // Whole classes first (largest first), single bytes for the rest.
    static std::vector<int> Decompose(ByteSet bytes)
    {
        std::vector<int> groups;
        std::vector<std::size_t> order(kClasses.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = i;
        std::sort(order.begin(), order.end(),
                  [](std::size_t a, std::size_t b) { return kClasses[a].size() > kClasses[b].size(); });
        for (const std::size_t c : order)
        {
            const ByteSet& cls = kClasses[c];
            if (!std::includes(bytes.begin(), bytes.end(), cls.begin(), cls.end()))
                continue;
            groups.push_back(256 + static_cast<int>(c));
            for (const int b : cls)
                bytes.erase(b);
        }
        for (const int b : bytes)
            groups.push_back(b);
        return groups;
    }

    std::vector<std::string> m_names;
    std::map<std::pair<int, int>, std::pair<int, Actions>> m_moves;
};
} // namespace

int main()
{
    Automaton a;
    const int start = a.State("start");
    const int error = a.State("error");
    const int between = a.State("betweenItems");
    const int comment = a.State("#");
    const int commentText = a.State("#text");
    const int solidName = a.State("solidName");
    const int beforeFacet = a.State("beforeFirstFacet");
    const int afterFacet = a.State("afterFacet");
    const int solidEnd = a.State("endSolid");

    // Items.
    for (const int s : {start, between})
    {
        a.On(s, kHash, comment);
        a.Keyword(s, "solid", solidName);
    }
    a.On(between, kWhite, between);
    a.On(comment, kText, commentText);
    a.On(commentText, kText, commentText);
    a.On(commentText, kEol, between);
    a.On(solidName, kText, solidName);
    a.On(solidName, kEol, beforeFacet);
    a.On(beforeFacet, kWhite, beforeFacet);

    // Colours: three numbers, the last one may run straight into the next keyword.
    const int color = a.State("color");
    a.Keyword(beforeFacet, "color", color);
    const int c1 = a.WhitePlus(color, "color_");
    const int c2 = a.State("colorNumber1_");
    const int c3 = a.State("colorNumber2_");
    a.Number(c1, "colorNumber1", kWhite, c2, {SetX});
    a.On(c2, kWhite, c2);
    a.Number(c2, "colorNumber2", kWhite, c3, {SetY});
    a.On(c3, kWhite, c3);
    const int c4 = a.State("colorNumber3");
    a.On(c3, kNumber, c4, {PushCurrentSymbol});
    a.On(c4, kNumber, c4, {PushCurrentSymbol});
    a.On(c4, kWhite, beforeFacet, {GetFloat, SetZ});
    a.Keyword(c4, "color", color, {GetFloat, SetZ});

    // Facets.
    const int facet = a.State("facet");
    a.Keyword(c4, "facet", facet, {GetFloat, SetZ});
    a.Keyword(beforeFacet, "facet", facet);
    a.Keyword(afterFacet, "facet", facet);
    a.On(afterFacet, kWhite, afterFacet);
    const int f1 = a.WhitePlus(facet, "facet_");
    const int normal = a.State("normal");
    a.Keyword(f1, "normal", normal);
    const int n0 = a.WhitePlus(normal, "normal_");
    const int n1 = a.State("normalNumber1_");
    const int n2 = a.State("normalNumber2_");
    const int n3 = a.State("normalNumber3_");
    a.Number(n0, "normalNumber1", kWhite, n1, {SetX});
    a.On(n1, kWhite, n1);
    a.Number(n1, "normalNumber2", kWhite, n2, {SetY});
    a.On(n2, kWhite, n2);
    a.Number(n2, "normalNumber3", kWhite, n3, {SetZ, SetNormal});
    a.On(n3, kWhite, n3);
    const int outer = a.State("outer");
    a.Keyword(n3, "outer", outer);
    const int outerBlank = a.State("outer ");
    a.On(outer, kBlank, outerBlank);
    const int loop = a.State("loop");
    a.Keyword(outerBlank, "loop", loop);

    // Three vertices.
    int before = a.WhitePlus(loop, "loop_");
    const Actions setPoint[3] = {{SetZ, SetFirstPoint}, {SetZ, SetSecondPoint}, {SetZ, SetThirdPoint}};
    for (int k = 0; k < 3; ++k)
    {
        const std::string tag = "vertex" + std::to_string(k + 1);
        const int vertex = a.State(tag);
        a.Keyword(before, "vertex", vertex);
        const int v0 = a.WhitePlus(vertex, tag + "_");
        const int v1 = a.State(tag + "Number1_");
        const int v2 = a.State(tag + "Number2_");
        const int v3 = a.State(tag + "Number3_");
        a.Number(v0, tag + "Number1", kWhite, v1, {SetX});
        a.On(v1, kWhite, v1);
        a.Number(v1, tag + "Number2", kWhite, v2, {SetY});
        a.On(v2, kWhite, v2);
        a.Number(v2, tag + "Number3", kWhite, v3, setPoint[k]);
        a.On(v3, kWhite, v3);
        before = v3;
    }

    // "end loop", "end facet" and "end solid".
    const int endLoop = a.State("end(loop)");
    a.Keyword(before, "end", endLoop);
    a.On(endLoop, kBlank, endLoop);
    const int loopClosed = a.State("endloop");
    a.Keyword(endLoop, "loop", loopClosed, {}, {OutputTriangle});
    const int l1 = a.WhitePlus(loopClosed, "endloop_");
    const int endFacet = a.State("end(facet)");
    a.Keyword(l1, "end", endFacet);
    a.On(endFacet, kBlank, endFacet);
    const int facetClosed = a.State("endfacet");
    a.Keyword(endFacet, "facet", facetClosed);
    a.On(facetClosed, kText, facetClosed);
    a.On(facetClosed, kEol, afterFacet);
    const int endSolid = a.State("end(solid)");
    a.Keyword(afterFacet, "end", endSolid);
    a.On(endSolid, kBlank, endSolid);
    a.Keyword(endSolid, "solid", solidEnd);
    a.On(solidEnd, kText, solidEnd);
    a.On(solidEnd, kEol, between);

    a.Write(start, error, {between, comment, commentText, solidEnd});
    return 0;
}
