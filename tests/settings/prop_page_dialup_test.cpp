/*
 * Checks the dial-up page's model against a fake phonebook, with no window open. Load brings the
 * stored list in line with the phonebook and fills the rows and the combo; the tests then select,
 * check or delete rows and look at the port, the list and the settings. The slice ties the page to
 * the fixture's own settings and list, so what the page writes shows up there directly. Clearing a
 * missing entry name and deleting entries take effect at once, while the chosen entry and the
 * checks wait for Save.
 */
#include "settings/prop_page_dialup.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/access/ras_fake_port.h"

namespace {

// The fake phonebook, which also forgets deleted entries.
class PhonebookPort : public FakeDialupPort {
 public:
  // Names are recorded in call order, which is what lets a test see that deletion ran from the
  // bottom up. The first matching entry is erased and the loop left at once, since erase
  // invalidates the iterator. A name that is not found still gives success.
  DWORD DeleteEntry(const CString& name) override {
    deleted.push_back(std::wstring(name.GetString()));
    for (auto it = entries.begin(); it != entries.end(); ++it) {
      if (*it == name) {
        entries.erase(it);
        break;
      }
    }
    return kRasSuccess;
  }
  bool HasEntryDialog() const override { return entryDialog; }
  std::vector<std::wstring> deleted;
  bool entryDialog = true;
};

// The phonebook has three entries and the stored list two, so Load has one to add. Members are
// built in the order declared: port comes first because both the installed guard and the list are
// given its address.
struct DialupPage : ::testing::Test {
  void SetUp() override {
    port.entries = {L"Office", L"Mobile", L"Hotel"};
    // The list as stored: Mobile not sensed, Hotel not yet known.
    list.Add(new CRasEntry(L"Office", TRUE));
    list.Add(new CRasEntry(L"Mobile", FALSE));
    // Adding entries may count as a change; clearing the flag leaves a later IsChanged to report
    // only what the page did.
    list.SetChanged(FALSE);
    settings.m_strRasEntryName = L"Mobile";
  }
  PhonebookPort port;
  ScopedDialupPort installed{&port};
  CRasEntryArray list{&port};
  CAutoConnectSettings settings;
};

std::vector<std::wstring> Names(const CPropPageDialupModel& m) {
  std::vector<std::wstring> out;
  for (int i = 0; i < m.Rows().GetItemCount(); ++i) out.emplace_back(m.Rows().GetCellText(i, 0).GetString());
  return out;
}

TEST_F(DialupPage, InitMirrorsThePhonebookAndSelectsTheStoredEntry) {
  CPropPageDialupModel page(port, true);
  CDialupPageSlice slice{settings, list};
  page.Load(slice);
  EXPECT_EQ(Names(page), (std::vector<std::wstring>{L"Office", L"Mobile", L"Hotel"}));
  EXPECT_TRUE(page.Rows().GetCheck(0));
  EXPECT_FALSE(page.Rows().GetCheck(1));
  EXPECT_TRUE(page.Rows().GetCheck(2));  // a new entry is sensed
  // Mobile is the second phonebook entry, hence index 1.
  EXPECT_EQ(page.GetComboSelection(), 1);
  EXPECT_EQ(settings.m_strRasEntryName, L"Mobile");
  EXPECT_TRUE(page.IsEnabled(kIdcDialupNew));
}

TEST_F(DialupPage, AStoredNameGoneFromThePhonebookIsClearedAtOnce) {
  settings.m_strRasEntryName = L"Gone";
  CPropPageDialupModel page(port, true);
  CDialupPageSlice slice{settings, list};
  page.Load(slice);
  EXPECT_EQ(page.GetComboSelection(), -1);
  EXPECT_TRUE(settings.m_strRasEntryName.IsEmpty());  // before any Save
}

TEST_F(DialupPage, WithoutDialupNothingIsListedAndNothingStoredChanges) {
  CNoDialupPort none;
  // Installed on top of the fixture's port for this test; being a local, it is undone before the
  // fixture's own guard goes.
  ScopedDialupPort noService(&none);
  CRasEntryArray stored(&none);
  stored.Add(new CRasEntry(L"Office", TRUE));
  stored.SetChanged(FALSE);
  CPropPageDialupModel page(none, false);
  CDialupPageSlice slice{settings, stored};
  page.Load(slice);
  EXPECT_EQ(page.Rows().GetItemCount(), 0);
  EXPECT_TRUE(page.ComboItems().empty());
  EXPECT_EQ(settings.m_strRasEntryName, L"Mobile");
  for (int id : {kIdcDialupNew, kIdcDialupDelete, kIdcDialupEdit, kIdcDialupEntryCombo})
    EXPECT_FALSE(page.IsEnabled(id)) << id;
  page.Refresh();
  // A Save that copied the empty combo would wipe the stored name, so with no dial-up it has to
  // write nothing and return false.
  EXPECT_FALSE(page.Save(slice));
  EXPECT_EQ(settings.m_strRasEntryName, L"Mobile");
  ASSERT_EQ(stored.GetSize(), 1);
  EXPECT_FALSE(stored.IsChanged());
}

TEST_F(DialupPage, ButtonsFollowTheSelectedCount) {
  CPropPageDialupModel page(port, true);
  CDialupPageSlice slice{settings, list};
  page.Load(slice);
  EXPECT_FALSE(page.IsEnabled(kIdcDialupDelete));
  EXPECT_FALSE(page.IsEnabled(kIdcDialupEdit));
  page.Rows().SetItemSelected(0, TRUE);
  page.Rows().SetItemSelected(2, TRUE);
  // Two rows were selected and one is dropped, leaving row 2. The buttons must go by the remaining
  // count, and the entry to edit is then Hotel.
  page.Rows().SetItemSelected(0, FALSE);
  EXPECT_TRUE(page.IsEnabled(kIdcDialupDelete));
  EXPECT_TRUE(page.IsEnabled(kIdcDialupEdit));
  EXPECT_EQ(page.GetEditEntryName(), L"Hotel");
  // The port is asked again on each IsEnabled call, so the change shows without another Load.
  port.entryDialog = false;  // nothing to show an entry's properties in
  EXPECT_FALSE(page.IsEnabled(kIdcDialupEdit));
  EXPECT_TRUE(page.IsEnabled(kIdcDialupDelete));
}

TEST_F(DialupPage, DeleteAsksAndRemovesTheSelectedFromTheBottomUp) {
  CPropPageDialupModel page(port, true);
  CDialupPageSlice slice{settings, list};
  page.Load(slice);
  CDialupQuestion q;
  EXPECT_FALSE(page.GetDeleteQuestion(&q));
  page.Rows().SetItemSelected(1, TRUE);
  ASSERT_TRUE(page.GetDeleteQuestion(&q));
  EXPECT_EQ(q.caption, L"ダイヤルアップ接続の削除の確認");
  EXPECT_EQ(q.text, L"Mobile を削除しようとしてます。\r\n\r\n!!! 注意!!!\r\nWindows のダイヤルアップ接続から削除されることになります。"
                    L"\r\n\r\nよろしいですか？");
  page.Rows().SetItemSelected(2, TRUE);
  ASSERT_TRUE(page.GetDeleteQuestion(&q));
  EXPECT_EQ(q.caption, L"複数ダイヤルアップ接続の削除の確認");
  EXPECT_EQ(q.text.Find(L"これら2 個のダイヤルアップ接続を削除しようとしてます。\r\n\r\n!!! 注意!!!"), 0);

  list.SetChanged(FALSE);
  page.DeleteSelected();
  // Rows 1 and 2 are selected. Taking row 2 (Hotel) first leaves index 1 still pointing at Mobile;
  // the other way round, Hotel would have moved up to 1.
  EXPECT_EQ(port.deleted, (std::vector<std::wstring>{L"Hotel", L"Mobile"}));
  EXPECT_EQ(Names(page), (std::vector<std::wstring>{L"Office"}));
  ASSERT_EQ(list.GetSize(), 1);
  EXPECT_EQ(list.GetAt(0)->m_strEntryName, L"Office");
  EXPECT_TRUE(list.IsChanged());
  EXPECT_EQ(page.ComboItems(), (std::vector<CString>{L"Office"}));
  EXPECT_EQ(page.GetComboSelection(), -1);  // the chosen entry went
}

TEST_F(DialupPage, SaveMarksTheListOnlyForChecksThatReallyChanged) {
  CPropPageDialupModel page(port, true);
  CDialupPageSlice slice{settings, list};
  page.Load(slice);
  list.SetChanged(FALSE);
  // Mobile is already unchecked, so this sets the same value again. Save still returns true,
  // because the chosen entry changed from Mobile to Office.
  page.Rows().SetCheck(1, FALSE);  // as it was
  page.SelectComboItem(0);
  EXPECT_TRUE(page.Save(slice));
  EXPECT_EQ(settings.m_strRasEntryName, L"Office");
  EXPECT_FALSE(list.IsChanged());

  page.Rows().SetCheck(1, TRUE);
  page.Save(slice);
  EXPECT_TRUE(list.IsChanged());
  EXPECT_TRUE(list.GetAt(1)->m_bSelected);

  // No selection is stored as an empty name.
  page.SelectComboItem(-1);
  page.Save(slice);
  EXPECT_TRUE(settings.m_strRasEntryName.IsEmpty());
}

}  // namespace
