#!/usr/bin/env python3
"""Writes kavlogl's command table from the Khronos registry (gl.xml) and the GLU header.

    kglgen.py --registry gl.xml [--glu glu.h] --out DIR [--chunks N] [--manual page.n]

Writes into DIR: kglWrappers_<i>.cpp (one wrapper per command), kglTable.cpp (the command
table, the entry-point slots and the enumerants), kglCommands.txt (one script signature per
line, a Tcl list), kglCommands.n (the command list of the manual page) and, given --manual,
kavlogl.n (the page with the list in place). Only the standard library is
used, so a fresh machine's python3 runs it.

How a parameter maps is decided from its type and its len attribute alone (see classify()).
"""
import argparse
import os
import re
import sys
import xml.etree.ElementTree as ET

FIRST_VERSION = (1, 0)
LAST_VERSION = (4, 6)
# Entry points up to this version are linked from libGL; later ones are resolved per context.
LINKED_VERSION = (1, 1)

# Scalar GL types: C++ converter expression template and the result setter.
INT_TYPES = {
    'GLbyte': 'signed char', 'GLubyte': 'unsigned char', 'GLboolean': 'unsigned char',
    'GLshort': 'short', 'GLushort': 'unsigned short', 'GLhalf': 'unsigned short',
    'GLint': 'int', 'GLsizei': 'int', 'GLfixed': 'int', 'GLclampx': 'int', 'GLuint': 'unsigned int',
    'GLintptr': 'long', 'GLsizeiptr': 'long', 'GLint64': 'long',
}
FLOAT_TYPES = {'GLfloat': 'float', 'GLclampf': 'float', 'GLdouble': 'double', 'GLclampd': 'double'}
# Element types whose arrays have typed vectors: the underlying C type names the handle tag.
VECTOR_ELEMENTS = {
    'GLbyte': 'signed char', 'GLubyte': 'unsigned char', 'GLboolean': 'unsigned char',
    'GLshort': 'short', 'GLushort': 'unsigned short', 'GLhalf': 'unsigned short',
    'GLint': 'int', 'GLsizei': 'int', 'GLfixed': 'int', 'GLclampx': 'int',
    'GLuint': 'unsigned int', 'GLenum': 'unsigned int', 'GLbitfield': 'unsigned int',
    'GLfloat': 'float', 'GLclampf': 'float', 'GLdouble': 'double', 'GLclampd': 'double',
}
# Numeric element types without a typed vector: a handle of any tag stands for their arrays.
WIDE_ELEMENTS = {'GLint64', 'GLuint64', 'GLintptr', 'GLsizeiptr'}
# Opaque handle types: (C++ pointee for the type slot, whether null is a valid value).
OPAQUE = {'GLsync': ('__GLsync', True), 'GLUquadric*': ('GLUquadric', False)}
CALLBACKS = {'GLDEBUGPROC'}

# GLU as the viewer and the demos use it. The header carries no len attributes, so the sizes of
# its array parameters are given here as the registry would give them; gluPickMatrix reads its
# viewport, so it is an input although the header omits the const.
GLU_COMMANDS = {
    'gluPerspective': {}, 'gluLookAt': {}, 'gluOrtho2D': {},
    'gluPickMatrix': {'viewport': ('const', '4')},
    'gluProject': {'model': ('', '16'), 'proj': ('', '16'), 'view': ('', '4'),
                   'winX': ('', '1'), 'winY': ('', '1'), 'winZ': ('', '1')},
    'gluUnProject': {'model': ('', '16'), 'proj': ('', '16'), 'view': ('', '4'),
                     'objX': ('', '1'), 'objY': ('', '1'), 'objZ': ('', '1')},
    'gluErrorString': {}, 'gluBuild2DMipmaps': {}, 'gluScaleImage': {},
    'gluNewQuadric': {}, 'gluDeleteQuadric': {}, 'gluQuadricDrawStyle': {},
    'gluQuadricNormals': {}, 'gluQuadricTexture': {}, 'gluSphere': {}, 'gluCylinder': {},
    'gluDisk': {}, 'gluPartialDisk': {},
}
# GLU functions that only compute or keep state of their own need no current context.
GLU_CONTEXT_FREE = {'gluErrorString', 'gluNewQuadric', 'gluDeleteQuadric', 'gluQuadricDrawStyle',
                    'gluQuadricNormals', 'gluQuadricTexture', 'gluProject', 'gluUnProject'}


