#include "mailbase/mail_lines.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/archive.h"
#include "platform/collections.h"
#include "platform/exceptions.h"
#include "platform/mem_file.h"

namespace {

std::vector<BYTE> StoreBytes(CObject& lines) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  lines.Serialize(ar);
  ar.Close();
  return file.Data();
}

std::vector<BYTE> StoreBytes(CMailLines& lines) {
  CMemFile file;
  CArchive ar(&file, CArchive::store);
  lines.Serialize(ar);
  ar.Close();
  return file.Data();
}

// Texts whose every unit must come back as it went in: ASCII, the UTF-8
// lengths two and three, a surrogate pair, lone surrogates of both halves,
// a code point held whole in one unit, NUL inside a line, the empty line;
// long lines whose other characters fall before, inside and after runs of
// eight ASCII bytes.
const std::wstring kTexts[] = {
    L"plain ascii line",
    L"caf\u00E9 \u00FC",
    L"\u65E5\u672C\u8A9E\u306E\u4EF6\u540D \uFFFD",
    std::wstring{L'a', static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00), L'b'},
    std::wstring{static_cast<wchar_t>(0xDC00), L'x', static_cast<wchar_t>(0xD800)},
    std::wstring{static_cast<wchar_t>(0x1F600), static_cast<wchar_t>(0x10FFFF), static_cast<wchar_t>(0x7FFFFFFF)},
    std::wstring{L'n', L'\0', L'u'},
    L"",
    L"0123456\u00E9abcdefgh01234567\u65E5ABCDEFGHIJKLMNOPQRSTUVWXYZ\u00FC",
    L"\u3042" L"01234567" L"\u3044\u3046" L"abcdefghijklmnopq" L"\uFFFD" L"xy",
    // Sequences of every length across eight-byte words.
    L"mixed \u00E9\u65E5\u672C and more \u20AC text across words \u00FC\u00FC\u00FC" +
        std::wstring{static_cast<wchar_t>(0x1F600), L'.', static_cast<wchar_t>(0xDBFF)} + L" end",
};

TEST(MailLinesTest, EveryUnitSurvivesTheRoundTrip) {
  CMailLines lines;
  for (const std::wstring& text : kTexts) lines.Add(text);
  ASSERT_EQ(lines.GetSize(), static_cast<INT_PTR>(std::size(kTexts)));
  long long total = 0;
  for (INT_PTR i = 0; i < lines.GetSize(); ++i) {
    const std::wstring& text = kTexts[i];
    EXPECT_EQ(lines.GetAt(i).str(), text) << i;
    EXPECT_EQ(lines.GetLength(i), static_cast<int>(text.size())) << i;
    std::wstring appended = L">";
    lines.AppendTo(i, appended);
    EXPECT_EQ(appended, L">" + text) << i;
    total += static_cast<long long>(text.size());
  }
  EXPECT_EQ(lines.GetTotalLength(), total);
  // Text below U+D800 is held as UTF-8.
  EXPECT_EQ(lines.GetUtf8(1), "caf\xC3\xA9 \xC3\xBC");
  INT_PTR i = 0;
  for (const CString& line : lines) EXPECT_EQ(line.str(), kTexts[i++]);
  EXPECT_EQ(i, lines.GetSize());
}

TEST(MailLinesTest, AsciiBytesAreStoredAsTheyCame) {
  CMailLines lines;
  lines.AddAscii("QUJDREVGRw==");
  // A byte past 0x7F takes the narrow text's conversion, as a CString of
  // the bytes would.
  const std::string eightBit = "\x93\xFA\x96\x7B";
  lines.AddAscii(eightBit);
  EXPECT_EQ(lines.GetUtf8(0), "QUJDREVGRw==");
  EXPECT_EQ(lines.GetAt(1), CString(CStringA(eightBit)));
  EXPECT_TRUE(lines.StartsWith(0, "QUJD"));
  EXPECT_FALSE(lines.StartsWith(0, "QUJDREVGRw==="));
}

