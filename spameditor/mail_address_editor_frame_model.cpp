/*
 * Works out what the spam list window shows and does, and returns it as values: texts, sizes,
 * status panes, blink steps and close decisions. CSpamFilterBarModel keeps the button states and
 * writes the matching filters into the shared CMailAddressListViewModel; a true result tells the
 * caller that the list needs filling again. Entries are added and removed only through
 * CMailAddressEditorDoc. The batch functions open one undo group, make their changes, close the
 * group and only then have the stored mail judged again. SpamAddFromSource opens no group and
 * starts no judging, so a caller using it alone sees to both.
 */
#include "spameditor/mail_address_editor_frame_model.h"

#include <algorithm>

#include "app/command_ids.h"
#include "app/icon_menu.h"
#include "controls/countdown_box.h"
#include "controls/window_box.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/spam_mail_array.h"
#include "spameditor/mail_address_editor_doc.h"
#include "spameditor/mail_address_list_view_model.h"
#include "spameditor/mail_address_tree.h"
#include "spameditor/spam_bulk_regist.h"

const wchar_t* const kSpamEditorTitle = L"Quillon - 迷惑メールリスト";
const wchar_t* const kSpamFilterNoticeText = L" フィルタリング状態です ";
const wchar_t* const kSpamFindTitlePrefix = L"迷惑メールエントリの検索 : ";
const wchar_t* const kSpamAddedFormat = L"%d件追加しました";
const wchar_t* const kSpamRemovedFormat = L"%d件削除しました";

// A last progress state of 5 suppresses the busy text even while updateRunning is still true, so
// the on/off text shows instead.
CString SpamEditorIdleText(bool updateRunning, int lastProgressState, bool removalOn) {
  if (updateRunning && lastProgressState != 5) return L" ただいま迷惑メールの処理中です．．．";
  return removalOn ? L" 迷惑メール除去機能は現在有効です" : L" 迷惑メール除去機能は現在無効です";
}

CString SpamFindDialogTitle(const CMailAddressTreeNode& node) {
  return CString(kSpamFindTitlePrefix) + (node.m_strName.IsEmpty() ? node.m_strFullDomain : node.m_strName);
}

// Each row holds a long and a short text joined by a newline, and the split drops the newline
// itself. For undo the newline is at index 9, so Left(9) is the long text and Mid(10) the short
// one. Every row needs its newline, because the result of Find is used unchecked. A command that
// is not in the table gives two empty texts.
CCommandPrompt SpamEditorCommandPrompt(UINT command) {
  struct Row {
    UINT id;
    const wchar_t* text;
  };
  static const Row kRows[] = {
      {kCmdSpamImport, L"別のファイルから迷惑メールエントリを追加\nインポート"},
      {kCmdSpamExport, L"全ての迷惑メールエントリを別のファイルとして保存\nエクスポート"},
      {kCmdSpamUndo, L"編集操作を元に戻す\n元に戻す"},
      {kCmdSpamRedo, L"編集操作をやり直す\nやり直す"},
      {kCmdSpamNewEntry, L"迷惑メールエントリを新規作成\n新規作成"},
      {kCmdSpamDuplicate, L"迷惑メールエントリの複製をつくる\n複製"},
      {kCmdSpamBulkRegist, L"メールアドレスの一括登録\nアドレスの一括登録"},
      {kCmdSpamDelete, L"選択したエントリを完全に削除\n完全に削除"},
      {kCmdSpamDeleteToTrash, L"選択したエントリを削除してゴミ箱へ\n削除(ゴミ箱へ)"},
      {kCmdSpamRestore, L"選択したエントリをゴミ箱から戻す\nゴミ箱から戻す"},
      {kCmdSpamProperties, L"選択したエントリのプロパティを設定\nプロパティ"},
      {kCmdSpamJumpToLog, L"ログファイルを開いてジャンプする\nログへジャンプ"},
      {kCmdSpamSelectAll, L"現在表示されているエントリを全て選択\n表示エントリを全て選択"},
      {kCmdSpamExportSelection, L"選択したエントリを別のファイルとして保存\n選択をエクスポート"},
      {kCmdSpamRemovalOn, L"迷惑メール除去機能を有効にします\n除去機能有効"},
      {kCmdSpamRemovalOff, L"迷惑メール除去機能を無効にします\n除去機能無効"},
      {kCmdSpamShowLog, L"ログファイルをテキストエディタで開きます\nログの表示・編集"},
      {kCmdSpamOptions, L"オプション設定\nオプション設定"},
      {kCmdSpamExpandAll, L"ツリーを展開します\nツリー展開"},
      {kCmdSpamFind, L"現在表示中のエントリから検索\n検索"},
      {32870, L"アドレスやパターンにキーワードを含むものを抽出\nキーワードフィルタ"},
      {32864, L"指定日数以内に更新されたものを抽出\n更新日時フィルタ"},
      {32865, L"ホスト情報の類似するものを色表示\n類似ホスト表示"},
      {32858, L"ホスト情報の類似するものを抽出\n類似ホストフィルタ"},
      {533, L"メール一覧ウィンドウで選択したメールにマッチするものを抽出\nメール一覧同期フィルタ"},
  };
  for (const Row& row : kRows) {
    if (row.id != command) continue;
    const CString text(row.text);
    const int nl = text.Find(L'\n');
    return CCommandPrompt{text.Left(nl), text.Mid(nl + 1)};
  }
  return CCommandPrompt{};
}

