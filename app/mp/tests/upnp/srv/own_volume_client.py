# A control point on the peers' side for the renderer's volume: curl's SOAP
# actions on RenderingControl and both ConnectionManagers, then a GENA
# subscription to RenderingControl whose events it counts while the player's
# system volume changes. The unknown actions "RcsReady" and "RcsDone" mark
# for the player's script when to change the volume and when the checks
# are over. Then, at volume 50, the renderer plays argv[1] (the FLAC the
# transport run played) to its end: what it wrote is measured afterwards.
# Last, the volume and mute it sets reach a second control point (argv[2],
# a GENA subscriber of its own) as events.
# Prints "key value" lines.
import re, subprocess, sys, threading, time
import os
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import gena_events  # noqa: E402
from html import unescape

BASE = 'http://10.99.0.1:49559'
RCS = 'urn:schemas-upnp-org:service:RenderingControl:1'
CM = 'urn:schemas-upnp-org:service:ConnectionManager:1'


def soap(path, stype, action, args):
    inner = ''.join('<%s>%s</%s>' % (k, v, k) for k, v in args)
    body = ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
            '<u:%s xmlns:u="%s">%s</u:%s></s:Body></s:Envelope>') % (action, stype, inner, action)
    out = subprocess.run(['curl', '-s', '--max-time', '10', '-H', 'Content-Type: text/xml; charset="utf-8"',
                          '-H', 'SOAPACTION: "%s#%s"' % (stype, action), '--data-binary', body,
                          BASE + path], capture_output=True).stdout
    leaves = {}
    try:
        for e in ET.fromstring(out).iter():
            if len(e) == 0:
                leaves[e.tag.split('}')[-1]] = e.text or ''
    except ET.ParseError:
        leaves['unreadable'] = out[:80]
    return leaves


def rcs(action, *args):
    return soap('/dmr/RenderingControl/control', RCS, action, list(args))


def volume():
    return rcs('GetVolume', ('InstanceID', '0'), ('Channel', 'Master')).get('CurrentVolume')


def set_and_settle(desired, expected):
    answer = rcs('SetVolume', ('InstanceID', '0'), ('Channel', 'Master'), ('DesiredVolume', desired))
    got = None
    # The player takes a queued command a moment later (bounded wait).
    for _ in range(40):
        got = volume()
        if got == expected:
            break
        time.sleep(0.1)
    return answer.get('errorCode', 'ok'), got


master = [('InstanceID', '0'), ('Channel', 'Master')]
code, got = set_and_settle('50', '50')
print('setvolume 50', code, got)
print('channel LF', rcs('SetVolume', ('InstanceID', '0'), ('Channel', 'LF'),
                        ('DesiredVolume', '10')).get('errorCode'))
print('no channel', rcs('GetVolume', ('InstanceID', '0')).get('errorCode'))
print('no instance', rcs('SetVolume', ('Channel', 'Master'), ('DesiredVolume', '50')).get('errorCode', 'ok'))
# A wish that is no number is refused and leaves the volume at 50.
for desired, expected in (('abc', '50'), ('1000', '100'), ('-5', '0')):
    code, got = set_and_settle(desired, expected)
    print('desired', desired, code, got)
code, got = set_and_settle('50', '50')
print('back to 50', code, got)
print('mute', rcs('GetMute', *master).get('CurrentMute'))
for device, name in (('dmr', 'Sink'), ('dmr', 'Source'), ('dms', 'Source'), ('dms', 'Sink')):
    text = soap('/%s/ConnectionManager/control' % device, CM, 'GetProtocolInfo', []).get(name, '')
    entries = [e for e in text.split(',') if re.fullmatch(r'http-get:\*:[a-z0-9./-]+:\*', e)]
    print('protocols', device, name, len(entries))
print('connections', soap('/dms/ConnectionManager/control', CM, 'GetCurrentConnectionIDs',
                          []).get('ConnectionIDs'))

# Events: every Volume value that reaches the subscriber, in order.
volumes = []
lock = threading.Lock()


