// The spam list's entry list with its document: rows that follow the tree
// and the filters, and the list's commands.
#include "spameditor/mail_address_list_view_model.h"

#include <gtest/gtest.h>

#include <memory>

#include "mailmodel/spam_mail.h"
#include "tests/spameditor/fake_editor_host.h"
#include "tests/spameditor/fake_tree_control.h"
#include "tests/support/recording_app_services.h"

namespace {

// Runs the view model on a real document with a fake host and control. Tests put entries in the
// host's list first and then call Open, which loads the view the rows come from.
class ListFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    doc = std::make_unique<CMailAddressEditorDoc>(host);
    doc->Tree().SetControl(&control);
    doc->Tree().InitSpecialNodes();
    list = std::make_unique<CMailAddressListViewModel>(*doc);
    // A fixed clock makes the update time of new copies predictable.
    list->SetClock([] { return CTime(2024, 5, 10, 12, 0, 0); });
  }
  void TearDown() override {
    // The view model was built on a reference to the document, so it has to go first.
    list.reset();
    doc.reset();
  }
  // The entry is handed to the host's list; the returned pointer is for inspection only.
  CSpamMail* InList(const wchar_t* address, CTime update) {
    auto* entry = new CSpamMail;
    entry->SetAddress(CString(address));
    entry->m_tUpdate = update;
    host.spam.AddEntry(entry, false);
    return entry;
  }
  void Open() { doc->LoadView(app.dir.wfile("SpmTree.env")); }
  std::vector<CString> Rows() const {
    std::vector<CString> out;
    for (int i = 0; i < list->GetRowCount(); ++i) {
      out.push_back(list->IsPlaceholder(i) ? CString(L"無題") : list->GetRowNode(i)->m_pEntry->m_strAddress);
    }
    return out;
  }
  // Needs at least one undo record, since an empty history would give index -1.
  const CMailAddressUndoRecord& LastRecord() { return doc->Undo().At(doc->Undo().GetSize() - 1); }

  RecordingAppServices app;
  FakeEditorHost host;
  CFakeTreeControl control;
  std::unique_ptr<CMailAddressEditorDoc> doc;
  std::unique_ptr<CMailAddressListViewModel> list;
};

// The same delete command does two things: in the normal view it moves entries to the trash, and
// with the trash shown it removes them for good. The undo record's kind tells the two apart.
TEST_F(ListFixture, DeleteMovesToTheTrashThenRemovesAndSelectsTheRowAtTheFirstIndex) {
  InList(L"a@example.jp", CTime(2024, 1, 3, 0, 0, 0));
  InList(L"b@example.jp", CTime(2024, 1, 2, 0, 0, 0));
  InList(L"c@example.jp", CTime(2024, 1, 1, 0, 0, 0));
  Open();
  ASSERT_EQ(Rows(), (std::vector<CString>{L"a@example.jp", L"b@example.jp", L"c@example.jp"}));
  list->SelectRow(0, true);
  // False adds to the selection instead of replacing it, so one delete covers both rows and is
  // recorded as a group of 2.
  list->SelectRow(1, false);
  list->OnDelete();
  EXPECT_EQ(LastRecord().m_nKind, kUndoMoveToTrash);
  EXPECT_EQ(LastRecord().m_nGroupSize, 2);
  EXPECT_EQ(Rows(), std::vector<CString>{L"c@example.jp"});
  // Rows 0 and 1 are gone and c@ has moved up to index 0, the first deleted index, so it becomes
  // the selection.
  EXPECT_TRUE(list->IsSelected(0));
  EXPECT_EQ(host.removed.GetSize(), 2);

  doc->Tree().SelectTreeNode(&doc->Tree().Trash());
  EXPECT_EQ(Rows().size(), 2u);
  EXPECT_FALSE(list->GetCommandState(kCmdSpamNewEntry).enabled);
  EXPECT_FALSE(list->GetCommandState(kCmdSpamNewEntry).reason.IsEmpty());
  EXPECT_TRUE(list->GetCommandState(kCmdSpamBulkRegist).enabled);  // always, the trash shown too
  list->SelectRow(1, true);
  EXPECT_TRUE(list->GetCommandState(kCmdSpamRestore).enabled);
  list->OnDelete();  // in the trash: removed completely
  EXPECT_EQ(LastRecord().m_nKind, kUndoRemove);
  EXPECT_EQ(host.removed.GetSize(), 1);
  EXPECT_EQ(Rows().size(), 1u);
  EXPECT_FALSE(list->IsSelected(0));  // the index is past the end now

  // The delete left nothing selected, so the restore needs a new selection. The one entry left in
  // the trash joins c@, which makes 2 in the list.
  list->SelectRow(0, true);
  list->OnRestoreFromTrash();
  EXPECT_EQ(LastRecord().m_nKind, kUndoRestore);
  EXPECT_EQ(host.removed.GetSize(), 0);
  EXPECT_EQ(host.spam.GetSize(), 2);
}