// Scales 1100 x 700 by dpi / 100 and cuts off the fraction: 96 dpi gives 1056 x 672.
CSpamWindowSize DefaultSpamWindowSize(int dpi) {
  return CSpamWindowSize{static_cast<int>(dpi * 0.01 * 1100), static_cast<int>(dpi * 0.01 * 700)};
}

int DefaultSpamTreeWidth(int digitWidth) { return 21 * digitWidth; }

// A stored width equal to its default counts as untouched and follows the font; any other width is
// kept. With a default of 1200 and forFont 1500, a stored 1200 opens at 1500 but a stored 1300
// stays 1300. A negative forFont leaves the stored width alone, except that a stored 0 is tested
// first and returns forFont whatever it is.
int SpamColumnOpeningTwips(int stored, int storedDefault, int forFont) {
  if (stored == 0) return forFont;
  if (forFont < 0 || stored != storedDefault) return stored;
  return forFont;
}

// Only a positive width that differs from the default is taken as it is. Otherwise the widest
// candidate wins: stored 150 (the default), digit width 8 and names 200 compare 150, 168 and 200,
// giving 200.
int SpamTreePaneWidth(int stored, int storedDefault, int digitWidth, int namesWidth) {
  if (stored > 0 && stored != storedDefault) return stored;
  return std::max({stored, DefaultSpamTreeWidth(digitWidth), namesWidth});
}

std::array<CSpamStatusPane, 5> SpamStatusCountPanes(const CSpamStatusCounts& counts) {
  auto pane = [](int n, bool icon, const wchar_t* tip) {
    CString text;
    text.Format(L"%d", n);
    // The flag is set only for a count below 1, and the total pane passes false so that it never
    // gets it.
    return CSpamStatusPane{text, icon && n < 1, tip};
  };
  return {pane(counts.black, true, L"ブラックリストの件数"), pane(counts.white, true, L"ホワイトリストの件数"),
          pane(counts.action, true, L"アクションリストの件数"),
          pane(counts.pending, true, L"保留パターンを含むエントリ件数"), pane(counts.total, false, L"全エントリの件数")};
}

// --- filter bar --------------------------------------------------------------------

CSpamFilterBarModel::CSpamFilterBarModel(CMailAddressListViewModel& list, bool colouring)
    : m_list(list), m_bColouring(colouring) {
  m_list.SetColouring(colouring);
  // The span is set before any days filter is switched on. OnDaysEnter compares against it, so
  // entering 1 first thing counts as no change.
  m_list.MutableFilters().spanSeconds = SpamFilterSpanOfDays(1);
}

// The stored keyword is kept apart from the history because StoreKeyword compares against it. An
// overlong history is cut at the end, and loading does not count as a change.
void CSpamFilterBarModel::LoadHistory(const CString& stored, std::vector<CString> history) {
  m_strStored = stored;
  m_history = std::move(history);
  if (m_history.size() > kHistoryLimit) m_history.resize(kHistoryLimit);
  m_bHistoryChanged = false;
}

// Moves the keyword to the front without leaving a second copy: storing c into a, b, c gives c, a,
// b. The keyword stored last returns early, so the history is not marked as changed.
void CSpamFilterBarModel::StoreKeyword(const CString& text) {
  if (text == m_strStored) return;
  std::erase(m_history, text);
  m_history.insert(m_history.begin(), text);
  if (m_history.size() > kHistoryLimit) m_history.resize(kHistoryLimit);
  m_strStored = text;
  m_bHistoryChanged = true;
}