class GenError(Exception):
    pass


def normal_type(text):
    """One spelling per C type: "const GLchar *const *", "GLdouble *", "void **"."""
    out = ''
    for tok in re.findall(r'\w+|\*', text.replace('GLvoid', 'void')):
        if tok == '*':
            out += ' *' if out and out[-1] != '*' else '*'
        else:
            out += tok if not out or out[-1] == '*' else ' ' + tok
    return out


class Param:
    def __init__(self, name, ctype, base, length):
        self.name = name
        self.ctype = normal_type(ctype)
        self.base = base          # the ptype (GLfloat, void, ...)
        self.len = length         # the len attribute or None
        self.stars = self.ctype.count('*')
        self.const = self.ctype.startswith('const ')
        self.kind = None          # set by classify()
        self.derived = None       # C expression when the parameter is computed, not given
        self.script = True        # whether a script argument stands for it
        self.elem = None
        self.need = None          # C expression of the list length a list input needs
        self.written = None       # the header's type where it omits a const the function keeps
        self.pad = None           # C expression of the elements a list input is padded to


class Command:
    def __init__(self, name, ret, retbase, params, version, library):
        self.name = name
        self.ret = normal_type(ret)
        self.retbase = retbase
        self.params = params
        self.version = version
        self.library = library    # 'gl' or 'glu'
        self.textout = None       # (buffer, size, length) params of a text result
        self.needs_context = True


def c_type_text(elem, name):
    text = ''.join(elem.itertext())
    idx = text.rfind(name)
    if idx < 0:
        raise GenError('cannot find the name %s in "%s"' % (name, text))
    return text[:idx].strip()


def parse_version(s):
    m = re.fullmatch(r'(\d+)\.(\d+)', s or '')
    if not m:
        raise GenError('bad feature number "%s"' % s)
    return (int(m.group(1)), int(m.group(2)))


def read_registry(path):
    try:
        root = ET.parse(path).getroot()
    except (ET.ParseError, OSError) as e:
        raise GenError('%s: %s' % (path, e))
    values = {}
    for block in root.findall('enums'):
        for e in block.findall('enum'):
            if e.get('api') not in (None, 'gl'):
                continue
            name, v = e.get('name'), e.get('value')
            try:
                value = int(v, 0)
            except (TypeError, ValueError):
                raise GenError('enumerant %s has the value "%s", not a number' % (name, v))
            values[name] = value
    protos = {}
    cmds = root.find('commands')
    for c in (cmds if cmds is not None else []):
        proto = c.find('proto')
        name = proto.find('name').text
        ptype = proto.find('ptype')
        ret = c_type_text(proto, name)
        params = []
        for p in c.findall('param'):
            pname = p.find('name').text
            pt = p.find('ptype')
            params.append(Param(pname, c_type_text(p, pname), pt.text if pt is not None else 'void',
                                p.get('len')))
        protos[name] = (ret, ptype.text if ptype is not None else 'void', params)
    commands, enums = [], {}
    seen = set()
    for f in root.findall('feature'):
        if f.get('api') != 'gl':
            continue
        version = parse_version(f.get('number'))
        if not (FIRST_VERSION <= version <= LAST_VERSION):
            continue
        # The compatibility profile removes nothing, so every require counts and no remove does.
        for req in f.findall('require'):
            for item in req:
                name = item.get('name')
                if item.tag == 'command' and name not in seen:
                    if name not in protos:
                        raise GenError('feature %s requires the command %s, which the registry does not define'
                                       % (f.get('name'), name))
                    seen.add(name)
                    ret, rb, params = protos[name]
                    commands.append(Command(name, ret, rb, params, version, 'gl'))
                elif item.tag == 'enum' and name not in enums:
                    if name not in values:
                        raise GenError('feature %s requires the enumerant %s, which the registry does not define'
                                       % (f.get('name'), name))
                    enums[name] = values[name]
    mark_core_removed(root, commands)
    return commands, enums


