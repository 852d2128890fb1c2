// CMailAddressListViewModel: the state of the spam list window's entry list
// and its commands, wx-free. It keeps the rows (entry nodes of the tree,
// and at most one new-entry placeholder without a node), their selection,
// the filters, the sort and the similar-host marking, follows the tree and
// the document, and carries out the list's commands through the document.
// The list view shows its rows and forwards its events. GUI thread only.
#pragma once

#include <functional>
#include <unordered_set>
#include <vector>

#include "app/command_ids.h"
#include "platform/cstring.h"
#include "platform/time.h"
#include "spameditor/mail_address_editor_doc.h"
#include "spameditor/mail_address_list_model.h"
#include "spameditor/mail_address_tree.h"
#include "spameditor/spam_list_paint.h"

// Why a command of the list is not available now; empty when it is.
struct CSpamCommandState {
  bool enabled = false;
  CString reason;
};

// The list view as the model drives it.
class IMailAddressListView {
 public:
  virtual ~IMailAddressListView() = default;
  // The rows changed (count, order or contents); repaint.
  virtual void RowsChanged() = 0;
  // Row's cells changed; repaint it.
  virtual void RowChanged(int /*row*/) {}
  virtual void EnsureVisible(int /*row*/) {}
  virtual void SetRedraw(bool /*on*/) {}
  // The frame's filter count (the list tells after every fill).
  virtual void ShowFilterCount(bool /*filterOn*/, int /*count*/) {}
  virtual void Beep() {}
};

class CMailAddressListViewModel : public IMailAddressRowSink, public IMailAddressEditorDocView {
 public:
  explicit CMailAddressListViewModel(CMailAddressEditorDoc& doc);
  ~CMailAddressListViewModel() override;

  void SetView(IMailAddressListView* view) { m_pView = view; }
  void SetInsertTop(bool on) { m_bInsertTop = on; }
  void SetColouring(bool on) { m_bColouring = on; }
  bool IsColouring() const { return m_bColouring; }
  void SetClock(std::function<CTime()> now) { m_now = std::move(now); }
  // The entries the mail selected in the arrived-mail list matched.
  void SetMatchedEntries(std::unordered_set<const CSpamMail*> matched) { m_matched = std::move(matched); }

  // --- rows ---
  int GetRowCount() const { return static_cast<int>(m_rows.size()); }
  CMailAddressTreeNode* GetRowNode(int row) const { return m_rows[static_cast<size_t>(row)]; }
  bool IsPlaceholder(int row) const { return GetRowNode(row) == nullptr; }
  bool IsSelected(int row) const { return m_selected[static_cast<size_t>(row)] != 0; }
  int GetFocus() const { return m_nFocus; }
  int GetSelectedCount() const;
  int GetFirstSelected() const;
  const CSpamListFilters& Filters() const { return m_filters; }
  CSpamListFilters& MutableFilters() { return m_filters; }
  const CSpamSortState& Sort() const { return m_sort; }
  void SetSort(const CSpamSortState& sort) { m_sort = sort; }
  const CSpamSimilarity& Similarity() const { return m_similarity; }
  // The text centred over an empty filtered list, or empty.
  const CString& GetEmptyText() const { return m_strEmptyText; }
  CMailAddressTreeNode* GetNode() const { return m_pNode; }

  void Refill(CMailAddressTreeNode* node, bool redraw);
  void RefreshKeepSelection();
  void SortRows();
  void HeaderClick(int column);
  void SelectRow(int row, bool exclusive);
  void ToggleRow(int row);
  void SelectRange(int from, int to);
  void SelectAll();
  void MarkEntriesOfMail(const std::unordered_set<const CSpamMail*>& matched);
  // The placeholder for a new entry, at the top or the end; its row.
  int InsertPlaceholder();
  void RemovePlaceholder();
  // A search; false (with a beep) when nothing matched.
  bool Search(bool forward, DWORD flags, const CString& text, bool wholeWord);

  // --- similar hosts ---
  void ComputeSimilarity(int row, bool repaint);
  void UpdateSimilarityColouring();

  // --- commands ---
  CSpamCommandState GetCommandState(UINT command) const;
  void OnDelete();
  void OnRestoreFromTrash();
  void OnDuplicate();
  // The entries of the selected rows for a selection export.
  void CollectSelectionExport();
  // A double click: on a row it is selected alone (true: open the
  // property dialog); on no row nothing happens.
  bool OnDoubleClick(int row);

  // --- IMailAddressRowSink ---
  void AddEntryRow(CMailAddressTreeNode* node) override;
  void InsertEntryRow(CMailAddressTreeNode* node, int row) override;
  void RemoveNodeRow(CMailAddressTreeNode* node) override;
  int FindNodeRow(CMailAddressTreeNode* node) override;
  void ReplaceRowNode(int row, CMailAddressTreeNode* node) override;
  void RemoveRow(int row) override;
  void CurrentNodeChanged(CMailAddressTreeNode* node) override;

  // --- IMailAddressEditorDocView ---
  void DeselectAll() override;
  void SelectEntryRow(CMailAddressTreeNode* node) override;
  void SelectMarkedRows() override;
  void PostReapplyFilters() override;
  void SetRedraw(bool on) override;
  void ClearSimilarity(bool repaint) override;
  void ViewLoaded() override;

 private:
  void InsertRowAt(int row, CMailAddressTreeNode* node);
  void EraseRow(int row);
  void Changed();
  void RecordSelected(bool restore);

  CMailAddressEditorDoc& m_doc;
  IMailAddressListView* m_pView = nullptr;
  std::vector<CMailAddressTreeNode*> m_rows;
  std::vector<char> m_selected;
  int m_nFocus = -1;
  CMailAddressTreeNode* m_pNode = nullptr;
  CSpamListFilters m_filters;
  CSpamSortState m_sort;
  CSpamSimilarity m_similarity;
  std::unordered_set<const CSpamMail*> m_matched;
  std::function<CTime()> m_now;
  CString m_strEmptyText;
  bool m_bInsertTop = true;
  bool m_bColouring = true;
  bool m_bLoaded = false;
  int m_nRedrawOff = 0;
};
