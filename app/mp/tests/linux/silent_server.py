#!/usr/bin/env python3
# A server that accepts and never answers, for the run tests of a hung peer:
#   silent_server.py ADDRESS:PORT [ADDRESS:PORT ...]
# listens on each, accepts every connection, never sends a byte and never
# reads one, and keeps each connection open until it is stopped. Prints
# "listening" once all listen, and "accepted PORT" for each connection.
import select
import socket
import sys

listeners = {}
for where in sys.argv[1:]:
    address, _, port = where.rpartition(':')
    s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind((address, int(port)))
    s.listen(64)
    listeners[s] = port
print('listening', flush=True)
held = []
while True:
    ready, _, _ = select.select(list(listeners), [], [])
    for s in ready:
        connection, _ = s.accept()
        held.append(connection)
        print('accepted', listeners[s], flush=True)
