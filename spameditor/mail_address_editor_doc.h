// CMailAddressEditorDoc: the document of the spam list window. The
// entries stay in the main window's two lists (the spam list, and the
// removed-entries list that the window shows as the trash); the document
// holds the tree that indexes them, the undo history of every change the
// window makes, the selection-export list, the view-state file
// "SpmTree.env", and the import and export of entry files. Every change
// goes through its entry operations, which keep the lists, the tree and
// the views in step. Plain C++: the views watch it through
// IMailAddressEditorDocView. GUI thread only.
#pragma once

#include <vector>

#include "mailmodel/spam_mail_array.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "spameditor/mail_address_tree.h"
#include "spameditor/mail_address_undo.h"

// What the document needs of the main window.
class IMailAddressEditorHost {
 public:
  virtual ~IMailAddressEditorHost() = default;
  virtual CSpamMailArray& GetSpamList() = 0;
  virtual CSpamMailArray& GetRemovedList() = 0;
  // The stored mail is judged again against the lists.
  virtual void StartSpamUpdateThread() = 0;
  // The arrived-mail list forgets a link to an entry that left the list.
  virtual void ResetArrivalMailDlgLinkedMail(CSpamMail* entry) = 0;
};

// What the document tells the views and the frame; every call has a
// default that does nothing.
class IMailAddressEditorDocView {
 public:
  virtual ~IMailAddressEditorDocView() = default;
  virtual void DeselectAll() {}
  virtual void SelectEntryRow(CMailAddressTreeNode* /*node*/) {}
  virtual void SelectMarkedRows() {}
  // The list applies its filters again and selects the marked rows
  // (posted, command 224).
  virtual void PostReapplyFilters() {}
  virtual void SetRedraw(bool /*on*/) {}
  virtual void SetStatusText(const CString& /*text*/) {}
  virtual void RefreshStatusCounts() {}
  virtual void ClearSimilarity(bool /*repaint*/) {}
  // The tree is built and the selected node is known: the list fills
  // itself.
  virtual void ViewLoaded() {}
};

// The status texts of the document.
extern const wchar_t* const kSpamEditorLoadingText;       // "データを読み込んでいます．．．"
extern const wchar_t* const kSpamEditorImportedFormat;    // "%d件のエントリを読み込みました"
extern const wchar_t* const kSpamEditorImportedDupFormat;  // "...（重複する%d件を除く）"
extern const wchar_t* const kSpamEditorExportedFormat;    // "%d件のエントリを保存しました"
// The address a new entry carries until one is given.
extern const wchar_t* const kSpamEditorUntitledAddress;   // "無題"

struct CEntryFileResult {
  bool ok = false;
  int entries = 0;     // added (import) or written (export)
  int duplicates = 0;  // import: entries the list had already
  CString error;       // why it failed
};

class CMailAddressEditorDoc {
 public:
  explicit CMailAddressEditorDoc(IMailAddressEditorHost& host);
  CMailAddressEditorDoc(const CMailAddressEditorDoc&) = delete;
  CMailAddressEditorDoc& operator=(const CMailAddressEditorDoc&) = delete;
  ~CMailAddressEditorDoc();

  void AddView(IMailAddressEditorDocView* view) { m_views.push_back(view); }
  void RemoveView(IMailAddressEditorDocView* view);

  CMailAddressTree& Tree() { return m_tree; }
  CMailAddressUndoArray& Undo() { return m_undo; }
  // The entries a selection export writes (the list view fills it; not
  // owned).
  std::vector<CSpamMail*>& SelectionExportList() { return m_selection; }
  CSpamMailArray& SpamList() { return m_host.GetSpamList(); }
  CSpamMailArray& RemovedList() { return m_host.GetRemovedList(); }

  // --- entry operations ---
  bool AddEntry(CSpamMail* entry, bool recordUndo, bool list, bool selectRow, int mark, bool relabelNow,
                int row = -1);
  bool RemoveEntry(CSpamMail* entry, bool recordUndo, bool list, bool relabelNow);
  bool ReplaceEntry(CSpamMail* oldEntry, CSpamMail* newEntry, bool recordUndo, bool list, bool selectRow, int mark,
                    bool relabelNow);
  bool MoveToTrash(CSpamMail* entry, bool recordUndo, bool list, bool selectRow, int mark, bool relabelNow);
  bool RestoreFromTrash(CSpamMail* entry, bool recordUndo, bool list, bool selectRow, int mark, bool relabelNow);

  // --- undo ---
  void BeginUndoGroup();
  void EndUndoGroup();
  void RecordUndo(int kind, CSpamMail* entry, CSpamMail* replacement);
  void Replay(bool redo, bool refresh);
  void UndoLastGroup(bool refresh) { Replay(false, refresh); }
  // Moves the position back over the group just recorded and redoes it.
  void ApplyRecordedGroup(bool several);
  // Forgets the undone record at the position; what it held is released.
  void DropUndoneRecord();
  bool CanUndo() const { return m_undo.GetPosition() > 0; }
  bool CanRedo() const { return m_undo.GetPosition() < m_undo.GetSize(); }
  // Commands 32794 and 32795.
  void OnUndo();
  void OnRedo();

  // --- opening and the view-state file ---
  // Builds the tree, applies the view-state file and tells the views.
  void LoadView(const CString& envPath);
  void LoadEnvFile(const CString& path);
  // Writes the lines when they differ from those read at opening; false
  // when the write failed.
  bool SaveEnvFile(const CString& path, const CStringArray& lines);
  // The lines the tree's state gives now (expanded nodes, then the
  // selected node).
  CStringArray CollectEnvLines();
  const CStringArray& GetLoadedEnvLines() const { return m_loadedEnvLines; }

  // The first node from the selected one up that contains the address's
  // domain; else the last node of the walk.
  CMailAddressTreeNode* FindNodeForAddress(const CString& address);

  // --- import and export ---
  CEntryFileResult ImportFile(const CString& path);
  CEntryFileResult ExportEntries(const CString& path, bool selection);
  bool IsImporting() const { return m_bImporting; }
  // The main window judges the stored mail again (after a command).
  void StartSpamUpdate() { m_host.StartSpamUpdateThread(); }

  // Frees an entry that no list holds any more, or hands it to the list
  // whose pending re-judgement still refers to it.
  void ReleaseEntry(CSpamMail* entry);

 private:
  template <typename Fn>
  void ForViews(Fn fn) {
    for (IMailAddressEditorDocView* view : m_views) fn(*view);
  }
  void ListAdd(CSpamMail* entry);
  void ListRemove(CSpamMail* entry);
  CMailAddressTreeNode* Current();
  CString CurrentNodeName();
  CMailAddressTreeNode* FindEntryNode(CSpamMail* entry);
  void AddViewRefs(CMailAddressTreeNode* node, CMailAddressTreeNode** lastRef);
  void RemoveViewRefs(CMailAddressTreeNode* node);
  bool MoveTrashFlag(CSpamMail* entry, bool toTrash, bool recordUndo, bool list, bool selectRow, int mark,
                     bool relabelNow);
  bool ApplyAction(int kind, bool redo, CMailAddressUndoRecord& record);
  void ImportLines(const std::vector<CString>& lines, CEntryFileResult& result);

  IMailAddressEditorHost& m_host;
  CMailAddressTree m_tree;
  CMailAddressUndoArray m_undo;
  std::vector<CSpamMail*> m_selection;
  bool m_bImporting = false;
  bool m_bSelectionExport = false;
  int m_nUndoDepth = 0;
  std::vector<IMailAddressEditorDocView*> m_views;
  CStringArray m_loadedEnvLines;
};
