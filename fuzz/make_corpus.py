#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Every seed is built here from the file or wire layout it stands for, small
on purpose: the fuzzer grows the rest. Run from anywhere; the files it
writes are committed, so it is only run again when a layout gains a seed.
  python3 fuzz/make_corpus.py
"""
import base64
import os
import struct
import zipfile
import io
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")
FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "fixtures")


def put(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# --- the settings file: UTF-16LE, a byte order mark, CR LF ------------------------

def ini(text, bom=True):
    body = text.replace("\n", "\r\n").encode("utf-16-le")
    return (b"\xff\xfe" if bom else b"") + body


def settings_seeds():
    t = "settings_file"
    put(t, "every-section.ini", ini(
        "[Option]\nName\t\"Taro \"\"T\"\" Yamada\"\nServer\t\"pop.example.com\"\nTimeout\t90\nHidden\t3\n"
        "[Counter]\nToday\t12\nTotal\t-7\nLast\t\"2023/11/15\"\n"
        "[RasEntry]\n\"dial up\"\t1\n\"office\"\t0\n"
        "[NetworkAddress]\n192.168.0.0\t255.255.0.0\t1\t110\n10.0.0.1\t255.255.255.255\t2\t995\n"
        "[TimeSchedule]\n08:30\t1\n23:59\t0\n"
        "[TimeScheduleAuto]\n12:00\t1\n"
        "[Window]\nLeft\t40\n"))
    put(t, "case-blanks-unknown.ini", ini(
        "  [option]  \n\n  name   \"  padded  \"\nTIMEOUT\t 0042x\n[Unknown]\nName\t\"not this\"\n"
        "[counter]\ntoday\t99999999999\n[rasentry]\n  \"a\tb\"   1  \n\"\"\t\n"))
    put(t, "no-mark.ini", ini("[Option]\nName\t\"x\"\n[Counter]\nToday\t1\n", bom=False))
    put(t, "empty.ini", ini(""))
    put(t, "unclosed-quote-and-bracket.ini", ini("[Option\nName\t\"open\n[Counter]\nToday\t-\n[RasEntry]\n\"x\n"))
    put(t, "wide-characters.ini", ini("[Option]\nName\t\"\u65e5\u672c\u8a9e \U0001F600\"\n[RasEntry]\n\"\u63a5\u7d9a\"\t1\n"))
    put(t, "odd-length.ini", ini("[Option]\nName\t\"cut\"\n")[:-1])
    put(t, "lone-cr-and-lf.ini", b"\xff\xfe" + "[Option]\rName\t\"a\"\n[Counter]\r\nToday\t5\r".encode("utf-16-le"))


# --- the data files: the class library's archive layout ---------------------------

class Archive:
    def __init__(self):
        self.b = bytearray()
        self.classes = {}
        self.next = 1

    def dword(self, v):
        self.b += struct.pack("<I", v & 0xFFFFFFFF)
        return self

    def int(self, v):
        self.b += struct.pack("<i", v)
        return self

    def word(self, v):
        self.b += struct.pack("<H", v)
        return self

    def count(self, n):
        if n < 0xFFFF:
            return self.word(n)
        return self.word(0xFFFF).dword(n)

    def length(self, n):
        if n < 0xFF:
            self.b.append(n)
        elif n < 0xFFFE:
            self.b.append(0xFF)
            self.word(n)
        else:
            self.b.append(0xFF)
            self.word(0xFFFF).dword(n)

    def wide(self, s):
        units = s.encode("utf-16-le")
        self.b += b"\xff\xfe\xff"
        self.length(len(units) // 2)
        self.b += units
        return self

    def time(self, t):
        self.dword(0x8000000A)
        self.b += struct.pack("<q", t)
        return self

    def strings(self, items):
        self.count(len(items))
        for s in items:
            self.wide(s)
        return self

    def dwords(self, items):
        self.count(len(items))
        for v in items:
            self.dword(v)
        return self

    def obj(self, name):
        if name in self.classes:
            self.word(0x8000 | self.classes[name])
        else:
            self.word(0xFFFF).word(0).word(len(name))
            self.b += name.encode()
            self.classes[name] = self.next
            self.next += 1
        self.next += 1
        return self

    def backref(self, index):
        # A reference to an object already read.
        return self.word(index)


MAIL_TIME = 1700000000
DELETED_TIME = 1700003600
SAVE_TIME = 1700007200
ARRIVED, DELETED = 0, 1


def record(a, schema, deleted, uidl, checked=False):
    a.wide(uidl).wide("Taro <taro@example.com>").wide("subject " + uidl).wide("2023/11/15 07:13")
    a.time(MAIL_TIME).dword(321).wide("text").wide("plain").dword(0)
    if deleted:
        a.time(DELETED_TIME)
    a.wide("mx.example.com").strings(["a.txt"])
    body = ["line 1", "line 2"]
    header = ["From: Taro <taro@example.com>", "Subject: test"]
    if schema >= 13:
        a.strings([])
        if schema >= 16:
            a.count(0)
        a.strings(body).strings(header).dwords([]).count(0)
        a.int(-1).int(-1).int(-1)
        if schema >= 14:
            a.wide("")
        if schema >= 15:
            a.dword(1 if checked else 0)
        return
    if schema >= 9:
        a.strings([])
    a.strings(body)
    if schema >= 8:
        a.strings(header)
    a.dword(0).dword(0)


def header(a, kind, version, fmt):
    a.dword(version)
    if kind == ARRIVED:
        if version >= 0x272:
            a.dword(fmt)
        a.time(SAVE_TIME)
    else:
        a.dword(fmt)


def data_file(kind, fmt, accounts, version=0x457):
    a = Archive()
    header(a, kind, version, fmt)
    a.count(len(accounts))
    for key, uidls in accounts:
        a.obj("CMailAccount")
        if fmt >= 10:
            a.wide(key)
        a.count(len(uidls))
        for i, uidl in enumerate(uidls):
            a.obj("CMailInfo")
            record(a, fmt, kind != ARRIVED, uidl, checked=(i == 1))
    return bytes(a.b)


def old_body_file(version, fmt, accounts):
    a = Archive()
    header(a, ARRIVED, version, fmt)
    a.count(1)
    a.obj("CNetworkAddress")
    a.dword(0xC0A80000).dword(0xFFFF0000).int(110).int(1)
    a.count(1)
    a.obj("CRasEntry")
    a.wide("dial up").dword(1)
    a.count(accounts)
    for i in range(accounts):
        a.obj("CMailAccount")
        a.dword(0x01020304)
        a.b += b"\x5a" * 12
        a.dword(1).dword(0).dword(1)
        a.count(1)
        a.obj("CMailInfo")
        if fmt == 0:
            a.wide("old-%d" % i).wide("f").wide("s").time(MAIL_TIME).dword(10)
            a.wide("text").wide("plain").dword(0).strings(["body"])
        else:
            a.wide("old-%d" % i).wide("f").wide("s").wide("d").time(MAIL_TIME).dword(10)
            a.wide("text").wide("plain").dword(0).wide("host").strings([]).strings(["body"])
    a.count(0)
    a.count(1)
    a.obj("CSchedule")
    a.int(8 * 3600 + 30 * 60).dword(1)
    return bytes(a.b)


def data_file_seeds():
    two = [("K1", ["r1", "r2"]), ("K2", ["r3"])]
    for fmt in (16, 15, 14, 13, 10, 9, 8, 7):
        put("data_file_arrived", "format-%d.ifo" % fmt, data_file(ARRIVED, fmt, two))
    put("data_file_arrived", "old-body-625.ifo", old_body_file(625, 0, 1))
    put("data_file_arrived", "old-body-format-5.ifo", old_body_file(0x457, 5, 3))
    put("data_file_arrived", "unknown-key-and-empty-key.ifo",
        data_file(ARRIVED, 16, [("OTHER", ["x1"]), ("", ["x2"]), ("K2", [])]))
    whole = data_file(ARRIVED, 16, two)
    for cut in (6, 23, len(whole) // 2, len(whole) - 3):
        put("data_file_arrived", "format-16-cut-at-%d.ifo" % cut, whole[:cut])
    for fmt in (16, 14, 13, 10, 7):
        put("data_file_deleted", "format-%d.del" % fmt, data_file(DELETED, fmt, two))
    put("data_file_deleted", "empty-accounts.del", data_file(DELETED, 16, [("K1", []), ("K2", []), ("K3", [])]))
    whole = data_file(DELETED, 16, two)
    for cut in (5, len(whole) // 2):
        put("data_file_deleted", "format-16-cut-at-%d.del" % cut, whole[:cut])
    damaged = bytearray(whole)
    damaged[len(whole) // 2:len(whole) // 2 + 16] = b"\xee" * 16
    put("data_file_deleted", "format-16-16-bytes-overwritten.del", bytes(damaged))
    for fmt in (16, 10, 7):
        put("data_file_add", "format-%d.del.add" % fmt, data_file(DELETED, fmt, [("K1", ["d1", "a1"]), ("K2", ["a2"])]))
    put("data_file_add", "new-key.del.add", data_file(DELETED, 16, [("K9", ["a9"])]))


# --- attachments that are archives --------------------------------------------------

def crc(b):
    return zlib.crc32(b) & 0xFFFFFFFF


def zip_stored(entries, directory=True, prefix=b""):
    out = bytearray(prefix)
    offsets = []
    for name, data, flags, extra in entries:
        offsets.append(len(out) - len(prefix))
        out += struct.pack("<IHHHIIIIHH", 0x04034B50, 20, flags, 0, 0, crc(data), len(data), len(data),
                           len(name), len(extra))
        out += name + extra + data
    if not directory:
        return bytes(out)
    at = len(out) - len(prefix)
    for (name, data, flags, extra), offset in zip(entries, offsets):
        out += struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, 20, 20, flags, 0, 0, crc(data), len(data), len(data),
                           len(name), len(extra), 0, 0, 0, 0, offset)
        out += name + extra
    size = len(out) - len(prefix) - at
    out += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), size, at, 0)
    return bytes(out)


def rar4_block(kind, flags, fields):
    return struct.pack("<HBHH", 0x1234, kind, flags, 7 + len(fields)) + fields


def rar4(names):
    out = b"Rar!\x1a\x07\x00" + rar4_block(0x73, 0, b"\0" * 6)
    for name, data in names:
        f = struct.pack("<IIBIIBBHI", len(data), len(data), 2, crc(data), 0, 0x1D, 0x30, len(name), 0x20)
        out += rar4_block(0x74, 0x8000, f + name) + data
    return out + rar4_block(0x7B, 0x4000, b"")


def vint(v):
    out = bytearray()
    while True:
        byte = v & 0x7F
        v >>= 7
        if v:
            byte |= 0x80
        out.append(byte)
        if not v:
            return bytes(out)


def rar5_block(kind, flags, fields, data=b""):
    h = vint(kind) + vint(flags | (2 if data else 0)) + (vint(len(data)) if data else b"") + fields
    return struct.pack("<I", 0) + vint(len(h)) + h + data


def rar5(names):
    out = b"Rar!\x1a\x07\x01\x00" + rar5_block(1, 0, vint(0))
    for name, data in names:
        f = vint(0x0004) + vint(len(data)) + vint(0x20) + struct.pack("<I", crc(data)) + vint(0) + vint(1)
        f += vint(len(name)) + name
        out += rar5_block(2, 0, f, data)
    return out + rar5_block(5, 0, vint(0))


def ole(entries):
    sectors = (len(entries) + 3) // 4
    h = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\0" * 16
    h += struct.pack("<HHHHH", 0x3E, 3, 0xFFFE, 9, 6) + b"\0" * 6
    h += struct.pack("<IIIIIIIII", 0, 1, 1, 0, 0x1000, 0xFFFFFFFE, 0, 0xFFFFFFFE, 0)
    h += struct.pack("<I", 0) + struct.pack("<I", 0xFFFFFFFF) * 108
    fat = struct.pack("<I", 0xFFFFFFFD)
    for s in range(1, sectors + 1):
        fat += struct.pack("<I", 0xFFFFFFFE if s == sectors else s + 1)
    fat += b"\xff" * (512 - len(fat))
    directory = b""
    for name, kind in entries:
        e = name.encode("utf-16-le")
        e += b"\0" * (64 - len(e))
        e += struct.pack("<HBB", (len(name) + 1) * 2, kind, 1)
        e += b"\0" * (128 - len(e))
        directory += e
    directory += b"\0" * (sectors * 512 - len(directory))
    return h + fat + directory


def seven_zip_signature_only():
    # A start header that points at no header database.
    return b"7z\xbc\xaf\x27\x1c\x00\x04" + struct.pack("<IQQI", 0, 0, 0, 0)


def archive_seeds():
    t = "archive_listing"
    put(t, "zip-stored.zip", zip_stored([(b"a.txt", b"hello", 0, b""), (b"dir/b.exe", b"MZ", 0, b""),
                                         ("\u65e5\u672c.txt".encode("utf-8"), b"x", 0x800, b"")]))
    put(t, "zip-local-headers-only.zip", zip_stored([(b"hidden.js", b"alert(1)", 0, b"")], directory=False))
    put(t, "zip-behind-other-data.zip", zip_stored([(b"x.doc", b"d", 0, b"")], prefix=b"MZ" + b"\0" * 30))
    mem = io.BytesIO()
    with zipfile.ZipFile(mem, "w", zipfile.ZIP_DEFLATED) as z:
        # A fixed time, so that the seed does not change when written again.
        z.writestr(zipfile.ZipInfo("word/document.xml", (1980, 1, 1, 0, 0, 0)), "<w/>" * 20, zipfile.ZIP_DEFLATED)
        z.writestr(zipfile.ZipInfo("word/vbaProject.bin", (1980, 1, 1, 0, 0, 0)), b"\0" * 40, zipfile.ZIP_DEFLATED)
    put(t, "openxml-with-macro.docm", mem.getvalue())
    put(t, "rar4.rar", rar4([(b"a.txt", b"hello"), (b"sub\\b.exe", b"MZ")]))
    put(t, "rar5.rar", rar5([(b"a.txt", b"hello"), ("\u65e5.txt".encode("utf-8"), b"x")]))
    put(t, "ole-with-vba.doc", ole([("Root Entry", 5), ("WordDocument", 2), ("Macros", 1), ("VBA", 1),
                                    ("_VBA_PROJECT", 2), ("1Table", 2)]))
    put(t, "ole-plain.xls", ole([("Root Entry", 5), ("Workbook", 2)]))
    put(t, "7z-start-header.7z", seven_zip_signature_only())
    put(t, "legacy-word-mark.doc", b"\0" * 64 + "_VBA_PROJECT".encode("utf-16-le"))


# --- what a POP3 server sends --------------------------------------------------------

GREETING = "+OK ready <1896.697170952@dbc.mtview.ca.us>"


def wire(lines):
    return "".join(l + "\r\n" for l in lines).encode("latin-1")


def fit(lines, login, stall):
    """Pads the last line until the length picks the login method (0 user,
    1 APOP, 2 AUTH: (length / 2) % 3) and the end (odd: stall)."""
    base = wire(lines)
    for pad in range(64):
        data = wire(lines[:-1] + [lines[-1] + "x" * pad])
        if (len(data) // 2) % 3 == login and (len(data) % 2 == 1) == stall:
            return data
    raise SystemExit("no padding fits")


def message(subject, body, extra=()):
    lines = ["From: Bob <bob@example.org>", "To: alice@example.com", "Subject: " + subject,
             "Message-ID: <%s@example.org>" % subject.replace(" ", "-")] + list(extra) + [""] + body
    return ["." + l if l.startswith(".") else l for l in lines]


def listing(ids):
    stat = ["+OK %d %d" % (len(ids), 100 * len(ids))]
    lst = ["+OK"] + ["%d 100" % (i + 1) for i in range(len(ids))] + ["."]
    uidl = ["+OK"] + ["%d %s" % (i + 1, u) for i, u in enumerate(ids)] + ["."]
    return stat + lst + uidl


def pop3_seeds():
    t = "pop3_receive"
    ids = ["uid-1", "uid-new", "uid-2"]
    login_user = [GREETING, "+OK", "+OK Logged in."]
    fetch = ["+OK"] + message("hello", ["body line", ".leading dot", "end"]) + ["."]
    put(t, "user-pass-fetch-one.txt", fit(login_user + listing(ids) + fetch + ["+OK bye"], 0, False))
    put(t, "apop-fetch-one.txt", fit([GREETING, "+OK"] + listing(ids) + fetch + ["+OK bye"], 1, False))
    put(t, "auth-cram-md5.txt", fit([GREETING, "+OK", "PLAIN", "LOGIN", "CRAM-MD5", ".",
                                     "+ PDE4OTYuNjk3MTcwOTUyQHBvc3RvZmZpY2UucmVzdG9uLm1jaS5uZXQ+", "+OK"]
                                    + listing(ids) + fetch + ["+OK bye"], 2, False))
    put(t, "auth-login.txt", fit([GREETING, "+OK", "LOGIN", ".", "+ VXNlcm5hbWU6", "+ UGFzc3dvcmQ6", "+OK",
                                  "+OK 0 0", "+OK bye"], 2, False))
    put(t, "empty-mailbox.txt", fit(login_user + ["+OK 0 0", "+OK bye"], 0, False))
    put(t, "uidl-refused.txt", fit(login_user + ["+OK 2 200", "+OK", "1 100", "2 100", ".", "-ERR unknown command"]
                                   + fetch + fetch + ["+OK bye"], 0, False))
    put(t, "stall-inside-a-fetch.txt", fit(login_user + listing(ids) + ["+OK"] + message("cut", ["part"])[:5],
                                           0, True))
    put(t, "stall-then-noop-answer.txt", fit(login_user + listing(ids) + ["+OK"] + message("cut", ["p"]) + ["+OK"],
                                             0, True))
    mime = ["MIME-Version: 1.0", "Content-Type: multipart/mixed; boundary=\"b1\""]
    zipped = base64.b64encode(zip_stored([(b"invoice.exe", b"MZ", 0, b"")])).decode()
    body = ["--b1", "Content-Type: text/html; charset=utf-8", "Content-Transfer-Encoding: quoted-printable", "",
            "<p>Hi =E3=81=82</p>", "--b1", "Content-Type: application/zip; name=\"a.zip\"",
            "Content-Transfer-Encoding: base64", "", zipped, "--b1--"]
    put(t, "multipart-with-zip.txt",
        fit(login_user + listing(ids) + ["+OK"] + message("mime", body, mime) + ["."] + ["+OK bye"], 0, False))
    put(t, "greeting-refused.txt", fit(["-ERR go away"], 0, False))
    put(t, "bare-lf-and-nul.txt", fit(["+OK ready\n+OK\r\r", "+OK\0in\0the line", "+OK 1 10", "+OK", "1 10", ".",
                                       "+OK", "1 uid-x", "."] + ["+OK"] + message("n", ["a\0b"]) + ["."], 0, False))
    fixture = os.path.join(FIXTURES, "mime", "received", "alternative-text-and-html.eml")
    if os.path.exists(fixture):
        with open(fixture, "rb") as f:
            mail = f.read().decode("latin-1").replace("\r\n", "\n").split("\n")
        mail = ["." + l if l.startswith(".") else l for l in mail]
        put(t, "fixture-mail.txt", fit(login_user + listing(["uid-a"]) + ["+OK"] + mail + ["."] + ["+OK bye"],
                                       0, False))


# --- HTML parts -----------------------------------------------------------------------

def html_seeds():
    # The treatment takes the same HTML as HTML to text.
    for t in ("html_to_text", "html_treatment"):
        html_seeds_for(t)


def html_seeds_for(t):
    put(t, "basic.html", b"<html><head><title>t</title></head><body><p>Hello <b>world</b></p>\n"
        b"<p>second&nbsp;para &amp; &lt;tag&gt; &#x3042; &#12354;</p></body></html>\n")
    put(t, "hidden-parts.html", b"<!-- comment --><style>p{color:red}</style><script>var a='<p>';</script>\n"
        b"<noscript>no</noscript><iframe src=x>f</iframe><img src=cid:a alt=img>\n"
        b"<p style=\"display:none\">hidden</p><p>shown\xe2\x80\x8b\xe2\x80\x8bhere</p>\n")
    put(t, "fragment.html", b"<b>no html element</b><br>line<br/>\n<div>block</div>text")
    put(t, "tables-and-lists.html", b"<table><tr><td>a</td><td>b</td></tr><tr><td colspan=2>c</td></tr></table>\n"
        b"<ul><li>one<li>two<ol><li>x</ol></ul><pre>  keep\n   spaces</pre><blockquote>q</blockquote>\n")
    put(t, "broken-markup.html", b"<p <b>unclosed <a href='x>y</p></div></span><<>>&unknown; &#99999999;\n"
        b"<!-- never closed")
    put(t, "shift-jis.html", b"<html><body>\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x96\x7b\x95\xb6</body></html>\n")
    put(t, "quoted-printable.html", b"<p>soft=\nbreak =E3=81=82=3D</p>=\n<p>x</p>\n")
    put(t, "base64.html", base64.b64encode("<p>\u3042\u3044</p><p>two</p>".encode("cp932")) + b"\n")
    put(t, "blank-runs.html", b"<p>a</p>\r\n\r\n\r\n<p> </p><p>\t</p><div><br><br><br></div>b  \r\n")


def main():
    settings_seeds()
    data_file_seeds()
    archive_seeds()
    pop3_seeds()
    html_seeds()


if __name__ == "__main__":
    main()
