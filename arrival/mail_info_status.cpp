/*
 * Turns the HTML findings and the state of the view into what the status bar shows: icon slots,
 * part widths, part numbers and texts. MakeHtmlSlots comes first for a rendered page, and its
 * slots go to StatusPartWidths, StatusIconParts and StatusNotePart, whose part numbers agree only
 * when all get the same slots. CStatusRequests alone keeps changing state: it merges update
 * requests until they are taken.
 */
#include "arrival/mail_info_status.h"

const wchar_t kBodyFakeLinkSummary[] = L"偽装リンクが存在します";

namespace {

struct CReferenceIcons {
  UINT neutralised;
  const wchar_t* neutralisedTip;
  UINT detected;
  const wchar_t* detectedTip;
};

// Indexed by EHtmlReferenceKind, so the rows must keep the enum's order; row k fills slot 2 + k.
constexpr CReferenceIcons kReferenceIcons[kRefKindCount] = {
    {596, L"スクリプトを検出し無効化しました", 600, L"スクリプトを検出しました"},
    {597, L"外部スタイルシート参照を検出し無効化しました", 601, L"外部スタイルシート参照を検出しました"},
    {615, L"外部リソース参照を検出し無効化しました", 616, L"外部リソース参照を検出しました"},
    {598, L"Webフォント参照を検出し無効化しました", 602, L"Webフォント参照を検出しました"},
    {599, L"外部背景画像参照を検出し無効化しました", 603, L"外部背景画像参照を検出しました"},
};

constexpr UINT kHiddenIcon = 532;
constexpr UINT kFakeLinkIcon = 576;
constexpr UINT kStyleSplitIcon = 647;

// Without the noteExempt test a page with no hidden elements would pass, as 0 == 0.
bool AllHiddenExempt(const CHtmlFindings& f) { return f.noteExempt && f.hiddenTotal == f.hiddenExempt; }

}  // namespace

const std::vector<UINT>& StatusIconItems() {
  static const std::vector<UINT> items = {532, 576, 596, 600, 597, 601, 615, 616, 598, 602, 599, 603, 647};
  return items;
}

CStatusSlots MakeHtmlSlots(const CHtmlFindings& f) {
  CStatusSlots slots{};
  if (AllHiddenExempt(f))
    slots[0] = {kHiddenIcon, true, L"無視した隠し要素があります"};
  else if (f.noteHidden)
    slots[0] = {kHiddenIcon, false, L"隠し要素を検出しました"};
  if (f.noteFake) slots[1] = {kFakeLinkIcon, false, L"偽装リンクを検出しました"};
  for (int kind = 0; kind < kRefKindCount; ++kind) {
    const CReferenceIcons& icons = kReferenceIcons[kind];
    // What was neutralised was found too: the stronger finding shows.
    if (f.neutralised[kind])
      slots[2 + kind] = {icons.neutralised, false, icons.neutralisedTip};
    else if (f.detected[kind])
      slots[2 + kind] = {icons.detected, false, icons.detectedTip};
  }
  if (f.styleSplit) slots[7] = {kStyleSplitIcon, false, L"<style>タグを検出しました"};
  return slots;
}

CString MakeHtmlSummary(const CHtmlFindings& f) {
  CString summary;
  // Tests noteMarked where the slot tests noteHidden, so the icon can show without this text.
  if (f.noteMarked && !AllHiddenExempt(f)) summary += L"隠し要素";
  if (f.noteFake) {
    if (!summary.IsEmpty()) summary += L"・";
    summary += L"偽装リンク";
  }
  if (!summary.IsEmpty()) summary += L"が存在します．";
  if (f.timedOut) summary += L"(タイムアウトしました)";
  return summary;
}

