#!/usr/bin/env python3
# A UPnP media renderer (SSDP and HTTP) for the run tests that holds back
# chosen answers, to show whether the player's main loop runs on while the
# output waits for it:
#   held_renderer.py ADDRESS PORT UDN NAME LOG [--hold REQUEST:N ...]
#                    [--hold-until REQUEST N MARKER TEXT] [--fail REQUEST:N ...]
#                    [--stop-reading S]
# REQUEST is a SOAP action's name (PrepareForConnection, GetVolume,
# SetAVTransportURI ...) or SUBSCRIBE; N counts that request from 1.
# --hold        its N-th arrival is answered once the player's LOG shows a
#               script step it did not show then (10 s at most), printing
#               "REQUEST N: a step came while held" or "REQUEST N: no step
#               while held";
# --hold-until  its N-th arrival is answered once LOG holds TEXT after its
#               last line holding MARKER (10 s at most), printing "REQUEST
#               N: TEXT came while held" or "REQUEST N: TEXT never came".
# --fail        its N-th arrival is answered with an HTTP 500 and nothing
#               else ("failed REQUEST N"), as a renderer still starting does;
# --stop-reading  the stream's reader takes S seconds of it through a small
#               receive buffer, then holds its connection open and reads no
#               more, as the connection of a renderer unplugged lingers
#               ("stream: reading stopped").
# Every request is printed as it arrives ("request NAME") and as it is
# answered ("answered NAME"). The renderer sinks FLAC, answers
# PrepareForConnection with connection 5, transport 0 and rendering 0, and
# reads the stream it was given after each Play.
import argparse
import collections
import html
import socket
import threading
import time
import urllib.parse
import urllib.request
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

parser = argparse.ArgumentParser()
parser.add_argument('address')
parser.add_argument('port', type=int)
parser.add_argument('udn')
parser.add_argument('name')
parser.add_argument('log')
parser.add_argument('--hold', action='append', default=[], metavar='REQUEST:N')
parser.add_argument('--hold-until', action='append', default=[], nargs=4,
                    metavar=('REQUEST', 'N', 'MARKER', 'TEXT'))
parser.add_argument('--fail', action='append', default=[], metavar='REQUEST:N')
parser.add_argument('--stop-reading', type=float, default=None, metavar='S')
args = parser.parse_args()

ST = 'urn:schemas-upnp-org:device:MediaRenderer:1'
SINK = 'http-get:*:audio/x-flac:*,http-get:*:audio/flac:*'
holds = {}
for h in args.hold:
    request, n = h.rsplit(':', 1)
    holds[(request, int(n))] = ('step',)
for request, n, marker, text in args.hold_until:
    holds[(request, int(n))] = ('until', marker, text)
failures = set()
for f in args.fail:
    request, n = f.rsplit(':', 1)
    failures.add((request, int(n)))
counts = collections.Counter()
lock = threading.Lock()


def say(line):
    with lock:
        print(line, flush=True)


def player_log():
    try:
        with open(args.log, 'rb') as f:
            return f.read().decode('utf-8', 'replace')
    except OSError:
        return ''


def hold(request, n, how):
    if how[0] == 'step':
        before = player_log().count('script line ')
        for _ in range(200):
            if player_log().count('script line ') > before:
                say('%s %d: a step came while held' % (request, n))
                return
            time.sleep(0.05)
        say('%s %d: no step while held' % (request, n))
        return
    _, marker, text = how
    for _ in range(200):
        log = player_log()
        at = log.rfind(marker)
        if at >= 0 and log.find(text, at) >= 0:
            say('%s %d: %s came while held' % (request, n, text))
            return
        time.sleep(0.05)
    say('%s %d: %s never came' % (request, n, text))


def arrived(request):
    """Prints the arrival and holds it when asked; false when its answer is
    to fail."""
    with lock:
        counts[request] += 1
        n = counts[request]
    say('request %s' % request)
    how = holds.get((request, n))
    if how is not None:
        hold(request, n, how)
    if (request, n) in failures:
        say('failed %s %d' % (request, n))
        return False
    return True


# The stream the renderer was given; read after each Play, as a renderer
# does, until the player ends it.
stream = ['']


def fetch(url):
    if args.stop_reading is not None:
        stall(url)
        return
    try:
        with urllib.request.urlopen(url, timeout=30) as r:
            while r.read(65536):
                pass
    except Exception as e:
        say('fetch ended: %s' % type(e).__name__)


