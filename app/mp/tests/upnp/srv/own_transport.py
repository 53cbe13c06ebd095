# A control point driving the player's own renderer by curl SOAP: argv[1]
# the description's location, argv[2] and argv[3] the URLs of two FLACs. Prints
# "key value" lines: the transport states on the way (played, with the
# track's length, paused, moved and played on, ended, stopped), the answers
# to refused URIs and the URIs stored at the end; then the texts a DIDL-Lite item brings (playerctl's
# title, while argv[4], the player's dump, is written), Next and Previous,
# a megabyte of deep or broken metadata, 200 subscriptions, a URI its server
# holds replaced by the track, a one-entry play list beside it ("one.m3u")
# given while a Stop fades out, the track's URI with a fragment, and the
# transport states the LastChange events named, in order, each with the
# actions the subscriber was told it allows.
import concurrent.futures, http.client, http.server, os, re, socketserver, subprocess, sys, threading, time
from xml.sax.saxutils import escape

loc, track, second, dumped = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
here = os.path.dirname(os.path.abspath(__file__))
HOST, PORT = '10.99.0.1', 49559
AVT = 'urn:schemas-upnp-org:service:AVTransport:1'

# The states every LastChange event names, in arrival order, and with each
# the actions the subscriber was told last (its own view of them).
states = []
told = []
view = {}
lengths = []
lock = threading.Lock()


# Set at the end: the held answer's wait ends.
held_release = threading.Event()


class Sink(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        # A FLAC's answer whose bytes never come while the run needs them.
        self.send_response(200)
        self.send_header('Content-Type', 'audio/flac')
        self.send_header('Content-Length', '1000000')
        self.end_headers()
        self.wfile.flush()
        held_release.wait(120)

    def do_NOTIFY(self):
        length = min(int(self.headers.get('Content-Length', '0')), 64 << 20)
        body = self.rfile.read(length)
        self.send_response(200)
        self.end_headers()
        if self.path != '/avt':
            return
        with lock:
            named = gena_events.changed(
                body, {'TransportState', 'CurrentTransportActions', 'CurrentTrackDuration'}) or []
            for name, v in named:
                view[name] = v.get('val')
                if name == 'CurrentTrackDuration':
                    lengths.append(v.get('val'))
            for name, v in named:
                if name == 'TransportState':
                    states.append(v.get('val'))
                    told.append((v.get('val'), view.get('CurrentTransportActions', '')))

    def log_message(self, *a):
        pass


socketserver.ThreadingTCPServer.daemon_threads = True
sink = socketserver.ThreadingTCPServer(('10.99.0.2', 0), Sink)
threading.Thread(target=sink.serve_forever, daemon=True).start()
callback = 'http://10.99.0.2:%d' % sink.server_address[1]


def request(method, path, headers, body=b'', timeout=15):
    c = http.client.HTTPConnection(HOST, PORT, timeout=timeout)
    try:
        c.request(method, path, body=body, headers=headers)
        r = c.getresponse()
        return r.status, dict(r.getheaders()), r.read()
    finally:
        c.close()


def subscribe(where):
    status, head, _ = request('SUBSCRIBE', '/dmr/AVTransport/event',
                              {'CALLBACK': '<%s/%s>' % (callback, where), 'NT': 'upnp:event',
                               'TIMEOUT': 'Second-300'})
    return head.get('SID') if status == 200 else None


def unsubscribe(sid):
    request('UNSUBSCRIBE', '/dmr/AVTransport/event', {'SID': sid})


def soap(action, args, timeout=15):
    # Values escaped here: metadata travels as text inside the envelope.
    inner = ''.join('<%s>%s</%s>' % (k, escape(v), k) for k, v in args)
    body = ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
            '<u:%s xmlns:u="%s">%s</u:%s></s:Body></s:Envelope>') % (action, AVT, inner, action)
    status, _, out = request('POST', '/dmr/AVTransport/control',
                             {'Content-Type': 'text/xml; charset="utf-8"',
                              'SOAPACTION': '"%s#%s"' % (AVT, action)}, body.encode(),
                             timeout)
    return status