def mark_core_removed(root, commands):
    """Marks the commands that a <remove profile="core"> block of a GL feature names: a core
    context has none of them (glBegin, glMatrixMode, glNewList ...)."""
    removed = set()
    for f in root.findall('feature'):
        if f.get('api') != 'gl':
            continue
        for rem in f.findall('remove'):
            if rem.get('profile') == 'core':
                removed.update(item.get('name') for item in rem if item.tag == 'command')
    for c in commands:
        c.core_removed = c.name in removed


def profile_check(cmd):
    """The line that refuses a command the core profile removed while a core context is
    current, before the call reaches the GL."""
    if not getattr(cmd, 'core_removed', False):
        return []
    return ['    if (!kgl::compatible(ip, name)) return TCL_ERROR;']


GLU_PROTO = re.compile(r'GLAPI\s+(.*?)\s*GLAPIENTRY\s+(glu\w+)\s*\(([^)]*)\)\s*;', re.S)
GLU_DEFINE = re.compile(r'^#define\s+(GLU_\w+)\s+(\S+)', re.M)


def read_glu(path):
    try:
        with open(path, encoding='latin-1') as fh:
            text = fh.read()
    except OSError as e:
        raise GenError('%s: %s' % (path, e))
    found = {}
    for ret, name, args in GLU_PROTO.findall(text):
        if name not in GLU_COMMANDS:
            continue
        notes = GLU_COMMANDS[name]
        params = []
        args = ' '.join(args.split())
        if args and args != 'void':
            for a in args.split(','):
                a = a.strip()
                m = re.fullmatch(r'(.*?[\s*])(\w+)', a)
                if not m:
                    raise GenError('cannot read the parameter "%s" of %s' % (a, name))
                ctype, pname = m.group(1).strip(), m.group(2)
                const, length = notes.get(pname, ('', None))
                written = None
                if const and not ctype.startswith('const'):
                    written = normal_type(ctype)
                    ctype = 'const ' + ctype
                base = re.sub(r'\bconst\b|\*', '', normal_type(ctype)).strip()
                if base == 'GLUquadric':
                    base = 'GLUquadric*'
                    ctype = 'GLUquadric *'
                p = Param(pname, ctype, base, length)
                p.written = written
                params.append(p)
        ret = normal_type(ret)
        rbase = re.sub(r'\bconst\b|\*', '', ret).strip()
        if rbase == 'GLUquadric':
            rbase = 'GLUquadric*'
        c = Command(name, ret.replace('GLUquadric*', 'GLUquadric *'), rbase, params, (1, 0), 'glu')
        c.needs_context = name not in GLU_CONTEXT_FREE
        found[name] = c
    missing = [n for n in GLU_COMMANDS if n not in found]
    if missing:
        raise GenError('%s lacks %s' % (path, ', '.join(missing)))
    enums = {}
    for name, v in GLU_DEFINE.findall(text):
        if re.match(r'GLU_(VERSION|EXT)_', name):
            continue
        try:
            enums[name] = int(v, 0)
        except ValueError:
            continue  # a floating-point limit or an alias
    return [found[n] for n in GLU_COMMANDS], enums


def scalar_param(p):
    return p.stars == 0 and (p.base in INT_TYPES or p.base in FLOAT_TYPES or p.base in ('GLenum', 'GLbitfield', 'GLuint64'))