TEST(MailLinesTest, ChangesInPlace) {
  CMailLines lines;
  for (const wchar_t* text : {L"one", L"two", L"three"}) lines.Add(text);
  lines.SetAt(1, L"\u4E8C");
  lines.RemoveAt(2);
  lines.Add(L"four");
  lines.RemoveAt(0);
  ASSERT_EQ(lines.GetSize(), 2);
  EXPECT_EQ(lines[0], L"\u4E8C");
  EXPECT_EQ(lines[1], L"four");
  CMailLines copy;
  copy.Copy(lines);
  lines.RemoveAll();
  EXPECT_TRUE(lines.IsEmpty());
  ASSERT_EQ(copy.GetSize(), 2);
  EXPECT_EQ(copy[1], L"four");
  EXPECT_THROW(copy.GetAt(2), CInvalidArgException);
  EXPECT_THROW(copy.GetAt(-1), CInvalidArgException);
}

TEST(MailLinesTest, StoresTheBytesOfAStringArray) {
  CMailLines lines;
  CStringArray array;
  for (const std::wstring& text : kTexts) {
    // A whole code point past U+FFFF is written as its pair by either.
    lines.Add(text);
    array.Add(CString(text));
  }
  const std::vector<BYTE> bytes = StoreBytes(array);
  EXPECT_EQ(StoreBytes(lines), bytes);

  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  CMailLines loaded;
  loaded.Add(L"replaced by the load");
  loaded.Serialize(ar);
  CMemFile again(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive arAgain(&again, CArchive::load);
  CStringArray loadedArray;
  loadedArray.Serialize(arAgain);
  ASSERT_EQ(loaded.GetSize(), loadedArray.GetSize());
  for (INT_PTR i = 0; i < loaded.GetSize(); ++i) {
    EXPECT_EQ(loaded[i], loadedArray[i]) << i;
    EXPECT_EQ(loaded.GetLength(i), loadedArray[i].GetLength()) << i;
  }
}

TEST(MailLinesTest, DamagedCountReadsWhatIsThere) {
  CStringArray array;
  array.Add(L"only");
  std::vector<BYTE> bytes = StoreBytes(array);
  bytes[0] = 9;  // nine lines declared, one stored
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  CMailLines loaded;
  EXPECT_THROW(loaded.Serialize(ar), CArchiveException);
  ASSERT_EQ(loaded.GetSize(), 1);
  EXPECT_EQ(loaded[0], L"only");
}

TEST(MailLinesTest, ALineCutShortLeavesNoPartOfItBehind) {
  CStringArray array;
  array.Add(L"only");
  array.Add(L"\u65E5\u672C\u8A9E\u306E\u884C");
  std::vector<BYTE> bytes = StoreBytes(array);
  bytes.resize(bytes.size() - 3);  // the second line ends inside a unit
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  CMailLines loaded;
  EXPECT_THROW(loaded.Serialize(ar), CArchiveException);
  ASSERT_EQ(loaded.GetSize(), 1);
  loaded.Add(L"next");
  EXPECT_EQ(loaded[0], L"only");
  EXPECT_EQ(loaded[1], L"next");
  EXPECT_EQ(loaded.GetLength(1), 4);
}

TEST(MailLinesTest, ANarrowStoredLineReadsAsTheAnsiText) {
  const std::string eightBit = "\x93\xFA\x96\x7B text";
  CMemFile out;
  {
    CArchive ar(&out, CArchive::store);
    ar.WriteCount(1);
    ar << CStringA(eightBit);
    ar.Close();
  }
  const std::vector<BYTE> bytes = out.Data();
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  CMailLines loaded;
  loaded.Serialize(ar);
  ASSERT_EQ(loaded.GetSize(), 1);
  const CString expected{CStringA(eightBit)};
  EXPECT_EQ(loaded[0], expected);
  EXPECT_EQ(loaded.GetLength(0), expected.GetLength());
}

}  // namespace

namespace {

std::string NumberedLine(int i) {
  std::string line = "line " + std::to_string(i) + " ";
  line.resize(76, static_cast<char>('A' + i % 26));
  return line;
}

void ExpectNumberedLines(const CMailLines& lines, int count) {
  ASSERT_EQ(lines.GetSize(), count);
  for (int i = 0; i < count; ++i) {
    if (lines.GetUtf8(i) != NumberedLine(i)) {
      ADD_FAILURE() << "line " << i;
      return;
    }
  }
}

}  // namespace

