// The rules of the colour swatch (CExColorStatic) and the colour picker
// (CColorPickerDlg, color_picker_window.h): the colour being chosen and
// the previews it sends the owner, the original and default colours, the
// history of recently used colours kept in the settings' [Color] section,
// picking from the screen, and how a swatch is drawn. No toolkit here;
// GUI thread only (the screen is sampled on the GUI thread's timer too).
#pragma once

#include <optional>

#include "app/app_settings.h"
#include "platform/types.h"

// A colour as the settings store it: 0x00BBGGRR.
using COLORREF = DWORD;

constexpr COLORREF ColorFromRgb(BYTE r, BYTE g, BYTE b) {
  return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr BYTE RedOf(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
constexpr BYTE GreenOf(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
constexpr BYTE BlueOf(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// The command the owner gets while a colour is chosen (lParam: the
// colour): with each change, and when Cancel puts the original back.
constexpr UINT kCmdColorPreview = 515;
// The picker's own buttons and the first history swatch.
constexpr int kIdColorPick = 598;
constexpr int kIdColorDefault = 588;
constexpr int kIdColorOriginal = 597;
constexpr int kIdColorHistoryFirst = 10000;

// The number of history entries to use: the stored count, kept within
// 0..kColorHistoryCount whatever a damaged settings file says.
int ColorHistoryCount(const CColorSettings& settings);
// The history after choosing c: c first; when it was there already it
// moves to the front, otherwise the list grows, the oldest falling off
// when it is full.
void AddToColorHistory(CColorSettings& settings, COLORREF c);

// The colours of the picker's standard palette, row by row.
constexpr int kPaletteColumns = 8;
constexpr int kPaletteRows = 6;
extern const COLORREF kPaletteColors[kPaletteColumns * kPaletteRows];

class CColorPicker {
 public:
  // live: the bound variable, written with every preview (must outlive
  // the picker); defaultColor: the setting's default.
  CColorPicker(COLORREF* live, COLORREF defaultColor);

  COLORREF GetColor() const { return m_crNew; }
  COLORREF GetOriginal() const { return m_crOriginal; }
  COLORREF GetDefault() const { return m_crDefault; }
  void SetColor(COLORREF c) { m_crNew = c & 0xFFFFFF; }
  void ToOriginal() { SetColor(m_crOriginal); }
  void ToDefault() { SetColor(m_crDefault); }
  // History swatch i (false when there is no such entry).
  bool ToHistory(const CColorSettings& settings, int i);

  // The preview to send after a change: the colour when it differs from
  // the one sent last (the variable takes it), else none.
  std::optional<COLORREF> TakePreview();
  // OK: a changed colour goes into the history.
  void OnOK(CColorSettings& settings) const;
  // Cancel: the variable is put back; the preview that shows the original
  // again, when another one was sent.
  std::optional<COLORREF> OnCancel();

  // Picking from the screen: while it runs, each sample is the colour;
  // when it ends without a click, the colour from before comes back.
  void BeginPick();
  void Sample(COLORREF c);
  void EndPick(bool accept);
  bool IsPicking() const { return m_bPicking; }

 private:
  COLORREF* m_pLiveColor;
  COLORREF m_crOriginal;
  COLORREF m_crLastSent = 0;
  COLORREF m_crDefault;
  COLORREF m_crNew;
  COLORREF m_crBeforePick = 0;
  bool m_bPicking = false;
};

// How a swatch is drawn.
struct CSwatchLook {
  bool hotFrame;  // the hot-light frame (the pointer is over it), else the border colour
  bool round;     // a rounded rectangle on the face colour, else a filled framed square
  int cornerDiameter;
};
CSwatchLook GetSwatchLook(bool pointerInside, bool round);

// The texts of the picker.
inline constexpr const wchar_t* kColorPickText = L"　選択";
inline constexpr const wchar_t* kColorOriginalText = L"もとの色に戻す";
inline constexpr const wchar_t* kColorDefaultText = L"初期値に戻す";
inline constexpr const wchar_t* kColorHistoryText = L"使用した色:";
