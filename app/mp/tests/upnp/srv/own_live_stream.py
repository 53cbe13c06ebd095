# A control point casting a live station to the player's own renderer: the
# station is a small server of this script's own at 10.99.0.2:8094 that sends
# an MP3 (argv[2], argv[3]: two tones, the second after a drop) at its own
# bit rate, with no length, as a station does. argv[1] is the description's
# location, argv[4] the player's output WAV. Prints "key value" lines:
#   - played: the first tone plays, then the station drops its listener and
#     comes back a second later with the second tone: the answers and the
#     events seen from the drop until the second tone has played three
#     seconds (of the output's growth), and the requests the station took;
#   - the station gone for good: the answers seen until STOPPED, the seconds
#     it took and the events meanwhile;
#   - a Stop while the renderer asks for a dropped station again: the
#     answer after it, and the requests the station takes once it is back;
#   - a station given a next URI that drops: the URI that follows and the
#     paths the station was asked for;
#   - a finite track (argv[5]) a media server sends chunked, without a
#     length, its metadata naming it a track: the output's frame when it
#     was started, the answers until STOPPED, and the state and requests
#     after the station's retry would have asked it again;
#   - the station's place while it plays (GetPositionInfo's RelTime) once it
#     reaches two seconds, beside the seconds since the play; the status when the
#     station is gone for good, and again at the next URI;
#   - after that track, URIs that fail (404, bytes no decoder takes): the
#     state, status, track, media and their events once each open has
#     failed; and one whose server holds its answer: the answers and the
#     status during three seconds of its open, then a Stop: the state after
#     it and the seconds it took, and once the server has sent the track
#     late, the state, the output's growth and the events since the Stop;
#   - a play list's URI stopped while its server holds the list: whether
#     its entry was asked for, the answers while the entry's server holds
#     its answer, and after it the state, the sounding output and the
#     events since the list came.
# The first station's metadata names it a broadcast (with a duration a
# server may give one too). Every action goes by curl (curl_action.py).
import http.server, os, socket, socketserver, sys, threading, time
from xml.sax.saxutils import escape

loc, first_tone, second_tone, output, finite = sys.argv[1:6]
here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, '..'))
import curl_action  # noqa: E402
import gena_events  # noqa: E402
import wav_progress  # noqa: E402

PEER, PORT = '10.99.0.2', 8094
# 128 kbit/s: the bytes a second of the stream takes.
RATE = 16000


class Station:
    """The station: while it is up it answers every GET with its tone's
    bytes, looped, paced at the stream's rate after a second's burst (as
    Icecast gives a new listener); down, its port refuses and every open
    answer ends."""

    def __init__(self):
        self.server = None
        self.data = b''
        self.requests = 0
        self.paths = []
        self.up = threading.Event()
        self.answers = set()
        self.lock = threading.Lock()

    def start(self, path):
        with open(path, 'rb') as f:
            self.data = f.read()
        station = self

        class Answer(http.server.BaseHTTPRequestHandler):
            protocol_version = 'HTTP/1.0'

            def do_GET(self):
                with station.lock:
                    station.requests += 1
                    station.paths.append(self.path)
                    station.answers.add(self.connection)
                self.send_response(200)
                self.send_header('Content-Type', 'audio/mpeg')
                self.send_header('icy-name', 'Peer Live')
                self.end_headers()
                data, at, sent, began = station.data, 0, 0, time.time()
                try:
                    while station.up.is_set():
                        due = RATE + int((time.time() - began) * RATE)
                        while sent < due and station.up.is_set():
                            piece = data[at:at + min(4096, due - sent)]
                            self.wfile.write(piece)
                            at = (at + len(piece)) % len(data)
                            sent += len(piece)
                        time.sleep(0.05)
                except OSError:
                    pass

            def log_message(self, *a):
                pass

        socketserver.ThreadingTCPServer.daemon_threads = True
        socketserver.ThreadingTCPServer.allow_reuse_address = True
        self.server = socketserver.ThreadingTCPServer((PEER, PORT), Answer)
        self.up.set()
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def stop(self):
        """The listener is dropped: its answer ends, the port refuses."""
        self.up.clear()
        self.server.shutdown()
        self.server.server_close()
        with self.lock:
            for c in self.answers:
                try:
                    c.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass
            self.answers.clear()


# The transport states and statuses the LastChange events name, in
# arrival order, and each LastChange document that named a status.
events = []
statuses = []
status_documents = []
events_lock = threading.Lock()


def on_notify(body):
    found = gena_events.changed(body, {'TransportState', 'TransportStatus'}) or []
    with events_lock:
        events.extend(v.get('val') for n, v in found if n == 'TransportState')
        statuses.extend(v.get('val') for n, v in found if n == 'TransportStatus')
        if any(n == 'TransportStatus' for n, _ in found):
            status_documents.append(body)


