#!/usr/bin/env python3
"""Finds file-local names that a batch neighbour could meet.

With QN_UNITY_LIBS the sources of a library folder compile in batches, one
translation unit each: a name of one file's anonymous namespace (or a static
at namespace scope, or a macro it leaves defined) is then seen by the files
after it. Two such names clash as a compile error, but a name that another
file means unqualified from elsewhere (an enumerator of a namespace it
opens, an overload) can be taken silently instead. This reads every library
folder's sources and reports each file-local name that another file of the
same folder declares or uses unqualified, in whatever order the batches take.
Types are checked apart: a class meeting anything of its name fails to
compile in one batch, and so do two aliases (using or typedef, in an unnamed
or a named namespace) of one name for two types; an alias of a class's
member alias is read through the headers to the type it names.

  scripts/check-batch-names.py [root]                    every folder as one batch
  scripts/check-batch-names.py --batches <build> [root]  the batches of a build
Exits 1 when a name is reported.
"""
import os
import re
import sys
from collections import defaultdict

TOKEN = re.compile(r'[A-Za-z_]\w*|::|->|\S')
KEYWORDS = set('''alignas alignof asm auto bool break case catch char char16_t char32_t class const
constexpr const_cast continue decltype default delete do double dynamic_cast else enum explicit
export extern false final float for friend goto if inline int long mutable namespace new noexcept
nullptr operator override private protected public register reinterpret_cast return short signed
sizeof static static_assert static_cast struct switch template this thread_local throw true try
typedef typeid typename union unsigned using virtual void volatile wchar_t while
__attribute__ __restrict __restrict__ __inline__ __asm__ __extension__'''.split())


def strip(text):
    """Source without comments, literals and line continuations; preprocessor lines apart."""
    text = text.replace('\\\n', ' ')
    out, macros, i, n = [], [], 0, len(text)
    line_start = True
    while i < n:
        c = text[i]
        if line_start and c == '#':
            end = text.find('\n', i)
            end = n if end < 0 else end
            directive = text[i:end]
            m = re.match(r'#\s*(define|undef)\s+([A-Za-z_]\w*)', directive)
            if m:
                macros.append((m.group(1), m.group(2)))
            i = end
            continue
        if c == '\n':
            line_start = True
            out.append(c)
            i += 1
            continue
        if not c.isspace():
            line_start = False
        if text.startswith('//', i):
            end = text.find('\n', i)
            i = n if end < 0 else end
        elif text.startswith('/*', i):
            end = text.find('*/', i + 2)
            i = n if end < 0 else end + 2
            out.append(' ')
        elif c == 'R' and text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(')' + m.group(1) + '"', i) if m else -1
            i = n if end < 0 else end + len(m.group(1)) + 2
            out.append(' 0 ')
        elif c in '"\'':
            j = i + 1
            while j < n and text[j] != c:
                j += 2 if text[j] == '\\' else 1
            # A digit separator (1'000) is no literal.
            if c == "'" and i > 0 and text[i - 1].isalnum() and (j - i > 3):
                out.append(' ')
                i += 1
                continue
            i = j + 1
            out.append(' 0 ')
        else:
            out.append(c)
            i += 1
    return ''.join(out), macros


def declared_type(stmt):
    """(name, signature) of a type a namespace-scope declaration introduces, or None.

    Two aliases may meet in a batch (their types cannot be told apart from
    their spelling); a class meeting anything of its name clashes, so a class
    gets a signature of its own."""
    toks = without_attributes(stmt)
    if len(toks) >= 4 and toks[0] == 'using' and re.match(r'[A-Za-z_]\w*$', toks[1]) and toks[2] == '=':
        return toks[1], 'using ' + ' '.join(t for t in toks[3:] if t != ';')
    # typedef <type> <name>; (not a function pointer or array typedef, whose name is inside).
    if len(toks) >= 4 and toks[0] == 'typedef' and toks[-1] == ';' and re.match(r'[A-Za-z_]\w*$', toks[-2]) \
            and not ({'(', '['} & set(toks)):
        return toks[-2], 'using ' + ' '.join(toks[1:-2])
    if toks and toks[0] == 'template':
        return None
    for kw in ('class', 'struct', 'union', 'enum'):
        if kw in toks[:2]:
            k = toks.index(kw) + 1
            while k < len(toks) and toks[k] in ('class', 'struct', 'final', 'alignas'):
                k += 1
            if k < len(toks) and re.match(r'[A-Za-z_]\w*$', toks[k]) and toks[k] not in KEYWORDS:
                after = toks[k + 1] if k + 1 < len(toks) else ''
                if after in ('{', ':', 'final', ''):
                    return toks[k], None
    return None


MEMBER_ALIASES = {}