def classify(cmd):
    """Decides how each parameter meets the script; the rules read only types and len."""
    byname = {p.name: p for p in cmd.params}

    def count_param(expr):
        m = re.fullmatch(r'(?:COMPSIZE\()?(\w+)\)?', expr or '')
        if m and m.group(1) in byname:
            q = byname[m.group(1)]
            if q.stars == 0 and q.base in ('GLsizei', 'GLint', 'GLuint'):
                return q
        return None

    for p in cmd.params:
        if p.stars == 0:
            if p.base in CALLBACKS:
                p.kind = 'callback'
            elif p.base in OPAQUE:
                p.kind = 'opaque'
            elif p.base == 'GLenum':
                p.kind = 'enum'
            elif p.base == 'GLbitfield':
                p.kind = 'bitfield'
            elif p.base == 'GLuint64':
                p.kind = 'u64'
            elif p.base in INT_TYPES or p.base in FLOAT_TYPES:
                p.kind = 'number'
            else:
                raise GenError('%s: no rule for the parameter %s of type %s' % (cmd.name, p.name, p.ctype))
            continue
        if p.base in OPAQUE and p.stars == 1 and not p.const:
            p.kind = 'opaque'
            continue
        if p.base == 'GLchar' and p.stars == 2 and p.ctype == 'const GLchar *const *':
            p.kind = 'strlist'
            q = count_param(p.len)
            if q is None:
                raise GenError('%s: the string list %s has no count parameter' % (cmd.name, p.name))
            q.script, q.derived = False, '%s.n' % var(p)
            for r in cmd.params:
                if r.name == 'length' and r.ctype == 'const GLint *' and r.len == q.name:
                    r.script, r.derived, r.kind = False, '%s.len' % var(p), 'derived'
            continue
        if p.base == 'GLchar' and p.stars == 1 and p.const:
            p.kind = 'string'
            m = re.fullmatch(r'COMPSIZE\(\w+,(\w+)\)|(\w+)', p.len or '')
            lname = m and (m.group(1) or m.group(2))
            if lname in byname and byname[lname].stars == 0 and byname[lname].base == 'GLsizei':
                q = byname[lname]
                q.script, q.derived = False, '%s_len' % var(p)
            continue
        if p.base == 'GLchar' and p.stars == 1:
            size = byname.get(p.len or '')
            lengths = [q for q in cmd.params if q.ctype == 'GLsizei *' and q.len == '1']
            if len(lengths) > 1:
                # beside other single answers (a variable's size), the text's own length
                lengths = [q for q in lengths if q.name == 'length']
            if (size is not None and size.stars == 0 and size.base == 'GLsizei' and len(lengths) == 1
                    and cmd.ret == 'void' and cmd.textout is None):
                p.kind = 'textout'
                cmd.textout = (p, size, lengths[0])
                for q in (p, size, lengths[0]):
                    q.script = False
                p.derived, size.derived, lengths[0].derived = 'text.buf', 'text.size', '&text.length'
                lengths[0].kind = 'derived'
            else:
                p.kind = 'anyhandle'
            continue
        if p.kind == 'derived':
            continue
        if p.base == 'void':
            if p.stars == 1:
                p.kind = 'voidptr'
            elif p.const:
                p.kind = 'ptrlist'
            else:
                p.kind = 'anyhandle'
        elif p.stars == 1 and (p.base in VECTOR_ELEMENTS or p.base in WIDE_ELEMENTS):
            p.elem = p.base
            p.kind = 'listin' if p.const else ('vector' if p.base in VECTOR_ELEMENTS else 'anyhandle')
        else:
            raise GenError('%s: no rule for the parameter %s of type %s' % (cmd.name, p.name, p.ctype))
        if p.kind in ('listin', 'ptrlist'):
            p.need = need_expr(p.len, byname)
            if p.kind == 'listin' and p.need is None:
                p.pad = pad_expr(p.len, cmd, byname)
    # A parameter a later rule derived may have been classified earlier as a script argument.
    for p in cmd.params:
        if not p.script and p.kind not in ('textout', 'derived'):
            p.kind = 'derived'
    r = cmd.ret
    if r == 'void':
        cmd.retkind = 'void'
    elif r in ('GLenum', 'GLuint', 'GLbitfield'):
        cmd.retkind = 'unsigned'
    elif r in ('GLint', 'GLboolean'):
        cmd.retkind = 'int'
    elif r == 'const GLubyte *':
        cmd.retkind = 'text'
    elif r == 'void *':
        cmd.retkind = 'pointer'
    elif cmd.retbase in OPAQUE:
        cmd.retkind = 'opaque'
    else:
        raise GenError('%s: no rule for the result type %s' % (cmd.name, r))


def need_expr(length, byname):
    """The C expression of the list length a const array needs, or None when the registry leaves
    it to the other arguments' values (COMPSIZE) or does not give it."""
    if not length:
        return None
    if re.fullmatch(r'\d+', length):
        return length
    m = re.fullmatch(r'(\w+)(?:\*(\d+))?', length)
    if m and m.group(1) in byname:
        q = byname[m.group(1)]
        if q.stars == 0 and q.base in INT_TYPES and q.script:
            e = '(long)%s' % var(q)
            return e + (' * %s' % m.group(2) if m.group(2) else '')
    return None


