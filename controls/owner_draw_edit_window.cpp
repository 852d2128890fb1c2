/*
 * Colours marks, line ends and links over a styled text control and follows the pointer across
 * links. Setters that change colours go through ApplyLook, while RefreshMarks works out what is
 * marked, also when the control asks for styling after an edit. Mouse moves run from OnMotion to
 * TrackLinkAt, which keeps the hovered link, its text and its tip together until LeaveLink clears
 * them. Owners speak in character indexes and the control in UTF-8 bytes, so positions are
 * converted wherever the two meet. Link callbacks set on one edit win over the process-wide
 * defaults.
 */
#include "controls/owner_draw_edit_window.h"

#include <wx/settings.h>
#include <wx/tooltip.h>

#include <algorithm>

#include "controls/wx_text.h"

namespace {

// Red is in the high byte: 0xFF8000 gives red 255, green 128, blue 0.
wxColour FromRgb(unsigned rgb) { return wxColour((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// The function-local static is built on the first call, so a default can be installed at any point
// of start-up. The reference lets the setter and the readers share one slot.
std::function<CString(const CString&)>& DefaultLinkWarning() {
  static std::function<CString(const CString&)> check;
  return check;
}

std::function<void(const CString&)>& DefaultLinkOpener() {
  static std::function<void(const CString&)> open;
  return open;
}

std::function<std::unique_ptr<COwnerDrawEdit::ILinkTip>(COwnerDrawEdit&)>& DefaultLinkTip() {
  static std::function<std::unique_ptr<COwnerDrawEdit::ILinkTip>(COwnerDrawEdit&)> factory;
  return factory;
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
    // The length comes from the code point's range: "aéb" yields the offsets 0, 1, 3 and 4,
    // because é takes two bytes.
    at += u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
  }
  // The extra entry lets a range that ends with the text look up its end, and gives RefreshMarks
  // the byte total to compare. An empty text yields the single entry 0.
  offsets.push_back(at);
  return offsets;
}

}  // namespace

void COwnerDrawEdit::SetDefaultLinkWarning(std::function<CString(const CString& link)> check) {
  DefaultLinkWarning() = std::move(check);
}

void COwnerDrawEdit::SetDefaultLinkOpener(std::function<void(const CString& link)> open) {
  DefaultLinkOpener() = std::move(open);
}

void COwnerDrawEdit::SetDefaultLinkTip(std::function<std::unique_ptr<ILinkTip>(COwnerDrawEdit& edit)> factory) {
  DefaultLinkTip() = std::move(factory);
}

// Either kind of tip may be up, the balloon or the toolkit's tooltip, so both are taken down.
void COwnerDrawEdit::HideLinkTip() {
  if (m_pLinkTip) m_pLinkTip->Hide();
  if (GetToolTip()) UnsetToolTip();
}

COwnerDrawEdit::COwnerDrawEdit(wxWindow* parent, wxWindowID id, bool wrap, const wxPoint& pos, const wxSize& size)
    : CExEdit(parent, id, kExEditMultiLine, pos, size), m_bWrap(wrap) {
  SetWrapMode(wrap ? wxSTC_WRAP_WORD : wxSTC_WRAP_NONE);
  SetUseHorizontalScrollBar(!wrap);
  // With the container lexer the control styles nothing itself and raises wxEVT_STC_STYLENEEDED
  // instead, which is what brings RefreshMarks after an edit.
  SetLexer(wxSTC_LEX_CONTAINER);
  // Only tabs show as glyphs: the dots of blanks are drawn 0 pixels big.
  SetWhitespaceSize(0);
  ApplyLook();

  Bind(wxEVT_STC_STYLENEEDED, [this](wxStyledTextEvent&) { RefreshMarks(); });
  Bind(wxEVT_STC_MODIFIED, &COwnerDrawEdit::OnModified, this);
  Bind(wxEVT_STC_HOTSPOT_RELEASE_CLICK, &COwnerDrawEdit::OnHotspotRelease, this);
  Bind(wxEVT_MOTION, &COwnerDrawEdit::OnMotion, this);
  // No motion event follows once the pointer is outside, so the hovered link has to be dropped
  // here or its tip would stay.
  Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& event) {
    LeaveLink();
    event.Skip();
  });
}

void COwnerDrawEdit::OnKeyDown(wxKeyEvent& event) {
  const int key = event.GetKeyCode();
  if (m_bIgnoreEnter && (key == WXK_RETURN || key == WXK_NUMPAD_ENTER)) return;
  CExEdit::OnKeyDown(event);
}

void COwnerDrawEdit::OnLeftDClick(wxMouseEvent& event) {
  CExEdit::OnLeftDClick(event);
  if (!m_bShowMarks) return;
  // The index is taken now and captured by value, since the event no longer exists when the queued
  // call runs.
  const int index = IndexAtPoint(event.GetPosition());
  if (index < 0) return;
  // After the control has made its own word selection.
  CallAfter([this, index] { SelectWordAt(index); });
}

