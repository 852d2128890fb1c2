// The spam list window's frame rules: texts, the status bar, the filter
// bar and its blinking notice, commands from other windows, keys and
// closing.
#include "spameditor/mail_address_editor_frame_model.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>

#include "app/context_menus.h"
#include "app/icon_menu.h"
#include "controls/countdown_box.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/spam_mail_array.h"
#include "spameditor/mail_address_editor_doc.h"
#include "spameditor/mail_address_list_view_model.h"
#include "tests/spameditor/fake_editor_host.h"
#include "tests/spameditor/fake_tree_control.h"
#include "tests/support/recording_app_services.h"

namespace {

class FrameFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    doc = std::make_unique<CMailAddressEditorDoc>(host);
    doc->Tree().SetControl(&control);
    doc->Tree().InitSpecialNodes();
    list = std::make_unique<CMailAddressListViewModel>(*doc);
    bar = std::make_unique<CSpamFilterBarModel>(*list, true);
  }
  void TearDown() override {
    bar.reset();
    list.reset();
    doc.reset();
  }
  void Open() { doc->LoadView(app.dir.wfile("SpmTree.env")); }

  RecordingAppServices app;
  FakeEditorHost host;
  CFakeTreeControl control;
  std::unique_ptr<CMailAddressEditorDoc> doc;
  std::unique_ptr<CMailAddressListViewModel> list;
  std::unique_ptr<CSpamFilterBarModel> bar;
};

TEST_F(FrameFixture, KeywordFilter) {
  Open();
  EXPECT_TRUE(bar->OnKeywordButton(L""));  // empty: off and unchecked
  EXPECT_FALSE(bar->KeywordChecked());
  EXPECT_FALSE(list->Filters().keyword);

  bar->LoadHistory(L"old", {L"old", L"older"});
  bar->OnKeywordEnter(L"new");
  EXPECT_TRUE(bar->KeywordChecked());
  EXPECT_TRUE(list->Filters().keyword);
  EXPECT_EQ(bar->History(), (std::vector<CString>{L"new", L"old", L"older"}));
  bar->OnKeywordEnter(L"new");  // the stored keyword again: no reordering
  EXPECT_EQ(bar->History().front(), CString(L"new"));
  EXPECT_EQ(bar->History().size(), 3u);
  EXPECT_TRUE(bar->HistoryChanged());

  EXPECT_FALSE(bar->OnKeywordChosen(L""));  // choosing an empty text does nothing
  EXPECT_TRUE(bar->OnKeywordButton(L"new"));  // the button flips it off
  EXPECT_FALSE(list->Filters().keyword);
  EXPECT_TRUE(bar->OnKeywordChosen(L"older"));
  EXPECT_TRUE(list->Filters().keyword);
  EXPECT_EQ(list->Filters().keywordText, CString(L"older"));
}

TEST_F(FrameFixture, DayAndSimilarFilters) {
  Open();
  EXPECT_FALSE(bar->OnDaysEnter(1));  // the span of one day is the stored one
  EXPECT_FALSE(list->Filters().updatedWithin);
  EXPECT_TRUE(bar->OnDaysButton(1));  // the button turns it on all the same
  EXPECT_TRUE(list->Filters().updatedWithin);
  EXPECT_TRUE(bar->OnDaysEnter(7));
  EXPECT_EQ(list->Filters().spanSeconds, 6 * 86400);

  EXPECT_TRUE(bar->OnSimilarButton());
  EXPECT_TRUE(list->Filters().similarOnly);
  EXPECT_TRUE(bar->OnColouringButton());  // colouring off: the similar filter goes too
  EXPECT_FALSE(list->Filters().similarOnly);
  EXPECT_FALSE(bar->SimilarChecked());
  EXPECT_FALSE(bar->SimilarEnabled());
  EXPECT_FALSE(list->IsColouring());
  EXPECT_FALSE(bar->OnSimilarButton());  // disabled
  EXPECT_FALSE(bar->OnColouringButton());  // back on: nothing to refill
  EXPECT_TRUE(bar->SimilarEnabled());
}

