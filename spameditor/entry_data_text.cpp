/*
 * Turns an entry into editor text and back, in either of two modes. Formatting writes one line per
 * pattern, after the entry line in data mode. Parsing cuts the text into lines that remember their
 * start, scans each one into the entry and maps a failure back to a selection in the editor. A
 * mode switch joins the two: it parses in the old mode into a copy, flattens the patterns if text
 * mode is the target, and formats the result anew.
 */
#include "spameditor/entry_data_text.h"

#include <vector>

#include "core/app_services.h"
#include "mailmodel/spam_mail.h"

namespace {

struct Line {
  int start;
  CString text;
};

// Lines at CR LF, CR or LF.
std::vector<Line> SplitLines(const CString& text) {
  std::vector<Line> lines;
  const std::wstring_view s = text.view();
  size_t start = 0;
  size_t i = 0;
  while (i <= s.size()) {
    // The end of the text closes a line too, so there is at least one, even for empty text. "a",
    // CR LF, "b" gives "a" at 0 and "b" at 3.
    if (i == s.size() || s[i] == L'\r' || s[i] == L'\n') {
      lines.push_back({static_cast<int>(start), CString(s.substr(start, i - start))});
      if (i == s.size()) break;
      if (s[i] == L'\r' && i + 1 < s.size() && s[i + 1] == L'\n') ++i;
      start = ++i;
      continue;
    }
    ++i;
  }
  return lines;
}

bool IsBlank(const CString& line) { return line.view().find_first_not_of(L" \t") == std::wstring_view::npos; }

// A text-mode line as the quoted text of a pattern line: a quote the user
// typed without its backslash gets one, so that it stays part of the text.
CString QuoteTextLine(const CString& line) {
  std::wstring out;
  const std::wstring_view s = line.view();
  size_t run = 0;  // backslashes just before
  for (wchar_t c : s) {
    // An even run of backslashes escapes itself and leaves the quote bare; an odd one already
    // escapes it. So a"b becomes a\"b, while a\"b stays as it is.
    if (c == L'"' && run % 2 == 0) out += L'\\';
    out += c;
    run = c == L'\\' ? run + 1 : 0;
  }
  // A backslash run at the end would take the closing quote along.
  if (run % 2 == 1) out += L'\\';
  return CString(std::move(out));
}

}  // namespace

// An entry without a pattern array counts as plain, and so does one with an empty array.
bool IsPlainBodyPatterns(const CSpamMail& entry) {
  const CSpamPatternArray* patterns = entry.GetPatterns();
  if (!patterns) return true;
  for (const CSpamPattern* p : *patterns) {
    if (p->m_nTarget != kSpamTargetBody || p->m_nMethod != kSpamMethodContains || p->m_nWidth != 0 || p->m_nCase != 0 ||
        p->m_nSpace != 0) {
      return false;
    }
  }
  return true;
}

CString FormatEditText(int mode, const CSpamMail& entry) {
  CString text;
  CString line;
  if (mode == kDataEditModeData) {
    entry.FormatSpamMail(line, false, 0, true);
    text += line + L"\r\n";
    for (int i = 0; i < entry.GetPatternCount(); ++i) {
      entry.FormatSpamMail(line, true, i, true);
      text += line + L"\r\n";
    }
    return text;
  }
  for (int i = 0; i < entry.GetPatternCount(); ++i) text += entry.GetPatternText(i) + L"\r\n";
  return text;
}

CString FormatEntryTextError(int line, const CString& text) {
  CString message;
  message.Format(L"エラー: %d行目: %s", line, text);
  return message;
}

bool ParseEditText(CSpamMail& entry, int mode, const CString& text, CEntryTextError& error) {
  const DWORD version = App().GetProgramDataVersion();
  entry.SetPatterns(nullptr);
  // Kept from before the scan, which may change the flag; the end of the function combines both
  // values.
  const BOOL usedPatterns = entry.m_bUsePatterns;
  bool first = true;
  const std::vector<Line> lines = SplitLines(text);
  for (size_t n = 0; n < lines.size(); ++n) {
    const Line& l = lines[n];
    if (IsBlank(l.text)) continue;
    CSpamFieldPos failed;
    bool ok;
    int offset = 0;  // where the editor's line starts in the scanned line
    if (mode == kDataEditModeData) {
      const bool versionLine = l.text.view().starts_with(L"\\V");
      // A version line leaves first set, so the line after it can still be the entry line.
      if (first && versionLine) continue;
      if (first && !l.text.view().starts_with(L"\\P")) {
        first = false;
        ok = entry.ScanField(version, l.text, kSpamLineEntry, failed);
      } else {
        first = false;
        ok = entry.ScanField(version, l.text, kSpamLinePattern, failed);
      }
    } else {
      // Builds a complete pattern line, so both modes go through the same scanner. The added
      // prefix \P" is three characters long, hence the offset of 3.
      const CString line = L"\\P\"" + QuoteTextLine(l.text) + L"\";1;2;0;0;0";
      offset = 3;
      ok = entry.ScanField(version, line, kSpamLinePattern, failed);
    }
    if (!ok) {
      error.line = static_cast<int>(n) + 1;
      error.message = FormatEntryTextError(error.line, l.text);
      // Brings the failed field back into the editor's line and clamps it there. A start of 1 lies
      // within the prefix and gives 0; in a line of 4 characters, a start of 2 with a length of 10
      // selects 2.
      int start = std::max(0, failed.start - offset);
      start = std::min(start, l.text.GetLength());
      error.selStart = l.start + start;
      error.selLength = std::min(failed.length, l.text.GetLength() - start);
      return false;
    }
  }
  if (CSpamPatternArray* patterns = entry.GetPatterns()) patterns->CountTargets();
  // Once set, the flag survives a text without patterns; a single pattern is enough to set it.
  entry.m_bUsePatterns = (usedPatterns || entry.m_bUsePatterns || entry.GetPatternCount() > 0) ? TRUE : FALSE;
  return true;
}

CEditModeSwitch SwitchEditMode(CSpamMail& scratch, int from, int to, CString& text, CEntryTextError& error,
                               const std::function<bool()>& ask) {
  if (from == to) return CEditModeSwitch::kSwitched;
  // Parse into a copy: a refused switch leaves the scratch entry as it was.
  CSpamMail parsed;
  parsed.Copy(scratch);
  // Parsing comes before the question, because the answer is needed just when the text holds
  // patterns that are not plain.
  if (!ParseEditText(parsed, from, text, error)) return CEditModeSwitch::kFailed;
  if (from == kDataEditModeData && to == kDataEditModeText && !IsPlainBodyPatterns(parsed) && !ask()) {
    return CEditModeSwitch::kRefused;
  }
  if (to == kDataEditModeText) {
    if (CSpamPatternArray* patterns = parsed.GetPatterns()) {
      // Text mode knows body patterns that contain their text only.
      for (CSpamPattern* p : *patterns) {
        const CString kept = p->GetText();
        p->m_nTarget = kSpamTargetBody;
        p->m_nMethod = kSpamMethodContains;
        p->m_nWidth = p->m_nCase = p->m_nSpace = 0;
        p->SetText(kept);
      }
      // The loop changed targets behind the array's back, so its counts are taken again.
      patterns->CountTargets();
    }
  }
  // Nothing can refuse the switch from here on, so the entry and the text change together.
  scratch.Copy(parsed);
  text = FormatEditText(to, scratch);
  return CEditModeSwitch::kSwitched;
}
