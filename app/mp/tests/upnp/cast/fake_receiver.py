#!/usr/bin/python3
"""A minimal Cast v2 receiver for the sender's tests.

TLS with the receiver's own certificate; 4-byte big-endian length-prefixed
CastMessage frames through the protobuf classes compiled from the player's
description; the connection, heartbeat, receiver and media namespaces. Every
message received is logged as one JSON line. What the receiver does on each
new connection is read at accept from the plan or the mode file (see
next_mode).

usage: fake_receiver.py CLASSES CERTS STATE ADDRESS PORT STALL_PORT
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

sys.path.insert(0, sys.argv[1])
import cast_channel_pb2 as pb  # noqa: E402

certs, state, address = sys.argv[2], sys.argv[3], sys.argv[4]
port, stall_port = int(sys.argv[5]), int(sys.argv[6])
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


def recv_exact(conn, n):
    data = b''
    while len(data) < n:
        chunk = conn.recv(n - len(data))
        if not chunk:
            raise EOFError
        data += chunk
    return data


def auth_reply(mode):
    if mode == 'autherror':
        r = pb.DeviceAuthMessage()
        r.error.error_type = 0
        return r.SerializeToString()
    r = pb.DeviceAuthMessage()
    r.response.client_auth_certificate = read('device.der')
    r.response.intermediate_certificate.append(read('ica.der'))
    if mode == 'pss':
        r.response.signature = read('tls.pss')
        r.response.signature_algorithm = 2
    else:
        sig = bytearray(read('tls.sig'))
        if mode == 'badsig':
            sig[10] ^= 0x40
        r.response.signature = bytes(sig)
    return r.SerializeToString()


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
    while True:
        if mode == 'player':
            # A receiver a player drives: what the test asks it to say goes
            # out between the sender's frames.
            while conn.pending() == 0 and not select.select([conn], [], [], 0.1)[0]:
                say_waiting(conn)
        header = recv_exact(conn, 4)
        body = recv_exact(conn, struct.unpack('>I', header)[0])
        m = pb.CastMessage()
        m.ParseFromString(body)
        entry = {'ns': m.namespace, 'src': m.source_id, 'dst': m.destination_id,
                 'ptype': m.payload_type}
        if m.payload_type == 1:
            entry['binary'] = m.payload_binary.hex()
            log(entry)
            if mode == 'reqid0':
                conn.sendall(frame(NS_RECV, status(1.0, [], 0)))
                continue
            conn.sendall(frame(NS_AUTH, auth_reply(mode), binary=True))
            continue
        msg = json.loads(m.payload_utf8)
        entry['msg'] = msg
        log(entry)
        t = msg.get('type')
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
            try:
                data = urllib.request.urlopen(msg['media']['contentId'], timeout=5).read()
                with open(os.path.join(state, 'fetched.bin'), 'wb') as f:
                    f.write(data)
            except Exception as e:  # logged, the answer still goes out
                log({'fetch_error': str(e)})
            bad = {
                'len_ffffffff': b'\xff\xff\xff\xff',
                'len_64k1': struct.pack('>I', 65537),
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
            conn.sendall(frame(NS_MEDIA, {'type': 'MEDIA_STATUS', 'requestId': rid, 'status': [
                {'mediaSessionId': 3, 'playerState': 'BUFFERING'}]}, src='web-7'))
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
    ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    ctx.load_cert_chain(os.path.join(certs, 'tls.pem'), os.path.join(certs, 'tls.key'))
    try:
        with ctx.wrap_socket(raw, server_side=True) as conn:
            serve(conn, mode)
    except (EOFError, OSError, ssl.SSLError) as e:
        log({'closed': type(e).__name__})


def stall():
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((address, stall_port))
    s.listen(4)
    held = []
    while True:
        c, _ = s.accept()
        held.append(c)  # accepted, never answered


threading.Thread(target=stall, daemon=True).start()
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind((address, port))
server.listen(4)
print('listening', flush=True)
while True:
    c, _ = server.accept()
    threading.Thread(target=handle, args=(c,), daemon=True).start()
