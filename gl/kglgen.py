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



# ---- what keeps a script inside its blocks ----
#
# Where the registry gives no length, or one in the wrong units, the length as the GL reads it.
LEN_FIXES = {
    ('glViewportArrayv', 'v'): 'count*4',
    ('glScissorArrayv', 'v'): 'count*4',
    ('glDepthRangeArrayv', 'v'): 'count*2',
    # read at the draw, where the arrays are checked
    ('glEdgeFlagPointer', 'pointer'): '',
    ('glNamedFramebufferDrawBuffers', 'bufs'): 'n',
    ('glInvalidateNamedFramebufferData', 'attachments'): 'numAttachments',
    ('glInvalidateNamedFramebufferSubData', 'attachments'): 'numAttachments',
    ('glClearNamedFramebufferiv', 'value'): '4',
    ('glClearNamedFramebufferuiv', 'value'): '4',
    ('glClearNamedFramebufferfv', 'value'): '4',
    ('glVertexArrayVertexBuffers', 'buffers'): 'count',
    ('glVertexArrayVertexBuffers', 'offsets'): 'count',
    ('glVertexArrayVertexBuffers', 'strides'): 'count',
    ('glSpecializeShader', 'pConstantIndex'): 'numSpecializationConstants',
    ('glSpecializeShader', 'pConstantValue'): 'numSpecializationConstants',
    ('glGetnMapfv', 'v'): 'bufSize / 4',
    ('glGetnMapiv', 'v'): 'bufSize / 4',
    ('glGetnMapdv', 'v'): 'bufSize / 8',
    ('glGetnPixelMapfv', 'values'): 'bufSize / 4',
    ('glGetnPixelMapuiv', 'values'): 'bufSize / 4',
    ('glGetnPixelMapusv', 'values'): 'bufSize / 2',
    ('glNamedBufferData', 'data'): 'size',
    ('glNamedBufferSubData', 'data'): 'size',
    ('glGetNamedBufferSubData', 'data'): 'size',
    ('glClearNamedBufferData', 'data'): 'COMPSIZE(format,type)',
    ('glClearNamedBufferSubData', 'data'): 'COMPSIZE(format,type)',
    ('glTextureSubImage1D', 'pixels'): 'COMPSIZE(format,type,width)',
    ('glTextureSubImage2D', 'pixels'): 'COMPSIZE(format,type,width,height)',
    ('glTextureSubImage3D', 'pixels'): 'COMPSIZE(format,type,width,height,depth)',
    ('glCompressedTextureSubImage1D', 'data'): 'imageSize',
    ('glCompressedTextureSubImage2D', 'data'): 'imageSize',
    ('glCompressedTextureSubImage3D', 'data'): 'imageSize',
    ('glGetTextureImage', 'pixels'): 'bufSize',
    ('glGetCompressedTextureImage', 'pixels'): 'bufSize',
    ('glGetTextureSubImage', 'pixels'): 'bufSize',
    ('glGetCompressedTextureSubImage', 'pixels'): 'bufSize',
    ('glDrawElementsInstancedBaseInstance', 'indices'): 'COMPSIZE(count,type)',
    ('glDrawElementsInstancedBaseVertexBaseInstance', 'indices'): 'COMPSIZE(count,type)',
    ('glVertexAttribLPointer', 'pointer'): 'COMPSIZE(size,type,stride)',
    ('glDrawArraysIndirect', 'indirect'): '16',
    ('glDrawElementsIndirect', 'indirect'): '20',
    ('glMultiDrawArraysIndirectCount', 'indirect'): 'COMPSIZE(maxdrawcount,stride)',
    ('glMultiDrawElementsIndirectCount', 'indirect'): 'COMPSIZE(maxdrawcount,stride)',
    ('gluBuild2DMipmaps', 'data'): 'COMPSIZE(format,type,width,height)',
    ('gluScaleImage', 'dataIn'): 'COMPSIZE(format,typeIn,wIn,hIn)',
    ('gluScaleImage', 'dataOut'): 'COMPSIZE(format,typeOut,wOut,hOut)',
}
# The direct-state queries and parameters whose length the registry omits: by their pname.
PNAME_LEN_MISSING = re.compile(r'glGet(TransformFeedback|NamedBuffer|NamedFramebuffer|NamedRenderbuffer|Texture'
                               r'|TextureLevel|VertexArray)\w*v$|glTextureParameter\w*v$')

# Families of pname queries and parameters: (family, commands, registry groups whose members give
# or take one value, pnames that give another count (0: the GL tells), whether a pname outside
# the groups gives one value too).
GET_COUNTS = {
    'GL_MODELVIEW_MATRIX': 16, 'GL_PROJECTION_MATRIX': 16, 'GL_TEXTURE_MATRIX': 16, 'GL_COLOR_MATRIX': 16,
    'GL_TRANSPOSE_MODELVIEW_MATRIX': 16, 'GL_TRANSPOSE_PROJECTION_MATRIX': 16, 'GL_TRANSPOSE_TEXTURE_MATRIX': 16,
    'GL_TRANSPOSE_COLOR_MATRIX': 16,
    'GL_ACCUM_CLEAR_VALUE': 4, 'GL_BLEND_COLOR': 4, 'GL_COLOR_CLEAR_VALUE': 4, 'GL_COLOR_WRITEMASK': 4,
    'GL_CURRENT_COLOR': 4, 'GL_CURRENT_RASTER_COLOR': 4, 'GL_CURRENT_RASTER_POSITION': 4,
    'GL_CURRENT_RASTER_SECONDARY_COLOR': 4, 'GL_CURRENT_RASTER_TEXTURE_COORDS': 4, 'GL_CURRENT_SECONDARY_COLOR': 4,
    'GL_CURRENT_TEXTURE_COORDS': 4, 'GL_FOG_COLOR': 4, 'GL_LIGHT_MODEL_AMBIENT': 4, 'GL_SCISSOR_BOX': 4,
    'GL_VIEWPORT': 4, 'GL_MAP2_GRID_DOMAIN': 4,
    'GL_CURRENT_NORMAL': 3, 'GL_POINT_DISTANCE_ATTENUATION': 3,
    'GL_DEPTH_RANGE': 2, 'GL_LINE_WIDTH_RANGE': 2, 'GL_ALIASED_LINE_WIDTH_RANGE': 2, 'GL_SMOOTH_LINE_WIDTH_RANGE': 2,
    'GL_ALIASED_POINT_SIZE_RANGE': 2, 'GL_POINT_SIZE_RANGE': 2, 'GL_SMOOTH_POINT_SIZE_RANGE': 2,
    'GL_MAP1_GRID_DOMAIN': 2, 'GL_MAP2_GRID_SEGMENTS': 2, 'GL_MAX_VIEWPORT_DIMS': 2, 'GL_POLYGON_MODE': 2,
    'GL_VIEWPORT_BOUNDS_RANGE': 2,
    'GL_COMPRESSED_TEXTURE_FORMATS': 0, 'GL_PROGRAM_BINARY_FORMATS': 0, 'GL_SHADER_BINARY_FORMATS': 0,
}
PNAME_FAMILIES = [
    ('get', r'glGet(Boolean|Integer|Float|Double|Integer64)(i_)?v', ['GetPName'], GET_COUNTS, False),
    ('texture', r'gl(Get)?(Tex|Texture|Sampler|TextureLevel|TexLevel)Parameter\w*v',
     [], {'GL_TEXTURE_BORDER_COLOR': 4, 'GL_TEXTURE_SWIZZLE_RGBA': 4}, True),
    ('light', r'gl(Get)?Light[if]v', [], {'GL_AMBIENT': 4, 'GL_DIFFUSE': 4, 'GL_SPECULAR': 4, 'GL_POSITION': 4,
                                         'GL_SPOT_DIRECTION': 3}, True),
    ('material', r'gl(Get)?Material[if]v', [], {'GL_AMBIENT': 4, 'GL_DIFFUSE': 4, 'GL_SPECULAR': 4, 'GL_EMISSION': 4,
                                               'GL_AMBIENT_AND_DIFFUSE': 4, 'GL_COLOR_INDEXES': 3}, True),
    ('texenv', r'gl(Get)?TexEnv[if]v', [], {'GL_TEXTURE_ENV_COLOR': 4}, True),
    # Mesa reads four values of a texgen pname it does not know before it refuses it.
    ('texgen', r'gl(Get)?TexGen[dfi]v', [], {'GL_OBJECT_PLANE': 4, 'GL_EYE_PLANE': 4, 'GL_TEXTURE_GEN_MODE': 1}, 4),
    ('fog', r'glFog[if]v', [], {'GL_FOG_COLOR': 4}, True),
    ('lightmodel', r'glLightModel[if]v', [], {'GL_LIGHT_MODEL_AMBIENT': 4}, True),
    ('point', r'glPointParameter[if]v', [], {'GL_POINT_DISTANCE_ATTENUATION': 3}, True),
    ('program', r'glGetProgramiv', [], {'GL_COMPUTE_WORK_GROUP_SIZE': 3}, True),
    ('multisample', r'glGetMultisamplefv', [], {'GL_SAMPLE_POSITION': 2}, True),
    ('vertexattrib', r'glGetVertexAttribL?[dfi]v|glGetVertexAttribI[u]?iv', [], {'GL_CURRENT_VERTEX_ATTRIB': 4}, True),
    ('object', r'glGet\w+', [], {}, True),
]


