#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (corpus/<target>/): the documented examples and the
test fixtures, laid out the way each target reads its input. Run it again after changing a
target's input layout; the seeds are committed, the corpora the fuzzer grows are not."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def lb(data):  # a length byte and the bytes
    if isinstance(data, str):
        data = data.encode('utf-8')
    assert len(data) < 256
    return bytes([len(data)]) + data


def u(text):
    return text.encode('utf-8')


def write(target, seeds):
    folder = os.path.join(HERE, 'corpus', target)
    os.makedirs(folder, exist_ok=True)
    for old in os.listdir(folder):
        os.remove(os.path.join(folder, old))
    for i, seed in enumerate(seeds):
        with open(os.path.join(folder, 'seed-%02d' % i), 'wb') as f:
            f.write(seed)


# fuzz_reply: pieces as [length][bytes][silence flag]
def pieces(*parts):
    out = b''
    for data, silence in parts:
        out += lb(data) + bytes([1 if silence else 0])
    return out


write('fuzz_reply', [
    pieces((b'A:01030012', True)),
    pieces((b'A:AV-16x16', True)),
    pieces((b'A:AV-16x16A:AV-16x', True)),
    pieces((b'B:t001002003004', True)),
    pieces((b'C:\x02VGA-8x4F2', True)),
    pieces((b'A:0102', False), (b'0304', True)),
    pieces((b'A:01\x0002', True), (b'Z:MX-128x128', True)),
    pieces((b'A:AV-8x8 V2', True)),
    pieces((b'a:01', True), (b'A:', True)),
])

# fuzz_relay: [id][model][n routes]{pos(2) value}[last reply][pieces 1..3] pieces..., rest
def relay(device, model, routes, last, request_pieces):
    out = lb(device) + lb(model) + bytes([len(routes)])
    for pos, value in routes:
        out += struct.pack('>H', pos) + bytes([value])
    out += lb(last) + bytes([len(request_pieces) - 1])
    for p in request_pieces[:-1]:
        out += lb(p)
    return out + request_pieces[-1]


write('fuzz_relay', [
    relay('A', 'VGA-8x4', [(1, 1), (2, 3), (4, 12)], '', [b'*!']),
    relay('A', 'AV-16x16', [], 'A:0101', [b'*?!']),
    relay('A', 'VGA-4x2', [], 'A:0102', [b'*02<03!']),
    relay('B', 'VGA-4x2', [], 'x', [b'*', b'!']),
    relay('A', 'VGA-4x2', [], '', [b'\x01\x02\x00\x03#']),
    relay('A', 'VGA-4x2', [], 'last', [b'']),
])

# fuzz_presetfile: [codeset][language][mode] then a file, or rows of [name][switch][timing]
FILE_EN = (u'//This is the switch mode preset file of the matrix, please do not modify it.\r\n'
           u'//Saved: 2024-03-09 08:05:07\r\n\r\n'
           u'Preset: Morning\r\n1 1 2 2<\r\nTimer:8:00 ContT:300\r\n\r\n'
           u'Preset: Lectern\r\n3 5\r\n\r\n\r\n'
           u'Preset: Evening\r\n33 1 2 40{\r\nContT:60\r\n')
FILE_ZH = (u'//这是矩阵的切换模式预案文件，请不要随意修改。\r\n\r\n'
           u'预案: 早上\r\n1 1\r\n定时:8:00 \r\nPreset: B\r\n2 2\r\n持续时间:30\r\n'
           u'預案: 晚上 // 注释\r\n4 4[\r\n定時:18:30 持續時間:120\r\n')
write('fuzz_presetfile', [
    bytes([0, 0, 0]) + b'\xef\xbb\xbf' + FILE_EN.encode('utf-8'),
    bytes([0, 0, 0]) + FILE_EN.encode('utf-8'),
    bytes([1, 1, 0]) + FILE_ZH.encode('gb18030'),
    bytes([2, 2, 0]) + FILE_ZH.replace('预案', '預案').encode('big5', 'replace'),
    bytes([3, 0, 0]) + b'\xff\xfe' + FILE_ZH.encode('utf-16-le'),
    bytes([4, 0, 0]) + b'\xfe\xff' + FILE_EN.encode('utf-16-be'),
    bytes([0, 0, 0]) + b'Preset: cut short',
    bytes([0, 1, 1]) + lb('Morning') + lb('1 1 2 2<') + lb('Timer:8:00 ContT:300'),
    bytes([1, 2, 1]) + lb('早上 // x') + lb('1 1\r\n2 2') + lb('定时:8:00 ') + lb(' ') + lb('') + lb(''),
])