TEST(SpamFilterBlinkTest, ShownASecondHiddenHalfASecond) {
  CSpamFilterBlink blink;
  CSpamFilterBlink::Step step = blink.OnFilterCount(true);
  EXPECT_EQ(step.timer, CSpamFilterBlink::kTimerShow);
  EXPECT_EQ(step.delayMs, 1u);
  step = blink.OnTimer(step.timer);
  EXPECT_TRUE(step.noticeShown);
  EXPECT_TRUE(step.blinkImages);
  EXPECT_EQ(blink.PaneText(), CString(L" フィルタリング状態です "));
  EXPECT_EQ(step.timer, CSpamFilterBlink::kTimerHide);
  EXPECT_EQ(step.delayMs, 1000u);
  step = blink.OnTimer(step.timer);
  EXPECT_FALSE(step.noticeShown);
  EXPECT_TRUE(blink.PaneText().IsEmpty());
  EXPECT_EQ(step.delayMs, 500u);
  step = blink.OnFilterCount(false);
  EXPECT_EQ(step.timer, 0u);
  EXPECT_EQ(blink.OnTimer(CSpamFilterBlink::kTimerShow).timer, 0u);  // a late timer after the stop
  EXPECT_FALSE(blink.IsRunning());
}

// The bulk dialog's addresses: one entry each of the chosen type, one
// undo group, selected, judged again; the status names the list.
TEST_F(FrameFixture, BulkAddressesGoInAsOneGroupOfTheirType) {
  Open();
  struct Case {
    int type;
    const wchar_t* status;
  };
  for (const Case& c : {Case{kSpamTypeBlack, L"2件のブラックリストを追加しました"},
                        Case{kSpamTypeWhite, L"2件のホワイトリストを追加しました"}}) {
    const int updates = host.updates;
    CStringArray addresses;
    addresses.Add(L"a@example.jp");
    addresses.Add(L"b@example.jp");
    EXPECT_EQ(SpamAddBulkAddresses(*doc, *list, addresses, c.type), CString(c.status));
    EXPECT_EQ(host.updates, updates + 1);
    ASSERT_EQ(host.spam.GetSize(), 2);
    for (INT_PTR i = 0; i < 2; ++i) EXPECT_EQ(host.spam.GetAt(i)->GetType(), c.type);
    EXPECT_EQ(list->GetSelectedCount(), 2);
    doc->OnUndo();
    EXPECT_EQ(host.spam.GetSize(), 0);
  }
  const int updates = host.updates;
  EXPECT_TRUE(SpamAddBulkAddresses(*doc, *list, CStringArray(), kSpamTypeBlack).IsEmpty());
  EXPECT_EQ(host.updates, updates);
}

TEST_F(FrameFixture, CheckedSendersGoInAsOneGroupWithoutDuplicates) {
  auto* listed = new CSpamMail;
  listed->SetAddress(L"known@example.jp");
  host.spam.AddEntry(listed, false);
  Open();
  std::vector<CSpamSourceInfo> senders(3);
  senders[0].m_strAddress = L"one@example.com";
  senders[1].m_strAddress = L"Known@Example.JP";
  senders[2].m_strAddress = L"two@example.net";
  for (CSpamSourceInfo& s : senders) s.m_strComment = L"subject";
  EXPECT_EQ(SpamAddCheckedSenders(*doc, *list, senders, kSpamTypeBlack), 2);
  CString status;
  status.Format(kSpamAddedFormat, 2);
  EXPECT_EQ(status, CString(L"2件追加しました"));
  EXPECT_EQ(host.spam.GetSize(), 3);
  EXPECT_EQ(list->GetSelectedCount(), 2);
  doc->OnUndo();
  EXPECT_EQ(host.spam.GetSize(), 1);

  // A second URL entry ("%" with a host pattern) is no duplicate.
  CSpamSourceInfo url;
  url.m_strAddress = L"%";
  url.m_strHost = L"spam.example";
  EXPECT_NE(SpamAddFromSource(*doc, url, false, 1), nullptr);
  url.m_strHost = L"other.example";
  EXPECT_NE(SpamAddFromSource(*doc, url, false, 1), nullptr);
  CSpamSourceInfo bare;
  bare.m_strAddress = L"known@example.jp";
  EXPECT_EQ(SpamAddFromSource(*doc, bare, false, 1), nullptr);
  CSpamSourceInfo empty;
  EXPECT_EQ(SpamAddFromSource(*doc, empty, false, 1), nullptr);

  EXPECT_EQ(SpamRemoveJudgingEntries(*doc, {listed}), 1);
  EXPECT_FALSE(host.spam.Contains(listed));
}

