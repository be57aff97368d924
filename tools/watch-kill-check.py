#!/usr/bin/python3
"""Kills a watch-folder run (SIGKILL) at random moments and checks that the manifest left on disk lists only
exports that exist with the content of the PDF version each entry names (by its sourceSha256), and that the next
run removes the staged files the killed one left.

    /usr/bin/python3 tools/watch-kill-check.py build/release/desktop/quorvel_commands apps/web/public/samples \
        TRIES [LONGEST_DELAY_SECONDS]
"""
import json, os, random, shutil, signal, subprocess, sys, time

cmd = sys.argv[1]
samples = sys.argv[2]
tries = int(sys.argv[3])
work = '/tmp/quorvel-watch-kill-check'
shutil.rmtree(work, ignore_errors=True)
os.makedirs(work)
fmts = ["qbo", "iif", "csv", "xero", "xlsx"]

def run(inbox, out):
    return subprocess.run([cmd, 'watch_folder_process_once',
                           json.dumps({"config": {"inboxDir": inbox, "outputDir": out, "exportFormats": fmts}})],
                          capture_output=True, text=True)

def put(inbox, version):
    shutil.rmtree(inbox, ignore_errors=True)
    os.makedirs(inbox)
    if version == 'A':
        shutil.copy(f'{samples}/chase-business-3p.pdf', f'{inbox}/one.pdf')
        shutil.copy(f'{samples}/wells-fargo-dualcol.pdf', f'{inbox}/two.pdf')
        shutil.copy(f'{samples}/mercury-startup-checking.pdf', f'{inbox}/a_b.pdf')
    else:
        shutil.copy(f'{samples}/tampered-discrepancy.pdf', f'{inbox}/one.pdf')     # now held for review
        shutil.copy(f'{samples}/mercury-startup-checking.pdf', f'{inbox}/two.pdf')  # replaced content
        shutil.copy(f'{samples}/wells-fargo-dualcol.pdf', f'{inbox}/a b.pdf')       # takes a_b from a_b.pdf
        shutil.copy(f'{samples}/mercury-startup-checking.pdf', f'{inbox}/a_b.pdf')

# Reference exports: content by (sha of source, suffix).
expected = {}
for v in 'AB':
    inbox, out = f'{work}/ref{v}/in', f'{work}/ref{v}/out'
    put(inbox, v)
    r = run(inbox, out)
    assert r.returncode == 0, r.stderr
    m = json.load(open(f'{out}/reconciliation-manifest.json'))
    for e in m['entries']:
        for f in e['exportedFiles']:
            base = os.path.basename(f)
            expected[(e['sourceSha256'], base)] = open(f, 'rb').read()

bad = 0
leftover_before = 0
for t in range(tries):
    inbox, out = f'{work}/t/in', f'{work}/t/out'
    shutil.rmtree(f'{work}/t', ignore_errors=True)
    put(inbox, 'A')
    assert run(inbox, out).returncode == 0
    put(inbox, 'B')
    p = subprocess.Popen([cmd, 'watch_folder_process_once',
                          json.dumps({"config": {"inboxDir": inbox, "outputDir": out, "exportFormats": fmts}})],
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    time.sleep(random.uniform(0.002, float(sys.argv[4]) if len(sys.argv) > 4 else 1.0))
    p.send_signal(signal.SIGKILL)
    p.wait()
    m = json.load(open(f'{out}/reconciliation-manifest.json'))
    for e in m['entries']:
        for f in e['exportedFiles']:
            base = os.path.basename(f)
            if not os.path.exists(f):
                bad += 1; print('missing', f); continue
            want = expected.get((e['sourceSha256'], base))
            if want is None or open(f, 'rb').read() != want:
                bad += 1; print('wrong content', f)
    tmps = [n for n in os.listdir(out) if n.startswith('.quorvel-write-')]
    leftover_before += 1 if tmps else 0
    r = run(inbox, out)
    assert r.returncode == 0, r.stderr
    tmps = [n for n in os.listdir(out) if n.startswith('.quorvel-write-')]
    if tmps:
        bad += 1; print('temporaries left after next run', tmps)
print(f'tries {tries}, kills that left temporaries {leftover_before}, violations {bad}')