def read_groups(path):
    """The registry's enumerant groups: group name -> enumerant names."""
    groups = {}
    root = ET.parse(path).getroot()
    for block in root.findall('enums'):
        for e in block.findall('enum'):
            for g in (e.get('group') or '').split(','):
                if g:
                    groups.setdefault(g, set()).add(e.get('name'))
    return groups


def pname_family(cmd):
    for i, (fam, pattern, _, _, _) in enumerate(PNAME_FAMILIES):
        if re.fullmatch(pattern, cmd.name):
            return i
    return None


# State the registry leaves out of its GetPName group: bindings, array and object sizes, limits.
GET_NAMES = re.compile(r'GL_\w+_(BINDING|SIZE|TYPE|STRIDE|BITS|COUNT|MODE)|GL_MAX_\w+|GL_\w+_ARRAY')


def pname_table(enums, groups):
    """Rows {family, value, count} sorted by family and value, and each family's openness."""
    rows = {}
    for i, (fam, _, gnames, counts, _) in enumerate(PNAME_FAMILIES):
        for g in gnames:
            for name in groups.get(g, ()):
                if name in enums:
                    rows[(i, enums[name])] = 1
        if fam == 'get':
            for name in enums:
                if GET_NAMES.fullmatch(name) and name.startswith('GL_'):
                    rows.setdefault((i, enums[name]), 1)
        for name, n in counts.items():
            if name in enums:
                rows[(i, enums[name])] = n
    return sorted((f, v, n) for (f, v), n in rows.items()), [f[4] for f in PNAME_FAMILIES]


# Queries whose output length other state gives (a uniform's type, a map's order, the length of a
# list under another pname): the expression of the number of values a block must hold, and that
# of the values an omitted output gives.
STATE_COUNTS = [
    (r'glGetUniform(f|d|i|ui)v', 'kgl::uniformValues(a_program, a_location, 16)',
     'kgl::uniformValues(a_program, a_location, 0)'),
    (r'glGetMap[fdi]v', 'kgl::mapValues(a_target, a_query)', None),
    (r'glGetActiveSubroutineUniformiv', 'kgl::subroutineUniformValues(a_program, a_shadertype, a_index, a_pname)', None),
    (r'glGetActiveAtomicCounterBufferiv', 'kgl::atomicCounterBufferValues(a_program, a_bufferIndex, a_pname)', None),
    (r'glGetActiveUniformBlockiv', 'kgl::uniformBlockValues(a_program, a_uniformBlockIndex, a_pname)', None),
]


def state_count(cmd):
    for pattern, expr, omitted in STATE_COUNTS:
        if re.fullmatch(pattern, cmd.name):
            return expr, omitted or expr
    return None


def elem_size(p):
    if p.base == 'void':
        return '1' if p.stars == 1 else 'sizeof(void *)'
    return 'sizeof(%s)' % p.base


IMAGE_ARGS = re.compile(r'format,(type\w*),(width|w\w+)(?:,(height|h\w+))?(?:,(depth))?')


def byte_expr(cmd, p, byname):
    """C expression of the bytes the call reads or writes through p; negative or None when the
    arguments and the GL state do not fix it."""
    length = LEN_FIXES.get((cmd.name, p.name), p.len)
    if length is None and PNAME_LEN_MISSING.fullmatch(cmd.name) and 'pname' in byname:
        length = 'COMPSIZE(pname)'
    if not length:
        return None
    es = elem_size(p)
    if state_count(cmd) and p.kind == 'vector' and not p.const:
        return 'kgl::valuesBytes(%s, long(%s))' % (state_count(cmd)[0], es)
    if re.fullmatch(r'\d+', length):
        return '%sL * long(%s)' % (length, es)

    def scalar(n):
        q = byname.get(n)
        return q if q is not None and q.stars == 0 and q.base in INT_TYPES and q.script else None

    m = re.fullmatch(r'(?:COMPSIZE\()?(\w+)\)?(?:\s*([*/])\s*(\d+))?', length)
    if m and scalar(m.group(1)):
        e = '(long)%s' % var(scalar(m.group(1)))
        if m.group(2):
            e = '%s %s %s' % (e, m.group(2), m.group(3))
        return 'kgl::valuesBytes(%s, long(%s))' % (e, es)
    m = re.fullmatch(r'COMPSIZE\((.*)\)', length)
    if not m:
        return None
    args = [a for a in m.group(1).split(',') if a]
    joined = ','.join(args)
    v = lambda n: byname[n].derived or var(byname[n])
    pack = 'false' if p.const else 'true'
    im = IMAGE_ARGS.fullmatch(joined)
    if im:
        w, h, d = im.group(2), im.group(3), im.group(4)
        return 'kgl::imageBytes(%s, %s, %s, %s, %s, %s)' % (
            pack, v('format'), v(im.group(1)), v(w), v(h) if h else '1', v(d) if d else '1')
    if joined == 'target,level,format,type':
        return 'kgl::textureLevelBytes(a_target, a_level, a_format, a_type)'
    if joined == 'target,level':
        return 'kgl::compressedLevelBytes(a_target, a_level)'
    if joined == 'width,height':
        return 'kgl::bitmapBytes(%s, a_width, a_height)' % pack
    if joined == '' and cmd.name in ('glPolygonStipple', 'glGetPolygonStipple'):
        return 'kgl::bitmapBytes(%s, 32, 32)' % pack
    if joined == 'n,type':
        return 'kgl::listBytes(a_n, a_type)'
    if joined == 'count,type':
        return 'kgl::indexBytes(a_count, a_type)'
    if joined == 'format,type':
        return 'kgl::pixelBytes(a_format, a_type)'
    if joined == 'map':
        return 'kgl::valuesBytes(kgl::pixelMapSize(a_map), long(%s))' % es
    if joined in ('uniformCount', 'uniformCount,pname'):
        return 'kgl::valuesBytes((long)%s, long(%s))' % (v('uniformCount'), es)
    if joined in ('drawcount,stride', 'maxdrawcount,stride'):
        first = 20 if 'Elements' in cmd.name else 16
        return 'kgl::strideBytes(%s, a_stride, %d)' % (v(args[0]), first)
    if joined in ('pname', 'target') and cmd.pname_family is not None:
        q = byname[joined]
        if q.kind == 'enum' and PNAME_FAMILIES[cmd.pname_family][0] == 'get' and not p.const:
            # the driver answers state that the table leaves out, one value at least
            return 'kgl::valuesBytes(kgl::pnameCountAtLeastOne(%d, %s), long(%s))' % (cmd.pname_family, var(q), es)
        if q.kind == 'enum':
            return 'kgl::valuesBytes(kgl::pnameCount(%d, %s), long(%s))' % (cmd.pname_family, var(q), es)
    return None