// 32892 from the arrived-mail list: the entries the mail matched, from the
// root, with the mail-list sync filter turned on; for the next mail the
// filter stays on (its button is not flipped off), and the arrived-mail
// list's selection changes the rows while it is on.
TEST_F(FrameFixture, AMailsMatchedEntriesAreShownFromTheRootWithTheSyncFilterOn) {
  std::vector<CSpamMail*> e;
  for (const wchar_t* address : {L"a@one.example", L"b@two.example", L"c@two.example"}) {
    e.push_back(new CSpamMail);
    e.back()->SetAddress(address);
    host.spam.AddEntry(e.back(), false);
  }
  Open();
  doc->Tree().SelectTreeNode(&doc->Tree().Trash());
  auto shown = [this] {
    std::set<const CSpamMail*> rows;
    for (int r = 0; r < list->GetRowCount(); ++r) rows.insert(list->GetRowNode(r)->m_pEntry);
    return rows;
  };
  CMailInfo first;
  first.EditExtras().m_SpamMails.Add(e[0]);
  first.EditExtras().m_SpamMails.Add(e[2]);
  SpamExtractEntriesOfMail(*doc, *list, *bar, SpamEntriesMatchedBy(&first));
  EXPECT_EQ(doc->Tree().GetCurrent(), &doc->Tree().Root());
  EXPECT_TRUE(bar->SyncChecked());
  EXPECT_EQ(shown(), (std::set<const CSpamMail*>{e[0], e[2]}));

  CMailInfo second;
  second.EditExtras().m_SpamMails.Add(e[1]);
  SpamExtractEntriesOfMail(*doc, *list, *bar, SpamEntriesMatchedBy(&second));
  EXPECT_TRUE(bar->SyncChecked());
  EXPECT_EQ(shown(), (std::set<const CSpamMail*>{e[1]}));

  list->MarkEntriesOfMail(SpamEntriesMatchedBy(&first));  // the list's selection moved
  EXPECT_EQ(shown(), (std::set<const CSpamMail*>{e[0], e[2]}));
  list->MarkEntriesOfMail(SpamEntriesMatchedBy(nullptr));  // an account's row
  EXPECT_EQ(list->GetRowCount(), 0);
  EXPECT_EQ(list->GetEmptyText(), CString(kSpamListNoEntriesText));
  EXPECT_TRUE(bar->OnSyncButton());  // off: every entry again
  list->RefreshKeepSelection();
  EXPECT_EQ(list->GetRowCount(), 3);
}

