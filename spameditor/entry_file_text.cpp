/*
 * Picks a decoder from the leading bytes, or from the presence of NUL bytes when there is no mark,
 * checks the whole text and then cuts it into lines. Both decoders work on the bytes after the
 * mark and report a failure as a message. A refused file therefore ends with an error, no lines
 * and the encoding kRefused.
 */
#include "spameditor/entry_file_text.h"

#include "platform/codepage.h"

namespace {

void SplitLines(const std::wstring& text, std::vector<CString>& lines) {
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(L'\n', start);
    if (end == std::wstring::npos) end = text.size();
    size_t stop = end;
    // One CR before the LF goes too; a CR elsewhere stays in the line. A final LF adds no empty
    // line, but two in a row give one between them.
    if (stop > start && text[stop - 1] == L'\r') --stop;
    lines.emplace_back(std::wstring_view(text).substr(start, stop - start));
    start = end + 1;
  }
}

bool DecodeUtf16(std::string_view bytes, bool bigEndian, std::wstring& out, CString& error) {
  if (bytes.size() % 2 != 0) {
    error = L"UTF-16 のファイルの長さが奇数です";
    return false;
  }
  out.reserve(bytes.size() / 2);
  for (size_t i = 0; i < bytes.size(); i += 2) {
    // The byte order decides which byte of the pair is the low one: 41 00 is 0x0041 in
    // little-endian order, as is 00 41 in big-endian order.
    const auto lo = static_cast<unsigned char>(bytes[i + (bigEndian ? 1 : 0)]);
    const auto hi = static_cast<unsigned char>(bytes[i + (bigEndian ? 0 : 1)]);
    const wchar_t unit = static_cast<wchar_t>(hi << 8 | lo);
    out.push_back(unit);
  }
  for (size_t i = 0; i < out.size(); ++i) {
    const wchar_t u = out[i];
    if (u == 0) {
      error = L"UTF-16 のテキストに NUL 文字があります";
      return false;
    }
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 >= out.size() || out[i + 1] < 0xDC00 || out[i + 1] > 0xDFFF) {
        error = L"UTF-16 のテキストに対のないサロゲートがあります";
        return false;
      }
      // Skips the low half just checked, which would otherwise be taken for an unpaired one.
      ++i;
    } else if (u >= 0xDC00 && u <= 0xDFFF) {
      error = L"UTF-16 のテキストに対のないサロゲートがあります";
      return false;
    }
  }
  return true;
}

bool DecodeUtf8Strict(std::string_view bytes, std::wstring& out, CString& error) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    char32_t cp = 0;
    const size_t len = DecodeUtf8Sequence(bytes, i, &cp);
    if (len == 0 || cp == 0) {
      error.Format(L"UTF-8 として読めないバイトがあります（%u バイト目）", static_cast<unsigned>(i + 1));
      return false;
    }
    // The loop adds the remaining 1, so the next check starts right after this sequence.
    i += len - 1;
  }
  out = Utf8ToWide(bytes);
  return true;
}

}  // namespace

CEntryFileText DecodeEntryFileText(std::string_view bytes) {
  CEntryFileText result;
  if (bytes.size() > kMaxEntryFileBytes) {
    result.error = L"ファイルが大きすぎます";
    return result;
  }
  std::wstring text;
  auto starts = [&](std::string_view mark) { return bytes.substr(0, mark.size()) == mark; };
  EntryFileEncoding encoding;
  bool ok;
  if (starts("\xFF\xFE")) {
    encoding = EntryFileEncoding::kUtf16Le;
    ok = DecodeUtf16(bytes.substr(2), false, text, result.error);
  } else if (starts("\xFE\xFF")) {
    encoding = EntryFileEncoding::kUtf16Be;
    ok = DecodeUtf16(bytes.substr(2), true, text, result.error);
  } else if (starts("\xEF\xBB\xBF")) {
    encoding = EntryFileEncoding::kUtf8;
    ok = DecodeUtf8Strict(bytes.substr(3), text, result.error);
  } else if (bytes.find('\0') != std::string_view::npos) {
    encoding = EntryFileEncoding::kUtf16Le;
    ok = DecodeUtf16(bytes, false, text, result.error);
  } else {
    encoding = EntryFileEncoding::kUtf8;
    ok = DecodeUtf8Strict(bytes, text, result.error);
  }
  // The encoding is still kRefused here, which is how the caller recognises the failure.
  if (!ok) return result;
  result.encoding = encoding;
  SplitLines(text, result.lines);
  return result;
}
