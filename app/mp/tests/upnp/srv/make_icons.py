# Writes the own devices' two icons (64 and 128 pixels square) into the
# folder argv[1], with zlib only.
import struct, sys, zlib
def png(path, size, rgb):
    raw = b''.join(b'\x00' + bytes(rgb) * size for _ in range(size))
    def chunk(kind, data):
        return struct.pack('>I', len(data)) + kind + data + struct.pack('>I', zlib.crc32(kind + data))
    with open(path, 'wb') as f:
        f.write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', size, size, 8, 2, 0, 0, 0))
                + chunk(b'IDAT', zlib.compress(raw)) + chunk(b'IEND', b''))
png(sys.argv[1] + '/upnp_icon.png', 64, (30, 90, 200))
png(sys.argv[1] + '/upnp_icon_2x.png', 128, (200, 90, 30))
