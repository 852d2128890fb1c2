/*
 * Sorts what a mail refers to into slots and prepares each view's list in advance, so that
 * changing the view parses nothing. SetReport and ClearLists both end in BuildViews, which has to
 * follow each change of the slots or counts; labels, pane texts and the status text are then read
 * from its results. The two geometry functions stand apart: they compute from the given pixel
 * measures and touch no window.
 */
#include "htmlview/html_report_model.h"

#include <algorithm>

#include "core/url_util.h"
#include "htmlview/html_treatment.h"
#include "mailmodel/mail_text_views.h"

namespace {

// The view button row stands this far left of the OK button at the least.
constexpr int kRadioToOkGap = 4;

const wchar_t* const kDataImage = L"data:image/";

// Ignores case, so "DATA:Image/" counts as the prefix too.
bool StartsWith(const CString& s, const wchar_t* prefix) {
  const int n = static_cast<int>(std::wcslen(prefix));
  return s.GetLength() >= n && s.Left(n).CompareNoCase(prefix) == 0;
}

// The host part without the scheme: "http://a.example/" -> "a.example/".
CString WithoutScheme(const CString& site) {
  const int p = site.Find(L"://");
  // Text without "://" comes back whole.
  return p < 0 ? site : site.Mid(p + 3);
}

CStringArray ToArray(const std::vector<std::wstring>& items) {
  CStringArray out;
  for (const std::wstring& s : items) out.Add(CString(s.c_str()));
  return out;
}

}  // namespace

// The labels stand in the order of EHtmlReportKind, because GetLabel picks them by kind and not by
// slot.
const CHtmlReportTexts& HtmlReportTexts() {
  static const CHtmlReportTexts texts = {
      L"HTMLの情報",
      {L"リンクの一覧（%d件）", L"画像の一覧（%d件）", L"埋め込みスクリプトの一覧（%d件）",
       L"外部スクリプト参照の一覧（%d件）", L"外部スタイルシート参照の一覧（%d件）", L"外部リソース参照の一覧（%d件）",
       L"Webフォント参照の一覧（%d件）", L"外部背景画像参照の一覧（%d件）"},
      {L"URL/全体", L"ドメイン+パス", L"ドメイン", L"パス", L"ファイル", L"URLパラメータ"},
      L"OK",
      L" リンク数 %d    画像数 %d",
  };
  return texts;
}

void CHtmlReportModel::SetSlot(int slot, int kind, const CStringArray& items) {
  m_kinds[static_cast<size_t>(slot)] = kind;
  m_sources[static_cast<size_t>(slot)] = items;
}

void CHtmlReportModel::SetReport(const CHtmlLinkReport& report, const CString& htmlText, CHtmlTreatment& treatment) {
  SetSlot(0, kReportLinks, report.m_strLinks);
  SetSlot(1, kReportImages, report.m_strImages);
  // These counts come from the report and feed the status text, while labels count list entries,
  // so the two can differ. A negative count is taken as 0.
  m_nLinkCount = std::max(report.m_nLinkCount, 0);
  m_nImageCount = std::max(report.m_nImageCount, 0);
  // Links and images hold slots 0 and 1 even when empty; the collectors' lists are appended after
  // them.
  int slot = kReportMinSlots;
  const std::wstring html = htmlText.str();
  using Collector = int (CHtmlTreatment::*)(const std::wstring&, std::vector<std::wstring>&);
  const std::pair<int, Collector> collectors[] = {
      {kReportEmbeddedScripts, &CHtmlTreatment::CollectEmbeddedScripts},
      {kReportScriptUrls, &CHtmlTreatment::CollectScriptUrls},
      {kReportStyleSheets, &CHtmlTreatment::CollectImportUrls},
      {kReportResources, &CHtmlTreatment::CollectLinkUrls},
      {kReportWebFonts, &CHtmlTreatment::CollectFontFaceUrls},
      {kReportBackgroundImages, &CHtmlTreatment::CollectBackgroundImageUrls},
  };
  for (const auto& [kind, collect] : collectors) {
    std::vector<std::wstring> found;
    (treatment.*collect)(html, found);
    // An empty list takes no slot, so slot and kind drift apart: if only web fonts are found, slot
    // 2 has kind 6. With all six lists found the slots end at 8, the size of the arrays.
    if (found.empty()) continue;
    SetSlot(slot++, kind, ToArray(found));
  }
  m_nSlots = slot;
  BuildViews();
}

void CHtmlReportModel::ClearLists() {
  for (int i = 0; i < m_nSlots; ++i) m_sources[static_cast<size_t>(i)].RemoveAll();
  m_nLinkCount = 0;
  m_nImageCount = 0;
  BuildViews();
}

