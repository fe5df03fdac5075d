#!/usr/bin/env python3
"""The report of a whole demo run, opened in headless Chromium.

Runs scripts/demo.sh into a scratch folder (agent on a private Xvfb, capsule,
two changes, analyser), then loads report.html in Chromium: the index page must
show its five section rows, and every link on it must open a page that exists.
A screenshot of the index page is kept as a test artefact.
"""
import html.parser
import os
import shutil
import subprocess
import sys
import tempfile
import urllib.parse

SRC = os.environ["KARVEX_SOURCE_DIR"]
BUILD = os.environ["KARVEX_BUILD_DIR"]
ARTEFACTS = os.path.join(BUILD, "test-artefacts")

SECTIONS = [
    "Changed files",
    "Disk space",
    "Presence of system directories",
    "Presence of main DLLs",
    "Nuvra Software runtime",
]


class IndexPage(html.parser.HTMLParser):
    """Collects the rows of each table and the links of the page."""

    def __init__(self):
        super().__init__()
        self.tables = []        # per table: list of rows, each the text of its h3
        self.links = []
        self._in_h3 = False

    def handle_starttag(self, tag, attrs):
        if tag == "table":
            self.tables.append([])
        elif tag == "tr" and self.tables:
            self.tables[-1].append("")
        elif tag == "h3":
            self._in_h3 = True
        elif tag == "a":
            href = dict(attrs).get("href")
            if href:
                self.links.append(href)

    def handle_endtag(self, tag):
        if tag == "h3":
            self._in_h3 = False

    def handle_data(self, data):
        if self._in_h3 and self.tables and self.tables[-1]:
            self.tables[-1][-1] += data


def chromium(profile, *args):
    cmd = [shutil.which("chromium") or "chromium", "--headless", "--disable-gpu",
           "--disable-quic", "--no-first-run", "--disable-background-networking",
           "--disable-component-update", "--disable-sync",
           "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        cmd.append("--no-sandbox")     # Chromium refuses to start as root without it
    return subprocess.run(cmd + list(args), capture_output=True, text=True,
                          timeout=120, check=False)


def fail(msg):
    print("FAIL: " + msg)
    sys.exit(1)


def main():
    work = tempfile.mkdtemp(prefix="karvex-browser-")
    try:
        env = dict(os.environ, KARVEX_DEMO_DIR=os.path.join(work, "demo"),
                   KARVEX_BUILD_DIR=BUILD)
        env.pop("DISPLAY", None)        # always a private Xvfb, never the user's screen
        demo = subprocess.run(["bash", os.path.join(SRC, "scripts", "demo.sh")], env=env,
                              capture_output=True, text=True, timeout=300, check=False)
        if demo.returncode != 0:
            fail("demo.sh ended with %d:\n%s\n%s" % (demo.returncode, demo.stdout, demo.stderr))
        reports = [d for d in os.listdir(env["KARVEX_DEMO_DIR"]) if d.startswith("Karvex-report-")]
        if len(reports) != 1:
            fail("expected one report directory, found %r" % reports)
        report = os.path.join(env["KARVEX_DEMO_DIR"], reports[0])
        index = os.path.join(report, "report.html")
        profile = os.path.join(work, "profile")

        dom = chromium(profile, "--dump-dom", "file://" + index)
        if dom.returncode != 0 or "<table" not in dom.stdout:
            fail("Chromium did not render report.html: %s" % dom.stderr[-2000:])
        page = IndexPage()
        page.feed(dom.stdout)
        if len(page.tables) != 2:
            fail("expected the header table and the table of sections, got %d tables" % len(page.tables))
        rows = [r.strip() for r in page.tables[1]]
        if rows != SECTIONS:
            fail("section rows are %r" % rows)

        checked = 0
        for href in page.links:
            url = urllib.parse.urlparse(href)
            if url.scheme in ("http", "https"):
                continue            # the product homepage lies outside the report
            target = os.path.join(report, urllib.parse.unquote(url.path))
            if not os.path.isfile(target):
                fail("link %s names no file in the report directory" % href)
            sub = chromium(profile, "--dump-dom", "file://" + target)
            if sub.returncode != 0 or "<body" not in sub.stdout or "chrome-error" in sub.stdout:
                fail("link %s does not open a page: %s" % (href, sub.stderr[-2000:]))
            checked += 1
        if checked < 5:
            fail("only %d local links on the index page" % checked)

        changed = open(os.path.join(report, "karvex-changed.html"), encoding="utf-8").read()
        for line in ("CRC changed: c:\\CONFIG.SYS", "MISSING: c:\\OS2/DLL/MSG.DLL"):
            if line not in changed:
                fail("karvex-changed.html lacks %r" % line)

        os.makedirs(ARTEFACTS, exist_ok=True)
        shot = os.path.join(ARTEFACTS, "report.png")
        res = chromium(profile, "--window-size=1000,800", "--screenshot=" + shot, "file://" + index)
        if res.returncode != 0 or not os.path.isfile(shot):
            fail("no screenshot: %s" % res.stderr[-2000:])
        print("report opened, %d sections, %d links open; screenshot %s" % (len(rows), checked, shot))
        print("1 passed, 0 failed")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
