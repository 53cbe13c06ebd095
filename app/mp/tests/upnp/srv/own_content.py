# A GUPnP control point on the peers' side browsing the player's own media
# server: it finds the ContentDirectory at 10.99.0.1, walks the tree from
# "0" breadth first, seven children a request, paging by TotalMatches, and
# reads every Result with GUPnP-AV's DIDL-Lite parser (argv[3]: the top
# categories whose children it lists, the last one walked to its tracks).
# Then it subscribes (plain GENA),
# copies argv[1] to argv[2] (a new file in the library's folder), asks the
# player's script for a rescan by an action no service lists, and records
# the SystemUpdateID events for a while. Prints lines:
#   top TITLE / child TOPTITLE\tTITLE / track TITLE\tARTIST\tALBUM\tTRACK\tDISC\tMS
#   page ID START RETURNED TOTAL / event VALUE SECONDS / error TEXT
import os, shutil, subprocess, sys, time, xml.etree.ElementTree as ET
import gi
gi.require_version('GUPnP', '1.6')
gi.require_version('GUPnPAV', '1.0')
gi.require_version('GSSDP', '1.6')
from gi.repository import GLib, GObject, GSSDP, GUPnP, GUPnPAV

source, target = sys.argv[1], sys.argv[2]
# Only these top categories have their children listed (the rest are
# counted), and only below the last of them does the walk go to the tracks:
# a Browse of a player without a surface waits for its background frame.
listed = sys.argv[3].split(',') if len(sys.argv) > 3 else None
leaves = listed[-1] if listed else None
DIDL_UPNP = '{urn:schemas-upnp-org:metadata-1-0/upnp/}'
DIDL_NS = '{urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/}'

def out(*words):
    print(*words, flush=True)

def interface():
    text = subprocess.run(['ip', '-o', '-4', 'addr', 'show'], capture_output=True, text=True).stdout
    for line in text.splitlines():
        if ' 10.99.0.2/' in line:
            return line.split()[1].split('@')[0]
    return None

loop = GLib.MainLoop()
context = GUPnP.Context.new_full(interface(), None, 0, GSSDP.UDAVersion.VERSION_1_0)
cp = GUPnP.ControlPoint.new(context, 'urn:schemas-upnp-org:service:ContentDirectory:1')
found = []
def available(_cp, proxy):
    if '10.99.0.1:49559' in (proxy.get_location() or ''):
        found.append(proxy)
        loop.quit()
cp.connect('service-proxy-available', available)
cp.set_active(True)
GLib.timeout_add(15000, loop.quit)
loop.run()
if not found:
    out('error no ContentDirectory found')
    sys.exit(1)
cd = found[0]

def value(kind, v):
    g = GObject.Value(kind)
    if kind == GObject.TYPE_UINT:
        g.set_uint(v)
    else:
        g.set_string(v)
    return g

def browse(object_id, start, count, flag='BrowseDirectChildren'):
    names = ['ObjectID', 'BrowseFlag', 'Filter', 'StartingIndex', 'RequestedCount', 'SortCriteria']
    values = [value(GObject.TYPE_STRING, object_id), value(GObject.TYPE_STRING, flag),
              value(GObject.TYPE_STRING, '*'), value(GObject.TYPE_UINT, start),
              value(GObject.TYPE_UINT, count), value(GObject.TYPE_STRING, '')]
    action = GUPnP.ServiceProxyAction.new_from_list('Browse', names, values)
    cd.call_action(action, None)
    ok, results = action.get_result_list(
        ['Result', 'NumberReturned', 'TotalMatches', 'UpdateID'],
        [GObject.TYPE_STRING, GObject.TYPE_UINT, GObject.TYPE_UINT, GObject.TYPE_UINT])
    return results

def artist(item):
    found = item.get_artists()
    return found[0].get_name() if found else ''

def parse(didl):
    containers, items = [], []
    parser = GUPnPAV.DIDLLiteParser()
    parser.connect('container-available', lambda _p, c: containers.append((c.get_id(), c.get_title())))
    def item(_p, i):
        res = i.get_resources()
        r = res[0] if res else None
        items.append({'id': i.get_id(), 'title': i.get_title() or '', 'artist': artist(i),
                      'album': i.get_album() or '', 'track': i.get_track_number(),
                      'seconds': r.get_duration() if r else -1, 'uri': r.get_uri() if r else ''})
    parser.connect('item-available', item)
    root = ET.fromstring(didl)
    # GUPnP-AV refuses a document without objects: an empty container.
    if len(root) == 0:
        return containers, items, {}
    parser.parse_didl(didl)
    # The disc number and the duration's milliseconds, which GUPnP-AV does
    # not give, from the same text.
    extra = {}
    for node in root.iter(DIDL_NS + 'item'):
        disc = node.find(DIDL_UPNP + 'originalDiscNumber')
        res = node.find(DIDL_NS + 'res')
        extra[node.get('id')] = (disc.text if disc is not None else '0',
                                 res.get('duration') if res is not None else '')
    return containers, items, extra