def count_of(cmd, p, byname):
    """The script integer parameter that counts p's elements, when the registry says so."""
    length = LEN_FIXES.get((cmd.name, p.name), p.len)
    q = byname.get(length or '')
    if q is not None and q.stars == 0 and q.base in ('GLsizei', 'GLint', 'GLuint') and q.script:
        return q
    return None


# Pointer arguments that an integer may give as an offset into a bound buffer, by command.
def data_binding(cmd, p):
    n = cmd.name
    if re.fullmatch(r'gl(Vertex|Normal|Color|Index|TexCoord|EdgeFlag|FogCoord|SecondaryColor|VertexAttrib[IL]?)Pointer'
                    r'|glInterleavedArrays', n):
        return 'GL_ARRAY_BUFFER_BINDING'
    if p.name == 'indices' and n.startswith('glDraw'):
        return 'GL_ELEMENT_ARRAY_BUFFER_BINDING'
    if p.name == 'indirect':
        return 'GL_DRAW_INDIRECT_BUFFER_BINDING'
    if re.fullmatch(r'gl(Compressed)?(Tex|Texture)(Sub)?Image[123]D|glDrawPixels', n):
        return 'GL_PIXEL_UNPACK_BUFFER_BINDING'
    if re.fullmatch(r'glReadn?Pixels|glGetn?(Compressed)?(Tex|Texture)(Sub)?Image'
                    r'|glGetn(ColorTable|ConvolutionFilter|SeparableFilter|Histogram|Minmax)', n):
        return 'GL_PIXEL_PACK_BUFFER_BINDING'
    return '0'


# Where OpenGL defines NULL as "no data" (or records it for a later use that is checked there).
NULL_DATA = re.compile(r'glTexImage[123]D|glCompressedTexImage[123]D|gl(Named)?Buffer(Data|Storage)'
                       r'|glClear(Named)?Buffer(Sub)?Data|glClearTex(Sub)?Image|glInterleavedArrays'
                       r'|gl\w*Pointer|glDebugMessageCallback|gl(Get)?ObjectPtrLabel')
# Optional outputs that OpenGL lets be NULL.
OPTIONAL_OUTPUTS = {'length', 'count'}
# Shader sources: a list of strings that holds the words of one source is refused.
SOURCE_LISTS = {('glShaderSource', 'string'), ('glCreateShaderProgramv', 'strings')}
# Commands after which the record of the enabled arrays is taken again.
ARRAY_CHANGES = re.compile(r'glDisableClientState|glDisableVertexAttribArray|glDisableVertexArrayAttrib|glDeleteBuffers'
                           r'|gl(Named)?Buffer(Data|Storage)|glVertexAttribDivisor|glBindVertexBuffers?'
                           r'|glVertexAttrib[IL]?Format|glVertexAttribBinding|glVertexBindingDivisor|glDeleteVertexArrays'
                           # the bound vertex array changed by name
                           r'|glVertexArrayAttrib[IL]?Format|glVertexArrayAttribBinding|glVertexArrayBindingDivisor'
                           r'|glVertexArrayVertexBuffers?|glVertexArrayElementBuffer')
# Commands that give or enable client arrays, after which draws look at them.
ARRAY_COMMANDS = re.compile(r'gl\w*Pointer|glInterleavedArrays|glEnableClientState|glEnableVertexAttribArray'
                            r'|glEnableVertexArrayAttrib|glBindVertexArray|glPopClientAttrib|glClientActiveTexture')


def plan_safety(cmd):
    """Decides, for each pointer argument, what the wrapper checks before the call."""
    byname = {p.name: p for p in cmd.params}
    cmd.pname_family = pname_family(cmd)
    for p in cmd.params:
        p.cmdname = cmd.name
        p.bytes = None
        p.count = None
        p.binding = None
        p.null_ok = False
        if not p.script:
            continue
        if p.kind in ('vector', 'listin', 'anyhandle', 'voidptr'):
            p.bytes = byte_expr(cmd, p, byname)
        fixed = LEN_FIXES.get((cmd.name, p.name))
        if fixed is None and p.len is None and PNAME_LEN_MISSING.fullmatch(cmd.name) and 'pname' in byname:
            fixed = 'COMPSIZE(pname)'
        if p.kind == 'listin' and fixed is not None:
            # the list is sized by what the call reads, not by every integer argument
            p.need = need_expr(fixed, byname)
            p.pad = pad_expr(fixed, cmd, byname) if p.need is None else None
        if p.kind in ('vector', 'listin', 'anyhandle'):
            p.count = count_of(cmd, p, byname)
            if p.kind == 'vector' and p.name in OPTIONAL_OUTPUTS and p.len == '1':
                p.null_ok = True
        if p.kind == 'voidptr':
            p.binding = data_binding(cmd, p)
            p.null_ok = NULL_DATA.fullmatch(cmd.name) is not None
    cmd.omit = omitted_output(cmd, byname)


def omitted_output(cmd, byname):
    """The output a script may leave out to get its values as the result: the last argument, a
    vector of the names glGen*/glCreate* make or of the values a glGet* query's pname fixes."""
    sargs = [p for p in cmd.params if p.script]
    if not sargs or cmd.retkind != 'void' or cmd.textout:
        return None
    p = sargs[-1]
    outputs = [q for q in sargs if q.kind == 'vector' or (q.kind == 'anyhandle' and q.elem in WIDE_ELEMENTS)]
    if outputs != [p] or p.elem is None:
        return None
    if re.fullmatch(r'gl(Gen|Create)\w+s', cmd.name) and p.base == 'GLuint' and p.count is not None:
        return ('names', '(long)%s' % var(p.count))
    if not cmd.name.startswith('glGet'):
        return None
    length = LEN_FIXES.get((cmd.name, p.name), p.len)
    if length and re.fullmatch(r'\d+', length):
        return ('values', length)
    if p.bytes and 'pnameCount' in p.bytes:
        q = byname['pname'] if 'pname' in byname else byname['target']
        return ('pname', 'kgl::pnameCount(%d, %s)' % (cmd.pname_family, var(q)), var(q))
    if p.bytes and 'pixelMapSize' in p.bytes:
        return ('values', 'kgl::pixelMapSize(a_map)')
    if p.bytes and state_count(cmd):
        return ('values', state_count(cmd)[1])
    return None


def safety_lines(cmd, sargs):
    """The checks between the conversions and the call."""
    out = []
    for i, p in enumerate(sargs):
        v = var(p)
        writes = 'false' if p.const else 'true'
        if (p.kind in ('vector', 'anyhandle') and p.count is not None and cmd.name.startswith('glGet')
                and p.count.base != 'GLuint'):
            # the driver takes a negative count of values as an enormous one
            out.append('    if (%s < 0) return kgl::refused(ip, name, "the number of values is negative");' % var(p.count))
        if p.kind == 'voidptr':
            out.append('    KGL_DATA(%d, %s, %s, %s);' % (i, v, p.binding, 'true' if p.null_ok else 'false'))
            if p.bytes:
                out.append('    KGL_ROOM(%d, kgl::dataRoom(%s), %s, %s);' % (i, v, p.bytes, writes))
        elif p.kind in ('vector', 'anyhandle') and not (cmd.omit and p is sargs[-1]):
            if p.count is not None and p.kind == 'vector':
                out.append('    KGL_NULL_COUNT(%d, %s, %s);' % (i, v, var(p.count)))
            if p.bytes:
                out.append('    if (%s) KGL_FITS(%d, %s, %s, %s);' % (v, i, v, p.bytes, writes))
        elif p.kind in ('vector', 'anyhandle'):
            out.append('    if (!kglOmitted) {')
            if p.count is not None and p.kind == 'vector':
                out.append('        KGL_NULL_COUNT(%d, %s, %s);' % (i, v, var(p.count)))
            if p.bytes:
                out.append('        if (%s) KGL_FITS(%d, %s, %s, %s);' % (v, i, v, p.bytes, writes))
            out.append('    }')
        elif p.kind == 'listin':
            if p.bytes:
                out.append('    if (%s.n < 0 && %s.p) KGL_FITS(%d, %s.p, %s, false);' % (v, v, i, v, p.bytes))
    return out


