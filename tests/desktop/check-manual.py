#!/usr/bin/env python3
"""Checks that the help manual is one well-formed, self-contained HTML file.

Every element is closed in order, nothing is loaded from elsewhere (no scripts, style sheets,
pictures or frames), every link inside the file reaches an id, and every section heading is
linked from somewhere, so the contents at the top lead to all of it.

    check-manual.py FILE         exit status 0 when the file passes, 1 with the faults listed
    check-manual.py --self-test  shows that each kind of fault is caught
"""

import html.parser
import re
import sys

VOID = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
        "track", "wbr"}
LOADERS = {"script", "link", "img", "iframe", "frame", "object", "embed", "audio", "video",
           "source", "track", "base"}


class Checker(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.faults, self.open, self.ids, self.targets, self.sections = [], [], set(), [], []
        self.in_style = False

    def fault(self, text):
        self.faults.append(f"line {self.getpos()[0]}: {text}")

    def handle_starttag(self, tag, attrs):
        self._attributes(tag, attrs)
        if tag not in VOID:
            self.open.append(tag)
        self.in_style = tag == "style"

    def handle_startendtag(self, tag, attrs):
        self._attributes(tag, attrs)
        if tag not in VOID:
            self.fault(f"<{tag} /> is not a void element")

    def handle_endtag(self, tag):
        self.in_style = False
        if tag in VOID:
            self.fault(f"</{tag}> closes a void element")
        elif not self.open:
            self.fault(f"</{tag}> closes nothing")
        elif self.open[-1] != tag:
            self.fault(f"</{tag}> closes <{self.open[-1]}>")
            if tag in self.open:
                del self.open[len(self.open) - 1 - self.open[::-1].index(tag):]
        else:
            self.open.pop()

    def handle_data(self, data):
        if self.in_style and re.search(r"url\(|@import", data):
            self.fault("the style sheet loads something from outside the file")

    def _attributes(self, tag, attrs):
        if tag in LOADERS:
            self.fault(f"<{tag}> loads or runs something from outside the file")
        for name, value in attrs:
            if name.startswith("on"):
                self.fault(f"<{tag} {name}> runs a script")
            if name == "style" and value and "url(" in value:
                self.fault(f"<{tag} style> loads something from outside the file")
            if name == "id":
                if value in self.ids:
                    self.fault(f'id "{value}" is used twice')
                self.ids.add(value)
                if re.fullmatch(r"h[1-6]", tag):
                    self.sections.append(value)
            if name == "href" and value is not None:
                if value.startswith("#"):
                    self.targets.append((self.getpos()[0], value[1:]))
                elif value.lower().startswith("javascript:"):
                    self.fault(f'link "{value}" runs a script')


def check(text):
    checker = Checker()
    checker.feed(text)
    checker.close()
    faults = checker.faults
    if not re.match(r"\s*<!DOCTYPE html>", text, re.IGNORECASE):
        faults.append("the file does not begin with <!DOCTYPE html>")
    faults += [f"<{tag}> is never closed" for tag in checker.open]
    faults += [f'line {line}: link "#{target}" leads nowhere'
               for line, target in checker.targets if target not in checker.ids]
    linked = {target for _, target in checker.targets}
    faults += [f'section "{section}" is not linked from anywhere'
               for section in checker.sections if section not in linked
               and section != checker.sections[0]]
    if not checker.sections:
        faults.append("the file has no headings with ids to link to")
    return faults


GOOD = """<!DOCTYPE html><html><head><title>t</title><style>p { color: red; }</style></head>
<body><h1 id="top">T</h1><p><a href="#one">one</a><br /></p><h2 id="one">One</h2>
<p><a href="#top">up</a> <a href="https://quorvin.example/">home</a></p></body></html>"""

# Each row breaks the good document in one way and names a word of the fault it must raise.
BROKEN = [
    ("unclosed element", ("</body></html>", "</body>"), "never closed"),
    ("crossed elements", ("</a><br />", "<b></a></b><br />"), "closes <b>"),
    ("dangling link", ('href="#one"', 'href="#two"'), "leads nowhere"),
    ("unlinked section", ('<a href="#one">one</a>', "one"), "not linked"),
    ("duplicate id", ('<h2 id="one">', '<h2 id="top">'), "used twice"),
    ("script", ("<title>", "<script></script><title>"), "outside the file"),
    ("picture", ("<br />", '<img src="x.png">'), "outside the file"),
    ("style sheet", ("<title>", '<link rel="stylesheet" href="x.css"><title>'), "outside"),
    ("style import", ("p { color", "@import 'x.css'; p { color"), "outside the file"),
    ("event handler", ("<body>", '<body onload="go()">'), "runs a script"),
    ("script link", ('href="https://quorvin.example/"', 'href="javascript:go()"'), "script"),
    ("no doctype", ("<!DOCTYPE html>", ""), "DOCTYPE"),
]


def self_test():
    failures = [] if not check(GOOD) else [f"the good document fails: {check(GOOD)}"]
    for name, (old, new), expected in BROKEN:
        assert old in GOOD, name
        faults = check(GOOD.replace(old, new, 1))
        if not any(expected in fault for fault in faults):
            failures.append(f"{name}: expected a fault with '{expected}', got {faults}")
    for failure in failures:
        print(failure, file=sys.stderr)
    return 1 if failures else 0


def main():
    if sys.argv[1:] == ["--self-test"]:
        return self_test()
    if len(sys.argv) != 2:
        print("usage: check-manual.py FILE | --self-test", file=sys.stderr)
        return 2
    with open(sys.argv[1], encoding="utf-8") as f:
        faults = check(f.read())
    for fault in faults:
        print(f"{sys.argv[1]}: {fault}", file=sys.stderr)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())