// A large block lives in pages of its own: its lines stay intact while it
// grows past that size, is copied, moved, trimmed and falls back below it.
TEST(MailLinesTest, LargeBlocksKeepTheirLinesThroughEveryChange) {
  constexpr int kLines = 40000;  // about 3 MB
  CMailLines lines;
  for (int i = 0; i < kLines; ++i) lines.AddAscii(NumberedLine(i));
  ExpectNumberedLines(lines, kLines);
  lines.FreeExtra();
  EXPECT_FALSE(lines.IsSettled());  // its block stays as it is
  ExpectNumberedLines(lines, kLines);
  CMailLines copy(lines);
  CMailLines moved(std::move(lines));
  ExpectNumberedLines(copy, kLines);
  ExpectNumberedLines(moved, kLines);
  // Down to a block the heap holds, and up again.
  for (int i = kLines - 1; i >= 100; --i) moved.RemoveAt(i);
  moved.FreeExtra();
  EXPECT_TRUE(moved.IsSettled());
  ExpectNumberedLines(moved, 100);
  for (int i = 100; i < kLines; ++i) moved.AddAscii(NumberedLine(i));
  ExpectNumberedLines(moved, kLines);
  copy = moved;
  moved.RemoveAll();
  EXPECT_TRUE(moved.IsEmpty());
  ExpectNumberedLines(copy, kLines);
  EXPECT_EQ(copy.GetTotalLength(), 76LL * kLines);
}

// Pages a large block gave back serve the next ones, smaller and larger,
// with nothing of the old lines showing through.
TEST(MailLinesTest, PagesGivenBackServeTheNextBlocks) {
  for (const int lines : {20000, 8000, 60000, 8000, 120000}) {
    auto first = std::make_unique<CMailLines>();
    CMailLines second;
    for (int i = 0; i < lines; ++i) {
      first->AddAscii(NumberedLine(i));
      second.AddAscii(NumberedLine(i));
    }
    ExpectNumberedLines(*first, lines);
    first.reset();
    CMailLines third;
    for (int i = 0; i < lines / 2; ++i) third.AddAscii(NumberedLine(i));
    third.FreeExtra();
    ExpectNumberedLines(third, lines / 2);
    ExpectNumberedLines(second, lines);
  }
}

// A large block trimmed to its lines gives its slack to the next blocks on
// the thread: it holds no more than its lines' pages, and the blocks that
// take the slack's pages leave its lines as they were.
TEST(MailLinesTest, TrimmedSlackServesTheNextBlocks) {
  constexpr int kLines = 40000;  // about 3 MB
  CMailLines lines;
  lines.Reserve(kLines, size_t{8} << 20);
  for (int i = 0; i < kLines; ++i) lines.AddAscii(NumberedLine(i));
  lines.FreeExtra();
  const size_t stored = lines.GetStoredBytes();
  EXPECT_LE(lines.GetHeldBytes(), stored + 4096 + (kLines + kLines / 4) * 8);
  std::vector<std::unique_ptr<CMailLines>> next;
  for (int k = 0; k < 3; ++k) {
    next.push_back(std::make_unique<CMailLines>());
    next.back()->Reserve(kLines, size_t{4} << 20);
    for (int i = 0; i < kLines; ++i) next.back()->AddAscii(std::string(76, static_cast<char>('a' + k)));
  }
  ExpectNumberedLines(lines, kLines);
  EXPECT_EQ(next.back()->GetUtf8(kLines - 1), std::string(76, 'c'));
}

TEST(MailLinesTest, AsciiTestsSeeEveryByte) {
  // A high byte (or, for the plain test, NUL and ESC) at every place of
  // lines around the lengths read a word at a time.
  for (size_t length = 1; length <= 19; ++length) {
    for (size_t at = 0; at < length; ++at) {
      std::string line(length, 'a');
      EXPECT_TRUE(IsAsciiText(line));
      EXPECT_TRUE(IsPlainAsciiText(line));
      line[at] = '\x80';
      EXPECT_FALSE(IsAsciiText(line)) << length << " " << at;
      EXPECT_FALSE(IsPlainAsciiText(line)) << length << " " << at;
      EXPECT_EQ(PlainAsciiPrefix(line), at) << length;
      for (char c : {'\0', '\x1B', '\x9B'}) {
        line[at] = c;
        EXPECT_EQ(IsAsciiText(line), c != '\x9B');
        EXPECT_FALSE(IsPlainAsciiText(line)) << length << " " << at;
        EXPECT_EQ(PlainAsciiPrefix(line), at) << length;
      }
      // Neighbours of the bytes looked for, which a word-wide test could
      // mistake for them.
      for (char c : {'\x01', '\x1A', '\x1C', '\x3B', '\x7F'}) {
        line[at] = c;
        EXPECT_TRUE(IsPlainAsciiText(line)) << length << " " << at << " " << int{c};
      }
    }
  }
  EXPECT_TRUE(IsAsciiText(""));
  EXPECT_TRUE(IsPlainAsciiText(""));
}

