#!/usr/bin/python3
"""A fake of the two internet-radio directories on 127.0.0.1, answering in
their published formats: Icecast's "/yp.xml" and Shoutcast's API documents
(genre list, genre search, advanced search) with "tunein" bases, the
"/sbin/tunein-station.pls" playlists and one station stream.

Usage: radio_directory_fake.py FOLDER KEY
FOLDER holds yp.xml and stream.ogg; the fake writes its port to FOLDER/port
and one line per request ("TIME PATH") to FOLDER/requests.log.

Paths under "/fail500/" answer 500; "/big/yp.xml" is 40 MiB of stations;
"/endless/yp.xml" is a chunked body without end; "/cut/yp.xml" stops in the
middle of an element; "/short/yp.xml" is the whole of yp.xml under a
Content-Length 64 bytes longer, the connection then closed; "/reset/yp.xml"
is the whole of yp.xml in chunks without the closing one, the connection
reset 0.2 s later; "/unended/yp.xml" the same in one send, the connection closed at once;
"/slow/yp.xml" is a whole document sent one byte a
second (112 s), logged "TIME whole:PATH" once sent whole.

The Shoutcast sites "/many/sc", "/dense/sc" and "/wide/sc" name 3000 genres;
every genre search answers one station on the first, 30000 on the second,
and a document of 4 MiB (16 stations with long names) on the third.
"""
import http.server
import os
import socket
import struct
import sys
import time
import urllib.parse

FOLDER, KEY = sys.argv[1], sys.argv[2]
LOG = os.path.join(FOLDER, "requests.log")

GENRES = """<?xml version="1.0" encoding="UTF-8"?>
<response><statusCode>200</statusCode><statusText>Ok</statusText><data><genrelist>
<genre id="1" name="Jazz &amp; Blues" haschildren="false"/>
<genre id="2" name="Talk" haschildren="false"/>
<genre name="No Id"/>
</genrelist></data></response>
"""

JAZZ = """<?xml version="1.0" encoding="UTF-8"?>
<stationlist>
<station name="Before Base" genre="Jazz" id="100" mt="audio/mpeg" br="128"/>
<tunein base="/sbin/tunein-station.pls" base-m3u="/sbin/tunein-station.m3u"/>
<station name="Smooth Night" genre="Jazz" id="101" mt="audio/aacp" br="64" logo="http://127.0.0.1/logo.png"/>
<station name="No Id Here" genre="Jazz" mt="audio/mpeg" br="128"/>
<station name="#Blue Hour" genre="Blues" id="102" mt="audio/ogg" br="0"/>
</stationlist>
"""

TALK = """<?xml version="1.0" encoding="UTF-8"?>
<response><statusCode>200</statusCode><data><stationlist>
<tunein base="/sbin/tunein-station.pls"/>
<station name="Talk One" genre="Talk" id="201" mt="audio/mpeg" br="32"/>
</stationlist></data></response>
"""


