/*
 * Checks an archive's byte format and its behaviour on loading, with everything kept in memory.
 * Tests either store values through a callback and compare the bytes, or feed hand-built bytes to
 * a loading archive and check the values or the exception cause. Small serializable classes stand
 * in for real records: one builds graphs with owned and shared pointers, others report the schema
 * they were given or fail on purpose. Static counters of live instances, compared before and after
 * a load, show whether objects were leaked or freed twice. Format tests spell out literal bytes,
 * so a change of layout fails even when storing and loading still agree.
 */
#include "platform/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/collections.h"
#include "platform/mem_file.h"

namespace {

using Bytes = std::vector<BYTE>;

// Takes ints so that a list can mix hex numbers, characters and counts without casts. Only the low
// byte of each value is kept, so larger numbers must be split by hand, low byte first.
Bytes B(std::initializer_list<int> values) {
  Bytes out;
  for (int v : values) out.push_back(static_cast<BYTE>(v));
  return out;
}

// Leaves out the terminating NUL, because stored names and strings carry a length instead. A test
// that wants a NUL in the stream has to append it.
Bytes Ascii(const char* s) { return Bytes(s, s + std::strlen(s)); }

// Joins the parts in order, which lets a test write a stream as tag, name and body.
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The archive buffers its output, so Close has to run before the file's data is taken; otherwise
// the tail could still be in the buffer.
Bytes Store(const std::function<void(CArchive&)>& write) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  write(ar);
  ar.Close();
  return file.Data();
}

// Exceptions from the callback pass through to the caller. An ASSERT_ macro inside the callback
// returns only from the callback, and the test goes on after Load.
void Load(const Bytes& bytes, const std::function<void(CArchive&)>& read) {
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  read(ar);
}

// Turns a failed load into its cause. A result of -1 means that no CArchiveException came;
// exceptions of other types are not caught here.
int LoadCause(const Bytes& bytes, const std::function<void(CArchive&)>& read) {
  try {
    Load(bytes, read);
  } catch (CArchiveException& e) {
    return e.m_cause;
  }
  return -1;
}

}  // namespace

// ---- classes written and read by the tests ---------------------------------

// A node of an object graph: owns its child, refers to its peer.
class CArcNode : public CObject {
  DECLARE_SERIAL(CArcNode)

 public:
  // Nodes on the stack are counted too, so tests compare s_live with a value taken earlier and not
  // with zero.
  CArcNode() { ++s_live; }
  ~CArcNode() override {
    // Only the child is owned. A peer may be the node itself or a node that is freed elsewhere, so
    // deleting it here would free it twice. A loaded peer must therefore also be reachable as a
    // root or a child, or nothing frees it.
    delete m_pChild;
    --s_live;
  }
  // Both branches must keep the same order, since the plain values carry no field names that could
  // reveal a mismatch.
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << m_name << m_value << m_time;
      // The child's whole body is written inside its parent's, before the parent's peer. A peer
      // stored earlier then becomes a short back reference.
      ar << m_pChild;
      ar << m_pPeer;
    } else {
      ar >> m_name >> m_value >> m_time;
      ar >> m_pChild;
      // A node can be its own peer, so this read may name the object whose Serialize is still
      // running. That works only if the archive registers an object before it calls Serialize.
      ar >> m_pPeer;
    }
  }

  CString m_name;
  DWORD m_value = 0;
  CTime m_time;
  CArcNode* m_pChild = nullptr;
  CArcNode* m_pPeer = nullptr;
  static int s_live;
};
int CArcNode::s_live = 0;
// Schema 1 is the WORD that hand-built streams must give after the new-class tag; another value is
// refused for this class because it is not versionable.
IMPLEMENT_SERIAL(CArcNode, CObject, 1)

// A class with a nine-letter name and a versionable schema 0, like the
// program's mail record.
class CTestMail : public CObject {
  DECLARE_SERIAL(CTestMail)

 public:
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << m_size;
    } else {
      // The schema is asked for twice on purpose: the first call gives the stored number and the
      // second gives -1, as the versionable schema test checks.
      m_schemaSeen = ar.GetObjectSchema();
      m_schemaSeenAgain = ar.GetObjectSchema();
      ar >> m_size;
    }
  }
  DWORD m_size = 0;
  UINT m_schemaSeen = 0;
  UINT m_schemaSeenAgain = 0;
};
// The flag is not part of the stored number: the exact-bytes test expects a plain 0 in the stream.
// With the flag set, a stored schema of 3 loads as well.
IMPLEMENT_SERIAL(CTestMail, CObject, VERSIONABLE_SCHEMA | 0)

class CTestVersioned : public CObject {
  DECLARE_SERIAL(CTestVersioned)

 public:
  // Stores and reads no data of its own, so a stream for this class may end right after the class
  // name.
  void Serialize(CArchive& ar) override {
    if (ar.IsLoading()) m_schemaSeen = ar.GetObjectSchema();
  }
  UINT m_schemaSeen = 0;
};
IMPLEMENT_SERIAL(CTestVersioned, CObject, VERSIONABLE_SCHEMA | 2)

// A derived class, to check class expectations on loading.
class CArcSpecialNode : public CArcNode {
  // Adds no data and inherits Serialize. It exists so that a load can expect the derived class and
  // be given the base.
  DECLARE_SERIAL(CArcSpecialNode)
};
IMPLEMENT_SERIAL(CArcSpecialNode, CArcNode, 1)

// Serialize that fails half way when loading.
class CArcFailing : public CObject {
  DECLARE_SERIAL(CArcFailing)

 public:
  // Counting here and in the destructor shows whether the archive deleted the object after
  // Serialize threw.
  CArcFailing() { ++s_live; }
  ~CArcFailing() override { --s_live; }
  void Serialize(CArchive& ar) override {
    if (ar.IsStoring()) {
      ar << static_cast<DWORD>(7);
    } else {
      DWORD v = 0;
      // The DWORD is consumed before the throw, which leaves the stream exactly at the next tag.
      // The test relies on that to go on reading with the same archive.
      ar >> v;
      AfxThrowArchiveException(CArchiveException::genericException);
    }
  }
  static int s_live;
};
int CArcFailing::s_live = 0;
IMPLEMENT_SERIAL(CArcFailing, CObject, 1)

// ---- primitives -------------------------------------------------------------

