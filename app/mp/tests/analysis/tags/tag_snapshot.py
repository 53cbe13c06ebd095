#!/usr/bin/python3
"""What outside readers see in a tagged track, one "key<TAB>value" line each
(values single-line: the fields and INFO texts as they are, everything else
as JSON), keys prefixed by what they are:

  fields   the seven editable fields as mutagen reads them (for the RIFF INFO
           list, which mutagen does not read, as ffprobe reads it)
  others   every other key mutagen lists, with its value's repr
  streams  ffprobe's stream fields (tags left out)
  audio    ffmpeg's MD5 of the audio packets (-map 0:a -c copy; decoded for
           Monkey's Audio)
  region   SHA-256 of the bytes a tag edit must not move: the MP3 frames, the
           FLAC frames after the last metadata block, the WAV "data" chunk,
           the MP4 "mdat" payload, the WavPack and Monkey's Audio data before
           their tags (null for Ogg, whose pages are renumbered)
  flac_md5 metaflac --show-md5sum (FLAC only)
  layout   the MP4 file's top-level atoms in order (MP4 only)

usage: tag_snapshot.py FILE
"""
import hashlib
import json
import subprocess
import sys

import mutagen
from mutagen.apev2 import APEv2File
from mutagen.id3 import ID3FileType
from mutagen.mp4 import MP4
from mutagen.wave import WAVE

ID3_KEYS = {"title": "TIT2", "album": "TALB", "artist": "TPE1", "genre": "TCON",
            "track": "TRCK", "year": "TDRC"}
VORBIS_KEYS = {"title": "title", "album": "album", "artist": "artist", "genre": "genre",
               "comment": "comment", "track": "tracknumber", "year": "date"}
APE_KEYS = {"title": "Title", "album": "Album", "artist": "Artist", "genre": "Genre",
            "comment": "Comment", "track": "Track", "year": "Year"}
MP4_KEYS = {"title": "\xa9nam", "album": "\xa9alb", "artist": "\xa9ART", "genre": "\xa9gen",
            "comment": "\xa9cmt", "track": "trkn", "year": "\xa9day"}
INFO_KEYS = {"title": "title", "album": "album", "artist": "artist", "genre": "genre",
             "comment": "comment", "track": "track", "year": "date"}


def tool(*argv):
    return subprocess.run(argv, check=True, capture_output=True).stdout


def id3_view(tags):
    fields, others = {}, {}
    for key, frame in tags.items():
        name = next((f for f, k in ID3_KEYS.items() if k == key), None)
        if name is None and key.startswith("COMM:") and frame.desc == "":
            name = "comment"
        if name is not None:
            fields[name] = str(frame.text[0])
        else:
            others[key] = repr(frame)
    return fields, others


def keyed_view(tags, keys, lower):
    fields, others = {}, {}
    names = {(k.lower() if lower else k): f for f, k in keys.items()}
    for key in tags.keys():
        value = tags[key]
        name = names.get(key.lower() if lower else key)
        if name is None:
            others[key] = repr(value)
            continue
        if name == "track" and isinstance(value, list) and value and isinstance(value[0], tuple):
            fields[name] = str(value[0][0])
        elif isinstance(value, list):
            fields[name] = str(value[0]) if len(value) == 1 else repr(value)
        else:
            fields[name] = str(value)
    return fields, others


def probe(path):
    data = json.loads(tool("ffprobe", "-v", "error", "-of", "json", "-show_streams",
                           "-show_format", path))
    streams = []
    for s in data.get("streams", []):
        s.pop("tags", None)
        streams.append(s)
    return streams, {k.lower(): v for k, v in data["format"].get("tags", {}).items()}


def chunks(data, start, end, little=True, header=8):
    """(id, payload start, payload end) of RIFF chunks or MP4 atoms."""
    at = start
    while at + header <= end:
        if little:
            size = int.from_bytes(data[at + 4:at + 8], "little")
            ident = data[at:at + 4]
            yield ident, at + 8, at + 8 + size
            at += 8 + size + (size & 1)
        else:
            size = int.from_bytes(data[at:at + 4], "big")
            ident = data[at + 4:at + 8]
            body = at + 8
            if size == 1:
                size = int.from_bytes(data[at + 8:at + 16], "big")
                body = at + 16
            elif size == 0:
                size = end - at
            yield ident, body, at + size
            at += size


