#include "controls/owner_draw_edit_window.h"

#include <wx/settings.h>

#include <algorithm>

#include "controls/wx_text.h"

namespace {

wxColour FromRgb(unsigned rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

std::function<CString(const CString&)>& DefaultLinkWarning() {
  static std::function<CString(const CString&)> check;
  return check;
}

// The UTF-8 offset of every character of text, and of its end: the
// control counts bytes, its owners characters.
std::vector<int> ByteOffsets(const CString& text) {
  std::vector<int> offsets;
  offsets.reserve(static_cast<size_t>(text.GetLength()) + 1);
  int at = 0;
  for (const wchar_t c : text.view()) {
    offsets.push_back(at);
    const unsigned u = static_cast<unsigned>(c);
    at += u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
  }
  offsets.push_back(at);
  return offsets;
}

constexpr int kTipDelayMs = 300;

}  // namespace

void COwnerDrawEdit::SetDefaultLinkWarning(std::function<CString(const CString& link)> check) {
  DefaultLinkWarning() = std::move(check);
}

COwnerDrawEdit::COwnerDrawEdit(wxWindow* parent, wxWindowID id, bool wrap, const wxPoint& pos, const wxSize& size)
    : wxStyledTextCtrl(parent, id, pos, size, wxBORDER_THEME), m_bWrap(wrap), m_tipTimer(this) {
  SetEOLMode(wxSTC_EOL_CRLF);
  SetPasteConvertEndings(true);
  SetWrapMode(wrap ? wxSTC_WRAP_WORD : wxSTC_WRAP_NONE);
  SetUseHorizontalScrollBar(!wrap);
  SetScrollWidthTracking(true);
  SetScrollWidth(1);
  for (int margin = 0; margin < 5; ++margin) SetMarginWidth(margin, 0);
  SetLexer(wxSTC_LEX_CONTAINER);
  SetModEventMask(wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT | wxSTC_PERFORMED_USER | wxSTC_PERFORMED_UNDO |
                  wxSTC_PERFORMED_REDO);
  // Only tabs show as glyphs: the dots of blanks are drawn 0 pixels big.
  SetWhitespaceSize(0);
  // A line end as one return glyph where the glyphs are shown.
  SetRepresentation("\r\n", wxString::FromUTF8("\xE2\x86\xB5"));
  ApplyLook();

  Bind(wxEVT_STC_STYLENEEDED, [this](wxStyledTextEvent&) { RefreshMarks(); });
  Bind(wxEVT_STC_MODIFIED, &COwnerDrawEdit::OnModified, this);
  Bind(wxEVT_STC_HOTSPOT_RELEASE_CLICK, &COwnerDrawEdit::OnHotspotRelease, this);
  Bind(wxEVT_STC_CLIPBOARD_PASTE, [this](wxStyledTextEvent& event) {
    if (m_fnPasted) m_fnPasted(FromWx(event.GetString()));
    event.Skip();
  });
  Bind(wxEVT_STC_DOUBLECLICK, [this](wxStyledTextEvent& event) {
    event.Skip();
    if (!m_bShowMarks) return;
    const int pos = ToCharIndex(event.GetPosition());
    // After the control has made its own word selection.
    CallAfter([this, pos] { SelectWordAt(pos); });
  });
  Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& event) {
    const int key = event.GetKeyCode();
    if (m_bIgnoreEnter && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)) return;
    event.Skip();
  });
  Bind(wxEVT_MOTION, &COwnerDrawEdit::OnMotion, this);
  Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
    LeaveLink();
    event.Skip();
  });
  Bind(wxEVT_TIMER, [this](wxTimerEvent&) {
    if (!m_link.IsEmpty() && !m_strTip.IsEmpty()) CallTipShow(ToPosition(m_link.start), ToWxBoxText(m_strTip));
  }, m_tipTimer.GetId());
}

