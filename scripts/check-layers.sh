#!/usr/bin/env bash
# Fails when a library includes a header of a library it does not depend on
# (its DEPENDS in CMake, followed through), or when a folder of cadcam
# includes a folder above it (scripts/layers.txt gives the order and the
# folders of the headers that have no source of their own).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exec python3 - "$root" <<'PY'
import os, re, sys

root = sys.argv[1]
errors = []

# Libraries: name -> (folder, direct internal dependencies).
libs = {}
for dirpath, dirnames, filenames in os.walk(root):
    dirnames[:] = [d for d in dirnames if not d.startswith('.') and d not in ('build',) and not d.startswith('build-')]
    if 'CMakeLists.txt' not in filenames:
        continue
    text = open(os.path.join(dirpath, 'CMakeLists.txt')).read()
    for m in re.finditer(r'qn_library\(\s*(\w+)([^)]*)\)', text):
        args = m.group(2).split()
        deps, parts, mode = [], [], None
        for a in args:
            if a in ('DEPENDS', 'PARTS', 'PCH'):
                mode = a
            elif mode == 'DEPENDS':
                deps.append(a)
            elif mode == 'PARTS':
                parts.append(a)
        libs[m.group(1)] = (dirpath, deps, parts)
    for m in re.finditer(r'add_library\(\s*(\w+)\s+INTERFACE\)', text):
        links = re.search(r'target_link_libraries\(\s*' + m.group(1) + r'\s+INTERFACE([^)]*)\)', text)
        libs[m.group(1)] = (dirpath, links.group(1).split() if links else [], [])

def closure(name, seen=None):
    seen = set() if seen is None else seen
    for d in libs.get(name, (None, [], []))[1]:
        if d in libs and d not in seen:
            seen.add(d)
            closure(d, seen)
    return seen

# Include prefix (the folder under inc/) -> library.
prefix_of = {}
def inc_roots(name):
    folder, _, parts = libs[name]
    return [os.path.join(folder, 'inc')] + [os.path.join(folder, p, 'inc') for p in parts]
for name in libs:
    for inc in inc_roots(name):
        if os.path.isdir(inc):
            for entry in os.listdir(inc):
                if os.path.isdir(os.path.join(inc, entry)):
                    prefix_of[entry] = name

include_re = re.compile(r'^\s*#\s*include\s*[<"]([A-Za-z0-9_]+)/([^>"]+)[>"]', re.M)

def files_under(path):
    for dirpath, _, filenames in os.walk(path):
        for f in filenames:
            if f.endswith(('.h', '.hpp', '.cpp', '.c')):
                yield os.path.join(dirpath, f)

def check_library_edges(name, paths, allowed, what):
    for path in paths:
        for m in include_re.finditer(open(path, errors='replace').read()):
            target = prefix_of.get(m.group(1))
            if target is None or target == name or target in allowed:
                continue
            errors.append('%s: %s includes %s/%s of library %s, which %s does not depend on'
                          % (os.path.relpath(path, root), what, m.group(1), m.group(2), target, name))

for name, (folder, deps, parts) in libs.items():
    allowed = closure(name)
    roots = [folder] + [os.path.join(folder, p) for p in parts]
    own = [p for r in roots for sub in ('inc', 'src') for p in files_under(os.path.join(r, sub))]
    check_library_edges(name, own, allowed, 'library ' + name)
    tests = [p for r in roots for p in files_under(os.path.join(r, 'tests'))]
    test_allowed = allowed | {'qn_test_support'} | closure('qn_test_support')
    check_library_edges(name, tests, test_allowed, 'the tests of ' + name)

# cadcam folders.
cadcam = os.path.join(root, 'libraries', 'cadcam')
order, assigned = [], {}
for line in open(os.path.join(root, 'scripts', 'layers.txt')):
    line = line.split('#', 1)[0].split()
    if not line:
        continue
    if line[0] == 'order':
        order = line[1:]
    elif len(line) == 2:
        assigned[line[0]] = line[1]
    else:
        errors.append('scripts/layers.txt: cannot read "%s"' % ' '.join(line))
rank = {f: i for i, f in enumerate(order)}

source_folder = {}
src = os.path.join(cadcam, 'src')
for path in files_under(src):
    rel = os.path.relpath(path, src)
    if os.sep in rel:
        folder = rel.split(os.sep, 1)[0]
        if folder not in rank:
            errors.append('libraries/cadcam/src/%s: folder %s is not in the order of scripts/layers.txt' % (rel, folder))
        source_folder[os.path.splitext(os.path.basename(rel))[0]] = folder

header_folder = {}
inc = os.path.join(cadcam, 'inc', 'cadcam')
for h in sorted(os.listdir(inc)):
    key = 'cadcam/' + h
    base = os.path.splitext(h)[0]
    if base in source_folder:
        header_folder[key] = source_folder[base]
        if key in assigned:
            errors.append('scripts/layers.txt: %s has a source in %s; drop its line' % (key, source_folder[base]))
    elif key in assigned:
        header_folder[key] = assigned[key]
    else:
        errors.append('scripts/layers.txt: header %s has no source and no folder' % key)
for key in assigned:
    if not os.path.exists(os.path.join(cadcam, 'inc', key)):
        errors.append('scripts/layers.txt: %s does not exist' % key)

def cadcam_includes(path):
    for m in include_re.finditer(open(path, errors='replace').read()):
        if m.group(1) == 'cadcam':
            yield 'cadcam/' + m.group(2)

def check_folder(path, folder):
    for target in cadcam_includes(path):
        tf = header_folder.get(target)
        if tf is not None and folder in rank and tf in rank and rank[tf] > rank[folder]:
            errors.append('%s (folder %s) includes %s of folder %s, which lies above it'
                          % (os.path.relpath(path, root), folder, target, tf))

for path in files_under(src):
    rel = os.path.relpath(path, src)
    if os.sep in rel:
        check_folder(path, rel.split(os.sep, 1)[0])
for h in os.listdir(inc):
    if 'cadcam/' + h in header_folder:
        check_folder(os.path.join(inc, h), header_folder['cadcam/' + h])

for e in errors:
    print('check-layers: ' + e)
if errors:
    sys.exit(1)
print('check-layers: %d libraries, %d cadcam headers: ok' % (len(libs), len(header_folder)))
PY
