// The rules of the HTML information dialog: what a mail's HTML refers to,
// sorted into up to eight labelled lists (links, images, embedded and
// external scripts, style sheets, resources, web fonts, background
// images), each shown in one of six views (whole URL, host and path,
// host, path, file, query); its labels, pane texts, status text and the
// geometry of its rows. The window only shows what this gives. GUI thread.
#pragma once

#include <array>
#include <vector>

#include "core/window_placement.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/types.h"

class CHtmlLinkReport;
class CHtmlTreatment;

// The kinds of list, in the order the slots are filled.
enum EHtmlReportKind {
  kReportLinks,
  kReportImages,
  kReportEmbeddedScripts,
  kReportScriptUrls,
  kReportStyleSheets,
  kReportResources,
  kReportWebFonts,
  kReportBackgroundImages,
  kReportKindCount
};
constexpr int kReportViewCount = 6;
constexpr int kReportMinSlots = 2;

// The control ids: labels and panes slot by slot, the six view buttons.
constexpr int kIdcReportLabels[kReportKindCount] = {1382, 1383, 1385, 1386, 1387, 1389, 1392, 1394};
constexpr int kIdcReportPanes[kReportKindCount] = {1372, 1374, 1375, 1378, 1379, 1388, 1391, 1393};
constexpr int kIdcReportViews[kReportViewCount] = {1376, 1390, 1377, 1384, 1380, 1381};

struct CHtmlReportTexts {
  const wchar_t* title;
  const wchar_t* labels[kReportKindCount];  // each with one %d
  const wchar_t* views[kReportViewCount];
  const wchar_t* ok;
  const wchar_t* status;  // two %d: links, images
};
const CHtmlReportTexts& HtmlReportTexts();

class CHtmlReportModel {
 public:
  // Fills the slots from the mail's report and its HTML text (the HTML
  // part's lines joined with CR LF), running the treatment's collectors;
  // builds the views.
  void SetReport(const CHtmlLinkReport& report, const CString& htmlText, CHtmlTreatment& treatment);
  // Empties the lists of the slots in use; the slots stay.
  void ClearLists();
  // The six views of every slot from its list, and the status text.
  void BuildViews();

  void SetView(int view);  // -1 keeps the current view
  int GetView() const { return m_nView; }
  int GetSlotCount() const { return m_nSlots; }
  int GetSlotKind(int slot) const { return m_kinds[static_cast<size_t>(slot)]; }
  // The slot's label and pane text for the current view.
  CString GetLabel(int slot) const;
  CString GetPaneText(int slot) const;
  const CStringArray& GetViewItems(int slot, int view) const {
    return m_views[static_cast<size_t>(slot)][static_cast<size_t>(view)];
  }
  const CString& GetStatusText() const { return m_strStatus; }

 private:
  void SetSlot(int slot, int kind, const CStringArray& items);

  std::array<int, kReportKindCount> m_kinds{};
  std::array<CStringArray, kReportKindCount> m_sources;
  std::array<std::array<CStringArray, kReportViewCount>, kReportKindCount> m_views;
  int m_nSlots = kReportMinSlots;
  int m_nView = 0;
  int m_nLinkCount = 0;
  int m_nImageCount = 0;
  CString m_strStatus;
};

struct CReportSize {
  int cx = 0;
  int cy = 0;
  bool operator==(const CReportSize&) const = default;
};

// What the layout measures once from the form, in pixels.
struct CHtmlReportMetrics {
  int rowHeight = 0;        // one label and its pane
  int gap = 0;              // above the first label and between the rows
  int labelHeight = 0;
  int labelLeft = 0;
  int paneLeft = 0;
  CReportSize ok;                 // the OK button
  int okRight = 0;          // its distance from the right edge
  int okBottom = 0;         // and from the bottom, above the status bar
  int radioLeft = 0;
  int radioGap = 0;
  std::array<int, kReportViewCount> radioWidths{};
  int radioHeight = 0;
  int statusHeight = 0;
  CReportSize nonClient;          // the frame around the client area
};

struct CHtmlReportLayout {
  PlacementRect ok;
  std::array<PlacementRect, kReportViewCount> radios;
  std::vector<PlacementRect> labels;  // one a slot in use
  std::vector<PlacementRect> panes;
  PlacementRect status;
};

// The smallest window size for that many slots: the OK button 4 pixels
// right of the last view button, and every row with two OK heights.
CReportSize HtmlReportMinSize(const CHtmlReportMetrics& m, int slots);
// The controls for a client area of that size.
CHtmlReportLayout LayoutHtmlReport(const CHtmlReportMetrics& m, CReportSize client, int slots);