sys.path.insert(0, os.path.join(here, '..'))
import curl_action  # noqa: E402
import gena_events  # noqa: E402
import wav_progress  # noqa: E402

# After the imports: the subscription's first event (the states it starts
# from) may reach the sink before this line returns.
events = subscribe('avt')


def act(action, *args):
    # Each action is curl's, as curl_action.py sends it, from this
    # interpreter: the polls below send some 150, and a Python start each
    # cost more than the rest of the script. An action that fails (curl's
    # error, an answer that is no XML, no such service) answers nothing,
    # as the script's own run would have printed nothing.
    try:
        pairs = curl_action.answer(loc, 'AVTransport', action,
                                   [a.split('=', 1) for a in ('InstanceID=0',) + args])
    except (Exception, SystemExit):
        return {}
    return dict(pairs)


def state():
    return act('GetTransportInfo').get('CurrentTransportState', '?')


# The player's output file, beside the dump: the sound it has given out, in
# frames, by the frame size its header names.
output = os.path.join(os.path.dirname(dumped), 'OUT.wav')


def output_frames():
    return wav_progress.output_frames(output)


def let_play(frames, seconds):
    return wav_progress.let_play(output, frames, seconds)


def wait_for(want, seconds):
    end = time.time() + seconds
    now = state()
    while now != want and time.time() < end:
        time.sleep(0.1)
        now = state()
    return now


print('initial', state())
# Nothing to play yet: Play, Seek, Next and Pause are refused as transitions
# not available, and nothing starts.
print('no media', act('Play', 'Speed=1').get('errorCode', 'ok'),
      act('Seek', 'Unit=REL_TIME', 'Target=0:00:01').get('errorCode', 'ok'),
      act('Next').get('errorCode', 'ok'), act('Pause').get('errorCode', 'ok'), state())
# Only instance 0 exists.
try:
    unknown = dict(curl_action.answer(loc, 'AVTransport', 'GetTransportInfo',
                                      [['InstanceID', '1']])).get('errorCode', 'ok')
except (Exception, SystemExit):
    unknown = 'none'
print('unknown instance', unknown)
r = act('SetAVTransportURI', 'CurrentURI=' + track, 'CurrentURIMetaData=')
print('set', r.get('errorCode', 'ok'))
print('current', act('GetMediaInfo').get('CurrentURI', ''))
act('Play')
print('played', wait_for('PLAYING', 15))
# The track's length in the position's answer, once its sound knows it.
end = time.time() + 5
length = act('GetPositionInfo').get('TrackDuration', '')
while length == '00:00:00' and time.time() < end:
    time.sleep(0.1)
    length = act('GetPositionInfo').get('TrackDuration', '')
print('length', length)
# The track ends by itself: the renderer shows STOPPED at its end.
print('ended', wait_for('STOPPED', 20))
act('SetAVTransportURI', 'CurrentURI=' + track, 'CurrentURIMetaData=')
act('Play')
print('played again', wait_for('PLAYING', 15))
# Paused early, moved on to 1.5 s, and played on from there; a target of
# one field, one past the track's end and a unit the renderer does not list
# are refused and move nothing.
act('Pause')
print('paused', wait_for('PAUSED_PLAYBACK', 10),
      act('GetCurrentTransportActions').get('Actions', ''))
act('Seek', 'Unit=REL_TIME', 'Target=0:00:01.500')
print('bad seeks', *(act('Seek', 'Unit=' + unit, 'Target=' + target).get('errorCode', 'ok')
                     for unit, target in (('REL_TIME', '90'), ('REL_TIME', '0:10:00'),
                                          ('ABS_COUNT', '1'))))
