# In the peers' namespace: every SSDP NOTIFY on the veth, "NTS USN" lines.
import socket, struct, sys
s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM, socket.IPPROTO_UDP)
s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(('', 1900))
s.setsockopt(socket.IPPROTO_IP, socket.IP_ADD_MEMBERSHIP,
             struct.pack('4s4s', socket.inet_aton('239.255.255.250'), socket.inet_aton('10.99.0.2')))
print('listening', flush=True)
while True:
    data, _ = s.recvfrom(4096)
    head = {}
    for line in data.decode('latin-1').split('\r\n')[1:]:
        if ':' in line:
            k, v = line.split(':', 1)
            head[k.strip().upper()] = v.strip()
    if 'NTS' in head:
        print(head['NTS'], head.get('USN', ''), flush=True)
