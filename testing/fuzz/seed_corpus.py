"""The seed corpus a fuzz target's script makes: the folder named first on
the command line, made once and then kept (a file "done" marks it whole).

    corpus = seed_corpus.open_corpus("utf-8", "surrogateescape")
    corpus.seed("name", "text")
    corpus.close()
"""
import os
import sys


class Corpus:
    def __init__(self, folder, encoding, errors):
        self.folder = folder
        self.encoding = encoding
        self.errors = errors

    def seed(self, name, text):
        with open(os.path.join(self.folder, name), "wb") as f:
            f.write(text.encode(self.encoding, self.errors))

    def close(self):
        # Written last: a run stopped part way makes the corpus again.
        open(os.path.join(self.folder, "done"), "w").close()


def open_corpus(encoding, errors):
    """The corpus to write, its texts encoded so; exits when it is whole."""
    folder = sys.argv[1]
    if os.path.exists(os.path.join(folder, "done")):
        sys.exit(0)
    os.makedirs(folder, exist_ok=True)
    return Corpus(folder, encoding, errors)
