# What the own devices' events carry, as the peer scripts that subscribe
# read it: the state variables a NOTIFY's LastChange documents name.
import xml.etree.ElementTree as ET


def changed(body, names):
    """(name, element) of each element named in `names` inside the
    LastChange documents of a NOTIFY body, in order; None when the body or
    one of its documents does not parse."""
    found = []
    try:
        for e in ET.fromstring(body).iter():
            if e.tag.split('}')[-1] != 'LastChange' or not e.text:
                continue
            for v in ET.fromstring(e.text).iter():
                name = v.tag.split('}')[-1]
                if name in names:
                    found.append((name, v))
    except ET.ParseError:
        return None
    return found
