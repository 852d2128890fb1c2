#include "mailmodel/html_to_text.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "core/app_services.h"
#include "core/charset_guess.h"
#include "core/log_file.h"
#include "core/transfer_decoding.h"
#include "mailmodel/html_document.h"
#include "mailmodel/wide_scan.h"

namespace {

using wide_scan::IsScriptSpace;
using wide_scan::LowerAscii;
using wide_scan::MatchesNoCaseAt;

size_t FindNoCase(std::wstring_view text, std::wstring_view needle, size_t from) {
  if (needle.empty()) return from;
  const wchar_t first = needle[0];
  for (size_t i = from; i + needle.size() <= text.size(); ++i) {
    if (LowerAscii(text[i]) == first && MatchesNoCaseAt(text, i, needle)) return i;
  }
  return std::wstring_view::npos;
}

// One optional white-space character after a match.
size_t SkipOneSpace(std::wstring_view text, size_t pos) {
  return (pos < text.size() && IsScriptSpace(text[pos])) ? pos + 1 : pos;
}

// Removes every "<open ... close>" span: the first close after each open,
// matches not overlapping. With no close after an open, no later open can
// find one either, so the pass ends there.
std::wstring RemoveSpans(const std::wstring& text, std::wstring_view open, std::wstring_view close, bool noCase) {
  std::wstring out;
  out.reserve(text.size());
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t at = noCase ? FindNoCase(text, open, pos) : text.find(open, pos);
    if (at == std::wstring::npos) break;
    const size_t end = noCase ? FindNoCase(text, close, at + open.size()) : text.find(close, at + open.size());
    if (end == std::wstring::npos) break;
    out.append(text, pos, at - pos);
    pos = end + close.size();
  }
  out.append(text, pos, std::wstring::npos);
  return out;
}

// Removes style, script, noscript and iframe blocks: from "<name" to the
// first "</name>" after it, any case. A name without a closing tag after
// some start cannot match later either and is no longer looked for.
std::wstring RemoveBlocks(const std::wstring& text) {
  static constexpr std::array<std::wstring_view, 4> kNames = {L"style", L"script", L"noscript", L"iframe"};
  std::array<bool, 4> dead{};
  std::array<size_t, 4> closeAt{};
  std::array<bool, 4> closeKnown{};
  std::wstring out;
  out.reserve(text.size());
  size_t copied = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t lt = text.find(L'<', pos);
    if (lt == std::wstring::npos) break;
    size_t end = std::wstring::npos;
    for (size_t k = 0; k < kNames.size() && end == std::wstring::npos; ++k) {
      if (dead[k] || !MatchesNoCaseAt(text, lt + 1, kNames[k])) continue;
      const size_t from = lt + 1 + kNames[k].size();
      if (!closeKnown[k] || closeAt[k] < from) {
        const std::wstring closeTag = L"</" + std::wstring(kNames[k]) + L">";
        closeAt[k] = FindNoCase(text, closeTag, from);
        closeKnown[k] = true;
      }
      if (closeAt[k] == std::wstring::npos) {
        dead[k] = true;
        continue;
      }
      end = closeAt[k] + kNames[k].size() + 3;
    }
    if (end == std::wstring::npos) {
      pos = lt + 1;
      continue;
    }
    out.append(text, copied, lt - copied);
    copied = pos = end;
  }
  out.append(text, copied, std::wstring::npos);
  return out;
}