// Clears the views of all kinds first, also beyond m_nSlots, so nothing of a previous mail with
// more lists stays behind.
void CHtmlReportModel::BuildViews() {
  for (int i = 0; i < kReportKindCount; ++i) {
    auto& views = m_views[static_cast<size_t>(i)];
    for (CStringArray& v : views) v.RemoveAll();
    if (i >= m_nSlots) continue;
    const int kind = m_kinds[static_cast<size_t>(i)];
    for (const CString& item : m_sources[static_cast<size_t>(i)]) {
      views[0].Add(item);
      // Script text and inline image data have no host or path, so they appear in view 0 only and
      // the other views count fewer entries.
      if (kind == kReportEmbeddedScripts || (kind == kReportImages && StartsWith(item, kDataImage))) continue;
      const CUrlHostPath parts = SplitUrlHostPath(item);
      CString host = WithoutScheme(parts.site);
      views[1].Add(host + parts.path);
      // A host that is just "/" is kept rather than emptied.
      if (host.GetLength() > 1 && host[host.GetLength() - 1] == L'/') host = host.Left(host.GetLength() - 1);
      views[2].Add(host);
      views[3].Add(parts.path);
      views[4].Add(parts.fileName);
      views[5].Add(parts.query);
    }
    // Done for each view by itself, since different URLs can share a host or a file name.
    for (CStringArray& v : views) SortUniqueStrings(v, true);
  }
  m_strStatus.Empty();
  // With both counts 0 the status text stays empty instead of showing two zeros.
  if (m_nLinkCount != 0 || m_nImageCount != 0) m_strStatus.Format(HtmlReportTexts().status, m_nLinkCount, m_nImageCount);
}

void CHtmlReportModel::SetView(int view) {
  if (view >= 0 && view < kReportViewCount) m_nView = view;
}

CString CHtmlReportModel::GetLabel(int slot) const {
  CString label;
  // The number is that of the current view's list, so it can change when the view does.
  label.Format(HtmlReportTexts().labels[m_kinds[static_cast<size_t>(slot)]],
               static_cast<int>(GetViewItems(slot, m_nView).GetSize()));
  return label;
}

CString CHtmlReportModel::GetPaneText(int slot) const {
  CString text;
  for (const CString& item : GetViewItems(slot, m_nView)) text += item + L"\r\n";
  return text;
}

CReportSize HtmlReportMinSize(const CHtmlReportMetrics& m, int slots) {
  int radiosRight = m.radioLeft;
  for (int w : m.radioWidths) radiosRight += w + m.radioGap;
  // Takes back the gap added after the last button. With left 7, six widths of 60 and gaps of 8,
  // the right edge is 7 + 408 - 8 = 407.
  radiosRight -= m.radioGap;
  const int width = radiosRight + kRadioToOkGap + m.ok.cx + m.okRight + m.nonClient.cx;
  const int height = m.statusHeight + m.rowHeight * slots + 2 * m.ok.cy + m.nonClient.cy;
  return {width, height};
}

// Works from the bottom up: status bar, OK button above it, view buttons centred on OK, and the
// rows share what remains.
CHtmlReportLayout LayoutHtmlReport(const CHtmlReportMetrics& m, CReportSize client, int slots) {
  CHtmlReportLayout l;
  const int bottom = client.cy - m.statusHeight;
  l.status = {0, bottom, client.cx, client.cy};
  l.ok = {client.cx - m.okRight - m.ok.cx, bottom - m.okBottom - m.ok.cy, client.cx - m.okRight, bottom - m.okBottom};
  const int radioTop = l.ok.top + (m.ok.cy - m.radioHeight) / 2;
  int x = m.radioLeft;
  for (int i = 0; i < kReportViewCount; ++i) {
    const int w = m.radioWidths[static_cast<size_t>(i)];
    l.radios[static_cast<size_t>(i)] = {x, radioTop, x + w, radioTop + m.radioHeight};
    x += w + m.radioGap;
  }
  // Keeps the division below valid when there are no slots.
  const int rows = std::max(slots, 1);
  const int h = (l.ok.top - m.gap) / rows;
  for (int i = 0; i < slots; ++i) {
    const int top = m.gap + i * h;
    l.labels.push_back({m.labelLeft, top, l.ok.right, top + m.labelHeight});
    // The pane ends at (i + 1) * h and the next label starts one gap lower. With a gap of 7, OK at
    // 407 and two slots, h is 200: the rows run from 7 to 200 and from 207 to 400.
    l.panes.push_back({m.paneLeft, top + m.labelHeight, l.ok.right, (i + 1) * h});
  }
  return l;
}