// A line's length in units is counted from its bytes: a character of every
// stored length at every place of lines around the lengths read a word (and
// four words) at a time.
TEST(MailLinesTest, LengthsCountEveryCharacterWherever) {
  const std::wstring characters[] = {L"\u00E9", L"\u65E5", std::wstring{static_cast<wchar_t>(0xD800)},
                                     std::wstring{static_cast<wchar_t>(0x1F600)}};
  for (const std::wstring& character : characters) {
    CMailLines lines;
    long long total = 0;
    for (size_t length = 0; length <= 70; ++length) {
      for (size_t at = 0; at <= length; ++at) {
        std::wstring text(length, L'a');
        text.insert(at, character);
        text += L"\u00FC";
        lines.Add(text);
        total += static_cast<long long>(text.size());
        ASSERT_EQ(lines.GetLength(lines.GetUpperBound()), static_cast<int>(text.size())) << length << " " << at;
      }
    }
    EXPECT_EQ(lines.GetTotalLength(), total);
    // Over a range, and where a replaced line leaves the lines out of
    // order in the block.
    const INT_PTR middle = lines.GetSize() / 2;
    long long firstHalf = 0;
    for (INT_PTR i = 0; i < middle; ++i) firstHalf += lines.GetLength(i);
    EXPECT_EQ(lines.GetTotalLength(0, middle), firstHalf);
    EXPECT_EQ(lines.GetTotalLength(middle, lines.GetSize()), total - firstHalf);
    EXPECT_EQ(lines.GetTotalLength(middle, middle), 0);
    const int replaced = lines.GetLength(middle - 1);
    lines.SetAt(middle - 1, L"\u65E5\u672C");  // two units, stored at the block's end
    EXPECT_EQ(lines.GetTotalLength(0, middle), firstHalf - replaced + 2);
    EXPECT_EQ(lines.GetTotalLength(), total - replaced + 2);
  }
}

namespace {

// Lines kept as places in a source, mixed with lines of the block, against
// the same lines all stored in the block. A source line of ASCII is added
// as known to be ASCII (as the parser adds it) unless told otherwise; the
// block's copy is counted from its bytes.
struct SharedLines {
  std::shared_ptr<std::string> source = std::make_shared<std::string>();
  CMailLines shared;
  CMailLines copied;
  void FromSource(std::string_view bytes, bool sayAscii = true) {
    const size_t at = source->size();
    source->append(bytes);
    source->push_back('\n');
    shared.AddSourceLine(at, bytes.size(), sayAscii && IsAsciiText(bytes));
    copied.AddStoredForm(bytes);
  }
  void Own(const wchar_t* text) {
    shared.Add(text);
    copied.Add(text);
  }
};

void ExpectSameLines(const CMailLines& a, const CMailLines& b, const char* when) {
  ASSERT_EQ(a.GetSize(), b.GetSize()) << when;
  for (INT_PTR i = 0; i < a.GetSize(); ++i) {
    EXPECT_EQ(a.GetUtf8(i), b.GetUtf8(i)) << when << " line " << i;
    EXPECT_EQ(a[i], b[i]) << when << " line " << i;
    EXPECT_EQ(a.GetLength(i), b.GetLength(i)) << when << " line " << i;
  }
  for (INT_PTR first = 0; first <= a.GetSize(); ++first) {
    EXPECT_EQ(a.GetTotalLength(first, a.GetSize()), b.GetTotalLength(first, b.GetSize())) << when << " from " << first;
    // Every range, where there are few lines.
    for (INT_PTR end = first; a.GetSize() <= 40 && end <= a.GetSize(); ++end) {
      EXPECT_EQ(a.GetTotalLength(first, end), b.GetTotalLength(first, end)) << when << " " << first << "-" << end;
    }
  }
}

}  // namespace

