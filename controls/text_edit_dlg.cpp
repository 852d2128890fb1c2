/*
 * Holds the dialog's logic apart from any window: the settings of each kind, the text conversions
 * and the change tracking of CTextEditDlgRules. Text comes in through SetTextEscaped, which has to
 * run first, and goes out through ReadBack, which undoes its steps in reverse order. In between,
 * the current text is compared with two remembered ones: the text as shown, which decides what
 * ReadBack returns, and a reference, which decides whether closing must ask.
 */
#include "controls/text_edit_dlg.h"

#include <map>
#include <string_view>
#include <vector>

#include "core/unicode_text.h"

const wchar_t kTextEditTitle[] = L"編集";
const wchar_t kTextEditWrapTip[] = L"右端で折り返す";
const wchar_t kTextEditConfirmText[] =
    L"編集内容を保存せずに閉じてよろしいですか？\r\n編集作業を継続する場合はキャンセルを選んでください．";
const wchar_t kTextEditConfirmCaption[] = L"エントリ編集終了の確認";

namespace {

// The wrap choice of the kinds without a setting, for the program's life.
bool g_bTextEditWrapUnstored[kTextEditorCount] = {true, true, true, true, true, true, true, true, true, true, true};

// One wchar_t is read as one whole code point. All three ranges have five hex digits, so the
// escape can be read back with a fixed count of 5.
bool IsBraceEscapedChar(wchar_t c) {
  const long long v = static_cast<long long>(c);
  return (v >= 0xE0000 && v <= 0xE007F) || (v >= 0xE0100 && v <= 0xE01EF) || (v >= 0x1D173 && v <= 0x1D17A);
}

// The value of count upper-case hex digits at s[at], or -1.
long long UpperHexAt(std::wstring_view s, size_t at, size_t count) {
  if (at + count > s.size()) return -1;
  long long v = 0;
  for (size_t i = at; i < at + count; ++i) {
    const wchar_t c = s[i];
    int digit;
    if (c >= L'0' && c <= L'9') {
      digit = c - L'0';
    } else if (c >= L'A' && c <= L'F') {
      digit = c - L'A' + 10;
    } else {
      return -1;
    }
    v = v * 16 + digit;
  }
  return v;
}

// The pieces of a text between CR LFs, an empty last one too.
std::vector<std::wstring_view> CrLfPieces(std::wstring_view s) {
  // The pieces are views into the caller's text, which must outlive them. "a\r\nb\r\n" gives "a",
  // "b" and "", and an empty text gives one empty piece, so joining the pieces with CR LF restores
  // the text exactly.
  std::vector<std::wstring_view> pieces;
  size_t start = 0;
  for (;;) {
    const size_t end = s.find(L"\r\n", start);
    if (end == std::wstring_view::npos) break;
    pieces.push_back(s.substr(start, end - start));
    start = end + 2;
  }
  pieces.push_back(s.substr(start));
  return pieces;
}

}  // namespace

int ClampTextEditKind(int kind) { return kind >= 0 && kind < kTextEditorCount ? kind : 0; }

bool GetTextEditWrap(const CAppSettings& settings, int kind) {
  switch (ClampTextEditKind(kind)) {
    case kTextEditPatternZoom:
      return settings.spamProp.m_bPatternEditLineBreak != FALSE;
    case kTextEditPatternList:
      return settings.spamProp.m_bDataEditLineBreak != FALSE;
    case kTextEditMatchTest:
      return settings.spamProp.m_bTestEditLineBreak != FALSE;
    default:
      return g_bTextEditWrapUnstored[ClampTextEditKind(kind)];
  }
}

void SetTextEditWrap(CAppSettings& settings, int kind, bool wrap) {
  switch (ClampTextEditKind(kind)) {
    case kTextEditPatternZoom:
      settings.spamProp.m_bPatternEditLineBreak = wrap;
      break;
    case kTextEditPatternList:
      settings.spamProp.m_bDataEditLineBreak = wrap;
      break;
    case kTextEditMatchTest:
      settings.spamProp.m_bTestEditLineBreak = wrap;
      break;
    default:
      g_bTextEditWrapUnstored[ClampTextEditKind(kind)] = wrap;
  }
}

