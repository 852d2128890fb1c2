// CMailInfoStatusBar: the status bar of the mail window. It shows the
// line count, the caret's line and column, a loading text and, for the
// rendered HTML view, the icons of what the protections found with their
// tips and the summary. Updates are asked for as kinds (mail_info_status.h)
// and carried out together on the next turn of the loop; a request made
// before the window has a mail waits for MailSet. GUI thread.
#pragma once

#include <wx/statusbr.h>
#include <wx/timer.h>

#include <functional>
#include <vector>

#include "arrival/mail_info_status.h"

class wxStaticBitmap;

// What the bar reads from its window.
class IMailInfoStatusOwner {
 public:
  virtual ~IMailInfoStatusOwner() = default;
  virtual bool HasMail() const = 0;
  virtual int CurrentTab() const = 0;
  virtual bool IsHtmlTextView() const = 0;
  // The HTML view's findings for the page shown.
  virtual CHtmlFindings GetHtmlFindings() const = 0;
  // The mail's first link looks disguised.
  virtual bool BodyHasFakeLink() const = 0;
  virtual CLineCountFacts GetLineCountFacts(int tab) const = 0;
  // The caret of the visible pane of the tab (1-based); false for none.
  virtual bool GetCaret(int tab, int& line, int& column, bool& cut) const = 0;
  // An icon of the bar was clicked.
  virtual void OnStatusIconClick(int part, UINT item, bool alternate) = 0;
};

class CMailInfoStatusBar : public wxStatusBar {
 public:
  CMailInfoStatusBar(wxWindow* parent, IMailInfoStatusOwner& owner);

  // tab -1: the owner's current tab.
  void SetNote(UINT kinds, const CString& note = CString(), UINT noteIcon = 0, int tab = -1);
  void SetNoteNow(UINT kinds, const CString& note = CString(), UINT noteIcon = 0, int tab = -1);
  // The window has its mail: a request that waited for it is carried out.
  void MailSet();
  // The request now, without waiting for the loop (tests, and the window's
  // own first display).
  bool CarryOut();

  // The item of an icon shown in a part, 0 for none.
  UINT FindItemByPart(int part, bool& alternate) const;
  const CStatusSlots& Slots() const { return m_slots; }
  const CString& Summary() const { return m_strSummary; }
  const CString& LastNote() const { return m_strLastNote; }
  bool IsRequestPending() const { return m_requests.IsPending(); }
  // The tip of the icon in a part; empty for none.
  CString GetPartTip(int part) const;
  // The icon the note part shows before its text (0 for none), and that
  // part (-1 for none).
  UINT GetNoteIcon() const { return m_nNoteIcon; }
  int GetNotePart() const { return m_nNotePart; }

 protected:
  // The note part draws its icon, then its text beside it.
  void DrawFieldText(wxDC& dc, const wxRect& rect, int field, int textHeight) override;

 private:
  struct PartIcon {
    UINT item = 0;
    bool alternate = false;
    const wchar_t* tip = nullptr;
    wxStaticBitmap* bitmap = nullptr;
  };
  void Arm();
  void DoFull(int tab);
  void DoLayout(int tab, bool loading);
  void DoIcons(int tab);
  void DoNote(int tab, const CString& note, UINT icon);
  void DoCaret(int tab);
  void DoLoading(int tab);
  void ClearParts();
  void PutIcon(int part, UINT item, bool alternate, const wchar_t* tip);
  void PlaceIcons();
  CStatusMetrics Metrics() const;
  // The application's small icon size.
  int IconPx() const;

  IMailInfoStatusOwner& m_owner;
  wxTimer m_timer;
  CStatusRequests m_requests;
  CStatusSlots m_slots{};
  CString m_strSummary;
  CString m_strLastNote;
  std::vector<PartIcon> m_parts;
  UINT m_nNoteIcon = 0;
  int m_nNotePart = -1;
  wxBitmap m_noteBitmap;
  // The layout in force, for a resize (tab -1: none yet).
  int m_nLayoutTab = -1;
  bool m_bLayoutLoading = false;
};
