#!/usr/bin/python3
"""A media server for the control point's tests: SSDP answers, a description,
ContentDirectory's Browse and GENA subscriptions, and on the test's request
(GET /notify?seq=N&id=V) a NOTIFY with SystemUpdateID V to the subscriber.

usage: fake_media_server.py ADDRESS PORT UDN [FOLDER | --many=cut|stall]

Without FOLDER it lies (impossible counts, endless pages, text that is no
XML, other schemes, odd titles, faults, an endless and a silent answer, a
folder of 1,200 empty folders whose second page ends the connection
unanswered, as a server killed while the pages are asked for). With --many its root holds
one container "Many" of 1,200 folders, whose second page ends the
connection unanswered (cut) or after 40 s of silence (stall). With FOLDER it serves that folder's FLAC
files as the items of one container "Music", read afresh at each Browse, and
the files themselves under /files/ (with byte ranges), as a server whose
content changes while the player knows it. A track's picture of the same
name (.jpg, .png, or a PNG without an extension) beside it is its
albumArtURI, served under /art/ (NAME.delays holds a wait for each request
of it in turn). A track with NAME.nolength beside it is served without a
Content-Length (its ranges end with "/*", the connection closes after each
answer) and its res names its size. A track with NAME.hold beside it ("N
LOG") sends its first 64 bytes at its N-th download, then holds the rest
until the player's LOG shows a script step it did not show when the hold
began (10 s at most), printing "hold NAME: a step came while held" or "hold
NAME: no step while held", so a test can show whether the player's main
loop runs on while its read waits; root.hold beside them ("LOG") holds the
first Browse of the root the same way, as "hold root".
"""
import os
import socket, struct, sys, threading, time, html, http.client, urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
ADDR, PORT, UDN = sys.argv[1], int(sys.argv[2]), sys.argv[3]
MANY = sys.argv[4][len('--many='):] if len(sys.argv) > 4 and sys.argv[4].startswith('--many=') else None
FOLDER = sys.argv[4] if len(sys.argv) > 4 and MANY is None else None
LOC = 'http://%s:%d/desc.xml' % (ADDR, PORT)
# The subscription's id, the server's own: two servers of the test never
# share one.
SID = 'uuid:sub-' + UDN[5:]
ST = 'urn:schemas-upnp-org:device:MediaServer:1'
DESC = ('<?xml version="1.0"?><root xmlns="urn:schemas-upnp-org:device-1-0"><device>'
        '<deviceType>%s</deviceType><friendlyName>%s</friendlyName><UDN>%s</UDN>'
        '<serviceList><service><serviceType>urn:schemas-upnp-org:service:ContentDirectory:1'
        '</serviceType><serviceId>urn:upnp-org:serviceId:ContentDirectory</serviceId>'
        '<SCPDURL>/cds.xml</SCPDURL><controlURL>/ctl</controlURL><eventSubURL>/evt</eventSubURL>'
        '</service></serviceList></device></root>') % (ST, 'Folder Server' if FOLDER else 'Liar', UDN)
NS = ('xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/" xmlns:dc="http://purl.org/dc/elements/1.1/" '
      'xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/"')
def item(i, parent, title, url='http://%s:%d/a.mp3' % (ADDR, PORT), art=None):
    a = '<upnp:albumArtURI>%s</upnp:albumArtURI>' % html.escape(art) if art else ''
    return ('<item id="%s" parentID="%s"><dc:title>%s</dc:title>'
            '<upnp:class>object.item.audioItem.musicTrack</upnp:class>%s'
            '<res protocolInfo="http-get:*:audio/mpeg:*">%s</res></item>') % (
                html.escape(i), html.escape(parent), html.escape(title), a, html.escape(url))
def container(i, parent, title):
    return ('<container id="%s" parentID="%s"><dc:title>%s</dc:title>'
            '<upnp:class>object.container.storageFolder</upnp:class></container>') % (i, parent, title)
def playlist(i, parent, title):
    return ('<container id="%s" parentID="%s"><dc:title>%s</dc:title>'
            '<upnp:class>object.container.playlistContainer</upnp:class></container>') % (i, parent, title)