TEST(Archive, PrimitivesHaveTheStoredFormatsExactBytes) {
  struct Case {
    const char* name;
    std::function<void(CArchive&)> write;
    Bytes expected;
  };
  // Numbers are stored low byte first. A CTime is the marker DWORD 0x8000000A followed by 64 bits,
  // while a CTimeSpan is just 32 bits: one hour is 3600, or 0x0E10. A count takes a WORD up to
  // 0xFFFE; the WORD 0xFFFF announces a DWORD, and the DWORD 0xFFFFFFFF announces 64 bits. So
  // 0xFFFF itself already needs six bytes, and 2^32 needs fourteen.
  const Case cases[] = {
      {"BYTE", [](CArchive& ar) { ar << static_cast<BYTE>(0xAB); }, B({0xAB})},
      {"bool", [](CArchive& ar) { ar << true << false; }, B({1, 0})},
      {"WORD", [](CArchive& ar) { ar << static_cast<WORD>(0x1234); }, B({0x34, 0x12})},
      {"short", [](CArchive& ar) { ar << static_cast<short>(-2); }, B({0xFE, 0xFF})},
      {"wchar_t is a WORD", [](CArchive& ar) { ar << L'\x3042'; }, B({0x42, 0x30})},
      {"DWORD", [](CArchive& ar) { ar << static_cast<DWORD>(0x12345678); }, B({0x78, 0x56, 0x34, 0x12})},
      {"int / BOOL", [](CArchive& ar) { ar << -2; }, B({0xFE, 0xFF, 0xFF, 0xFF})},
      {"LONGLONG", [](CArchive& ar) { ar << static_cast<LONGLONG>(-1); }, Bytes(8, 0xFF)},
      {"ULONGLONG", [](CArchive& ar) { ar << static_cast<ULONGLONG>(0x0102030405060708ull); },
       B({8, 7, 6, 5, 4, 3, 2, 1})},
      {"float", [](CArchive& ar) { ar << 1.0f; }, B({0, 0, 0x80, 0x3F})},
      {"double", [](CArchive& ar) { ar << 1.0; }, B({0, 0, 0, 0, 0, 0, 0xF0, 0x3F})},
      {"wide string", [](CArchive& ar) { ar << CString(L"ab"); }, B({0xFF, 0xFE, 0xFF, 2, 'a', 0, 'b', 0})},
      {"empty wide string", [](CArchive& ar) { ar << CString(); }, B({0xFF, 0xFE, 0xFF, 0})},
      {"wide literal", [](CArchive& ar) { ar << L"a"; }, B({0xFF, 0xFE, 0xFF, 1, 'a', 0})},
      {"narrow string", [](CArchive& ar) { ar << CStringA("ab"); }, B({2, 'a', 'b'})},
      {"CTime", [](CArchive& ar) { ar << CTime(0x12345678); },
       B({0x0A, 0, 0, 0x80, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0})},
      {"CTimeSpan", [](CArchive& ar) { ar << CTimeSpan(0, 1, 0, 0); }, B({0x10, 0x0E, 0, 0})},
      {"count 5", [](CArchive& ar) { ar.WriteCount(5); }, B({5, 0})},
      {"count 0xFFFE", [](CArchive& ar) { ar.WriteCount(0xFFFE); }, B({0xFE, 0xFF})},
      {"count 0xFFFF", [](CArchive& ar) { ar.WriteCount(0xFFFF); }, B({0xFF, 0xFF, 0xFF, 0xFF, 0, 0})},
      {"count 2^32", [](CArchive& ar) { ar.WriteCount(0x100000000ull); },
       B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 1, 0, 0, 0})},
      {"WriteString adds nothing", [](CArchive& ar) { ar.WriteString(L"a\r\n"); }, B({'a', 0, '\r', 0, '\n', 0})},
  };
  for (const Case& c : cases) {
    // The case name is printed on failure because the loop gives every case the same source line.
    EXPECT_EQ(Store(c.write), c.expected) << c.name;
  }
}

TEST(Archive, PrimitivesRoundTrip) {
  Bytes bytes = Store([](CArchive& ar) {
    // Values are picked to show a wrong sign or width: 200 would turn negative as a signed byte,
    // 65535 as a short, and 4000000000 below as a signed 32-bit number.
    ar << static_cast<BYTE>(200) << 'x' << true << static_cast<WORD>(65535) << static_cast<short>(-300) << L'\x3042';
    ar << static_cast<DWORD>(4000000000u) << static_cast<LONG>(-5) << 7u;
    ar << static_cast<LONGLONG>(-1234567890123ll) << static_cast<ULONGLONG>(~0ull) << 2.5f << -0.125;
    // The wide string ends in a surrogate pair, which must come back as two units, and both times
    // are negative.
    ar << CString(L"\x65e5\x672c\xD83D\xDE00") << CStringA("\x93\xfa") << CTime(-86400) << CTimeSpan(-90);
  });
  Load(bytes, [](CArchive& ar) {
    BYTE b;
    char c;
    bool t;
    WORD w;
    short s;
    wchar_t wc;
    DWORD d;
    LONG l;
    UINT u;
    LONGLONG ll;
    ULONGLONG ull;
    float f;
    double dd;
    CString ws;
    CStringA ns;
    CTime tm;
    CTimeSpan sp;
    // The reads must follow the order of the writes, because plain numbers have no type tag. One
    // read of the wrong width would shift all the values after it.
    ar >> b >> c >> t >> w >> s >> wc >> d >> l >> u >> ll >> ull >> f >> dd >> ws >> ns >> tm >> sp;
    EXPECT_EQ(b, 200);
    EXPECT_EQ(c, 'x');
    EXPECT_TRUE(t);
    EXPECT_EQ(w, 65535);
    EXPECT_EQ(s, -300);
    EXPECT_EQ(wc, L'\x3042');
    EXPECT_EQ(d, 4000000000u);
    EXPECT_EQ(l, -5);
    EXPECT_EQ(u, 7u);
    EXPECT_EQ(ll, -1234567890123ll);
    EXPECT_EQ(ull, ~0ull);
    EXPECT_EQ(f, 2.5f);
    EXPECT_EQ(dd, -0.125);
    EXPECT_EQ(ws, CString(L"\x65e5\x672c\xD83D\xDE00"));
    EXPECT_EQ(ns, CStringA("\x93\xfa"));
    EXPECT_EQ(tm.GetTime(), -86400);
    EXPECT_EQ(sp.GetTimeSpan(), -90);
    // An empty buffer at the end shows that the reads used up exactly what was written.
    EXPECT_TRUE(ar.IsBufferEmpty());
  });
}

