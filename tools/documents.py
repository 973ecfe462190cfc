#!/usr/bin/env python3
"""The documents made from other files: the shared tables, and the Debian
changelog made from CHANGELOG.md.

The tables the documents share are each written once, in
docs/tables/NAME.md: a Markdown table whose first column, "platform", says
where a row holds (all, Linux, Windows, DOS, or several of them).

In a document's template (man/quorl.1.in, docs/*.txt.in, docs/*.html.in) a
line of its own
    @table NAME [on PLATFORM] [columns A,B,...]@
becomes the table in the document's form: only the rows of PLATFORM (every
row without one), and only the columns named (all but "platform" without
them). The build then fills in @VERSION@ and the like (configure_file).

A Markdown document git keeps (README.md, docs/*.md) holds its copy between
    <!-- table NAME [on PLATFORM] [columns A,B,...]: made from docs/tables/NAME.md -->
    <!-- end of table -->

    documents.py fill FORMAT TEMPLATE OUTPUT     the template with its tables
    documents.py update                          the Markdown copies made again
    documents.py check [TEMPLATE=FORMAT=BUILT...]
        fails where a Markdown copy differs from its source, and where a
        document built from TEMPLATE lacks a table it asks for as the source
        has it now
    documents.py changelog CHANGELOG OUTPUT PACKAGE VERSION MAINTAINER
        CHANGELOG.md as the package's Debian changelog
"""
import datetime
import pathlib
import re
import sys

FORMATS = ("md", "man", "text", "html")
END_OF_COPY = "<!-- end of table -->"


class Failure(Exception):
    pass


def read(path):
    # newline="" keeps CR LF as it is: the copies are compared byte for byte.
    with open(path, encoding="utf-8", newline="") as file:
        return file.read()


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="") as file:
        file.write(text)


def size(text):
    # Widths are counted in bytes, as the documents have always been laid out.
    return len(text.encode("utf-8"))


def ascii_lower(text):
    return "".join(c.lower() if c.isascii() else c for c in text)


def table_cells(line):
    line = re.sub(r"^[ \t]*\|[ \t]*", "", line)
    line = re.sub(r"[ \t]*\|[ \t]*$", "", line)
    return re.split(r"[ \t]*\|[ \t]*", line)


def read_table(source_dir, name):
    """The header's cells and the rows' cells of docs/tables/NAME.md."""
    path = pathlib.Path(source_dir) / "docs" / "tables" / f"{name}.md"
    if not path.exists():
        raise Failure(f"no table {name}: {path} does not exist")
    header, rows, seen_rule = None, [], False
    for line in read(path).split("\n"):
        if not line.startswith("|"):
            continue
        if re.fullmatch(r"\|[-| :]+\|", line):
            seen_rule = True
            continue
        cells = table_cells(line)
        if header is None:
            header = cells
        elif len(cells) != len(header):
            raise Failure(f"{path}: {len(cells)} cells where the header has {len(header)}: {line}")
        else:
            rows.append(cells)
    if not header or header[0] != "platform" or not seen_rule:
        raise Failure(f'{path}: a table whose first column is "platform"')
    return header, rows


def cell(text, form):
    """One cell: md as written; text without marks; html and man with their
    own marks for `code` and *emphasis*."""
    if form == "text":
        text = re.sub(r"`([^`]*)`", r"\1", text)
        text = re.sub(r"\*([^*]+)\*", r"\1", text)
    elif form == "html":
        text = text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
        text = re.sub(r"`([^`]*)`", r"<code>\1</code>", text)
        text = re.sub(r"\*([^*]+)\*", r"<i>\1</i>", text)
    elif form == "man":
        text = text.replace("\\", "\\e").replace("■", "\\(sq")
        text = re.sub(r"`([^`]*)`", r"\\fB\1\\fP", text)
        text = re.sub(r"\*([^*]+)\*", r"\\fI\1\\fP", text)
    return text


def wrap(text, width, indent):
    """TEXT wrapped at WIDTH, every line after the first indented by INDENT."""
    result, line = "", ""
    for word in text.split(" "):
        if line == "":
            line = word
        elif size(f"{line} {word}") > width:
            result += line + "\n" + " " * indent
            line = word
        else:
            line += " " + word
    return result + line


