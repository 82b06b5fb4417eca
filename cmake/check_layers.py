#!/usr/bin/env python3
"""The layer check: keeps the tree's dependency rules true by the build.

cmake/layers.map says which libraries (and outside packages) each library may
use. Configure writes a manifest of every library (folder, private include
folder, declared dependencies, sources) and runs

    check_layers.py includes <manifest> <layers.map> <root>

which fails when
  - a library has no row in the map, or a row names a library that is not
    a row itself;
  - a library declares a dependency that its row (followed through the rows
    of what it may use) does not allow, or that a "forbid" rule refuses;
  - a source or header of a library includes a header of a library it does
    not depend on (through its declared dependencies), or a private header
    (one beside another library's sources) of any library but its own.

After the libraries are built,

    check_layers.py symbols <manifest> <layers.map> <root>

fails when a library's undefined symbols are not defined by the library
itself, by its declared dependencies (followed through theirs), by an outside
package it declares, or by the C and C++ runtimes every program links.

Every rejection names the file or symbol and the rule, one line each.
"""

import fnmatch
import os
import re
import subprocess
import sys

INCLUDE_RE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
HEADER_EXTS = ('.h', '.hpp', '.inl')
SOURCE_EXTS = ('.cpp', '.c', '.cc', '.cxx')
# Where public headers live, and how a header there maps to a source folder.
PUBLIC_ROOTS = (
    ('extern/quarn/include/quarn', 'extern/quarn/source/quarn'),
    ('extern/Corva/include', 'extern/Corva/src'),
    ('platform/include', 'platform'),
    ('src', 'src'),
)


class Map:
    def __init__(self, path):
        self.rows = {}       # library -> list of names it may use
        self.forbid = []     # (library pattern, [patterns it may never use])
        self.errors = []
        for number, raw in enumerate(open(path, encoding='utf-8'), 1):
            line = raw.split('#', 1)[0].strip()
            if not line:
                continue
            forbid = line.startswith('forbid ')
            if forbid:
                line = line[len('forbid '):]
            if ':' not in line:
                self.errors.append(f'{path}:{number}: expected "<library>: <uses>..."')
                continue
            name, uses = line.split(':', 1)
            name, uses = name.strip(), uses.split()
            if forbid:
                self.forbid.append((name, uses))
            elif name in self.rows:
                self.errors.append(f'{path}:{number}: {name} has two rows')
            else:
                self.rows[name] = uses

    def closure(self, names):
        return reachable(names, lambda name: self.rows.get(name, []))


def read_manifest(path):
    libs = {}
    for raw in open(path, encoding='utf-8'):
        parts = raw.rstrip('\n').split('\t')
        if len(parts) != 3:
            continue
        name, key, value = parts
        lib = libs.setdefault(name, {'dir': '', 'private': '', 'deps': [], 'sources': [], 'files': [], 'ext': []})
        if key in ('dir', 'private'):
            lib[key] = value
        elif value:
            lib[key].append(value)
    return libs


def reachable(start, edges):
    """Every name reachable from start through edges(name)."""
    seen, todo = set(), list(start)
    while todo:
        name = todo.pop()
        if name in seen:
            continue
        seen.add(name)
        todo.extend(edges(name))
    return seen


def dep_closure(name, libs):
    return reachable(libs[name]['deps'], lambda dep: libs[dep]['deps'] if dep in libs else [])


class Owners:
    """Which library a file of the tree belongs to."""

    def __init__(self, libs):
        self.by_dir = sorted(((lib['dir'], name) for name, lib in libs.items() if lib['dir']),
                             key=lambda item: -len(item[0]))

    def owner_of_dir(self, rel):
        for folder, name in self.by_dir:
            if rel == folder or rel.startswith(folder + '/'):
                return name
        return None

    def owner(self, rel):
        """(library, is_public) for a path relative to the root, or (None, False)."""
        for public, source in PUBLIC_ROOTS:
            if rel.startswith(public + '/') and public != 'src':
                area = os.path.dirname(rel[len(public) + 1:])
                owner = self.owner_of_dir(f'{source}/{area}' if area else source)
                if owner is None and area and public == 'extern/quarn/include/quarn':
                    # Engine areas beside quarn/ (the particle framework in
                    # source/particlesystem) publish under the same root.
                    owner = self.owner_of_dir(f'extern/quarn/source/{area}')
                return owner, True
        if rel.startswith('src/'):
            return self.owner_of_dir(os.path.dirname(rel)), True
        return self.owner_of_dir(os.path.dirname(rel)), False