TEST(MailLinesTest, LinesInASourceReadAndChangeAsLinesOfTheirOwn) {
  SharedLines s;
  s.shared.AttachSource(s.source);
  // An empty line before the block holds any byte still points somewhere
  // (its readers copy it with memcpy).
  s.Own(L"");
  EXPECT_NE(s.shared.GetUtf8(0).data(), nullptr);
  s.shared.RemoveAll();
  s.copied.RemoveAll();
  s.shared.AttachSource(s.source);
  s.FromSource("Received: by mx");
  s.FromSource("caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC");
  s.Own(L"own \u00FC");
  s.FromSource("");
  s.FromSource("tail line");
  // Source bytes that are no line between two lines: ASCII, then UTF-8.
  s.source->append("ab");
  s.FromSource("after a gap");
  s.source->append("\xC3\xA9");
  s.FromSource("after a gap of UTF-8");
  s.Own(L"last own");
  // ASCII lines known as such and not, one byte apart and a gap apart, and
  // a block line of checked ASCII between UTF-8 ones.
  s.FromSource("x");
  s.FromSource("");
  s.FromSource("y", false);
  s.source->append("\xC3\xA9");
  s.FromSource("z");
  s.FromSource("\xE6\x97\xA5 after");
  s.shared.AddCheckedAscii("checked");
  s.copied.AddStoredForm("checked");
  s.Own(L"\u65E5");
  EXPECT_TRUE(s.shared.IsSourceLine(0));
  EXPECT_FALSE(s.shared.IsSourceLine(2));
  ExpectSameLines(s.shared, s.copied, "added");
  EXPECT_EQ(StoreBytes(s.shared), StoreBytes(s.copied));

  // The source grows on (it moves in memory): the places still hold.
  for (int i = 0; i < 1000; ++i) s.FromSource("more of the same line " + std::to_string(i));
  ExpectSameLines(s.shared, s.copied, "grown");

  // A copy shares the source; changes leave the other alone.
  CMailLines copy = s.shared;
  EXPECT_EQ(copy.GetSource(), s.shared.GetSource());
  copy.SetAt(0, L"changed");
  copy.RemoveAt(1);
  CMailLines expected = s.copied;
  expected.SetAt(0, L"changed");
  expected.RemoveAt(1);
  ExpectSameLines(copy, expected, "changed copy");
  ExpectSameLines(s.shared, s.copied, "original");
  // Removing a last line kept in the source leaves the block's last line.
  copy.RemoveAt(copy.GetUpperBound());
  copy.RemoveAt(copy.GetUpperBound());
  expected.RemoveAt(expected.GetUpperBound());
  expected.RemoveAt(expected.GetUpperBound());
  copy.AddStoredForm("after");
  expected.AddStoredForm("after");
  ExpectSameLines(copy, expected, "removed at the end");

  // Lines of the same source are added from one to the other as places.
  CMailLines picked;
  picked.AttachSource(s.source);
  picked.AddFrom(s.shared, 1);
  picked.AddFrom(s.shared, 2);
  EXPECT_TRUE(picked.IsSourceLine(0));
  EXPECT_FALSE(picked.IsSourceLine(1));
  EXPECT_EQ(picked.GetUtf8(0), s.copied.GetUtf8(1));

  // Let go, the source's lines move into the block unchanged.
  s.shared.AttachSource(nullptr);
  EXPECT_EQ(s.shared.GetSource(), nullptr);
  EXPECT_FALSE(s.shared.IsSourceLine(0));
  ExpectSameLines(s.shared, s.copied, "detached");
  EXPECT_THROW(s.shared.AddSourceLine(0, 1), CInvalidArgException);
  CMailLines other;
  other.AttachSource(s.source);
  EXPECT_THROW(other.AddSourceLine(s.source->size() - 2, 3), CInvalidArgException);
}

TEST(MailLinesTest, ASourceMostlyUnusedIsLetGo) {
  struct Case {
    size_t used;    // bytes of the source's lines the lines keep
    size_t unused;  // bytes of it no line keeps
    bool kept;
  };
  const Case cases[] = {{6000, 2000, true}, {5100, 4900, true}, {4900, 5100, false}, {0, 100, false}};
  for (const Case& c : cases) {
    SharedLines s;
    s.shared.AttachSource(s.source);
    s.source->append(c.unused, 'h');
    // Lines of 99 bytes and their LF.
    for (size_t n = 0; n + 100 <= c.used; n += 100) s.FromSource(std::string(99, 'b'));
    s.Own(L"decoded line");
    s.shared.SettleSource();
    EXPECT_EQ(s.shared.GetSource() != nullptr, c.kept) << c.used << " of " << c.used + c.unused;
    ExpectSameLines(s.shared, s.copied, "settled");
  }
}

