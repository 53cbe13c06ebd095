#!/usr/bin/python3
"""The plain SOAP client of the media-server paging benchmarks: one Browse
(BrowseDirectChildren) at a time over urllib, the answer read by
ElementTree, as a simple control point would.

  dms_pager.py find URL SONGS           the id of a container of SONGS items
  dms_pager.py path URL TITLE...        the id of the container at the end of
                                        the titles (each compared ignoring
                                        case; "*" takes the first child)
  dms_pager.py walk URL SONGS ID PAGE   pages through ID, RequestedCount PAGE,
                                        StartingIndex moved on by
                                        NumberReturned until TotalMatches;
                                        prints the seconds and the pages
Every request has a time limit and every walk ends at TotalMatches or at an
empty page."""
import sys
import time
import urllib.request
import xml.etree.ElementTree as ET
from xml.sax.saxutils import escape

NS = {"didl": "urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/",
      "dc": "http://purl.org/dc/elements/1.1/"}


def browse(url, oid, start, count):
    body = ('<?xml version="1.0" encoding="utf-8"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/'
            'soap/envelope/" s:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
            '<u:Browse xmlns:u="urn:schemas-upnp-org:service:ContentDirectory:1">'
            f'<ObjectID>{escape(oid)}</ObjectID><BrowseFlag>BrowseDirectChildren</BrowseFlag>'
            f'<Filter>*</Filter><StartingIndex>{start}</StartingIndex>'
            f'<RequestedCount>{count}</RequestedCount><SortCriteria></SortCriteria>'
            '</u:Browse></s:Body></s:Envelope>').encode()
    request = urllib.request.Request(url, data=body, headers={
        "Content-Type": 'text/xml; charset="utf-8"',
        "SOAPACTION": '"urn:schemas-upnp-org:service:ContentDirectory:1#Browse"'})
    with urllib.request.urlopen(request, timeout=60) as reply:
        envelope = ET.fromstring(reply.read())
    out = {}
    for e in envelope.iter():
        tag = e.tag.split("}")[-1]
        if tag in ("Result", "NumberReturned", "TotalMatches"):
            out[tag] = e.text or ""
    didl = ET.fromstring(out["Result"]) if out.get("Result") else None
    return didl, int(out["NumberReturned"]), int(out["TotalMatches"])


def find(url, songs):
    # Breadth first through small containers, for one holding every song.
    queue = [("0", 0)]
    while queue:
        oid, depth = queue.pop(0)
        didl, _, total = browse(url, oid, 0, 0 if depth == 0 else 50)
        if total == songs and depth > 0:
            return oid
        if depth >= 3 or total > 50 or didl is None:
            continue
        for c in didl.findall("didl:container", NS):
            queue.append((c.get("id"), depth + 1))
    return None


def path(url, titles):
    oid = "0"
    for wanted in titles:
        didl, _, _ = browse(url, oid, 0, 200)
        found = None
        for c in didl.findall("didl:container", NS) if didl is not None else []:
            title = c.findtext("dc:title", default="", namespaces=NS)
            if wanted == "*" or title.lower() == wanted.lower():
                found = c.get("id")
                break
        if found is None:
            return None
        oid = found
    return oid


def walk(url, oid, page, songs):
    start = pages = items = 0
    while True:
        didl, returned, total = browse(url, oid, start, page)
        pages += 1
        items += len(didl.findall("didl:item", NS)) if didl is not None else 0
        start += returned
        if returned == 0 or start >= total:
            break
    if items != songs:
        raise SystemExit(f"{url} {oid}: {items} items in {pages} pages, not {songs}")
    return pages


mode, url = sys.argv[1], sys.argv[2]
if mode == "find":
    print(find(url, int(sys.argv[3])) or "")
elif mode == "path":
    print(path(url, sys.argv[3:]) or "")
else:
    songs, oid, page = int(sys.argv[3]), sys.argv[4], int(sys.argv[5])
    t = time.monotonic()
    pages = walk(url, oid, page, songs)
    print(f"{time.monotonic() - t:.4f} {pages}")
