// The entry list's side of the property dialog: what it hands the dialog,
// how an accepted dialog reaches the lists (one undo group each time), and
// what is left of a new entry's placeholder.
#include "spameditor/spam_prop_owner.h"

#include <gtest/gtest.h>

#include <memory>

#include "mailmodel/spam_mail.h"
#include "spameditor/mail_address_list_view_model.h"
#include "tests/spameditor/fake_editor_host.h"
#include "tests/spameditor/fake_tree_control.h"
#include "tests/support/recording_app_services.h"

namespace {

// The one time both clocks of the fixture return, so that a stamped entry can be compared exactly.
const CTime kNow(2026, 12, 17, 21, 0, 0);

class PropOwnerTest : public ::testing::Test {
 protected:
  // Built from the bottom up: the document on the host, the list on the document, the owner on
  // both. The warning box is replaced by one that only collects the texts.
  void SetUp() override {
    doc = std::make_unique<CMailAddressEditorDoc>(host);
    doc->Tree().SetControl(&control);
    doc->Tree().InitSpecialNodes();
    list = std::make_unique<CMailAddressListViewModel>(*doc);
    list->SetClock([] { return kNow; });
    owner = std::make_unique<CSpamPropListOwner>(*doc, *list);
    owner->SetClock([] { return kNow; });
    owner->SetWarningBox([this](const CString& text) { warnings.push_back(text); });
  }
  // The reverse of SetUp, so that nothing outlives what it was built on.
  void TearDown() override {
    owner.reset();
    list.reset();
    doc.reset();
  }
  // Puts the entry straight into the host's list, past the document, so it leaves no undo record
  // and the counts below start from the dialog's own work. Its time is older than kNow, which
  // makes a new stamp visible.
  CSpamMail* InList(const wchar_t* address, int type = kSpamTypeBlack) {
    auto* entry = new CSpamMail;
    entry->SetAddress(CString(address));
    entry->m_nType = type;
    entry->m_tUpdate = CTime(2026, 1, 1, 0, 0, 0);
    host.spam.AddEntry(entry, false);
    return entry;
  }
  // Each test calls this after its InList lines, so the view is loaded with the entries already
  // there.
  void Open() { doc->LoadView(app.dir.wfile("SpmTree.env")); }
  // The placeholder is tested first, so its row's entry is never read. The address must match in
  // case as well; -1 means no such row.
  int RowOf(const wchar_t* address) {
    for (int i = 0; i < list->GetRowCount(); ++i)
      if (!list->IsPlaceholder(i) && list->GetRowNode(i)->m_pEntry->GetAddress() == CString(address)) return i;
    return -1;
  }
  bool HasPlaceholder() {
    for (int i = 0; i < list->GetRowCount(); ++i)
      if (list->IsPlaceholder(i)) return true;
    return false;
  }

