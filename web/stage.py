#!/usr/bin/env python3
"""The web build's packaging steps (called by web/CMakeLists.txt).

  stage.py content RESOURCES OUT     one content tree per density, lighter for the wire:
                                     OUT/1x and OUT/2x (PNGs palette-quantised where that
                                     keeps them close, the music as MP3 under its own name,
                                     the skeletons and sheet descriptors without layout)
  stage.py dist SITE ICONS CONTENT OUT
                                     the served site: the game's files under names that carry
                                     their content's hash (cached for a year), files.json
                                     naming them, the service worker, the manifest and its
                                     icons, every text and binary file also as .gz and .br

What the title does not show waits in three trees a density: OUT/<d>-play (the hero's back and
side views, which the enemies wear too: the page fetches them as one bundle while the game builds
its title, and the game makes those figures when they are there), OUT/<d>-screens (the sounds and
the other screens' pictures, next) and OUT/<d>-later (the arenas but
the first: one bundle once the title is up, before it when the saved profile has another arena
chosen). A device loads one density only: "@2x" pictures (and the plain ones without a "@2x" twin)
for a page of 1.5 or more pixels per content unit, the plain ones below that. "@4x" pictures
never go to the page.
"""
import gzip
import hashlib
import json
import math
import os
import shutil
import subprocess
import threading
from concurrent.futures import ThreadPoolExecutor
import sys


def walk(root):
    for d, _, names in os.walk(root):
        for n in names:
            yield os.path.relpath(os.path.join(d, n), root)


def variant(path, suffix):
    base, ext = os.path.splitext(path)
    return base + suffix + ext


def density_files(files, density):
    have = set(files)
    chosen = []
    for f in files:
        # "@4x" never; nor the app's own icon (a window's, and a share's picture where a phone's
        # share sheet takes one: the page's share sends text and a link only).
        if '@4x' in f or os.path.basename(f).startswith('Icon-'):
            continue
        if density == 1 and '@2x' in f:
            continue
        # The game reads every sheet's plain descriptor, whatever the density of its picture.
        if f.endswith('.json') and '@2x' in f:
            continue
        # Pictures only: the sheets' descriptors are read at every density.
        if density == 2 and f.endswith('.png') and '@2x' not in f and variant(f, '@2x') in have:
            continue
        chosen.append(f)
    return sorted(chosen)


def digest(path):
    h = hashlib.sha256()
    with open(path, 'rb') as f:
        for block in iter(lambda: f.read(1 << 20), b''):
            h.update(block)
    return h.hexdigest()


RECIPE = 'png85-opt2-mp3m48r44'
# The skeletons' and the sheet descriptors' lighter form (see plain_json).
JSON_RECIPE = 'json-plain1'


def whole_numbers(v):
    """The value with every float that holds a whole number ("52.0") as that whole number ("52"),
    but -0.0 (a whole number would lose its sign)."""
    if isinstance(v, float) and v.is_integer() and abs(v) < 2 ** 53 and not (v == 0 and math.copysign(1.0, v) < 0):
        return int(v)
    if isinstance(v, dict):
        return {k: whole_numbers(x) for k, x in v.items()}
    if isinstance(v, list):
        return [whole_numbers(x) for x in v]
    return v


def plain_json(src, dst):
    """A skeleton or sheet descriptor without its layout's white space, its whole numbers written
    whole: the game reads the same values (a whole number below 2^53 converts to the float it
    reads just as that number as a double does) with less to scan and no decimal conversion for
    most numbers. Any other JSON file, or one this cannot read, is copied as it is."""
    with open(src, 'rb') as f:
        raw = f.read()
    try:
        data = json.loads(raw)
        keep = not (isinstance(data, dict) and ('bones' in data or 'frameIndex' in data))
    except ValueError:
        keep = True
    if keep:
        shutil.copyfile(src, dst)
        return
    # Non-ASCII as escapes, which read back as the same bytes; NaN and the infinities are not
    # JSON, and a file with them is kept as it is (the game refuses it just the same).
    try:
        text = json.dumps(whole_numbers(data), separators=(',', ':'), ensure_ascii=True, allow_nan=False)
    except ValueError:
        shutil.copyfile(src, dst)
        return
    with open(dst, 'w', encoding='ascii') as f:
        f.write(text)