def draw_lines(cmd, byname):
    """The client-array checks of a draw."""
    n = cmd.name
    has = lambda *names: all(x in byname for x in names)
    if n == 'glArrayElement':
        return ['    if (kgl::checkArrayElement(ip, name, a_i) != TCL_OK) return TCL_ERROR;']
    if n == 'glMultiDrawArrays':
        return ['    for (long k = 0; kgl::arraysTouched && k < a_drawcount; ++k)',
                '        if (kgl::checkArrays(ip, name, a_first.p[k], a_count.p[k]) != TCL_OK) return TCL_ERROR;']
    if re.fullmatch(r'glDrawArrays(Instanced)?(BaseInstance)?', n):
        return ['    if (kgl::checkArrays(ip, name, a_first, a_count) != TCL_OK) return TCL_ERROR;']
    if re.fullmatch(r'glMultiDrawElements(BaseVertex)?', n):
        base = 'a_basevertex.p[k]' if 'BaseVertex' in n else '0'
        # an integer in the list is an offset, which needs the element buffer
        return ['    if (a_indices.offsets && !kgl::elementBufferBound()) return kgl::refused(ip, name, '
                '"an index array given as an integer is an offset into the buffer bound to GL_ELEMENT_ARRAY_BUFFER, '
                'and none is bound");',
                '    for (long k = 0; kgl::arraysTouched && k < a_drawcount; ++k)',
                '        if (kgl::checkElements(ip, name, a_count.p[k], a_type, a_indices.p[k], %s) != TCL_OK) '
                'return TCL_ERROR;' % base]
    m = re.fullmatch(r'gl(Multi)?Draw(Arrays|Elements)Indirect(Count)?', n)
    if m:
        # the counts of the draw are in the commands the call reads
        many, elements, counted = m.group(1), m.group(2) == 'Elements', m.group(3)
        return ['    if (kgl::checkIndirect(ip, name, a_indirect, %s, %s, %s, %s, %s) != TCL_OK) return TCL_ERROR;'
                % ('a_maxdrawcount' if counted else 'a_drawcount' if many else '1', 'a_stride' if many else '0',
                   'true' if elements else 'false', 'a_type' if elements else '0',
                   '(long)a_drawcount' if counted else '-1')]
    if n.startswith('glDraw') and has('count', 'type', 'indices') and byname['indices'].kind == 'voidptr':
        base = 'a_basevertex' if 'basevertex' in byname else '0'
        return ['    if (kgl::checkElements(ip, name, a_count, a_type, a_indices.p, %s) != TCL_OK) return TCL_ERROR;'
                % base]
    return []


# Calls the GL driver does not survive with some arguments that OpenGL defines as errors (or with
# some state): the condition that refuses them, and the message; or a list of such pairs.
WRAPS = 'a_count < 0 || (unsigned long)a_first + (unsigned long)a_count > 0xFFFFFFFFUL'
COPY_WITHOUT_READ_BUFFER = 'the read buffer is GL_NONE, and a color image is copied from it'
COPY_IN_LIST_WITHOUT_READ_BUFFER = ('a list run copies a color image, and the read buffer is (or is set by the '
                                    'lists to) GL_NONE, or is not known between glBegin and glEnd')
# Mesa crashes at glEndList when a list called between glBegin and glEnd was compiled into a list
LIST_CALL_IN_PRIMITIVE = ('kgl::savingList && kgl::listInPrimitive()',
                          'compiled into a display list, a list cannot be called between glBegin and glEnd')
