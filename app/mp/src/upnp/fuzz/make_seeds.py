#!/usr/bin/python3
"""Makes the seed corpus of soap_answer_fuzz.cpp in OUT: Browse answers as
media servers write them (a page with escaped DIDL-Lite, white space and
references in the arguments, a prefixed and a default namespace), a SOAP
fault, and answers the streaming reading leaves to libupnp (a comment, a
CDATA section, CR line ends, a prefix declared outside the response). The
first byte picks the status and type (0: 200 text/xml, 1: 500 text/xml),
the second the size of the pieces. Seeds already made are kept."""
import html
import os
import sys

# The seed writer every fuzz area shares (its bytecode kept out of the tree).
sys.dont_write_bytecode = True
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "../../../../../testing/fuzz"))
import seed_corpus  # noqa: E402

corpus = seed_corpus.open_corpus("utf-8", "surrogateescape")

ENV = ('<?xml version="1.0" encoding="utf-8"?>\n<s:Envelope '
       'xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
       's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/">\n<s:Body>%s</s:Body>\n'
       '</s:Envelope>\n')
CDS = 'urn:schemas-upnp-org:service:ContentDirectory:1'
DIDL = ('<DIDL-Lite xmlns="urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/" '
        'xmlns:dc="http://purl.org/dc/elements/1.1/" '
        'xmlns:upnp="urn:schemas-upnp-org:metadata-1-0/upnp/">'
        '<item id="64$1" parentID="64" restricted="1"><dc:title>A &amp; B</dc:title>'
        '<upnp:class>object.item.audioItem.musicTrack</upnp:class>'
        '<res protocolInfo="http-get:*:audio/x-flac:*" size="1234">'
        'http://10.99.0.2:8200/MediaItems/1.flac</res></item></DIDL-Lite>')


def response(inner, prefix='u'):
    return ENV % ('<%s:BrowseResponse xmlns:%s="%s">%s</%s:BrowseResponse>'
                  % (prefix, prefix, CDS, inner, prefix))


def args(result, returned='1', total='1'):
    return ('<Result>%s</Result>\n<NumberReturned>%s</NumberReturned>\n'
            '<TotalMatches>%s</TotalMatches>\n<UpdateID>7</UpdateID>' % (result, returned, total))


def seed(name, status, piece, body):
    corpus.seed(name, chr(status) + chr(piece) + body)


page = args(html.escape(DIDL))
seed("page", 0, 255, response(page))
seed("page_small_pieces", 0, 7, response(page))
seed("default_namespace", 0, 64, ENV % ('<BrowseResponse xmlns="%s">%s</BrowseResponse>'
                                        % (CDS, page)))
seed("blank_and_references", 0, 32, response(args(' \n ', '&#49;', ' 2 ')))
seed("huge_counts", 0, 16, response(args('', '99999999999', '4294967296')))
seed("no_result", 0, 40, response('<NumberReturned>0</NumberReturned>'))
seed("twice", 0, 40, response(args('a') + '<Result>b</Result>'))
seed("comment", 0, 40, response(args('x') + '<!-- a note -->'))
seed("cdata", 0, 40, response(args('<![CDATA[<DIDL-Lite/>]]>')))
seed("cr_line_ends", 0, 40, response(page).replace('\n', '\r\n'))
seed("outer_prefix", 0, 40, ENV.replace('<s:Body>', '<s:Body xmlns:u="%s">' % CDS)
     % ('<u:BrowseResponse>%s</u:BrowseResponse>' % page))
seed("nested_argument", 0, 40, response('<Result><x>1</x></Result>'))
seed("latin1", 0, 40, response(page).replace('utf-8', 'ISO-8859-1'))
seed("doctype", 0, 40, '<!DOCTYPE a [<!ENTITY e "x">]>' + response(args('&e;')))
seed("cut", 0, 40, response(page)[:300])
seed("fault", 1, 64, ENV % ('<s:Fault><faultcode>s:Client</faultcode><faultstring>UPnPError'
                            '</faultstring><detail><UPnPError xmlns="urn:schemas-upnp-org:'
                            'control-1-0"><errorCode>701</errorCode><errorDescription>No such '
                            'object</errorDescription></UPnPError></detail></s:Fault>'))
seed("zero_byte", 0, 40, response(args('a\0b')))
corpus.close()
