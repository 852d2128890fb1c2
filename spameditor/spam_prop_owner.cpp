/*
 * Feeds the selected rows of the entry list into an edit model and writes the edited result back
 * through the document. Open gathers the selection and begins the edit, ApplyPropDlgEntry may then
 * run more than once, and Closed lets go of the model and the selection. Each apply gathers the
 * selection anew, because it swaps stored entries for new objects.
 */
#include "spameditor/spam_prop_owner.h"

#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_mail_array.h"
#include "spameditor/mail_address_editor_doc.h"
#include "spameditor/mail_address_list_view_model.h"
#include "spameditor/mail_address_tree.h"

CSpamPropListOwner::CSpamPropListOwner(CMailAddressEditorDoc& doc, CMailAddressListViewModel& list)
    : m_doc(doc), m_list(list), m_now([] { return CTime::GetCurrentTime(); }) {}

CSpamMailArray& CSpamPropListOwner::GetSpamList() { return m_doc.SpamList(); }

void CSpamPropListOwner::CollectSelection(bool load) {
  m_selection.clear();
  const int selected = m_list.GetSelectedCount();
  for (int row = 0; row < m_list.GetRowCount(); ++row) {
    if (!m_list.IsSelected(row)) continue;
    // A selected placeholder ends the walk: from here m_bNewEntry decides, and an apply creates an
    // entry without looking at the gathered ids.
    if (m_list.IsPlaceholder(row)) {
      m_bNewEntry = true;
      break;
    }
    CMailAddressTreeNode* node = m_list.GetRowNode(row);
    if (!node || !node->m_pEntry) continue;
    m_selection.push_back(node->m_pEntry->GetEntryId());
    // The flag tells the model that this is one of several. It counts selected rows, so it is true
    // even if another selected row has no entry.
    if (load && m_pModel) m_pModel->LoadEntry(*node->m_pEntry, selected > 1);
    if (selected == 1) break;
  }
}

bool CSpamPropListOwner::Open(CSpamPropModel& model, int wantedType) {
  if (m_list.GetSelectedCount() == 0) return false;
  m_pModel = &model;
  m_bNewEntry = false;
  m_bApplied = false;
  CollectSelection(true);
  // Rows can be selected and still carry no entry. The model is dropped then, so that an apply
  // without a dialog returns at once.
  if (!m_bNewEntry && m_selection.empty()) {
    m_pModel = nullptr;
    return false;
  }
  if (m_bNewEntry && wantedType < 0) {
    // The list's node gives the new entry's list.
    const CMailAddressTreeNode* node = m_list.GetNode();
    wantedType = kSpamTypeBlack;
    if (node && node->m_strName == kMailTreeWhiteName) wantedType = kSpamTypeWhite;
    if (node && node->m_strName == kMailTreeActionName) wantedType = kSpamTypeAction;
  }
  model.BeginEdit(m_bNewEntry, m_bNewEntry ? wantedType : -1);
  return true;
}

void CSpamPropListOwner::ApplyPropDlgEntry() {
  if (!m_pModel) return;
  m_bApplied = true;
  const CTime now = m_now();
  m_list.SetRedraw(false);
  m_doc.BeginUndoGroup();
  m_list.DeselectAll();
  if (m_bNewEntry) {
    m_list.RemovePlaceholder();
    auto* entry = new CSpamMail;
    m_pModel->ApplyToEntry(*entry, now);
    m_doc.AddEntry(entry, true, true, false, 1, true);
    // Cleared before the selection is gathered again: a second apply then replaces the stored
    // entry instead of adding another, and Closed has no placeholder to remove.
    m_bNewEntry = false;
  } else {
    for (UINT_PTR id : m_selection) {
      CSpamMail* old = FindEntry(id);
      if (!old) continue;
      auto* copy = new CSpamMail;
      copy->Copy(*old);
      // FindEntry also searches the removed list, so the replacement has to carry the old entry's
      // removed flag.
      copy->m_bRemovedEntry = old->m_bRemovedEntry;
      m_pModel->ApplyToEntry(*copy, now);
      m_doc.ReplaceEntry(old, copy, true, true, false, 1, true);
    }
  }
  m_doc.EndUndoGroup();
  m_list.SelectMarkedRows();
  m_doc.StartSpamUpdate();
  m_list.SetRedraw(true);
  // The rows are the stored entries now: a later Apply replaces them.
  CollectSelection(false);
  if (m_pModel && m_selection.size() == 1 && !m_pModel->IsMulti()) {
    if (const CSpamMail* entry = FindEntry(m_selection.front())) m_pModel->LoadEntry(*entry, false);
  }
}

CSpamMail* CSpamPropListOwner::FindEntry(UINT_PTR entryId) const {
  if (CSpamMail* entry = m_doc.SpamList().FindByEntryId(entryId)) return entry;
  return m_doc.RemovedList().FindByEntryId(entryId);
}

void CSpamPropListOwner::RemoveFromPendingPatternNode(UINT_PTR entryId) {
  if (const CSpamMail* entry = m_doc.SpamList().FindByEntryId(entryId)) m_doc.Tree().RemoveFromPendingPatternNode(entry);
}

void CSpamPropListOwner::ShowWarning(const CString& text) {
  if (m_warn) m_warn(text);
}

void CSpamPropListOwner::Closed(bool ok) {
  if (m_bNewEntry) {
    // OK unchanged and without an address, or cancelled: no entry, no row.
    (void)ok;
    m_list.RemovePlaceholder();
  }
  m_bNewEntry = false;
  m_selection.clear();
  m_pModel = nullptr;
}