TEST(Archive, StringLengthFormsAtTheirBoundaries) {
  struct Case {
    int length;
    Bytes wideHeader;    // after the FF FE FF marker
    Bytes narrowHeader;
  };
  // A length below 0xFF takes one byte. The byte 0xFF announces a WORD, and the WORD 0xFFFF
  // announces a DWORD. So 254 is FE, 255 is FF FF 00, and 0x10000 is FF, FF FF, 00 00 01 00. Wide
  // strings put FF FE FF in front and then count units in the same way.
  const Case cases[] = {
      {254, B({0xFE}), B({0xFE})},
      {255, B({0xFF, 0xFF, 0x00}), B({0xFF, 0xFF, 0x00})},
      {0xFFFD, B({0xFF, 0xFD, 0xFF}), B({0xFF, 0xFD, 0xFF})},
      // A WORD 0xFFFE would read as the Unicode marker: the DWORD form.
      {0xFFFE, B({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0, 0}), B({0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0, 0})},
      {0xFFFF, B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}), B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0})},
      {0x10000, B({0xFF, 0xFF, 0xFF, 0, 0, 1, 0}), B({0xFF, 0xFF, 0xFF, 0, 0, 1, 0})},
  };
  for (const Case& c : cases) {
    CString wide;
    for (int i = 0; i < c.length; ++i) wide += static_cast<wchar_t>(L'A' + i % 26);
    // The text is plain ASCII letters, so the narrow copy has as many bytes as the wide string has
    // units, and one length serves both headers.
    CStringA narrow(wide);
    Bytes bytes = Store([&](CArchive& ar) { ar << wide << narrow; });
    Bytes wideExpected = Cat({B({0xFF, 0xFE, 0xFF}), c.wideHeader});
    ASSERT_GE(bytes.size(), wideExpected.size());
    EXPECT_EQ(Bytes(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(wideExpected.size())), wideExpected)
        << c.length;
    // The narrow string starts after the wide header and two bytes per unit. For length 255 that
    // is 6 + 510, so its header is expected at offset 516.
    size_t narrowAt = wideExpected.size() + 2 * static_cast<size_t>(c.length);
    // Checked first because building the range below from a shorter vector would run past its end.
    ASSERT_GE(bytes.size(), narrowAt + c.narrowHeader.size());
    EXPECT_EQ(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(narrowAt),
                    bytes.begin() + static_cast<std::ptrdiff_t>(narrowAt + c.narrowHeader.size())),
              c.narrowHeader)
        << c.length;
    Load(bytes, [&](CArchive& ar) {
      CString w;
      CStringA n;
      ar >> w >> n;
      EXPECT_EQ(w, wide) << c.length;
      EXPECT_EQ(n, narrow) << c.length;
      EXPECT_TRUE(ar.IsBufferEmpty());
    });
  }
}

TEST(Archive, CountsRoundTripAtTheirBoundaries) {
  // Covers both sides of each change of form. 0xFFFFFFFF equals the DWORD that announces the
  // 64-bit form, so it cannot be stored as a plain DWORD. All counts share one stream, so a count
  // read with the wrong width also upsets those after it.
  const DWORD_PTR counts[] = {0, 1, 0xFFFE, 0xFFFF, 0x10000, 0xFFFFFFFEull, 0xFFFFFFFFull, 0x123456789ull};
  Bytes bytes = Store([&](CArchive& ar) {
    for (DWORD_PTR c : counts) ar.WriteCount(c);
  });
  Load(bytes, [&](CArchive& ar) {
    for (DWORD_PTR c : counts) EXPECT_EQ(ar.ReadCount(), c);
  });
}

TEST(Archive, NarrowAndWideStringsConvertThroughCodePage932) {
  // "日本" in code page 932, stored narrow, read into a wide string; and the
  // reverse.
  Bytes narrowForm = B({4, 0x93, 0xFA, 0x96, 0x7B});
  // The form in the stream decides how the string is read, and the variable's type decides whether
  // it is then converted. The narrow length 4 counts bytes, although the text has two characters.
  Load(narrowForm, [](CArchive& ar) {
    CString s;
    ar >> s;
    EXPECT_EQ(s, CString(L"\x65e5\x672c"));
  });
  // Here the length 2 counts 16-bit units, each stored low byte first.
  Bytes wideForm = B({0xFF, 0xFE, 0xFF, 2, 0xE5, 0x65, 0x2C, 0x67});
  Load(wideForm, [](CArchive& ar) {
    CStringA s;
    ar >> s;
    EXPECT_EQ(s, CStringA("\x93\xfa\x96\x7b"));
  });
}

TEST(Archive, StringsKeepEmbeddedNuls) {
  // The length is given explicitly, since a constructor that looks for the terminator would stop
  // after the first letter.
  CString withNul(L"a\0b", 3);
  Bytes bytes = Store([&](CArchive& ar) { ar << withNul; });
  EXPECT_EQ(bytes, B({0xFF, 0xFE, 0xFF, 3, 'a', 0, 0, 0, 'b', 0}));
  Load(bytes, [&](CArchive& ar) {
    CString s;
    ar >> s;
    EXPECT_EQ(s.GetLength(), 3);
    EXPECT_EQ(s, withNul);
  });
}

TEST(Archive, TimeReadsTheMarkerFormAndOld32BitTimes) {
  struct Case {
    Bytes bytes;
    LONGLONG expected;
  };
  // The first DWORD decides the form. If it is 0x8000000A, a 64-bit time follows, so twelve bytes
  // are read; otherwise the DWORD is the time itself. It is taken as signed, which makes FF FF FF
  // FF the time -1.
  const Case cases[] = {
      {B({0x0A, 0, 0, 0x80, 0x78, 0x56, 0x34, 0x12, 0, 0, 0, 0}), 0x12345678},
      {B({0x0A, 0, 0, 0x80, 0, 0, 0, 0, 1, 0, 0, 0}), 0x100000000ll},  // past 2038
      {B({0x78, 0x56, 0x34, 0x12}), 0x12345678},                          // old file
      {B({0xFF, 0xFF, 0xFF, 0x7F}), 0x7FFFFFFF},
      {B({0xFF, 0xFF, 0xFF, 0xFF}), -1},  // sign-extended
  };
  for (const Case& c : cases) {
    Load(c.bytes, [&](CArchive& ar) {
      CTime t;
      ar >> t;
      EXPECT_EQ(t.GetTime(), c.expected);
      // Catches an old four-byte time that was read as if more bytes belonged to it.
      EXPECT_TRUE(ar.IsBufferEmpty());
    });
  }
}