print('position', act('GetPositionInfo').get('RelTime', ''))
act('Play')
print('resumed', wait_for('PLAYING', 15))
# The next URI follows the current one and becomes the current URI.
act('SetNextAVTransportURI', 'NextURI=' + second, 'NextURIMetaData=')
print('next', act('GetMediaInfo').get('NextURI', ''))
end = time.time() + 20
info = act('GetMediaInfo')
while info.get('CurrentURI', '') != second and time.time() < end:
    time.sleep(0.1)
    info = act('GetMediaInfo')
print('followed', info.get('CurrentURI', ''), '|' + info.get('NextURI', '') + '|')
print('ended again', wait_for('STOPPED', 20))
act('Stop')
print('stopped', state(), act('GetCurrentTransportActions').get('Actions', ''))
# Refused before anything is stored.
bad = ['file:///etc/passwd', 'smb://h/x', '/etc/passwd', 'javascript:x']
for uri in bad:
    r = act('SetAVTransportURI', 'CurrentURI=' + uri, 'CurrentURIMetaData=')
    print('refused', uri, r.get('errorCode', 'none'))
for uri in bad:
    r = act('SetNextAVTransportURI', 'NextURI=' + uri, 'NextURIMetaData=')
    print('refused-next', uri, r.get('errorCode', 'none'))
info = act('GetMediaInfo')
print('kept', info.get('CurrentURI', ''), '|' + info.get('NextURI', '') + '|')

# A DIDL-Lite item's title, artist and album come with the URI: the player
# shows them while the sound has none of its own.
didl = ('<DIDL-Lite xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/" '
        'xmlns:dc="http://purl.org/dc/elements/1.1/" '
        'xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/">'
        '<item id="7" parentID="0" restricted="1"><dc:title>Peer Title</dc:title>'
        '<upnp:artist>Peer Artist</upnp:artist><upnp:album>Peer Album</upnp:album>'
        '<upnp:class>object.item.audioItem.musicTrack</upnp:class></item></DIDL-Lite>')
print('tagged set', soap('SetAVTransportURI', [('InstanceID', '0'), ('CurrentURI', track),
                                               ('CurrentURIMetaData', didl)]))
act('Play')
print('tagged', wait_for('PLAYING', 15))
print('medium', act('GetMediaInfo').get('PlayMedium', ''))
if os.environ.get('DBUS_SESSION_BUS_ADDRESS'):
    title = ''
    end = time.time() + 10
    while title != 'Peer Title' and time.time() < end:
        title = subprocess.run(['playerctl', '-p', 'kestrovpx', 'metadata', '--format',
                                '{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}'],
                               capture_output=True, text=True).stdout.strip().split('|')[0]
        if title != 'Peer Title':
            time.sleep(0.1)
    print('mpris', subprocess.run(['playerctl', '-p', 'kestrovpx', 'metadata', '--format',
                                   '{{xesam:title}}|{{xesam:artist}}|{{xesam:album}}'],
                                  capture_output=True, text=True).stdout.strip())
act('TagsShown')  # the player's script dumps its screen now
end = time.time() + 15
while not os.path.exists(dumped) and time.time() < end:
    time.sleep(0.1)