# and when, after an evaluator between glBegin and glEnd in it, a list calls a list
LIST_CALL_AFTER_EVALUATOR = 'compiled into a display list after an evaluator between glBegin and glEnd, no list is called'
NO_LEVELS = 'the texture is of immutable format and has no levels, which mipmap generation would write past'
UPLOAD_WITHOUT_LEVELS = 'GL_GENERATE_MIPMAP would generate the levels of a texture of immutable format that has none'
MAP_ORDER_IN_LIST = 'a map of a negative order cannot be compiled into a display list'
DRIVER_GUARDS = {
    # and at glEndList with a primitive of its own open that holds vertices or follows a call of a list
    'glEndList': ('kgl::savingList && kgl::listEndsInPrimitive()',
                  'compiled into a display list after vertices, a call of a list or an evaluator, the open primitive '
                  'must end (glEnd) first'),
    # Mesa dereferences the texture before it finds that the name has none
    'glInvalidateTexSubImage': [('!glIsTexture(a_texture) || a_level < 0 || a_level > 31 || a_xoffset < 0 || '
                                 'a_yoffset < 0 || a_zoffset < 0 || a_width < 0 || a_height < 0 || a_depth < 0',
                                 'the texture names no texture, or the level or the region is out of range'),
                                # and the image of a level that a texture of one level has not
                                ('kgl::levelPastSingle(a_texture, a_level)',
                                 'the texture has only level 0 (a rectangle, buffer or multisample texture)'),
                                ('kgl::levelPastStorage(a_texture, a_level)',
                                 'the level is past the texture\'s maximum level or its immutable storage')],
    # Mesa reads the pixels of a compressed 1D image before it refuses another target
    'glCompressedTexImage1D': ('a_target != GL_TEXTURE_1D && a_target != GL_PROXY_TEXTURE_1D',
                               'the target is not GL_TEXTURE_1D or GL_PROXY_TEXTURE_1D'),
    # With a pixel buffer bound the GL reads a bitmap's address as an offset into it; these take
    # lists and vectors only
    'glBitmap': [('kgl::pixelBufferBound(false)', 'a buffer is bound to GL_PIXEL_UNPACK_BUFFER'),
                 # Mesa clears a copy of the bitmap sized by a negative height as a huge one
                 ('a_width < 0 || a_height < 0', 'the width or the height is negative')],
    'glPolygonStipple': [('kgl::pixelBufferBound(false)', 'a buffer is bound to GL_PIXEL_UNPACK_BUFFER'),
                         # Mesa writes a byte past its copy of the pattern when the rows start
                         # inside a byte
                         ('kgl::stippleSkipsPartOfByte()',
                          'GL_UNPACK_SKIP_PIXELS is not a multiple of 8')],
    'glGetPolygonStipple': ('kgl::pixelBufferBound(true)', 'a buffer is bound to GL_PIXEL_PACK_BUFFER'),
    # Mesa enters feedback or selection mode without the buffer that the GL requires first, and
    # frees a pointer it never had when the context is destroyed
    'glRenderMode': ('kgl::renderModeWithoutBuffer(a_mode)',
                     'glFeedbackBuffer or glSelectBuffer must give the buffer of that mode first'),
    # Mesa reads a color image from the read framebuffer's color buffer without checking that
    # the read buffer names one
    'glCopyTexImage1D': ('kgl::copyWithoutReadBuffer(a_internalformat)', COPY_WITHOUT_READ_BUFFER),
    'glCopyTexImage2D': ('kgl::copyWithoutReadBuffer(a_internalformat)', COPY_WITHOUT_READ_BUFFER),
    # and so it does when it runs a list that holds such a copy
    'glCallList': [LIST_CALL_IN_PRIMITIVE, ('kgl::savingList && kgl::listCallAfterEvaluator()', LIST_CALL_AFTER_EVALUATOR),
                   ('kgl::listCopiesWithoutReadBuffer(a_list)', COPY_IN_LIST_WITHOUT_READ_BUFFER)],
    'glCallLists': [LIST_CALL_IN_PRIMITIVE, ('kgl::savingList && kgl::listCallAfterEvaluator()', LIST_CALL_AFTER_EVALUATOR),
                    ('kgl::listsCopyWithoutReadBuffer()', COPY_IN_LIST_WITHOUT_READ_BUFFER)],
    # Mesa writes past the indices it makes for a list's triangles with adjacency of one vertex
    'glEnd': ('kgl::savingList && kgl::listSingleAdjacency()',
              'compiled into a display list, a triangles-with-adjacency primitive needs more than one vertex'),
    # Mesa compiles an evaluator map into a list by asking the allocator for its points, a
    # negative order as a size near 2^64
    'glMap1f': ('a_order < 0 && kgl::compilingList()', MAP_ORDER_IN_LIST),
    'glMap1d': ('a_order < 0 && kgl::compilingList()', MAP_ORDER_IN_LIST),
    'glMap2f': ('(a_uorder < 0 || a_vorder < 0) && kgl::compilingList()', MAP_ORDER_IN_LIST),
    'glMap2d': ('(a_uorder < 0 || a_vorder < 0) && kgl::compilingList()', MAP_ORDER_IN_LIST),
    # Mesa makes a view of no levels and crashes taking its image
    'glTextureView': ('a_numlevels == 0', 'numlevels is 0, and a view holds one level at least'),
    'glInvalidateTexImage': ('!glIsTexture(a_texture) || a_level < 0 || a_level > 31',
                             'the texture names no texture, or the level is out of range'),
    # Mesa reads the offset, stride, divisor or buffer of a vertex buffer binding point past the
    # last one without checking the index
    'glGetVertexArrayIndexediv': ('(a_pname == GL_VERTEX_BINDING_OFFSET || a_pname == GL_VERTEX_BINDING_STRIDE || '
                                  'a_pname == GL_VERTEX_BINDING_DIVISOR || a_pname == GL_VERTEX_BINDING_BUFFER) && '
                                  'a_index >= GLuint(kgl::integer(GL_MAX_VERTEX_ATTRIB_BINDINGS))',
                                  'the index is past the vertex buffer binding points'),
    'glUniformSubroutinesuiv': [('kgl::subroutineCountShort(a_shadertype, a_count)',
                                 'count is less than the active subroutine uniform locations of the stage'),
                                # Mesa compiles four indices for each of count into a list
                                ('kgl::subroutinesShortInList(a_count, a_indices.n < 0 ? kb::blockBytes(a_indices.p) '
                                 ': a_indices.capacity * long(sizeof(GLuint)))',
                                 'compiled into a display list, the call reads 4 * count indices')],
}
# Mesa keeps a texture matrix stack for the first GL_MAX_TEXTURE_COORDS units only: with the
# matrix mode GL_TEXTURE and a unit past them active, the matrix commands (and the glu helpers
# that call them) work on a stack outside the array, and the queries of the current matrix read
# it. The commands that change the mode, the unit or the attribute stack, and those of display
# lists, keep the record of that state and of what each list compiled through kavlogl does to it.
MATRIX_USERS = set()
MISSING_STACK = 'the matrix mode is GL_TEXTURE and the active texture unit is past GL_MAX_TEXTURE_COORDS'
LIST_MISSING_STACK = ('the list would use a matrix stack that the active texture unit, past GL_MAX_TEXTURE_COORDS, '
                      'does not have')


def add_driver_guard(name, cond, why):
    """Adds a guard to those a command may have already."""
    have = DRIVER_GUARDS.get(name, [])
    DRIVER_GUARDS[name] = (list(have) if isinstance(have, list) else [have]) + [(cond, why)]


for _c in ('glPushMatrix glPopMatrix glLoadIdentity glLoadMatrixf glLoadMatrixd glMultMatrixf glMultMatrixd '
           'glLoadTransposeMatrixf glLoadTransposeMatrixd glMultTransposeMatrixf glMultTransposeMatrixd '
           'glRotatef glRotated glScalef glScaled glTranslatef glTranslated glFrustum glOrtho '
           'gluPerspective gluLookAt gluOrtho2D gluPickMatrix').split():
    add_driver_guard(_c, 'kgl::matrixWatch && kgl::matrixStackMissing()', MISSING_STACK)
    MATRIX_USERS.add(_c)
for _c in 'glGetBooleanv glGetIntegerv glGetInteger64v glGetFloatv glGetDoublev'.split():
    add_driver_guard(_c, 'kgl::matrixWatch && kgl::currentMatrixQuery(a_pname)', MISSING_STACK)
add_driver_guard('glCallList', 'kgl::listReachesMissingStack(a_list)', LIST_MISSING_STACK)
add_driver_guard('glCallLists', 'kgl::listsReachMissingStack(a_n, a_type, a_lists.p)',
                 LIST_MISSING_STACK.replace('the list', 'a list'))
for _c in ('glCallList', 'glCallLists'):
    add_driver_guard(_c, 'kgl::listWalkExhausted()', 'the lists it would run nest past 16777216 commands that change '
                     'the matrix state, too many to follow')
# what a command compiled into a list is recorded as, after the call (a refused one is not compiled)
MATRIX_RECORD = {'glMatrixMode': 'kgl::matrixModeSet(a_mode)', 'glActiveTexture': 'kgl::activeTextureSet(a_texture)',
                 'glPushAttrib': 'kgl::attribPushed(a_mask)', 'glPopAttrib': 'kgl::attribPopped()',
                 'glListBase': 'kgl::listBaseSet(a_base)', 'glCallList': 'kgl::listCalled(a_list)',
                 'glCallLists': 'kgl::listsCalled(a_n, a_type, a_lists.p)'}
MATRIX_AFTER = {'glMatrixMode': 'kgl::matrixModeChanged(a_mode)', 'glActiveTexture': 'kgl::matrixStateChanged()',
                'glPopAttrib': 'kgl::matrixAttribPopped()', 'glCallList': 'kgl::matrixListsRan()',
                'glCallLists': 'kgl::matrixListsRan()', 'glNewList': 'kgl::matrixListBegun()',
                'glEndList': 'kgl::matrixListEnded()', 'glDeleteLists': 'kgl::matrixListsDeleted(a_list, a_range)'}
# Mesa converts a level given as a float to an integer before it checks it, and a float past the
# integers becomes a negative level.
for _c, _v in (('glTexParameterf', 'a_param'), ('glTextureParameterf', 'a_param'),
               ('glTexParameterfv', 'a_params.p'), ('glTextureParameterfv', 'a_param.p')):
    _v = '%s && kgl::levelPastInt(a_pname, %s[0])' % (_v, _v) if _v.endswith('.p') else 'kgl::levelPastInt(a_pname, %s)' % _v
    add_driver_guard(_c, _v, 'a texture level must be a number in the range of GLint')
# Mesa generates the mipmaps of a texture of immutable format that has no levels (as a
# glPopAttrib can leave one) past the levels it has: glGenerateMipmap, and the uploads into the
# base level under GL_GENERATE_MIPMAP.
add_driver_guard('glGenerateMipmap', 'kgl::mipmapsWithoutLevels(a_target, 0, -1)', NO_LEVELS)
add_driver_guard('glGenerateTextureMipmap', 'kgl::mipmapsWithoutLevels(0, a_texture, -1)', NO_LEVELS)
for _d in '123':
    for _c in ('glTexSubImage%sD', 'glCopyTexSubImage%sD'):
        add_driver_guard(_c % _d, 'kgl::mipmapsWithoutLevels(a_target, 0, a_level)', UPLOAD_WITHOUT_LEVELS)
    for _c in ('glTextureSubImage%sD', 'glCopyTextureSubImage%sD'):
        add_driver_guard(_c % _d, 'kgl::mipmapsWithoutLevels(0, a_texture, a_level)', UPLOAD_WITHOUT_LEVELS)