// With text the button toggles the filter, and the keyword goes into the history even when the
// press switches the filter off. Without text the filter is forced off.
bool CSpamFilterBarModel::OnKeywordButton(const CString& text) {
  CSpamListFilters& f = m_list.MutableFilters();
  f.keywordText = text;
  if (!text.IsEmpty()) {
    f.keyword = !f.keyword;
    m_bKeywordChecked = f.keyword;
    StoreKeyword(text);
  } else {
    f.keyword = false;
    m_bKeywordChecked = false;
  }
  return true;
}

// Unlike the button, Enter never toggles: text always switches the filter on, so a changed keyword
// applies at once, and empty text switches it off.
bool CSpamFilterBarModel::OnKeywordEnter(const CString& text) {
  CSpamListFilters& f = m_list.MutableFilters();
  f.keywordText = text;
  f.keyword = !text.IsEmpty();
  m_bKeywordChecked = f.keyword;
  if (f.keyword) StoreKeyword(text);
  return true;
}

bool CSpamFilterBarModel::OnKeywordChosen(const CString& text) {
  if (text.IsEmpty()) return false;
  CSpamListFilters& f = m_list.MutableFilters();
  f.keywordText = text;
  f.keyword = true;
  m_bKeywordChecked = true;
  StoreKeyword(text);
  return true;
}

bool CSpamFilterBarModel::OnDaysButton(int days) {
  CSpamListFilters& f = m_list.MutableFilters();
  // Set before the toggle so that a filter being switched on uses the days entered now.
  f.spanSeconds = SpamFilterSpanOfDays(days);
  f.updatedWithin = !f.updatedWithin;
  m_bDaysChecked = f.updatedWithin;
  return true;
}

bool CSpamFilterBarModel::OnDaysEnter(int days) {
  CSpamListFilters& f = m_list.MutableFilters();
  const LONGLONG span = SpamFilterSpanOfDays(days);
  // An unchanged span leaves the filter as it is, even when it is off; only a different span
  // switches it on.
  if (span == f.spanSeconds) return false;
  f.spanSeconds = span;
  f.updatedWithin = true;
  m_bDaysChecked = true;
  return true;
}

bool CSpamFilterBarModel::OnSimilarButton() {
  // The similarity filter is available only while colouring is on; OnColouringButton keeps the
  // same rule from its side.
  if (!m_bColouring) return false;
  CSpamListFilters& f = m_list.MutableFilters();
  f.similarOnly = !f.similarOnly;
  m_bSimilarChecked = f.similarOnly;
  return true;
}

bool CSpamFilterBarModel::OnColouringButton() {
  m_bColouring = !m_bColouring;
  m_list.SetColouring(m_bColouring);
  bool refill = false;
  // Switching colouring off must also drop the similarity filter, since OnSimilarButton refuses to
  // act from then on and could not clear it. Only this case asks for a refill.
  if (!m_bColouring && m_bSimilarChecked) {
    m_bSimilarChecked = false;
    m_list.MutableFilters().similarOnly = false;
    refill = true;
  }
  return refill;
}

bool CSpamFilterBarModel::OnSyncButton() {
  CSpamListFilters& f = m_list.MutableFilters();
  f.mailSync = !f.mailSync;
  m_bSyncChecked = f.mailSync;
  return true;
}

// --- blinking ----------------------------------------------------------------------

CSpamFilterBlink::Step CSpamFilterBlink::OnFilterCount(bool filterOn) {
  // OnTimer checks this flag, so a tick that arrives after the filters went off neither shows the
  // text again nor asks for another timer.
  m_bRunning = filterOn;
  m_strPane.Empty();
  if (!filterOn) return Step{};
  return Step{kTimerShow, 1, false, false};
}

// Each tick names the next timer, which keeps the blinking going: the text stays for an interval
// of 1000, then the pane is empty for 500.
CSpamFilterBlink::Step CSpamFilterBlink::OnTimer(UINT timer) {
  if (!m_bRunning) return Step{};
  if (timer == kTimerShow) {
    m_strPane = kSpamFilterNoticeText;
    return Step{kTimerHide, 1000, true, true};
  }
  m_strPane.Empty();
  return Step{kTimerShow, 500, false, false};
}

// --- commands from other windows ---------------------------------------------------

namespace {

// Pattern data of an offered record: what makes an entry of it more than
// an address (its patterns), so that a second one with the same address
// (every URL entry is "%") is not a duplicate.
bool OffersPatternData(const CSpamSourceInfo& s) {
  return !s.m_strSenderName.IsEmpty() || !s.m_strSubject.IsEmpty() || !s.m_strHost.IsEmpty() ||
         !s.m_strBodyTexts.IsEmpty() || !s.m_strHtmlTexts.IsEmpty() || !s.m_strHeaderTexts.IsEmpty() ||
         !s.m_strAttachmentNames.IsEmpty() || !s.m_strArchiveNames.IsEmpty();
}

}  // namespace

