# curl's SOAP action on one of a UPnP device's services, as the peer tests
# send it: argv description location, a word of the service type
# ("AVTransport", "RenderingControl"), the action, then name=value
# arguments; prints the answer's leaf elements as name=text lines. Scripts
# that send many actions call answer() instead of starting it for each.
import subprocess
import sys
import urllib.parse
import xml.etree.ElementTree as ET


def curl(*a):
    return subprocess.run(['curl', '-s', '--max-time', '10'] + list(a),
                          capture_output=True, check=True).stdout


# The descriptions read, by location: a script that sends many actions
# reads each device's once, as a control point does.
descriptions = {}


def answer(loc, word, action, args):
    """The answer's leaf elements as (name, text) pairs."""
    out = text(loc, word, action, args)
    return [(e.tag.split('}')[-1], e.text) for e in ET.fromstring(out).iter()
            if len(e) == 0 and e.text is not None]


def text(loc, word, action, args):
    """The answer as it came, bytes."""
    if loc not in descriptions:
        descriptions[loc] = ET.fromstring(curl(loc))
    desc = descriptions[loc]
    ns = {'d': 'urn:schemas-upnp-org:device-1-0'}
    stype = ctl = None
    for s in desc.iter('{urn:schemas-upnp-org:device-1-0}service'):
        if word in s.find('d:serviceType', ns).text:
            stype = s.find('d:serviceType', ns).text
            ctl = urllib.parse.urljoin(loc, s.find('d:controlURL', ns).text)
    if stype is None:
        sys.exit('no service of type %s' % word)
    inner = ''.join('<%s>%s</%s>' % (k, v, k) for k, v in args)
    body = ('<?xml version="1.0"?><s:Envelope '
            'xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
            's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
            '<u:%s xmlns:u="%s">%s</u:%s></s:Body></s:Envelope>') % (action, stype, inner, action)
    return curl('-H', 'Content-Type: text/xml; charset="utf-8"',
                '-H', 'SOAPACTION: "%s#%s"' % (stype, action), '--data-binary', body, ctl)


if __name__ == '__main__':
    for name, text in answer(sys.argv[1], sys.argv[2], sys.argv[3],
                             [a.split('=', 1) for a in sys.argv[4:]]):
        print('%s=%s' % (name, text))