def ms(text):
    h, m, s = text.split(':')
    sec, milli = s.split('.')
    return ((int(h) * 60 + int(m)) * 60 + int(sec)) * 1000 + int(milli)

def children(object_id):
    start, total, kids, things, more = 0, None, [], [], {}
    for _ in range(1000):
        didl, returned, total, _update = browse(object_id, start, 7)
        out('page', object_id, start, returned, total)
        c, i, e = parse(didl)
        kids += c
        things += i
        more.update(e)
        start += returned
        if returned == 0 or start >= total:
            break
    return kids, things, more

tops, _, _ = children('0')
meta = parse(browse('0', 0, 0, 'BrowseMetadata')[0])[0]
out('root', *[t for _, t in meta])
seen_tracks = set()
resources = []
queue = [(cid, title, title) for cid, title in tops if listed is None or title in listed]
for _, title in tops:
    out('top', title)
visited = 0
while queue and visited < 400:
    cid, title, top = queue.pop(0)
    visited += 1
    kids, items, extra = children(cid)
    for kid_id, kid_title in kids:
        if cid in [t[0] for t in tops]:
            out('child', top + '\t' + kid_title)
        if leaves is None or top == leaves:
            queue.append((kid_id, kid_title, top))
    for it in items:
        disc, duration = extra.get(it['id'], ('0', ''))
        length = ms(duration) if duration else -1
        if it['seconds'] != length // 1000:
            out('error duration', it['seconds'], duration)
        line = '\t'.join([it['title'], it['artist'], it['album'], str(it['track']), disc,
                          str(length)])
        if line not in seen_tracks:
            seen_tracks.add(line)
            out('track', line)
            out('uri', it['uri'])
            resources.append((length, it['uri']))

# Each track's resource fetched as a renderer would, for the test to compare.
folder = os.path.dirname(source)
for n, (length, uri) in enumerate(resources):
    got = subprocess.run(['curl', '-s', '--max-time', '10', '-o', '%s/fetched-%d' % (folder, n),
                          '-w', '%{http_code} %{content_type}', uri], capture_output=True, text=True)
    status, _, kind = got.stdout.partition(' ')
    out('fetched', n, length, status, kind or '-', uri)

# The update id: the first event is the subscription's own. A plain GENA
# subscriber: NOTIFY requests to a listener of our own.
import http.server, re, socketserver, threading, urllib.request
events = []
class Notified(http.server.BaseHTTPRequestHandler):
    def do_NOTIFY(self):
        body = self.rfile.read(int(self.headers.get('Content-Length', '0'))).decode('utf-8', 'replace')
        found = re.search(r'<SystemUpdateID>(\d+)</SystemUpdateID>', body)
        if found:
            events.append((int(found.group(1)), time.time()))
        self.send_response(200)
        self.end_headers()
    def log_message(self, *args):
        pass
listener = socketserver.ThreadingTCPServer(('10.99.0.2', 0), Notified)
threading.Thread(target=listener.serve_forever, daemon=True).start()
subscribe = urllib.request.Request(
    'http://10.99.0.1:49559/dms/ContentDirectory/event', method='SUBSCRIBE',
    headers={'CALLBACK': '<http://10.99.0.2:%d/>' % listener.server_address[1],
             'NT': 'upnp:event', 'TIMEOUT': 'Second-300'})
with urllib.request.urlopen(subscribe, timeout=10) as answer:
    out('subscribed', answer.status)
def wait(seconds, until=None):
    end = time.time() + seconds
    ctx = GLib.MainContext.default()
    while time.time() < end and not (until and until()):
        ctx.iteration(False)
        time.sleep(0.02)
wait(5, lambda: len(events) >= 1)
shutil.copy(source, target)
asked = time.time()
def poke(name):
    try:
        cd.call_action(GUPnP.ServiceProxyAction.new_from_list(name, [], []), None)
    except GLib.Error:
        pass
poke('CopiedIn')
wait(25, lambda: len(events) >= 2)
# Anything more would come within the merge time of the change notices.
wait(4)
for v, t in events:
    out('event', v, '%.3f' % (t - asked))
poke('Done')
