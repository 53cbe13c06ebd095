#!/usr/bin/python3
"""A minimal Cast v2 receiver for the sender's tests.

TLS with the receiver's own certificate; 4-byte big-endian length-prefixed
CastMessage frames through the published message classes (see
published_cast_channel.py), never through the player's own description; the
device-authentication, connection, heartbeat, receiver and media namespaces.
Every frame the sender writes must be one the published classes read whole
and write back to the same bytes, within the frame bound, on a virtual
connection the sender opened with CONNECT. Else the receiver logs why: a
"bad_frame" ends the connection, an "unconnected" message is dropped. Every message received is logged as one JSON line. What the
receiver does on each new connection is read at accept from the plan or the
mode file (see next_mode).

With ANNOUNCE (a JSON list of {"address", "instance", "properties"}) it first
announces those receivers as "_googlecast._tcp" with python3-zeroconf, one
responder an address, so once it listens they are registered.

usage: fake_receiver.py CERTS STATE ADDRESS PORT STALL_PORT [ANNOUNCE]
"""
import json
import os
import select
import socket
import ssl
import struct
import sys
import threading
import time
import urllib.request

from published_cast_channel import MAX_FRAME, pb

certs, state, address = sys.argv[1], sys.argv[2], sys.argv[3]
port, stall_port = int(sys.argv[4]), int(sys.argv[5])
announce_file = sys.argv[6] if len(sys.argv) > 6 else None
NS_AUTH = 'urn:x-cast:com.google.cast.tp.deviceauth'
NS_HB = 'urn:x-cast:com.google.cast.tp.heartbeat'
NS_CONN = 'urn:x-cast:com.google.cast.tp.connection'
NS_MEDIA = 'urn:x-cast:com.google.cast.media'
NS_RECV = 'urn:x-cast:com.google.cast.receiver'
log_lock = threading.Lock()


def read(name):
    with open(os.path.join(certs, name), 'rb') as f:
        return f.read()


def log(entry):
    with log_lock, open(os.path.join(state, 'log.jsonl'), 'a') as f:
        f.write(json.dumps(dict(entry, t=round(time.monotonic(), 3))) + '\n')


def frame(ns, payload, src='receiver-0', dst='kestrov-0', binary=False):
    m = pb.CastMessage()
    m.protocol_version = 0
    m.source_id, m.destination_id, m.namespace = src, dst, ns
    if binary:
        m.payload_type = 1
        m.payload_binary = payload
    else:
        m.payload_type = 0
        m.payload_utf8 = payload if isinstance(payload, str) else json.dumps(payload)
    b = m.SerializeToString()
    return struct.pack('>I', len(b)) + b


def sized(ns, message, size, src):
    """The frame of `message` (a dict) whose CastMessage is `size` bytes
    long, with a "pad" member of the length that takes."""
    pad = 0
    for _ in range(4):
        f = frame(ns, dict(message, pad='x' * pad), src=src)
        if len(f) - 4 == size:
            return f
        pad += size - (len(f) - 4)
    raise ValueError('no frame of %d bytes' % size)


def recv_exact(conn, n):
    data = b''
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


# The device key's signatures over the TLS certificate, by (signature
# algorithm, hash algorithm) as the published enums number them.
SIGNATURES = {
    (pb.RSASSA_PKCS1v15, pb.SHA1): 'tls.sha1',
    (pb.RSASSA_PKCS1v15, pb.SHA256): 'tls.sig',
    (pb.RSASSA_PSS, pb.SHA256): 'tls.pss',
}


def auth_reply(mode, challenge):
    """The answer to `challenge`: signed as it asks (its published defaults,
    RSASSA-PKCS1-v1_5 over SHA-1, when it names nothing), or as the mode
    forces ('sha256', 'pss'); 'badsig' spoils the signature, 'autherror'
    answers an AuthError."""
    r = pb.DeviceAuthMessage()
    algorithms = {'sha256': (pb.RSASSA_PKCS1v15, pb.SHA256),
                  'pss': (pb.RSASSA_PSS, pb.SHA256)}.get(
        mode, (challenge.signature_algorithm, challenge.hash_algorithm))
    if mode == 'autherror' or algorithms not in SIGNATURES:
        r.error.error_type = (pb.AuthError.INTERNAL_ERROR if mode == 'autherror'
                              else pb.AuthError.SIGNATURE_ALGORITHM_UNAVAILABLE)
        return r.SerializeToString()
    r.response.client_auth_certificate = read('device.der')
    r.response.intermediate_certificate.append(read('ica.der'))
    r.response.signature_algorithm, r.response.hash_algorithm = algorithms
    sig = bytearray(read(SIGNATURES[algorithms]))
    if mode == 'badsig':
        sig[10] ^= 0x40
    r.response.signature = bytes(sig)
    return r.SerializeToString()


