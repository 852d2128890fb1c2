// COwnerDrawEdit: the multi-line text control that shows marks (the
// escapes and wildcards of its mark table in the mark colour), a grey
// arrow at every tab and a glyph at every line end, and http(s) links
// under the pointer (blue, underlined, a hand cursor, opened on a click,
// with a warning tooltip when the address looks disguised). It is an
// extended edit (CExEdit, a styled text control): marks are an indicator,
// links a hotspot style; the rules are owner_draw_edit.h. Its text keeps
// CR LF line ends. Positions given and returned are character indexes,
// full-width ints. GUI thread.
#pragma once


#include <functional>
#include <memory>
#include <vector>

#include "controls/ex_edit_window.h"
#include "controls/owner_draw_edit.h"
#include "platform/cstring.h"

class COwnerDrawEdit : public CExEdit {
 public:
  // wrap: lines wrap at the right edge (no horizontal scrolling), else
  // the control scrolls sideways.
  COwnerDrawEdit(wxWindow* parent, wxWindowID id, bool wrap, const wxPoint& pos = wxDefaultPosition,
                 const wxSize& size = wxDefaultSize);

  // --- what is shown ---
  void AddMark(const CString& text, int length) { m_marks.AddMark(text, length); }
  void AddMarkTable(const CMarkRow* rows) { m_marks.AddMarkTable(rows); }
  const COwnerDrawMarks& Marks() const { return m_marks; }
  void ShowMarks(bool marks, bool lineEnds, bool tabs);
  bool IsShowingMarks() const { return m_bShowMarks; }
  void SetTextColor(unsigned rgb);
  void SetBackColor(unsigned rgb);
  void SetFontAndRecalc(const wxFont& font);
  // Left and right margins of the text, in pixels.
  void SetTextMargins(int left, int right);

  // --- text and selection (character indexes) ---
  // Hides the link tip, then shows text; this is not a change by the user.
  void SetEditText(const CString& text);
  CString GetEditText() const;
  void GetSel(int& start, int& end) const;
  // 1-based line and column of the selection's end.
  void GetCaretLineColumn(int& line, int& column) const;
  // The other control gets the same selection and scroll position.
  void SyncScrollTo(COwnerDrawEdit& other);
  int GetMarkLength(int pos) const;
  // A double click at pos: the control's word there, snapped to whole
  // marks while marks are shown.
  void SelectWordAt(int pos);

  // --- links ---
  void SetLinkTracking(bool on);
  void SetNoLinkOpen(bool on) { m_bNoLinkOpen = on; }
  void SetIgnoreEnter(bool on) { m_bIgnoreEnter = on; }
  // Opens a link the user clicked (the program's link opener); null: a
  // click opens nothing.
  void SetLinkOpener(std::function<void(const CString& link)> open) { m_fnOpenLink = std::move(open); }
  // The reasons a link looks disguised, empty when it does not; the tip
  // shows them. Null: the process-wide source (SetDefaultLinkWarning),
  // which the mail display installs with the settings that switch the
  // check on.
  void SetLinkWarning(std::function<CString(const CString& link)> check) { m_fnLinkWarning = std::move(check); }
  static void SetDefaultLinkWarning(std::function<CString(const CString& link)> check);
  // The program's link opener for every edit that has none of its own.
  static void SetDefaultLinkOpener(std::function<void(const CString& link)> open);
  // Where a disguised link's warning shows: a balloon the edit owns, made
  // by the factory the program installs (null: the toolkit's tooltip).
  class ILinkTip {
   public:
    virtual ~ILinkTip() = default;
    virtual void Show(const CString& reasons, const CString& link) = 0;
    virtual void Hide() = 0;
  };
  static void SetDefaultLinkTip(std::function<std::unique_ptr<ILinkTip>(COwnerDrawEdit& edit)> factory);
  // The link under the pointer, hovering: its range, and the tip's text
  // (empty without a warning). Mouse moves call it; so may a test.
  void TrackLinkAt(int pos);
  CTextRange GetTrackedLink() const { return m_link; }
  const CString& GetLinkText() const { return m_strLink; }
  const CString& GetLinkTip() const { return m_strTip; }
  // The balloon of the installed factory, null while none was made.
  ILinkTip* GetLinkTipBalloon() const { return m_pLinkTip.get(); }
  void LeaveLink();

  // --- notices to the owner ---
  // The user changed the text.
  void SetOnUserChange(std::function<void()> changed) { m_fnChanged = std::move(changed); }

  // Draws the marks and links again now. A change draws them when the
  // control next paints, so that a burst of keys draws once.
  void RefreshMarks();
  // The marks and links last drawn (character ranges).
  const std::vector<CTextRange>& GetDrawnMarks() const { return m_drawnMarks; }
  const std::vector<CTextRange>& GetDrawnLinks() const { return m_drawnLinks; }

  // The indicator of marks and the style of links.
  static constexpr int kMarkIndicator = 8;
  static constexpr int kLinkStyle = 1;
  static constexpr int kLineEndStyle = 2;

 protected:
  void OnKeyDown(wxKeyEvent& event) override;
  void OnLeftDClick(wxMouseEvent& event) override;

 private:
  void ApplyLook();
  void OnModified(wxStyledTextEvent& event);
  void OnMotion(wxMouseEvent& event);
  void OnHotspotRelease(wxStyledTextEvent& event);

  COwnerDrawMarks m_marks;
  bool m_bWrap;
  bool m_bShowMarks = false;
  bool m_bShowLineEnds = false;
  bool m_bShowTabs = true;
  bool m_bLinkTracking = false;
  bool m_bNoLinkOpen = false;
  bool m_bIgnoreEnter = false;
  bool m_bSettingText = false;
  unsigned m_crText = 0;
  unsigned m_crBack = 0xFFFFFF;
  CTextRange m_link;
  CString m_strLink;
  CString m_strTip;
  std::vector<CTextRange> m_drawnMarks;
  std::vector<CTextRange> m_drawnLinks;
  std::function<void(const CString&)> m_fnOpenLink;
  std::function<CString(const CString&)> m_fnLinkWarning;
  std::unique_ptr<ILinkTip> m_pLinkTip;
  void HideLinkTip();
  std::function<void()> m_fnChanged;
};
