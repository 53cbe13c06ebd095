#!/usr/bin/python3
"""A stand-in for the remote-console service, written from the link's wire
format: frames of a 7-byte header (body length in 23 bits, the header's CRC-7,
the body's CRC-7, a 16-bit opcode; network order) before each body, headers
and bodies each under their own RC4 stream per direction keyed with the
console key, one JSON text with a terminating NUL per body.

It listens on 127.0.0.1 (port 0: the chosen port goes to PORT_FILE), takes one
connection and runs the steps of a plan (a JSON file), writing what it saw to
REPORT (JSON) when the plan ends or the peer goes.

    console_service_fake.py KEY PORT_FILE PLAN REPORT

Plan: {"version": reply version, "steps": [...]}; steps:
  {"send": opcode, "json": object}              a message, no answer awaited
  {"raw": opcode, "bytes": hex}                 a body as given (no NUL added)
  {"backup": OUT}                               pulls a backup into OUT; with
                                                "requests": N, the first pull is
                                                N requests in one write
  {"restore": [piece, ...]}                     pushes pieces, one answer each
  {"restore_file": PATH, "name": NAME}          pushes a file in 8192-byte pieces;
                                                with "sql", a ZIP whose kestrovpx.db
                                                gets that statement first
  {"wait_glob": PATTERN, "seconds": S}         waits until a file matches PATTERN
  {"collect": seconds, "until": opcode}         records messages until one of that
                                                opcode came or the time is over;
                                                with "count": N, until N of them in
                                                all came since the link opened
Everything received is in the report's "received" list in order.
"""
import base64
import json
import os
import socket
import sys
import time

from cryptography.hazmat.primitives.ciphers import Cipher, algorithms

CRC7 = []
for i in range(256):
    reg = 0
    for bit in range(7, -1, -1):
        feedback = ((reg >> 6) ^ (i >> bit)) & 1
        reg = (reg << 1) & 0x7F
        if feedback:
            reg ^= 0x09
    CRC7.append(reg)


def crc7(data):
    r = 0
    for b in data:
        r = CRC7[((r << 1) ^ b) & 0xFF]
    return r


def rc4(key):
    return Cipher(algorithms.ARC4(key), mode=None).encryptor()


class Link:
    def __init__(self, sock, key):
        self.sock = sock
        self.send_header = rc4(key)
        self.send_body = rc4(key)
        self.recv_header = rc4(key)
        self.recv_body = rc4(key)
        self.buffer = b""
        self.received = []

    def frame(self, opcode, body):
        """The frame's bytes as they go out (the ciphers move on)."""
        length = len(body)
        h = [length & 0xFF, (length >> 8) & 0xFF, (length >> 16) & 0xFF, 0,
             crc7(body), opcode & 0xFF, (opcode >> 8) & 0xFF]
        h[3] = crc7(bytes(h))
        wire = bytes([h[2], h[1], h[0], h[3], h[4], h[6], h[5]])
        return self.send_header.update(wire) + self.send_body.update(body)

    def send(self, opcode, body):
        self.sock.sendall(self.frame(opcode, body))

    @staticmethod
    def json_body(value):
        text = json.dumps(value, sort_keys=True, separators=(",", ":")) + "\n"
        return text.encode() + b"\0"

    def send_json(self, opcode, value):
        self.send(opcode, self.json_body(value))

    def send_json_together(self, opcode, value, count):
        """`count` copies of the message in one write."""
        body = self.json_body(value)
        self.sock.sendall(b"".join(self.frame(opcode, body) for _ in range(count)))

    def _take(self, n, deadline):
        while len(self.buffer) < n:
            self.sock.settimeout(max(0.05, deadline - time.monotonic()))
            try:
                got = self.sock.recv(65536)
            except socket.timeout:
                return None
            if not got:
                raise EOFError
            self.buffer += got
        out, self.buffer = self.buffer[:n], self.buffer[n:]
        return out

    def receive(self, seconds=20.0):
        """(opcode, body) or None on time-out; raises EOFError when closed."""
        deadline = time.monotonic() + seconds
        wire = self._take(7, deadline)
        if wire is None:
            return None
        w = self.recv_header.update(wire)
        if w[0] & 0x80:
            raise ValueError("bad header")
        h = bytes([w[2], w[1], w[0], 0, w[4], w[6], w[5]])
        if crc7(h) != w[3]:
            raise ValueError("header check")
        length = h[0] | h[1] << 8 | h[2] << 16
        opcode = h[5] | h[6] << 8
        body = self._take(length, deadline + 10) if length else b""
        if body is None:
            raise EOFError
        body = self.recv_body.update(body)
        if crc7(body) != h[4]:
            raise ValueError("body check")
        text = body.split(b"\0", 1)[0].decode("utf-8", "replace")
        try:
            value = json.loads(text) if text.strip() else {}
        except ValueError:
            value = {"unparsed": text}
        canonical = json.dumps(value, sort_keys=True, separators=(",", ":")) + "\n"
        self.received.append({"opcode": opcode, "json": value, "nul": body.endswith(b"\0"),
                              "text": text, "canonical": canonical})
        return opcode, value

    def receive_op(self, opcode, seconds=20.0):
        """The next message of that opcode (others are recorded and passed over)."""
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            got = self.receive(deadline - time.monotonic())
            if got is None or got[0] == opcode:
                return got
        return None