// The notice after an update, and its "検索する": from the trash, with
// another keyword filtering, the root is shown through the space keyword,
// the filter still on; only the entry whose pattern treats spaces loosely
// is left.
TEST_F(FrameFixture, ThePatternSpaceNoticeSearchesFromTheRoot) {
  const CCountdownBoxContent box = PatternSpaceNoticeContent(nullptr);
  EXPECT_EQ(box.title, CString(L"Quillon - アシスタント"));
  EXPECT_EQ(box.firstButton, CString(L"検索する"));
  EXPECT_EQ(box.secondButton, CString(L"閉じる"));
  EXPECT_EQ(box.defaultButton, kBoxButtonOk);
  EXPECT_FALSE(box.warningIcon);
  EXPECT_NE(box.beep, 0u);
  EXPECT_EQ(box.text.Find(L"パターンマッチでスペースの[曖昧に][無視する]の仕様が変更されました．\r\n"), 0);
  EXPECT_NE(box.text.Find(L"（ホワイトスペース：半角空白，全角空白，タブ，改行）"), -1);
  int searched = 0;
  ASSERT_TRUE(box.onOk);
  EXPECT_TRUE(PatternSpaceNoticeContent([&searched] { ++searched; }).onOk());  // the box closes
  EXPECT_EQ(searched, 1);

  for (int space : {kSpamSpaceExact, kSpamSpaceFuzzy}) {
    auto* entry = new CSpamMail;
    entry->SetAddress(space == kSpamSpaceFuzzy ? L"loose@example.com" : L"exact@example.com");
    entry->AddPattern(kSpamTargetBody, kSpamMethodContains, L"未承諾 広告");
    entry->GetPatterns()->GetAt(0)->m_nSpace = space;
    host.spam.AddEntry(entry, false);
  }
  Open();
  doc->Tree().SelectTreeNode(&doc->Tree().Trash());
  bar->OnKeywordEnter(L"example");
  ASSERT_TRUE(bar->KeywordChecked());
  EXPECT_TRUE(SpamSearchPatternSpace(*doc, *bar, kPatternSpaceKeyword));
  list->RefreshKeepSelection();
  EXPECT_EQ(doc->Tree().GetCurrent(), &doc->Tree().Root());
  EXPECT_TRUE(bar->KeywordChecked());
  EXPECT_EQ(bar->StoredKeyword(), CString(kPatternSpaceKeyword));
  ASSERT_EQ(list->GetRowCount(), 1);
  EXPECT_EQ(list->GetRowNode(0)->m_pEntry->GetAddress(), CString(L"loose@example.com"));
}

TEST(SpamFrameRulesTest, TextsPlacementKeysAndClosing) {
  EXPECT_EQ(SpamEditorIdleText(false, 0, false), CString(L" 迷惑メール除去機能は現在無効です"));
  EXPECT_EQ(SpamEditorIdleText(false, 0, true), CString(L" 迷惑メール除去機能は現在有効です"));
  EXPECT_EQ(SpamEditorIdleText(true, 3, true), CString(L" ただいま迷惑メールの処理中です．．．"));
  EXPECT_EQ(SpamEditorIdleText(true, 5, false), CString(L" 迷惑メール除去機能は現在無効です"));

  const CSpamWindowSize size = DefaultSpamWindowSize(96);
  EXPECT_EQ(size.width, 1056);
  EXPECT_EQ(size.height, 672);
  EXPECT_EQ(DefaultSpamTreeWidth(7), 147);
  // The tree pane at the opening: a width the user chose stays, even a
  // narrow one; the settings' own default or none gives way to the names.
  struct {
    int stored, storedDefault, digit, names, width;
  } trees[] = {{147, 147, 7, 230, 230}, {0, 147, 7, 230, 230}, {0, 147, 12, 230, 252},
               {100, 147, 7, 230, 100}, {300, 147, 7, 230, 300}, {147, 147, 7, 120, 147}};
  for (const auto& p : trees)
    EXPECT_EQ(SpamTreePaneWidth(p.stored, p.storedDefault, p.digit, p.names), p.width) << p.stored << " " << p.names;
  // The columns likewise, in twips: stored, its default, this font's.
  struct {
    int stored, storedDefault, forFont, twips;
  } columns[] = {{1365, 1365, 1800, 1800}, {0, 1365, 1800, 1800}, {900, 1365, 1800, 900},
                 {-1, -1, -1, -1},       {2000, -1, -1, 2000},  {0, -1, -1, -1}};
  for (const auto& c : columns)
    EXPECT_EQ(SpamColumnOpeningTwips(c.stored, c.storedDefault, c.forFont), c.twips) << c.stored << " " << c.forFont;

  EXPECT_EQ(SpamTabTarget(SpamPane::kTree), SpamPane::kList);
  EXPECT_EQ(SpamTabTarget(SpamPane::kList), SpamPane::kTree);
  EXPECT_EQ(SpamTabTarget(SpamPane::kOther), SpamPane::kOther);
  EXPECT_EQ(SpamFindAgainFlags(1792 | 0x10), 1792u);

  EXPECT_EQ(DecideSpamClose(true, true), SpamCloseStep::kClosePropDlgOnly);
  EXPECT_EQ(DecideSpamClose(false, true), SpamCloseStep::kCloseChildThenRetry);
  EXPECT_EQ(DecideSpamClose(false, false), SpamCloseStep::kClose);
  EXPECT_EQ(SpamCloseSaveFlags(true, false, false), 2u);
  EXPECT_EQ(SpamCloseSaveFlags(false, true, true), 0x30u);
  EXPECT_EQ(SpamCloseSaveFlags(false, false, false), 0u);

  const CCommandPrompt prompt = SpamEditorCommandPrompt(32889);
  EXPECT_EQ(prompt.prompt, CString(L"選択したエントリを削除してゴミ箱へ"));
  EXPECT_EQ(prompt.tip, CString(L"削除(ゴミ箱へ)"));

  const auto panes = SpamStatusCountPanes({3, 0, 1, 0, 4});
  EXPECT_EQ(panes[0].text, CString(L"3"));
  EXPECT_FALSE(panes[0].faded);
  EXPECT_TRUE(panes[1].faded);
  EXPECT_TRUE(panes[3].faded);
  EXPECT_FALSE(panes[4].faded);
  EXPECT_EQ(CString(panes[4].tip), CString(L"全エントリの件数"));
}

