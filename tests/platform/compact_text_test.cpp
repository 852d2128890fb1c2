/*
 * Holds a compact string type to the behaviour of the wide text it stands for, with CString and
 * std::wstring as the references. Several tests walk one shared list of texts, build a
 * CCompactText from each and set its result beside the one CString gives for the same input, so
 * those expectations are computed. The stored UTF-8 bytes are spelled out by hand instead. The
 * archive test sends both types through CMemFile and CArchive, compares the bytes and then loads
 * them back.
 */
#include "platform/compact_text.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/exceptions.h"
#include "platform/mem_file.h"

namespace {

// Texts on both sides of the in-word limit (seven bytes) and every unit
// form: ASCII, two- and three-byte units, a lone surrogate, a pair, a
// whole code point that slipped into a wide string, a NUL inside.
const std::vector<std::wstring>& Texts() {
  // Built on the first call, then shared. The limit counts stored bytes, not units: two kanji take
  // six bytes and three take nine, so they fall on either side of seven. The text with a NUL needs
  // its length, as a bare literal would end there.
  static const std::vector<std::wstring> texts = {
      L"",
      L"a",
      L"text",
      L"1234567",
      L"12345678",
      L"日本",
      L"日本語",
      L"é",
      std::wstring(1, static_cast<wchar_t>(0xD800)),
      L"x" + std::wstring(1, static_cast<wchar_t>(0xDFFF)) + L"y",
      std::wstring{static_cast<wchar_t>(0xD83D), static_cast<wchar_t>(0xDE00)},
      std::wstring(1, static_cast<wchar_t>(0x1F600)),
      std::wstring(L"a\0b", 3),
      L"Sender 12 <sender12@example.com> お知らせ: the weekly report",
      std::wstring(100000, L'長'),
  };
  return texts;
}

TEST(CompactTextTest, EveryTextComesBackUnitForUnit) {
  for (const std::wstring& text : Texts()) {
    const CCompactText compact{std::wstring_view(text)};
    EXPECT_EQ(compact.ToString().str(), text) << text.size();
    EXPECT_EQ(compact.GetLength(), static_cast<int>(text.size()));
    EXPECT_EQ(compact.IsEmpty(), text.empty());
    EXPECT_TRUE(compact == CString(text));
    EXPECT_FALSE(compact != CString(text));

    // Copies, moves and stored-form copies of it, including from its own
    // bytes, hold the same text.
    CCompactText copy = compact;
    EXPECT_TRUE(copy == compact);
    CCompactText moved = std::move(copy);
    EXPECT_TRUE(moved == compact);
    // A moved-from text has to be empty, not merely valid.
    EXPECT_TRUE(copy.IsEmpty());
    moved.AssignStoredForm(moved.GetUtf8(), static_cast<size_t>(moved.GetLength()));
    EXPECT_EQ(moved.ToString().str(), text);
    const CCompactText& same = moved;
    // Self-assignment through a second name: an assignment that released the old buffer before
    // copying would lose the text.
    moved = same;
    EXPECT_EQ(moved.ToString().str(), text);

    // The leading character shows that AppendTo adds to what is there.
    std::wstring appended = L"<";
    compact.AppendTo(appended);
    EXPECT_EQ(appended, L"<" + text);
  }
}

TEST(CompactTextTest, StoredBytesAreUtf8OfEachUnit) {
  // A lone surrogate is encoded like any other three-byte unit: 0xD800 splits into 1101, 100000
  // and 000000, which gives ED A0 80, although strict UTF-8 forbids it.
  const struct {
    std::wstring text;
    std::string bytes;
  } rows[] = {
      {L"text", "text"},
      {L"日本", "\xE6\x97\xA5\xE6\x9C\xAC"},
      {std::wstring(1, static_cast<wchar_t>(0xD800)), "\xED\xA0\x80"},
      {std::wstring(1, static_cast<wchar_t>(0x1F600)), "\xF0\x9F\x98\x80"},
  };
  for (const auto& row : rows) {
    const CCompactText compact{std::wstring_view(row.text)};
    EXPECT_EQ(compact.GetUtf8(), row.bytes);
    CCompactText fromBytes;
    // The second argument counts wide units, not bytes: 2 for the six bytes of the two kanji.
    fromBytes.AssignStoredForm(row.bytes, row.text.size());
    EXPECT_EQ(fromBytes.ToString().str(), row.text);
  }
}

TEST(CompactTextTest, ComparesAsTheWideTextDoes) {
  // The multiplication and division signs lie 0x20 apart, as À and à do, but are no case pair, so
  // folding by offset alone would wrongly make them equal.
  const std::pair<const wchar_t*, const wchar_t*> pairs[] = {
      {L"text", L"text"}, {L"text", L"TEXT"},     {L"Text", L"texts"}, {L"multipart", L"text"},
      {L"", L"a"},        {L"ａｂ", L"ＡＢ"},      {L"À", L"à"},        {L"×", L"÷"},
      {L"日本", L"日本語"}, {L"abc", L"abd"},      {L"b", L"a"},        {L"plain", L""},
  };
  for (const auto& [a, b] : pairs) {
    const CCompactText compact(a);
    EXPECT_EQ(compact.Compare(b), CString(a).Compare(b)) << a << " " << b;
    EXPECT_EQ(compact.CompareNoCase(b), CString(a).CompareNoCase(b)) << a << " " << b;
    EXPECT_EQ(compact == b, CString(a) == b) << a << " " << b;
  }
}

TEST(CompactTextTest, AppendsAndFormats) {
  CCompactText text(L"Re:");
  text += L" ";
  text += CString(L"お知らせ");
  text += L'!';
  EXPECT_TRUE(text == L"Re: お知らせ!");
  // Units are counted, 3 + 1 + 4 + 1, while the stored bytes number 17.
  EXPECT_EQ(text.GetLength(), 9);
  text.Format(L"%s <%d>", L"日本", 12345);
  EXPECT_TRUE(text == L"日本 <12345>");
  text.Empty();
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(text.GetUtf8().size(), 0u);
}

TEST(CompactTextTest, PrintsAsTheCStringOfTheSameText) {
  for (const std::wstring& text : Texts()) {
    const CCompactText compact{std::wstring_view(text)};
    const CString wide(text);
    EXPECT_EQ(FormatW(L"[%s]", compact), FormatW(L"[%s]", wide));
    EXPECT_EQ(FormatA("[%s]", compact), FormatA("[%s]", wide));
    CString formatted;
    formatted.Format(L"%s|%s", compact, wide);
    // GetString is read up to the first NUL, so for the text with a NUL inside the expected result
    // is a|a.
    EXPECT_EQ(formatted, CString(wide.GetString()) + L"|" + wide.GetString());
  }
}

TEST(CompactTextTest, ArchiveBytesAreThoseOfTheCString) {
  for (const std::wstring& text : Texts()) {
    auto store = [&](auto value) {
      CMemFile file;
      CArchive ar(&file, CArchive::store);
      ar << value;
      // Close comes before Data because an archive may still hold buffered bytes.
      ar.Close();
      return file.Data();
    };
    const std::vector<BYTE> asCString = store(CString(text));
    const std::vector<BYTE> asCompact = store(CCompactText{std::wstring_view(text)});
    EXPECT_EQ(asCompact, asCString);

    // Read back as a CString reads it (a whole code point comes back as
    // its surrogate pair).
    CMemFile in(asCString.data(), static_cast<UINT>(asCString.size()));
    CArchive ar(&in, CArchive::load);
    CCompactText loaded(L"old text to replace");
    ar >> loaded;
    CMemFile again(asCString.data(), static_cast<UINT>(asCString.size()));
    CArchive ar2(&again, CArchive::load);
    CString wide;
    ar2 >> wide;
    EXPECT_EQ(loaded.ToString(), wide);

    // A string cut short is an error that leaves the text as it was.
    if (asCString.size() > 2) {
      // The load fails only at the last byte, so a load working directly in the target could leave
      // it half replaced.
      CMemFile cut(asCString.data(), static_cast<UINT>(asCString.size() - 1));
      CArchive ar3(&cut, CArchive::load);
      CCompactText kept(L"kept");
      EXPECT_THROW(ar3 >> kept, CArchiveException);
      EXPECT_TRUE(kept == L"kept");
    }
  }
}

}  // namespace
