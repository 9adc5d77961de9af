"""Writing a generated source file for the build."""
import os


def write_source(path, text):
    """Writes `text` to `path` through a temporary file, so that an interrupted build never leaves a
    half-written source behind; creates the missing folders."""
    os.makedirs(os.path.dirname(os.path.abspath(path)), exist_ok=True)
    temporary = path + ".tmp"
    with open(temporary, "w", encoding="utf-8", newline="\n") as f:
        f.write(text)
    os.replace(temporary, path)
