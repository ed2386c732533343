"""The UTF-8 reader's list of the characters a UEB table takes by escape
(translator/utf8_source.cpp, between "BEGIN ueb-symbols" and "END
ueb-symbols") is the list of data/ueb-symbols.tsv, in its order: the reader
numbers a character by its place there, and make_ueb.py gives each number
its rule. With a third file and a block name (the window's capital and small
letters, "ueb-letter-case"), that block is what --cpp-case writes."""
import subprocess
import sys

script, source = sys.argv[1], sys.argv[2]
option, block = ('--cpp-case', sys.argv[3]) if len(sys.argv) > 3 else ('--cpp', 'ueb-symbols')
made = subprocess.run([sys.executable, script, option], stdout=subprocess.PIPE, check=True,
                      text=True).stdout
text = open(source, encoding='utf-8').read()
begin, end = '// BEGIN %s\n' % block, '// END %s\n' % block
kept = text[text.index(begin) + len(begin):text.index(end)]
if made != kept:
    print('%s: the %s list differs from what %s %s writes' % (source, block, script, option))
    sys.exit(1)