def bulk_stations(site, genre):
    """A genre search's answer on one of the bulk sites."""
    count, name = {"/many": (1, "One"), "/dense": (30000, "D"),
                   "/wide": (16, "W" * (256 << 10))}[site]
    rows = "".join('<station name="%s %d" genre="%s" id="%d" mt="audio/mpeg" br="128"/>'
                   % (name, i, genre, i) for i in range(count))
    return ("<stationlist>%s</stationlist>" % rows).encode()


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send_body(self, body, kind="text/xml"):
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(body)

    def do_HEAD(self):
        self.do_GET()

    def do_GET(self):
        with open(LOG, "a") as log:
            log.write("%.3f %s\n" % (time.time(), self.path))
        url = urllib.parse.urlsplit(self.path)
        query = urllib.parse.parse_qs(url.query)
        path = url.path
        # The Shoutcast API's site is "/sc" on the same server; the bulk
        # sites stand beside it.
        bulk = None
        for site in ("/many", "/dense", "/wide"):
            if path.startswith(site + "/sc/"):
                bulk = site
                path = path[len(site):]
        if path.startswith("/sc/"):
            path = path[3:]
        if path.startswith("/fail500/"):
            self.send_error(500)
            return
        if path == "/yp.xml":
            with open(os.path.join(FOLDER, "yp.xml"), "rb") as f:
                port = str(self.server.server_address[1]).encode()
                self.send_body(f.read().replace(b"@PORT@", port))
            return
        if path in ("/short/yp.xml", "/reset/yp.xml", "/unended/yp.xml"):
            with open(os.path.join(FOLDER, "yp.xml"), "rb") as f:
                port = str(self.server.server_address[1]).encode()
                body = f.read().replace(b"@PORT@", port)
            if path == "/unended/yp.xml":
                # One send: the client may read the reply and its end at once.
                self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n"
                                 b"Transfer-Encoding: chunked\r\n\r\n%x\r\n%s\r\n"
                                 % (len(body), body))
                self.close_connection = True
                return
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            if path == "/short/yp.xml":
                self.send_header("Content-Length", str(len(body) + 64))
                self.end_headers()
                self.wfile.write(body)
            else:
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                self.wfile.write(b"%x\r\n%s\r\n" % (len(body), body))
                self.wfile.flush()
                if path == "/reset/yp.xml":
                    time.sleep(0.2)  # the client has read the chunk
                    # Closing with a zero linger time sends a reset.
                    self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER,
                                               struct.pack("ii", 1, 0))
            self.close_connection = True
            return
        if path == "/cut/yp.xml":
            self.send_body(b"<directory><entry><server_name>Cut</server_name><listen_url>http://x")
            return
        if path == "/slow/yp.xml":
            body = (b"<directory><entry><server_name>Slow</server_name>"
                    b"<listen_url>http://127.0.0.1/s</listen_url></entry></directory>")
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            try:
                for byte in body:
                    self.wfile.write(bytes([byte]))
                    self.wfile.flush()
                    time.sleep(1)
                with open(LOG, "a") as log:
                    log.write("%.3f whole:%s\n" % (time.time(), self.path))
            except OSError:
                pass
            self.close_connection = True
            return
        if path == "/big/yp.xml":
            entry = (b"<entry><server_name>Big</server_name><listen_url>http://127.0.0.1/s"
                     b"</listen_url><genre>rock</genre></entry>\n")
            count = (40 << 20) // len(entry) + 1
            body = b"<directory>" + entry * count + b"</directory>"
            self.send_body(body)
            return
        if path == "/endless/yp.xml":
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            chunk = b"<entry><server_name>x</server_name></entry>" * 1000
            try:
                self.wfile.write(b"%x\r\n<directory>\r\n" % len(b"<directory>"))
                for _ in range(100000):
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
            except OSError:
                pass
            self.close_connection = True
            return
        if path in ("/genre/primary", "/legacy/genresearch", "/station/advancedsearch"):
            if query.get("k") != [KEY]:
                self.send_error(401)
                return
        if bulk is not None and path == "/genre/primary":
            genres = "".join('<genre id="%d" name="Genre %d"/>' % (i, i) for i in range(3000))
            self.send_body(("<response><data><genrelist>%s</genrelist></data></response>"
                            % genres).encode())
            return
        if bulk is not None and path == "/legacy/genresearch":
            self.send_body(bulk_stations(bulk, query.get("genre", [""])[0]))
            return
        if path == "/genre/primary" and query.get("f") == ["xml"]:
            # The first three genre lists fail: the directory is asked again
            # twice, then no more until the user asks again.
            self.server.genre_lists += 1
            if self.server.genre_lists <= 3:
                self.send_error(500)
                return
            self.send_body(GENRES.encode())
            return
        if path == "/legacy/genresearch":
            if query.get("genre") == ["Jazz & Blues"]:
                self.send_body(JAZZ.encode())
            else:
                # Talk's search fails: the advanced search by genre id answers.
                self.send_error(500)
            return
        if path == "/station/advancedsearch" and query.get("genre_id") == ["2"]:
            self.send_body(TALK.encode())
            return
        if path == "/sbin/tunein-station.pls":
            port = self.server.server_address[1]
            station = query.get("id", ["0"])[0]
            body = ("[playlist]\nnumberofentries=1\nFile1=http://127.0.0.1:%d/stream.ogg?s=%s\n"
                    "Title1=Station %s\nLength1=-1\nVersion=2\n" % (port, station, station))
            self.send_body(body.encode(), "audio/x-scpls")
            return
        if path == "/stream.ogg":
            with open(os.path.join(FOLDER, "stream.ogg"), "rb") as f:
                self.send_body(f.read(), "audio/ogg")
            return
        self.send_error(404)


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.genre_lists = 0
with open(os.path.join(FOLDER, "port.tmp"), "w") as f:
    f.write(str(server.server_address[1]))
os.rename(os.path.join(FOLDER, "port.tmp"), os.path.join(FOLDER, "port"))
server.serve_forever()