# Mesa compiles a compressed image into a display list by copying imageSize bytes from data as
# an address, an offset into the unpack buffer included.
COMPRESSED_IN_LIST = (re.compile(r'glCompressedTex(Sub)?Image[123]D'), 'kgl::compressedFromBufferInList(a_data)',
                      'a compressed image from the unpack buffer cannot be compiled into a display list')
# and it asks the allocator for imageSize bytes, a negative size as the largest of all
COMPRESSED_NEGATIVE_IN_LIST = ('a_imageSize < 0 && kgl::compilingList()',
                               'a compressed image of a negative size cannot be compiled into a display list')
# Mesa checks first + count of the commands that set a range of indexed bindings or viewports in
# 32 bits, where the sum wraps.
WRAP_MESSAGE = 'count is negative, or first + count passes the last index'


# The vertex and attribute commands that the driver saves into the vertices of a display list
# being compiled: the call of the layout record (kgl::listAttribute and its family) that refuses
# an attribute widening it after vertices of an unfinished primitive. The slot of an attribute in
# the record, and its type: 1 float, 2 int, 3 unsigned int, 4 double (two 32-bit units each).
LIST_SLOTS = {'Normal': 1, 'Color': 2, 'SecondaryColor': 3, 'FogCoord': 4, 'Index': 5, 'EdgeFlag': 6, 'TexCoord': 7}
LIST_ATTRIBUTE = re.compile(r'gl(Vertex|Normal|Color|SecondaryColor|FogCoord|Index|EdgeFlag|TexCoord|MultiTexCoord)'
                            r'(P)?([1-4])?(b|s|i|f|d|ub|us|ui)?v?')
LIST_GENERIC = re.compile(r'glVertexAttrib(I|L|P)?([1-4])(N)?(b|s|i|f|d|ub|us|ui)?v?')
LIST_EVALUATOR = re.compile(r'glEvalCoord[12][fd]v?|glEvalPoint[12]')
LIST_EVALUATED = ('compiled into a display list, an evaluator cannot follow vertices of an unfinished primitive, '
                  'nor be given between glBegin and glEnd in a list that calls lists')
LIST_REFUSAL = ('compiled into a display list, an attribute cannot first be given (or be given with more '
                'components or another type) after vertices of an unfinished primitive')

# What the record of the lists that copy a color image learns from a command compiled into one
# (or from glDeleteLists, run).
LIST_RECORDS = {
    'glCopyTexImage1D': 'if (kgl::savingList) kgl::listCopied(a_internalformat)',
    'glCopyTexImage2D': 'if (kgl::savingList) kgl::listCopied(a_internalformat)',
    'glReadBuffer': 'if (kgl::savingList) kgl::listReadBuffer(a_src)',
    'glCallList': 'if (kgl::savingList) kgl::listCalls(a_list, false)',
    'glCallLists': 'if (kgl::savingList) kgl::listCalls(0, true)',
    'glDeleteLists': 'kgl::listsDeleted(a_list, a_range)',
}


def list_attribute_call(n, byname):
    """The record call of a vertex or attribute command, or None for the others."""
    m = LIST_GENERIC.fullmatch(n)
    if m:
        kind, size, suffix = m.group(1), int(m.group(2)), m.group(4)
        if kind == 'L':
            return 'kgl::listGeneric(a_index, %d, 4)' % (2 * size)
        typ = (2 if suffix in ('b', 's', 'i') else 3) if kind == 'I' else 1
        return 'kgl::listGeneric(a_index, %d, %d)' % (size, typ)
    m = LIST_ATTRIBUTE.fullmatch(n)
    if not m:
        if re.fullmatch(r'glMaterial[fi]v?', n):
            return 'kgl::listMaterial(a_face, a_pname)'
        return None
    what, size = m.group(1), int(m.group(3) or 1)
    if what == 'Vertex':
        return 'kgl::listVertex(%d, 1)' % size if m.group(3) else None
    if what in ('FogCoord', 'Index', 'EdgeFlag') and m.group(3):
        return None
    if what in ('Normal', 'SecondaryColor') and size != 3 or what == 'Color' and size < 3 or not m.group(3) and \
            what not in ('FogCoord', 'Index', 'EdgeFlag'):
        return None
    if what == 'MultiTexCoord':
        unit = 'a_texture' if m.group(2) else 'a_target'
        return 'kgl::listTexture(%s, %d, 1)' % (unit, size) if unit[2:] in byname else None
    return 'kgl::listAttribute(%d, %d, 1)' % (LIST_SLOTS[what], size)


def list_lines(cmd):
    """The display-list layout record before a call: every command of the GL and of GLU that is
    not a vertex or an attribute writes the saved vertices into the list."""
    n = cmd.name
    if n in ('glBegin', 'glEnd', 'glNewList', 'glEndList'):
        return []
    if LIST_EVALUATOR.fullmatch(n):
        return ['    if (kgl::savingList && kgl::listEvaluates()) return kgl::refused(ip, name, "%s");' % LIST_EVALUATED]
    if n == 'glArrayElement':
        return ['    if (kgl::savingList) kgl::listArrayElementGiven();']
    call = list_attribute_call(n, {p.name: p for p in cmd.params})
    if call is None:
        return ['    if (kgl::savingList) kgl::listFlushed();']
    return ['    if (kgl::savingList && %s) return kgl::refused(ip, name, "%s");' % (call, LIST_REFUSAL)]



def before_call_lines(cmd):
    n = cmd.name
    out = []
    guards = DRIVER_GUARDS.get(n, [])
    guards = list(guards) if isinstance(guards, list) else [guards]
    if COMPRESSED_IN_LIST[0].fullmatch(n):
        guards += [COMPRESSED_IN_LIST[1:], COMPRESSED_NEGATIVE_IN_LIST]
    for cond, why in guards:
        out.append('    if (%s) return kgl::refused(ip, name, "%s");' % (cond, why))
    byname = {p.name: p for p in cmd.params}
    if (byname.get('first') is not None and byname['first'].base == 'GLuint' and byname.get('count') is not None
            and byname['count'].base == 'GLsizei' and byname['count'].script):
        out.append('    if (%s) return kgl::refused(ip, name, "%s");' % (WRAPS, WRAP_MESSAGE))
    if ARRAY_COMMANDS.fullmatch(n):
        out.append('    kgl::arraysTouched = true;')
    if n == 'glRenderMode':
        out.append('    if (kgl::checkRetained(ip, name) != TCL_OK) return TCL_ERROR;')
    if n in ('glFeedbackBuffer', 'glSelectBuffer'):
        out.append('    kgl::retain(a_buffer);')
    elif ARRAY_COMMANDS.fullmatch(n) and 'pointer' in [p.name for p in cmd.params if p.kind == 'voidptr']:
        out.append('    if (a_pointer.kind == kgl::Data::HANDLE) kgl::retain(a_pointer.p);')
    if n in ('glUnmapBuffer', 'glBufferData'):
        out.append('    kgl::unmapTarget(a_target);')
    if n in ('glUnmapNamedBuffer', 'glNamedBufferData'):
        out.append('    kgl::unmapBuffer(a_buffer);')
    if n == 'glDeleteBuffers':
        out.append('    kgl::unmapBuffers(a_n, a_buffers.p);')
        out.append('    kgl::buffersDeleted(a_n, a_buffers.p);')
    if n == 'glDeleteVertexArrays':
        out.append('    kgl::vertexArraysDeleted(a_n, a_arrays.p);')
    out += list_lines(cmd)
    if n in LIST_RECORDS:
        out.append('    %s;' % LIST_RECORDS[n])
    return out