def on_notify(body):
    with lock:
        volumes.extend(v.get('val') for _, v in gena_events.changed(body, {'Volume'}) or [])


server = gena_events.serve_notifies('10.99.0.2', on_notify)
port = server.server_address[1]
head = subprocess.run(['curl', '-s', '-i', '--max-time', '10', '-X', 'SUBSCRIBE',
                       '-H', 'CALLBACK: <http://10.99.0.2:%d/>' % port, '-H', 'NT: upnp:event',
                       '-H', 'TIMEOUT: Second-300', BASE + '/dmr/RenderingControl/event'],
                      capture_output=True, text=True).stdout
sid = re.search(r'(?im)^SID:\s*(\S+)', head)
print('subscribed', 'yes' if sid else 'no')


def wait_for(pred, seconds):
    end = time.time() + seconds
    while time.time() < end:
        with lock:
            if pred():
                return True
        time.sleep(0.05)
    return False


wait_for(lambda: len(volumes) > 0, 5)
with lock:
    print('initial', volumes[0] if volumes else 'none')
    seen = len(volumes)
rcs('RcsReady')  # the script changes the system volume now
wait_for(lambda: '36' in volumes[seen:], 10)
# Longer than the event pass's delay: a second notice would come by then.
time.sleep(1.5)
with lock:
    after = volumes[seen:]
print('after sysvol', ' '.join(after) if after else 'none')
if sid:
    subprocess.run(['curl', '-s', '--max-time', '5', '-X', 'UNSUBSCRIBE', '-H', 'SID: ' + sid.group(1),
                    BASE + '/dmr/RenderingControl/event'], capture_output=True)
# The played FLAC once more, at 50: heard 6.02 dB under its own level.
code, got = set_and_settle('50', '50')
print('quiet volume', code, got)
AVT = 'urn:schemas-upnp-org:service:AVTransport:1'


def avt(action, *args):
    return soap('/dmr/AVTransport/control', AVT, action, [('InstanceID', '0')] + list(args))


def transport_state():
    return avt('GetTransportInfo').get('CurrentTransportState', '?')


def wait_state(want, seconds):
    end = time.time() + seconds
    now = transport_state()
    while now != want and time.time() < end:
        time.sleep(0.1)
        now = transport_state()
    return now


avt('SetAVTransportURI', ('CurrentURI', sys.argv[1]), ('CurrentURIMetaData', ''))
avt('Play')
print('quiet play', wait_state('PLAYING', 15))
print('quiet end', wait_state('STOPPED', 20))
# Last, a second control point (a process of its own, argv[2]) subscribes and
# hears what this one sets: a SetVolume alone, one read back at once, and
# the mute switched on and off.
watcher = subprocess.Popen([sys.executable, '-u', sys.argv[2]], stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE, text=True)
heard = []


def listen():
    for line in watcher.stdout:
        with lock:
            heard.append(line.strip())


threading.Thread(target=listen, daemon=True).start()
print('watcher', 'subscribed' if wait_for(lambda: 'subscribed' in heard, 20) else 'none')


def heard_after(action, args, line):
    with lock:
        seen = len(heard)
    rcs(action, ('InstanceID', '0'), ('Channel', 'Master'), args)
    return 'yes' if wait_for(lambda: line in heard[seen:], 10) else 'no'


print('other hears volume 20', heard_after('SetVolume', ('DesiredVolume', '20'), 'volume 20'))
with lock:
    seen = len(heard)
code, got = set_and_settle('25', '25')
print('other hears volume 25', 'yes' if wait_for(lambda: 'volume 25' in heard[seen:], 10) else 'no')
print('other hears mute 1', heard_after('SetMute', ('DesiredMute', 'true'), 'mute 1'))
print('other hears mute 0', heard_after('SetMute', ('DesiredMute', '0'), 'mute 0'))
watcher.stdin.close()
watcher.wait(timeout=20)
rcs('RcsDone')
server.shutdown()
