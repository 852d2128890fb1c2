/*
 * Keeps the colour being chosen apart from the caller's live colour. Changes collect in m_crNew,
 * and TakePreview copies them to the live colour and reports them; OnCancel puts the starting
 * colour back, while OnOK only records a changed choice in the history. Screen sampling sits on
 * top, with its own colour to return to.
 */
#include "controls/color_picker.h"

const COLORREF kPaletteColors[kPaletteColumns * kPaletteRows] = {
    ColorFromRgb(255, 128, 128), ColorFromRgb(255, 255, 128), ColorFromRgb(128, 255, 128), ColorFromRgb(0, 255, 128),
    ColorFromRgb(128, 255, 255), ColorFromRgb(0, 128, 255),   ColorFromRgb(255, 128, 192), ColorFromRgb(255, 128, 255),
    ColorFromRgb(255, 0, 0),     ColorFromRgb(255, 255, 0),   ColorFromRgb(128, 255, 0),   ColorFromRgb(0, 255, 64),
    ColorFromRgb(0, 255, 255),   ColorFromRgb(0, 128, 192),   ColorFromRgb(128, 128, 192), ColorFromRgb(255, 0, 255),
    ColorFromRgb(128, 64, 64),   ColorFromRgb(255, 128, 64),  ColorFromRgb(0, 255, 0),     ColorFromRgb(0, 128, 128),
    ColorFromRgb(0, 64, 128),    ColorFromRgb(128, 128, 255), ColorFromRgb(128, 0, 64),    ColorFromRgb(255, 0, 128),
    ColorFromRgb(128, 0, 0),     ColorFromRgb(255, 128, 0),   ColorFromRgb(0, 128, 0),     ColorFromRgb(0, 128, 64),
    ColorFromRgb(0, 0, 255),     ColorFromRgb(0, 0, 160),     ColorFromRgb(128, 0, 128),   ColorFromRgb(128, 0, 255),
    ColorFromRgb(64, 0, 0),      ColorFromRgb(128, 64, 0),    ColorFromRgb(0, 64, 0),      ColorFromRgb(0, 64, 64),
    ColorFromRgb(0, 0, 128),     ColorFromRgb(0, 0, 64),      ColorFromRgb(64, 0, 64),     ColorFromRgb(64, 0, 128),
    ColorFromRgb(0, 0, 0),       ColorFromRgb(128, 128, 0),   ColorFromRgb(128, 128, 64),  ColorFromRgb(128, 128, 128),
    ColorFromRgb(64, 128, 128),  ColorFromRgb(192, 192, 192), ColorFromRgb(255, 255, 192), ColorFromRgb(255, 255, 255),
};

// Limits the stored count to the array, so a settings value of -3 counts as 0.
int ColorHistoryCount(const CColorSettings& settings) {
  const int n = settings.m_nHistoryCount;
  return n < 0 ? 0 : (n > kColorHistoryCount ? kColorHistoryCount : n);
}

// Moves a known colour to the front or inserts a new one there, without duplicates. With A, B, C
// stored, adding C gives C, A, B; adding D gives D, A, B, C if there is room.
void AddToColorHistory(CColorSettings& settings, COLORREF c) {
  int* h = settings.m_nColorHistory;
  const int value = static_cast<int>(c & 0xFFFFFF);
  int count = ColorHistoryCount(settings);
  int at = -1;
  for (int i = 0; i < count; ++i)
    if (h[i] == value) {
      at = i;
      break;
    }
  if (at == 0) return;
  if (at < 0) {
    if (count < kColorHistoryCount) ++count;
    at = count - 1;  // the last place, falling off when the list was full
  }
  // Runs from the back so that each entry is copied before it is overwritten.
  for (int i = at; i > 0; --i) h[i] = h[i - 1];
  h[0] = value;
  settings.m_nHistoryCount = count;
}

CColorPicker::CColorPicker(COLORREF* live, COLORREF defaultColor)
    : m_pLiveColor(live),
      m_crOriginal(live ? *live & 0xFFFFFF : 0),
      m_crDefault(defaultColor & 0xFFFFFF),
      m_crNew(m_crOriginal) {}

bool CColorPicker::ToHistory(const CColorSettings& settings, int i) {
  if (i < 0 || i >= ColorHistoryCount(settings)) return false;
  SetColor(static_cast<COLORREF>(settings.m_nColorHistory[i]));
  return true;
}

// Yields a colour once per change; repeated calls without a new choice return nothing and leave
// the live colour untouched.
std::optional<COLORREF> CColorPicker::TakePreview() {
  if (m_crNew == m_crLastSent) return std::nullopt;
  if (m_pLiveColor) *m_pLiveColor = m_crNew;
  m_crLastSent = m_crNew;
  return m_crNew;
}

void CColorPicker::OnOK(CColorSettings& settings) const {
  if (m_crNew != m_crOriginal) AddToColorHistory(settings, m_crNew);
}

std::optional<COLORREF> CColorPicker::OnCancel() {
  // Restored even when the choice is back at the original, since an earlier preview may have
  // changed the live colour.
  if (m_pLiveColor) *m_pLiveColor = m_crOriginal;
  if (m_crNew == m_crOriginal) return std::nullopt;
  m_crNew = m_crLastSent = m_crOriginal;
  return m_crOriginal;
}

void CColorPicker::BeginPick() {
  // A second call during a pick keeps the first saved colour, so rejecting never returns to a
  // sampled one.
  if (!m_bPicking) m_crBeforePick = m_crNew;
  m_bPicking = true;
}

void CColorPicker::Sample(COLORREF c) {
  if (m_bPicking) SetColor(c);
}

// Accepting keeps the last sampled colour; samples arriving afterwards are ignored.
void CColorPicker::EndPick(bool accept) {
  if (!m_bPicking) return;
  m_bPicking = false;
  if (!accept) m_crNew = m_crBeforePick;
}

CSwatchLook GetSwatchLook(bool pointerInside, bool round) { return {pointerInside, round, round ? 8 : 0}; }