// A pass that replaces, at each position, what match() recognises there:
// it returns the length matched (0: none) and appends the replacement.
template <typename Match>
std::wstring ReplacePass(const std::wstring& text, Match match) {
  std::wstring out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t n = match(std::wstring_view(text), i, out);
    if (n > 0) {
      i += n;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace

std::wstring CHtmlToText::PrepareMarkup(std::wstring html, BOOL mainHtml) {
  if (mainHtml && FindNoCase(html, L"<html", 0) == std::wstring::npos) {
    html = L"<html><head></head><body>" + html + L"</body></html>";
  }
  html = RemoveSpans(html, L"<!--", L"-->", false);
  html = RemoveSpans(html, L"<img", L">", true);
  html = RemoveSpans(html, L"<link", L">", true);
  html = RemoveBlocks(html);
  // Filler characters and references spammers put between letters.
  html = ReplacePass(html, [](std::wstring_view t, size_t i, std::wstring&) -> size_t {
    if (t[i] != 0x034F && t[i] != 0x2007) return 0;
    return SkipOneSpace(t, i + 1) - i;
  });
  html = ReplacePass(html, [](std::wstring_view t, size_t i, std::wstring&) -> size_t {
    if (t[i] != L'&') return 0;
    if (MatchesNoCaseAt(t, i, L"&shy;")) return SkipOneSpace(t, i + 5) - i;
    return 0;
  });
  html = ReplacePass(html, [](std::wstring_view t, size_t i, std::wstring&) -> size_t {
    if (t[i] != L'&') return 0;
    for (std::wstring_view ref : {std::wstring_view(L"&#847;"), std::wstring_view(L"&#8199;"),
                                  std::wstring_view(L"&#8203;")}) {
      if (t.substr(i, ref.size()) == ref) return SkipOneSpace(t, i + ref.size()) - i;
    }
    return 0;
  });
  auto pairRemover = [](std::wstring_view first, std::wstring_view second) {
    return [first, second](std::wstring_view t, size_t i, std::wstring&) -> size_t {
      if (t[i] != L'&' || !MatchesNoCaseAt(t, i, first)) return 0;
      const size_t mid = SkipOneSpace(t, i + first.size());
      if (!MatchesNoCaseAt(t, mid, second)) return 0;
      return SkipOneSpace(t, mid + second.size()) - i;
    };
  };
  html = ReplacePass(html, pairRemover(L"&zwnj;", L"&nbsp;"));
  html = ReplacePass(html, pairRemover(L"&nbsp;", L"&zwnj;"));
  // Adjacent table cells keep a blank between their texts.
  html = ReplacePass(html, [](std::wstring_view t, size_t i, std::wstring& out) -> size_t {
    if (t[i] != L'<' || !MatchesNoCaseAt(t, i, L"</t")) return 0;
    const wchar_t first = i + 3 < t.size() ? t[i + 3] : 0;
    if (LowerAscii(first) != L'd' && LowerAscii(first) != L'h') return 0;
    if (i + 4 >= t.size() || t[i + 4] != L'>') return 0;
    size_t p = i + 5;
    while (p < t.size() && IsScriptSpace(t[p])) ++p;
    if (!MatchesNoCaseAt(t, p, L"<t")) return 0;
    const wchar_t second = p + 2 < t.size() ? t[p + 2] : 0;
    if (LowerAscii(second) != L'd' && LowerAscii(second) != L'h') return 0;
    out += L"</t";
    out += first;
    out += L"> <t";
    out += second;
    return p + 3 - i;
  });
  // A closing tag for documents that lost theirs. The walk back skips
  // blanks and tabs but not line ends.
  if (!html.empty()) {
    size_t i = html.size() - 1;
    while (i > 0 && (html[i] == L' ' || html[i] == 0xA0 || html[i] == L'\t' || html[i] == 0x3000)) --i;
    if (i > 10 && FindNoCase(html, L"</html>", i - 10) == std::wstring::npos) html += L"</html>";
  }
  return html;
}

std::wstring CHtmlToText::TidyText(std::wstring text) {
  text.erase(std::remove(text.begin(), text.end(), L'\r'), text.end());
  // Runs of two or more blank lines (white space only) become one blank
  // line; a single blank line stays.
  std::wstring collapsed;
  collapsed.reserve(text.size());
  size_t pos = 0;
  bool lineStart = true;
  while (pos < text.size()) {
    if (lineStart) {
      size_t runEnd = pos;  // after the last LF of the blank lines from pos
      int blankLines = 0;
      size_t p = pos;
      while (p < text.size()) {
        size_t q = p;
        while (q < text.size() && text[q] != L'\n' && IsScriptSpace(text[q])) ++q;
        if (q >= text.size() || text[q] != L'\n') break;
        ++blankLines;
        p = runEnd = q + 1;
      }
      if (blankLines >= 2) {
        collapsed += L'\n';
        pos = runEnd;
        lineStart = true;
        continue;
      }
    }
    const wchar_t c = text[pos++];
    collapsed += c;
    lineStart = c == L'\n' || c == 0x2028 || c == 0x2029;
  }
  // No blanks before a line end.
  std::wstring out;
  out.reserve(collapsed.size());
  for (wchar_t c : collapsed) {
    if (c == L'\n') {
      while (!out.empty() && out.back() == L' ') out.pop_back();
    }
    out += c;
  }
  return out;
}

CString CHtmlToText::ConvertHtmlToText(const CString& html, BOOL mainHtml) {
  const std::wstring markup = PrepareMarkup(html.str(), mainHtml);
  CHtmlDocument document;
  std::wstring inner;
  if (document.Parse(markup)) {
    if (document.GetDroppedTags() > 0 && App().IsSysLogOn()) {
      LogPrintf(SysLog(), "CHtmlToText::ConvertHtmlToText() - nesting too deep, %d start tags left out",
                document.GetDroppedTags());
    }
    const CHtmlNode* body = document.GetBody();
    if (!body) return CString();
    inner = CHtmlDocument::GetInnerText(*body);
  } else {
    if (App().IsSysLogOn()) {
      LogPrintf(SysLog(), "CHtmlToText::ConvertHtmlToText() - %s, the text is taken from the markup",
                document.GetFailure().c_str());
    }
    inner = StripHtmlMarkup(markup);
  }
  return CString(TidyText(std::move(inner)));
}

std::string CHtmlToText::JoinLines(const CStringA* const* lines, size_t count, UINT encoding) {
  std::string joined;
  if (encoding == static_cast<UINT>(kEncodingQuotedPrintable)) {
    ClearStrings();
    for (size_t i = 0; i < count; ++i) {
      const CStringA& line = *lines[i];
      joined += DecodeQuotedPrintable(line.view(), false).str();
      // A hard line end is white space in HTML: keep it, so that words and
      // attributes on either side of it stay apart.
      if (line.IsEmpty() || line[line.GetLength() - 1] != '=') joined += '\n';
    }
  } else if (encoding == static_cast<UINT>(kEncodingBase64)) {
    ResetBase64();
    for (size_t i = 0; i < count; ++i) joined += DecodeBase64(lines[i]->view(), false).str();
  } else {
    for (size_t i = 0; i < count; ++i) {
      joined += lines[i]->str();
      joined += '\n';
    }
  }
  return joined;
}

CString CHtmlToText::GetInnerText(const std::vector<CStringA>& lines, UINT encoding, UINT codePage, BOOL mainHtml) {
  std::vector<const CStringA*> pointers;
  pointers.reserve(lines.size());
  for (const CStringA& line : lines) pointers.push_back(&line);
  const std::string bytes = JoinLines(pointers.data(), pointers.size(), encoding);
  const UINT cp = codePage != 0 ? codePage : GuessCharsetCodePage(bytes);
  CString wide;
  CharsetToWide(wide, bytes, cp);
  return ConvertHtmlToText(wide, mainHtml);
}

CString CHtmlToText::GetInnerText(const CStringArrayA& lines, UINT encoding, UINT codePage, BOOL mainHtml) {
  std::vector<CStringA> copy(lines.begin(), lines.end());
  return GetInnerText(copy, encoding, codePage, mainHtml);
}
