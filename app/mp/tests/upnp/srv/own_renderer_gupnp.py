# GUPnP's control point on the peers' side (python3-gi): it finds the
# player's own renderer on the veth, reads its transport state and sets and
# reads its volume through GUPnP's service proxy actions. Prints "key value"
# lines.
import gi

gi.require_version('GUPnP', '1.6')
from gi.repository import GLib, GObject, GUPnP

context = GUPnP.Context.new('kx1', 0)
point = GUPnP.ControlPoint.new(context, 'urn:schemas-upnp-org:device:MediaRenderer:1')
loop = GLib.MainLoop()
found = {}


def available(_point, proxy):
    if '10.99.0.1:49559/dmr/' in proxy.get_location():
        found['proxy'] = proxy
        loop.quit()


point.connect('device-proxy-available', available)
point.set_active(True)
GLib.timeout_add_seconds(10, loop.quit)
loop.run()
proxy = found.get('proxy')
print('found', proxy.get_device_type() if proxy else 'none')


def call(service_type, action, names, values, out_names, out_types):
    service = proxy.get_service(service_type)
    request = GUPnP.ServiceProxyAction.new_from_list(action, names, values)
    try:
        service.call_action(request, None)
        ok, out = request.get_result_list(out_names, out_types)
        return out if ok else None
    except GLib.Error as e:
        return 'error %s' % e.message


if proxy:
    avt = 'urn:schemas-upnp-org:service:AVTransport:1'
    rcs = 'urn:schemas-upnp-org:service:RenderingControl:1'
    state = call(avt, 'GetTransportInfo', ['InstanceID'], [0], ['CurrentTransportState'],
                 [GObject.TYPE_STRING])
    print('state', state[0] if isinstance(state, list) else state)
    set_answer = call(rcs, 'SetVolume', ['InstanceID', 'Channel', 'DesiredVolume'],
                      [0, 'Master', 30], [], [])
    print('setvolume', 'ok' if set_answer == [] else set_answer)
    volume = None
    for _ in range(40):
        volume = call(rcs, 'GetVolume', ['InstanceID', 'Channel'], [0, 'Master'],
                      ['CurrentVolume'], [GObject.TYPE_UINT])
        if isinstance(volume, list) and volume[0] == 30:
            break
        GLib.usleep(100000)
    print('volume', volume[0] if isinstance(volume, list) else volume)
