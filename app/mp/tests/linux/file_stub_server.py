#!/usr/bin/env python3
# One file served over HTTP for the network run tests, with the misbehaviour
# a case asks for:
#   file_stub_server.py FILE ADDRESS PORT [--log-requests] [--station NAME]
#                       [--hold-first LOG] [--hold-after BYTES LOG]
#                       [--until TEXT] [--content-type TYPE] [--cut BYTES]
#                       [--no-length]
# --log-requests   prints each request's method, path and Icy-MetaData header;
# --station        answers as an internet radio station named NAME does: MP3
#                  with "icy-" headers and no length, the FILE's bytes its
#                  stream (whatever Range is asked);
# --hold-first     holds the first answer (HEAD or GET) until the player's LOG
#                  shows a script step it did not show then (10 s at most) and
#                  prints whether one came ("... while held");
# --hold-after     sends each GET's headers and first BYTES, then holds the
#                  same way ("... while paused") before the rest;
# --until          makes each hold wait for one more line of the LOG holding
#                  TEXT (60 s at most) instead of a script step, a GET's hold
#                  sending one more byte a second meanwhile (the player takes
#                  a server silent for its read bound for lost);
# --content-type   names TYPE as the FILE's type instead of FLAC;
# --cut            ends each GET without a Range after BYTES of its body (its
#                  length named whole); a ranged GET gets the whole file with
#                  200, as a server without ranges answers; each GET's Range
#                  header is printed ("range bytes=N-M", "range None");
# --no-length      names no length (the body ends with the connection); a cut
#                  then resets the connection once the client has every byte
#                  sent, as a server that fails mid-stream does.
import argparse
import array
import fcntl
import http.server
import socket
import struct
import termios
import threading
import time

parser = argparse.ArgumentParser()
parser.add_argument('file')
parser.add_argument('address')
parser.add_argument('port', type=int)
parser.add_argument('--log-requests', action='store_true')
parser.add_argument('--station', metavar='NAME')
parser.add_argument('--hold-first', metavar='LOG')
parser.add_argument('--hold-after', nargs=2, metavar=('BYTES', 'LOG'))
parser.add_argument('--until', metavar='TEXT')
parser.add_argument('--content-type', metavar='TYPE', default='audio/flac')
parser.add_argument('--cut', type=int, metavar='BYTES')
parser.add_argument('--no-length', action='store_true')
args = parser.parse_args()
data = open(args.file, 'rb').read()
first = threading.Lock()


marker = args.until.encode() if args.until else b'script line '


def steps(log):
    try:
        with open(log, 'rb') as f:
            return f.read().count(marker)
    except OSError:
        return 0


def wait_for_step(log, trickle=None):
    before = steps(log)
    for i in range(1200 if args.until else 200):
        if steps(log) > before:
            return True
        if trickle is not None and i % 20 == 19:
            trickle()
        time.sleep(0.05)
    return False


class Handler(http.server.BaseHTTPRequestHandler):
    def head(self):
        if args.log_requests:
            print(self.command, self.path, 'icy', self.headers.get('Icy-MetaData'), flush=True)
        if args.hold_first and first.acquire(blocking=False):
            came = wait_for_step(args.hold_first)
            print('a step came while held' if came else 'no step while held', flush=True)
        self.send_response(200)
        if args.station:
            self.send_header('Content-Type', 'audio/mpeg')
            self.send_header('icy-name', args.station)
            self.send_header('icy-br', '128')
            self.send_header('Cache-Control', 'no-cache')
            self.close_connection = True
        else:
            self.send_header('Content-Type', args.content_type)
            if args.no_length:
                self.close_connection = True
            else:
                self.send_header('Content-Length', str(len(data)))
        self.end_headers()

    def reset(self):
        # Once the client acknowledged every byte (bounded), the connection
        # is reset instead of closed: the body had no length, so only a
        # reset tells the client it was cut.
        queued = array.array('i', [0])
        for _ in range(200):
            fcntl.ioctl(self.connection, termios.TIOCOUTQ, queued)
            if queued[0] == 0:
                break
            time.sleep(0.05)
        self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
        self.connection.close()

    def do_HEAD(self):
        self.head()

    def do_GET(self):
        if args.cut is not None:
            print('range', self.headers.get('Range'), flush=True)
        self.head()
        try:
            if args.cut is not None and self.headers.get('Range') is None:
                # Without a length, the body's first bytes, then a pause
                # before the rest and the cut: the client's open has taken
                # the transfer up by then, so the cut comes to its reads (a
                # server that drops mid-track), even on a loaded machine.
                first = min(args.cut, 16384) if args.no_length else args.cut
                self.wfile.write(data[:first])
                self.wfile.flush()
                if args.no_length:
                    time.sleep(1.0)
                self.wfile.write(data[first:args.cut])
                self.wfile.flush()
                self.close_connection = True
                if args.no_length:
                    self.reset()
            elif args.hold_after:
                at = int(args.hold_after[0])
                self.wfile.write(data[:at])
                self.wfile.flush()

                def trickle():
                    nonlocal at
                    self.wfile.write(data[at:at + 1])
                    self.wfile.flush()
                    at += 1

                came = wait_for_step(args.hold_after[1], trickle if args.until else None)
                print('a step came while paused' if came else 'no step while paused', flush=True)
                self.wfile.write(data[at:])
            else:
                self.wfile.write(data)
        except OSError:
            pass

    def log_message(self, *_):
        pass


http.server.ThreadingHTTPServer((args.address, args.port), Handler).serve_forever()