def lighter(src, dst, cache):
    """Writes src's lighter form to dst, through a cache keyed by the source's hash."""
    # The key names the recipe too: a change to the steps below makes every file anew.
    key = digest(src) + '-' + (JSON_RECIPE if src.endswith('.json') else RECIPE) + os.path.splitext(src)[1]
    cached = os.path.join(cache, key)
    if not os.path.exists(cached):
        tmp = '%s.%d.tmp' % (cached, threading.get_ident())
        if src.endswith('.png'):
            # Palette quantisation with dithering where it stays close to the picture; pngquant
            # keeps the original when no palette is close enough or the result is larger.
            r = subprocess.run(['pngquant', '--quality=85-100', '--speed=1', '--strip', '--skip-if-larger',
                                '--force', '--output', tmp, '--', src], capture_output=True)
            if r.returncode != 0 or not os.path.exists(tmp):
                shutil.copyfile(src, tmp)
            # Then the smallest lossless packing of those pixels (the same pixels, fewer bytes).
            subprocess.run(['optipng', '-quiet', '-o2', '-strip', 'all', '--', tmp], check=True)
        elif os.path.basename(src) == 'track3.wav':
            # The music: 48 kbit/s mono MP3, which the game decodes by its content (its name
            # stays the one the game asks for), at the mixer's 44.1 kHz so that loading it
            # converts no rate.
            subprocess.run(['lame', '--quiet', '-b', '48', '-m', 'm', '--resample', '44.1', src, tmp], check=True)
        elif src.endswith('.json'):
            plain_json(src, tmp)
        else:
            shutil.copyfile(src, tmp)
        os.replace(tmp, cached)
    os.makedirs(os.path.dirname(dst), exist_ok=True)
    if os.path.exists(dst):
        os.remove(dst)
    os.link(cached, dst)


def later_file(path):
    """Not needed for the title nor a first run: the arenas a new player has not chosen."""
    return path.startswith('images/backgrounds/') and not os.path.basename(path).startswith('field')


# The hero's back and side views (their skeletons, sheets and descriptors), which the title does
# not show: the figures of play, which the game builds after its title (the enemies wear them).
PLAY_VIEWS = ('back', 'side')
# Pictures of the other screens (the shops' and the score screen's backdrop, the continue
# offer): their images are made with the scene and drawn once their files are there. And the
# sounds (the page has none before the player's first touch): the game loads them when they came.
PLAY_PICTURES = ('images/background', 'images/continue')


def play_file(path):
    """Needed for play but not for the title: the back and side views."""
    return any(path == v + '.json' or path.startswith(v + '/') or path.startswith('images/%s/' % v) for v in PLAY_VIEWS)


def screens_file(path):
    """Needed for the other screens and the sounds but not for the title nor to start a run."""
    return ((path.endswith('.png') and any(path.startswith(p + '.') or path.startswith(p + '@') for p in PLAY_PICTURES)) or
            path.startswith('audio/'))


# The music is not in the content packages: the page fetches it beside them and has the browser
# decode it while the rest downloads (web/page.js); the game finds it under its own name.
MUSIC = 'audio/track3.wav'


def content(resources, out):
    files = sorted(walk(resources))
    cache = os.path.join(out, 'cache')
    os.makedirs(cache, exist_ok=True)
    jobs = []
    for density in (1, 2):
        tree = os.path.join(out, '%dx' % density)
        if os.path.isdir(tree):
            shutil.rmtree(tree)
        jobs += [(os.path.join(resources, f), os.path.join(tree, f)) for f in density_files(files, density)]
    # Each source once (the densities share many), then every tree's links.
    with ThreadPoolExecutor(max_workers=min(8, os.cpu_count() or 1)) as pool:
        firsts = {src: dst for src, dst in reversed(jobs)}
        list(pool.map(lambda sd: lighter(sd[0], sd[1], cache), firsts.items()))
    for src, dst in jobs:
        lighter(src, dst, cache)
    for density in (1, 2):
        tree = os.path.join(out, '%dx' % density)
        later, play, screens = tree + '-later', tree + '-play', tree + '-screens'
        for d in (later, play, screens):
            if os.path.isdir(d):
                shutil.rmtree(d)
        if os.path.exists(os.path.join(tree, MUSIC)):
            # The trees link one cached copy: a rename between two links of it would do nothing.
            if os.path.exists(os.path.join(out, 'music.mp3')):
                os.remove(os.path.join(out, 'music.mp3'))
            os.replace(os.path.join(tree, MUSIC), os.path.join(out, 'music.mp3'))
        for f in sorted(walk(tree)):
            away = later if later_file(f) else play if play_file(f) else screens if screens_file(f) else None
            if away:
                os.makedirs(os.path.dirname(os.path.join(away, f)), exist_ok=True)
                os.replace(os.path.join(tree, f), os.path.join(away, f))


# What the game needs to run, in the order it needs it; the page asks files.json for their names.
GAME_FILES = ['brawlorix.js', 'brawlorix.wasm', 'brawlorix-1x.data', 'brawlorix-2x.data',
              'brawlorix-1x-play.data', 'brawlorix-2x-play.data',
              'brawlorix-1x-screens.data', 'brawlorix-2x-screens.data', 'brawlorix-1x-later.data',
              'brawlorix-2x-later.data', 'brawlorix-music.mp3']
PAGE_FILES = ['index.html', 'page.js', 'sw.js', 'manifest.webmanifest', 'files.json']
COMPRESSED = ('.html', '.js', '.json', '.wasm', '.data', '.webmanifest', '.svg')