class BadFrame(Exception):
    """A frame of the sender's that the published classes do not take."""


def published(message, data, what):
    """Reads `data` as `message`: whole (required fields there) and written
    back by the published classes to the very same bytes, so no field, value
    or encoding the description lacks went out."""
    try:
        message.ParseFromString(data)
    except Exception as e:
        raise BadFrame('%s unreadable: %r' % (what, e))
    if not message.IsInitialized():
        raise BadFrame('%s lacks %s' % (what, ', '.join(message.FindInitializationErrors())))
    message.DiscardUnknownFields()
    if message.SerializeToString() != data:
        raise BadFrame('%s not as the published classes write it' % what)
    return message


def status(level, apps, request_id=None):
    s = {'type': 'RECEIVER_STATUS',
         'status': {'applications': apps, 'volume': {'level': level, 'muted': False}}}
    if request_id is not None:
        s['requestId'] = request_id
    return s


APP = [{'appId': 'CC1AD845', 'transportId': 'web-7', 'sessionId': 'sess-1'}]
# Levels the GET_STATUS answers after the handshake's carry, in turn.
LEVELS = [0.25, -1, 5, 0.125, 0.125, 'NaN']


def say_waiting(conn):
    """Mode 'player': sends what the test wrote into STATE/say (JSON lines,
    each sent on "_ns" when given, else the media namespace)."""
    path = os.path.join(state, 'say')
    if not os.path.exists(path):
        return
    with open(path) as f:
        lines = f.read().splitlines()
    os.unlink(path)
    for line in lines:
        msg = json.loads(line)
        ns = msg.pop('_ns', NS_MEDIA)
        conn.sendall(frame(ns, msg, src='receiver-0' if ns == NS_RECV else 'web-7'))
        log({'said': msg})


fetches = []


def fetch(url):
    with log_lock:
        fetches.append(url)
        name = 'fetched-%d.bin' % len(fetches)
    # A live stream announces a length far beyond memory: read it in pieces
    # until the sender closes it.
    got = 0
    try:
        with urllib.request.urlopen(url, timeout=30) as r, \
                open(os.path.join(state, name), 'wb') as f:
            while True:
                piece = r.read(65536)
                if not piece:
                    break
                f.write(piece)
                got += len(piece)
    except Exception as e:  # logged, the answer still goes out
        log({'fetch_error': repr(e)})
    log({'fetched': got})


