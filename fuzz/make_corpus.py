#!/usr/bin/env python3
"""Writes the seed corpora under corpus/<target>/. Run again after editing."""
import base64
import io
import os
import struct
import zipfile

here = os.path.dirname(os.path.abspath(__file__))


def length(n, form=None):
    form = form or ('s' if n < 256 else 'S' if n < 2**32 else 'Z')
    return form.encode() + struct.pack({'s': '<B', 'S': '<I', 'Z': '<Q'}[form], n)


def name(s, form=None):
    b = s.encode()
    return length(len(b), form) + b


def head(kind, type_name):
    return b'{' + bytes([kind]) + name(type_name)


def field(key, tag, payload):
    return name(key) + tag.encode() + payload


def array(tag, payload):
    return b'<' + tag.encode() + length(len(payload)) + payload + b'>'


def bop_seeds():
    yield 'image_style', head(10, 'basic') + field('locked', 'B', b'\0') + b'}'
    scalars = (field('b', 'B', b'\1') + field('i8', 'i', b'\xfe') + field('u8', 'I', b'\x7f') +
               field('i16', 'j', struct.pack('<h', -3)) + field('u16', 'J', struct.pack('<H', 3)) +
               field('i32', 'w', struct.pack('<i', -7)) + field('u32', 'W', struct.pack('<I', 7)) +
               field('i64', 'l', struct.pack('<q', -9)) + field('u64', 'L', struct.pack('<Q', 9)) +
               field('f', 'f', struct.pack('<f', 0.5)) + field('d', 'F', struct.pack('<d', 0.25)) +
               field('v', 'v', struct.pack('<3f', 1, 2, 3)) + field('V', 'V', struct.pack('<3d', 1, 2, 3)) +
               field('m', 'M', struct.pack('<16d', *range(16))) + field('c', 'c', struct.pack('<3f', 1, 0, 0)) +
               field('C', 'C', struct.pack('<4f', 1, 0, 0, 1)))
    yield 'scalars', head(1, 'studio') + scalars + b'}'
    arrays = (name('floats') + array('f', struct.pack('<4f', 0, 1, 2, 3)) +
              name('colours') + array('c', struct.pack('<6f', 1, 0, 0, 0, 1, 0)) +
              name('png') + array('I', b'\x89PNG\r\n') + name('none') + array('M', b''))
    yield 'arrays', head(6, 'environment') + arrays + b'}'
    inner = head(8, 'pin') + field('id', 'w', struct.pack('<i', 4)) + b'}'
    lst = b'[' + b'B\1' + b'U' + name('two') + inner + b'[' + b'f' + struct.pack('<f', 1) + b']' + b']'
    yield 'nested', head(6, 'environment') + name('map') + head(6, 'map') + name('pins') + lst + b'}' + \
        field('s', 'U', name('long' * 70, 'S')) + b'}'
    yield 'counted', b'(' + length(2) + bytes([3]) + name('group') + field('x', 'B', b'\1') + b'}'
    yield 'deep', b''.join(head(1, 'n') + name('o') for _ in range(40)) + head(1, 'leaf') + b'}' * 41


def utf16(s):
    if s is None:
        return struct.pack('>I', 0xFFFFFFFF)
    b = s.encode('utf-16-be')
    return struct.pack('>I', len(b)) + b


def text_entry(key, value):
    return utf16(key) + struct.pack('>IB', 10, 0) + utf16(value)


def point_entry(key):
    return utf16(key) + struct.pack('>IB', 26, 0) + struct.pack('>2d', 10.5, -3)


def map_block(*entries):
    return struct.pack('>II', 18, len(entries)) + b''.join(entries)


def map_seeds():
    material = map_block(text_entry('name', 'Chrome'), point_entry('pos'), text_entry('group', 'Metals \u00e9\U0001F600'))
    yield 'material', material
    yield 'material_base64', base64.b64encode(material)
    yield 'null_texts', map_block(text_entry(None, 'x'), text_entry('k', None), text_entry('', ''))
    yield 'other_type', map_block(text_entry('a', '1'), utf16('b') + struct.pack('>IB', 2, 0) + b'\0\0\0\5')


def exr_attribute(name, type_name, value):
    return name.encode() + b'\0' + type_name.encode() + b'\0' + struct.pack('<I', len(value)) + value


def exr_file(compression, width, height, channels, pixel_type=2, tiles=None, table=32 * 1024):
    """A scan-line (or tiled) EXR header with a zeroed chunk table of `table` bytes."""
    out = b'\x76\x2f\x31\x01' + struct.pack('<I', 2 | (0x200 if tiles else 0))
    chlist = b''.join(b'C%d\0' % c + struct.pack('<iB3xii', pixel_type, 0, 1, 1) for c in range(channels)) + b'\0'
    box = struct.pack('<4i', 0, 0, width - 1, height - 1)
    out += exr_attribute('channels', 'chlist', chlist)
    out += exr_attribute('compression', 'compression', bytes([compression]))
    out += exr_attribute('dataWindow', 'box2i', box) + exr_attribute('displayWindow', 'box2i', box)
    out += exr_attribute('lineOrder', 'lineOrder', b'\0')
    out += exr_attribute('pixelAspectRatio', 'float', struct.pack('<f', 1))
    out += exr_attribute('screenWindowCenter', 'v2f', struct.pack('<2f', 0, 0))
    out += exr_attribute('screenWindowWidth', 'float', struct.pack('<f', 1))
    if tiles:
        out += exr_attribute('tiles', 'tiledesc', struct.pack('<IIB', tiles[0], tiles[1], 0))
    return out + b'\0' + bytes(table)