def damaged(oid):
    return [item('d1', oid, 'file', 'file:///etc/passwd'), item('d2', oid, 'script', 'javascript:alert(1)'),
            '<item id="d3" parentID="%s"><upnp:class>object.item.audioItem</upnp:class></item>' % oid,
            '<item id="d4" parentID="%s"><dc:title>video</dc:title><upnp:class>object.item.videoItem'
            '</upnp:class><res>http://%s:%d/v.mp4</res></item>' % (oid, ADDR, PORT)]
def didl(objects):
    return '<DIDL-Lite %s>%s</DIDL-Lite>' % (NS, ''.join(objects))
A, B = '64$18488869', '64$56022206'
ART_TYPES = {'.jpg': 'image/jpeg', '.png': 'image/png', '': 'image/png'}
def art_of(name):
    """A track's albumArtURI: the picture of its name beside it, served under /art/."""
    for ext in ART_TYPES:
        if os.path.exists(os.path.join(FOLDER, name[:-5] + ext)):
            url = 'http://%s:%d/art/%s' % (ADDR, PORT, urllib.parse.quote(name[:-5] + ext))
            return '<upnp:albumArtURI>%s</upnp:albumArtURI>' % html.escape(url)
    return ''
ART_GETS = {}
def art_delay(name):
    """Waits before the N-th answer for a picture as NAME.delays beside it
    says (seconds, one word a request), so a test can hold one download."""
    with ART_LOCK:
        n = ART_GETS.get(name, 0)
        ART_GETS[name] = n + 1
    try:
        with open(os.path.join(FOLDER, name + '.delays')) as f:
            delays = f.read().split()
    except OSError:
        return
    if n < len(delays) and float(delays[n]) > 0:
        sys.stderr.write('art: holding %s\n' % name); sys.stderr.flush()
        time.sleep(float(delays[n]))
        sys.stderr.write('art: the hold of %s ended\n' % name); sys.stderr.flush()
ART_LOCK = threading.Lock()
FILE_GETS = {}
HELD_FIRST_BYTES = 64
def held_log(name):
    """The player's log to watch when this download of NAME is the one its
    NAME.hold names, else None."""
    with ART_LOCK:
        n = FILE_GETS.get(name, 0) + 1
        FILE_GETS[name] = n
    try:
        with open(os.path.join(FOLDER, name + '.hold')) as f:
            words = f.read().split(None, 1)
    except OSError:
        return None
    return words[1].strip() if len(words) == 2 and words[0] == str(n) else None
def script_steps(log):
    try:
        with open(log, 'rb') as f:
            return f.read().count(b'script line ')
    except OSError:
        return 0
def hold_download(name, log):
    before = script_steps(log)
    sys.stderr.write('hold %s: holding\n' % name); sys.stderr.flush()
    came = False
    for _ in range(200):
        if script_steps(log) > before:
            came = True
            break
        time.sleep(0.05)
    sys.stderr.write('hold %s: %s\n' % (name, 'a step came while held' if came
                                          else 'no step while held'))
    sys.stderr.flush()
ROOT_HOLDS = [0]
def hold_root():
    """The first Browse of the root with root.hold beside the tracks (the
    player's LOG its text) answers only once a script step came, as a held
    download does: a test shows whether the main loop runs on meanwhile."""
    try:
        with open(os.path.join(FOLDER, 'root.hold')) as f:
            log = f.read().strip()
    except OSError:
        return
    with ART_LOCK:
        ROOT_HOLDS[0] += 1
        first = ROOT_HOLDS[0] == 1
    if first and log:
        hold_download('root', log)
def folder_page(oid):
    if oid == '0':
        hold_root()
        return didl([container('music', '0', 'Music')]), 1, 1
    if oid != 'music':
        return didl([]), 0, 0
    names = sorted(n for n in os.listdir(FOLDER) if n.endswith('.flac'))
    objs = [('<item id="f:%s" parentID="music"><dc:title>%s</dc:title>'
             '<upnp:class>object.item.audioItem.musicTrack</upnp:class>%s'
             '<res protocolInfo="http-get:*:audio/x-flac:*"%s>%s</res></item>') % (
                 html.escape(n), html.escape(n[:-5]), art_of(n), size_of(n),
                 html.escape('http://%s:%d/files/%s' % (ADDR, PORT, urllib.parse.quote(n))))
            for n in names]
    return didl(objs), len(objs), len(objs)
def no_length(name):
    return os.path.exists(os.path.join(FOLDER, os.path.basename(name) + '.nolength'))