def library_files(lib, root):
    """Sources and the headers beside them (nested libraries' folders excepted)."""
    files = [os.path.relpath(s, root) for s in lib['sources']]
    folder = os.path.join(root, lib['dir'])
    for dirpath, dirnames, filenames in os.walk(folder):
        rel_dir = os.path.relpath(dirpath, root)
        if dirpath != folder and 'CMakeLists.txt' in filenames:
            dirnames[:] = []
            continue
        files.extend(os.path.join(rel_dir, f) for f in filenames if f.endswith(HEADER_EXTS))
    return sorted(set(files))


def public_headers(root, owners):
    result = {}
    for public, _ in PUBLIC_ROOTS:
        if public == 'src':
            continue
        base = os.path.join(root, public)
        for dirpath, _, filenames in os.walk(base):
            for f in filenames:
                if f.endswith(HEADER_EXTS):
                    rel = os.path.relpath(os.path.join(dirpath, f), root)
                    result[rel] = owners.owner(rel)[0]
    return result


def resolve(include, including, private, root):
    candidates = [os.path.join(os.path.dirname(including), include)]
    if private:
        candidates.append(os.path.join(os.path.relpath(private, root), include))
    candidates.extend(os.path.join(public, include) for public in
                      ('extern/quarn/include', 'extern/Corva/include', 'platform/include', 'src'))
    for candidate in candidates:
        candidate = os.path.normpath(candidate)
        if os.path.isfile(os.path.join(root, candidate)):
            return candidate
    return None


def check_includes(libs, lmap, root):
    errors = list(lmap.errors)
    for name in sorted(libs):
        if name not in lmap.rows:
            errors.append(f'{name}: no row in cmake/layers.map (add the library and what it may use)')
    for name, uses in sorted(lmap.rows.items()):
        for use in uses:
            if '::' not in use and use not in lmap.rows:
                errors.append(f'cmake/layers.map: {name} may use {use}, which has no row')
    for name in sorted(libs):
        if name not in lmap.rows:
            continue
        allowed = lmap.closure(lmap.rows[name])
        for dep in libs[name]['deps']:
            if dep not in allowed:
                errors.append(f'{name}: declares {dep}, which the layer map does not let it use')
        used = dep_closure(name, libs) | allowed
        for pattern, refused in lmap.forbid:
            if not fnmatch.fnmatchcase(name, pattern):
                continue
            for dep in sorted(used):
                if any(fnmatch.fnmatchcase(dep, r) for r in refused):
                    errors.append(f'{name}: may not use {dep} (forbid {pattern})')

    owners = Owners(libs)
    files_of = {name: library_files(lib, root) for name, lib in libs.items()}
    for header, owner in public_headers(root, owners).items():
        if owner is None:
            errors.append(f'{header}: public header of an area that has no library')
        else:
            files_of.setdefault(owner, []).append(header)

    for name in sorted(files_of):
        if name not in libs:
            continue
        reachable = dep_closure(name, libs)
        private = libs[name]['private']
        for rel in sorted(set(files_of[name])):
            path = os.path.join(root, rel)
            try:
                lines = open(path, encoding='utf-8', errors='replace').read().splitlines()
            except OSError:
                continue
            for number, line in enumerate(lines, 1):
                match = INCLUDE_RE.match(line)
                if not match:
                    continue
                target = resolve(match.group(1), rel, private, root)
                if target is None:
                    continue
                owner, public = owners.owner(target)
                where = f'{rel}:{number}'
                if target.startswith(('tests/', 'bench/', 'tools/')):
                    errors.append(f'{where}: {name} includes the test or tool file {target}')
                elif owner is None or owner == name:
                    continue
                elif not public:
                    errors.append(f'{where}: {name} includes {target}, a private header of {owner}')
                elif owner not in reachable:
                    errors.append(f'{where}: {name} includes {target} of {owner}, which it does not depend on')
    return errors


