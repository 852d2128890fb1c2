// CFindDlgLogic: the rules of the find dialog (find_dlg_window.h), the
// modeless search box of the arrived-mail list ("Mail") and the spam-list
// window ("Spam"). It does not search: it keeps the kind's settings (the
// last text, the places, the option, the position), works out the flags
// of each request and hands it to the owner's find or filter function.
// GUI thread; the functions run synchronously on it.
#pragma once

#include <array>
#include <functional>

#include "app/app_settings.h"
#include "platform/cstring.h"
#include "platform/types.h"

// Flags handed to the owner's functions.
constexpr UINT kFindNext = 0x01;
constexpr UINT kFindPrev = 0x02;
constexpr UINT kFindNewText = 0x10;  // the text differs from the last search text
constexpr UINT kFindPlaceBits[3] = {0x100, 0x200, 0x400};
constexpr UINT kFindPlaceMask = 0x700;
constexpr int kFindHistorySlots = kSettingsListKeyCount;

// The kind's position in the application's list of find kinds; -1 for a
// name that is not one.
int FindKindIndex(const CString& kindName);

// What the dialog shows at the moment of a request.
struct CFindDlgView {
  CString text;
  std::array<bool, 3> checked{};
  bool exceptInAlphaPhrase = false;
};

class CFindDlgLogic {
 public:
  using FindFn = std::function<void(const CString& text, UINT flags)>;
  using FilterFn = std::function<void(const CString& text, UINT flags, BOOL on)>;

  // settings: the kind's settings, which the dialog reads and writes (they
  // must outlive it). labels: the three places' texts; an empty one hides
  // its check box. filter may be empty (no filter button).
  CFindDlgLogic(CFindKindSettings& settings, const CString& caption, const std::array<CString, 3>& labels,
                FindFn find, FilterFn filter, bool filterPressed);

  const CString& GetCaption() const { return m_strCaption; }
  const CString& GetLabel(int i) const { return m_labels[static_cast<size_t>(i)]; }
  bool IsPlaceShown(int i) const { return !GetLabel(i).IsEmpty(); }
  bool IsPlacesLabelShown() const { return IsPlaceShown(0) || IsPlaceShown(1) || IsPlaceShown(2); }
  bool HasFilter() const { return static_cast<bool>(m_fnFilter); }
  bool HasStoredPosition() const { return m_settings.m_nPosX != -1; }

  // The dialog as it opens: the last text, the places checked from the
  // stored flags (a hidden place is never checked), the option.
  CFindDlgView InitialView() const;

  // Whether the find buttons can be used: a text, and a place to search
  // when the dialog offers places.
  bool AreFindButtonsEnabled(const CFindDlgView& view) const;

  // The common step of every request: the find function for a find, the
  // filter function for a filter; an empty text passes on only a filter
  // switched off. True when a function was called.
  bool Search(const CFindDlgView& view, UINT direction, bool filter, BOOL on);

  // The events; each returns whether the find buttons are enabled.
  bool OnTextEdited(const CFindDlgView& view);    // typed, or a history entry chosen
  bool OnPlaceClicked(const CFindDlgView& view);
  void OnFindNext(const CFindDlgView& view) { Search(view, kFindNext, false, TRUE); }
  void OnFindPrev(const CFindDlgView& view) { Search(view, kFindPrev, false, TRUE); }
  // The filter button: the owner switches its filter and shows the new
  // state through SetFilterPressed.
  void OnFilterButton(const CFindDlgView& view) { Search(view, 0, true, m_bFilterPressed ? FALSE : TRUE); }
  void SetFilterPressed(bool on) { m_bFilterPressed = on; }
  bool IsFilterPressed() const { return m_bFilterPressed; }

  // The dialog closes at (x, y) with that size: the settings take the
  // position and the places (the direction bits dropped).
  void OnClose(const CFindDlgView& view, int x, int y, int width, int height);

  static UINT PlaceBits(const CFindDlgView& view);

 private:
  CFindKindSettings& m_settings;
  CString m_strCaption;
  std::array<CString, 3> m_labels;
  FindFn m_fnFind;
  FilterFn m_fnFilter;
  bool m_bFilterPressed = false;
};