TEST_F(ListFixture, TheSimilarFilterWithoutAReferenceShowsTheNoEntriesText) {
  InList(L"a@example.jp", CTime(2024, 1, 3, 0, 0, 0));
  Open();
  EXPECT_TRUE(list->GetEmptyText().IsEmpty());
  list->MutableFilters().similarOnly = true;
  // Filters are changed in place, and this refresh applies them to the rows.
  list->RefreshKeepSelection();
  EXPECT_EQ(list->GetRowCount(), 0);
  EXPECT_EQ(list->GetEmptyText(), CString(L"フィルタ条件に該当するエントリはありません"));
  list->MutableFilters().similarOnly = false;
  list->RefreshKeepSelection();
  EXPECT_TRUE(list->GetEmptyText().IsEmpty());

  // A node without entries and no filter: an empty list, no text.
  doc->Tree().SelectTreeNode(&doc->Tree().Trash());
  EXPECT_EQ(list->GetRowCount(), 0);
  // The text depends on an active filter, not just on the row count being 0.
  EXPECT_TRUE(list->GetEmptyText().IsEmpty());
}

TEST_F(ListFixture, DuplicateGoesRightBelowWithNoCountNowAndNoHost) {
  CSpamMail* a = InList(L"a@example.jp", CTime(2024, 1, 3, 0, 0, 0));
  // The count and the host are filled in so that the empty values checked on the copy prove they
  // were not carried over.
  a->m_nHitCount = 7;
  a->m_Host.Parse(L"mx.example.jp (mx.example.jp [203.0.113.5])");
  InList(L"b@example.jp", CTime(2024, 1, 2, 0, 0, 0));
  Open();
  list->SelectRow(0, true);
  list->OnDuplicate();
  ASSERT_EQ(list->GetRowCount(), 3);
  // The copy has the newest update time, and sorting newest first would put it at row 0. Finding
  // it at row 1 shows that it is placed below its source without a new sort.
  const CSpamMail* copy = list->GetRowNode(1)->m_pEntry;
  EXPECT_NE(copy, a);
  EXPECT_EQ(copy->m_strAddress, CString(L"a@example.jp"));
  EXPECT_EQ(copy->m_nHitCount, 0);
  EXPECT_EQ(copy->m_tUpdate, CTime(2024, 5, 10, 12, 0, 0));
  EXPECT_TRUE(copy->m_Host.m_strHost.IsEmpty());
  EXPECT_TRUE(list->IsSelected(1));
  EXPECT_EQ(host.updates, 1);
  // Undo takes the copy out again, so 3 rows become 2.
  doc->OnUndo();
  EXPECT_EQ(list->GetRowCount(), 2);
}

TEST_F(ListFixture, APlaceholderIsPinnedAndADoubleClickOnNoRowDoesNothing) {
  InList(L"a@example.jp", CTime(2024, 1, 3, 0, 0, 0));
  InList(L"b@example.jp", CTime(2024, 1, 2, 0, 0, 0));
  Open();
  // With insertion at the top switched off, the placeholder goes after the two rows, at index 2.
  list->SetInsertTop(false);
  EXPECT_EQ(list->InsertPlaceholder(), 2);
  list->SortRows();
  EXPECT_EQ(Rows().back(), CString(L"無題"));
  list->RemovePlaceholder();  // the cancelled new entry leaves no row
  EXPECT_EQ(list->GetRowCount(), 2);

  // An index of -1 stands for a click outside the rows: the call returns false and the selection
  // stays empty. On row 1 it returns true and selects that row.
  EXPECT_FALSE(list->OnDoubleClick(-1));
  EXPECT_EQ(list->GetSelectedCount(), 0);
  EXPECT_TRUE(list->OnDoubleClick(1));
  EXPECT_EQ(list->GetSelectedCount(), 1);
}

}  // namespace