sink = gena_events.serve_notifies(PEER, on_notify)


def subscribe():
    import http.client
    c = http.client.HTTPConnection('10.99.0.1', 49559, timeout=15)
    try:
        c.request('SUBSCRIBE', '/dmr/AVTransport/event',
                  headers={'CALLBACK': '<http://%s:%d/avt>' % (PEER, sink.server_address[1]),
                           'NT': 'upnp:event', 'TIMEOUT': 'Second-300'})
        return c.getresponse().status
    finally:
        c.close()


def act(action, *args):
    try:
        return dict(curl_action.answer(loc, 'AVTransport', action,
                                       [a.split('=', 1) for a in ('InstanceID=0',) + args]))
    except (Exception, SystemExit):
        return {}


def state():
    return act('GetTransportInfo').get('CurrentTransportState', '?')


def status():
    return act('GetTransportInfo').get('CurrentTransportStatus', '?')


def seconds(hms):
    """A time text's seconds, -1 for any other text."""
    try:
        h, m, sec = hms.split(':')
        return int(h) * 3600 + int(m) * 60 + float(sec)
    except (AttributeError, ValueError):
        return -1


def well_formed(*actions):
    """'ok' when xmllint takes each action's answer and each LastChange
    document that named a status, else what it said."""
    import subprocess
    import xml.etree.ElementTree as ET
    texts = [curl_action.text(loc, 'AVTransport', a, [('InstanceID', '0')]) for a in actions]
    with events_lock:
        for body in status_documents:
            texts.extend(e.text.encode() for e in ET.fromstring(body).iter()
                         if e.tag.split('}')[-1] == 'LastChange' and e.text)
    for t in texts:
        r = subprocess.run(['xmllint', '--noout', '-'], input=t, capture_output=True)
        if r.returncode != 0:
            return r.stderr.decode(errors='replace').strip().replace('\n', ' ')
    return 'ok'


def output_frames():
    return wav_progress.output_frames(output)


def let_play(frames, seconds):
    wav_progress.let_play(output, frames, seconds)


def wait_for(want, seconds):
    end = time.time() + seconds
    now = state()
    while now != want and time.time() < end:
        time.sleep(0.1)
        now = state()
    return now


def joined(names):
    """Consecutive repeats joined."""
    return ' '.join(v for i, v in enumerate(names) if i == 0 or names[i - 1] != v) or 'none'


def watch(until, seconds):
    """The answers seen every 0.1 s until `until()` holds (at most
    `seconds`)."""
    seen = []
    end = time.time() + seconds
    while time.time() < end:
        seen.append(state())
        if until(seen):
            break
        time.sleep(0.1)
    return seen


def events_since(mark):
    with events_lock:
        return list(events[mark:])


def statuses_since(mark):
    with events_lock:
        return list(statuses[mark:])


def await_event(named, want, seconds=5):
    """Waits until `named()` (events taken so far) holds `want`: LastChange
    events are moderated, and come a moment after the answers."""
    end = time.time() + seconds
    while want not in named() and time.time() < end:
        time.sleep(0.05)


def didl(cls, res):
    """A control point's metadata for one item, escaped for its argument."""
    return escape('<DIDL-Lite xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/" '
                  'xmlns:dc="http://purl.org/dc/elements/1.1/" '
                  'xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/">'
                  '<item id="1" parentID="0" restricted="1"><dc:title>Peer</dc:title>'
                  '<upnp:class>%s</upnp:class>%s</item></DIDL-Lite>' % (cls, res))


station = Station()
print('subscribed', subscribe())
live = 'http://%s:%d/live' % (PEER, PORT)

# The first tone plays three seconds; the station drops its listener and
# is back a second later with the second tone, which plays three seconds
# more once the renderer has asked for it again.
station.start(first_tone)
act('SetAVTransportURI', 'CurrentURI=' + live,
    'CurrentURIMetaData=' + didl('object.item.audioItem.audioBroadcast',
                                 '<res duration="0:10:00">%s</res>' % live))
act('Play')
print('played', wait_for('PLAYING', 15))
# A station has no length: its place is the time it has played, which
# reaches two seconds, and never runs ahead of the time since the play.
began = time.time()
place = seconds(act('GetPositionInfo').get('RelTime', ''))
while place < 2 and time.time() - began < 15:
    time.sleep(0.2)
    place = seconds(act('GetPositionInfo').get('RelTime', ''))
print('station position', '%.1f' % place, '%.1f' % (time.time() - began))
let_play(3 * 44100, 15)
with events_lock:
    mark = len(events)
station.stop()
time.sleep(1)
station.requests = 0
station.start(second_tone)
back = []