def strip_trailing_tags(data):
    end = len(data)
    if end >= 128 and data[end - 128:end - 125] == b"TAG":
        end -= 128
    if end >= 32 and data[end - 32:end - 24] == b"APETAGEX":
        size = int.from_bytes(data[end - 20:end - 16], "little")
        flags = int.from_bytes(data[end - 12:end - 8], "little")
        end -= size + (32 if flags & 0x80000000 else 0)
    return end


def region(path, data):
    if path.endswith(".mp3"):
        start = 0
        if data[:3] == b"ID3":
            size = 0
            for b in data[6:10]:
                size = (size << 7) | (b & 0x7F)
            start = 10 + size + (10 if data[5] & 0x10 else 0)
        return data[start:strip_trailing_tags(data)]
    if path.endswith(".flac"):
        at = 4
        while True:
            last = data[at] & 0x80
            at += 4 + int.from_bytes(data[at + 1:at + 4], "big")
            if last:
                return data[at:]
    if path.endswith(".wav"):
        for ident, a, b in chunks(data, 12, len(data)):
            if ident == b"data":
                return data[a:b]
    if path.endswith(".m4a"):
        for ident, a, b in chunks(data, 0, len(data), little=False):
            if ident == b"mdat":
                return data[a:b]
    if path.endswith(".wv") or path.endswith(".ape"):
        return data[:strip_trailing_tags(data)]
    return None


def snapshot(path):
    f = mutagen.File(path)
    tags = f.tags if f is not None else None
    if isinstance(f, (ID3FileType, WAVE)):
        fields, others = id3_view(tags) if tags is not None else ({}, {})
    elif isinstance(f, MP4):
        fields, others = keyed_view(tags, MP4_KEYS, False) if tags is not None else ({}, {})
    elif isinstance(f, APEv2File) or path.endswith(".wv") or path.endswith(".ape"):
        fields, others = keyed_view(tags, APE_KEYS, True) if tags is not None else ({}, {})
    else:
        fields, others = keyed_view(tags, VORBIS_KEYS, True) if tags is not None else ({}, {})
    for key in [k for k in others if k.startswith("APIC") or k == "metadata_block_picture"]:
        others[key] = hashlib.sha256(others[key].encode()).hexdigest()
    if hasattr(f, "pictures"):
        others["pictures"] = [hashlib.sha256(p.data).hexdigest() + " " + p.mime + " " + p.desc
                              for p in f.pictures]
    streams, format_tags = probe(path)
    info = {}
    if path.endswith(".wav"):
        info = {f: format_tags[k] for f, k in INFO_KEYS.items() if k in format_tags}
    # ffmpeg's Monkey's Audio reader sizes the last packet up to the end of
    # the file, APEv2 tag included: its packets change with the tag, so that
    # kind is compared decoded (and byte for byte by its region).
    copy = [] if path.endswith(".ape") else ["-c", "copy"]
    audio = tool("ffmpeg", "-nostdin", "-v", "error", "-i", path, "-map", "0:a", *copy,
                 "-f", "md5", "-").decode().strip()
    with open(path, "rb") as fh:
        data = fh.read()
    block = region(path, data)
    result = {
        "fields": fields,
        "others": others,
        "info": info,
        "streams": streams,
        "audio": audio,
        "region": hashlib.sha256(block).hexdigest() if block is not None else None,
        "region_bytes": len(block) if block is not None else None,
    }
    if path.endswith(".m4a"):
        result["layout"] = " ".join(ident.decode("latin-1") for ident, _, _ in
                                    chunks(data, 0, len(data), little=False))
    if path.endswith(".flac"):
        result["flac_md5"] = tool("metaflac", "--show-md5sum", path).decode().strip()
    return result


if __name__ == "__main__":
    lines = []
    for group, value in sorted(snapshot(sys.argv[1]).items()):
        if isinstance(value, dict) and group in ("fields", "info", "others"):
            for key, text in sorted(value.items()):
                shown = text if group != "others" else json.dumps(text, ensure_ascii=False)
                lines.append(group + "." + key + "\t" + shown.replace("\n", "\\n"))
        else:
            lines.append(group + "\t" + json.dumps(value, sort_keys=True, ensure_ascii=False))
    sys.stdout.write("\n".join(lines) + "\n")