# fuzz_timing: [mode] then a text (0), composed values (1) or a schedule (2)
def schedule(rows, start_s, ops):
    out = bytes([2, len(rows)])
    for switch, timing in rows:
        out += lb(switch) + lb(timing)
    out += struct.pack('>I', start_s)[1:]
    out += bytes([len(ops) - 1])
    for op in ops:
        out += op
    return out


def advance(ms):
    return bytes([2]) + struct.pack('>I', ms)[1:]


write('fuzz_timing', [
    bytes([0]) + u('Timer:8:05 ContT:300'),
    bytes([0]) + u('定时:18:30 持续时间:60'),
    bytes([0]) + u('定時:7:5 持續時間:x'),
    bytes([0]) + u('ContT:Timer:1:00'),
    bytes([1, 1, 8, 5, 1]) + struct.pack('>H', 299) + bytes([0]),
    bytes([1, 1, 23, 59, 0, 0, 0, 2]),
    schedule([('1 1', 'Timer:8:00 ContT:2'), ('2 2', 'ContT:1'), ('3 3', '')],
             8 * 3600 - 2, [advance(5000), bytes([0]), advance(3000)]),
    schedule([('1 2 3 4', 'ContT:5'), ('5 6', 'ContT:x')], 0,
             [advance(20000), bytes([1, 1]) + lb('7 7') + lb('Timer:0:00')]),
])

# fuzz_switchtext: [device id] then the switch text
write('fuzz_switchtext', [
    lb('A') + u('1 1 2 2 3 3<'),
    lb(' B ') + u('01 02 03 04['),
    lb('') + u('33 1 2 40 5 6{'),
    lb('#') + u('1,2;3-4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25 26 27 28'),
    lb('A') + u('99999999999 1 2 3'),
    lb('C') + u('128 128 1 1'),
])

# fuzz_portlist: [even flag][max port, 3 bytes][kind] then the text
def portlist(even, maxport, kind, text):
    return bytes([even]) + struct.pack('>I', maxport + 2)[1:] + bytes([kind + 1]) + u(text)


write('fuzz_portlist', [
    portlist(1, 32, 4, '1 2 3 4'),
    portlist(0, 16, 3, '1,2,3'),
    portlist(1, 65535, 4, '35 1 2 35'),
    portlist(0, 128, 6, 'abc#13'),
    portlist(0, 70000, 0, '70000 65535 0 99999999999'),
])

# fuzz_model: [mode] then a designation (0) or its parts (1)
write('fuzz_model', [
    bytes([0]) + u('VGA-4x2'),
    bytes([0]) + u('AV-16x16'),
    bytes([0]) + u('VGA-8x4F2'),
    bytes([0]) + u('MX-128128'),
    bytes([0]) + u('AV-8x8 V2'),
    bytes([0]) + u('16     16'),
    bytes([0]) + u('12345'),
    bytes([1]) + lb('AV-') + bytes([14, 14]) + lb('x') + u('A'),
])

# fuzz_textutil: [mode][number, 4 bytes][width][xor key][search][replacement] then the text
def textutil(mode, number, width, key, search, replacement, text):
    return (bytes([mode]) + struct.pack('>I', (number + 2**31) % 2**32) + bytes([width + 2, key]) +
            lb(search) + lb(replacement) + u(text))


write('fuzz_textutil', [
    textutil(0, 42, 5, 0x5A, '$', ' ', 'abc#13'),
    textutil(1, 1234, 6, 1, '\0', '', '##5 #065#0650#'),
    textutil(2, -3, 8, 0, 'aa', 'a', ' -2147483648 '),
    textutil(4, 7, 3, 255, 'ab', '', '5\0abc'),
    textutil(0, 2147483647, 12, 0, '', '', '+5'),
])

# fuzz_systemdata: [codeset] then the stored image
def image():
    b = bytearray(220)
    struct.pack_into('<iiii', b, 0, 16, 16, 100, 100)
    b[16] = 1
    b[17] = 0
    name = b'192.168.1.20'
    b[18] = len(name)
    b[19:19 + len(name)] = name
    struct.pack_into('<iiiiii', b, 84, 2, 1, ord('A'), 3, 5, 0)
    kind = b'AV-16x16'
    b[104] = len(kind)
    b[105:105 + len(kind)] = kind
    cmd = b'*02<03!'
    b[137] = len(cmd)
    b[138:138 + len(cmd)] = cmd
    b[203] = 2
    b[204] = 3
    b[206] = 1
    struct.pack_into('<iii', b, 208, 800, 600, 4)
    return bytes(b)