def heard_again(seen):
    # Asked for again, and PLAYING: from then on three seconds of output.
    if station.requests > 0 and seen[-1] == 'PLAYING' and not back:
        back.append(output_frames())
    return bool(back) and output_frames() - back[0] >= 3 * 44100


seen = watch(heard_again, 30)
print('drop answers', joined(seen))
print('drop events', joined(events_since(mark)))
print('asked again', station.requests)

# The station goes for good: the renderer tries it again and stops.
with events_lock:
    mark = len(events)
gone = time.time()
station.stop()
with events_lock:
    status_mark = len(statuses)
seen = watch(lambda s: s[-1] == 'STOPPED', 30)
print('gone answers', joined(seen))
print('gone stopped after', '%.1f' % (time.time() - gone))
await_event(lambda: events_since(mark), 'STOPPED')
print('gone events', joined(events_since(mark)))
# The play ended by a fault, not by a Stop: the status says so.
await_event(lambda: statuses_since(status_mark), 'ERROR_OCCURRED')
print('gone status', status(), joined(statuses_since(status_mark)))

# Dropped again: a Stop while the renderer waits to ask for it again ends
# the play; the station, back, is asked for nothing.
station.requests = 0
station.start(first_tone)
act('SetAVTransportURI', 'CurrentURI=' + live + '2', 'CurrentURIMetaData=')
act('Play')
wait_for('PLAYING', 15)
# A new URI that plays: the fault is over.
print('status again', status())
let_play(44100, 10)
station.stop()
seen = watch(lambda s: s[-1] != 'PLAYING', 20)
print('again dropped', seen[-1])
act('Stop')
station.requests = 0
station.start(second_tone)
print('stopped', wait_for('STOPPED', 5))
# Past the retry's wait and an open.
time.sleep(5)
print('after stop', state(), 'asked', station.requests)
station.stop()

# A station given a next URI: at its drop the next one follows, as a track
# that ends does; the dropped one is not asked for again.
station.paths = []
station.start(first_tone)
act('SetAVTransportURI', 'CurrentURI=' + live + '3', 'CurrentURIMetaData=')
act('Play')
wait_for('PLAYING', 15)
act('SetNextAVTransportURI', 'NextURI=' + live + '4', 'NextURIMetaData=')
let_play(44100, 10)
station.stop()
time.sleep(1)
station.start(second_tone)
end = time.time() + 20
info = act('GetMediaInfo')
while info.get('CurrentURI', '') != live + '4' and time.time() < end:
    time.sleep(0.1)
    info = act('GetMediaInfo')
print('next followed', info.get('CurrentURI', ''), wait_for('PLAYING', 10))
time.sleep(4)
print('next asked', ' '.join(station.paths))
act('Stop')
wait_for('STOPPED', 5)
station.stop()

# A finite track a transcoding media server sends chunked, with no length,
# at once: it plays to its end, once, and the renderer stops.
track_paths = []
with open(finite, 'rb') as f:
    track = f.read()


# Released after the Stop: the stalled answer comes late, and is sent.
stall_release = threading.Event()
late_sent = threading.Event()
# The held play list and its one entry: each answered once released.
list_release = threading.Event()
entry_release = threading.Event()
entry_sent = threading.Event()


class Chunked(http.server.BaseHTTPRequestHandler):
    protocol_version = 'HTTP/1.1'

    def do_GET(self):
        track_paths.append(self.path)
        if self.path == '/missing.mp3':
            self.send_error(404)
            return
        if self.path == '/noise.mp3':
            # Bytes no decoder takes, with a length and an audio type.
            junk = bytes((i * 151 + 7) % 251 for i in range(65536))
            self.send_response(200)
            self.send_header('Content-Type', 'audio/mpeg')
            self.send_header('Content-Length', str(len(junk)))
            self.end_headers()
            self.wfile.write(junk)
            return
        if self.path == '/stalled.mp3':
            # Taken, and answered (with the track) only once released.
            if not stall_release.wait(120):
                return
        if self.path == '/held-list.m3u':
            # A play list of one entry, the held track on this server.
            if not list_release.wait(120):
                return
            body = b'http://%s:%d/held-entry.mp3\n' % (PEER.encode(), PORT + 1)
            self.send_response(200)
            self.send_header('Content-Type', 'audio/x-mpegurl')
            self.send_header('Content-Length', str(len(body)))
            self.end_headers()
            self.wfile.write(body)
            return
        if self.path == '/held-entry.mp3' and not entry_release.wait(120):
            return
        self.send_response(200)
        self.send_header('Content-Type', 'audio/mpeg')
        self.send_header('Transfer-Encoding', 'chunked')
        self.send_header('Connection', 'close')
        self.end_headers()
        try:
            for at in range(0, len(track), 4096):
                piece = track[at:at + 4096]
                self.wfile.write(b'%x\r\n' % len(piece) + piece + b'\r\n')
            self.wfile.write(b'0\r\n\r\n')
        except OSError:
            pass
        if self.path == '/stalled.mp3':
            late_sent.set()
        if self.path == '/held-entry.mp3':
            entry_sent.set()
        self.close_connection = True

    def log_message(self, *a):
        pass