CTextEditPlace GetTextEditPlace(const CAppSettings& settings, int kind) {
  const CTextEditorPlace& stored = settings.textEditor.m_place[ClampTextEditKind(kind)];
  CTextEditPlace place;
  // A width or height of 0 or less (never stored, or a damaged file) would
  // make a window too small to see.
  if (stored.m_nWidth > 0 && stored.m_nHeight > 0) {
    place.hasSize = true;
    place.width = stored.m_nWidth;
    place.height = stored.m_nHeight;
  }
  // Tested apart from the size, so a place may have one without the other.
  if (stored.m_nPosX != -1) {
    place.hasPosition = true;
    place.x = stored.m_nPosX;
    place.y = stored.m_nPosY;
  }
  return place;
}

void StoreTextEditPlace(CAppSettings& settings, int kind, int x, int y, int width, int height) {
  CTextEditorPlace& stored = settings.textEditor.m_place[ClampTextEditKind(kind)];
  stored.m_nPosX = x;
  stored.m_nPosY = y;
  stored.m_nWidth = width;
  stored.m_nHeight = height;
}

CString EscapeInvisibleChars(const CString& text) {
  CString out;
  out.Preallocate(text.GetLength());
  for (const wchar_t c : text.view()) {
    CString escape;
    if (IsBraceEscapedChar(c)) {
      escape.Format(L"\\u{%05X}", static_cast<unsigned>(c));
    } else if (IsInvisibleBmpChar(static_cast<long long>(c))) {
      escape.Format(L"\\u%04X", static_cast<unsigned>(c));
    } else {
      out.AppendChar(c);
      continue;
    }
    out += escape;
  }
  return out;
}

CString UnescapeInvisibleChars(const CString& text) {
  const std::wstring_view s = text.view();
  CString out;
  out.Preallocate(text.GetLength());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == L'\\' && i + 1 < s.size() && s[i + 1] == L'u') {
      if (i + 2 < s.size() && s[i + 2] == L'{') {
        // With the backslash at i, the digits fill i + 3 to i + 7 and the closing brace is at i +
        // 8. Adding 8 and the loop's own step skip all nine characters. If a check fails, the
        // backslash is copied below and the scan goes on at the "u".
        const long long v = UpperHexAt(s, i + 3, 5);
        if (v >= 0 && i + 8 < s.size() && s[i + 8] == L'}' && IsBraceEscapedChar(static_cast<wchar_t>(v))) {
          out.AppendChar(static_cast<wchar_t>(v));
          i += 8;
          continue;
        }
      } else {
        const long long v = UpperHexAt(s, i + 2, 4);
        if (v >= 0 && IsInvisibleBmpChar(v)) {
          out.AppendChar(static_cast<wchar_t>(v));
          i += 5;
          continue;
        }
      }
    }
    out.AppendChar(s[i]);
  }
  return out;
}

CString NewlineEscapesToCrLf(const CString& text) {
  const std::wstring_view s = text.view();
  CString out;
  out.Preallocate(text.GetLength());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != L'\\' || i + 1 == s.size()) {
      out.AppendChar(s[i]);
      continue;
    }
    // An escape pair: its second character is never the start of another.
    if (s[i + 1] == L'n') {
      out += L"\r\n";
    } else {
      out.AppendChar(s[i]);
      out.AppendChar(s[i + 1]);
    }
    // Steps over the second character of the pair. Two backslashes and an n are copied unchanged;
    // three backslashes and an n give one copied pair and then a CR LF.
    ++i;
  }
  return out;
}

CString CrLfToNewlineEscapes(const CString& text) {
  const std::wstring_view s = text.view();
  CString out;
  out.Preallocate(text.GetLength());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == L'\r' && i + 1 < s.size() && s[i + 1] == L'\n') {
      out += L"\\n";
      ++i;
    } else {
      out.AppendChar(s[i]);
    }
  }
  return out;
}

void SplitEditLines(const CString& text, CStringArray& lines) {
  lines.RemoveAll();
  const std::wstring_view s = text.view();
  size_t start = 0;
  for (;;) {
    const size_t end = s.find(L"\r\n", start);
    if (end == std::wstring_view::npos) break;
    lines.Add(CString(s.substr(start, end - start)));
    start = end + 2;
  }
  // Unlike in CrLfPieces, an empty rest adds nothing: "a\r\n" gives one line and an empty text
  // gives none.
  if (start < s.size()) lines.Add(CString(s.substr(start)));
}

CString FormatCaretStatus(int line, int column) {
  CString s;
  s.Format(L" %d, %d", line, column);
  return s;
}

const wchar_t* RemovalButtonTip(bool checked) { return checked ? L"不可視文字消去を戻す" : L"不可視文字の消去"; }