def pad_expr(length, cmd, byname):
    """Where the registry leaves an array's length to other arguments' values, a C expression of
    an element count the call cannot read past; None when sixteen elements always suffice (the
    length follows from enumerant arguments, as the four values of a light position do)."""
    def ints(names):
        return [byname[a] for a in names if a in byname and byname[a].stars == 0
                and byname[a].base in INT_TYPES and byname[a].script]
    m = re.fullmatch(r'COMPSIZE\((.*)\)', length or '')
    if m:
        args = [a for a in m.group(1).split(',') if a]
        if not args:
            # a fixed size the GL knows, at most the 128 bytes of a stipple
            return '256'
        counts = ints(args)
        if not counts:
            return None
        return 'kgl::productBound({%s})' % ', '.join('(long)%s' % var(q) for q in counts)
    if length is None:
        counts = ints([p.name for p in cmd.params])
        if not counts:
            return None
        return 'kgl::largestBound({%s})' % ', '.join('(long)%s' % var(q) for q in counts)
    return None


def var(p):
    return 'a_' + p.name


def script_type(p):
    return {'strlist': 'list of strings', 'string': 'string'}.get(p.kind, p.ctype)


def decl_of(cmd):
    return ', '.join('%s:%s' % (p.name, script_type(p)) for p in cmd.params if p.script)


def holder(p):
    """Declaration of the C++ variable that holds a converted argument."""
    k, v = p.kind, var(p)
    if k == 'number':
        return '%s %s;' % (p.base, v)
    if k in ('enum', 'bitfield'):
        return '%s %s;' % (p.base, v)
    if k == 'u64':
        return 'GLuint64 %s;' % v
    if k == 'callback':
        return '%s %s = nullptr;' % (p.base, v)
    if k == 'opaque':
        return '%s *%s;' % (OPAQUE[p.base][0], v)
    if k == 'listin':
        if p.base in WIDE_ELEMENTS:
            return 'kgl::ListIn<%s, kgl::WideElement<%s>> %s;' % (p.base, p.base, v)
        if p.base == 'GLenum':
            return 'kgl::ListIn<GLenum, kgl::EnumElement> %s;' % v
        return 'kgl::ListIn<%s, kgl::NumberElement<%s, %s>> %s;' % (p.base, p.base, VECTOR_ELEMENTS[p.base], v)
    if k == 'vector':
        return '%s *%s;' % (p.base, v)
    if k in ('anyhandle', 'voidptr'):
        return 'void *%s;' % v
    if k == 'ptrlist':
        return 'kgl::PointerList %s;' % v
    if k == 'string':
        return 'const char *%s; int %s_len;' % (v, v)
    if k == 'strlist':
        return 'kgl::StringList %s;' % v
    raise GenError('no holder for %s' % k)


def conversion(p, i):
    o, v = 'objv[%d]' % (i + 1), var(p)
    k = p.kind
    if k == 'number':
        return 'kgl::getNumber<%s>(ip, %s, %s)' % (p.base, o, v)
    if k == 'enum':
        return 'kgl::getEnum(%s, %s)' % (o, v)
    if k == 'bitfield':
        return 'kgl::getBitfield(%s, %s)' % (o, v)
    if k == 'u64':
        return 'kgl::getU64(%s, %s)' % (o, v)
    if k == 'callback':
        return 'kgl::getNullCallback(%s)' % o
    if k == 'opaque':
        return 'kgl::getOpaque(ip, %s, %s, %s)' % (o, v, 'true' if OPAQUE[p.base][1] else 'false')
    if k == 'listin':
        return '%s.get(ip, %s)' % (v, o)
    if k == 'vector':
        return 'kgl::getVector(ip, %s, %s)' % (o, v)
    if k == 'anyhandle':
        return 'kgl::getAnyHandle(ip, %s, %s)' % (o, v)
    if k == 'voidptr':
        return 'kgl::getVoidPointer(ip, %s, %s)' % (o, v)
    if k == 'ptrlist':
        return '%s.get(ip, %s)' % (v, o)
    if k == 'strlist':
        return '%s.get(%s)' % (v, o)
    raise GenError('no conversion for %s' % k)


