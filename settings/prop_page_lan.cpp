/*
 * Keeps the working copy behind the LAN settings page and turns it back into stored settings. Load
 * copies the filters and port switches in, the edit commands change that copy, and Save writes it
 * back and reports whether anything changed. The filter array and the row list run in parallel:
 * row i shows filter i, so an edit that adds, deletes or moves an entry must do so in both.
 * Commands act on the selection held in the rows, which must be current before the call.
 */
#include "settings/prop_page_lan.h"

#include "app/save_scheduler.h"
#include "controls/ex_property_sheet.h"

namespace {

constexpr int kMaxPort = 65535;

bool IsDigit(wchar_t c) { return c >= L'0' && c <= L'9'; }
bool IsBlank(wchar_t c) { return c == L' ' || c == L'\t'; }

// The leading decimal number, as the port field has always been read: 0
// when the text does not start with a digit, and never past the largest
// port.
int LeadingNumber(const CString& text) {
  int i = 0;
  const int n = text.GetLength();
  while (i < n && IsBlank(text[i])) ++i;
  long long v = 0;
  for (; i < n && IsDigit(text[i]); ++i) {
    v = v * 10 + (text[i] - L'0');
    // Returning here also stops v from growing without bound on a long run of digits: "70000"
    // reaches 7000, then 70000, and comes back as 65535. Text after the digits is ignored, so "
    // 80a" gives 80.
    if (v > kMaxPort) return kMaxPort;
  }
  return static_cast<int>(v);
}

}  // namespace

CString LanControlTip(int id) {
  switch (id) {
    case kIdcLanList: return L"感知するアドレスのフィルタです。上から順に調べ、最初に合ったもので決まります。";
    case kIdcLanDelete: return L"選択したフィルタを削除します。";
    case kIdcLanEdit: return L"選択したフィルタを設定します。";
    case kIdcLanNew: return L"新しいフィルタを追加します。";
    case kIdcLanCopy: return L"選択したフィルタを複製します。";
    case kIdcLanUp: return L"選択したフィルタを上へ移動します。";
    case kIdcLanDown: return L"選択したフィルタを下へ移動します。";
    case kIdcLanSenseHttp: return L"HTTP(80番ポート)の接続を感知します。";
    case kIdcLanSenseHttps: return L"HTTPS(443番ポート)の接続を感知します。";
    case kIdcLanSenseAll: return L"すべてのポートの接続を感知します。";
    case kIdcLanSenseOther: return L"右に指定したポートの接続を感知します。";
    case kIdcLanOtherPort: return L"感知するポート番号です。";
    default: return CString();
  }
}

// --- the page ------------------------------------------------------------------

int CPropPageLanModel::AddRow(const CNetworkAddress& filter) {
  // The item count is the index just past the last row, so the row lands at the end, where the
  // callers have also added the filter.
  const int row = m_rows.InsertItem(m_rows.GetItemCount(), filter.FormatIPv4(), 0);
  m_rows.SetCheck(row, filter.m_nFlag == kNetworkSense);
  return row;
}

void CPropPageLanModel::Load(CLanPageSlice& slice) {
  const CAutoConnectSettings& settings = slice.settings;
  const CNetworkAddressArray& filters = slice.filters;
  m_arrFilters.DeleteAll();
  m_rows.DeleteAllItems();
  for (const CNetworkAddress* f : filters) {
    // A null entry gets neither a filter nor a row, so the two stay aligned.
    if (!f) continue;
    m_arrFilters.Add(new CNetworkAddress(*f));
    AddRow(*f);
  }
  m_bSenseHttp = settings.m_bSenseHTTP;
  m_bSenseHttps = settings.m_bSenseHTTPS;
  m_bSenseAll = settings.m_bSenseALL;
  m_bSenseOther = settings.m_bSenseOtherPort;
  m_strOtherPort.Format(L"%d", settings.m_nSenseOtherPortNumber);
  // Until this is set, Save returns 0 at once, so a page that was never loaded cannot overwrite
  // the settings with its defaults.
  m_bInitialised = true;
}

bool CPropPageLanModel::IsEnabled(int id) const {
  const bool selected = m_rows.GetSelectedCount() > 0;
  switch (id) {
    case kIdcLanEdit:
    case kIdcLanDelete:
    case kIdcLanCopy:
      return selected;
    case kIdcLanUp:
    case kIdcLanDown:
      return selected && m_rows.GetItemCount() > 1;
    case kIdcLanOtherPort:
      return m_bSenseOther != FALSE;
    default:
      return true;
  }
}

CPageEnables CPropPageLanModel::Enables() const {
  CPageEnables enables;
  // These are the controls whose state can vary; for other ids IsEnabled answers true.
  for (int id : {kIdcLanEdit, kIdcLanDelete, kIdcLanCopy, kIdcLanUp, kIdcLanDown, kIdcLanOtherPort})
    enables.push_back({id, IsEnabled(id)});
  return enables;
}

void CPropPageLanModel::ApplyEdit(int row, const CNetworkAddress& filter) {
  // A row outside the list is ignored. Otherwise the filter object is overwritten in place, and
  // its text and check mark are both set again because either may have changed.
  if (row < 0 || row >= m_rows.GetItemCount()) return;
  *m_arrFilters.GetAt(row) = filter;
  m_rows.SetItemTextEx(row, 0, filter.FormatIPv4());
  m_rows.SetCheck(row, filter.m_nFlag == kNetworkSense);
  m_bListChanged = true;
}