CSpamMail* SpamAddFromSource(CMailAddressEditorDoc& doc, const CSpamSourceInfo& source, bool selectRow, int mark) {
  if (source.m_strAddress.IsEmpty()) return nullptr;
  CString lower(source.m_strAddress);
  lower.MakeLower();
  // The lookup gets a lower-cased copy, while the entry is built from the source as it came. A
  // duplicate returns nullptr before anything is allocated or selected.
  if (doc.SpamList().FindDuplicate(lower, OffersPatternData(source), nullptr)) return nullptr;
  auto* entry = new CSpamMail;
  entry->InitFromEditEntry(source);
  CMailAddressTreeNode* current = doc.Tree().GetCurrent();
  // Comes before AddEntry so that the node on show contains the new address when the entry is
  // listed.
  if (!current || !current->ContainsAddress(entry->m_strAddress)) doc.Tree().SelectTreeNode(&doc.Tree().Root());
  doc.AddEntry(entry, true, true, selectRow, mark, true);
  return entry;
}

int SpamAddCheckedSenders(CMailAddressEditorDoc& doc, CMailAddressListViewModel& list,
                          const std::vector<CSpamSourceInfo>& senders, int type) {
  // One group around the loop lets a single undo take back the whole batch.
  doc.BeginUndoGroup();
  list.DeselectAll();
  int added = 0;
  // Copied on purpose: the type is overwritten below and the caller's records are const.
  for (CSpamSourceInfo source : senders) {
    source.m_nType = type;
    // Rows are only marked with 1 here and selected together after the loop. Refused senders are
    // not counted, so three senders with one already listed return 2.
    if (SpamAddFromSource(doc, source, false, 1)) ++added;
  }
  doc.EndUndoGroup();
  list.SelectMarkedRows();
  if (added > 0) doc.StartSpamUpdate();
  return added;
}

CString SpamAddBulkAddresses(CMailAddressEditorDoc& doc, CMailAddressListViewModel& list, const CStringArray& addresses,
                             int type) {
  // Returns before redraw is switched off and the group is opened, so neither is left pending.
  if (addresses.IsEmpty()) return CString();
  // Drawing stays off for the whole batch; any exit added below must switch it on again.
  list.SetRedraw(false);
  doc.BeginUndoGroup();
  list.DeselectAll();
  for (INT_PTR i = 0; i < addresses.GetSize(); ++i) {
    auto* entry = new CSpamMail;
    entry->m_nType = type;
    entry->SetAddress(addresses[i]);
    doc.AddEntry(entry, true, true, false, 1, true);
  }
  doc.EndUndoGroup();
  list.SelectMarkedRows();
  doc.StartSpamUpdate();
  list.SetRedraw(true);
  CString text;
  text.Format(kBulkRegistDoneFormat, static_cast<int>(addresses.GetSize()),
              type == kSpamTypeWhite ? L"ホワイトリスト" : L"ブラックリスト");
  return text;
}

int SpamRemoveJudgingEntries(CMailAddressEditorDoc& doc, const std::vector<CSpamMail*>& entries) {
  doc.BeginUndoGroup();
  int removed = 0;
  for (CSpamMail* entry : entries) {
    // Null pointers and entries the document does not remove are skipped and not counted.
    if (entry && doc.RemoveEntry(entry, true, true, true)) ++removed;
  }
  doc.EndUndoGroup();
  if (removed > 0) doc.StartSpamUpdate();
  return removed;
}

// --- keys and closing --------------------------------------------------------------

SpamPane SpamTabTarget(SpamPane focused) {
  // Tab swaps tree and list; any other focus gives kOther.
  switch (focused) {
    case SpamPane::kTree:
      return SpamPane::kList;
    case SpamPane::kList:
      return SpamPane::kTree;
    default:
      return SpamPane::kOther;
  }
}

// Clears only the from-top bit, so that a repeated search does not start over; the other stored
// flags stay.
DWORD SpamFindAgainFlags(DWORD storedFlags) { return storedFlags & ~kSpamSearchFromTop; }

// The order decides: with both kinds of dialog open, the property dialog is dealt with first.
SpamCloseStep DecideSpamClose(bool propDlgOpen, bool otherDialogOpen) {
  if (propDlgOpen) return SpamCloseStep::kClosePropDlgOnly;
  if (otherDialogOpen) return SpamCloseStep::kCloseChildThenRetry;
  return SpamCloseStep::kClose;
}