def call_arg(p):
    if p.derived:
        return p.derived
    v = var(p)
    if p.kind in ('listin', 'ptrlist', 'strlist'):
        return 'const_cast<%s>(%s.p)' % (p.written, v) if p.written else '%s.p' % v
    if p.kind in ('anyhandle', 'voidptr') and p.ctype not in ('void *', 'const void *'):
        return 'static_cast<%s>(%s)' % (p.ctype, v)
    return v


# Commands whose GLDEBUGPROC takes a command prefix that the runtime calls with each message.
DEBUG_CALLBACK_COMMANDS = {'glDebugMessageCallback', 'glDebugMessageCallbackARB', 'glDebugMessageCallbackKHR'}


def debug_callback_wrapper(cmd, slot):
    """glDebugMessageCallback prefix userParam: the runtime binds the prefix to the current context
    and hands the GL its own callback."""
    name = cmd.name
    decl = 'callback:command prefix, userParam:const void *'
    return '\n'.join([
        '// %s callback userParam' % name,
        'int w_%s(ClientData, Tcl_Interp *ip, int objc, Tcl_Obj *const objv[]) {' % name,
        '    static const char name[] = "%s", decl[] = "%s";' % (name, decl),
        '    if (objc != 3) return kb::countError(ip, objc - 1, 2, name, decl);',
        '    void *a_userParam;',
        '    KGL_ARG(0, kgl::getCommandPrefix(objv[1]));',
        '    KGL_ARG(1, kgl::getVoidPointer(ip, objv[2], a_userParam));',
        '    void *fn = kgl::entry(ip, %d);' % slot,
        '    if (!fn) return TCL_ERROR;',
        '    return kgl::setDebugCallback(ip, fn, objv[1]);',
        '}'])


def debug_delivery(cmd):
    """The line that hands the script the debug messages the call raised, before it returns."""
    return ['    KGL_DELIVER_DEBUG(ip);']


def wrapper(cmd, slot):
    name = cmd.name
    if name in DEBUG_CALLBACK_COMMANDS and cmd.library == 'gl' and slot >= 0:
        return debug_callback_wrapper(cmd, slot)
    sargs = [p for p in cmd.params if p.script]
    n = len(sargs)
    out = []
    out.append('// %s %s' % (name, ' '.join(p.name for p in sargs)))
    out.append('int w_%s(ClientData, Tcl_Interp *ip, int objc, Tcl_Obj *const objv[]) {' % name)
    out.append('    static const char name[] = "%s", decl[] = "%s";' % (name, decl_of(cmd)))
    out.append('    if (objc != %d) return kb::countError(ip, objc - 1, %d, name, decl);' % (n + 1, n))
    if n == 0:
        out.append('    (void)objv;')
    for p in sargs:
        out.append('    ' + holder(p))
    for i, p in enumerate(sargs):
        if p.kind == 'string':
            out.append('    %s = Tcl_GetStringFromObj(objv[%d], &%s_len);' % (var(p), i + 1, var(p)))
        else:
            out.append('    KGL_ARG(%d, %s);' % (i, conversion(p, i)))
    for i, p in enumerate(sargs):
        if p.need:
            out.append('    KGL_NEED(%d, %s, %s);' % (i, var(p), p.need))
        elif p.pad:
            out.append('    KGL_PAD(%d, %s, %s);' % (i, var(p), p.pad))
    if cmd.textout:
        out.append('    kgl::TextOut text;')
    out += profile_check(cmd)
    args = ', '.join(call_arg(p) for p in cmd.params)
    if cmd.library == 'glu' or cmd.version > LINKED_VERSION:
        ptypes = ', '.join((p.written or p.ctype) for p in cmd.params)
        out.append('    using F = %s (KGL_APIENTRY *)(%s);' % (cmd.ret, ptypes))
        if cmd.library == 'glu':
            if cmd.needs_context:
                out.append('    if (!kgl::current(ip, name)) return TCL_ERROR;')
            out.append('    F fn = reinterpret_cast<F>(kgl::gluEntry(ip, %d));' % slot)
        else:
            out.append('    F fn = reinterpret_cast<F>(kgl::entry(ip, %d));' % slot)
        out.append('    if (!fn) return TCL_ERROR;')
        callee = 'fn'
    else:
        # the profile check asks for a current context too
        if cmd.needs_context and not profile_check(cmd):
            out.append('    if (!kgl::current(ip, name)) return TCL_ERROR;')
        callee = name
    call = '%s(%s)' % (callee, args)
    rk = cmd.retkind
    if cmd.textout:
        out.append('    do {')
        out.append('        %s;' % call)
        out.append('    } while (text.grow());')
        out.append('    text.setResult(ip);')
    elif rk == 'void':
        out.append('    %s;' % call)
        out.append('    kgl::voidResult(ip);')
    elif rk == 'unsigned':
        out.append('    kb::ToResult<unsigned int>::set(ip, %s);' % call)
    elif rk == 'int':
        out.append('    kb::ToResult<int>::set(ip, int(%s));' % call)
    elif rk == 'text':
        out.append('    kgl::textResult(ip, reinterpret_cast<const char *>(%s));' % call)
    elif rk == 'pointer':
        out.append('    Tcl_SetObjResult(ip, kb::newPointerResult(ip, %s, kb::typeSlot<void>));' % call)
    elif rk == 'opaque':
        pointee = OPAQUE[cmd.retbase][0]
        out.append('    Tcl_SetObjResult(ip, kb::newPointerResult(ip, %s, kb::typeSlot<%s>));' % (call, pointee))
    out += debug_delivery(cmd)
    out.append('    return TCL_OK;')
    out.append('}')
    return '\n'.join(out)


