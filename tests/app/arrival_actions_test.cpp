/*
 * Runs the arrival-list actions (clearing mails, marking them for deletion on the server, and
 * adding, removing and editing spam-list entries) against a fake host with no real windows or
 * dialogs. A test fills the host's account and spam lists, sets its flags and queued answers,
 * calls one action, then compares the return value with what the host recorded. The spam entries
 * and mails are real objects, so counts and addresses are checked on the lists themselves. The
 * host's flags and recordings persist between the calls of one test, so the order of the steps
 * inside a test matters.
 */
#include "app/arrival_actions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "access/mail_account_array.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"
#include "mailmodel/spam_mail_array.h"
#include "tests/support/recording_app_services.h"
#include "tests/support/test_mail_model_host.h"

namespace {

// The list's side as the actions see it: the boxes answer from a queue
// (OK when empty) and everything else is recorded.
class FakeActionHost : public IArrivalActionHost {
 public:
  // The text and the box are recorded before the answer is chosen, so a cancelled question still
  // shows up in asked. An answer is used once: after answers = {kAnswerCancel} the first box is
  // cancelled and the next one gets kAnswerOk again.
  int Ask(CArrivalBox box, const CString& text) override {
    asked.push_back(std::wstring(text.view()));
    boxes.push_back(box);
    if (answers.empty()) return kAnswerOk;
    const int a = answers.front();
    answers.erase(answers.begin());
    return a;
  }
  // The kind and the text are copied before editDialog sees the request, so dialogText holds what
  // was offered, not what the simulated user made of it. The edits reach the action through the
  // reference, and dialogResult decides whether it goes on.
  int RunAppendDialog(CSpamAppendRequest& request) override {
    dialogs.push_back(request.kind);
    dialogText = std::wstring(request.text.view());
    if (editDialog) editDialog(request);
    return dialogResult;
  }
  CMailAccountArray& Accounts() override { return accounts; }
  CSpamMailArray& SpamList() override { return spam; }
  bool IsAccessBusy() override { return busy; }
  bool IsSpamWndOpen() override { return spamWndOpen; }
  // Delivered unless the window is closed and cannot open (an access).
  bool PostSpamWndRecord(WPARAM command, const CSpamSourceInfo& info) override {
    // A refused post records nothing, so an empty posted means that no command got through.
    if (!Deliverable()) return false;
    posted.push_back(command);
    postedAddress = std::wstring(info.m_strAddress.view());
    return true;
  }
  bool PostSpamWndEntry(WPARAM command, UINT_PTR entryId) override {
    if (!Deliverable()) return false;
    posted.push_back(command);
    postedEntry = entryId;
    return true;
  }
  bool PostSpamWndWith(WPARAM command, int tab) override {
    if (!Deliverable()) return false;
    posted.push_back(command);
    postedTab = tab;
    return true;
  }
  // Only a closed window during an access refuses: spamWndOpen false with busy true. An open
  // window takes posts even while busy is set.
  bool Deliverable() const { return spamWndOpen || !busy; }
  void StartSpamUpdateThread() override { ++rematches; }
  void DelayPlanning(int seconds) override { delays.push_back(seconds); }
  // The flags accumulate over the calls, so a test sees the union of what was reserved.
  void ReserveSave(DWORD flags) override { saveFlags |= flags; }
  void AfterClearing() override { ++afterClearing; }
  bool VerifySpamChange() override { return verify; }
  bool AutoOpenSpamWnd() override { return autoOpen; }
  bool CommentUpdateSubject() override { return true; }
  // The mail is ignored: whatever mail is asked about, the answer is the list the test put into
  // urls.
  void GetMailUrls(CMailInfo&, CStringArray& out) override { out.Copy(urls); }

