"""Every relative link of the project's Markdown documents leads to a file of the checkout, and
every #anchor to a heading of the document it names (as GitHub derives anchors from headings).

Usage: check_links.py TOP_OF_CHECKOUT. Prints each broken link and exits with 1 when there is one.
"""

import os
import re
import sys

DOCUMENTS = ["README.md", "docs", "bench/README.md", "tests/fuzz/README.md"]
LINK = re.compile(r"\]\(([^)\s]+)\)")
FENCE = re.compile(r"^```.*?^```", re.S | re.M)


def markdown_files(top):
    for entry in DOCUMENTS:
        path = os.path.join(top, entry)
        if os.path.isdir(path):
            for name in sorted(os.listdir(path)):
                if name.endswith(".md"):
                    yield os.path.join(path, name)
        else:
            yield path


def anchors(path):
    """GitHub's anchors: the heading in lower case, punctuation but '-' and '_' dropped, spaces
    as '-', a repeated heading numbered -1, -2, ..."""
    with open(path, encoding="utf-8") as f:
        text = FENCE.sub("", f.read())
    seen = {}
    found = set()
    for m in re.finditer(r"^#+\s+(.*?)\s*$", text, re.M):
        slug = re.sub(r"[^\w\- ]", "", m.group(1).lower()).replace(" ", "-")
        n = seen.get(slug, 0)
        seen[slug] = n + 1
        found.add(slug if n == 0 else "%s-%d" % (slug, n))
    return found


def broken_links(top):
    for path in markdown_files(top):
        with open(path, encoding="utf-8") as f:
            text = FENCE.sub("", f.read())
        for m in LINK.finditer(text):
            target = m.group(1)
            if re.match(r"[a-z]+:", target):
                continue  # http:, https:, mailto:
            file_part, _, anchor = target.partition("#")
            resolved = os.path.normpath(os.path.join(os.path.dirname(path), file_part)) if file_part else path
            where = os.path.relpath(path, top)
            if not os.path.exists(resolved):
                yield "%s: %s: no such file" % (where, target)
            elif anchor and resolved.endswith(".md") and anchor not in anchors(resolved):
                yield "%s: %s: no such heading" % (where, target)


def main():
    top = sys.argv[1] if len(sys.argv) > 1 else os.getcwd()
    problems = list(broken_links(top))
    for p in problems:
        print(p)
    checked = sum(1 for _ in markdown_files(top))
    print("%d documents checked, %d broken links" % (checked, len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