TEST(Archive, TimeSpanBeyond32BitsIsRefused) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  // A span is stored in 32 bits, so 2^32 seconds would lose its high part without notice. The next
  // line is the lowest value that still fits, and it also shows that the archive can be used after
  // the refusal.
  EXPECT_THROW(ar << CTimeSpan(0x100000000ll), CArchiveException);
  EXPECT_NO_THROW(ar << CTimeSpan(-0x80000000ll));
}

TEST(Archive, ReadStringSplitsLinesOfUtf16Units) {
  // Lays out raw 16-bit units, low byte first, with no length or marker, which is the form
  // ReadString expects.
  auto units = [](const std::wstring& text) {
    Bytes out;
    for (wchar_t w : text) {
      out.push_back(static_cast<BYTE>(w & 0xFF));
      out.push_back(static_cast<BYTE>(w >> 8));
    }
    return out;
  };
  struct Case {
    const char* name;
    Bytes bytes;
    std::vector<std::wstring> lines;
  };
  // A line ends at LF, CR LF or a lone CR. After a CR the reader has to look at the next unit and
  // must not lose it when it is no LF: "a\rb\n" gives "a" and "b". Text without a final line end
  // still counts as a line, and a single byte left at the end becomes U+FFFD.
  const Case cases[] = {
      {"CR LF", units(L"abc\r\ndef\r\n"), {L"abc", L"def"}},
      {"LF", units(L"abc\ndef\n"), {L"abc", L"def"}},
      {"no final line end", units(L"abc\r\ndef"), {L"abc", L"def"}},
      {"empty lines", units(L"\r\n\nx"), {L"", L"", L"x"}},
      {"lone CR keeps the next character", units(L"a\rb\n"), {L"a", L"b"}},
      {"Japanese", units(L"\x65e5\x672c\r\n"), {L"\x65e5\x672c"}},
      {"odd last byte", Cat({units(L"ab"), B({0x41})}), {std::wstring(L"ab\xFFFD")}},
      {"nothing", Bytes(), {}},
  };
  for (const Case& c : cases) {
    Load(c.bytes, [&](CArchive& ar) {
      std::vector<std::wstring> got;
      CString line;
      while (ar.ReadString(line)) got.push_back(line.str());
      EXPECT_EQ(got, c.lines) << c.name;
    });
  }
}

TEST(Archive, ReadStringWorksAcrossBufferRefills) {
  std::wstring text;
  std::vector<std::wstring> expected;
  for (int i = 0; i < 500; ++i) {
    std::wstring line(static_cast<size_t>(i % 37), static_cast<wchar_t>(L'a' + i % 26));
    expected.push_back(line);
    text += line + L"\r\n";
  }
  Bytes bytes = Store([&](CArchive& ar) { ar.WriteString(text.c_str()); });
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load, 129);  // odd size: units straddle refills
  std::vector<std::wstring> got;
  CString line;
  while (ar.ReadString(line)) got.push_back(line.str());
  EXPECT_EQ(got, expected);
}

TEST(Archive, WrongDirectionIsRefused) {
  // One file serves both directions. The block ends the storing archive before the loading one is
  // opened on the same file.
  CMemFile file;
  {
    CArchive ar(&file, CArchive::store);
    DWORD d = 0;
    try {
      ar >> d;
      FAIL() << "read from a storing archive";
    } catch (CArchiveException& e) {
      EXPECT_EQ(e.m_cause, CArchiveException::writeOnly);
    }
    // The refused read must not spoil the archive: an ordinary write still has to succeed.
    ar << static_cast<DWORD>(1);
  }
  CArchive ar(&file, CArchive::load);
  try {
    ar << static_cast<DWORD>(1);
    FAIL() << "write to a loading archive";
  } catch (CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::readOnly);
  }
}

// ---- objects ----------------------------------------------------------------

TEST(Archive, ObjectTagsHaveTheStoredFormatsExactBytes) {
  CTestMail first;
  first.m_size = 0x11;
  CTestMail second;
  second.m_size = 0x22;
  Bytes bytes = Store([&](CArchive& ar) {
    ar << &first;
    ar << &second;
    ar << &first;
    // The cast gives the null a pointer type, so that the object form of the operator is chosen.
    ar << static_cast<CObject*>(nullptr);
  });
  // Classes and objects draw their indexes from one counter that starts at 1. FF FF announces a
  // new class, followed by its schema, name length and name. The high bit marks a reference to a
  // known class, so 0x8001 is a new object of class 1, while 0x0002 without that bit is the object
  // with index 2.
  Bytes expected = Cat({
      B({0xFF, 0xFF, 0x00, 0x00, 0x09, 0x00}), Ascii("CTestMail"), B({0x11, 0, 0, 0}),  // class 1, object 2
      B({0x01, 0x80, 0x22, 0, 0, 0}),                                                   // class 1 again, object 3
      B({0x02, 0x00}),                                                                  // object 2 again
      B({0x00, 0x00}),                                                                  // null
  });
  EXPECT_EQ(bytes, expected);

  Load(bytes, [](CArchive& ar) {
    CObject* a = ar.ReadObject(RUNTIME_CLASS(CTestMail));
    // With nullptr any class is accepted. The next two reads show that a base class will do as the
    // expected class, and that a stored null passes even when a class is expected.
    CObject* b = ar.ReadObject(nullptr);
    CObject* c = ar.ReadObject(RUNTIME_CLASS(CObject));
    CObject* d = ar.ReadObject(RUNTIME_CLASS(CTestMail));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(a, c);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(static_cast<CTestMail*>(a)->m_size, 0x11u);
    EXPECT_EQ(static_cast<CTestMail*>(b)->m_size, 0x22u);
    // c is the same pointer as a, so deleting it as well would free the object twice.
    delete a;
    delete b;
  });
}