int CPropPageLanModel::BeginNew() {
  // The filter gets its texts before AddRow formats it. Its kNetworkNoSense flag leaves the new
  // row unchecked.
  auto* filter = new CNetworkAddress(0, 0xFFFFFF00, FALSE, 0, kNetworkNoSense);
  filter->SetAddressText(L"192.168.0.0");
  filter->SetMaskText(L"255.255.255.0");
  filter->SetPortText(L"ALL");
  m_arrFilters.Add(filter);
  const int row = AddRow(*filter);
  m_rows.SelectOnly(row);
  m_rows.SetFocusItem(row);
  return row;
}

void CPropPageLanModel::EndNew(int row, bool ok) {
  if (!ok && row >= 0 && row < m_rows.GetItemCount()) {
    m_rows.DeleteItem(row);
    m_arrFilters.DeleteAt(row);
  }
  m_bListChanged = true;
}

void CPropPageLanModel::DuplicateSelected() {
  // The count is taken before anything is appended, because the copies are selected too and would
  // otherwise be copied again. With A, B, C and A and C selected, the result is A, B, C, A, C with
  // rows 3 and 4 selected and the focus on row 4.
  const int before = m_rows.GetItemCount();
  bool any = false;
  for (int i = 0; i < before; ++i) {
    if (!m_rows.IsItemSelected(i)) continue;
    const CNetworkAddress copy(*m_arrFilters.GetAt(i));
    m_arrFilters.Add(new CNetworkAddress(copy));
    m_rows.SetItemSelected(i, FALSE);
    const int row = AddRow(copy);
    m_rows.SetItemSelected(row, TRUE);
    m_rows.SetFocusItem(row);
    any = true;
  }
  if (any) m_bListChanged = true;
}

const CLanPageTexts& LanPageTexts() {
  static constexpr CLanPageTexts kLanTexts = {
      L"フィルタの削除の確認",
      L"%s を削除してもよろしいですか？",
      L"複数フィルタの削除の確認",
      L"これら%d 個のフィルタを削除してもよろしいですか？",
  };
  return kLanTexts;
}

bool CPropPageLanModel::GetDeleteQuestion(CLanQuestion* question) const {
  const int n = m_rows.GetSelectedCount();
  // With nothing selected, question is left untouched.
  if (n == 0) return false;
  const CLanPageTexts& t = LanPageTexts();
  if (n == 1) {
    question->caption = t.deleteOneCaption;
    // The string from FormatIPv4 is a temporary that lives until the end of this statement, long
    // enough for Format to read its pointer.
    question->text.Format(t.deleteOneText, m_arrFilters.GetAt(m_rows.GetFirstSelectedItem())->FormatIPv4().GetString());
  } else {
    question->caption = t.deleteManyCaption;
    question->text.Format(t.deleteManyText, n);
  }
  return true;
}

void CPropPageLanModel::DeleteSelected() {
  for (int i = m_rows.GetItemCount() - 1; i >= 0; --i) {
    if (!m_rows.IsItemSelected(i)) continue;
    m_rows.DeleteItem(i);
    m_arrFilters.DeleteAt(i);
    m_bListChanged = true;
  }
}

bool CPropPageLanModel::MoveSelected(int direction) {
  // The filter array goes in with the rows so that both take the same new order.
  if (!m_rows.MoveSelectedItems(direction, &m_arrFilters)) return false;
  m_bListChanged = true;
  return true;
}

PageChanges CPropPageLanModel::Save(CLanPageSlice& slice) {
  CAutoConnectSettings& settings = slice.settings;
  CNetworkAddressArray& filters = slice.filters;
  m_bListSaved = false;
  if (!m_bInitialised) return 0;
  bool changed = false;
  // The |= matters: unlike ||, it runs each UpdateValue even after an earlier one has reported a
  // change.
  changed |= UpdateValue(&settings.m_bSenseHTTP, m_bSenseHttp);
  changed |= UpdateValue(&settings.m_bSenseHTTPS, m_bSenseHttps);
  changed |= UpdateValue(&settings.m_bSenseALL, m_bSenseAll);
  changed |= UpdateValue(&settings.m_bSenseOtherPort, m_bSenseOther);
  changed |= UpdateValue(&settings.m_nSenseOtherPortNumber, LeadingNumber(m_strOtherPort));
  if (m_bListChanged) {
    // The old filters are destroyed first, then the working objects themselves are handed over.
    // RemoveAll must follow, so that the working array forgets the pointers without deleting what
    // filters now holds.
    filters.DeleteAll();
    for (CNetworkAddress* f : m_arrFilters) filters.Add(f);
    m_arrFilters.RemoveAll();
    m_rows.DeleteAllItems();
    // The page keeps showing what it saved: its copy is made again, so a
    // second OK of the same sheet still has the filters to write.
    for (const CNetworkAddress* f : filters) {
      m_arrFilters.Add(new CNetworkAddress(*f));
      AddRow(*f);
    }
    m_bListChanged = false;
    m_bListSaved = true;
    changed = true;
  }
  return changed ? kNeedSaveIni : 0;
}