def size_of(name):
    """The res's size attribute of a track served without a length."""
    if not no_length(name):
        return ''
    return ' size="%d"' % os.path.getsize(os.path.join(FOLDER, name))
def page(oid, start):
    """(result text, NumberReturned, TotalMatches)"""
    if FOLDER is not None:
        return folder_page(oid)
    if MANY is not None:
        if oid == '0':
            return didl([container('many', '0', 'Many')]), 1, 1
        n = min(512, max(0, 1200 - start)) if oid == 'many' else 0
        return didl([container('f%04d' % (start + k), oid, 'Folder %04d' % (start + k))
                     for k in range(n)]), n, 1200 if oid == 'many' else 0
    if oid == '0':
        names = ['huge', 'endless', 'over', 'notxml', 'big', 'schemes', 'titles', 'lists', 'cut']
        objs = [container(n, '0', n) for n in names] + [container(A, '0', 'A'), container(B, '0', 'B')]
        return didl(objs), len(objs), len(objs)
    if oid == 'huge':
        return didl([]), 0, 4000000000
    if oid == 'endless':
        return didl([item('e%d' % (start + k), oid, 'e%d' % (start + k)) for k in range(512)]), 512, 4000000000
    if oid == 'over':
        n = min(10, max(0, 30 - start))
        return didl([item('o%d' % (start + k), oid, 'o%d' % (start + k)) for k in range(n)]), 512, 30
    if oid == 'cut':
        n = min(512, max(0, 1200 - start))
        return didl([container('c%d' % (start + k), oid, 'c%d' % (start + k)) for k in range(n)]), n, 1200
    if oid == 'notxml':
        return 'this is <not xml', 1, 1
    if oid == 'big':
        return didl([item('b', oid, 'x' * (21 * 1024 * 1024))]), 1, 1
    if oid == 'schemes':
        objs = [item('s1', oid, 'file', 'file:///etc/passwd', 'file:///etc/shadow'),
                item('s2', oid, 'smb', 'smb://h/s/a.mp3', 'smb://h/s/a.jpg'),
                item('s3', oid, 'script', 'javascript:alert(1)', 'javascript:alert(2)'),
                item('s4', oid, 'web', 'http://%s:%d/ok.mp3' % (ADDR, PORT))]
        return didl(objs), 4, 4
    if oid == 'titles':
        objs = [item('t1', oid, 'a%2Fb'), item('t2', oid, 'L' * 9000), item('t3', oid, '50%25')]
        return didl(objs), 3, 3
    if oid == 'lists':
        objs = [playlist('damaged', oid, 'Damaged'), playlist('mixed', oid, 'Mixed'),
                playlist('band', oid, 'Band')]
        return didl(objs), 3, 3
    if oid == 'band':
        # Two songs of one album artist, each with an artist of its own.
        objs = [item('b%d' % n, oid, 'song %d' % n, 'http://%s:%d/ok.mp3' % (ADDR, PORT))
                .replace('</dc:title>', '</dc:title><upnp:artist>player %d</upnp:artist>'
                         '<upnp:albumArtist>the band</upnp:albumArtist>' % n)
                for n in (1, 2)]
        return didl(objs), 2, 2
    if oid == 'damaged':
        return didl(damaged(oid)), 4, 4
    if oid == 'mixed':
        objs = damaged(oid) + [item('m5', oid, 'ok', 'http://%s:%d/ok.mp3' % (ADDR, PORT))]
        return didl(objs), 5, 5
    if oid in (A, B):
        return didl([item(oid + '/c', oid, 'child of ' + oid)]), 1, 1
    return didl([]), 0, 0