def serve(conn, mode):
    get_status = 0
    connected = set()  # the virtual connections the sender opened
    while True:
        if mode == 'player':
            # A receiver a player drives: what the test asks it to say goes
            # out between the sender's frames.
            while conn.pending() == 0 and not select.select([conn], [], [], 0.1)[0]:
                say_waiting(conn)
        header = recv_exact(conn, 4)
        length = struct.unpack('>I', header)[0]
        if length > MAX_FRAME:
            raise BadFrame('frame of %d bytes' % length)
        body = recv_exact(conn, length)
        m = published(pb.CastMessage(), body, 'CastMessage')
        if m.protocol_version != pb.CastMessage.CASTV2_1_0 or \
                m.HasField('payload_utf8') != (m.payload_type == pb.CastMessage.STRING) or \
                m.HasField('payload_binary') != (m.payload_type == pb.CastMessage.BINARY):
            raise BadFrame('version %d, payload type %d with %s' % (
                m.protocol_version, m.payload_type,
                'text' if m.HasField('payload_utf8') else 'binary'))
        entry = {'ns': m.namespace, 'src': m.source_id, 'dst': m.destination_id,
                 'ptype': m.payload_type}
        if m.payload_type == pb.CastMessage.BINARY:
            entry['binary'] = m.payload_binary.hex()
            log(entry)
            if m.namespace != NS_AUTH:
                raise BadFrame('binary payload on ' + m.namespace)
            auth = published(pb.DeviceAuthMessage(), m.payload_binary, 'DeviceAuthMessage')
            if not auth.HasField('challenge') or auth.HasField('response') or \
                    auth.HasField('error'):
                raise BadFrame('the sender sent no bare challenge')
            if mode == 'reqid0':
                conn.sendall(frame(NS_RECV, status(1.0, [], 0)))
                continue
            conn.sendall(frame(NS_AUTH, auth_reply(mode, auth.challenge), binary=True))
            continue
        try:
            msg = json.loads(m.payload_utf8)
        except ValueError as e:
            raise BadFrame('payload is not JSON: %r' % e)
        entry['msg'] = msg
        log(entry)
        t = msg.get('type')
        if m.namespace == NS_CONN:
            if t == 'CONNECT':
                connected.add(m.destination_id)
            elif t == 'CLOSE':
                connected.discard(m.destination_id)
        elif m.destination_id not in connected:
            # As a receiver does: nothing reaches a destination the sender
            # did not connect to.
            log({'unconnected': m.destination_id, 'type': t})
            continue
        rid = msg.get('requestId')
        if mode == 'player' and t in ('GET_STATUS', 'LAUNCH', 'LOAD', 'PLAY'):
            # Full volume, no application until launched; the stream is
            # fetched beside the answers.
            if t == 'GET_STATUS':
                get_status += 1
                conn.sendall(frame(NS_RECV, status(1.0, APP if get_status > 1 else [], rid)))
            elif t == 'LAUNCH':
                get_status += 1
                conn.sendall(frame(NS_RECV, status(1.0, APP, rid)))
            elif t == 'LOAD':
                threading.Thread(target=fetch, args=(msg['media']['contentId'],),
                                 daemon=True).start()
                conn.sendall(frame(NS_MEDIA, {'type': 'MEDIA_STATUS', 'requestId': rid, 'status': [
                    {'mediaSessionId': 3, 'playerState': 'BUFFERING'}]}, src='web-7'))
            else:
                conn.sendall(frame(NS_MEDIA, {'type': 'MEDIA_STATUS', 'requestId': rid, 'status': [
                    {'mediaSessionId': 3, 'playerState': 'PLAYING'}]}, src='web-7'))
            continue
        if t == 'GET_STATUS':
            get_status += 1
            if get_status == 1:
                apps = APP if mode == 'running' else []
                conn.sendall(frame(NS_RECV, status(0.5, apps, rid)))
            else:
                level = LEVELS[(get_status - 2) % len(LEVELS)]
                text = json.dumps(status(0.0, APP, rid)).replace('0.0', str(level), 1)
                conn.sendall(frame(NS_RECV, text))
        elif t == 'LAUNCH':
            apps = [] if mode == 'noapps' else APP
            conn.sendall(frame(NS_RECV, status(0.5, apps, rid)))
        elif t == 'PING':
            # Answer, and ask the sender for its own PONG.
            conn.sendall(frame(NS_HB, {'type': 'PONG'}, src='web-7'))
            conn.sendall(frame(NS_HB, {'type': 'PING'}, src='web-7'))
        elif t == 'LOAD':
            answer = {'type': 'MEDIA_STATUS', 'requestId': rid, 'status': [
                {'mediaSessionId': 3, 'playerState': 'BUFFERING'}]}
            # A broken answer goes out at once, the stream never fetched.
            bad = {
                'len_ffffffff': b'\xff\xff\xff\xff',
                'len_64k1': sized(NS_MEDIA, answer, MAX_FRAME + 1, 'web-7')
                if mode == 'len_64k1' else None,
                'truncated': struct.pack('>I', 100) + b'\x08\x00\x12',
                'nonjson': frame(NS_MEDIA, 'this is { not json'),
                'binhb': frame(NS_HB, b'{"type":"PING"}', binary=True),
                'version1': b'\x00\x00\x00\x07\x08\x01\x12\x01a\x1a\x00',
            }.get(mode)
            if bad is not None:
                conn.sendall(bad)
                if mode == 'truncated':
                    conn.shutdown(socket.SHUT_RDWR)
                    return
                time.sleep(1)
                return
            try:
                data = urllib.request.urlopen(msg['media']['contentId'], timeout=5).read()
                with open(os.path.join(state, 'fetched.bin'), 'wb') as f:
                    f.write(data)
            except Exception as e:  # logged, the answer still goes out
                log({'fetch_error': str(e)})
            if mode == 'len_64k':
                # The longest frame the sender takes.
                conn.sendall(sized(NS_MEDIA, answer, MAX_FRAME, 'web-7'))
                continue
            conn.sendall(frame(NS_MEDIA, answer, src='web-7'))
        elif t == 'PLAY':
            conn.sendall(frame(NS_MEDIA, {'type': 'MEDIA_STATUS', 'requestId': rid, 'status': [
                {'mediaSessionId': 3, 'playerState': 'PLAYING'}]}, src='web-7'))
            conn.sendall(frame(NS_MEDIA, {'type': 'MEDIA_STATUS', 'requestId': 0, 'status': [
                {'mediaSessionId': 3, 'playerState': 'PAUSED'}]}, src='web-7'))
        elif t == 'STOP':
            conn.sendall(frame(NS_MEDIA, {'type': 'MEDIA_STATUS', 'requestId': rid, 'status': [
                {'mediaSessionId': 3, 'playerState': 'IDLE', 'idleReason': 'CANCELLED'}]},
                src='web-7'))
            if mode == 'idle_error':
                conn.sendall(frame(NS_MEDIA, {'type': 'MEDIA_STATUS', 'status': [
                    {'mediaSessionId': 3, 'playerState': 'IDLE', 'idleReason': 'ERROR'}]},
                    src='web-7'))
        elif t == 'CLOSE' and m.namespace == NS_CONN:
            conn.sendall(frame(NS_CONN, {'type': 'CLOSE'}, src='web-7'))


