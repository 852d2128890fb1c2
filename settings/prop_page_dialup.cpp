/*
 * Keeps the dial-up page's state and applies the user's changes to the entry list, the phonebook
 * and the settings. Load refreshes the entries and FillList builds the check rows and the
 * drop-down from them, after which the commands work on those lists and Save writes back the
 * chosen name and the checks. Row i, drop-down item i and entry i stand for the same connection as
 * long as the array holds no null entry, and DeleteSelected removes from all three together to
 * keep it so.
 */
#include "settings/prop_page_dialup.h"

#include <algorithm>

#include "app/app_log.h"
#include "app/save_scheduler.h"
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

void CPropPageDialupModel::Load(CDialupPageSlice& slice) {
  CAutoConnectSettings& settings = slice.settings;
  CRasEntryArray& entries = slice.entries;
  // The pointers are kept after Load returns, so the settings and the entry array must live as
  // long as the model is used. The slice itself need not.
  m_pSettings = &settings;
  m_pEntries = &entries;
  if (m_bAvailable) entries.UpdateFromPhonebook();
  // FillList looks this name up among the entries, so it has to be set first.
  m_strSelectedEntryName = settings.m_strRasEntryName;
  FillList();
  m_bInitialised = true;
}

void CPropPageDialupModel::FillList() {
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
  // The first exact match wins. With the entries A, B and C and the stored name B, m_nComboSel
  // becomes 1.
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

// An index outside the list, such as the -1 of an empty selection, means no entry. The settings
// keep their old name until Save.
void CPropPageDialupModel::SelectComboItem(int index) {
  if (index < 0 || index >= static_cast<int>(m_arrComboItems.size())) {
    m_nComboSel = -1;
    m_strSelectedEntryName.Empty();
    return;
  }
  m_nComboSel = index;
  m_strSelectedEntryName = m_arrComboItems[static_cast<size_t>(index)];
}

CPageEnables CPropPageDialupModel::Enables() const {
  CPageEnables enables;
  for (int id : {kIdcDialupNew, kIdcDialupEntryCombo, kIdcDialupList, kIdcDialupDelete, kIdcDialupEdit})
    enables.push_back({id, IsEnabled(id)});
  return enables;
}

bool CPropPageDialupModel::IsEnabled(int id) const {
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

// The rows are built anew from the entries' flags, so checks not yet saved are dropped. The
// drop-down's choice is kept by name and survives if the phonebook still has it.
void CPropPageDialupModel::Refresh() {
  if (!m_bAvailable || !m_pEntries) return;
  m_pEntries->UpdateFromPhonebook();
  FillList();
}

CString CPropPageDialupModel::GetEditEntryName() const {
  const int row = m_rows.GetFirstSelectedItem();
  return row < 0 ? CString() : m_rows.GetCellText(row, 0);
}

const CDialupPageTexts& DialupPageTexts() {
  // The order follows the fields of CDialupPageTexts. The %s and %d must agree with the arguments
  // GetDeleteQuestion passes to Format.
  static constexpr CDialupPageTexts kDialupTexts = {
      L"ダイヤル",
      L"ダイヤルアップ接続の削除の確認",
      L"%s を削除しようとしてます。",
      L"複数ダイヤルアップ接続の削除の確認",
      L"これら%d 個のダイヤルアップ接続を削除しようとしてます。",
      L"\r\n\r\n!!! 注意!!!\r\nWindows のダイヤルアップ接続から削除されることになります。\r\n\r\nよろしいですか？",
  };
  return kDialupTexts;
}

// Returns false and leaves question untouched when no row is selected. One row is asked about by
// name, several by number: three selected rows put 3 in place of %d.
bool CPropPageDialupModel::GetDeleteQuestion(CDialupQuestion* question) const {
  const int n = m_rows.GetSelectedCount();
  if (n == 0) return false;
  const CDialupPageTexts& t = DialupPageTexts();
  if (n == 1) {
    question->caption = t.deleteOneCaption;
    question->text.Format(t.deleteOneText, m_rows.GetCellText(m_rows.GetFirstSelectedItem(), 0).GetString());
  } else {
    question->caption = t.deleteManyCaption;
    question->text.Format(t.deleteManyText, n);
  }
  question->text += t.deleteWarning;
  return true;
}

void CPropPageDialupModel::DeleteSelected() {
  if (!m_pEntries) return;
  // With rows 1 and 3 selected, 3 goes first and row 1 is still the one meant. Going upwards,
  // deleting 1 would have moved 3 to 2.
  for (int i = m_rows.GetItemCount() - 1; i >= 0; --i) {
    if (!m_rows.IsItemSelected(i)) continue;
    // Copied before the row goes, since the phonebook is asked to delete by name further down.
    const CString name = m_rows.GetCellText(i, 0);
    m_rows.DeleteItem(i);
    if (i < static_cast<int>(m_arrComboItems.size())) {
      m_arrComboItems.erase(m_arrComboItems.begin() + i);
      if (m_nComboSel == i) {
        m_nComboSel = -1;
        m_strSelectedEntryName.Empty();
      } else if (m_nComboSel > i) {
        // Keeps the choice on the same entry: if item 3 is chosen and item 1 is deleted, the
        // chosen entry is now item 2.
        --m_nComboSel;
      }
    }
    if (i < m_pEntries->GetSize()) {
      m_pEntries->DeleteAt(i);
      m_pEntries->SetChanged(TRUE);
    }
    const DWORD error = m_port.DeleteEntry(name);
    // One failure does not stop the loop, and the other selected entries are still deleted.
    if (error != kRasSuccess) AppLogLine("CPropPageDialup - deleting a phonebook entry failed: %u", error);
  }
}

PageChanges CPropPageDialupModel::Save(CDialupPageSlice& slice) {
  CAutoConnectSettings& settings = slice.settings;
  // Before Load the chosen name is empty, and writing it would wipe the stored one. Without
  // dial-up the stored values are left as they are.
  if (!m_bInitialised || !m_bAvailable || !m_pEntries) return 0;
  bool changed = UpdateString(&settings.m_strRasEntryName, m_strSelectedEntryName);
  const int n = std::min<int>(m_rows.GetItemCount(), static_cast<int>(m_pEntries->GetSize()));
  for (int i = 0; i < n; ++i) {
    CRasEntry* e = m_pEntries->GetAt(i);
    const BOOL check = m_rows.GetCheck(i);
    // Both sides are BOOL, where any nonzero value is true, so they are compared as truth values.
    // The list's changed flag is then not set for a mere 1 against 2.
    if ((e->m_bSelected != FALSE) != (check != FALSE)) {
      e->m_bSelected = check;
      m_pEntries->SetChanged(TRUE);
    }
  }
  return changed ? kNeedSaveIni : 0;
}