def precompress(path):
    data = open(path, 'rb').read()
    for ext, make in (('.gz', lambda: gzip.compress(data, 9, mtime=0)),
                      ('.br', lambda: subprocess.run(['brotli', '-c', '-q', '11', path], check=True,
                                                     capture_output=True).stdout)):
        target = path + ext
        if os.path.exists(target) and os.path.getmtime(target) >= os.path.getmtime(path):
            continue
        if os.path.exists(target):
            os.remove(target)
        packed = make()
        if len(packed) > 0.97 * len(data):  # pictures packed already: the file itself is served
            continue
        with open(target + '.tmp', 'wb') as f:
            f.write(packed)
        os.replace(target + '.tmp', target)


def bundle(tree, target):
    """The files of a tree end to end in one file; returns their index (path and size)."""
    index = []
    with open(target + '.tmp', 'wb') as f:
        for rel in sorted(walk(tree)):
            data = open(os.path.join(tree, rel), 'rb').read()
            f.write(data)
            index.append({'path': rel, 'bytes': len(data)})
    os.replace(target + '.tmp', target)
    return index


def dist(site, icons, trees, out):
    os.makedirs(out, exist_ok=True)
    title, later, play, screens = {}, {}, {}, {}
    for density in ('1x', '2x'):
        # The title's files in one bundle too ("brawlorix-2x.data"), the first the page asks for.
        title[density] = bundle(os.path.join(trees, density), os.path.join(site, 'brawlorix-%s.data' % density))
        for kind, index in (('later', later), ('play', play), ('screens', screens)):
            name = 'brawlorix-%s-%s.data' % (density, kind)
            index[density] = bundle(os.path.join(trees, density + '-' + kind), os.path.join(site, name))
    names, sizes = {}, {}
    for f in GAME_FILES:
        src = os.path.join(trees, 'music.mp3') if f == 'brawlorix-music.mp3' else os.path.join(site, f)
        h = digest(src)[:12]
        stem, ext = f.split('.', 1)
        hashed = '%s.%s.%s' % (stem, h, ext)
        names[f] = hashed
        dst = os.path.join(out, hashed)
        if not os.path.exists(dst):
            shutil.copyfile(src, dst)
        precompress(dst)
        sizes[f] = os.path.getsize(dst)
    icon_names = sorted(n for n in os.listdir(icons) if n.endswith('.png'))
    for n in icon_names:
        shutil.copyfile(os.path.join(icons, n), os.path.join(out, n))
    version = hashlib.sha256(json.dumps(names, sort_keys=True).encode()).hexdigest()[:12]
    with open(os.path.join(out, 'files.json'), 'w') as f:
        json.dump({'version': version, 'names': names, 'bytes': sizes, 'title': title, 'later': later, 'play': play,
                   'screens': screens}, f, indent=1,
                  sort_keys=True)
    for f in ('page.js', 'manifest.webmanifest'):
        shutil.copyfile(os.path.join(site, f), os.path.join(out, f))
    # The page names the files itself and has the browser fetch the program and its script
    # while the page's own script is still on its way: no round trip for files.json first.
    listed = json.dumps({'version': version, 'names': names, 'bytes': sizes, 'title': title, 'later': later, 'play': play,
                         'screens': screens}, sort_keys=True,
                        separators=(',', ':')).replace('</', '<\\/')
    head = ('<link rel="preload" href="%s" as="fetch" crossorigin>\n<link rel="preload" href="%s" as="script">\n'
            '<script>window.brawlorixFiles = %s;</script>' % (names['brawlorix.wasm'], names['brawlorix.js'], listed))
    page = open(os.path.join(site, 'index.html')).read()
    if '<!-- game files -->' not in page:
        raise SystemExit('index.html has no "<!-- game files -->" line')
    with open(os.path.join(out, 'index.html'), 'w') as f:
        f.write(page.replace('<!-- game files -->', head))
    # The service worker names the version it caches: a new build is a new worker.
    shell = ['./', 'index.html', 'page.js', 'manifest.webmanifest', 'files.json'] + icon_names
    sw = open(os.path.join(site, 'sw.js')).read()
    sw = sw.replace('@VERSION@', version).replace('@SHELL@', json.dumps(shell))
    with open(os.path.join(out, 'sw.js'), 'w') as f:
        f.write(sw)
    for f in PAGE_FILES:
        precompress(os.path.join(out, f))
    # Older builds' hashed files go: the folder holds one version.
    keep = set(names.values()) | set(PAGE_FILES) | set(icon_names)
    for n in os.listdir(out):
        base = n[:-3] if n.endswith(('.gz', '.br')) else n
        if base not in keep:
            os.remove(os.path.join(out, n))


def main(argv):
    if len(argv) == 4 and argv[1] == 'content':
        content(argv[2], argv[3])
    elif len(argv) == 6 and argv[1] == 'dist':
        dist(argv[2], argv[3], argv[4], argv[5])
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