def next_mode():
    """The mode of a new connection. With STATE/plan the first of its lines
    is taken ("MODE [ROOTS]"): ROOTS, when given, is copied to STATE/roots.pem
    before the handshake, so the sender checks that connection's answer
    against it. Else STATE/mode."""
    plan = os.path.join(state, 'plan')
    if os.path.exists(plan):
        with open(plan) as f:
            lines = [line for line in f.read().splitlines() if line.strip()]
        if lines:
            with open(plan + '.tmp', 'w') as f:
                f.write(''.join(line + '\n' for line in lines[1:]))
            os.replace(plan + '.tmp', plan)
            words = lines[0].split()
            if len(words) > 1:
                data = b'' if words[1] == '-' else read(words[1])
                with open(os.path.join(state, 'roots.tmp'), 'wb') as f:
                    f.write(data)
                os.replace(os.path.join(state, 'roots.tmp'), os.path.join(state, 'roots.pem'))
            log({'accepted': lines[0]})
            return words[0]
    with open(os.path.join(state, 'mode')) as f:
        return f.read().strip()


def handle(raw):
    mode = next_mode()
    if mode == 'stall':
        # Accepted and never answered, as the stalling listener does, until
        # the sender gives up.
        try:
            while raw.recv(1 << 16):
                pass
        except OSError:
            pass
        raw.close()
        log({'closed': 'stalled'})
        return
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(certs, 'tls.pem'), os.path.join(certs, 'tls.key'))
    why = 'ended'
    try:
        with ctx.wrap_socket(raw, server_side=True) as conn:
            serve(conn, mode)
    except BadFrame as e:
        log({'bad_frame': str(e)})
        why = 'BadFrame'
    except (EOFError, OSError, ssl.SSLError) as e:
        why = type(e).__name__
    log({'closed': why})


def stall():
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((address, stall_port))
    s.listen(4)
    held = []
    while True:
        c, _ = s.accept()
        held.append(c)  # accepted, never answered


def announce(path):
    """Registers the receivers of the ANNOUNCE file; the responders, which
    must stay referenced while they answer."""
    from zeroconf import IPVersion, ServiceInfo, Zeroconf
    with open(path) as f:
        entries = json.load(f)
    responders = {}
    for e in entries:
        if e['address'] not in responders:
            responders[e['address']] = Zeroconf(interfaces=[e['address']],
                                                ip_version=IPVersion.V4Only)
        responders[e['address']].register_service(ServiceInfo(
            '_googlecast._tcp.local.', e['instance'] + '._googlecast._tcp.local.',
            addresses=[socket.inet_aton(e['address'])], port=8009,
            properties=e['properties'], server=e['instance'] + '.local.'))
    print('registered', flush=True)
    return responders


responders = announce(announce_file) if announce_file else {}
threading.Thread(target=stall, daemon=True).start()
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind((address, port))
server.listen(4)
print('listening', flush=True)
while True:
    c, _ = server.accept()
    threading.Thread(target=handle, args=(c,), daemon=True).start()
