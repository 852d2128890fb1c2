// CHtmlReportDlg: the modeless dialog "HTMLの情報" listing what a mail's
// HTML refers to, a labelled pane a kind, in one of six views chosen by
// the radio buttons in the bottom row, with the link and image counts in
// its status bar. The lists, labels and geometry are html_report_model.h's;
// the mail window refills it for each mail it shows. GUI thread.
#pragma once

#include <wx/dialog.h>

#include <array>

#include "htmlview/html_report_host.h"
#include "htmlview/html_report_model.h"

class COwnerDrawEdit;
class wxButton;
class wxRadioButton;
class wxStaticText;
class wxStatusBar;

class CHtmlReportDlg : public wxDialog {
 public:
  // anchor: the window it is placed beside (the mail window's HTML
  // toolbar, or the HTML view) when no place of its own is stored.
  CHtmlReportDlg(wxWindow* parent, IHtmlReportHost& host, wxWindow* anchor);

  // A mail's report and HTML text (its lines joined with CR LF), with the
  // treatment whose collectors read it.
  void SetReport(const CHtmlLinkReport& report, const CString& htmlText, CHtmlTreatment& treatment, bool rebuild = true);
  // A mail without HTML: the rows stay, every count 0.
  void ClearLists(bool rebuild = true);
  void ShowView(int view);
  const CHtmlReportModel& Model() const { return m_model; }
  bool Destroy() override;

 private:
  void Build();
  void Place(wxWindow* anchor);
  void RecalcLayout(bool newMinimum);
  CHtmlReportMetrics Measure() const;

  IHtmlReportHost& m_host;
  CHtmlReportModel m_model;
  std::array<wxStaticText*, kReportKindCount> m_labels{};
  std::array<COwnerDrawEdit*, kReportKindCount> m_panes{};
  std::array<wxRadioButton*, kReportViewCount> m_radios{};
  wxButton* m_pOk = nullptr;
  wxStatusBar* m_pStatus = nullptr;
  bool m_bLayingOut = false;
  bool m_bInitialised = false;
  bool m_bMoved = false;
  bool m_bClosing = false;
};

// Opens the dialog shown beside anchor; null when it could not be made.
CHtmlReportDlg* OpenHtmlReportDlg(wxWindow* parent, IHtmlReportHost& host, wxWindow* anchor);
