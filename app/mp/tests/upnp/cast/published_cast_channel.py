"""The Cast channel messages as they are published, for the test peers.

python3-pychromecast ships the classes generated from the published Cast
channel description (cast_channel_pb2). They are loaded here from their file
alone, without the package's client code, so that what the tests speak to the
sender comes from a description that is not the player's own: a mistake the
player's description and its encoder share cannot pass unseen.
"""
import os
import sys
import types


def _load(name):
    # The package's folder on the module path; its __init__ is never run.
    folders = [os.path.join(p, 'pychromecast') for p in sys.path if p]
    folder = next((f for f in folders if os.path.isfile(os.path.join(f, name + '.py'))), None)
    if folder is None:
        raise ImportError('python3-pychromecast is not installed (scripts/install-deps.sh)')
    path = os.path.join(folder, name + '.py')
    module = types.ModuleType('published_' + name)
    module.__file__ = path
    sys.modules[module.__name__] = module
    with open(path, encoding='utf-8') as source:
        exec(compile(source.read(), path, 'exec'), module.__dict__)
    return module


pb = _load('cast_channel_pb2')

# The channel's frames: a 4-byte big-endian length, then one CastMessage of
# at most this many bytes (the sender's bound on what it reads, too).
MAX_FRAME = 64 * 1024