def tcl_word(s):
    return '{%s}' % s if (not s or re.search(r'[\s;$\[\]"]', s)) else s


def result_kind(cmd):
    if cmd.textout:
        return 'string'
    return {'void': '', 'unsigned': cmd.ret, 'int': cmd.ret, 'text': 'string', 'pointer': 'handle',
            'opaque': 'handle'}[cmd.retkind]


def signature(cmd):
    """One Tcl list: name, {argument type} pairs, result, version, how the entry point is found."""
    args = ' '.join('{%s %s}' % (p.name, tcl_word(script_type(p))) for p in cmd.params if p.script)
    if cmd.library == 'glu':
        where, version = 'glu', 'GLU'
    else:
        where = 'resolved' if cmd.version > LINKED_VERSION else 'linked'
        version = '%d.%d' % cmd.version
    return '%s {%s} %s %s %s' % (cmd.name, args, tcl_word(result_kind(cmd)), version, where)


def manual(commands):
    out = []
    for c in sorted(commands, key=lambda c: c.name):
        sargs = [p for p in c.params if p.script]
        words = ' '.join('\\fI%s\\fR' % p.name for p in sargs)
        out.append('.TP')
        out.append('\\fB%s\\fR %s' % (c.name, words))
        kinds = ', '.join('%s %s' % (p.name, script_type(p)) for p in sargs) or 'no arguments'
        when = 'OpenGL %d.%d' % c.version if c.library == 'gl' else 'GLU'
        res = result_kind(c)
        out.append('%s; %s%s.' % (kinds, when, '; result ' + res if res else ''))
    return '\n'.join(out) + '\n'


def c_string_ok(s):
    return re.fullmatch(r'[A-Za-z0-9_]+', s) is not None


MANUAL_MARK = '.\\" The generator puts the command list here.'