class H(BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'
    def log_message(self, *a):
        sys.stdout.write('%s %s\n' % (self.command, self.path)); sys.stdout.flush()
    def send(self, body, ctype='text/xml; charset="utf-8"'):
        b = body.encode()
        self.send_response(200); self.send_header('Content-Type', ctype)
        self.send_header('Content-Length', str(len(b))); self.end_headers(); self.wfile.write(b)
    def do_GET(self):
        if self.path.startswith('/notify?'):
            q = urllib.parse.parse_qs(urllib.parse.urlsplit(self.path).query)
            self.send(str(notify(q['seq'][0], q['id'][0])), 'text/plain')
            return
        if FOLDER is not None and self.path.startswith('/files/'):
            self.send_file(urllib.parse.unquote(self.path[len('/files/'):]))
            return
        if FOLDER is not None and self.path.startswith('/art/'):
            name = urllib.parse.unquote(self.path[len('/art/'):])
            art_delay(os.path.basename(name))
            self.send_file(name, ART_TYPES.get(os.path.splitext(name)[1], 'image/jpeg'))
            return
        self.send(DESC)
    def send_file(self, name, ctype='audio/x-flac'):
        path = os.path.join(FOLDER, os.path.basename(name))
        try:
            with open(path, 'rb') as f:
                data = f.read()
        except OSError:
            self.send_response(404); self.send_header('Content-Length', '0'); self.end_headers()
            return
        first, last = 0, len(data) - 1
        ranged = self.headers.get('Range', '').startswith('bytes=')
        if ranged:
            a, _, b = self.headers['Range'][6:].split(',')[0].partition('-')
            first = int(a) if a else max(0, len(data) - int(b))
            last = int(b) if a and b else len(data) - 1
            last = min(last, len(data) - 1)
        if first > last:
            self.send_response(416); self.send_header('Content-Range', 'bytes */%d' % len(data))
            self.send_header('Content-Length', '0'); self.end_headers()
            return
        unsized = no_length(name)
        self.send_response(206 if ranged else 200)
        self.send_header('Content-Type', ctype)
        self.send_header('Accept-Ranges', 'bytes')
        if ranged:
            self.send_header('Content-Range', 'bytes %d-%d/%s' % (
                first, last, '*' if unsized else str(len(data))))
        if unsized:
            self.send_header('Connection', 'close'); self.close_connection = True
            self.end_headers()
        else:
            self.send_header('Content-Length', str(last - first + 1)); self.end_headers()
        if self.command == 'HEAD':
            return
        body = data[first:last + 1]
        log = held_log(os.path.basename(name)) if ctype == 'audio/x-flac' else None
        if log is not None:
            self.wfile.write(body[:HELD_FIRST_BYTES]); self.wfile.flush()
            hold_download(os.path.basename(name), log)
            body = body[HELD_FIRST_BYTES:]
        self.wfile.write(body)
    def do_HEAD(self):
        if FOLDER is not None and self.path.startswith('/files/'):
            self.send_file(urllib.parse.unquote(self.path[len('/files/'):]))
            return
        self.send_response(200); self.send_header('Content-Length', '0'); self.end_headers()
    def do_SUBSCRIBE(self):
        cb = self.headers.get('CALLBACK', '')
        if '<' in cb and '>' in cb:
            CALLBACK[0] = cb[cb.index('<') + 1:cb.index('>')]
        self.send_response(200); self.send_header('SID', SID); self.send_header('TIMEOUT', 'Second-1800')
        self.send_header('Content-Length', '0'); self.end_headers()
    def do_UNSUBSCRIBE(self):
        self.send_response(200); self.send_header('Content-Length', '0'); self.end_headers()
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', '0'))).decode('utf-8', 'replace')
        action = self.headers.get('SOAPACTION', '').strip('"').split('#')[-1]
        def tag(t):
            s = body.find('<%s>' % t); e = body.find('</%s>' % t)
            return html.unescape(body[s + len(t) + 2:e]) if s >= 0 and e > s else ''
        if action == 'Browse' and FOLDER is None and odd_answer(self, tag('ObjectID')):
            return
        if (action == 'Browse' and tag('ObjectID') in ('cut', 'many') and
                int(tag('StartingIndex') or 0) > 0):
            # The pages after the first: the connection ends, nothing said.
            if MANY == 'stall':
                time.sleep(40)
            self.close_connection = True
            return
        if action == 'Browse':
            result, returned, total = page(tag('ObjectID'), int(tag('StartingIndex') or 0))
            inner = ('<Result>%s</Result><NumberReturned>%d</NumberReturned><TotalMatches>%d</TotalMatches>'
                     '<UpdateID>1</UpdateID>') % (html.escape(result), returned, total)
        elif action == 'GetSearchCapabilities':
            inner = '<SearchCaps></SearchCaps>'
        elif action == 'GetSortCapabilities':
            inner = '<SortCaps></SortCaps>'
        else:
            inner = ''
        self.send('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/">'
                  '<s:Body><u:%sResponse xmlns:u="urn:schemas-upnp-org:service:ContentDirectory:1">%s'
                  '</u:%sResponse></s:Body></s:Envelope>' % (action, inner, action))
ENVELOPE = ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/">'
            '<s:Body>%s</s:Body></s:Envelope>')