// One part takes the width the others leave. With the default metrics g is 8 and w is 24; a
// rendered page with slots 0 and 3 filled gives {8, 24, rest, 24}, and rest is 500 - 56 - 16 =
// 428.
std::vector<int> StatusPartWidths(int tab, bool htmlTextView, bool loading, const CStatusSlots& slots,
                                  const CStatusMetrics& m) {
  const int g = 4 * m.gap;
  const int w = m.smallIcon + g;
  std::vector<int> widths;
  int restAt = -1;
  if (loading) {
    widths = {g, 0};
    restAt = 1;
  } else if (tab != kMailTabHtml) {
    widths = {g, g + 200, g + 80, w, 0};
    restAt = 4;
  } else if (htmlTextView) {
    widths = {g, g + 240, 0};
    restAt = 2;
  } else {
    widths.push_back(g);
    for (int s = 0; s < 2; ++s)
      if (slots[s].icon) widths.push_back(w);
    // Read before the push, so it is the index of the summary part added next.
    restAt = static_cast<int>(widths.size());
    widths.push_back(0);
    for (int s = 2; s < kStatusSlotCount; ++s)
      if (slots[s].icon) widths.push_back(w);
  }
  int others = 0;
  for (int i = 0; i < static_cast<int>(widths.size()); ++i)
    if (i != restAt) others += widths[i];
  const int rest = m.clientWidth - others - m.scrollBarWidth;
  // A window narrower than the fixed parts gives 0, never a negative width.
  widths[restAt] = rest > 0 ? rest : 0;
  return widths;
}

std::array<int, kStatusSlotCount> StatusIconParts(const CStatusSlots& slots, int& summaryPart) {
  std::array<int, kStatusSlotCount> parts;
  parts.fill(-1);
  // Part 0 is the leading gap. With slots 0 and 3 filled, slot 0 gets part 1, the summary 2 and
  // slot 3 part 3, matching StatusPartWidths.
  int part = 1;
  for (int s = 0; s < 2; ++s)
    if (slots[s].icon) parts[s] = part++;
  summaryPart = part++;
  for (int s = 2; s < kStatusSlotCount; ++s)
    if (slots[s].icon) parts[s] = part++;
  return parts;
}

int StatusNotePart(int tab, bool htmlTextView, const CStatusSlots& slots) {
  // Part 4 is the stretching last part of the body and header layout.
  if (tab != kMailTabHtml) return 4;
  if (htmlTextView) return -1;
  int summaryPart = 1;
  StatusIconParts(slots, summaryPart);
  return summaryPart;
}

CString StatusLineCountText(const CLineCountFacts& f) {
  CString text;
  if (f.tab == kMailTabHtml) {
    if (f.htmlTextView) text.Format(L"HTMLテキスト %d 行", f.paneLines);
    return text;
  }
  if (f.tab == kMailTabHeader) {
    text.Format(L"ヘッダ %d 行", f.paneLines);
    return text;
  }
  int count = f.paneLines;
  // A multipart mail with only an HTML part keeps the pane's count; with neither part it counts 0.
  if (f.multipart && !f.wholeMultipart) {
    if (f.hasTextPart)
      count = f.textPartLines;
    else if (!f.hasHtmlPart)
      count = 0;
  }
  // A negative count means no text at all, not a zero.
  if (count < 0) return text;
  if (!f.multipart)
    text.Format(L"本文 %d 行", count);
  else if (f.wholeMultipart)
    text.Format(L"マルチパート全体 %d 行", count);
  else
    text.Format(L"テキストパート %d 行", count);
  return text;
}

CString StatusCaretText(int line, int column, bool cut) {
  CString text;
  text.Format(cut ? L" %d, %d（表示打ち切り）" : L" %d, %d", line, column);
  return text;
}

CString StatusLoadingText(int tab) {
  if (tab == kMailTabBody) return L"テキスト読み込み中...";
  if (tab == kMailTabHtml) return L"ページ読み込み中...";
  return CString();
}

void CStatusRequests::Add(UINT kinds, const CString& note, UINT noteIcon, int tab) {
  m_nKinds |= kinds;
  m_strNote = note;
  m_nNoteIcon = noteIcon;
  m_nTab = tab;
}

CStatusRequests::Request CStatusRequests::Take() {
  Request r{m_nKinds, m_strNote, m_nNoteIcon, m_nTab};
  *this = CStatusRequests();
  return r;
}

void CStatusRequests::PutBack(const Request& request) {
  // What was asked for meanwhile is newer: its note and tab stay.
  if (!IsPending()) {
    Add(request.kinds, request.note, request.noteIcon, request.tab);
    return;
  }
  // Only the kinds merge: a full update (0x40) put back onto a waiting caret update (0x10) gives
  // 0x50 with the caret request's note and tab.
  m_nKinds |= request.kinds;
}
