# A second control point for the renderer's volume, a process apart from
# the one that sets it: a GENA subscription to its RenderingControl (curl's
# SUBSCRIBE, a listener of its own for the NOTIFY requests) that prints every
# Volume and Mute value the LastChange events carry, as they come:
# "subscribed" once the renderer answered the SUBSCRIBE with a SID, then
# "volume N" and "mute M" lines. Any NOTIFY counts, even one that comes
# before the SUBSCRIBE's answer (the initial event may). It unsubscribes and
# ends when its standard input closes, or after 60 s.
import re
import subprocess
import sys
import threading
import os

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
import gena_events  # noqa: E402

EVENT_URL = 'http://10.99.0.1:49559/dmr/RenderingControl/event'
out_lock = threading.Lock()


def say(text):
    with out_lock:
        sys.stdout.write(text + '\n')
        sys.stdout.flush()


def on_notify(body):
    found = gena_events.changed(body, {'Volume', 'Mute'})
    if found is None:
        say('unreadable')
    for name, v in found or []:
        if v.get('Channel') == 'Master':
            say('%s %s' % (name.lower(), v.get('val')))


server = gena_events.serve_notifies('10.99.0.2', on_notify)
port = server.server_address[1]
head = subprocess.run(['curl', '-s', '-i', '--max-time', '10', '-X', 'SUBSCRIBE',
                       '-H', 'CALLBACK: <http://10.99.0.2:%d/>' % port, '-H', 'NT: upnp:event',
                       '-H', 'TIMEOUT: Second-300', EVENT_URL],
                      capture_output=True, text=True).stdout
sid = re.search(r'(?im)^SID:\s*(\S+)', head)
say('subscribed' if sid else 'not subscribed')
# Until the caller is done (its end of the pipe closes), bounded.
done = threading.Event()
threading.Thread(target=lambda: (sys.stdin.read(), done.set()), daemon=True).start()
done.wait(60)
if sid:
    subprocess.run(['curl', '-s', '--max-time', '5', '-X', 'UNSUBSCRIBE', '-H', 'SID: ' + sid.group(1),
                    EVENT_URL], capture_output=True)
server.shutdown()