def odd_answer(h, oid):
    """Browse answers that are no plain page: a SOAP fault, a fault that is
    no XML, a page with a comment in its envelope, an answer without end,
    and one that never comes. True when `oid` named one of them."""
    def answer(status, ctype, body):
        b = body.encode()
        h.send_response(status); h.send_header('Content-Type', ctype)
        h.send_header('Content-Length', str(len(b))); h.end_headers(); h.wfile.write(b)
    if oid == 'fault':
        answer(500, 'text/xml; charset="utf-8"', ENVELOPE % (
            '<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError</faultstring><detail>'
            '<UPnPError xmlns="urn:schemas-upnp-org:control-1-0"><errorCode>701</errorCode>'
            '<errorDescription>No such object</errorDescription></UPnPError></detail></s:Fault>'))
    elif oid == 'plainfault':
        answer(500, 'text/plain', 'no such object')
    elif oid == 'commented':
        objs = [item('c%d' % k, oid, 'c%d' % k) for k in range(3)]
        answer(200, 'text/xml; charset="utf-8"', ENVELOPE % (
            '<u:BrowseResponse xmlns:u="urn:schemas-upnp-org:service:ContentDirectory:1">'
            '<Result>%s</Result><!-- counted below --><NumberReturned>3</NumberReturned>'
            '<TotalMatches>3</TotalMatches><UpdateID>1</UpdateID></u:BrowseResponse>'
            % html.escape(didl(objs))))
    elif oid == 'endlessbody':
        h.send_response(200); h.send_header('Content-Type', 'text/xml; charset="utf-8"')
        h.send_header('Transfer-Encoding', 'chunked'); h.end_headers()
        head = ('<s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/"><s:Body>'
                '<u:BrowseResponse xmlns:u="urn:schemas-upnp-org:service:ContentDirectory:1">'
                '<Result>').encode()
        chunk = b'x' * 65536
        try:
            h.wfile.write(b'%x\r\n%s\r\n' % (len(head), head))
            for _ in range(2048):  # 128 MiB at most, far past any client's bound
                h.wfile.write(b'%x\r\n%s\r\n' % (len(chunk), chunk))
        except OSError:
            pass
        h.close_connection = True
    elif oid == 'slow':
        # The request was read; the answer never comes (for 20 s).
        time.sleep(20)
        h.close_connection = True
    else:
        return False
    return True
CALLBACK = ['']
def notify(seq, value):
    """A GENA property set with SystemUpdateID to the subscriber; its HTTP status."""
    if not CALLBACK[0]:
        return 0
    u = urllib.parse.urlsplit(CALLBACK[0])
    body = ('<?xml version="1.0"?><e:propertyset xmlns:e="urn:schemas-upnp-org:event-1-0">'
            '<e:property><SystemUpdateID>%s</SystemUpdateID></e:property></e:propertyset>') % value
    c = http.client.HTTPConnection(u.hostname, u.port, timeout=5)
    c.request('NOTIFY', u.path or '/', body=body.encode(),
              headers={'Content-Type': 'text/xml; charset="utf-8"', 'NT': 'upnp:event',
                       'NTS': 'upnp:propchange', 'SID': SID, 'SEQ': seq})
    r = c.getresponse(); r.read(); c.close()
    return r.status
def ssdp():
    s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(('', 1900))
    s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
                 socket.inet_aton('239.255.255.250') + socket.inet_aton(ADDR))
    while True:
        data, peer = s.recvfrom(4096)
        text = data.decode('utf-8', 'replace')
        if not text.startswith('M-SEARCH'):
            continue
        if ST not in text and 'ssdp:all' not in text and UDN not in text:
            continue
        reply = ('HTTP/1.1 200 OK\r\nCACHE-CONTROL: max-age=1800\r\nEXT:\r\nLOCATION: %s\r\n'
                 'SERVER: Linux/1 UPnP/1.0 fake/1\r\nST: %s\r\nUSN: %s::%s\r\n\r\n') % (LOC, ST, UDN, ST)
        out = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        out.bind((ADDR, 0)); out.sendto(reply.encode(), peer); out.close()
threading.Thread(target=ssdp, daemon=True).start()
ThreadingHTTPServer((ADDR, PORT), H).serve_forever()