def defined_symbols(files, dynamic=False):
    if not files:
        return set()
    flags = ['-D'] if dynamic else []
    out = subprocess.run(['nm', '-P', '--defined-only', *flags, *files], capture_output=True, text=True)
    symbols = set()
    for line in out.stdout.splitlines():
        parts = line.split()
        if len(parts) >= 2 and not line.endswith(':') and parts[1] not in ('U', 'w', 'v'):
            # Shared objects name versions ("memcpy@@GLIBC_2.14"); objects do not.
            symbols.add(parts[0].split('@', 1)[0])
    return symbols


def undefined_symbols(files):
    out = subprocess.run(['nm', '-P', '--undefined-only', *files], capture_output=True, text=True)
    symbols = set()
    for line in out.stdout.splitlines():
        parts = line.split()
        if len(parts) >= 2 and parts[1] == 'U':
            symbols.add(parts[0])
    return symbols


def runtime_files():
    files = []
    for lib in ('libstdc++.so', 'libm.so.6', 'libc.so.6', 'libgcc_s.so.1', 'libpthread.so.0', 'libdl.so.2'):
        path = subprocess.run(['g++', f'-print-file-name={lib}'], capture_output=True, text=True).stdout.strip()
        if os.path.isabs(path) and os.path.exists(path):
            files.append(os.path.realpath(path))
    return files


# Provided by every program, not by any library: the allocation hooks and
# the sanitizer and compiler runtimes.
PROGRAM_PROVIDED = re.compile(r'^(__asan|__ubsan|__sanitizer|__lsan|__sancov|__gcov|_GLOBAL_OFFSET_TABLE_|__dso_handle|__cxa_|_Unwind_|__gxx_personality|__stack_chk)')


def check_symbols(libs, root):
    errors = []
    own = {name: defined_symbols(lib['files']) for name, lib in libs.items() if lib['files']}
    hooks = set()
    for name, lib in libs.items():
        if lib['dir'] == 'src/Application/Memory':
            hooks = own.get(name, set())
    runtime = defined_symbols(runtime_files(), dynamic=True)
    ext_cache = {}
    for name in sorted(libs):
        lib = libs[name]
        if not lib['files']:
            continue
        closure = dep_closure(name, libs) | {name}
        provided = set(runtime) | hooks
        for dep in closure:
            provided |= own.get(dep, set())
            for ext in libs.get(dep, {}).get('ext', []):
                if ext not in ext_cache:
                    ext_cache[ext] = defined_symbols([ext], dynamic=ext.endswith('.so') or '.so.' in ext) \
                        if os.path.exists(ext) else set()
                provided |= ext_cache[ext]
        missing = sorted(s for s in undefined_symbols(lib['files']) - provided if not PROGRAM_PROVIDED.match(s))
        for symbol in missing[:20]:
            errors.append(f'{name}: uses {demangle(symbol)}, which no declared dependency defines')
        if len(missing) > 20:
            errors.append(f'{name}: and {len(missing) - 20} more undefined symbols')
    return errors


def demangle(symbol):
    out = subprocess.run(['c++filt', symbol], capture_output=True, text=True).stdout.strip()
    return out or symbol


def main(argv):
    if len(argv) != 5 or argv[1] not in ('includes', 'symbols'):
        print('usage: check_layers.py includes|symbols <manifest> <layers.map> <root>', file=sys.stderr)
        return 2
    mode, manifest, map_path, root = argv[1:]
    libs = read_manifest(manifest)
    lmap = Map(map_path)
    errors = check_includes(libs, lmap, root) if mode == 'includes' else check_symbols(libs, root)
    for error in errors:
        print(f'layer check: {error}', file=sys.stderr)
    if mode == 'symbols' and not errors:
        stamp = os.path.join(os.path.dirname(manifest), 'layer_symbols.stamp')
        open(stamp, 'w').close()
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
