#include "settings/prop_page_dialup.h"

#include <algorithm>

#include "app/app_log.h"
#include "controls/ex_property_sheet.h"

CString DialupControlTip(int id) {
  switch (id) {
    case kIdcDialupEntryCombo: return L"自動接続に使うダイヤルアップ接続を選びます。";
    case kIdcDialupList: return L"チェックしたダイヤルアップ接続が接続中なら、接続を感知します。";
    case kIdcDialupDelete: return L"選択したダイヤルアップ接続を削除します。";
    case kIdcDialupEdit: return L"選択したダイヤルアップ接続を設定します。";
    case kIdcDialupNew: return L"ダイヤルアップ接続の一覧を読み直します。";
    default: return CString();
  }
}

void CDialupPageModel::Init(CAutoConnectSettings& settings, CRasEntryArray& entries) {
  m_pSettings = &settings;
  m_pEntries = &entries;
  if (m_bAvailable) entries.UpdateFromPhonebook();
  m_strSelectedEntryName = settings.m_strRasEntryName;
  FillList();
  m_bInitialised = true;
}

void CDialupPageModel::FillList() {
  m_rows.DeleteAllItems();
  m_arrComboItems.clear();
  m_nComboSel = -1;
  // Without dial-up the main window's list is not the phonebook's: it is
  // neither shown nor judged.
  if (!m_bAvailable || !m_pEntries) return;
  for (const CRasEntry* e : *m_pEntries) {
    if (!e) continue;
    const int row = m_rows.InsertItem(m_rows.GetItemCount(), e->m_strEntryName, 0);
    m_rows.SetCheck(row, e->m_bSelected);
    m_arrComboItems.push_back(e->m_strEntryName);
  }
  for (size_t i = 0; i < m_arrComboItems.size(); ++i) {
    if (m_arrComboItems[i] == m_strSelectedEntryName) {
      m_nComboSel = static_cast<int>(i);
      return;
    }
  }
  // The phonebook no longer has the entry: automatic connection would
  // dial nothing, so the name goes at once.
  m_strSelectedEntryName.Empty();
  if (m_pSettings) m_pSettings->m_strRasEntryName.Empty();
}

void CDialupPageModel::SelectComboItem(int index) {
  if (index < 0 || index >= static_cast<int>(m_arrComboItems.size())) {
    m_nComboSel = -1;
    m_strSelectedEntryName.Empty();
    return;
  }
  m_nComboSel = index;
  m_strSelectedEntryName = m_arrComboItems[static_cast<size_t>(index)];
}

bool CDialupPageModel::IsEnabled(int id) const {
  switch (id) {
    case kIdcDialupNew:
    case kIdcDialupEntryCombo:
    case kIdcDialupList:
      return m_bAvailable;
    case kIdcDialupDelete:
      return m_bAvailable && m_rows.GetSelectedCount() > 0;
    case kIdcDialupEdit:
      // An entry's properties are the service's own dialog to show.
      return m_bAvailable && m_port.HasEntryDialog() && m_rows.GetSelectedCount() > 0;
    default:
      return true;
  }
}

void CDialupPageModel::Refresh() {
  if (!m_bAvailable || !m_pEntries) return;
  m_pEntries->UpdateFromPhonebook();
  FillList();
}

CString CDialupPageModel::GetEditEntryName() const {
  const int row = m_rows.GetFirstSelectedItem();
  return row < 0 ? CString() : m_rows.GetCellText(row, 0);
}

bool CDialupPageModel::GetDeleteQuestion(CDialupQuestion* question) const {
  const int n = m_rows.GetSelectedCount();
  if (n == 0) return false;
  if (n == 1) {
    question->caption = L"ダイヤルアップ接続の削除の確認";
    question->text.Format(L"%s を削除しようとしてます。", m_rows.GetCellText(m_rows.GetFirstSelectedItem(), 0).GetString());
  } else {
    question->caption = L"複数ダイヤルアップ接続の削除の確認";
    question->text.Format(L"これら%d 個のダイヤルアップ接続を削除しようとしてます。", n);
  }
  question->text += L"\r\n\r\n";
  question->text += L"!!! 注意!!!\r\nWindows のダイヤルアップ接続から削除されることになります。\r\n\r\nよろしいですか？";
  return true;
}

void CDialupPageModel::DeleteSelected() {
  if (!m_pEntries) return;
  for (int i = m_rows.GetItemCount() - 1; i >= 0; --i) {
    if (!m_rows.IsItemSelected(i)) continue;
    const CString name = m_rows.GetCellText(i, 0);
    m_rows.DeleteItem(i);
    if (i < static_cast<int>(m_arrComboItems.size())) {
      m_arrComboItems.erase(m_arrComboItems.begin() + i);
      if (m_nComboSel == i) {
        m_nComboSel = -1;
        m_strSelectedEntryName.Empty();
      } else if (m_nComboSel > i) {
        --m_nComboSel;
      }
    }
    if (i < m_pEntries->GetSize()) {
      m_pEntries->DeleteAt(i);
      m_pEntries->SetChanged(TRUE);
    }
    const DWORD error = m_port.DeleteEntry(name);
    if (error != kRasSuccess) AppLogLine("CPropPageDialup - deleting a phonebook entry failed: %u", error);
  }
}

bool CDialupPageModel::Save(CAutoConnectSettings& settings) {
  if (!m_bInitialised || !m_bAvailable || !m_pEntries) return false;
  bool changed = UpdateString(&settings.m_strRasEntryName, m_strSelectedEntryName);
  const int n = std::min<int>(m_rows.GetItemCount(), static_cast<int>(m_pEntries->GetSize()));
  for (int i = 0; i < n; ++i) {
    CRasEntry* e = m_pEntries->GetAt(i);
    const BOOL check = m_rows.GetCheck(i);
    if ((e->m_bSelected != FALSE) != (check != FALSE)) {
      e->m_bSelected = check;
      m_pEntries->SetChanged(TRUE);
    }
  }
  return changed;
}