def stall(url):
    """Reads the stream for --stop-reading seconds through a small receive
    buffer (so that the connection's buffers do not go on taking the stream
    for it), then holds the connection open without reading."""
    parts = urllib.parse.urlsplit(url)
    try:
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 4096)
        s.settimeout(30)
        s.connect((parts.hostname, parts.port or 80))
        s.sendall(('GET %s HTTP/1.1\r\nHost: %s\r\nConnection: close\r\n\r\n' % (
            parts.path or '/', parts.netloc)).encode())
        began = time.monotonic()
        while time.monotonic() - began < args.stop_reading:
            if not s.recv(4096):
                say('fetch ended: the stream ended')
                return
    except OSError as e:
        say('fetch ended: %s' % type(e).__name__)
        return
    say('stream: reading stopped')
    while True:
        time.sleep(60)


def service(kind):
    return ('<service><serviceType>urn:schemas-upnp-org:service:%s:1</serviceType>'
            '<serviceId>urn:upnp-org:serviceId:%s</serviceId><SCPDURL>/scpd/%s</SCPDURL>'
            '<controlURL>/ctl/%s</controlURL><eventSubURL>/evt/%s</eventSubURL></service>') % (
            kind, kind, kind, kind, kind)


DESCRIPTION = ('<?xml version="1.0"?><root xmlns="urn:schemas-upnp-org:device-1-0">'
               '<specVersion><major>1</major><minor>0</minor></specVersion><device>'
               '<deviceType>%s</deviceType><friendlyName>%s</friendlyName><UDN>%s</UDN>'
               '<serviceList>%s%s%s</serviceList></device></root>') % (
    ST, html.escape(args.name), args.udn, service('ConnectionManager'),
    service('RenderingControl'), service('AVTransport'))


class Handler(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def log_message(self, *_):
        pass

    def send(self, body, status=200, headers=()):
        data = body.encode()
        self.send_response(status)
        self.send_header('Content-Type', 'text/xml; charset="utf-8"')
        for name, value in headers:
            self.send_header(name, value)
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        self.wfile.write(data)

    def do_GET(self):
        if self.path == '/description.xml':
            self.send(DESCRIPTION)
        else:
            self.send('', 404)

    def do_SUBSCRIBE(self):
        arrived('SUBSCRIBE')
        self.send('', headers=(('SID', 'uuid:held-sub-%s' % self.path.strip('/').replace('/', '-')),
                               ('TIMEOUT', 'Second-1800')))
        say('answered SUBSCRIBE')

    def do_UNSUBSCRIBE(self):
        self.send('')

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', '0')))
        action = self.headers.get('SOAPACTION', '').strip('"').split('#')[-1]
        kind = self.path.split('/')[-1]
        if not arrived(action):
            self.send('', 500)
            return
        inner = ''
        if action == 'GetProtocolInfo':
            inner = '<Source></Source><Sink>%s</Sink>' % html.escape(SINK)
        elif action == 'GetVolume':
            inner = '<CurrentVolume>40</CurrentVolume>'
        elif action == 'PrepareForConnection':
            inner = '<ConnectionID>5</ConnectionID><AVTransportID>0</AVTransportID><RcsID>0</RcsID>'
        if action == 'SetAVTransportURI':
            text = body.decode('utf-8', 'replace')
            at, end = text.find('<CurrentURI>'), text.find('</CurrentURI>')
            if 0 <= at < end:
                stream[0] = html.unescape(text[at + len('<CurrentURI>'):end])
        elif action == 'Play' and stream[0]:
            threading.Thread(target=fetch, args=(stream[0],), daemon=True).start()
        self.send('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/'
                  'envelope/" s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
                  '<u:%sResponse xmlns:u="urn:schemas-upnp-org:service:%s:1">%s</u:%sResponse>'
                  '</s:Body></s:Envelope>' % (action, kind, inner, action))
        say('answered %s' % action)


def ssdp():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(('', 1900))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                 socket.inet_aton('239.255.255.250') + socket.inet_aton(args.address))
    location = 'http://%s:%d/description.xml' % (args.address, args.port)
    while True:
        data, peer = s.recvfrom(4096)
        text = data.decode('utf-8', 'replace')
        if not text.startswith('M-SEARCH') or (ST not in text and 'ssdp:all' not in text):
            continue
        reply = ('HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\nLOCATION: %s\r\n'
                 'SERVER: Linux/1 UPnP/1.0 held/1\r\nST: %s\r\nUSN: %s::%s\r\n\r\n') % (
            location, ST, args.udn, ST)
        out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        out.bind((args.address, 0))
        out.sendto(reply.encode(), peer)
        out.close()


threading.Thread(target=ssdp, daemon=True).start()
ThreadingHTTPServer((args.address, args.port), Handler).serve_forever()