def table(source_dir, name, form, platform, columns):
    """The table NAME in FORM, with the rows of PLATFORM (all if empty) and
    the COLUMNS named (all but the platform if empty), without a final line
    end."""
    header, rows = read_table(source_dir, name)
    columns = columns or header[1:]
    for column in columns:
        if column not in header:
            raise Failure(f'docs/tables/{name}.md has no column "{column}"')
    indexes = [header.index(column) for column in columns]
    platform = ascii_lower(platform)
    kept = []
    for row in rows:
        where = re.split(r"[ \t]*,[ \t]*", ascii_lower(row[0]))
        if platform and "all" not in where and platform not in where:
            continue
        kept.append([row[index] for index in indexes])

    if form == "md":
        lines = ["| " + " | ".join(columns) + " |", "|---" * len(columns) + "|"]
        lines += ["| " + " | ".join(row) + " |" for row in kept]
        return "\n".join(lines)
    if form == "html":
        lines = ["<table>", "<tr>" + "".join(f"<th>{cell(c, 'html')}</th>" for c in columns) + "</tr>"]
        lines += ["<tr>" + "".join(f"<td>{cell(c, 'html')}</td>" for c in row) + "</tr>" for row in kept]
        return "\n".join(lines + ["</table>"])
    if form == "man":
        # A column of short cells as it is; one with a long cell filled to
        # the width, its cells as text blocks, and so is the last.
        last = len(columns) - 1
        long = [i == last or any(size(row[i]) > 24 for row in kept) for i in range(len(columns))]
        layout = " ".join("lx" if is_long else "l" for is_long in long)
        heads = []
        for column in columns:
            head = cell(column, "man")
            heads.append(head[:1].upper() + head[1:] if head[:1].isascii() else head)
        # Not hyphenated nor spread to the margin: the cells are narrow.
        lines = [".nh", ".na", ".TS", "tab(|) nokeep;", f"{layout}.", "|".join(heads), "_"]
        for row in kept:
            lines.append("|".join(f"T{{\n\\&{cell(c, 'man')}\nT}}" if long[i] else f"\\&{cell(c, 'man')}"
                                  for i, c in enumerate(row)))
        return "\n".join(lines + [".TE", ".ad", ".hy"])
    if form == "text":
        # The first column padded, the others after it as one text, joined
        # by ": " and wrapped under its start; indented by two, 76 columns
        # wide.
        first_width = max((size(cell(row[0], "text")) for row in kept), default=0)
        indent = 2 + first_width + 2
        lines = []
        for row in kept:
            first = cell(row[0], "text")
            rest = ": ".join(c for c in (cell(c, "text") for c in row[1:]) if c)
            gap = " " * (first_width - size(first) + 2)
            lines.append(f"  {first}{gap}{wrap(rest, 76 - indent, indent)}")
        return "\n".join(lines)
    raise Failure(f"no format {form}")


def heading(text):
    """NAME, PLATFORM and COLUMNS of "NAME [on PLATFORM] [columns A,B]"."""
    match = re.fullmatch(r"([a-z0-9-]+)( on ([A-Za-z]+))?( columns ([^,]+(,[^,]+)*))?", text.strip())
    if not match:
        raise Failure(f'a table is named "NAME [on PLATFORM] [columns A,B]", not "{text.strip()}"')
    columns = re.split(r"[ \t]*,[ \t]*", match[5]) if match[5] else []
    return match[1], match[3] or "", columns


def fill(source_dir, text, form):
    """TEXT of a template with each "@table ...@" line made the table."""
    lines = text.split("\n")
    for number, line in enumerate(lines):
        if number > 0 and line.startswith("@table "):
            match = re.fullmatch(r"@table (.*)@", line)
            if not match:
                raise Failure(f'a table line is "@table NAME ...@", not "{line}"')
            name, platform, columns = heading(match[1])
            lines[number] = table(source_dir, name, form, platform, columns)
    return "\n".join(lines)


def refresh_markdown(source_dir, text):
    """The Markdown TEXT with each marked copy made again from its source."""
    result = ""
    while (start := text.find("\n<!-- table ")) != -1:
        result += text[: start + 1]
        text = text[start + 1 :]
        close, end = text.find(" -->\n"), text.find(END_OF_COPY)
        if close == -1 or end == -1 or end < close:
            raise Failure(f'a table copy starts "<!-- table NAME: made from ... -->" and ends "{END_OF_COPY}"')
        opening = text[:close]
        text = text[end:]
        match = re.fullmatch(r"<!-- table ([^:]*): made from docs/tables/[a-z0-9-]+\.md", opening)
        if not match:
            raise Failure('a table copy starts "<!-- table NAME [on PLATFORM] [columns A,B]: '
                          f'made from docs/tables/NAME.md -->", not "{opening}"')
        name, platform, columns = heading(match[1])
        made = table(source_dir, name, "md", platform, columns)
        result += f"<!-- table {match[1]}: made from docs/tables/{name}.md -->\n{made}\n"
    return result + text


def markdown_documents(source_dir):
    root = pathlib.Path(source_dir)
    return [root / "README.md"] + sorted((root / "docs").glob("*.md"))


def update(source_dir):
    for document in markdown_documents(source_dir):
        text = read(document)
        fresh = refresh_markdown(source_dir, text)
        if fresh != text:
            write(document, fresh)
            print(f"tables made again in {document}")
    return 0


