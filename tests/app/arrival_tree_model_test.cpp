#include "app/arrival_tree_model.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "access/mail_account_array.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/test_mail_model_host.h"

namespace {

std::wstring Wide(const CString& s) { return std::wstring(s.view()); }

// Accounts with mails, the item map of the test host, and a model per tab
// built the way the main window builds its trees.
class ArrivalTreeModelTest : public testing::Test {
 protected:
  ~ArrivalTreeModelTest() override {
    for (auto& model : models) model.reset();
    host.map.RemoveAll();
  }

  CMailAccount* AddAccount(const wchar_t* address) {
    auto* a = new CMailAccount;
    a->m_strMailAddress = address;
    accounts.Add(a);
    return a;
  }
  CMailInfo* AddMail(CMailAccount* a, int kind, const wchar_t* subject, int hour, bool newMark = false) {
    auto* m = new CMailInfo;
    m->m_pMailAccount = a;
    m->m_strSubject = subject;
    m->m_tDate = CTime(2024, 6, 10, hour, 0, 0);
    m->m_tDeleted = m->m_tDate;
    m->m_bNewMark = newMark ? TRUE : FALSE;
    a->GetMailInfoList(kind)->AddTail(m);
    return m;
  }
  // A mail of the access result: in the received list too, as the cycle
  // leaves it before the merge.
  CMailInfo* AddResult(CMailAccount* a, const wchar_t* subject, int hour, int plan) {
    auto* m = new CMailInfo;
    m->m_pMailAccount = a;
    m->m_strSubject = subject;
    m->m_tDate = CTime(2024, 6, 10, hour, 0, 0);
    m->m_nPlan = plan;
    a->m_MailInfoListTmp.AddTail(m);
    a->m_bShouldUpdateMailList = TRUE;
    return m;
  }

  CArrivalTreeModel& Model(int tab) {
    if (!models[tab]) {
      CArrivalTreeModel::Context context;
      context.accounts = &accounts;
      context.map = &host.map;
      context.fetchMail = [this](CArrivalTreeItem& item) -> CMailInfo* {
        return unknown.count(item.m_pMailInfo) ? nullptr : item.m_pMailInfo;
      };
      context.buildGroups = [this, tab] { return BuildArrivalTreeGroups(accounts, tab, switches.grouped, host.map); };
      models[tab] = std::make_unique<CArrivalTreeModel>(tab, context);
    }
    return *models[tab];
  }
  // The subjects of a model's rows, groups separated by "|".
  std::wstring Rows(int tab) {
    std::wstring out;
    for (const auto& g : Model(tab).GetGroups()) {
      if (!out.empty()) out += L"|";
      for (CArrivalTreeItem* item : g.rows) {
        if (!out.empty() && out.back() != L'|') out += L",";
        out += Wide(item->m_pMailInfo->m_strSubject);
      }
    }
    return out;
  }
  std::string SysLog() const { return app.LogBytes(AppLog::System); }