def exr_seeds():
    # Headers that ask for far more memory than the file could justify.
    yield 'exr_dwab_wide.exr', exr_file(9, 300000, 1, 1)
    yield 'exr_64_channels.exr', exr_file(3, 16384, 4096, 64)
    yield 'exr_dwab_buffers.exr', exr_file(9, 16384, 256, 64, pixel_type=1)
    yield 'exr_tile_table.exr', exr_file(3, 16384, 4096, 1, tiles=(1, 1))
    # A small header within every limit, cut short after its table.
    yield 'exr_small_zip.exr', exr_file(3, 16, 8, 3, table=8)


def header_seeds():
    yield 'current', b'//---tovrin:oss:010---\n// Solvane Scene File - cube\nobject "o" visible {\n}\n'
    yield 'newer', b'//---tovrin:oss:011-x---\n'
    yield 'import', b'//---tovrin:oss:010---\r\n//---import:oss:1\n'
    yield 'no_code', b'//---tovrin:oss:3---\n'


def include_seeds():
    # Files cut at NUL bytes: main.qsn, a.ext, sub/b.ext, sub/c.ext.
    def files(*texts):
        return b'\0'.join(t.encode() for t in texts)
    yield 'chain', files('#include "a.ext"\ngroup "main" {\n}\n', '#include "sub/b.ext"\n',
                         'object "o" visible {\n  id 3\n}\n#include xX7375622f632e657874\n', 'group "c" {\n}\n')
    yield 'cycle', files('#include "a.ext"\n', '#include "main.qsn"\n')
    yield 'refused', files('#include "pipe.ext"\n#include "dir.ext"\n#include "out.ext"\n'
                           '#include "up/outside.ext"\n#include "zero.ext"\n')
    yield 'shaders', files('shader "rtrt_surface" 1 {\n}\n#include "a.ext"\nmaterial "m" {\n  slot 0 @1\n}\n',
                           'shader "rtrt_surface" 1 {\n  roughness 0.5\n}\n')
    # Each file includes the next 64 times: bounded by the total, not the depth.
    yield 'fanout', files('#include "a.ext"\n' * 64, '#include "sub/b.ext"\n' * 64,
                          '#include "sub/c.ext"\n' * 64, 'group "c" {\n}\n')


def shader_fanout(levels, times):
    """Shaders that each name the one before `times` times, under a material."""
    text = 'shader "leaf" 1 {\n}\n'
    for level in range(2, levels + 1):
        text += 'shader "fan" %d {\n  inputs [%s]\n}\n' % (level, ', '.join(['@%d' % (level - 1)] * times))
    return text + 'material "m" {\n  slot 0 @%d\n}\n' % levels


def material_file_seeds():
    head = '//--vyr:mat:8--\n//--vyr:shader:5:0--\n// Solvane material file - x\n'
    # 64 references a level, twelve levels: refused at the third shader.
    yield 'shader_fanout.mat', (head + shader_fanout(12, 64)).encode()


def scene_import_seeds():
    yield 'shader_fanout.qsn', ('group "g" {\n}\n' + shader_fanout(12, 64)).encode()


def options_seeds():
    yield 'saved', (b'"ext" 10,\n"software" "Solvane",\n"vyr_paths" ["textures", "maps"],\n'
                    b'"render_width" 640,\n"render_height" 480,\n"render_samples" 16,\n'
                    b'"render_layer_names" text[2]("a", "b"),\n"render_layers" int[4](1, 2, 3, 4),\n'
                    b'"max_render_time" 2.5,\n"fps" 25,\n')
    yield 'odd_numbers', b'"render_width" 1e30,\n"render_samples" nan,\n"region_sx" -inf,\n"fps" inf,\n'
    yield 'transform', b'"import_transform" matrix(2 0 0 0 0 2 0 0 0 0 2 0 1 2 3 1),\n"meter_scale" 0.01,\n'


def qstring(text):
    b = text.encode('utf-16-be')
    return struct.pack('>I', len(b)) + b


def material_payload_seeds():
    yield 'six', qstring('6')
    yield 'largest', qstring('4294967295')
    yield 'not_a_number', qstring('red')
    yield 'null', struct.pack('>I', 0xFFFFFFFF)
    yield 'claims_more', struct.pack('>I', 0x7FFFFFF0) + b'\0\x36'


