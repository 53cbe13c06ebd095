# What the own devices' events carry, as the peer scripts that subscribe
# read it: the state variables a NOTIFY's LastChange documents name, and the
# listener that takes the NOTIFYs.
import http.server
import socketserver
import threading
import xml.etree.ElementTree as ET


def changed(body, names):
    """(name, element) of each element named in `names` inside the
    LastChange documents of a NOTIFY body, in order; None when the body or
    one of its documents does not parse."""
    found = []
    try:
        for e in ET.fromstring(body).iter():
            if e.tag.split('}')[-1] != 'LastChange' or not e.text:
                continue
            for v in ET.fromstring(e.text).iter():
                name = v.tag.split('}')[-1]
                if name in names:
                    found.append((name, v))
    except ET.ParseError:
        return None
    return found


def serve_notifies(address, on_body, limit=1 << 20):
    """A listener at `address` (any port) on its own thread that answers
    every NOTIFY with 200 and hands its body (at most `limit` bytes read) to
    on_body; the server, already serving."""
    class Sink(http.server.BaseHTTPRequestHandler):
        def do_NOTIFY(self):
            length = min(int(self.headers.get('Content-Length', '0')), limit)
            body = self.rfile.read(length)
            self.send_response(200)
            self.end_headers()
            on_body(body)

        def log_message(self, *a):
            pass

    server = socketserver.ThreadingTCPServer((address, 0), Sink)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server