// The menu bar's "編集(&E)" and the list's menu show one delete command,
// the same one, by the node shown.
TEST(SpamFrameRulesTest, BothMenusShowTheOneDeleteCommandOfTheNode) {
  const std::unique_ptr<CIconMenu> bar = LoadSpamEditorMenuBar();
  const std::unique_ptr<CIconMenu> context = LoadContextMenus();
  CIconPopupMenu* menus[] = {bar->GetSubMenu(L"編集(&E)"), context->GetSubMenu(L"MailAddressListMenu")};
  const struct {
    bool trash;
    UINT shown;
    const wchar_t* text;
  } cases[] = {{true, 32811, L"削除"}, {false, 32889, L"削除（ゴミ箱へ）"}, {true, 32811, L"削除"}};
  for (CIconPopupMenu* menu : menus) {
    ASSERT_NE(menu, nullptr);
    for (const auto& c : cases) {
      EXPECT_EQ(SpamShownDeleteCommand(c.trash), c.shown);
      ShowSpamDeleteCommand(*menu, c.trash);
      std::vector<CString> deletes;
      for (const CIconMenuItem* item : menu->GetShownItems())
        if (item->m_nId == 32811 || item->m_nId == 32889) deletes.push_back(item->m_strText);
      EXPECT_EQ(deletes, std::vector<CString>{CString(c.text)}) << menu->GetTitle().GetString() << " " << c.trash;
    }
  }
}

TEST(SpamFrameRulesTest, FindTitleFollowsTheNode) {
  CMailAddressTree tree;
  tree.InitSpecialNodes();
  EXPECT_EQ(SpamFindDialogTitle(tree.Trash()), CString(L"迷惑メールエントリの検索 : ゴミ箱"));
  CSpamMail entry;
  entry.SetAddress(L"a@mail.example.jp");
  CMailAddressTreeNode* node = tree.Root().AddEntryNode(&entry);
  EXPECT_EQ(SpamFindDialogTitle(*node->m_pParent), CString(L"迷惑メールエントリの検索 : mail.example.jp"));
  node->m_pParent->RemoveNode(node, nullptr, false, true);
}

}  // namespace