TEST(Archive, ObjectGraphRoundTripsWithSharedAndSelfReferences) {
  CArcNode a, b, d;
  a.m_name = L"a";
  a.m_value = 1;
  a.m_time = CTime(1700000000);
  // Allocated with new because the node's destructor deletes its child, even for a node on the
  // stack.
  a.m_pChild = new CArcNode;
  a.m_pChild->m_name = L"child of a";
  b.m_name = L"b \x65e5";
  b.m_pPeer = &a;
  d.m_name = L"d";
  d.m_pPeer = &d;  // itself
  d.m_pChild = new CArcNode;
  // The peer of this child is a root stored earlier, so the reference has to cross from one
  // owner's subtree to another.
  d.m_pChild->m_pPeer = &b;
  CObArray roots;
  roots.Add(&a);
  roots.Add(&b);
  roots.Add(&a);
  roots.Add(nullptr);
  roots.Add(&d);
  Bytes bytes = Store([&](CArchive& ar) { roots.Serialize(ar); });

  // Already includes the three stack nodes and their two children; only the loaded copies should
  // come and go after this point.
  int liveBefore = CArcNode::s_live;
  CObArray loaded;
  Load(bytes, [&](CArchive& ar) { loaded.Serialize(ar); });
  ASSERT_EQ(loaded.GetSize(), 5);
  auto* la = DYNAMIC_DOWNCAST(CArcNode, loaded[0]);
  auto* lb = DYNAMIC_DOWNCAST(CArcNode, loaded[1]);
  auto* ld = DYNAMIC_DOWNCAST(CArcNode, loaded[4]);
  ASSERT_TRUE(la && lb && ld);
  // Compares pointers, not contents: the repeated root must load as the same object and not as a
  // second copy.
  EXPECT_EQ(loaded[2], la);
  EXPECT_EQ(loaded[3], nullptr);
  EXPECT_EQ(la->m_name, L"a");
  EXPECT_EQ(la->m_value, 1u);
  EXPECT_EQ(la->m_time.GetTime(), 1700000000);
  ASSERT_NE(la->m_pChild, nullptr);
  EXPECT_EQ(la->m_pChild->m_name, L"child of a");
  EXPECT_EQ(lb->m_name, CString(L"b \x65e5"));
  EXPECT_EQ(lb->m_pPeer, la);
  EXPECT_EQ(ld->m_pPeer, ld);
  ASSERT_NE(ld->m_pChild, nullptr);
  EXPECT_EQ(ld->m_pChild->m_pPeer, lb);
  // The three distinct roots are deleted once each and take their children with them. The array
  // does not free its elements, and entry 2 must be left alone because it is the first root again.
  delete la;
  delete lb;
  delete ld;
  EXPECT_EQ(CArcNode::s_live, liveBefore);
}

TEST(Archive, BigTagFormPastIndex0x7FFF) {
  // Every object takes an index, so 0x8000 objects of one class push the
  // shared counter past the range of WORD tags.
  const int kObjects = 0x8000;
  std::vector<CTestMail> mails(kObjects);
  // Each mail carries its own position, so a reference resolved to the wrong index shows up as a
  // wrong number.
  for (int i = 0; i < kObjects; ++i) mails[static_cast<size_t>(i)].m_size = static_cast<DWORD>(i);
  CArcNode late;  // a new class after the counter passed 0x7FFF
  late.m_name = L"late";
  CArcNode later;
  Bytes bytes = Store([&](CArchive& ar) {
    for (CTestMail& m : mails) ar << &m;
    ar << &late;
    ar << &later;
    ar << &mails.back();
    ar << &late;
  });
  // Class CTestMail is index 1, mails are 2 .. 0x8001, CArcNode 0x8002, late
  // 0x8003, later 0x8004.
  Bytes tail = Cat({
      B({0xFF, 0x7F, 0x02, 0x80, 0x00, 0x80}),  // class ref, big form: 0x80000000 | 0x8002
  });
  auto find = [&](const Bytes& needle) {
    return std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end()) != bytes.end();
  };
  EXPECT_TRUE(find(tail));
  // The stream must end with two big object references: 0x8001 is the last mail, at 2 + 0x7FFF,
  // and 0x8003 is the late node.
  Bytes refs = B({0xFF, 0x7F, 0x01, 0x80, 0x00, 0x00, 0xFF, 0x7F, 0x03, 0x80, 0x00, 0x00});
  ASSERT_GE(bytes.size(), refs.size());
  EXPECT_EQ(Bytes(bytes.end() - static_cast<std::ptrdiff_t>(refs.size()), bytes.end()), refs);

  Load(bytes, [&](CArchive& ar) {
    std::vector<CObject*> loaded;
    for (int i = 0; i < kObjects; ++i) loaded.push_back(ar.ReadObject(RUNTIME_CLASS(CTestMail)));
    CObject* l1 = ar.ReadObject(RUNTIME_CLASS(CArcNode));
    CObject* l2 = ar.ReadObject(RUNTIME_CLASS(CArcNode));
    CObject* backRef = ar.ReadObject(nullptr);
    CObject* lateRef = ar.ReadObject(nullptr);
    // Entry 0x7FFE has index 0x8000, the value that would collide with the class flag in a WORD
    // tag.
    EXPECT_EQ(static_cast<CTestMail*>(loaded[0x7FFE])->m_size, 0x7FFEu);
    EXPECT_EQ(backRef, loaded.back());
    EXPECT_EQ(lateRef, l1);
    EXPECT_EQ(static_cast<CArcNode*>(l1)->m_name, L"late");
    EXPECT_TRUE(l2->IsKindOf(RUNTIME_CLASS(CArcNode)));
    // backRef and lateRef point to objects already in this list or in l1, so they are not deleted
    // separately.
    for (CObject* p : loaded) delete p;
    delete l1;
    delete l2;
  });
}

TEST(Archive, VersionableSchemaHandsTheStoredSchemaToSerializeOnce) {
  struct Case {
    int storedSchema;
    UINT expected;
  };
  // The class itself has schema 2, so these are an older, an equal and a newer stored schema. All
  // three load, and Serialize is given the stored number, not the class's own.
  const Case cases[] = {{1, 1}, {2, 2}, {5, 5}};
  for (const Case& c : cases) {
    // 14 is the length of the class name, and nothing follows it because the class has no data.
    // storedSchema fills only the low byte of its WORD, so it has to stay below 256.
    Bytes bytes = Cat({B({0xFF, 0xFF, c.storedSchema, 0, 14, 0}), Ascii("CTestVersioned")});
    Load(bytes, [&](CArchive& ar) {
      CObject* p = ar.ReadObject(RUNTIME_CLASS(CTestVersioned));
      ASSERT_NE(p, nullptr);
      EXPECT_EQ(static_cast<CTestVersioned*>(p)->m_schemaSeen, c.expected);
      delete p;
    });
  }
  Bytes mail = Cat({B({0xFF, 0xFF, 3, 0, 9, 0}), Ascii("CTestMail"), B({1, 0, 0, 0})});
  Load(mail, [](CArchive& ar) {
    auto* p = static_cast<CTestMail*>(ar.ReadObject(RUNTIME_CLASS(CTestMail)));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->m_schemaSeen, 3u);
    // The schema is handed out once; the second question inside the same Serialize gets -1.
    EXPECT_EQ(p->m_schemaSeenAgain, static_cast<UINT>(-1));
    delete p;
  });
}