write('fuzz_systemdata', [
    bytes([0]) + image(),
    bytes([1]) + image()[:104] + bytes([6]) + '矩阵'.encode('gb18030') + image()[111:],
    bytes([0]) + bytes(220),
    bytes([0]) + image()[:50],
    bytes([0]) + image() + b'extra',
])

# fuzz_settingsfile: [text][bytes][number, 4 bytes] then the file
JSON = (u'{"key": "SOFTWARE\\\\Harnoke\\\\ZqVuduDoro", "values": {'
        u'".Memo": {"type": "string", "data": "memo"}, '
        u'"ComPortMap": {"type": "string", "data": "COM1=/dev/ttyUSB0\\nCOM2=/dev/ttyS1\\n"}, '
        u'"SystemData": {"type": "binary", "data": ["10 00 00 00 10 00 00 00", "01 00"]}, '
        u'"Count": {"type": "int32", "data": 5}}}')
write('fuzz_settingsfile', [
    lb('new') + lb(b'\x01\x02') + b'\0\0\0\x07' + u(JSON),
    lb('') + lb(b'') + b'\xff\xff\xff\xff' + u('{"values": {}}'),
    lb('x') + lb(b'') + b'\0\0\0\0' + u('{"values": {"n": {"type": "int32", "data": 2147483647}}}'),
    lb('x') + lb(b'') + b'\0\0\0\0' + u('{"values": {"n": {"type": "int32", "data": 1.5}}}'),
    lb('x') + lb(b'') + b'\0\0\0\0' + u('not json'),
])

# fuzz_comportmap: [port][path] then the stored text
write('fuzz_comportmap', [
    bytes([8]) + lb('/dev/ttyUSB0') + u('COM1=/dev/ttyS0\nCOM8=/dev/ttyS7\n'),
    bytes([8]) + lb('/dev/ttyUSB0\nCOM1=/dev/null') + u(''),
    bytes([3]) + lb(' /dev/by-id/a=b ') + u('com3=/dev/x\r\nCOM9=/y\njunk\nCOM0=/x\n'),
    bytes([1]) + lb('') + u('COM1=   \nCOM2=\t/dev/ttyACM0\t\n'),
])


# fuzz_videohub: [inputs, 2 bytes][outputs, 2 bytes] then pieces [length][bytes][repeat flag]
def hub(inputs, outputs, *chunks):
    out = struct.pack('>HH', inputs, outputs)
    for chunk in chunks:
        out += lb(chunk) + bytes([0])
    return out


write('fuzz_videohub', [
    hub(16, 16, 'VIDEO OUTPUT ROUTING:\n0 5\n3 15\n\n'),
    hub(16, 16, 'VIDEO OUTPUT ROUTING:\r\n0 ', '5\r\n\r\nPING:\n\n'),
    hub(8, 4, 'INPUT LABELS:\n0 Camera 1\n7 \n\nOUTPUT LABELS:\n3 Projector\t\n\n'),
    hub(8, 4, 'VIDEO OUTPUT LOCKS:\n0 O\n1 U\n2 F\n\n'),
    hub(8, 4, 'VIDEO OUTPUT LOCKS:\n\nVIDEO OUTPUT ROUTING:\n\nCONFIGURATION:\n\n'),
    hub(128, 128, 'OUTPUT LABELS:\n127 \xe6\x8a\x95\xe5\xbd\xb1\xe6\x9c\xba\n\n'),
    hub(4, 4, 'VIDEO OUTPUT ROUTING:\n4 0\n\nVIDEO OUTPUT ROUTING:\n0 0 0\n\n'),
])

# fuzz_allowlist: [peer address] then the list text
write('fuzz_allowlist', [
    lb('127.0.0.1') + u('127.0.0.1, 10.0.0.0/8'),
    lb('::ffff:192.168.1.20') + u('192.168.1.0/24;fe80::/10  ::1'),
    lb('10.1.2.3') + u(''),
    lb('2001:db8::1') + u('2001:db8::/33,bad/99'),
    lb('') + u('192.168.1.300'),
])