void COwnerDrawEdit::ApplyLook() {
  const wxColour text = FromRgb(m_crText);
  const wxColour back = FromRgb(m_crBack);
  StyleSetForeground(wxSTC_STYLE_DEFAULT, text);
  StyleSetBackground(wxSTC_STYLE_DEFAULT, back);
  // Each style holds its own colours and font, so a change to the default reaches them only
  // through this copy. The grey for line ends has to be set after the loop, which writes the text
  // colour into that style too.
  for (int style : {0, kLinkStyle, kLineEndStyle}) {
    StyleSetForeground(style, text);
    StyleSetBackground(style, back);
    StyleSetFont(style, StyleGetFont(wxSTC_STYLE_DEFAULT));
  }
  // The control draws a line end as a small box in its style's text
  // colour: grey, as the tab glyphs.
  StyleSetForeground(kLineEndStyle, FromRgb(kGlyphColour));
  // The hotspot makes the control raise the release event that OnHotspotRelease turns into an
  // opened link.
  StyleSetHotSpot(kLinkStyle, true);
  SetHotspotActiveForeground(true, FromRgb(kLinkColour));
  SetHotspotActiveUnderline(true);
  SetHotspotSingleLine(false);
  SetCaretForeground(text);
  // The selection keeps the colours the system gives it: marks and links
  // inside it are not recoloured.
  SetSelForeground(true, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
  SetSelBackground(true, wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
  // An indicator lies over the styles, so a mark inside a link changes the colour there and leaves
  // the link's hotspot style in place.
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
  SetFontAndMeasure(font);
  ApplyLook();
  RefreshMarks();
}

void COwnerDrawEdit::SetTextMargins(int left, int right) {
  SetMarginLeft(left);
  SetMarginRight(right);
}

void COwnerDrawEdit::SetEditText(const CString& text) {
  LeaveLink();
  // The control reports the replacement through OnModified while the call runs; the flag keeps
  // that from reaching the owner as a user change.
  m_bSettingText = true;
  SetTextUnrecorded(text);
  m_bSettingText = false;
  RefreshMarks();
}

CString COwnerDrawEdit::GetEditText() const { return GetWindowText(); }

void COwnerDrawEdit::GetSel(int& start, int& end) const {
  start = IndexFromPos(GetSelectionStart());
  end = IndexFromPos(GetSelectionEnd());
}

void COwnerDrawEdit::GetCaretLineColumn(int& line, int& column) const {
  auto* self = const_cast<COwnerDrawEdit*>(this);
  const int pos = self->GetSelectionEnd();
  const int lineIndex = self->LineFromPosition(pos);
  line = lineIndex + 1;
  // Characters are counted, not bytes: with the caret after "aé" at the start of a line the column
  // is 3, although the byte offset is 3 and would give 4.
  column = self->CountCharacters(self->PositionFromLine(lineIndex), pos) + 1;
}

void COwnerDrawEdit::SyncScrollTo(COwnerDrawEdit& other) {
  int start = 0, end = 0;
  GetSel(start, end);
  // The selection goes first because setting it may scroll the other control, and the points below
  // must be measured after that.
  other.SetSel(start, end);
  // The first character of the selection that is not a line break is
  // where the eye is: it goes to the same place in the other control.
  const CString text = GetEditText();
  int anchor = start;
  while (anchor < end && (text[anchor] == L'\r' || text[anchor] == L'\n')) ++anchor;
  const wxPoint here = PointFromPosition(PosFromIndex(anchor));
  const wxPoint there = other.PointFromPosition(other.PosFromIndex(anchor));
  const int lineHeight = std::max(1, TextHeight(0));
  other.LineScroll(0, (there.y - here.y) / lineHeight);
  // A wrapping control has no sideways scrolling to match. The offset is held at 0 or more.
  if (!other.m_bWrap) other.SetXOffset(std::max(0, other.GetXOffset() + (there.x - here.x)));
}

int COwnerDrawEdit::GetMarkLength(int pos) const { return m_marks.GetMarkLength(GetEditText().view(), pos); }

void COwnerDrawEdit::SelectWordAt(int pos) {
  const int at = PosFromIndex(pos);
  const int wordStart = IndexFromPos(WordStartPosition(at, true));
  const int wordEnd = IndexFromPos(WordEndPosition(at, true));
  if (!m_bShowMarks) {
    SetSel(wordStart, wordEnd);
    return;
  }
  const int line = LineFromPosition(at);
  // The scan starts one line above the click, or at the text's start on the first line, so the
  // whole text before it need not be searched.
  const int scanFrom = IndexFromPos(PositionFromLine(std::max(line - 1, 0)));
  const CTextRange r = m_marks.SnapSelection(GetEditText().view(), scanFrom, pos, wordStart, wordEnd);
  SetSel(r.start, r.end);
}

void COwnerDrawEdit::RefreshMarks() {
  const CString text = GetEditText();
  const int length = GetLength();
  std::vector<int> at = ByteOffsets(text);
  // A character the control could not take as it is (a lone surrogate)
  // makes the counts differ: then each position is asked of the control.
  if (at.back() != length) {
    for (size_t i = 0; i < at.size(); ++i) at[i] = PosFromIndex(static_cast<int>(i));
  }
  // With marks off the list is empty, and clearing the indicator below then removes the old ones.
  m_drawnMarks = m_bShowMarks ? m_marks.FindMarks(text.view()) : std::vector<CTextRange>();
  // The clear and fill calls act on the current indicator, so it is chosen first.
  SetIndicatorCurrent(kMarkIndicator);
  IndicatorClearRange(0, length);
  for (const CTextRange& m : m_drawnMarks) IndicatorFillRange(at[m.start], at[m.end] - at[m.start]);
  m_drawnLinks = m_bLinkTracking ? FindLinks(text.view()) : std::vector<CTextRange>();
  StartStyling(0);
  // Style 0 over the whole text wipes earlier line ends and links. Those are laid on afterwards,
  // and a later style replaces an earlier one.
  SetStyling(length, 0);
  if (m_bShowLineEnds) {
    for (int i = 0; i + 1 < text.GetLength(); ++i) {
      // Only a CR directly followed by LF is styled, both bytes together; a CR or LF alone keeps
      // style 0.
      if (text[i] != L'\r' || text[i + 1] != L'\n') continue;
      StartStyling(at[i]);
      SetStyling(at[i + 2] - at[i], kLineEndStyle);
    }
  }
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
  // Moving within one link changes nothing, so the check is not run and the tip not shown again
  // for every mouse move.
  if (link == m_link) return;
  if (link.IsEmpty()) {
    LeaveLink();
    return;
  }
  m_link = link;
  m_strLink = text.Mid(link.start, link.end - link.start);
  // The edit's own check wins over the default. With neither, the reasons are empty: the link is
  // still tracked, but without a tip.
  const auto& check = m_fnLinkWarning ? m_fnLinkWarning : DefaultLinkWarning();
  const CString reasons = check ? check(m_strLink) : CString();
  if (reasons.IsEmpty()) {
    m_strTip.Empty();
    HideLinkTip();
    return;
  }
  m_strTip = reasons + L"\r\n" + m_strLink;
  // The balloon is made at the first warning and then kept. If the factory returns null, the
  // tooltip below is used and the factory is asked again at the next warning.
  if (!m_pLinkTip && DefaultLinkTip()) m_pLinkTip = DefaultLinkTip()(*this);
  if (m_pLinkTip) {
    m_pLinkTip->Show(reasons, m_strLink);
    return;
  }
  // The toolkit's tooltip: it shows after the desktop's hover delay and
  // follows the pointer.
  SetToolTip(ToWxBoxText(m_strTip));
}

// Forgetting the range matters as well as hiding the tip: TrackLinkAt would otherwise take a
// return to the same link for no change and show nothing.
void COwnerDrawEdit::LeaveLink() {
  m_link = {};
  m_strLink.Empty();
  m_strTip.Empty();
  HideLinkTip();
}

void COwnerDrawEdit::OnModified(wxStyledTextEvent& event) {
  event.Skip();
  // Styling and indicator changes raise this event too. Without the filter, RefreshMarks itself
  // would be reported as a change of the text.
  if (!(event.GetModificationType() & (wxSTC_MOD_INSERTTEXT | wxSTC_MOD_DELETETEXT))) return;
  if (!m_bSettingText && m_fnChanged) m_fnChanged();
}

void COwnerDrawEdit::OnMotion(wxMouseEvent& event) {
  event.Skip();
  if (!m_bLinkTracking) return;
  // Close to a character only: right of a short line's end is no link.
  const int index = IndexAtPoint(event.GetPosition());
  if (index < 0) {
    LeaveLink();
    return;
  }
  TrackLinkAt(index);
}

void COwnerDrawEdit::OnHotspotRelease(wxStyledTextEvent& event) {
  event.Skip();
  // Dragging a selection across a link also ends in a release on it; a selection that is not empty
  // means the user was selecting, not clicking.
  if (m_bNoLinkOpen || !m_bLinkTracking || GetSelectionStart() != GetSelectionEnd()) return;
  // The link is found afresh at the clicked position and does not rely on the one tracked while
  // hovering.
  const CTextRange link = FindLinkAt(GetEditText().view(), IndexFromPos(event.GetPosition()));
  if (link.IsEmpty()) return;
  const CString url = GetEditText().Mid(link.start, link.end - link.start);
  // Only the tip goes; the tracked range stays, so small moves on the same link do not bring the
  // tip back.
  HideLinkTip();
  if (m_fnOpenLink) {
    m_fnOpenLink(url);
  } else if (DefaultLinkOpener()) {
    DefaultLinkOpener()(url);
  }
}