  RecordingAppServices app;
  TestMailModelHost host;
  CMailAccountArray accounts;
  CArrivalTreeSwitches switches;
  std::set<const CMailInfo*> unknown;
  std::unique_ptr<CArrivalTreeModel> models[2];
};

TEST_F(ArrivalTreeModelTest, RebuildSortsNewestFirstAndAppliesTheFilters) {
  CMailAccount* a = AddAccount(L"a@example.com");
  CMailAccount* b = AddAccount(L"b@example.com");
  AddMail(a, 0, L"a9", 9);
  AddMail(a, 0, L"a11", 11, true);
  AddMail(b, 0, L"b10", 10)->m_bChecked = TRUE;
  Model(0).Refresh(switches);
  EXPECT_EQ(Rows(0), L"a11,a9|b10");
  EXPECT_EQ(Model(0).GetCheckedCount(), 1);
  EXPECT_NE(SysLog().find("CArrivalMailTreeCtrl::Refresh(ifo) - Account=2, Mail=3, DispAccount=1, DispNew=0, DispCheck=0, "
                          "DispFindFilter=0"),
            std::string::npos);

  switches.grouped = false;
  switches.newOnly = true;
  Model(0).Refresh(switches);
  EXPECT_EQ(Rows(0), L"a11");
  EXPECT_TRUE(Model(0).IsUpToDate(switches));
  switches.newOnly = false;
  EXPECT_FALSE(Model(0).IsUpToDate(switches));
  switches.checkedOnly = true;
  Model(0).Refresh(switches);
  EXPECT_EQ(Rows(0), L"b10");
}

TEST_F(ArrivalTreeModelTest, UpdateInPlaceAfterACycle) {
  CMailAccount* a = AddAccount(L"a@example.com");
  CMailInfo* m1 = AddMail(a, 0, L"one", 8);
  CMailInfo* m2 = AddMail(a, 0, L"two", 9);
  CMailInfo* m3 = AddMail(a, 0, L"three", 10);
  AddMail(a, 0, L"four", 11);
  CMailInfo* d1 = AddMail(a, 1, L"old1", 5);
  CMailInfo* d2 = AddMail(a, 1, L"old2", 6);
  Model(0).Refresh(switches);
  Model(1).Refresh(switches);
  ASSERT_EQ(Rows(0), L"four,three,two,one");

  // The cycle: one mail left the server, one goes to the deleted list,
  // two arrived (the older of them first in the list).
  m1->m_nPlan = kPlanNoOnTheServer;
  m3->m_nPlan = kPlanToMoveDeleteList;
  a->m_MailInfoListTmp.AddTail(m2);
  a->m_MailInfoListTmp.AddTail(m3);
  CMailInfo* n13 = AddResult(a, L"new13", 13, kPlanToAppend);
  CMailInfo* n7 = AddResult(a, L"new7", 7, kPlanToAppend);
  d1->m_nPlan = kPlanToClean;
  d2->m_nPlan = kPlanKeep;

  EXPECT_EQ(Model(0).RefreshAddDelMove(switches), 1);
  // New mail goes on top even when older than what was listed; the newest
  // of it first.
  EXPECT_EQ(Rows(0), L"new13,new7,four,two");
  // The rows taken out are handed to the view once, each with its head:
  // their items are gone, and a new row may have an address one had.
  const auto dropped = Model(0).TakeDroppedRows();
  ASSERT_EQ(dropped.size(), 2u);
  for (const auto& d : dropped) EXPECT_EQ(d.head, Model(0).GetGroups().front().head.get());
  EXPECT_TRUE(Model(0).TakeDroppedRows().empty());
  EXPECT_NE(SysLog().find("CArrivalMailTreeCtrl::RefreshAddDelMove(ifo) - Deleted=2, Inserted=2 (PlanAppend=+2, "
                          "NoOnTheServer=-1, PlanMoveToDeleteList=-1) Account=1, Mail=4"),
            std::string::npos)
      << SysLog();
  EXPECT_EQ(Model(1).RefreshAddDelMove(switches), 1);
  EXPECT_EQ(Rows(1), L"three,old2");
  EXPECT_NE(SysLog().find("CArrivalMailTreeCtrl::RefreshAddDelMove(del) - Deleted=1, Inserted=1 (PlanMoveToDeleteList=+1, "
                          "PlanToClean=-1) Account=1, Mail=2"),
            std::string::npos);
  // The merge's part: the new mail goes into the received list, which owns it.
  a->m_MailInfoListTmp.DetachAll();
  a->GetMailInfoList(0)->AddTail(n13);
  a->GetMailInfoList(0)->AddTail(n7);
}

// The newest mail of the last access: its collapsed group opened, the
// latest date winning (the later one on a tie); with Expand off in the
// grouped display, the last account with new mail.
TEST_F(ArrivalTreeModelTest, NewestNewMailOfTheLastAccess) {
  CMailAccount* a = AddAccount(L"a@example.com");
  CMailAccount* b = AddAccount(L"b@example.com");
  AddMail(a, 0, L"a9", 9)->m_bNewLastAccess = true;
  AddMail(a, 0, L"a8", 8, true);
  AddMail(b, 0, L"b11", 11, true);
  AddMail(b, 0, L"b10", 10)->m_bNewLastAccess = true;
  AddMail(b, 0, L"b10too", 10)->m_bNewLastAccess = true;
  AddMail(b, 0, L"b12", 12);
  switches.expand = false;
  Model(0).Refresh(switches);
  CArrivalTreeModel::NewestNewMail found = Model(0).FindNewestNewMail(false);
  ASSERT_TRUE(found.row && found.row->IsAccountItem());
  EXPECT_EQ(found.row->m_pAccount, b);
  EXPECT_FALSE(found.expandedAny);

  found = Model(0).FindNewestNewMail(true);
  ASSERT_TRUE(found.row && !found.row->IsAccountItem());
  EXPECT_EQ(Wide(found.row->m_pMailInfo->m_strSubject), L"b10too");
  EXPECT_EQ(found.head, Model(0).GetGroups()[1].head.get());
  EXPECT_TRUE(found.expandedAny);
  for (const auto& g : Model(0).GetGroups()) EXPECT_TRUE(g.expanded);

  // The flat display: the same mail, no head.
  switches.grouped = false;
  Model(0).Refresh(switches);
  found = Model(0).FindNewestNewMail(false);
  ASSERT_TRUE(found.row && !found.row->IsAccountItem());
  EXPECT_EQ(Wide(found.row->m_pMailInfo->m_strSubject), L"b10too");
  EXPECT_EQ(found.head, nullptr);
}

// What the view is told after an update in place. A new row at the
// address of a row just dropped is still a deletion and an addition (the
// view held the deleted mail's row and showed the new mail in it); the
// additions come in the rows' order.
TEST(ArrivalRowChangesTest, DroppedRowsAreToldEvenWhenANewRowTakesTheirAddress) {
  CArrivalTreeModel::Group g;
  g.head = std::make_unique<CArrivalTreeItem>(static_cast<CMailAccount*>(nullptr), 0);
  const CArrivalTreeItem* head = g.head.get();
  alignas(CArrivalTreeItem) unsigned char storage[4][sizeof(CArrivalTreeItem)];
  auto* five = reinterpret_cast<CArrivalTreeItem*>(storage[0]);
  auto* reused = reinterpret_cast<CArrivalTreeItem*>(storage[1]);  // once "one", now "four"
  auto* three = reinterpret_cast<CArrivalTreeItem*>(storage[2]);
  auto* two = reinterpret_cast<CArrivalTreeItem*>(storage[3]);
  std::unordered_map<const CArrivalTreeItem*, const CArrivalTreeItem*> shown = {
      {three, head}, {two, head}, {reused, head}};
  g.rows = {five, reused, three, two};
  std::vector<CArrivalTreeModel::Group> groups;
  groups.push_back(std::move(g));
  const CArrivalRowChanges c = ArrivalRowChanges(shown, groups, {{reused, head}});
  ASSERT_EQ(c.deleted.size(), 1u);
  EXPECT_EQ(c.deleted[0].first, reused);
  ASSERT_EQ(c.added.size(), 2u);
  EXPECT_EQ(c.added[0].first, five);
  EXPECT_EQ(c.added[1].first, reused);
  EXPECT_EQ(c.added[1].second, head);
  // Without the dropped list (the guess from the addresses alone) the
  // view would keep the old row and hear only of "five".
  const CArrivalRowChanges guessed = ArrivalRowChanges(shown, groups, {});
  EXPECT_TRUE(guessed.deleted.empty());
  EXPECT_EQ(guessed.added.size(), 1u);
}

TEST_F(ArrivalTreeModelTest, UpdateWithCheckMarksOnAndWithAnUnknownMail) {
  CMailAccount* a = AddAccount(L"a@example.com");
  CMailInfo* kept = AddMail(a, 0, L"kept", 8);
  kept->m_bChecked = TRUE;
  switches.checkedOnly = true;
  Model(0).Refresh(switches);
  CMailInfo* fresh = AddResult(a, L"fresh", 9, kPlanToAppend);
  EXPECT_EQ(Model(0).RefreshAddDelMove(switches), 1);
  EXPECT_EQ(Rows(0), L"kept");
  EXPECT_NE(SysLog().find("RefreshAddDelMove(ifo) - (no change) Account=1, Mail=1"), std::string::npos);
  // The merge puts the new mail into the list: without a check mark it is
  // still not due in this tree.
  a->m_MailInfoListTmp.DetachAll();
  a->GetMailInfoList(0)->AddTail(fresh);
  EXPECT_TRUE(Model(0).IsUpToDate(switches));

  unknown.insert(kept);
  EXPECT_EQ(Model(0).RefreshAddDelMove(switches), 0);
}

TEST_F(ArrivalTreeModelTest, TheSearchFilterTestsNewMailInBothDisplays) {
  CMailAccount* a = AddAccount(L"a@example.com");
  AddMail(a, 0, L"hello world", 8);
  AddMail(a, 0, L"other", 9);
  ASSERT_TRUE(Model(0).Search().Set(L"hello", L"", kFindSubject, true));
  EXPECT_TRUE(Model(0).ApplyFindFilter());  // a flag changed: a rebuild is due
  EXPECT_FALSE(Model(0).ApplyFindFilter());
  switches.findOnly = true;
  for (bool grouped : {true, false}) {
    switches.grouped = grouped;
    AddMail(a, 0, grouped ? L"hello again" : L"hello flat", grouped ? 10 : 11, true);
    Model(0).Refresh(switches);
    EXPECT_EQ(Rows(0), grouped ? L"hello again,hello world" : L"hello flat,hello again,hello world");
  }
  EXPECT_EQ(Model(0).GetFoundCount(), 3);
  EXPECT_TRUE(Model(0).ClearFindFilter());  // "other" was hidden
}

TEST(ArrivalSearchTest, EscapesOfTheSearchText) {
  const std::pair<const wchar_t*, std::wstring> cases[] = {
      {L"\\x41", L"A"},
      {L"\\u3042\\X0041", L"\x3042" L"A"},
      {L"\\u{1F600}", L"\xD83D\xDE00"},
      {L"\\u{41}", L"A"},
      {L"\\u{10FFFF}", L"\xDBFF\xDFFF"},
      {L"\\u{110000}", L"\\u{110000}"},
      {L"\\u{}", L"\\u{}"},
      {L"a\\b\\", L"a\\b\\"},
      {L"\\xZZ", L"\\xZZ"},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(Wide(DecodeSearchEscapes(text)), expected) << CStringA(CString(text));
}

TEST(ArrivalSearchTest, MatchingRules) {
  RecordingAppServices app;
  TestMailModelHost host;
  CMailInfo untitled;
  CMailInfo word;
  word.m_strSubject = L"xabcx and ABC";
  CMailInfo inside;
  inside.m_strSubject = L"xabcx";
  CArrivalSearch search;
  EXPECT_FALSE(search.Set(L"", L"", kFindSubject, true));
  ASSERT_TRUE(search.Set(L"", L"(無題)", kFindSubject, true));  // the last text of the find dialog
  EXPECT_TRUE(search.Match(untitled));
  EXPECT_FALSE(search.Match(word));
  ASSERT_TRUE(search.Set(L"abc", L"", kFindSubject, true));
  EXPECT_TRUE(search.Match(word));
  EXPECT_FALSE(search.Match(inside));
  ASSERT_TRUE(search.Set(L"abc", L"", kFindSubject, false));
  EXPECT_TRUE(search.Match(inside));
  ASSERT_TRUE(search.Set(L"ab1", L"", kFindSubject, true));
  inside.m_strSubject = L"xab1x";
  EXPECT_TRUE(search.Match(inside));  // not letters only: found anywhere
}

TEST_F(ArrivalTreeModelTest, FindNextWrapsAndReportsNoMatch) {
  CMailAccount* a = AddAccount(L"a@example.com");
  CMailAccount* b = AddAccount(L"b@example.com");
  AddMail(a, 0, L"hit one", 9);
  AddMail(a, 0, L"miss", 8);
  AddMail(b, 0, L"hit two", 7);
  Model(0).Refresh(switches);
  ASSERT_TRUE(Model(0).Search().Set(L"hit", L"", kFindSubject, true));
  CArrivalTreeItem* first = Model(0).FindNext(nullptr, true, false);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(Wide(first->m_pMailInfo->m_strSubject), L"hit one");
  CArrivalTreeItem* second = Model(0).FindNext(first, true, false);
  EXPECT_EQ(Wide(second->m_pMailInfo->m_strSubject), L"hit two");
  EXPECT_EQ(Model(0).FindNext(second, true, false), first);  // wrapped into the first account
  EXPECT_EQ(Model(0).FindNext(first, false, false), second);
  ASSERT_TRUE(Model(0).Search().Set(L"nothing", L"", kFindSubject, true));
  EXPECT_EQ(Model(0).FindNext(first, true, false), nullptr);
}

TEST_F(ArrivalTreeModelTest, ShiftClickRangesStayAmongSiblings) {
  CMailAccount* a = AddAccount(L"a@example.com");
  CMailAccount* b = AddAccount(L"b@example.com");
  for (int h = 1; h <= 4; ++h) AddMail(a, 0, L"a", h);
  AddMail(b, 0, L"b", 5);
  Model(0).Refresh(switches);
  const auto& g = Model(0).GetGroups();
  std::vector<CArrivalTreeItem*> changed;
  auto note = [&](CArrivalTreeItem& item) { changed.push_back(&item); };
  auto marks = [&] {
    std::string s;
    for (CArrivalTreeItem* item : g[0].rows) s += item->m_pMailInfo->m_bChecked ? '1' : '0';
    return s;
  };

  EXPECT_TRUE(Model(0).ClickCheck(g[0].rows[2], nullptr, false, note));
  EXPECT_EQ(marks(), "0010");
  // Every item from the earlier to the later gets the opposite of the
  // later one's state, whichever was clicked.
  EXPECT_TRUE(Model(0).ClickCheck(g[0].rows[0], g[0].rows[2], true, note));
  EXPECT_EQ(marks(), "0000");
  EXPECT_TRUE(Model(0).ClickCheck(g[0].rows[3], g[0].rows[1], true, note));
  EXPECT_EQ(marks(), "0111");
  EXPECT_EQ(Model(0).GetCheckedCount(), 3);
  changed.clear();
  // Across accounts nothing is toggled; the click is left to the tree.
  EXPECT_FALSE(Model(0).ClickCheck(g[1].rows[0], g[0].rows[0], true, note));
  EXPECT_TRUE(changed.empty());
  EXPECT_FALSE(Model(0).ClickCheck(g[0].head.get(), nullptr, false, note));
}

TEST(ArrivalIconTest, MailIconBits) {
  RecordingAppServices app;
  TestMailModelHost host;
  CMailInfo mail;
  mail.EditExtras().m_strAttachmentFileNames.Add(L"a.txt");
  mail.m_bAttachment = TRUE;
  EXPECT_EQ(GetMailIconBits(mail, true), kMailIconAttachment);
  mail.m_bRiskyName = TRUE;
  EXPECT_EQ(GetMailIconBits(mail, true), kMailIconDangerous);  // replaces the plain attachment
  mail.m_bChecked = TRUE;
  mail.m_bDeleteOnServer = TRUE;
  EXPECT_EQ(GetMailIconBits(mail, true), kMailIconDangerous | kMailIconServerDelete | kMailIconChecked);
  EXPECT_EQ(GetMailIconBits(mail, false), kMailIconDangerous | kMailIconServerDelete);
}

TEST(ArrivalTextCutTest, CutsKeepPairsAndBidiControlsGo) {
  EXPECT_EQ(Wide(CutWholeCodePoints(L"ab\xD83D\xDE00", 3)), L"ab");
  EXPECT_EQ(Wide(CutWholeCodePoints(L"ab\xD83D\xDE00", 4)), L"ab\xD83D\xDE00");
  EXPECT_EQ(Wide(CutWholeCodePoints(L"abc", 2)), L"ab");
  EXPECT_EQ(Wide(RemoveBidiControls(L"a\x202A" L"b\x202E" L"c\x2066\x2069" L"d\x200F")), L"abcd\x200F");
}

TEST(ArrivalTipTest, AttachmentTip) {
  RecordingAppServices app;
  TestMailModelHost host;
  CMailInfo mail;
  EXPECT_TRUE(BuildAttachmentTip(mail).text.IsEmpty());
  mail.EditExtras().m_strAttachmentFileNames.Add(L"report.pdf");
  mail.EditExtras().m_strAttachmentFileNames.Add(L"pack.7z");
  CAttachmentTip tip = BuildAttachmentTip(mail);
  EXPECT_EQ(Wide(tip.text), L"\x3000report.pdf, pack.7z");
  EXPECT_EQ(Wide(tip.title), L"添付ファイル：");
  EXPECT_FALSE(tip.dangerous);

  mail.EditExtras().m_strArchiveFileNames.Add(
      L"in\x202E"
      L"fdp.exe");
  mail.EditExtras().m_nArchiveFileOwners.Add(1);
  mail.m_bRiskyName = TRUE;
  tip = BuildAttachmentTip(mail);
  EXPECT_EQ(Wide(tip.text), L"\x3000report.pdf, pack.7z\r\n7z内ファイル：【危険性あり】\r\n\x3000infdp.exe");
  EXPECT_EQ(Wide(tip.title), L"添付ファイル：");
  EXPECT_TRUE(tip.dangerous);

  CMailInfo many;
  for (int i = 0; i < 30; ++i)
    many.EditExtras().m_strAttachmentFileNames.Add(L"file" + CString(std::to_wstring(i).c_str()) + L".txt");
  tip = BuildAttachmentTip(many);
  ASSERT_EQ(tip.text.GetLength(), 192 + 4);
  EXPECT_EQ(Wide(tip.text.Right(4)), L"\r\n\t︙");
}

}  // namespace
