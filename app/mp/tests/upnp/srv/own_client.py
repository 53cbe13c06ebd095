# A control point on the peers' side of the private network: a plain-socket
# M-SEARCH on the veth, then curl on the description it finds, its service
# documents (xmllint parses each), its icons, paths that must be refused and
# an action no service lists. argv[1]: the folder for what it fetches.
# Prints "key value" lines.
import socket, subprocess, sys, time, urllib.parse, xml.etree.ElementTree as ET
state = sys.argv[1]
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
s.setsockopt(socket.IPPROTO_IP, socket.IP_MULTICAST_IF, socket.inet_aton('10.99.0.2'))
s.bind(('10.99.0.2', 0))
s.settimeout(0.3)
msg = ('M-SEARCH * HTTP/1.1\r\nHOST: 239.255.255.250:1900\r\nMAN: "ssdp:discover"\r\nMX: 1\r\n'
       'ST: ssdp:all\r\n\r\n').encode()
seen = set()
for attempt in range(3):
    s.sendto(msg, ('239.255.255.250', 1900))
    end = time.time() + 1.7
    while time.time() < end:
        try:
            data, _ = s.recvfrom(4096)
        except socket.timeout:
            continue
        head = {}
        for line in data.decode('latin-1').split('\r\n')[1:]:
            if ':' in line:
                k, v = line.split(':', 1)
                head[k.strip().upper()] = v.strip()
        if 'LOCATION' in head:
            seen.add((head['LOCATION'], head.get('USN', '')))
    if seen:
        break
for loc, usn in sorted(seen):
    print('found', loc, usn)
def curl(*args):
    r = subprocess.run(['curl', '-s', '--max-time', '10', '--path-as-is'] + list(args), capture_output=True)
    return r.stdout
def code(url):
    return curl('-o', '/dev/null', '-w', '%{http_code}', url).decode()
def lint(path):
    r = subprocess.run(['xmllint', '--noout', path], capture_output=True)
    return 'ok' if r.returncode == 0 else 'bad'
locations = sorted({loc for loc, _ in seen})
if not locations:
    sys.exit(0)
loc = locations[0]
desc = curl(loc)
open(state + '/own_description.xml', 'wb').write(desc)
print('description', lint(state + '/own_description.xml'))
ns = {'d': 'urn:schemas-upnp-org:device-1-0'}
root = ET.fromstring(desc)
for dev in root.iter('{urn:schemas-upnp-org:device-1-0}device'):
    print('device', dev.find('d:deviceType', ns).text, dev.find('d:UDN', ns).text)
for n, svc in enumerate(root.iter('{urn:schemas-upnp-org:device-1-0}service')):
    url = urllib.parse.urljoin(loc, svc.find('d:SCPDURL', ns).text)
    path = '%s/own_scpd%d.xml' % (state, n)
    open(path, 'wb').write(curl(url))
    print('scpd', url, lint(path))
for icon in root.iter('{urn:schemas-upnp-org:device-1-0}icon'):
    url = urllib.parse.urljoin(loc, icon.find('d:url', ns).text)
    curl('-o', state + '/got_' + url.rsplit('/', 1)[1], url)
    print('icon', url, code(url))
base = urllib.parse.urljoin(loc, '/')
for path in ['img/../../x', 'img/upnp_icon.png/../../../etc/passwd', 'img/other.png', 'img/', 'dmr/none.xml',
             'dms/../../etc/passwd']:
    print('refused', path, code(base + path))
# An action the renderer's AVTransport does not list.
stype = 'urn:schemas-upnp-org:service:AVTransport:1'
ctl = None
for svc in root.iter('{urn:schemas-upnp-org:device-1-0}service'):
    if svc.find('d:serviceType', ns).text == stype:
        ctl = urllib.parse.urljoin(loc, svc.find('d:controlURL', ns).text)
body = ('<?xml version="1.0"?><s:Envelope xmlns:s="http://schemas.xmlsoap.org/soap/envelope/" '
        's:encodingStyle="http://schemas.xmlsoap.org/soap/encoding/"><s:Body>'
        '<u:Frobnicate xmlns:u="%s"><InstanceID>0</InstanceID></u:Frobnicate></s:Body></s:Envelope>') % stype
out = curl('-H', 'Content-Type: text/xml; charset="utf-8"', '-H', 'SOAPACTION: "%s#Frobnicate"' % stype,
           '--data-binary', body, ctl)
open(state + '/own_fault.xml', 'wb').write(out)
print('fault', lint(state + '/own_fault.xml'))