  CMailAccountArray accounts;
  CSpamMailArray spam;
  bool busy = false;
  bool spamWndOpen = false;
  bool verify = false;
  bool autoOpen = false;
  std::vector<int> answers;
  std::vector<std::wstring> asked;
  std::vector<CArrivalBox> boxes;
  std::vector<int> dialogs;
  std::wstring dialogText;
  int dialogResult = kAppendAdd;
  std::function<void(CSpamAppendRequest&)> editDialog;
  std::vector<WPARAM> posted;
  std::wstring postedAddress;
  UINT_PTR postedEntry = 0;
  // Starts at -1 so that a post with tab 0 can be told from no post at all.
  int postedTab = -1;
  int rematches = 0;
  std::vector<int> delays;
  DWORD saveFlags = 0;
  int afterClearing = 0;
  CStringArray urls;
};

class ArrivalActionsTest : public testing::Test {
 protected:
  // This body runs before the members are destroyed, so the spam list is emptied while app, model
  // and the accounts still exist.
  ~ArrivalActionsTest() override { host.spam.RemoveAll(true); }
  CMailAccount* AddAccount(const wchar_t* address, bool enabled = true) {
    auto* a = new CMailAccount;
    a->m_strMailAddress = address;
    a->m_bEnabled = enabled ? TRUE : FALSE;
    host.accounts.Add(a);
    return a;
  }
  // The sender doubles as the address, and the subject is fixed. The dialog text expected in the
  // last test is built from these values.
  CMailInfo* AddMail(CMailAccount* a, int tab, const wchar_t* from, bool checked = false) {
    auto* m = new CMailInfo;
    m->m_pMailAccount = a;
    m->m_strFrom = from;
    m->m_strFromAddress = from;
    m->m_strSubject = L"subject";
    m->m_bChecked = checked ? TRUE : FALSE;
    a->GetMailInfoList(tab)->AddTail(m);
    return m;
  }
  // Puts the entry straight into the list, past the actions, so no question, re-match or planning
  // delay is recorded for it.
  CSpamMail* AddEntry(const wchar_t* address) {
    CSpamSourceInfo source;
    source.m_strAddress = address;
    return host.spam.AddNewEntry(source);
  }
  std::string SysLog() const { return app.LogBytes(AppLog::System); }

