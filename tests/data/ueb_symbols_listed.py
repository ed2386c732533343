"""The UTF-8 reader's list of the characters a UEB table takes by escape
(translator/utf8_source.cpp, between "BEGIN ueb-symbols" and "END
ueb-symbols") is the list of data/ueb-symbols.tsv, in its order: the reader
numbers a character by its place there, and make_ueb.py gives each number
its rule."""
import subprocess
import sys

script, source = sys.argv[1], sys.argv[2]
made = subprocess.run([sys.executable, script, '--cpp'], stdout=subprocess.PIPE, check=True,
                      text=True).stdout
text = open(source, encoding='utf-8').read()
begin, end = '// BEGIN ueb-symbols\n', '// END ueb-symbols\n'
kept = text[text.index(begin) + len(begin):text.index(end)]
if made != kept:
    print('%s: the ueb-symbols list differs from what %s --cpp writes' % (source, script))
    sys.exit(1)
