#!/usr/bin/env python3
# An FTP server (pyftpdlib, a thread per connection) for the network run
# tests that holds back chosen answers, to show whether the player's main
# loop runs on while one of its reads or listings waits:
#   held_ftp_server.py ROOT ADDRESS PORT LOG [--hold RETR:NAME:N] [--hold LIST:NAME:N]
#                      [--hold FROM:NAME:LOW-HIGH] [--release FILE] [--hold-on LIST:NAME:N]
# RETR:NAME:N  the N-th download of the file NAME sends its first 64 bytes,
#              then holds the rest;
# FROM:NAME:LOW-HIGH  so does the first download of NAME that starts (at a
#              client's REST) from byte LOW to byte HIGH, whichever download
#              that is;
# LIST:NAME:N  the N-th listing (MLSD or LIST) of the folder NAME holds its
#              answer;
# each until the player's LOG shows a script step it did not show when the
# hold began (10 s at most), printing "HOLD: a step came while held" or
# "HOLD: no step while held". With --release, each until FILE exists (30 s
# at most), printing "HOLD: released by the file" or "HOLD: not released".
# --hold-on LIST:NAME:N holds that listing for 60 s, whatever comes, printing
# "HOLD: held on" as it begins. Every download and listing is printed (a
# download of a file that is not there too), where each download starts, and
# each request naming a file ("request SIZE NAME"), however it is answered.
import argparse
import collections
import os
import threading
import time

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import FTPHandler
from pyftpdlib.servers import ThreadedFTPServer

parser = argparse.ArgumentParser()
parser.add_argument('root')
parser.add_argument('address')
parser.add_argument('port', type=int)
parser.add_argument('log')
parser.add_argument('--hold', action='append', default=[])
parser.add_argument('--release')
parser.add_argument('--hold-on', action='append', default=[])
args = parser.parse_args()
holds = set(args.hold) | set(args.hold_on)
counts = collections.Counter()
lock = threading.Lock()
FIRST_BYTES = 64


def steps():
    try:
        with open(args.log, 'rb') as f:
            return f.read().count(b'script line ')
    except OSError:
        return 0


def hold(what):
    if what in args.hold_on:
        print(what + ': held on', flush=True)
        time.sleep(60)
        return
    if args.release:
        for _ in range(600):
            if os.path.exists(args.release):
                print(what + ': released by the file', flush=True)
                return
            time.sleep(0.05)
        print(what + ': not released', flush=True)
        return
    before = steps()
    came = False
    for _ in range(200):
        if steps() > before:
            came = True
            break
        time.sleep(0.05)
    print(what + (': a step came while held' if came else ': no step while held'), flush=True)


def counted(kind, name):
    with lock:
        counts[(kind, name)] += 1
        key = '%s:%s:%d' % (kind, name, counts[(kind, name)])
    print('asked', key, flush=True)
    return key if key in holds else None


# The FROM holds not met yet: (its key, name, lowest and highest start).
starts = []
for wanted in holds:
    kind, _, rest = wanted.partition(':')
    if kind == 'FROM':
        name, _, span = rest.rpartition(':')
        low, _, high = span.partition('-')
        starts.append((wanted, name, int(low), int(high)))


def held_from(name, at):
    with lock:
        for start in starts:
            if start[1] == name and start[2] <= at <= start[3]:
                starts.remove(start)
                return start[0]
    return None


class HeldFile:
    """Sends the first bytes, then holds once before the rest."""

    def __init__(self, file, key, name):
        self.file = file
        self.key = key
        self.name = name
        self.sent = 0
        self.started = False

    def read(self, size=-1):
        if not self.started:
            # The server has moved the file to the download's start by now.
            self.started = True
            at = self.file.tell()
            print('download of %s from %d' % (self.name, at), flush=True)
            if self.key is None:
                self.key = held_from(self.name, at)
        if self.key is not None and self.sent >= FIRST_BYTES:
            hold(self.key)
            self.key = None
        if self.key is not None:
            size = FIRST_BYTES - self.sent
        data = self.file.read(size)
        self.sent += len(data)
        return data

    def __getattr__(self, name):
        return getattr(self.file, name)


class HeldFS(AbstractedFS):
    def open(self, filename, mode):
        if 'r' not in mode:
            return AbstractedFS.open(self, filename, mode)
        # Counted as asked whether the file is there or not.
        name = os.path.basename(filename)
        key = counted('RETR', name)
        return HeldFile(AbstractedFS.open(self, filename, mode), key, name)


class Handler(FTPHandler):
    use_sendfile = False
    abstracted_fs = HeldFS

    def pre_process_command(self, line, cmd, arg):
        # Every request naming a file, whatever it is answered.
        if arg and cmd in ('SIZE', 'MDTM', 'RETR'):
            print('request %s %s' % (cmd, os.path.basename(arg)), flush=True)
        return FTPHandler.pre_process_command(self, line, cmd, arg)

    def listed(self, path):
        key = counted('LIST', os.path.basename(path.rstrip('/')))
        if key is not None:
            hold(key)

    def ftp_MLSD(self, path):
        self.listed(path)
        return FTPHandler.ftp_MLSD(self, path)

    def ftp_LIST(self, path):
        self.listed(path)
        return FTPHandler.ftp_LIST(self, path)


authorizer = DummyAuthorizer()
authorizer.add_anonymous(args.root)
Handler.authorizer = authorizer
ThreadedFTPServer((args.address, args.port), Handler).serve_forever()