  // The order of these members matters: actions refers to host and so comes after it. Destruction
  // runs backwards, which ends actions first and app last.
  RecordingAppServices app;
  TestMailModelHost model;
  FakeActionHost host;
  CArrivalActions actions{host};
};

TEST_F(ArrivalActionsTest, ClearingAskedAndCountedOverTheEnabledAccounts) {
  CMailAccount* a = AddAccount(L"a@example.com");
  CMailAccount* off = AddAccount(L"off@example.com", false);
  CMailAccount* empty = AddAccount(L"empty@example.com");
  AddMail(a, 0, L"x@example.com", true);
  AddMail(a, 0, L"y@example.com");
  AddMail(off, 0, L"z@example.com", true);

  // The answer queue is empty, so the box returns kAnswerOk, yet the result is false because there
  // was nothing to clear. The second argument picks the tab, and with it the wording: 0 for mails
  // read, 1 for mails deleted.
  EXPECT_FALSE(actions.FlushMailInfoList(kFlushAccount, 0, empty, nullptr, false));
  EXPECT_EQ(host.asked.back(), L"empty@example.com から読み取ったメール情報はありません。");
  EXPECT_FALSE(actions.FlushMailInfoList(kFlushAccount, 1, empty, nullptr, false));
  EXPECT_EQ(host.asked.back(), L"empty@example.com から削除したメール情報はありません。");

  // The disabled account's checked mail stays, so it is not counted.
  host.answers = {kAnswerCancel};
  EXPECT_FALSE(actions.FlushMailInfoList(kFlushMail, 0, nullptr, nullptr, true));
  EXPECT_EQ(host.asked.back(),
            L"チェックマークのついたメール情報1 件をクリアします。\nメールサーバーに保存されているメールには影響しません。\n\nよろしいですか？");
  EXPECT_EQ(a->GetMailInfoList(0)->GetCount(), 2);
  // The same call again, now with the queue used up, so the box answers OK. Of the two mails in
  // the first account only the checked one goes, leaving 1.
  EXPECT_TRUE(actions.FlushMailInfoList(kFlushMail, 0, nullptr, nullptr, true));
  EXPECT_EQ(a->GetMailInfoList(0)->GetCount(), 1);
  EXPECT_EQ(off->GetMailInfoList(0)->GetCount(), 1);
  EXPECT_NE(SysLog().find("CArrivalMailDlg::FlushMailInfoList() - SELECT_MAIL_CHECKED, Flashed=1"), std::string::npos);
  EXPECT_EQ(host.saveFlags, 4u);
  // One run for four calls: the two on the empty account and the cancelled one did not get this
  // far.
  EXPECT_EQ(host.afterClearing, 1);

  // The one mail counted here is the unchecked one left in the first account. The disabled account
  // still holds its mail, which is again left out.
  EXPECT_TRUE(actions.FlushMailInfoList(kFlushAllAccounts, 0, nullptr, nullptr, false));
  EXPECT_EQ(host.asked.back(),
            L"全てのメールアカウント から読み取ったメール情報1 件をクリアします。\nメールサーバーに保存されているメールには影響しません。\n\nよろしいですか？");
  EXPECT_NE(SysLog().find("SELECT_SPACE_AREA, Flashed=1"), std::string::npos);

  host.busy = true;
  EXPECT_FALSE(actions.FlushMailInfoList(kFlushAllAccounts, 0, nullptr, nullptr, false));
}

TEST_F(ArrivalActionsTest, ServerDeletionMarksAskOnlyWhenSet) {
  CMailAccount* a = AddAccount(L"a@example.com");
  CMailInfo* one = AddMail(a, 0, L"x@example.com", true);
  CMailInfo* two = AddMail(a, 0, L"y@example.com", true);
  host.answers = {kAnswerCancel};
  EXPECT_FALSE(actions.SetServerDeletionMark(true, one));
  EXPECT_FALSE(one->m_bDeleteOnServer);
  // Without a mail the action takes the checked ones, here both, which gives the 2 in the
  // question.
  EXPECT_TRUE(actions.SetServerDeletionMark(true, nullptr));
  EXPECT_EQ(host.asked.back(), L"次回のメールチェック時に、これら2 件のメールをメールサーバーから完全に削除します。\n\nよろしいですか？");
  EXPECT_TRUE(one->m_bDeleteOnServer && two->m_bDeleteOnServer);
  const size_t asked = host.asked.size();
  // Taking a mark off asks nothing, so the number of boxes must not grow.
  EXPECT_TRUE(actions.SetServerDeletionMark(false, two));
  EXPECT_EQ(host.asked.size(), asked);
  EXPECT_FALSE(two->m_bDeleteOnServer);
}

TEST_F(ArrivalActionsTest, AddingAnAddressAskedOnceForADuplicate) {
  CMailAccount* a = AddAccount(L"a@example.com");
  CMailInfo* mail = AddMail(a, 0, L"spam@example.com");
  CSpamChangeRequest add{true, kSpamAddAddress, mail};
  // With verify and autoOpen off and the window closed, the entry goes directly into the list,
  // without a dialog or a post.
  CSpamChangeResult first = actions.ChangeSpamList(add, 0);
  ASSERT_NE(first.added, nullptr);
  EXPECT_EQ(std::wstring(first.added->GetAddress().view()), L"spam@example.com");
  EXPECT_EQ(host.rematches, 1);
  EXPECT_EQ(host.delays, std::vector<int>{10});

  // Yes has to be queued, since the default answer is kAnswerOk. It adds nothing and instead posts
  // the id of the entry that already exists; the closed window can take the post because no access
  // is running.
  host.answers = {kAnswerYes};
  EXPECT_EQ(actions.ChangeSpamList(add, 0).added, nullptr);
  EXPECT_EQ(host.asked.back(),
            L"同じメールアドレスのエントリが登録済みです．それを表示しますか？\r\n\r\nアドレス: spam@example.com");
  EXPECT_EQ(host.posted, std::vector<WPARAM>{kSpamWndShowDuplicate});
  EXPECT_EQ(host.postedEntry, first.added->GetEntryId());

  // URLs and pattern material carry pattern data: no duplicate question.
  host.asked.clear();
  host.urls.Add(L"http://spam.example/");
  EXPECT_NE(actions.ChangeSpamList({true, kSpamAddUrls, mail}, 0).added, nullptr);
  actions.ChangeSpamList({true, kSpamAddPattern, mail}, 0);
  EXPECT_TRUE(host.asked.empty());
  EXPECT_EQ(host.posted.back(), kSpamWndAddAndEdit);  // pattern material is edited in the window
}

TEST_F(ArrivalActionsTest, AddByUrlsWithEveryLineDeletedIsRefused) {
  CMailAccount* a = AddAccount(L"a@example.com");
  CMailInfo* mail = AddMail(a, 0, L"spam@example.com");
  // Makes the add go through the dialog, which gives editDialog its chance to empty the strings.
  host.verify = true;
  host.urls.Add(L"http://spam.example/");
  host.editDialog = [](CSpamAppendRequest& r) { r.strings.RemoveAll(); };
  EXPECT_EQ(actions.ChangeSpamList({true, kSpamAddUrls, mail}, 0).added, nullptr);
  EXPECT_EQ(host.dialogs, std::vector<int>{kSpamAddUrls});
  EXPECT_EQ(host.asked.back(), L"そのようなワイルドカードによるメールアドレスのみの設定は危険です！\r\nパターンマッチも使用してください");
  EXPECT_EQ(host.spam.GetSize(), 0);

  // The text edits' add by a typed address "%@%" is refused the same way.
  host.editDialog = [](CSpamAppendRequest& r) { r.address = L"%@%"; };
  EXPECT_EQ(actions.AddToSpamList(kSpamAddAddress, 1, mail, CString()), nullptr);
  EXPECT_EQ(host.spam.GetSize(), 0);
}

TEST_F(ArrivalActionsTest, RemovalAndTheSpamWindowsSide) {
  CMailAccount* a = AddAccount(L"a@example.com");
  CMailInfo* mail = AddMail(a, 0, L"spam@example.com", true);
  CSpamMail* entry = AddEntry(L"spam@example.com");
  // The link is set by hand because the fake only counts re-match requests and never runs one.
  // Removal finds the entry through this slot.
  mail->EditExtras().m_pFirstSpamMail[kSlotBlackExact] = entry;

  host.answers = {kAnswerCancel};
  EXPECT_FALSE(actions.ChangeSpamList({false, 0, mail}, 0).removed);
  EXPECT_EQ(host.asked.back(), L"これを迷惑メールリストから削除します。\r\nよろしいですか？");
  host.spamWndOpen = true;
  // With the window open the removal is handed to it as a post carrying the entry id. The result
  // stays false and the entry stays in the list, which is why the later call can still remove it.
  EXPECT_FALSE(actions.ChangeSpamList({false, 0, mail}, 0).removed);
  EXPECT_EQ(host.posted.back(), kSpamWndRemove);
  EXPECT_EQ(host.postedEntry, entry->GetEntryId());
  // The bulk add goes to the open window with the tab.
  actions.ChangeSpamList({true, kSpamAddAddress, nullptr, nullptr, true, true}, 0);
  EXPECT_EQ(host.posted.back(), kSpamWndAddCheckedWhite);
  EXPECT_EQ(host.postedTab, 0);
  EXPECT_TRUE(host.delays.empty());  // the window was open

  host.spamWndOpen = false;
  EXPECT_TRUE(actions.ChangeSpamList({false, 0, mail}, 0).removed);
  EXPECT_EQ(host.spam.GetSize(), 0);
  // The mail outlives the entry's place in the list, so the slot is cleared rather than left
  // pointing at an entry that is about to be freed.
  mail->EditExtras().m_pFirstSpamMail[kSlotBlackExact] = nullptr;
  // The removed entry waits in the list's removals; the list frees it.
  entry->m_bDeleteOnUnlink = TRUE;
}

// "迷惑メールリストを編集" and "ホワイトリストを編集" show the mail's exact
// entry, else its wildcard one, in the spam-list window for editing.
TEST_F(ArrivalActionsTest, EditingTheEntryOfAMailPrefersTheExactOne) {
  CMailAccount* a = AddAccount(L"a@example.com");
  CMailInfo* mail = AddMail(a, 0, L"spam@example.com");
  CSpamMail* exact = AddEntry(L"spam@example.com");
  CSpamMail* wildcard = AddEntry(L"%@example.com");
  CSpamMail* white = AddEntry(L"%@white.example");
  // The list already holds an exact and a wildcard entry for this address, but none of the mail's
  // slots is set. The lookup goes by the slots, not by the address, so nothing is found.
  EXPECT_FALSE(actions.EditEntryOfMail(*mail, false));
  EXPECT_TRUE(host.posted.empty());
  mail->EditExtras().m_pFirstSpamMail[kSlotBlackWildcard] = wildcard;
  mail->EditExtras().m_pFirstSpamMail[kSlotWhiteWildcard] = white;
  EXPECT_TRUE(actions.EditEntryOfMail(*mail, false));
  EXPECT_EQ(host.postedEntry, wildcard->GetEntryId());
  mail->EditExtras().m_pFirstSpamMail[kSlotBlackExact] = exact;
  EXPECT_TRUE(actions.EditEntryOfMail(*mail, false));
  EXPECT_EQ(host.postedEntry, exact->GetEntryId());
  // True selects the white slots. Only the wildcard one is set there, so it is used even though
  // the black exact slot is filled.
  EXPECT_TRUE(actions.EditEntryOfMail(*mail, true));
  EXPECT_EQ(host.postedEntry, white->GetEntryId());
  EXPECT_EQ(host.posted, (std::vector<WPARAM>{kSpamWndShowEntry, kSpamWndShowEntry, kSpamWndShowEntry}));
  // While an access runs the closed window cannot open: nothing goes.
  host.busy = true;
  EXPECT_FALSE(actions.EditEntryOfMail(*mail, false));
  // The fixture's destructor empties the spam list while the mails still exist, so their pointers
  // are dropped first.
  for (int slot : {kSlotBlackExact, kSlotBlackWildcard, kSlotWhiteWildcard})
    mail->EditExtras().m_pFirstSpamMail[slot] = nullptr;
}

// With AutoOpen the additions go through the spam-list window, which
// opens for them; while an access runs it cannot open, and the additions
// go into the list here instead of being lost.
TEST_F(ArrivalActionsTest, AutoOpenAddsThroughTheWindowAndWithoutItWhileAnAccessRuns) {
  CMailAccount* a = AddAccount(L"a@example.com");
  CMailInfo* mail = AddMail(a, 0, L"one@spam.example", true);
  AddMail(a, 0, L"two@spam.example", true);
  host.autoOpen = true;
  EXPECT_EQ(actions.ChangeSpamList({true, kSpamAddAddress, mail}, 0).added, nullptr);
  EXPECT_EQ(host.posted, std::vector<WPARAM>{kSpamWndAdd});
  EXPECT_EQ(host.postedAddress, L"one@spam.example");
  // Posting is all that happens here: the entry is left for the window to make, so the list stays
  // empty.
  EXPECT_EQ(host.spam.GetSize(), 0);

  host.posted.clear();
  host.busy = true;
  CSpamChangeResult direct = actions.ChangeSpamList({true, kSpamAddAddress, mail}, 0);
  ASSERT_NE(direct.added, nullptr);
  EXPECT_EQ(std::wstring(direct.added->GetAddress().view()), L"one@spam.example");
  // The checked mails are one@ and two@, and one@ was added just above. The size of 2 below shows
  // that it is not entered a second time.
  actions.ChangeSpamList({true, kSpamAddAddress, nullptr, nullptr, false, true}, 0);  // the checked mails
  EXPECT_TRUE(host.posted.empty());
  EXPECT_EQ(host.spam.GetSize(), 2);
  EXPECT_GE(host.rematches, 2);
}

TEST_F(ArrivalActionsTest, TheViewsAddMapsEveryMode) {
  CMailAccount* a = AddAccount(L"a@example.com");
  CMailInfo* mail = AddMail(a, 0, L"spam@example.com");
  CSpamMail* archive = actions.AddToSpamList(kSpamAddString, 5, mail, L"inner.exe");
  ASSERT_NE(archive, nullptr);
  ASSERT_EQ(archive->GetPatternCount(), 1);
  EXPECT_EQ(archive->GetPatterns()->GetAt(0)->m_nTarget, 5);
  // Splitting at the commas gives " a.zip", " " and "b.exe ". The blank piece is dropped, which
  // leaves two patterns.
  CSpamMail* names = actions.AddToSpamList(kSpamAddString, 3, mail, L" a.zip, ,b.exe ");
  ASSERT_NE(names, nullptr);
  EXPECT_EQ(names->GetPatternCount(), 2);
  // The dialog offers the text for the caller's part; the user picks the
  // header instead.
  host.editDialog = [](CSpamAppendRequest& r) {
    EXPECT_EQ(r.target, 1);
    r.target = kSpamTargetHeader;
  };
  // The dialog runs although verify is off, and the target chosen in it replaces the 1 passed
  // here.
  CSpamMail* header = actions.AddToSpamList(kSpamAddString, 1, mail, L"X-Mailer: bulk");
  ASSERT_NE(header, nullptr);
  ASSERT_EQ(header->GetPatternCount(), 1);
  EXPECT_EQ(header->GetPatterns()->GetAt(0)->m_nTarget, kSpamTargetHeader);
  // The callback expects target 1, which belongs to the call above; the next call passes 0.
  host.editDialog = nullptr;
  host.dialogResult = kAppendCancel;
  EXPECT_EQ(actions.AddToSpamList(kSpamAddSubject, 0, mail, CString()), nullptr);
  // The text was offered before the cancel: the mail's subject and its sender, on a line each.
  EXPECT_EQ(host.dialogText, L"subject\r\nspam@example.com");
}

}  // namespace