TEST(Archive, ObjectWhoseSerializeThrowsIsDeletedAndCannotBeReferred) {
  // The class takes index 1 and the failing object index 2. After its body, the DWORD 7, comes a
  // WORD 2 that refers back to it.
  Bytes bytes = Cat({B({0xFF, 0xFF, 1, 0, 11, 0}), Ascii("CArcFailing"), B({7, 0, 0, 0}), B({2, 0})});
  int before = CArcFailing::s_live;
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  // One archive must live across both reads, since the second one asks what its object table still
  // holds after the first has failed.
  CArchive ar(&file, CArchive::load);
  EXPECT_THROW(ar.ReadObject(nullptr), CArchiveException);
  EXPECT_EQ(CArcFailing::s_live, before);
  try {
    ar.ReadObject(nullptr);  // WORD 2: the object that failed
    FAIL() << "a reference to a deleted object was handed out";
  } catch (CArchiveException& e) {
    EXPECT_EQ(e.m_cause, CArchiveException::badIndex);
  }
}

// ---- damaged streams --------------------------------------------------------

TEST(Archive, DamagedStreamsRaiseTheirCause) {
  // A valid start for cases that need a real object first: it makes class index 1 and object index
  // 2, so a later tag can name the wrong kind of entry.
  Bytes node = Cat({B({0xFF, 0xFF, 1, 0, 8, 0}), Ascii("CArcNode")});
  // Empty name, value 0, old-form time 0, no child, no peer.
  Bytes emptyNodeBody = B({0xFF, 0xFE, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  struct Case {
    const char* name;
    Bytes bytes;
    const CRuntimeClass* expected;
    int cause;
  };
  // Each stream is read as two objects, and the cause may come from either. With a valid node
  // first, 0x8002 uses an object's index as a class and 0x0001 does the reverse; both must give
  // badIndex. The name with a trailing NUL would match CArcNode if compared as a C string, yet it
  // is refused. The two false lengths differ: one near 2 GB runs into the end of the data, while a
  // 64-bit one of all ones gives badIndex.
  const Case cases[] = {
      {"empty stream", Bytes(), nullptr, CArchiveException::endOfFile},
      {"reference before anything was read", B({5, 0}), nullptr, CArchiveException::badIndex},
      {"class index never read", B({3, 0x80}), nullptr, CArchiveException::badIndex},
      {"class index 0", B({0, 0x80}), nullptr, CArchiveException::badIndex},
      {"big tag past the table", B({0xFF, 0x7F, 0x00, 0x00, 0x01, 0x00}), nullptr, CArchiveException::badIndex},
      {"big class tag past the table", B({0xFF, 0x7F, 0x09, 0x00, 0x00, 0x80}), nullptr,
       CArchiveException::badIndex},
      {"class tag naming an object", Cat({node, emptyNodeBody, B({2, 0x80})}), nullptr, CArchiveException::badIndex},
      {"object tag naming a class", Cat({node, emptyNodeBody, B({1, 0})}), nullptr, CArchiveException::badIndex},
      {"unknown class", Cat({B({0xFF, 0xFF, 1, 0, 8, 0}), Ascii("CNoSuchX")}), nullptr, CArchiveException::badClass},
      {"class name of 64 characters", Cat({B({0xFF, 0xFF, 1, 0, 64, 0}), Bytes(64, 'A')}), nullptr,
       CArchiveException::badClass},
      {"class name with a NUL", Cat({B({0xFF, 0xFF, 1, 0, 9, 0}), Ascii("CArcNode"), B({0})}), nullptr,
       CArchiveException::badClass},
      {"class name cut short", Cat({B({0xFF, 0xFF, 1, 0, 20, 0}), Ascii("CArcNode")}), nullptr,
       CArchiveException::endOfFile},
      {"schema of a class that is not versionable", Cat({B({0xFF, 0xFF, 2, 0, 8, 0}), Ascii("CArcNode")}), nullptr,
       CArchiveException::badSchema},
      {"unexpected class", Cat({B({0xFF, 0xFF, 0, 0, 9, 0}), Ascii("CTestMail"), B({0, 0, 0, 0})}),
       RUNTIME_CLASS(CArcNode), CArchiveException::badClass},
      {"base class where a derived one is expected", Cat({node, emptyNodeBody}), RUNTIME_CLASS(CArcSpecialNode),
       CArchiveException::badClass},
      {"lying wide length", Cat({node, B({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x7F, 'a', 0})}),
       nullptr, CArchiveException::endOfFile},
      {"lying 64-bit length",
       Cat({node, B({0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                     0xFF, 0xFF})}),
       nullptr, CArchiveException::badIndex},
  };
  for (const Case& c : cases) {
    int before = CArcNode::s_live;
    EXPECT_EQ(LoadCause(c.bytes,
                        [&](CArchive& ar) {
                          // The pointers own what was loaded, so the first object is freed when
                          // the second read throws. Otherwise the live count below would report a
                          // leak that the archive did not cause.
                          std::unique_ptr<CObject> p(ar.ReadObject(c.expected));
                          std::unique_ptr<CObject> q(ar.ReadObject(nullptr));
                        }),
              c.cause)
        << c.name;
    EXPECT_EQ(CArcNode::s_live, before) << c.name;
  }
}

TEST(Archive, EveryCutOfAnObjectGraphIsEndOfFileAndLeaksNothing) {
  CArcNode a, b, d;
  a.m_name = L"first \x3042";
  a.m_pChild = new CArcNode;
  // 300 does not fit the one-byte length, so some of the cuts fall between the parts of a longer
  // length.
  a.m_pChild->m_name = CString(L'x', 300);  // a two-level length
  b.m_pPeer = &a;
  d.m_pPeer = &d;
  d.m_pChild = new CArcNode;
  d.m_pChild->m_pPeer = &b;
  CTestMail mail;
  CObArray roots;
  roots.Add(&a);
  roots.Add(&b);
  roots.Add(&mail);
  roots.Add(&a);
  roots.Add(nullptr);
  roots.Add(&d);
  CDWordArray numbers;
  numbers.Add(1);
  numbers.Add(2);
  CStringArray names;
  names.Add(L"n");
  // Three arrays in a row make the cuts fall into objects, numbers and strings, as well as exactly
  // between two arrays.
  Bytes bytes = Store([&](CArchive& ar) {
    roots.Serialize(ar);
    numbers.Serialize(ar);
    names.Serialize(ar);
  });

  int before = CArcNode::s_live;
  // Tries each proper prefix, from the empty stream to one byte short; the full stream is left out
  // because it would load without an error.
  for (size_t cut = 0; cut < bytes.size(); ++cut) {
    Bytes part(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(cut));
    // Declared outside the callback so that the elements read before the exception are still here
    // afterwards and can be freed.
    CObArray loaded;
    CDWordArray loadedNumbers;
    CStringArray loadedNames;
    int cause = LoadCause(part, [&](CArchive& ar) {
      loaded.Serialize(ar);
      loadedNumbers.Serialize(ar);
      loadedNames.Serialize(ar);
    });
    EXPECT_EQ(cause, CArchiveException::endOfFile) << "cut at " << cut;
    // The first root is in the array twice, so the pointers are made unique before they are
    // deleted. A null among them does no harm.
    std::set<CObject*> unique(loaded.begin(), loaded.end());
    for (CObject* p : unique) delete p;
    // Stops at the first cut that leaks, since each later comparison would fail with the same
    // surplus.
    ASSERT_EQ(CArcNode::s_live, before) << "cut at " << cut;
  }
}

TEST(Archive, NestingDeeperThanTheLimitIsRefused) {
  // CObArray inside CObArray inside ...: each level is a class reference
  // and a count of 1.
  Bytes bytes = Cat({B({0xFF, 0xFF, 0, 0, 8, 0}), Ascii("CObArray"), B({1, 0})});
  // Every step adds a reference to class 1 and a count of 1, which opens one more array. The
  // innermost array has no element in the stream, so the limit must stop the load before the data
  // runs out; otherwise the cause would be endOfFile.
  for (int i = 0; i < CArchive::kMaxObjectNesting + 10; ++i) bytes = Cat({bytes, B({1, 0x80, 1, 0})});
  EXPECT_EQ(LoadCause(bytes, [](CArchive& ar) { delete ar.ReadObject(nullptr); }),
            CArchiveException::genericException);

  Bytes shallow = Cat({B({0xFF, 0xFF, 0, 0, 8, 0}), Ascii("CObArray"), B({1, 0})});
  for (int i = 0; i < 10; ++i) shallow = Cat({shallow, B({1, 0x80, 1, 0})});
  // The null tag is the innermost array's only element. Without it this stream would end too early
  // instead of loading.
  shallow = Cat({shallow, B({0, 0})});
  Load(shallow, [](CArchive& ar) {
    CObject* p = ar.ReadObject(RUNTIME_CLASS(CObArray));
    int depth = 0;
    while (p) {
      auto* arr = static_cast<CObArray*>(p);
      ASSERT_EQ(arr->GetSize(), 1);
      // Taken out before the array is deleted, because the array does not free its elements and
      // the pointer would be lost with it.
      CObject* inner = arr->GetAt(0);
      delete arr;
      p = inner;
      ++depth;
    }
    // One array from the first tag and ten from the loop; the null inside the last one ends the
    // walk.
    EXPECT_EQ(depth, 11);
  });
}

TEST(Archive, LyingCountKeepsWhatWasReallyThere) {
  // The count claims 0xFFFFFFFE numbers, but only 1, 2 and half of a third follow. The two
  // complete ones must stay in the array, and its size must not be the claimed count.
  Bytes bytes = B({0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0});
  CDWordArray numbers;
  EXPECT_EQ(LoadCause(bytes, [&](CArchive& ar) { numbers.Serialize(ar); }), CArchiveException::endOfFile);
  ASSERT_EQ(numbers.GetSize(), 2);
  EXPECT_EQ(numbers[1], 2u);

  // The same with a count of 0x7FFFFFFF and a single narrow string, which is converted as it
  // enters the wide array.
  Bytes strings = B({0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 1, 'a'});
  CStringArray names;
  EXPECT_EQ(LoadCause(strings, [&](CArchive& ar) { names.Serialize(ar); }), CArchiveException::endOfFile);
  ASSERT_EQ(names.GetSize(), 1);
  EXPECT_EQ(names[0], L"a");
}

TEST(Archive, ElementCountTheBytesLeftCannotHoldIsRefusedBeforeAnyElement) {
  // 1200 bytes after the count: more than the archive's buffer holds, so
  // the file's own length counts as well.
  struct Case {
    DWORD count;
    UINT minElementBytes;
    bool accepted;
  };
  // The limit is count times the minimum size against the 1200 bytes left: 300 * 4 just fits, and
  // 301 * 4 = 1204 does not.
  const Case cases[] = {
      {300, 4, true},  {301, 4, false}, {1200, 1, true}, {1201, 1, false},
      {0x7FFFFFFF, 1, false}, {0x7FFFFFFF, 0, true},  // no minimum: nothing to check
  };
  for (const Case& c : cases) {
    Bytes bytes = Store([&](CArchive& ar) {
      ar.WriteCount(c.count);
      // Always writes 300 DWORDs, whatever count was claimed before them.
      for (DWORD i = 0; i < 300; ++i) ar << i;
    });
    CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
    // With a 128-byte buffer most of the data is still in the file when the count is checked, so
    // looking at the buffer alone would refuse counts that are valid.
    CArchive ar(&file, CArchive::load, 128);
    if (c.accepted) {
      EXPECT_EQ(ar.ReadElementCount(c.minElementBytes), c.count) << c.count << "/" << c.minElementBytes;
    } else {
      try {
        ar.ReadElementCount(c.minElementBytes);
        ADD_FAILURE() << c.count << "/" << c.minElementBytes << " accepted";
      } catch (CArchiveException& e) {
        EXPECT_EQ(e.m_cause, CArchiveException::endOfFile);
      }
    }
    // Holds for accepted and refused counts alike: only the count's own bytes have been used.
    EXPECT_EQ(ar.GetBytesLeft(), 1200u) << "no element read";
  }
}

// ---- archive over a disk file -----------------------------------------------

TEST(Archive, LoadingCloseGivesBackTheBytesReadAhead) {
  Bytes bytes = Store([](CArchive& ar) {
    for (DWORD i = 0; i < 3000; ++i) ar << i;
  });
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  {
    CArchive ar(&file, CArchive::load);
    DWORD v = 0;
    ar >> v >> v;
    EXPECT_EQ(v, 1u);
    // The archive may have read far more than the two DWORDs taken from it. Close has to move the
    // file back to the first unused byte, here offset 8, so that the next reader continues with
    // the value 2.
    ar.Close();
  }
  EXPECT_EQ(file.GetPosition(), 8u);
  CArchive again(&file, CArchive::load);
  DWORD v = 0;
  again >> v;
  EXPECT_EQ(v, 2u);
}

TEST(Archive, LargeWritesAndReadsPassTheBufferIntact) {
  Bytes blob(100000);
  // Multiplying by an odd number runs through all 256 byte values before repeating, so shifted
  // data does not compare equal by chance.
  for (size_t i = 0; i < blob.size(); ++i) blob[i] = static_cast<BYTE>(i * 7);
  Bytes bytes = Store([&](CArchive& ar) {
    // A single byte before and after the block makes it start while the buffer is in use, and
    // shows whether the order survives around a write larger than the buffer.
    ar << static_cast<BYTE>(1);
    ar.Write(blob.data(), static_cast<UINT>(blob.size()));
    ar << static_cast<BYTE>(2);
  });
  ASSERT_EQ(bytes.size(), blob.size() + 2);
  Load(bytes, [&](CArchive& ar) {
    BYTE first = 0;
    BYTE last = 0;
    Bytes back(blob.size());
    ar >> first;
    EXPECT_EQ(ar.Read(back.data(), static_cast<UINT>(back.size())), back.size());
    ar >> last;
    EXPECT_EQ(first, 1);
    EXPECT_EQ(back, blob);
    EXPECT_EQ(last, 2);
    BYTE extra[4];
    // At the end of the data Read reports a count of 0 instead of throwing, unlike the read of an
    // object from an empty stream.
    EXPECT_EQ(ar.Read(extra, 4), 0u);
  });
}

// The buffer starts at what the file has left (or small, for a store) and
// doubles up to the archive's size: every byte must pass each step, also
// from a stream that cannot tell its length and hands out a few bytes per
// read, and from a file read from the middle.
TEST(Archive, GrowingBufferKeepsEveryByteAcrossItsSteps) {
  // A stream without a length, read at most 100 bytes at a time.
  class CTrickleFile final : public CMemFile {
   public:
    using CMemFile::CMemFile;
    // Gives fewer bytes than were asked for, so the archive must keep reading until a request is
    // filled and must not take a short read for the end.
    UINT Read(void* lpBuf, UINT nCount) override { return CMemFile::Read(lpBuf, std::min(nCount, 100u)); }
    // Throws, so an archive over this file has to manage without knowing how much is left.
    ULONGLONG GetLength() const override { AfxThrowNotSupportedException(); }
  };
  struct Case {
    const char* name;
    int bufSize;
    std::vector<size_t> chunks;  // written, then read, in these sizes
    bool trickle;
    size_t skip;  // bytes read from the file before the archive starts
  };
  // Chunk sizes lie around powers of two, where a doubling buffer changes size. In the case with
  // limit 1000, doubling does not land on the limit: 999 + 1 fills it exactly, and 1001 is larger
  // than the whole buffer.
  const Case cases[] = {
      {"tiny file", 4096, {1, 2, 3}, false, 0},
      {"each doubling step", 4096, {100, 28, 1, 127, 4, 255, 256, 257, 511, 1000, 2048, 4095, 3, 4096, 5000, 7}, false, 0},
      {"odd limit", 1000, {999, 1, 2, 998, 1001, 5}, false, 0},
      {"stream without a length", 4096, {1, 130, 4, 2, 500, 3000, 4097, 8}, true, 0},
      {"from the middle", 4096, {10, 200, 3000, 50}, false, 777},
  };
  for (const Case& c : cases) {
    // Filler in front of the archive's data; if loading began at the start of the file, these
    // bytes would turn up in the result.
    Bytes head(c.skip, 0xAA);
    Bytes expected;
    CMemFile out;
    out.Write(head.data(), static_cast<UINT>(head.size()));
    {
      CArchive ar(&out, CArchive::store, c.bufSize);
      for (size_t n : c.chunks) {
        Bytes chunk(n);
        // The pattern depends on the bytes written so far, so chunks that start at different
        // offsets usually differ. expected grows only after this loop, which keeps the base fixed
        // within a chunk.
        for (size_t i = 0; i < n; ++i) chunk[i] = static_cast<BYTE>(expected.size() + i * 13);
        expected.insert(expected.end(), chunk.begin(), chunk.end());
        if (n == 1) {
          ar << chunk[0];
        } else if (n == 4) {
          // Puts the first byte lowest, so the DWORD reaches the stream in the same byte order as
          // the chunk. Sizes 1 and 4 thus go through the operators and the rest through Write,
          // mixing both paths in one buffer.
          ar << (DWORD{chunk[0]} | DWORD{chunk[1]} << 8 | DWORD{chunk[2]} << 16 | DWORD{chunk[3]} << 24);
        } else {
          ar.Write(chunk.data(), static_cast<UINT>(n));
        }
      }
      ar.Close();
    }
    const Bytes all = out.Data();
    ASSERT_EQ(all.size(), c.skip + expected.size()) << c.name;
    EXPECT_EQ(Bytes(all.begin() + static_cast<long>(c.skip), all.end()), expected) << c.name;

    std::unique_ptr<CMemFile> in = c.trickle ? std::make_unique<CTrickleFile>(all.data(), static_cast<UINT>(all.size()))
                                             : std::make_unique<CMemFile>(all.data(), static_cast<UINT>(all.size()));
    // Loading starts at the file's current position, so the amount left is the length less the
    // skipped 777 bytes and not the whole length.
    in->Seek(static_cast<LONGLONG>(c.skip), CFile::begin);
    CArchive ar(in.get(), CArchive::load, c.bufSize);
    Bytes back;
    for (size_t n : c.chunks) {
      Bytes chunk(n);
      if (n == 1) {
        ar >> chunk[0];
      } else if (n == 4) {
        DWORD v = 0;
        ar >> v;
        // Undoes the packing from the store side: byte i sits at bit 8 * i.
        for (int i = 0; i < 4; ++i) chunk[i] = static_cast<BYTE>(v >> (8 * i));
      } else {
        ASSERT_EQ(ar.Read(chunk.data(), static_cast<UINT>(n)), n) << c.name;
      }
      back.insert(back.end(), chunk.begin(), chunk.end());
    }
    EXPECT_EQ(back, expected) << c.name;
    EXPECT_TRUE(ar.IsBufferEmpty()) << c.name;
  }
}