def generate(commands, enums, outdir, chunks, page=None):
    slots, glu = [], []
    for c in commands:
        classify(c)
        if not c_string_ok(c.name):
            raise GenError('bad command name %r' % c.name)
        if c.library == 'glu':
            c.slot = len(glu)
            glu.append(c)
        elif c.version > LINKED_VERSION:
            c.slot = len(slots)
            slots.append(c)
        else:
            c.slot = -1
    os.makedirs(outdir, exist_ok=True)
    head = ('// Generated by gl/kglgen.py from the Khronos registry; do not edit.\n'
            '#include "kglRuntime.h"\n\nnamespace kglw {\n\n')
    per = (len(commands) + chunks - 1) // chunks if commands else 1
    for k in range(chunks):
        part = commands[k * per:(k + 1) * per]
        body = '\n\n'.join(wrapper(c, c.slot) for c in part)
        write(os.path.join(outdir, 'kglWrappers_%d.cpp' % k), head + body + '\n\n}  // namespace kglw\n')
    t = ['// Generated by gl/kglgen.py from the Khronos registry; do not edit.',
         '#include "kglRuntime.h"', '', 'namespace kglw {']
    t += ['int w_%s(ClientData, Tcl_Interp *, int, Tcl_Obj *const[]);' % c.name for c in commands]
    t += ['}  // namespace kglw', '', 'namespace kgl {', '',
          '// Every command: ' + ', '.join(c.name for c in commands[:3]) + ' ... in registry order.',
          'const kb::Command commands[] = {']
    t += ['    {"%s", &kglw::w_%s, nullptr},' % (c.name, c.name) for c in commands]
    t += ['    {nullptr, nullptr, nullptr},', '};', '']
    t += ['const Slot slots[] = {']
    t += ['    {"%s", %d},' % (c.name, c.version[0] * 10 + c.version[1]) for c in slots]
    t += ['    {nullptr, 0},', '};', 'const int slotCount = %d;' % len(slots), '']
    t += ['// GLU is loaded when one of its commands is first called.',
          'const char *const gluNames[] = {']
    t += ['    "%s",' % c.name for c in glu]
    t += ['    nullptr,', '};', 'void *gluEntries[%d];' % (len(glu) + 1), '']
    t += ['// Sorted by name in byte order for the binary search of enumerant names.',
          'const Enumerant enumerants[] = {']
    for name in sorted(enums, key=lambda s: s.encode()):
        if not c_string_ok(name):
            raise GenError('bad enumerant name %r' % name)
        v = enums[name]
        if v < 0:
            t.append('    {"%s", %dULL, true},' % (name, v & 0xFFFFFFFFFFFFFFFF))
        elif v > 0xFFFFFFFFFFFFFFFF:
            raise GenError('enumerant %s does not fit 64 bits' % name)
        else:
            t.append('    {"%s", %dULL, false},' % (name, v))
    t += ['};', 'const int enumerantCount = %d;' % len(enums), '', '}  // namespace kgl', '']
    write(os.path.join(outdir, 'kglTable.cpp'), '\n'.join(t))
    write(os.path.join(outdir, 'kglCommands.txt'), ''.join(signature(c) + '\n' for c in commands))
    listing = manual(commands)
    write(os.path.join(outdir, 'kglCommands.n'), listing)
    if page is not None:
        write(os.path.join(outdir, 'kavlogl.n'), page.replace(MANUAL_MARK + '\n', listing))
    return len(commands), len(enums)


def write(path, text):
    # Unchanged files keep their time stamps, so a rerun recompiles nothing.
    try:
        with open(path) as fh:
            if fh.read() == text:
                return
    except OSError:
        pass
    with open(path, 'w') as fh:
        fh.write(text)


def main(argv):
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument('--registry', required=True)
    ap.add_argument('--glu')
    ap.add_argument('--out', required=True)
    ap.add_argument('--chunks', type=int, default=6)
    ap.add_argument('--manual', help='the hand-written page; its marker line gets the command list')
    a = ap.parse_args(argv)
    try:
        page = None
        if a.manual:
            try:
                with open(a.manual) as fh:
                    page = fh.read()
            except OSError as e:
                raise GenError('%s: %s' % (a.manual, e))
            if MANUAL_MARK + '\n' not in page:
                raise GenError('%s lacks the line %s' % (a.manual, MANUAL_MARK))
        commands, enums = read_registry(a.registry)
        if a.glu:
            glu, glu_enums = read_glu(a.glu)
            commands += glu
            for k, v in glu_enums.items():
                enums.setdefault(k, v)
        n, e = generate(commands, enums, a.out, max(1, a.chunks), page)
    except GenError as e:
        sys.stderr.write('kglgen: %s\n' % e)
        return 1
    print('kglgen: %d commands, %d enumerants' % (n, e))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