# The fixed-function arrays whose pointer commands give one array a buffer.
FIXED_POINTERS = {'glVertexPointer': 'GL_VERTEX_ARRAY', 'glNormalPointer': 'GL_NORMAL_ARRAY',
                  'glColorPointer': 'GL_COLOR_ARRAY', 'glIndexPointer': 'GL_INDEX_ARRAY',
                  'glEdgeFlagPointer': 'GL_EDGE_FLAG_ARRAY', 'glFogCoordPointer': 'GL_FOG_COORD_ARRAY',
                  'glSecondaryColorPointer': 'GL_SECONDARY_COLOR_ARRAY', 'glTexCoordPointer': 'GL_TEXTURE_COORD_ARRAY'}


def array_buffer_lines(cmd):
    """After the commands that make vertex array objects or give their arrays buffers."""
    n = cmd.name
    names = [p.name for p in cmd.params]
    if n in ('glGenVertexArrays', 'glCreateVertexArrays'):
        return ['    kgl::vertexArraysMade(a_n, a_arrays);']
    if n in FIXED_POINTERS:
        return ['    kgl::fixedPointerSet(%s, %s, %s, a_stride, a_pointer.p);'
                % (FIXED_POINTERS[n], 'a_size' if 'size' in names else '-1', 'a_type' if 'type' in names else '0')]
    if n == 'glInterleavedArrays':
        return ['    kgl::interleavedSet(a_format, a_stride);']
    if re.fullmatch(r'glVertexAttrib[IL]?Pointer', n):
        return ['    kgl::attribPointerSet(a_index, a_size, a_type, a_stride, a_pointer.p);']
    m = re.fullmatch(r'gl(BindVertexBuffer|VertexArrayVertexBuffer)(s?)', n)
    if m:
        vao, named = ('a_vaobj', 'true') if m.group(1).startswith('VertexArray') else ('0', 'false')
        if m.group(2):
            return ['    kgl::bindingsSet(%s, %s, a_first, a_count, a_buffers.p, a_offsets.p, a_strides.p);'
                    % (vao, named)]
        return ['    kgl::bindingsSet(%s, %s, a_bindingindex, 1, &a_buffer, &a_offset, &a_stride);' % (vao, named)]
    return []


def after_call_lines(cmd):
    n = cmd.name
    out = []
    if ARRAY_COMMANDS.fullmatch(n) or ARRAY_CHANGES.fullmatch(n):
        out.append('    if (kgl::arraysTouched) kgl::arraysChanged();')
    if n == 'glEndList':
        out.append('    kgl::listEnded();')
    if n in ('glNewList', 'glEndList'):
        out.append('    kgl::listChanged();')
    if n == 'glBegin':
        # the GL refuses another mode (GL_PATCHES among them) and stays outside glBegin
        out.append('    if (a_mode <= GL_TRIANGLE_STRIP_ADJACENCY) kgl::inBegin = true;')
        out.append('    if (kgl::savingList) kgl::listBegin(a_mode);')
    if n == 'glEnd':
        out.append('    kgl::inBegin = false;')
        out.append('    if (kgl::savingList) kgl::listEnd();')
    if n == 'gluDeleteQuadric':
        out.append('    kgl::quadricDied(a_quad);')
    if n in MATRIX_RECORD:
        out.append('    %s;' % MATRIX_RECORD[n])
    if n in MATRIX_USERS:
        out.append('    if (kgl::matrixWatch) kgl::matrixUsed();')
    if n in MATRIX_AFTER:
        out.append('    %s;' % MATRIX_AFTER[n])
    out.extend(array_buffer_lines(cmd))
    if n != 'glGetError' and cmd.library == 'gl':
        out.append('    if (kgl::checking && kgl::checkError(ip, name) != TCL_OK) return TCL_ERROR;')
    return out


# Results that the wrapper keeps track of: (the expression that records it, with r the result).
RESULT_HOOKS = {
    'gluNewQuadric': 'kgl::quadricBorn(r)',
    'glMapBuffer': 'kgl::bufferMapped(r, a_target, 0, -1, 0)',
    'glMapBufferRange': 'kgl::bufferMapped(r, a_target, a_offset, a_length, 0)',
    'glMapNamedBuffer': 'kgl::bufferMapped(r, 0, 0, -1, a_buffer)',
    'glMapNamedBufferRange': 'kgl::bufferMapped(r, 0, a_offset, a_length, a_buffer)',
}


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
        return '%s *%s = nullptr;' % (p.base, v)
    if k == 'voidptr':
        return 'kgl::Data %s;' % v
    if k == 'anyhandle':
        return 'void *%s = nullptr;' % v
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
    if k == 'number' and p.base == 'GLboolean':
        return 'kgl::getBoolean(%s, %s)' % (o, v)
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
    if k == 'opaque' and p.base == 'GLUquadric*':
        return 'kgl::getQuadric(ip, %s, %s)' % (o, v)
    if k == 'opaque':
        return 'kgl::getOpaque(ip, %s, %s, %s)' % (o, v, 'true' if OPAQUE[p.base][1] else 'false')
    if k == 'listin':
        return '%s.get(ip, %s%s)' % (v, o, ', true' if getattr(p, 'count', None) is not None else '')
    if k == 'vector':
        nullable = getattr(p, 'count', None) is not None or getattr(p, 'null_ok', False)
        return 'kgl::%s(ip, %s, %s)' % ('getVectorOrNull' if nullable else 'getVector', o, v)
    if k == 'anyhandle':
        return 'kgl::getAnyHandle(ip, %s, %s)' % (o, v)
    if k == 'voidptr':
        # the GL keeps an array pointer past the call, which a byte array's storage does not outlive
        keeps = ARRAY_COMMANDS.fullmatch(getattr(p, 'cmdname', '')) is not None
        return 'kgl::getData(ip, %s, %s, %s)' % (o, v, 'true' if p.const and not keeps else 'false')
    if k == 'ptrlist':
        return '%s.get(ip, %s)' % (v, o)
    if k == 'strlist':
        return '%s.get(%s%s)' % (v, o, ', true' if (getattr(p, 'cmdname', ''), p.name) in SOURCE_LISTS else '')
    raise GenError('no conversion for %s' % k)


def call_arg(p):
    if p.derived:
        return p.derived
    v = var(p)
    if p.kind in ('listin', 'ptrlist', 'strlist'):
        return 'const_cast<%s>(%s.p)' % (p.written, v) if p.written else '%s.p' % v
    if p.kind == 'voidptr':
        return '%s.p' % v
    if p.kind == 'anyhandle' and p.ctype not in ('void *', 'const void *'):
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
    """The line that hands the script the debug messages the call raised, right after the call
    and before its result or a checked GL error is set."""
    return ['    KGL_DELIVER_DEBUG(ip);']