  RecordingAppServices app;
  FakeEditorHost host;
  CFakeTreeControl control;
  std::unique_ptr<CMailAddressEditorDoc> doc;
  std::unique_ptr<CMailAddressListViewModel> list;
  std::unique_ptr<CSpamPropListOwner> owner;
  std::vector<CString> warnings;
};

// The cases share one document, so the counts are read anew in each turn: the entry stored by the
// first case is part of the starting count of the next two.
TEST_F(PropOwnerTest, ANewEntryIsStoredOnceAndItsPlaceholderGoesWhateverTheEnd) {
  InList(L"old@example.jp");
  Open();
  struct Case {
    const char* name;
    const wchar_t* address;  // typed (null: nothing)
    bool ok;
    int added;
  };
  const Case cases[] = {
      {"typed and OK", L" New@Example.JP ", true, 1},
      {"OK without anything typed", nullptr, true, 0},
      {"typed and cancelled", L"x@example.jp", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int entries = static_cast<int>(host.spam.GetSize());
    const int records = doc->Undo().GetSize();
    list->InsertPlaceholder();
    CSpamPropModel model(*owner);
    ASSERT_TRUE(owner->Open(model));
    EXPECT_TRUE(model.IsNewEntry());
    EXPECT_EQ(model.GetEdited().m_nType, kSpamTypeBlack);
    EXPECT_TRUE(model.GetAddressText().IsEmpty());
    if (c.address) model.SetAddressText(c.address);
    if (c.ok) {
      EXPECT_TRUE(model.OnOK());
    }
    // Called after a cancel as well as after OK, since the placeholder has to go in either case.
    owner->Closed(c.ok);
    EXPECT_FALSE(HasPlaceholder());
    EXPECT_EQ(static_cast<int>(host.spam.GetSize()), entries + c.added);
    EXPECT_EQ(doc->Undo().GetSize(), records + c.added);
    if (c.added) {
      const int row = RowOf(L"new@example.jp");
      ASSERT_GE(row, 0);
      EXPECT_TRUE(list->IsSelected(row));
      EXPECT_EQ(list->GetRowNode(row)->m_pEntry->m_tUpdate, kNow);  // a new black entry
    }
  }
  EXPECT_TRUE(warnings.empty());
  EXPECT_GT(host.updates, 0);
}

// The first Apply replaces the stored entry, so the second has to find the replacement and not the
// entry the dialog was opened with. The list stays at one entry throughout, and the OK without a
// further change adds no third record.
TEST_F(PropOwnerTest, ApplyTwiceReplacesTheStoredEntryEachTime) {
  InList(L"a@example.jp");
  Open();
  list->SelectRow(RowOf(L"a@example.jp"), true);
  CSpamPropModel model(*owner);
  ASSERT_TRUE(owner->Open(model));
  EXPECT_FALSE(model.IsNewEntry());
  model.SetCommentText(L"first");
  ASSERT_TRUE(model.OnApply());
  model.SetCommentText(L"second");
  ASSERT_TRUE(model.OnApply());
  EXPECT_TRUE(model.OnOK());  // nothing changed since
  owner->Closed(true);
  ASSERT_EQ(host.spam.GetSize(), 1);
  EXPECT_EQ(host.spam.GetAt(0)->m_strComment, CString(L"second"));
  EXPECT_EQ(doc->Undo().GetSize(), 2);  // one record per Apply
  // One undo takes back the second Apply only.
  doc->OnUndo();
  ASSERT_EQ(host.spam.GetSize(), 1);
  EXPECT_EQ(host.spam.GetAt(0)->m_strComment, CString(L"first"));
}

// The mixed types show as -1 in the dialog, and that value must not reach the entries: b stays
// white, the other two black.
TEST_F(PropOwnerTest, SeveralEntriesGetTheCommentAndKeepTheirTypes) {
  InList(L"a@example.jp", kSpamTypeBlack);
  InList(L"b@example.jp", kSpamTypeWhite);
  InList(L"c@example.jp", kSpamTypeBlack);
  Open();
  list->SelectAll();
  CSpamPropModel model(*owner);
  ASSERT_TRUE(owner->Open(model));
  EXPECT_TRUE(model.IsMulti());
  EXPECT_EQ(model.GetEdited().m_nType, -1);
  model.SetCommentText(L"campaign");
  EXPECT_TRUE(model.OnOK());
  owner->Closed(true);
  ASSERT_EQ(host.spam.GetSize(), 3);
  for (CSpamMail* entry : host.spam) {
    EXPECT_EQ(entry->m_strComment, CString(L"campaign"));
    EXPECT_EQ(entry->m_nType, entry->GetAddress() == CString(L"b@example.jp") ? kSpamTypeWhite : kSpamTypeBlack);
  }
  EXPECT_EQ(doc->Undo().GetSize(), 3);
  // Three records, one for each entry, but the group size of 3 ties them together as a single undo
  // step.
  EXPECT_EQ(doc->Undo().At(0).m_nGroupSize, 3);  // one group
}

TEST_F(PropOwnerTest, AnEntryRemovedByAnotherWindowMeanwhileIsLeftAlone) {
  CSpamMail* a = InList(L"a@example.jp");
  InList(L"b@example.jp");
  Open();
  list->SelectRow(RowOf(L"a@example.jp"), true);
  CSpamPropModel model(*owner);
  ASSERT_TRUE(owner->Open(model));
  // The arrived-mail list removes the entry while the dialog is open.
  doc->BeginUndoGroup();
  // The dialog still has this entry open. The later OK must neither bring it back nor give its
  // comment to b, the one entry left, and it still returns true so that the dialog can close.
  doc->RemoveEntry(a, true, true, true);
  doc->EndUndoGroup();
  model.SetCommentText(L"late");
  EXPECT_TRUE(model.OnOK());
  owner->Closed(true);
  ASSERT_EQ(host.spam.GetSize(), 1);
  EXPECT_EQ(host.spam.GetAt(0)->GetAddress(), CString(L"b@example.jp"));
  EXPECT_TRUE(host.spam.GetAt(0)->m_strComment.IsEmpty());
}

// With no row selected Open returns false and keeps no model.
TEST_F(PropOwnerTest, NoSelectionOpensNothing) {
  InList(L"a@example.jp");
  Open();
  CSpamPropModel model(*owner);
  EXPECT_FALSE(owner->Open(model));
  EXPECT_EQ(owner->GetModel(), nullptr);
}

}  // namespace