def texture_payload_seeds():
    dragged = qstring('0') + qstring('diffuse') + struct.pack('>ii', 3, 9)
    yield 'dragged', dragged
    yield 'cut', dragged[:-3]
    yield 'no_number', qstring('paint') + qstring('') + struct.pack('>ii', -1, 0)
    yield 'files', struct.pack('>I', 2) + qstring('/t/wood.png') + qstring('/t/smoke.vdb')
    yield 'many_files', struct.pack('>I', 0xFFFFFFFF)
    yield 'materials', qstring('1') + qstring('x') + qstring('2147483647') + qstring('2147483648')
    yield 'materials_cut', (qstring('4') + qstring('12'))[:-1]


def zip_bytes(entries, comment=b''):
    out = io.BytesIO()
    with zipfile.ZipFile(out, 'w') as z:
        z.comment = comment
        for entry_name, data, method, mode in entries:
            info = zipfile.ZipInfo(entry_name, date_time=(2020, 1, 1, 0, 0, 0))
            info.compress_type = method
            info.external_attr = mode << 16
            z.writestr(info, data)
    return out.getvalue()


def zip_seeds():
    scene = b'# scene\n' * 8
    settings = b'{"use_logo":false,"use_watermark":true}'
    d, s = zipfile.ZIP_DEFLATED, zipfile.ZIP_STORED
    package = zip_bytes([('tovrin_solvane_viewer_settings_file.settings', settings, d, 0o100644), ('cube.qsn', scene, d, 0o100644),
                         ('textures/note.txt', b'kept', s, 0o100644)], b'made by make_corpus')
    yield 'package.zvp', package
    yield 'folders_and_link.zvp', zip_bytes([('sub/', b'', s, 0o40755), ('sub/scene.qsn', scene, s, 0o100644),
                                             ('sub/link', b'scene.qsn', s, 0o120777)])
    yield 'traversal.zvp', zip_bytes([('cube.qsn', scene, d, 0o100644), ('../escaped.txt', b'out', s, 0o100644),
                                      ('/abs.txt', b'abs', s, 0o100644), ('up', b'../../x', s, 0o120777)])
    yield 'truncated.zvp', package[:len(package) // 2]
    yield 'empty.zip', zip_bytes([])


def configurator_seeds():
    def obj(type_name, *fields):
        return head(1, type_name) + b''.join(fields) + b'}'

    def lst(key, *elements):
        return name(key) + b'[' + b''.join(elements) + b']'

    def text(key, value):
        return field(key, 'U', name(value))

    icon = base64.b64encode(bytes.fromhex('89504e470d0a1a0a0000000d4948445200000001000000010806000000'
                                          '1f15c4890000000d49444154789c6360f8ffff3f0005fe02fe0def46b8'
                                          '0000000049454e44ae426082')).decode()
    way = obj('material_way', text('name', 'Dark'), text('icon', icon),
              lst('multi_material_list', obj('multi_material', field('id', 'W', struct.pack('<I', 4)),
                                             field('sub_id', 'W', struct.pack('<I', 2)))))
    material_set = obj('material_set', text('material_set_name', 'Finish'),
                       lst('multi_material_list', obj('material_id', field('id', 'W', struct.pack('<I', 4)))),
                       lst('material_way_list', way))
    option = obj('product_option', text('name', 'A'), text('scene_set', ''), field('checked', 'B', b'\x01'),
                 lst('material_group_list', obj('material_group_object', text('material_group', 'Trim'))))
    product = obj('product', text('name', 'Lamp'), text('scene_set', 'Base'), field('checked', 'B', b'\x01'),
                  lst('material_group_list'),
                  lst('product_options_group_list', obj('product_options_group', text('name', 'Shade'),
                                                        lst('product_option_list', option))))
    root = obj('configurator', lst('material_set_list', material_set),
               lst('product_group_list', obj('product_group', text('name', 'Products'), lst('product_list', product))),
               field('configMode', 'I', b'\x02'), field('menuLayout', 'w', struct.pack('<i', 1)),
               text('COLOR_PANEL_BACKGROUND', '#ff102030'),
               text('stylesheet', 'QFrame#PresentationMode { background: rgba(10%,20%,30%,100%); }'),
               lst('material_sphere_list', obj('material_sphere', text('name', 'Trim:Blue'), text('icon', icon))),
               lst('studio_list', obj('studio_item', field('studio_id', 'W', struct.pack('<I', 7)), text('icon', icon))),
               text('screenshot_script', 'shot.py'))
    yield 'document.bop', root
    yield 'truncated.bop', root[:len(root) // 2]


def write(target, seeds):
    folder = os.path.join(here, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    for seed_name, data in seeds:
        with open(os.path.join(folder, seed_name), 'wb') as f:
            f.write(data)


write('fuzz_bop', bop_seeds())
write('fuzz_string_map', map_seeds())
write('fuzz_image_reader', exr_seeds())
write('fuzz_scene_header', header_seeds())
write('fuzz_scene_include', include_seeds())
write('fuzz_material_file', material_file_seeds())
write('fuzz_scene_import', scene_import_seeds())
write('fuzz_scene_options', options_seeds())
write('fuzz_material_payload', material_payload_seeds())
write('fuzz_texture_payload', texture_payload_seeds())
write('fuzz_zip_archive', zip_seeds())
write('fuzz_configurator_document', configurator_seeds())