def wrapper(cmd, slot):
    name = cmd.name
    if name in DEBUG_CALLBACK_COMMANDS and cmd.library == 'gl' and slot >= 0:
        return debug_callback_wrapper(cmd, slot)
    sargs = [p for p in cmd.params if p.script]
    byname = {p.name: p for p in cmd.params}
    n = len(sargs)
    omit = cmd.omit
    out = []
    out.append('// %s %s' % (name, ' '.join(p.name for p in sargs)))
    out.append('int w_%s(ClientData, Tcl_Interp *ip, int objc, Tcl_Obj *const objv[]) {' % name)
    out.append('    static const char name[] = "%s", decl[] = "%s";' % (name, decl_of(cmd)))
    if omit:
        # the form without the output vector gives its values as the result
        out.append('    bool kglOmitted = objc == %d;' % n)
        out.append('    if (objc != %d && !kglOmitted) return kb::countError(ip, objc - 1, %d, name, decl);' % (n + 1, n))
    else:
        out.append('    if (objc != %d) return kb::countError(ip, objc - 1, %d, name, decl);' % (n + 1, n))
    if n == 0:
        out.append('    (void)objv;')
    # A command that the current context cannot serve is refused for that before its arguments
    # are read; with no context current, argument errors come first.
    late = []
    if cmd.library == 'glu' or cmd.version > LINKED_VERSION:
        ptypes = ', '.join((p.written or p.ctype) for p in cmd.params)
        out.append('    using F = %s (KGL_APIENTRY *)(%s);' % (cmd.ret, ptypes))
        if cmd.library == 'glu':
            if cmd.needs_context:
                late.append('    if (!kgl::current(ip, name)) return TCL_ERROR;')
            late.append('    F fn = reinterpret_cast<F>(kgl::gluEntry(ip, %d));' % slot)
            late.append('    if (!fn) return TCL_ERROR;')
        else:
            out.append('    F fn = nullptr;')
            out.append('    if (kgl::context() && !(fn = reinterpret_cast<F>(kgl::entry(ip, %d)))) return TCL_ERROR;' % slot)
            late.append('    if (!fn && !(fn = reinterpret_cast<F>(kgl::entry(ip, %d)))) return TCL_ERROR;' % slot)
        callee = 'fn'
    else:
        # the profile check asks for a current context too
        if cmd.needs_context and not profile_check(cmd):
            late.append('    if (!kgl::current(ip, name)) return TCL_ERROR;')
        callee = name
    for p in sargs:
        out.append('    ' + holder(p))
    if omit:
        e = sargs[-1].elem
        out.append('    kgl::Scratch<%s> kglOut;' % ('unsigned char' if e == 'GLboolean' else e))
    for i, p in enumerate(sargs):
        if p.kind == 'string':
            out.append('    %s = Tcl_GetStringFromObj(objv[%d], &%s_len);' % (var(p), i + 1, var(p)))
        elif omit and p is sargs[-1]:
            out.append('    if (!kglOmitted) KGL_ARG(%d, %s);' % (i, conversion(p, i)))
        else:
            out.append('    KGL_ARG(%d, %s);' % (i, conversion(p, i)))
    stateful = []
    for i, p in enumerate(sargs):
        if p.kind == 'listin' and p.count is not None:
            out.append('    KGL_NULL_COUNT(%d, %s.p, %s);' % (i, var(p), var(p.count)))
        if p.need:
            out.append('    KGL_NEED(%d, %s, %s);' % (i, var(p), p.need))
        elif p.pad and p.bytes and p.kind == 'listin' and 'bitmapBytes' in p.bytes:
            # as many bytes as the call reads under the current unpack state
            stateful.append('    KGL_PAD(%d, %s, %s);' % (i, var(p), p.bytes))
        elif p.pad:
            out.append('    KGL_PAD(%d, %s, %s);' % (i, var(p), p.pad))
    out += late
    # a command the core profile removed is refused before anything asks the GL for state
    out += profile_check(cmd)
    out += stateful
    out += safety_lines(cmd, sargs)
    if omit:
        p = sargs[-1]
        if omit[0] == 'pname':
            out.append('    long kglCount = 0;')
            out.append('    if (kglOmitted) {')
            out.append('        kglCount = %s;' % omit[1])
            out.append('        if (kglCount < 0) return kgl::unknownPname(ip, name, %s);' % omit[2])
        else:
            out.append('    long kglCount = 0;')
            out.append('    if (kglOmitted) {')
            out.append('        kglCount = %s;' % omit[1])
        out.append('        if (!kglOut.reserve(kglCount)) return kgl::tooManyNames(ip, name, kglCount);')
        cast = 'reinterpret_cast<%s *>(kglOut.p)' % p.base if p.kind == 'vector' else 'kglOut.p'
        out.append('        %s = %s;' % (var(p), cast))
        out.append('    }')
    out += draw_lines(cmd, byname)
    if cmd.textout:
        out.append('    kgl::TextOut text;')
    args = ', '.join(call_arg(p) for p in cmd.params)
    out += before_call_lines(cmd)
    call = '%s(%s)' % (callee, args)
    rk = cmd.retkind
    after = after_call_lines(cmd)
    if cmd.textout:
        out.append('    do {')
        out.append('        %s;' % call)
        out.append('    } while (text.grow());')
        out += debug_delivery(cmd)
        out += after
        out.append('    text.setResult(ip);')
    elif rk == 'void':
        out.append('    %s;' % call)
        out += debug_delivery(cmd)
        out += after
        if omit:
            out.append('    if (kglOmitted) {')
            out.append('        kgl::valuesResult(ip, kglOut.p, kglCount);')
            out.append('        return TCL_OK;')
            out.append('    }')
        out.append('    kgl::voidResult(ip);')
    else:
        rtype = {'unsigned': 'unsigned int', 'int': 'int', 'text': 'const GLubyte *', 'pointer': 'void *',
                 'opaque': '%s *' % OPAQUE.get(cmd.retbase, ('void',))[0]}[rk]
        out.append('    %s r = %s(%s);' % (rtype, '' if rk != 'int' else 'int', call))
        if name in RESULT_HOOKS:
            out.append('    %s;' % RESULT_HOOKS[name])
        out += debug_delivery(cmd)
        out += after
        if rk == 'unsigned':
            out.append('    kb::ToResult<unsigned int>::set(ip, r);')
        elif rk == 'int':
            out.append('    kb::ToResult<int>::set(ip, r);')
        elif rk == 'text':
            out.append('    kgl::textResult(ip, reinterpret_cast<const char *>(r));')
        elif rk == 'pointer':
            out.append('    Tcl_SetObjResult(ip, kb::newPointerResult(ip, r, kb::typeSlot<void>));')
        elif rk == 'opaque':
            pointee = OPAQUE[cmd.retbase][0]
            out.append('    Tcl_SetObjResult(ip, kb::newPointerResult(ip, r, kb::typeSlot<%s>));' % pointee)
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


def generate(commands, enums, outdir, chunks, page=None, groups=None):
    slots, glu = [], []
    for c in commands:
        classify(c)
        plan_safety(c)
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
    t += ['};', 'const int enumerantCount = %d;' % len(enums), '']
    t += pname_lines(enums, groups or {})
    t += ['}  // namespace kgl', '']
    write(os.path.join(outdir, 'kglTable.cpp'), '\n'.join(t))
    write(os.path.join(outdir, 'kglCommands.txt'), ''.join(signature(c) + '\n' for c in commands))
    listing = manual(commands)
    write(os.path.join(outdir, 'kglCommands.n'), listing)
    if page is not None:
        write(os.path.join(outdir, 'kavlogl.n'), page.replace(MANUAL_MARK + '\n', listing))
    return len(commands), len(enums)


def pname_lines(enums, groups):
    rows, open_ = pname_table(enums, groups)
    t = ['// How many values each pname gives, by family: %s.' % ', '.join(f[0] for f in PNAME_FAMILIES),
         'const PnameCount pnameCounts[] = {']
    t += ['    {%d, 0x%X, %d},' % r for r in rows]
    t += ['    {-1, 0, 0},', '};', 'const int pnameCountCount = %d;' % len(rows)]
    # an open family takes a pname it does not list at one value (or at the count given for it)
    t += ['const int pnameFamilyUnknown[] = {%s};' % ', '.join(str(int(o)) if o else '-1' for o in open_), '']
    return t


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
        groups = read_groups(a.registry)
        if a.glu:
            glu, glu_enums = read_glu(a.glu)
            commands += glu
            for k, v in glu_enums.items():
                enums.setdefault(k, v)
        n, e = generate(commands, enums, a.out, max(1, a.chunks), page, groups)
    except GenError as e:
        sys.stderr.write('kglgen: %s\n' % e)
        return 1
    print('kglgen: %d commands, %d enumerants' % (n, e))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