// The bits combine: changed settings and a changed spam list give 0x12.
DWORD SpamCloseSaveFlags(bool settingsChanged, bool spamListChanged, bool removedListChanged) {
  return (settingsChanged ? 2u : 0u) | (spamListChanged ? 0x10u : 0u) | (removedListChanged ? 0x20u : 0u);
}

const wchar_t* const kPatternSpaceKeyword = L"#スペース=曖昧に,無視する";

CCountdownBoxContent PatternSpaceNoticeContent(std::function<void()> onSearch) {
  CCountdownBoxContent c;
  c.title = L"Quillon - アシスタント";
  c.text =
      L"パターンマッチでスペースの[曖昧に][無視する]の仕様が変更されました．\r\n"
      L"ご確認ください．該当パターンを検索しますか？\r\n\r\n"
      L"[曖昧に] は次のものがマッチング\r\n"
      L"    パターン側：半角空白1個 ⇔ 対象側：1個以上のホワイトスペース\r\n"
      L"    パターン側：改行1個 ⇔ 対象側：1個以上の改行\r\n\r\n"
      L"[無視する] は対象側のホワイトスペースを削除してから比較\r\n\r\n"
      L"（ホワイトスペース：半角空白，全角空白，タブ，改行）";
  c.firstButton = L"検索する";
  c.secondButton = L"閉じる";
  c.defaultButton = kBoxButtonOk;
  c.warningIcon = false;
  c.beep = MB_ICONINFORMATION;
  // The callback is moved into the lambda because it runs after this function has returned; an
  // empty one is skipped.
  c.onOk = [search = std::move(onSearch)] {
    if (search) search();
    return true;
  };
  return c;
}

bool SpamSearchPatternSpace(CMailAddressEditorDoc& doc, CSpamFilterBarModel& bar, const CString& keyword) {
  CMailAddressTree& tree = doc.Tree();
  // The root is selected first so that the keyword is looked for in the whole tree. OnKeywordEnter
  // is used because the button handler would switch off a filter that is already on.
  tree.SelectTreeNode(&tree.Root());
  return bar.OnKeywordEnter(keyword);
}

UINT SpamShownDeleteCommand(bool trashShown) { return trashShown ? kCmdSpamDelete : kCmdSpamDeleteToTrash; }

// Shows exactly one of the two delete commands, by the same rule as SpamShownDeleteCommand.
void ShowSpamDeleteCommand(CIconPopupMenu& menu, bool trashShown) {
  menu.ShowItem(kCmdSpamDelete, trashShown);
  menu.ShowItem(kCmdSpamDeleteToTrash, !trashShown);
}

DWORD SpamCloseListSaveFlags(CMailAddressEditorDoc& doc) {
  auto changed = [](CSpamMailArray& list) {
    // Each list is read under its own lock, which is released before the other list is asked, so
    // the two locks are never held together.
    CExLockGuard guard(list.GetLock());
    return list.IsChanged() != FALSE;
  };
  return SpamCloseSaveFlags(false, changed(doc.SpamList()), changed(doc.RemovedList()));
}

// The set holds bare pointers that it does not own. An entry linked twice appears once, and a null
// mail gives an empty set.
std::unordered_set<const CSpamMail*> SpamEntriesMatchedBy(const CMailInfo* mail) {
  std::unordered_set<const CSpamMail*> matched;
  if (!mail) return matched;
  for (INT_PTR i = 0; i < mail->Extras().m_SpamMails.GetSize(); ++i) {
    matched.insert(static_cast<const CSpamMail*>(mail->Extras().m_SpamMails[i]));
  }
  return matched;
}

void SpamExtractEntriesOfMail(CMailAddressEditorDoc& doc, CMailAddressListViewModel& list, CSpamFilterBarModel& bar,
                              std::unordered_set<const CSpamMail*> matched) {
  // The matched set must be in place before the filter is switched on and the list refilled, or
  // the list would be filtered by the previous mail's entries.
  list.SetMatchedEntries(std::move(matched));
  // OnSyncButton toggles, so it is called only when the filter is off. Its result can be ignored
  // because both branches below refill the list.
  if (!bar.SyncChecked()) bar.OnSyncButton();
  CMailAddressTree& tree = doc.Tree();
  if (tree.GetCurrent() != &tree.Root()) {
    tree.SelectTreeNode(&tree.Root());  // fills the list from the root
  } else {
    list.RefreshKeepSelection();
  }
}