def read_member_aliases(root):
    """The member aliases of the classes in the headers under root: (class, name) -> target,
    so that an alias of a class's member alias (using Point = qnvX::Point) can be resolved."""
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(('build', '.')) and d not in ('tests', 'bench', 'fuzz')]
        for f in files:
            if not f.endswith(('.h', '.hpp')):
                continue
            with open(os.path.join(folder, f), encoding='utf-8', errors='replace') as h:
                code, _ = strip(h.read())
            for m in re.finditer(r'\b(?:class|struct)\s+(?:alignas\s*\([^)]*\)\s*)?([A-Za-z_]\w*)\s*(?:final\s*)?(?::[^{;]*)?\{',
                                 code):
                depth, k = 1, m.end()
                while k < len(code) and depth:
                    depth += {'{': 1, '}': -1}.get(code[k], 0)
                    k += 1
                body = code[m.end():k]
                for a in re.finditer(r'\busing\s+([A-Za-z_]\w*)\s*=\s*([^;{}]+);', body):
                    MEMBER_ALIASES.setdefault((m.group(1), a.group(1)), a.group(2).strip())
                for a in re.finditer(r'\btypedef\s+([^;{}()]+?)\s+([A-Za-z_]\w*)\s*;', body):
                    MEMBER_ALIASES.setdefault((m.group(1), a.group(2)), a.group(1).strip())


def resolved(name, target):
    """An alias target with the class member aliases in it replaced by what they name, or
    None where it is a member alias of its own name that no header scanned shows."""
    member = re.compile(r'\b([A-Za-z_]\w*)\s*::\s*([A-Za-z_]\w*)\b(?!\s*::)')
    for _ in range(8):
        known = [m for m in member.finditer(target) if (m.group(1), m.group(2)) in MEMBER_ALIASES]
        if not known:
            break
        m = known[0]
        target = target[:m.start()] + MEMBER_ALIASES[(m.group(1), m.group(2))] + target[m.end():]
    if re.fullmatch(r'\s*(?:[A-Za-z_]\w*\s*::\s*)+' + name + r'\s*', target):
        return None
    return target


def SameAliasTarget(name, a, b):
    """Whether two alias targets may name one type: alike once class member aliases are
    resolved and qualifiers dropped (qnTPoint3d<float> and cadcam::qnTPoint3d<float>), or
    not known. Two aliases of one name for two types fail to compile in one batch."""
    def bare(signature):
        return re.sub(r'\b[A-Za-z_]\w*\s*::\s*', '', signature).replace(' ', '')
    ra, rb = resolved(name, a[len('using '):]), resolved(name, b[len('using '):])
    if ra is None or rb is None:
        return True
    return bare(ra) == bare(rb)


def without_attributes(toks):
    """Tokens without [[...]] attributes, which stand before a declaration's name."""
    out, k = [], 0
    while k < len(toks):
        if toks[k] == '[' and k + 1 < len(toks) and toks[k + 1] == '[':
            depth = 0
            while k < len(toks):
                depth += {'[': 1, ']': -1}.get(toks[k], 0)
                k += 1
                if depth == 0:
                    break
            continue
        out.append(toks[k])
        k += 1
    return out


def declared_name(stmt):
    """The name one namespace-scope declaration introduces, or None."""
    toks = without_attributes(stmt)
    # Leading template headers.
    while toks and toks[0] == 'template':
        depth, k = 0, 1
        while k < len(toks):
            if toks[k] == '<':
                depth += 1
            elif toks[k] == '>':
                depth -= 1
                if depth == 0:
                    break
            k += 1
        toks = toks[k + 1:]
    if not toks:
        return []
    if toks[0] == 'using':
        return []
    if toks[0] in ('typedef', 'namespace'):
        return []
    for kw in ('class', 'struct', 'union', 'enum'):
        if kw in toks[:4] and '(' not in toks[:toks.index(kw)]:
            k = toks.index(kw) + 1
            while k < len(toks) and toks[k] in ('class', 'struct', 'final', 'alignas'):
                k += 1
            return []
    paren = 0
    for k, t in enumerate(toks):
        if t in ('(', '=', '[', '{', ';', ':') and paren == 0 and k > 0:
            prev = toks[k - 1]
            if 'operator' in toks[max(0, k - 3):k]:
                return []
            if re.match(r'[A-Za-z_]\w*$', prev) and prev not in KEYWORDS and (k < 2 or toks[k - 2] != '::'):
                return [prev]
            return []
    return []


def ScopeOf(stack):
    """The named namespaces around a declaration; an unnamed one is the same in every file of a batch."""
    return tuple(s for s in stack if s.startswith('ns'))


