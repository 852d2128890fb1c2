// The entry list's side of the property dialog, wx-free: the rows it hands
// to the dialog (the selected entries, one or several, or the new-entry
// placeholder), the write-back of an accepted dialog through the document
// in one undo group, and what the list keeps or drops when the dialog
// closes. It also holds the pattern clipboard, which outlives the dialogs
// of one window. GUI thread.
#pragma once

#include <functional>
#include <vector>

#include "platform/time.h"
#include "spameditor/pattern_clipboard.h"
#include "spameditor/spam_prop_model.h"

class CMailAddressEditorDoc;
class CMailAddressListViewModel;

class CSpamPropListOwner : public ISpamPropOwner {
 public:
  CSpamPropListOwner(CMailAddressEditorDoc& doc, CMailAddressListViewModel& list);

  void SetClock(std::function<CTime()> now) { m_now = std::move(now); }
  // The warning box of the dialog's check ("Quillon").
  void SetWarningBox(std::function<void(const CString&)> box) { m_warn = std::move(box); }

  // The selected rows into model (single or several entries, or the new
  // entry of the placeholder row with the wanted type), then its edit
  // begins. False when no row is selected: no dialog.
  bool Open(CSpamPropModel& model, int wantedType = -1);
  // The dialog closed (ok: by OK). A new entry that was not stored leaves
  // no placeholder row.
  void Closed(bool ok);
  CSpamPropModel* GetModel() const { return m_pModel; }
  bool IsNewEntry() const { return m_bNewEntry; }
  // Whether the dialog opened last wrote an entry back (OK or "適用").
  bool WasApplied() const { return m_bApplied; }

  // --- ISpamPropOwner ---
  CSpamMailArray& GetSpamList() override;
  CPatternClipboard& GetPatternClipboard() override { return m_clipboard; }
  void ApplyPropDlgEntry() override;
  void RemoveFromPendingPatternNode(UINT_PTR entryId) override;
  void ShowWarning(const CString& text) override;

 private:
  // The selected rows again (after a write-back the rows are the stored
  // entries); load: into the model too.
  void CollectSelection(bool load);
  CSpamMail* FindEntry(UINT_PTR entryId) const;

  CMailAddressEditorDoc& m_doc;
  CMailAddressListViewModel& m_list;
  CPatternClipboard m_clipboard;
  CSpamPropModel* m_pModel = nullptr;
  // The edited entries by their key: another window may change the lists
  // while the dialog is open, and an entry gone meanwhile is skipped.
  std::vector<UINT_PTR> m_selection;
  bool m_bNewEntry = false;
  bool m_bApplied = false;
  std::function<CTime()> m_now;
  std::function<void(const CString&)> m_warn;
};
