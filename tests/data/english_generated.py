"""A committed text table (data/english.txt, data/ueb.txt) is exactly what its
generator (data/tools/make_english.py, make_ueb.py) writes."""
import subprocess
import sys

script, table = sys.argv[1], sys.argv[2]
made = subprocess.run([sys.executable, script], stdout=subprocess.PIPE, check=True).stdout
with open(table, 'rb') as f:
    kept = f.read()
if made != kept:
    a, b = made.split(b'\n'), kept.split(b'\n')
    n = next((i for i, (x, y) in enumerate(zip(a, b)) if x != y), min(len(a), len(b)))
    print('%s differs from what %s writes, first at line %d:\n  made: %r\n  kept: %r'
          % (table, script, n + 1, a[n] if n < len(a) else b'', b[n] if n < len(b) else b''))
    sys.exit(1)
