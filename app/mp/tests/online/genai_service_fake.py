#!/usr/bin/python3
"""A stand-in for the generative service over HTTPS (python3's http.server
behind ssl with a test certificate).

    genai_service_fake.py STATE ADDRESS PORT CERT KEY

PORT 0 takes a free port and writes it to STATE/port. Every request is
recorded as one JSON line in STATE/requests.jsonl (the path and query decoded
by Python's own URL reader, the body by its JSON reader). The answer comes
from STATE/reply.json, read at each request: one reply, or a list whose n-th
entry answers the n-th request (the last one answers the rest). A reply is
{"status": N, "body": TEXT, "headers": {...}}, or
{"status": N, "track_titles": [...]}: the service's answer whose generated
text lists the ids the request's own media library gives those titles, in
that order (a title the library lacks is left out). With "trickle": SECONDS
the body goes out one byte each SECONDS; a body sent whole adds a line to
STATE/sent.log.
"""
import http.server
import json
import os
import ssl
import sys
import time
import urllib.parse

state, address, port, cert, key = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
LIBRARY_MARK = "Media library (in JSON format): "


def generated_ids(body, titles):
    """The playlist answer built from the prompt's library."""
    try:
        prompt = body["contents"][0]["parts"][0]["text"]
        library = json.loads(prompt[prompt.index(LIBRARY_MARK) + len(LIBRARY_MARK):])
    except (KeyError, IndexError, TypeError, ValueError):
        return "{}"
    by_title = {t.get("title"): t["id"] for t in library.get("tracks", [])}
    ids = [by_title[t] for t in titles if t in by_title]
    answer = {"candidates": [{"content": {"parts": [{"text": json.dumps({"track_ids": ids})}]}}]}
    return json.dumps(answer)


class Fake(http.server.BaseHTTPRequestHandler):
    def answer(self):
        length = int(self.headers.get('Content-Length', '0'))
        body = self.rfile.read(length)
        split = urllib.parse.urlsplit(self.path)
        record = {'method': self.command, 'path': urllib.parse.unquote(split.path),
                  'query': urllib.parse.parse_qs(split.query, keep_blank_values=True),
                  'type': self.headers.get('Content-Type'), 'agent': self.headers.get('User-Agent')}
        try:
            record['body'] = json.loads(body)
        except ValueError as e:
            record['body_error'] = str(e)
        requests = os.path.join(state, 'requests.jsonl')
        seen = 0
        if os.path.exists(requests):
            with open(requests) as f:
                seen = sum(1 for _ in f)
        with open(requests, 'a') as f:
            f.write(json.dumps(record) + '\n')
        with open(os.path.join(state, 'reply.json')) as f:
            reply = json.load(f)
        if isinstance(reply, list):
            reply = reply[min(seen, len(reply) - 1)]
        if 'track_titles' in reply:
            text = generated_ids(record.get('body'), reply['track_titles'])
        else:
            text = reply['body']
        data = text.encode()
        self.send_response(reply['status'])
        for name, value in reply.get('headers', {}).items():
            self.send_header(name, value)
        self.send_header('Content-Length', str(len(data)))
        self.end_headers()
        try:
            if 'trickle' in reply:
                for i in range(len(data)):
                    if i > 0:
                        time.sleep(reply['trickle'])
                    self.wfile.write(data[i:i + 1])
            else:
                self.wfile.write(data)
        except OSError:
            return
        with open(os.path.join(state, 'sent.log'), 'a') as f:
            f.write('sent whole\n')
    do_POST = answer
    do_GET = answer

    def log_message(self, *args):
        pass


context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server = http.server.ThreadingHTTPServer((address, port), Fake)
server.socket = context.wrap_socket(server.socket, server_side=True)
if port == 0:
    with open(os.path.join(state, 'port.part'), 'w') as f:
        f.write(str(server.server_address[1]))
    os.rename(os.path.join(state, 'port.part'), os.path.join(state, 'port'))
server.serve_forever()