server = socketserver.ThreadingTCPServer((PEER, PORT + 1), Chunked)
threading.Thread(target=server.serve_forever, daemon=True).start()
song = 'http://%s:%d/song.mp3' % (PEER, PORT + 1)
act('SetAVTransportURI', 'CurrentURI=' + song,
    'CurrentURIMetaData=' + didl('object.item.audioItem.musicTrack',
                                 '<res duration="0:00:02.000">%s</res>' % song))
print('track from', output_frames())
act('Play')
wait_for('PLAYING', 15)
seen = watch(lambda s: s[-1] == 'STOPPED', 20)
print('track answers', joined(seen))
# Past the retry's wait and an open.
time.sleep(5)
print('track after', state(), 'asked', len(track_paths))
act('Stop')
wait_for('STOPPED', 5)

# URIs that fail after that track: the transport holds each new URI, with
# no length and no place, the track's own never standing in; its status
# and its events say the open failed.
base = 'http://%s:%d/' % (PEER, PORT + 1)
for name in ('missing', 'noise'):
    with events_lock:
        status_mark = len(statuses)
    act('SetAVTransportURI', 'CurrentURI=' + base + name + '.mp3', 'CurrentURIMetaData=')
    act('Play')
    end = time.time() + 20
    while status() != 'ERROR_OCCURRED' and time.time() < end:
        time.sleep(0.1)
    position, media = act('GetPositionInfo'), act('GetMediaInfo')
    await_event(lambda: statuses_since(status_mark)[-1:], 'ERROR_OCCURRED')
    said = joined(statuses_since(status_mark))
    print('failed ' + name, state(), status(), said,
          position.get('TrackURI', ''), position.get('TrackDuration', ''),
          position.get('RelTime', ''), media.get('CurrentURI', ''),
          media.get('MediaDuration', ''))
print('failed xml', well_formed('GetPositionInfo', 'GetMediaInfo', 'GetTransportInfo'))
# A server that takes the request and never answers: the renderer shows
# TRANSITIONING while the open waits (its bound is the URL open's 45 s of
# nothing at all), with no fault yet.
act('SetAVTransportURI', 'CurrentURI=' + base + 'stalled.mp3', 'CurrentURIMetaData=')
act('Play')
began = time.time()
seen = watch(lambda s: time.time() - began > 3, 10)
print('stalled', joined(seen), status())
# A Stop while that open waits: STOPPED at once, and the late answer (the
# track, sent whole) plays nothing: nothing sounds in what the output
# writes after the Stop (the file may still take the silence the output held
# back, at the player's rest a few seconds after the stop), the state stays
# STOPPED, no event says otherwise.
with events_lock:
    mark = len(events)
asked = time.time()
act('Stop')
seen = watch(lambda s: s[-1] == 'STOPPED', 5)
print('stalled stop', seen[-1], '%.1f' % (time.time() - asked))
held = wav_progress.output_bytes(output)
stall_release.set()
late_sent.wait(10)
# The open's preload and a play's first blocks come well within this.
time.sleep(2)
with events_lock:
    last = events[-1] if events else 'none'
print('stalled late', 'sent' if late_sent.is_set() else 'unsent', state(),
      wav_progress.sounding_frames(output, held), last, joined(events_since(mark)))
# A play list's URI whose server holds the list, stopped while it is
# fetched: once the list comes, its one entry is opened in its place, and
# while that entry's server holds its answer the renderer is STOPPED (the
# open a Stop came to plays nothing), answered and evented; the entry's
# answer plays nothing.
act('SetAVTransportURI', 'CurrentURI=' + base + 'held-list.m3u', 'CurrentURIMetaData=')
act('Play')
wait_for('TRANSITIONING', 5)
act('Stop')
wait_for('STOPPED', 5)
with events_lock:
    mark = len(events)
list_release.set()
end = time.time() + 10
while '/held-entry.mp3' not in track_paths and time.time() < end:
    time.sleep(0.1)
asked = '/held-entry.mp3' in track_paths
began = time.time()
seen = watch(lambda s: time.time() - began > 1.5, 5)
held = wav_progress.output_bytes(output)
entry_release.set()
entry_sent.wait(10)
time.sleep(2)
print('list entry', 'asked' if asked else 'unasked', joined(seen), state(),
      wav_progress.sounding_frames(output, held), joined(events_since(mark)))
server.shutdown()
server.server_close()
act('LiveDone')
sink.shutdown()
