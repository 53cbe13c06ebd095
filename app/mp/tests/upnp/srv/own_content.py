# A GUPnP control point on the peers' side browsing the player's own media
# server: it finds the ContentDirectory at 10.99.0.1, walks the tree from
# "0" breadth first, seven children a request, paging by TotalMatches, and
# reads every Result with GUPnP-AV's DIDL-Lite parser (argv[3]: the top
# categories whose children it lists, the last one walked to its tracks),
# asks every object met for its own metadata, a whole container at once and
# pages past its end, and fetches each resource, one by a range and by HEAD.
# Then it subscribes (plain GENA),
# copies argv[1] to argv[2] (a new file in the library's folder), asks the
# player's script for a rescan by an action no service lists, and records
# the SystemUpdateID events for a while. Prints lines:
#   top TITLE / child TOPTITLE\tTITLE / track TITLE\tARTIST\tALBUM\tTRACK\tDISC\tMS
#   page ID START RETURNED TOTAL / event VALUE SECONDS / error TEXT
#   meta ok|bad KIND RETURNED TOTAL ID / whole ID TOTAL RETURNED TOTAL AT/PAST
#   ranged STATUS / head STATUS LENGTH
import os, re, shutil, subprocess, sys, time, xml.etree.ElementTree as ET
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

walked_ids, totals = [], {}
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
    totals[object_id] = total
    walked_ids.extend([(cid, 'container', title) for cid, title in kids] +
                      [(it['id'], 'item', it['title']) for it in things])
    return kids, things, more

def well_formed(didl):
    return subprocess.run(['xmllint', '--noout', '-'], input=didl.encode(),
                          capture_output=True).returncode == 0

# A whole container at once (a count of 0), and a start at or past its end.
def whole_and_past(object_id, total):
    didl, returned, matches, _ = browse(object_id, 0, 0)
    past = [browse(object_id, start, 0)[1:3] for start in (total, total + 5)]
    out('whole', object_id, total, returned, matches, *['%d/%d' % tuple(p) for p in past])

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

# Every object the walk met, asked for its own metadata: one object of its
# own id, kind and title, in a document xmllint reads.
asked = [w for w in walked_ids if w[1] == 'container'][:40]
asked += [w for w in walked_ids if w[1] == 'item'][:40]
for object_id, kind, title in asked:
    didl, returned, matches, _ = browse(object_id, 0, 0, 'BrowseMetadata')
    objects = list(ET.fromstring(didl)) if well_formed(didl) else None
    good = (objects is not None and len(objects) == 1 and returned == 1 and
            objects[0].tag == DIDL_NS + kind and objects[0].get('id') == object_id and
            objects[0].findtext('{http://purl.org/dc/elements/1.1/}title') == title)
    out('meta', 'ok' if good else 'bad', kind, returned, matches, object_id)
    if not good:
        out('error metadata', object_id, didl[:300])
for object_id in ['0'] + [w[0] for w in walked_ids if w[0] in totals][:3]:
    whole_and_past(object_id, totals[object_id])

# Each track's resource fetched as a renderer would, for the test to compare.
folder = os.path.dirname(source)
for n, (length, uri) in enumerate(resources):
    got = subprocess.run(['curl', '-s', '--max-time', '10', '-o', '%s/fetched-%d' % (folder, n),
                          '-w', '%{http_code} %{content_type}', uri], capture_output=True, text=True)
    status, _, kind = got.stdout.partition(' ')
    out('fetched', n, length, status, kind or '-', uri)
# The first one's bytes 100 to 1099 alone, and its header alone, as a
# renderer that seeks or probes asks.
if resources:
    uri = resources[0][1]
    got = subprocess.run(['curl', '-s', '--max-time', '10', '-r', '100-1099', '-o',
                          '%s/ranged' % folder, '-w', '%{http_code}', uri],
                         capture_output=True, text=True)
    out('ranged', got.stdout)
    got = subprocess.run(['curl', '-s', '--max-time', '10', '-I', uri], capture_output=True,
                         text=True)
    status = got.stdout.split('\r\n')[0].split(' ')[1] if got.stdout else '-'
    found = re.search(r'(?im)^content-length: *(\d+)', got.stdout)
    out('head', status, found.group(1) if found else '-')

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