print('dumped', 'yes' if os.path.exists(dumped) else 'no')
# Each play the recording is checked for gives out a moment of its sound
# before its Stop.
let_play(44100 // 3, 10)
act('Stop')
print('tagged stopped', wait_for('STOPPED', 10))


def last_told(want, seconds):
    # The state the subscriber was told last, once it is `want` (bounded).
    end = time.time() + seconds
    while True:
        with lock:
            now = states[-1] if states else '-'
        if now == want or time.time() >= end:
            return now
        time.sleep(0.05)


# The subscriber is told so too, not the pause the Stop's fade-out begins with.
print('tagged stopped told', last_told('STOPPED', 3))

# Next and Previous within the renderer's list: the next URI becomes the
# current one; Previous goes back to its start.
act('SetAVTransportURI', 'CurrentURI=' + track, 'CurrentURIMetaData=')
act('SetNextAVTransportURI', 'NextURI=' + second, 'NextURIMetaData=')
# Next sent straight after Play, while the renderer is still opening the
# current URI (a control point need not wait for PLAYING): it moves on all
# the same.
soap('Play', [('InstanceID', '0'), ('Speed', '1')])
print('next action', 'ok' if soap('Next', [('InstanceID', '0')]) == 200 else 'refused')
end = time.time() + 15
info = act('GetMediaInfo')
while info.get('CurrentURI', '') != second and time.time() < end:
    time.sleep(0.1)
    info = act('GetMediaInfo')
print('after next', info.get('CurrentURI', ''), wait_for('PLAYING', 10))
# The next track plays a moment (a third of its second) before Previous
# takes it back to its start: its sound, not only its state, reaches the
# output, at the output's own pace.
print('let play', 'yes' if let_play(44100 // 3, 10) >= 44100 // 3 else 'no')
# A URI that came without texts shows none of an earlier URI's.
if os.environ.get('DBUS_SESSION_BUS_ADDRESS'):
    print('untagged title', subprocess.run(['playerctl', '-p', 'kestrovpx', 'metadata', 'xesam:title'],
                                           capture_output=True, text=True).stdout.strip())
print('previous action', act('Previous').get('errorCode', 'ok'))
print('after previous', wait_for('PLAYING', 10), act('GetMediaInfo').get('CurrentURI', ''))
let_play(44100 // 3, 10)
act('Stop')
wait_for('STOPPED', 10)

# 200 subscriptions at once: each answered, and the renderer answers on.
with concurrent.futures.ThreadPoolExecutor(16) as pool:
    sids = list(pool.map(lambda _: subscribe('many'), range(200)))
print('subscribed', sum(1 for s in sids if s), 'of', len(sids))
print('alive', state())
with concurrent.futures.ThreadPoolExecutor(16) as pool:
    list(pool.map(unsubscribe, [sid for sid in sids if sid]))
# A time-out past half an hour, none at all, or one past 32 bits: each
# granted half an hour.
granted = []
for asked in ('Second-7200', 'infinite', 'Second-99999999999', 'Second-4294967295'):
    status, head, _ = request('SUBSCRIBE', '/dmr/AVTransport/event',
                              {'CALLBACK': '<%s/long>' % callback, 'NT': 'upnp:event',
                               'TIMEOUT': asked})
    granted.append(head.get('TIMEOUT', str(status)))
    if head.get('SID'):
        unsubscribe(head['SID'])
print('granted', *granted)

# A megabyte of metadata nested deeper than any item, and a megabyte of
# broken metadata: the texts are lost, the URI plays.
scale = int(os.environ.get('OWN_METADATA_SCALE', '1'))
deep = '<DIDL-Lite><item>' + '<a>' * (350000 // scale) + '<dc:title>Deep</dc:title>'
broken = '<DIDL-Lite><item><dc:title>Broken</dc:title' + '&<"]]>' * ((1 << 18) // scale)
for name, meta in (('deep', deep), ('broken', broken)):
    code = soap('SetAVTransportURI', [('InstanceID', '0'), ('CurrentURI', track),
                                      ('CurrentURIMetaData', meta)], 60)
    act('Play')
    print(name, code, wait_for('PLAYING', 15), act('GetTransportInfo').get('CurrentTransportState'))
    let_play(44100 // 3, 10)
    act('Stop')
    wait_for('STOPPED', 10)

# A URI whose server answers and then holds its bytes, replaced at once by
# the track: the track plays without waiting for the held open's bound.
# Sought meanwhile, its sound not open: the position's answer is the place
# its play is to start from.
act('SetAVTransportURI', 'CurrentURI=' + callback + '/held.flac', 'CurrentURIMetaData=')
act('Play')
time.sleep(1)
sought = act('Seek', 'Unit=REL_TIME', 'Target=0:00:02').get('errorCode', 'ok')
print('kept position', sought, act('GetPositionInfo').get('RelTime', ''))
act('SetAVTransportURI', 'CurrentURI=' + track, 'CurrentURIMetaData=')
act('Play')
print('after held', wait_for('PLAYING', 15))
let_play(44100 // 3, 10)
act('Stop')
wait_for('STOPPED', 10)
held_release.set()

# A one-entry play list (its entry the track) given while the Stop before
# it still fades the track out: Play plays the list's entry.
act('SetAVTransportURI', 'CurrentURI=' + track, 'CurrentURIMetaData=')
act('Play')
wait_for('PLAYING', 15)
let_play(44100 // 3, 10)
act('Stop')
time.sleep(0.2)
act('SetAVTransportURI', 'CurrentURI=' + track.rsplit('/', 1)[0] + '/one.m3u',
    'CurrentURIMetaData=')
act('Play')
# Still playing once the fade's time is long over.
print('list after stop', wait_for('PLAYING', 15), time.sleep(1) or state())
let_play(44100 // 3, 10)
act('Stop')
wait_for('STOPPED', 10)

# A URI with a fragment: the server is asked for the file, the renderer
# answers with the URI as it was given, and the track plays to its end.
act('SetAVTransportURI', 'CurrentURI=' + track + '#frag', 'CurrentURIMetaData=')
act('Play')
print('fragment', wait_for('PLAYING', 15), act('GetMediaInfo').get('CurrentURI', ''),
      act('GetPositionInfo').get('TrackURI', ''))
print('fragment ended', wait_for('STOPPED', 20))

# A control point resuming a track where another device left it: the next
# track (a second long) sought to half its length before Play, then again
# straight after Play; each plays from there (the WAV shows where).
for when in ('before', 'after'):
    act('SetAVTransportURI', 'CurrentURI=' + second, 'CurrentURIMetaData=')
    if when == 'before':
        sought = act('Seek', 'Unit=REL_TIME', 'Target=0:00:00.500').get('errorCode', 'ok')
        act('Play')
    else:
        act('Play')
        sought = act('Seek', 'Unit=REL_TIME', 'Target=0:00:00.500').get('errorCode', 'ok')
    print('resumed ' + when, sought, wait_for('PLAYING', 15), wait_for('STOPPED', 15))

# The states the events named, consecutive repeats joined; the run's own
# sequence must appear in them in order.
time.sleep(0.5)
with lock:
    named = [v for i, v in enumerate(states) if i == 0 or states[i - 1] != v]
want = ['STOPPED', 'PLAYING', 'STOPPED', 'PLAYING', 'PAUSED_PLAYBACK', 'PLAYING', 'STOPPED']
at = 0
for v in named:
    if at < len(want) and v == want[at]:
        at += 1
print('events', ' '.join(named))
print('events in order', 'yes' if at == len(want) else 'no')
print('events other', ' '.join(sorted(set(named) - {'STOPPED', 'PLAYING', 'PAUSED_PLAYBACK'})) or 'none')
# Each state told with the actions it allows, however often the polls
# above found it first.
allowed = {'STOPPED': 'Play', 'PAUSED_PLAYBACK': 'Play,Stop,Seek', 'PLAYING': 'Stop,Pause,Seek'}
with lock:
    wrong = ['%s:%s' % (st, acts) for st, acts in told
             if st in allowed and acts not in (allowed[st], allowed[st] + ',Next,Previous')]
print('events actions', ' '.join(wrong) or 'right')
# The first track's length, which the polls above found first, told too.
print('events length', 'yes' if length in lengths else 'no: ' + ' '.join(lengths))
if events:
    unsubscribe(events)
sink.shutdown()