void COwnerDrawEdit::ApplyLook() {
  const wxColour text = FromRgb(m_crText);
  const wxColour back = FromRgb(m_crBack);
  StyleSetForeground(wxSTC_STYLE_DEFAULT, text);
  StyleSetBackground(wxSTC_STYLE_DEFAULT, back);
  for (int style : {0, kLinkStyle}) {
    StyleSetForeground(style, text);
    StyleSetBackground(style, back);
    StyleSetFont(style, StyleGetFont(wxSTC_STYLE_DEFAULT));
  }
  StyleSetHotSpot(kLinkStyle, true);
  SetHotspotActiveForeground(true, FromRgb(kLinkColour));
  SetHotspotActiveUnderline(true);
  SetHotspotSingleLine(false);
  SetCaretForeground(text);
  // The selection keeps the colours the system gives it: marks and links
  // inside it are not recoloured.
  SetSelForeground(true, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
  SetSelBackground(true, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
  IndicatorSetStyle(kMarkIndicator, wxSTC_INDIC_TEXTFORE);
  IndicatorSetForeground(kMarkIndicator, FromRgb(kMarkColour));
  SetWhitespaceForeground(true, FromRgb(kGlyphColour));
  StyleSetForeground(wxSTC_STYLE_CONTROLCHAR, FromRgb(kGlyphColour));
  SetViewWhiteSpace(m_bShowTabs ? wxSTC_WS_VISIBLEALWAYS : wxSTC_WS_INVISIBLE);
  SetViewEOL(m_bShowLineEnds);
}

void COwnerDrawEdit::ShowMarks(bool marks, bool lineEnds, bool tabs) {
  m_bShowMarks = marks;
  m_bShowLineEnds = lineEnds;
  m_bShowTabs = tabs;
  ApplyLook();
  RefreshMarks();
}

void COwnerDrawEdit::SetTextColor(unsigned rgb) {
  m_crText = rgb;
  ApplyLook();
}

void COwnerDrawEdit::SetBackColor(unsigned rgb) {
  m_crBack = rgb;
  ApplyLook();
}

void COwnerDrawEdit::SetFontAndRecalc(const wxFont& font) {
  if (!font.IsOk()) return;
  StyleSetFont(wxSTC_STYLE_DEFAULT, font);
  StyleClearAll();
  ApplyLook();
  RefreshMarks();
}

void COwnerDrawEdit::SetTextMargins(int left, int right) {
  SetMarginLeft(left);
  SetMarginRight(right);
}

void COwnerDrawEdit::SetEditText(const CString& text) {
  LeaveLink();
  m_bSettingText = true;
  SetText(ToWx(text));
  m_bSettingText = false;
  EmptyUndoBuffer();
  RefreshMarks();
}

CString COwnerDrawEdit::GetEditText() const { return FromWx(GetText()); }

int COwnerDrawEdit::ToPosition(int charIndex) const {
  if (charIndex <= 0) return 0;
  auto* self = const_cast<COwnerDrawEdit*>(this);
  const int length = self->GetLength();
  const int pos = self->PositionRelative(0, charIndex);
  // Past the end the control answers 0.
  return pos == 0 ? length : pos;
}

int COwnerDrawEdit::ToCharIndex(int position) const {
  if (position <= 0) return 0;
  return const_cast<COwnerDrawEdit*>(this)->CountCharacters(0, position);
}

void COwnerDrawEdit::GetSel(int& start, int& end) const {
  start = ToCharIndex(GetSelectionStart());
  end = ToCharIndex(GetSelectionEnd());
}

void COwnerDrawEdit::SetSel(int start, int end) {
  const int last = GetLength();
  const int from = start < 0 ? 0 : ToPosition(start);
  const int to = end < 0 ? last : ToPosition(end);
  SetSelection(from, to);
  EnsureCaretVisible();
}

void COwnerDrawEdit::GetCaretLineColumn(int& line, int& column) const {
  auto* self = const_cast<COwnerDrawEdit*>(this);
  const int pos = self->GetSelectionEnd();
  const int lineIndex = self->LineFromPosition(pos);
  line = lineIndex + 1;
  column = self->CountCharacters(self->PositionFromLine(lineIndex), pos) + 1;
}

void COwnerDrawEdit::SyncScrollTo(COwnerDrawEdit& other) {
  int start = 0, end = 0;
  GetSel(start, end);
  other.SetSel(start, end);
  // The first character of the selection that is not a line break is
  // where the eye is: it goes to the same place in the other control.
  const CString text = GetEditText();
  int anchor = start;
  while (anchor < end && (text[anchor] == L'\r' || text[anchor] == L'\n')) ++anchor;
  const wxPoint here = PointFromPosition(ToPosition(anchor));
  const wxPoint there = other.PointFromPosition(other.ToPosition(anchor));
  const int lineHeight = std::max(1, TextHeight(0));
  other.LineScroll(0, (there.y - here.y) / lineHeight);
  if (!other.m_bWrap) other.SetXOffset(std::max(0, other.GetXOffset() + (there.x - here.x)));
}

int COwnerDrawEdit::GetMarkLength(int pos) const { return m_marks.GetMarkLength(GetEditText().view(), pos); }

void COwnerDrawEdit::SelectWordAt(int pos) {
  const int at = ToPosition(pos);
  const int wordStart = ToCharIndex(WordStartPosition(at, true));
  const int wordEnd = ToCharIndex(WordEndPosition(at, true));
  if (!m_bShowMarks) {
    SetSel(wordStart, wordEnd);
    return;
  }
  const int line = LineFromPosition(at);
  const int scanFrom = ToCharIndex(PositionFromLine(std::max(line - 1, 0)));
  const CTextRange r = m_marks.SnapSelection(GetEditText().view(), scanFrom, pos, wordStart, wordEnd);
  SetSel(r.start, r.end);
}

void COwnerDrawEdit::RefreshMarks() {
  const CString text = GetEditText();
  const std::vector<int> at = ByteOffsets(text);
  const int length = GetLength();
  m_drawnMarks = m_bShowMarks ? m_marks.FindMarks(text.view()) : std::vector<CTextRange>();
  SetIndicatorCurrent(kMarkIndicator);
  IndicatorClearRange(0, length);
  for (const CTextRange& m : m_drawnMarks) IndicatorFillRange(at[m.start], at[m.end] - at[m.start]);
  m_drawnLinks = m_bLinkTracking ? FindLinks(text.view()) : std::vector<CTextRange>();
  StartStyling(0);
  SetStyling(length, 0);
  for (const CTextRange& l : m_drawnLinks) {
    StartStyling(at[l.start]);
    SetStyling(at[l.end] - at[l.start], kLinkStyle);
  }
}

void COwnerDrawEdit::SetLinkTracking(bool on) {
  m_bLinkTracking = on;
  if (!on) LeaveLink();
  RefreshMarks();
}

void COwnerDrawEdit::TrackLinkAt(int pos) {
  const CString text = GetEditText();
  const CTextRange link = m_bLinkTracking ? FindLinkAt(text.view(), pos) : CTextRange();
  if (link == m_link) return;
  if (link.IsEmpty()) {
    LeaveLink();
    return;
  }
  m_link = link;
  m_strLink = text.Mid(link.start, link.end - link.start);
  const auto& check = m_fnLinkWarning ? m_fnLinkWarning : DefaultLinkWarning();
  const CString reasons = check ? check(m_strLink) : CString();
  CallTipCancel();
  if (reasons.IsEmpty()) {
    m_strTip.Empty();
    m_tipTimer.Stop();
    return;
  }
  m_strTip = reasons + L"\r\n" + m_strLink;
  m_tipTimer.StartOnce(kTipDelayMs);
}

void COwnerDrawEdit::LeaveLink() {
  m_link = {};
  m_strLink.Empty();
  m_strTip.Empty();
  m_tipTimer.Stop();
  if (CallTipActive()) CallTipCancel();
}

void COwnerDrawEdit::OnModified(wxStyledTextEvent& event) {
  event.Skip();
  if (!(event.GetModificationType() & (wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT))) return;
  if (!m_bSettingText && m_fnChanged) m_fnChanged();
}

void COwnerDrawEdit::OnMotion(wxMouseEvent& event) {
  event.Skip();
  if (!m_bLinkTracking) return;
  // Close to a character only: right of a short line's end is no link.
  const int pos = PositionFromPointClose(event.GetX(), event.GetY());
  if (pos < 0) {
    LeaveLink();
    return;
  }
  TrackLinkAt(ToCharIndex(pos));
}

void COwnerDrawEdit::OnHotspotRelease(wxStyledTextEvent& event) {
  event.Skip();
  if (m_bNoLinkOpen || !m_bLinkTracking || GetSelectionStart() != GetSelectionEnd()) return;
  const CTextRange link = FindLinkAt(GetEditText().view(), ToCharIndex(event.GetPosition()));
  if (link.IsEmpty()) return;
  const CString url = GetEditText().Mid(link.start, link.end - link.start);
  if (CallTipActive()) CallTipCancel();
  if (m_fnOpenLink) m_fnOpenLink(url);
}