// Settled lines (one allocation, the source kept in it) read, store, copy
// and change as the growing lines they came from; every change made to
// them, settled again after each, gives the lines it gives growing ones.
TEST(MailLinesTest, SettledLinesReadAndChangeAsGrowingOnes) {
  static_assert(sizeof(CMailLines) == sizeof(void*));
  SharedLines s;
  s.shared.AttachSource(s.source);
  s.FromSource("Received: by mx");
  s.FromSource("caf\xC3\xA9 \xE6\x97\xA5");
  for (const std::wstring& text : kTexts) {
    s.shared.Add(text);
    s.copied.Add(text);
  }
  s.FromSource("");
  s.FromSource("tail line");
  s.shared.FreeExtra();
  ASSERT_TRUE(s.shared.IsSettled());
  EXPECT_EQ(s.shared.GetSource(), s.source);
  ExpectSameLines(s.shared, s.copied, "settled");
  EXPECT_EQ(StoreBytes(s.shared), StoreBytes(s.copied));
  EXPECT_EQ(s.shared.GetStoredBytes(), s.copied.GetStoredBytes() - 33);  // the source lines' bytes
  EXPECT_LE(s.shared.GetHeldBytes(),
            s.source->capacity() + s.shared.GetStoredBytes() + s.shared.GetSize() * 8 + 2 * sizeof(void*) + 8);

  // A copy shares the source and leaves the original alone as it changes.
  CMailLines copy = s.shared;
  EXPECT_TRUE(copy.IsSettled());
  EXPECT_EQ(copy.GetSource(), s.source);
  copy.SetAt(1, L"changed");
  ExpectSameLines(s.shared, s.copied, "original of a changed copy");

  // sharing: the lines are the ones keeping places in the source.
  using Change = void (*)(CMailLines& lines, bool sharing);
  const std::pair<const char*, Change> changes[] = {
      {"add", [](CMailLines& l, bool) { l.Add(L"added \u00FC"); }},
      {"add ascii", [](CMailLines& l, bool) { l.AddCheckedAscii("ascii"); }},
      {"add a source line",
       [](CMailLines& l, bool sharing) { sharing ? l.AddSourceLine(0, 8, true) : l.AddStoredForm("Received"); }},
      {"set", [](CMailLines& l, bool) { l.SetAt(0, L"\u65E5 set"); }},
      {"remove the last", [](CMailLines& l, bool) { l.RemoveAt(l.GetUpperBound()); }},
      {"remove the second", [](CMailLines& l, bool) { l.RemoveAt(1); }},
      {"add from itself", [](CMailLines& l, bool) { l.AddFrom(l, 2); }},
  };
  for (const auto& [what, change] : changes) {
    change(s.shared, true);
    change(s.copied, false);
    ExpectSameLines(s.shared, s.copied, what);
    s.shared.FreeExtra();
    EXPECT_TRUE(s.shared.IsSettled()) << what;
    ExpectSameLines(s.shared, s.copied, what);
  }
  EXPECT_EQ(StoreBytes(s.shared), StoreBytes(s.copied));

  // Loaded lines are settled, and hold their table and bytes only.
  const std::vector<BYTE> bytes = StoreBytes(s.copied);
  CMemFile file(bytes.data(), static_cast<UINT>(bytes.size()));
  CArchive ar(&file, CArchive::load);
  CMailLines loaded;
  loaded.Serialize(ar);
  EXPECT_TRUE(loaded.IsSettled());
  // (A whole code point past U+FFFF comes back as its pair.)
  EXPECT_EQ(loaded.GetSize(), s.copied.GetSize());
  EXPECT_EQ(StoreBytes(loaded), bytes);
  EXPECT_LE(loaded.GetHeldBytes(), loaded.GetStoredBytes() + loaded.GetSize() * 8 + 8);

  // A source the settled lines now use less than half of is let go.
  s.source->append(4096, 'h');
  s.shared.SettleSource();
  EXPECT_TRUE(s.shared.IsSettled());
  EXPECT_EQ(s.shared.GetSource(), nullptr);
  ExpectSameLines(s.shared, s.copied, "source let go");
  s.shared.RemoveAll();
  EXPECT_TRUE(s.shared.IsEmpty());
  EXPECT_EQ(s.shared.GetHeldBytes(), 0u);
}