def edited_archive(data, sql):
    """The ZIP `data` with the statement run on its kestrovpx.db."""
    import io
    import sqlite3
    import tempfile
    import zipfile
    out = io.BytesIO()
    with zipfile.ZipFile(io.BytesIO(data)) as old, \
            zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED) as new:
        for info in old.infolist():
            body = old.read(info)
            if info.filename == "kestrovpx.db":
                with tempfile.NamedTemporaryFile(suffix=".db") as db:
                    db.write(body)
                    db.flush()
                    con = sqlite3.connect(db.name)
                    con.execute(sql)
                    con.commit()
                    con.close()
                    with open(db.name, "rb") as f:
                        body = f.read()
            new.writestr(info, body)
    return out.getvalue()


def main():
    key, port_file, plan_file, report_file = sys.argv[1:5]
    with open(plan_file) as f:
        plan = json.load(f)
    report = {"steps": [], "error": None}
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind(("127.0.0.1", 0))
    server.listen(1)
    with open(port_file + ".part", "w") as f:
        f.write(str(server.getsockname()[1]))
    os.rename(port_file + ".part", port_file)
    server.settimeout(float(plan.get("accept_seconds", 60)))
    link = None
    try:
        sock, _ = server.accept()
        link = Link(sock, key.encode())
        got = link.receive_op(1)
        report["connect"] = got[1] if got else None
        link.send_json(1, {"ver": plan.get("version", 1)})
        for step in plan["steps"]:
            done = {"step": step}
            if "send" in step:
                link.send_json(step["send"], step["json"])
            elif "raw" in step:
                link.send(step["raw"], bytes.fromhex(step["bytes"]))
            elif "backup" in step:
                pieces = []
                data = b""
                link.send_json_together(3, {}, int(step.get("requests", 1)))
                while True:
                    got = link.receive_op(3)
                    if got is None:
                        done["unexpected"] = got
                        break
                    piece = got[1]
                    pieces.append({k: v for k, v in piece.items() if k != "chunk"} |
                                  {"bytes": len(base64.b64decode(piece.get("chunk", "")))})
                    if piece.get("offset", -1) < 0:
                        break
                    data += base64.b64decode(piece.get("chunk", ""))
                    if piece.get("eof"):
                        break
                    link.send_json(3, {})
                with open(step["backup"], "wb") as f:
                    f.write(data)
                done["pieces"] = pieces
            elif "restore" in step:
                answers = []
                for piece in step["restore"]:
                    link.send_json(4, piece)
                    got = link.receive_op(4)
                    answers.append(got[1] if got else None)
                done["answers"] = answers
            elif "restore_file" in step:
                with open(step["restore_file"], "rb") as f:
                    data = f.read()
                if "sql" in step:
                    data = edited_archive(data, step["sql"])
                answers = []
                offset = 0
                while True:
                    chunk = data[offset:offset + 8192]
                    piece = {"file": step["name"], "offset": offset,
                             "chunk": base64.b64encode(chunk).decode()}
                    if offset == 0:
                        piece["size"] = len(data)
                    if offset + len(chunk) >= len(data):
                        piece["eof"] = True
                    link.send_json(4, piece)
                    got = link.receive_op(4, 60)
                    answers.append(got[1] if got else None)
                    offset += len(chunk)
                    if piece.get("eof"):
                        break
                done["answers"] = answers
            elif "wait_glob" in step:
                import glob
                deadline = time.monotonic() + float(step.get("seconds", 30))
                while not glob.glob(step["wait_glob"]) and time.monotonic() < deadline:
                    time.sleep(0.05)
                done["found"] = bool(glob.glob(step["wait_glob"]))
            elif "collect" in step:
                deadline = time.monotonic() + float(step["collect"])
                wanted = int(step.get("count", 1))

                def seen():
                    return sum(r["opcode"] == step.get("until") for r in link.received)
                while seen() < wanted and time.monotonic() < deadline:
                    link.receive(deadline - time.monotonic())
            report["steps"].append(done)
    except EOFError:
        report["error"] = "peer closed"
    except Exception as e:  # the report says what went wrong
        report["error"] = repr(e)
    if link is not None:
        report["received"] = link.received
        link.sock.close()
    server.close()
    with open(report_file + ".part", "w") as f:
        json.dump(report, f, indent=1, default=str)
    os.rename(report_file + ".part", report_file)


if __name__ == "__main__":
    main()
