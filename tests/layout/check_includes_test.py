#!/usr/bin/env python3
"""check_includes_test.py: the include check catches each kind of breach.

  check_includes_test.py CHECK ROOT

Copies the rooms of the source tree at ROOT into a temporary directory,
checks that the copy passes, then adds one #include at a time to a file of
the copy and checks that the check fails naming that file and line and the
reason, and passes again once the line is gone.
"""
import os
import shutil
import subprocess
import sys
import tempfile

ROOMS = ('core', 'actions', 'screen', 'program', 'resources', 'platform', 'tools', 'bench', 'fuzz')

# The file that gets the line, the line, and words the reason must hold.
BREACHES = [
    ('core/archive_stream.cpp', '#include "../screen/main_window.h"', 'core/ may include only core/'),
    ('core/deflate_decoder.cpp', '#include "../actions/macros.h"', 'core/ may include only core/'),
    ('core/interpreter.cpp', '#include "../program/hook_setup.h"', 'core/ may include only core/'),
    ('screen/message_pump.cpp', '#include "../actions/handlers.h"', 'screen/ may include only'),
    ('actions/macros.cpp', '#include "../program/startup.h"', 'actions/ may include only'),
    ('actions/macros.cpp', '#include "../tools/common/c_escape.h"', 'actions/ may include only'),
    ('core/volume_switch.cpp', '#include "../platform/kernel/kernel_internal.h"', 'platform/windows.h'),
    ('core/interpreter.cpp', '#include <unistd.h>', 'a host header'),
    ('screen/prompt_dialog.cpp', '#include <SDL.h>', 'a host header'),
    ('program/startup.cpp', '#include "install16_version.h"', 'the build generates'),
    ('core/script_format.cpp', '#include "no_such_header.h"', 'no such file'),
    ('platform/trace.cpp', '#include "../core/installer_state.h"', 'platform/ may include only platform/'),
    ('tools/pack/main.cpp', '#include "screen/main_window.h"', 'tools/pack/ may include only'),
    ('tools/common/c_escape.cpp', '#include "tools/pack/manifest.h"', 'tools/common/ may include only'),
    ('tools/list/main.cpp', '#include "tools/pack/manifest.h"', 'tools/list/ may include only'),
    ('bench/decoder_bench.cpp', '#include "program/startup.h"', 'bench/ may include only'),
]

# Lines that keep the rule in the same places.
KEPT = [
    ('core/interpreter.cpp', '#include <cstring>'),
    ('actions/macros.cpp', '#include "../screen/prompt_dialog.h"'),
    ('program/startup.cpp', '#include "../resources/resources.h"'),
    ('tools/pack/main.cpp', '#include <zlib.h>'),
    ('tools/list/main.cpp', '#include "platform/kernel/kernel_internal.h"'),
]


def run(check, root):
    done = subprocess.run([sys.executable, check, root], capture_output=True, text=True)
    return done.returncode, done.stdout + done.stderr


def with_line(root, relative, line):
    """Adds `line` behind the file's first #include; returns the file's
    old text and the new line's number."""
    path = os.path.join(root, relative)
    with open(path, encoding='latin-1') as f:
        text = f.read()
    lines = text.split('\n')
    at = next(i for i, l in enumerate(lines) if l.startswith('#include')) + 1
    lines.insert(at, line)
    with open(path, 'w', encoding='latin-1') as f:
        f.write('\n'.join(lines))
    return text, at + 1


def main():
    check, source = sys.argv[1], sys.argv[2]
    failures = []
    with tempfile.TemporaryDirectory(prefix='i16-layout-') as root:
        for room in ROOMS:
            shutil.copytree(os.path.join(source, room), os.path.join(root, room),
                            ignore=shutil.ignore_patterns('build*'))
        status, out = run(check, root)
        if status != 0:
            failures.append('the unchanged copy fails:\n' + out)
        for relative, line, reason in BREACHES:
            old, number = with_line(root, relative, line)
            status, out = run(check, root)
            where = '%s:%d:' % (relative, number)
            breach = [l for l in out.split('\n') if l.startswith(where)]
            if status != 1 or len(breach) != 1 or reason not in breach[0]:
                failures.append('%s in %s: status %d, expected one breach at %s naming "%s"; got:\n%s' %
                                (line, relative, status, where, reason, out))
            with open(os.path.join(root, relative), 'w', encoding='latin-1') as f:
                f.write(old)
        for relative, line in KEPT:
            old, _ = with_line(root, relative, line)
            status, out = run(check, root)
            if status != 0:
                failures.append('%s in %s keeps the rule, yet the check fails:\n%s' % (line, relative, out))
            with open(os.path.join(root, relative), 'w', encoding='latin-1') as f:
                f.write(old)
    for f in failures:
        print(f)
    print('%d of %d cases failed' % (len(failures), 1 + len(BREACHES) + len(KEPT)))
    return 1 if failures else 0


if __name__ == '__main__':
    sys.exit(main())
