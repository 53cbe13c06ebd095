"""The Cast channel messages as they are published, for the test peers.

python3-pychromecast ships the classes generated from the published Cast
channel description (cast_channel_pb2). They are loaded here from their file
alone, without the package's client code, so that what the tests speak to the
sender comes from a description that is not the player's own: a mistake the
player's description and its encoder share cannot pass unseen.
"""
import importlib.util
import os


def _load(name):
    found = importlib.util.find_spec('pychromecast')  # finds, does not import
    if found is None or not found.submodule_search_locations:
        raise ImportError('python3-pychromecast is not installed (scripts/install-deps.sh)')
    path = os.path.join(list(found.submodule_search_locations)[0], name + '.py')
    module_spec = importlib.util.spec_from_file_location('published_' + name, path)
    module = importlib.util.module_from_spec(module_spec)
    module_spec.loader.exec_module(module)
    return module


pb = _load('cast_channel_pb2')

# The channel's frames: a 4-byte big-endian length, then one CastMessage of
# at most this many bytes (the sender's bound on what it reads, too).
MAX_FRAME = 64 * 1024