def check(source_dir, built):
    errors = []
    stale = [str(d) for d in markdown_documents(source_dir) if refresh_markdown(source_dir, read(d)) != read(d)]
    # A built document holds each table its template asks for, as the
    # source has it now.
    for entry in built:
        match = re.fullmatch(r"(.+)=(.+)=(.+)", entry)
        if not match:
            raise Failure(f"a built document is TEMPLATE=FORMAT=FILE, not {entry}")
        template, form, made = match.groups()
        made_text = read(made).replace("\r\n", "\n")
        headings = re.findall(r"\n@table ([^\n]*)@", read(template))
        if not headings:
            errors.append(f"{template} asks for no table")
        for text in headings:
            name, platform, columns = heading(text)
            if table(source_dir, name, form, platform, columns) not in made_text:
                errors.append(f'{made} lacks table "{text}" as docs/tables/{name}.md has it (build again)')
    if stale:
        errors.append("tables differ from docs/tables in:\n  " + "\n  ".join(stale) +
                      f"\nmake them again: python3 {sys.argv[0]} update")
    for error in errors:
        print(error, file=sys.stderr)
    return 1 if errors else 0


MONTHS = "Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec".split()
WEEKDAYS = "Mon Tue Wed Thu Fri Sat Sun".split()


def debian_date(where, iso):
    """The RFC 2822 date of a YYYY-MM-DD day, at midnight UTC."""
    if not re.fullmatch(r"[0-9]{4}-[0-9]{2}-[0-9]{2}", iso):
        raise Failure(f"{where}: {iso} is not a YYYY-MM-DD date")
    try:
        day = datetime.date.fromisoformat(iso)
    except ValueError:
        raise Failure(f"{where}: {iso} is not a date") from None
    # Named in English whatever the locale, as Debian wants.
    return f"{WEEKDAYS[day.weekday()]}, {day.day:02} {MONTHS[day.month - 1]} {day.year} 00:00:00 +0000"


def debian_changelog(path, package, version, maintainer):
    """CHANGELOG.md as the package's Debian changelog: one entry per
    released version, newest first; "Unreleased" is left out, since the
    package carries the project's version.

    "## [VERSION] - YYYY-MM-DD" starts a version and "## [Unreleased]" a
    section that is skipped; "### Added" (or any other word) starts a group;
    "- text" starts an item and indented lines continue it. Everything
    before the first "## " heading is the file's introduction."""
    entries = []  # each released version: [version, date, text, groups], newest first
    entry = None  # the one being gathered, while inside a released version
    in_item = False
    for number, line in enumerate(read(path).split("\n"), start=1):
        where = f"{path}:{number}"
        line = line.replace("`", "")
        if line.startswith("## "):
            in_item = False
            entry = None
            heading = re.fullmatch(r"## \[([0-9][0-9.]*)\] - ([0-9-]+)", line)
            if heading:
                entry = [heading[1], debian_date(path, heading[2]),
                         f"{package} ({heading[1]}) unstable; urgency=medium\n", 0]
                entries.append(entry)
            elif line != "## [Unreleased]":
                raise Failure(f'{where}: a version heading is "## [VERSION] - YYYY-MM-DD" '
                              f'or "## [Unreleased]", not "{line}"')
        elif entry is None:
            pass  # the introduction, or the unreleased changes
        elif group := re.fullmatch(r"### (.+)", line):
            entry[2] += f"\n  {group[1]}:\n"
            entry[3] += 1
            in_item = False
        elif item := re.fullmatch(r"- (.+)", line):
            if entry[3] == 0:
                raise Failure(f'{where}: an item before any "### Added", "### Changed" or "### Fixed"')
            entry[2] += f"  * {item[1]}\n"
            in_item = True
        elif in_item and (more := re.fullmatch(r"  +(.+)", line)):
            entry[2] += f"    {more[1]}\n"
        elif re.fullmatch(r"[ \t]*", line):
            in_item = False
        else:
            raise Failure(f'{where}: not an item, a group heading or a continued item: "{line}"')
    # The package is made from the project's version; its changelog must
    # say what that version holds.
    newest = entries[0][0] if entries else "none"
    if newest != version:
        raise Failure(f"{path}: the project is version {version} but the newest version in the "
                      f'changelog is {newest}; cutting a version renames "## [Unreleased]" to '
                      f'"## [{version}] - YYYY-MM-DD"')
    return "\n".join(f"{text}\n -- {maintainer}  {date}\n" for _, date, text, _ in entries)


def main(arguments):
    # The tables of the tree this script is in.
    source_dir = pathlib.Path(__file__).resolve().parent.parent
    command = arguments[0] if arguments else ""
    if command == "fill" and len(arguments) == 4 and arguments[1] in FORMATS:
        form, template, output = arguments[1:]
        write(output, fill(source_dir, read(template), form))
        return 0
    if command == "update" and len(arguments) == 1:
        return update(source_dir)
    if command == "check":
        return check(source_dir, arguments[1:])
    if command == "changelog" and len(arguments) == 6:
        changelog, output, package, version, maintainer = arguments[1:]
        text = debian_changelog(changelog, package, version, maintainer)
        write(output, text)
        return 0
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    try:
        sys.exit(main(sys.argv[1:]))
    except Failure as failure:
        print(f"{sys.argv[0]}: {failure}", file=sys.stderr)
        sys.exit(1)
