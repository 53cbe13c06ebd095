# A control point driving the player's own renderer by curl SOAP: argv[1]
# the description's location, argv[2] and argv[3] the URLs of two FLACs. Prints
# "key value" lines: the transport states on the way (played, paused, moved
# and played on, ended, stopped), the answers to refused URIs and the URIs
# stored at the end.
import os, subprocess, sys, time

loc, track, second = sys.argv[1], sys.argv[2], sys.argv[3]
here = os.path.dirname(os.path.abspath(__file__))


def act(action, *args):
    r = subprocess.run(['python3', os.path.join(here, '..', 'curl_action.py'), loc, 'AVTransport',
                        action, 'InstanceID=0'] + list(args), capture_output=True, text=True)
    out = {}
    for line in r.stdout.splitlines():
        k, _, v = line.partition('=')
        out[k] = v
    return out


def state():
    return act('GetTransportInfo').get('CurrentTransportState', '?')


def wait_for(want, seconds):
    end = time.time() + seconds
    now = state()
    while now != want and time.time() < end:
        time.sleep(0.1)
        now = state()
    return now


print('initial', state())
r = act('SetAVTransportURI', 'CurrentURI=' + track, 'CurrentURIMetaData=')
print('set', r.get('errorCode', 'ok'))
print('current', act('GetMediaInfo').get('CurrentURI', ''))
act('Play')
print('played', wait_for('PLAYING', 15))
# The track ends by itself: the renderer shows STOPPED at its end.
print('ended', wait_for('STOPPED', 20))
act('SetAVTransportURI', 'CurrentURI=' + track, 'CurrentURIMetaData=')
act('Play')
print('played again', wait_for('PLAYING', 15))
# Paused early, moved on to 1.5 s (a target of one field does nothing), and
# played on from there.
act('Pause')
print('paused', wait_for('PAUSED_PLAYBACK', 10),
      act('GetCurrentTransportActions').get('Actions', ''))
act('Seek', 'Unit=REL_TIME', 'Target=0:00:01.500')
act('Seek', 'Unit=REL_TIME', 'Target=90')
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