const wchar_t* TextEditListTitle(int kind) {
  switch (kind) {
    case kTextEditBodyUrlExclude:
      return L"迷惑メール追加時に抽出対象から除外するURLリスト";
    case kTextEditHtmlImgHideUrlExclude:
      return L"常時非表示から除外するURLリスト";
    case kTextEditHtmlImgHideAddrExclude:
      return L"常時非表示から除外するメールアドレスリスト";
    case kTextEditHtmlDetectFakeUrlExclude:
      return L"偽装リンク検出から除外するURLリスト";
    case kTextEditHtmlDetectFakeAddrExclude:
      return L"偽装リンク検出から除外するメールアドレスリスト";
    case kTextEditHtmlDetectHideAddrExclude:
      return L"不可視コンテンツ検出から除外するメールアドレスリスト";
    case kTextEditHtmlDisableAddrExclude:
      return L"禁止処理から除外するメールアドレスリスト";
    default:
      return L"";
  }
}

CString CTextEditDlgRules::SetTextEscaped(const CString& text, bool convertNewlineEscapes, bool escapeInvisible) {
  // Escaping comes before the newline step, and ReadBack undoes them in the opposite order. The
  // newline step never breaks up an escape made here, as none contains a backslash followed by n.
  CString shown = escapeInvisible ? EscapeInvisibleChars(text) : text;
  if (convertNewlineEscapes) shown = NewlineEscapesToCrLf(shown);
  m_strGiven = text;
  m_strShown = shown;
  m_bConvertedNewlines = convertNewlineEscapes;
  m_bEscapedInvisible = escapeInvisible;
  m_strReference = shown;
  m_strSaved = shown;
  return shown;
}

CString CTextEditDlgRules::ReadBack(const CString& current) const {
  // Needed for an exact round trip: the given text may already hold a typed-out escape or a real
  // CR LF, which the steps below would change.
  if (current == m_strShown) return m_strGiven;
  if (m_bConvertedNewlines) {
    const CString text = CrLfToNewlineEscapes(current);
    return m_bEscapedInvisible ? UnescapeInvisibleChars(text) : text;
  }
  if (!m_bEscapedInvisible) return current;
  // Escaping keeps every CR LF, so the shown lines stand for the given
  // ones one to one. A shown line that two different given lines made
  // (one with the character, one with its escape typed out) is ambiguous
  // and is read as written.
  const std::vector<std::wstring_view> given = CrLfPieces(m_strGiven.view());
  const std::vector<std::wstring_view> shown = CrLfPieces(m_strShown.view());
  std::map<std::wstring_view, std::wstring_view> back;
  std::map<std::wstring_view, bool> ambiguous;
  for (size_t i = 0; i < shown.size() && i < given.size(); ++i) {
    const auto [it, fresh] = back.emplace(shown[i], given[i]);
    if (!fresh && it->second != given[i]) ambiguous[shown[i]] = true;
  }
  CString out;
  out.Preallocate(current.GetLength());
  bool first = true;
  for (const std::wstring_view line : CrLfPieces(current.view())) {
    if (!first) out += L"\r\n";
    first = false;
    const auto it = back.find(line);
    // The lookup goes by content and not by position, so lines that were moved or copied still get
    // their given form.
    if (it != back.end() && !ambiguous.count(line)) {
      out += CString(it->second);
    } else {
      out += UnescapeInvisibleChars(CString(line));
    }
  }
  return out;
}

bool CTextEditDlgRules::MustConfirmClose(const CString& current) const {
  return m_bConfirmClose && current != m_strReference;
}

CString CTextEditDlgRules::ToggleRemoval(bool checked, const CString& current) {
  CString next;
  if (checked) {
    // Kept before anything is removed: unchecking puts back this text, without what was typed
    // since.
    m_strSaved = current;
    // Raw invisible characters are turned into their escapes first, so
    // that one removal takes both forms whatever the text holds.
    RemoveInvisibleChars(EscapeInvisibleChars(current), next);
  } else {
    next = m_strSaved;
  }
  // Moving the reference makes MustConfirmClose see no change right after the toggle. m_strShown
  // is left alone, so IsAsShown still tells the reduced text from the shown one and an owner can
  // store the removal.
  m_strReference = next;
  return next;
}

// Only answers, and leaves m_nEditMode as it is. With mode 0 set and the second button checked,
// the result is 1 if that button has a callback and -1 if not.
int CTextEditDlgRules::RequestedMode(bool firstChecked, bool firstHasCallback, bool secondHasCallback) const {
  const int mode = firstChecked ? 0 : 1;
  if (mode == m_nEditMode) return -1;
  if (!(mode == 0 ? firstHasCallback : secondHasCallback)) return -1;
  return mode;
}