def file_names(path):
    """File-local names of one source and its unqualified identifiers."""
    with open(path, encoding='utf-8', errors='replace') as f:
        code, macros = strip(f.read())
    toks = TOKEN.findall(code)
    local = set()
    types = {}
    defined = {}
    for kind, name in macros:
        defined[name] = kind == 'define'
    local.update(name for name, on in defined.items() if on and not name.endswith('_H') and not name.startswith('QN_'))
    # Scope stack: 'anon', 'ns <name>', 'other'.
    stack, stmt, pending, i = [], [], None, 0
    enum_at = None
    used = set()
    while i < len(toks):
        t = toks[i]
        prev = toks[i - 1] if i else ''
        if re.match(r'[A-Za-z_]\w*$', t) and prev not in ('::', '.', '->'):
            used.add(t)
        at_ns = all(s == 'anon' or s.startswith('ns') for s in stack)
        in_anon = 'anon' in stack
        if t == 'namespace' and at_ns:
            j = i + 1
            while j < len(toks) and toks[j] not in ('{', ';', '='):
                j += 1
            if j < len(toks) and toks[j] == '{':
                stack.append('anon' if j == i + 1 else 'ns ' + ''.join(toks[i + 1:j]))
                stmt = []
                i = j + 1
                continue
        if t == 'extern' and i + 2 < len(toks) and toks[i + 1] == '0' and toks[i + 2] == '{':
            stack.append('ns extern')
            stmt, i = [], i + 3
            continue
        if t == '{':
            if at_ns:
                if in_anon:
                    typed = declared_type(stmt + ['{'])
                    if typed:
                        types[(ScopeOf(stack), typed[0])] = typed[1] or 'class in ' + path
                names = declared_name(stmt)
                if names and (in_anon or 'static' in stmt):
                    local.update(names)
                if 'enum' in stmt[:4] and not ('class' in stmt[:4] or 'struct' in stmt[:4]) and in_anon:
                    enum_at = len(stack)
            stack.append('other')
            stmt = []
        elif t == '}':
            if stack:
                stack.pop()
            if enum_at is not None and len(stack) <= enum_at:
                enum_at = None
            if at_ns or all(s == 'anon' or s.startswith('ns') for s in stack):
                stmt = []
        elif t == ';' and at_ns:
            # An alias is file-local in a source wherever it stands: one of a
            # named namespace makes a batch neighbour's of the same name ambiguous.
            typed = declared_type(stmt + [';'])
            if typed and typed[1] and (in_anon or typed[1].startswith('using')):
                types[(ScopeOf(stack), typed[0])] = typed[1]
            names = declared_name(stmt + [';'])
            if names and (in_anon or 'static' in stmt):
                local.update(names)
            stmt = []
        elif at_ns:
            stmt.append(t)
        elif enum_at is not None and len(stack) == enum_at + 1 and stack[-1] == 'other':
            after = toks[i + 1] if i + 1 < len(toks) else ''
            if prev in ('{', ',') and after in (',', '=', '}') and re.match(r'[A-Za-z_]\w*$', t) and t not in KEYWORDS:
                local.add(t)
        i += 1
    return local, used, types


def library_roots(root):
    roots = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if not d.startswith(('build', '.'))]
        if 'CMakeLists.txt' not in files:
            continue
        text = open(os.path.join(folder, 'CMakeLists.txt'), encoding='utf-8').read()
        for call in re.findall(r'qn_library\(([^)]*)\)', text):
            words = call.split()
            roots.append(folder)
            if 'PARTS' in words:
                for w in words[words.index('PARTS') + 1:]:
                    if w in ('DEPENDS', 'PCH'):
                        break
                    roots.append(os.path.normpath(os.path.join(folder, w)))
    return roots


def batches(build):
    """The batches of a configured build folder, as its generated units include them
    (CMake's in Unity/, the test program's ordered ones in Batches/)."""
    groups = {}
    for folder, _, files in os.walk(build):
        if os.path.basename(folder) not in ('Unity', 'Batches'):
            continue
        for f in files:
            if not f.endswith(('.cxx', '.c', '.cpp')):
                continue
            text = open(os.path.join(folder, f), encoding='utf-8').read()
            sources = re.findall(r'#include "([^"]+)"', text)
            # Test batches keep their names in namespaces named after the file.
            if not any('/tests/' in src for src in sources):
                groups[os.path.join(folder, f)] = sources
    return groups


def main():
    args = sys.argv[1:]
    if args[:1] in (['-h'], ['--help']):
        print(__doc__.strip())
        return 0
    build = None
    if args[:1] == ['--batches']:
        build, args = args[1], args[2:]
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), '..'))
    groups = defaultdict(list)
    read_member_aliases(root)
    if build:
        groups.update(batches(build))
    else:
        for lib in library_roots(root):
            for folder, _, files in os.walk(os.path.join(lib, 'src')):
                groups[folder] += [os.path.join(folder, f) for f in files if f.endswith(('.cpp', '.c'))]
    found = 0
    for folder, sources in sorted(groups.items()):
        info = {src: file_names(src) for src in sorted(sources)}
        for src, (local, _, types) in info.items():
            for name in sorted(local):
                others = [os.path.basename(o) for o, (_, used, _) in info.items() if o != src and name in used]
                if others:
                    found += 1
                    print(f'{os.path.relpath(src, root)}: file-local {name} also in {", ".join(others)}')
            for key, signature in sorted(types.items()):
                others = [os.path.basename(o) for o, (_, _, theirs) in info.items()
                          if o != src and key in theirs and theirs[key] != signature
                          and not (signature.startswith('using') and theirs[key].startswith('using')
                                   and SameAliasTarget(key[1], signature, theirs[key]))]
                if others:
                    found += 1
                    print(f'{os.path.relpath(src, root)}: file-local type {key[1]} also in {", ".join(others)}')
    if found:
        print(f'check-batch-names: {found} file-local names meet a batch neighbour; rename them after their file')
    return 1 if found else 0


if __name__ == '__main__':
    sys.exit(main())
