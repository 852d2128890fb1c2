/*
 * Checks the arrived-mail list's decisions from plain values: where the window and its parts go,
 * which texts, icons and counts it shows, which buttons are on or blink, and what a click or a
 * close request leads to. Rules without memory run over tables of cases, one input and its
 * expected result per row. The rules that remember something (the close gate, the double click,
 * the caption, the view bar hold and the attachment tip) keep one object through a whole sequence,
 * so the order of those steps is part of the test. Where a rule needs a row or a mail only as an
 * identity, the address of a local int serves.
 */
#include "arrival/arrival_icon_lists.h"
#include "arrival/arrival_list_rules.h"
#include "mailmodel/mail_info.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/codepage.h"
#include "tests/support/recording_app_services.h"

namespace {

// Copies the text into a std::wstring, so that it compares by content with a wide literal and fits
// the containers of expected texts below.
std::wstring Wide(const CString& s) { return std::wstring(s.view()); }

// The numbers are edges, not sizes: left, top, right, bottom.
const PlacementRect kWork{0, 0, 1280, 770};

// Covers the fallback to the form's place and size, the least width, and the push back inside the
// work area.
TEST(ArrivalListRulesTest, Placement) {
  struct Case {
    CArrivalStoredPlace stored;
    LONG minWidth;
    PlacementRect expected;
  } cases[] = {
      // The form's size, 10 pixels inside the work area's corner.
      {{-1, -1, 5, 5}, 100, {1280 - 10 - 450, 770 - 10 - 500, 1270, 760}},
      // Either coordinate -1: both come from the form; a stored size is then
      // pushed back inside.
      {{-1, 20, 600, 300}, 100, {1280 - 600, 260, 1280, 560}},
      {{100, 50, 300, 200}, 420, {100, 50, 520, 250}},
      {{1200, 700, 300, 200}, 100, {980, 570, 1280, 770}},
  };
  // The last two rows traced: a stored width of 300 is raised to the least width 420, so left 100
  // gives right 520. A window stored at 1200, 700 with 300 x 200 would end at 1500, 900, so it
  // moves to 980, 570 and keeps its size.
  for (const Case& c : cases) EXPECT_EQ(PlaceArrivalList(kWork, 450, 500, c.stored, c.minWidth), c.expected);
}

// The bars are chained from the right edge leftwards, and the rest is stacked from the bottom
// upwards: status, pane, a small gap, then the trees up to the bars.
TEST(ArrivalListRulesTest, LayoutOfBarsTreesPaneAndStatus) {
  CArrivalBarSizes bars;
  bars.viewWidth = 200;
  bars.viewHeight = 26;
  bars.programWidth = 50;
  bars.actionWidth = 120;
  bars.spamWidth = 26;
  bars.barHeight = 26;
  CArrivalLayout l = ComputeArrivalLayout(500, 400, bars, true, 150);
  // The chain starts one pixel inside the right edge: 500 - 1 = 499, less the spam bar's width 26
  // gives 473. The next two checks tie each bar's right edge to its neighbour's left, so a wider
  // spam bar shifts both others.
  EXPECT_EQ(l.spamBar, (PlacementRect{473, 0, 499, 26}));
  EXPECT_EQ(l.actionBar.right, l.spamBar.left);
  EXPECT_EQ(l.programBar.right, l.actionBar.left);
  EXPECT_EQ(l.status, (PlacementRect{0, 380, 500, 400}));
  // The info height is measured from the window's bottom and so includes the status line: 400 -
  // 150 = 250 is the pane's top, and 130 of the 150 pixels are left for the pane itself.
  EXPECT_EQ(l.pane, (PlacementRect{0, 250, 500, 380}));
  // The trees reach one pixel past the window on both sides. They start 2 below the 26 high bars
  // and end 4 above the pane.
  EXPECT_EQ(l.trees, (PlacementRect{-1, 28, 501, 246}));
  // The divider is taller than the gap it belongs to: the gap runs from 246 to 250, and the
  // divider covers 6 pixels either way from its middle at 248. It therefore overlaps the trees and
  // the pane.
  EXPECT_EQ(l.divider, (PlacementRect{0, 242, 500, 254}));

  // The pane is at least 20 high and never reaches above the trees.
  EXPECT_EQ(ComputeArrivalLayout(500, 400, bars, true, 5).infoHeight, 20);
  // 900 asks for more than the window has, so the pane's top stops at 28, where the trees begin.
  EXPECT_EQ(ComputeArrivalLayout(500, 400, bars, true, 900).pane.top, 28);
  // The last argument is the distance dragged, positive downwards, and it is taken off the
  // starting height: 150 - (-30) = 180. The two large drags hit the same limits as the layout, 20
  // at the least and 400 - 28 = 372 at the most.
  EXPECT_EQ(DragInfoHeight(l, 400, 150, 1000), 20);
  EXPECT_EQ(DragInfoHeight(l, 400, 150, -1000), 400 - 28);
  EXPECT_EQ(DragInfoHeight(l, 400, 150, -30), 180);

  // Without the pane, its rectangle and the divider's are empty whatever height is passed, and the
  // trees go down to the status line's top at 380.
  CArrivalLayout noPane = ComputeArrivalLayout(500, 400, bars, false, 150);
  EXPECT_TRUE(noPane.pane.IsEmpty());
  EXPECT_TRUE(noPane.divider.IsEmpty());
  EXPECT_EQ(noPane.trees.bottom, 380);
  // The least width is a plain sum of the two extra widths and the four bars, 420 here, so that no
  // bar has to overlap another.
  EXPECT_EQ(ArrivalMinWidth(16, bars, 8), 16 + 200 + 50 + 120 + 26 + 8);
}

// Zero hides the part unless zeros are asked for, and -1 keeps the icon without a number. A single
// digit from 1 up gets a trailing space, as in "3 ", while a shown zero does not.
TEST(ArrivalListRulesTest, StatusParts) {
  struct Case {
    int value;
    bool showZero;
    bool icon;
    const wchar_t* text;
  } cases[] = {{0, false, false, L""}, {-1, false, true, L""}, {3, false, true, L"3 "},
               {123, false, true, L"123"}, {0, true, true, L"0"}};
  for (const Case& c : cases) {
    CStatusPart part = ArrivalStatusPart(c.value, c.showZero);
    EXPECT_EQ(part.icon, c.icon) << c.value;
    EXPECT_EQ(Wide(part.text), c.text) << c.value;
  }
}

// The checks build on each other: d keeps the fields set earlier, so each new field shows which
// text takes precedence over the ones before.
TEST(ArrivalListRulesTest, DetailTexts) {
  RecordingAppServices app;
  CNoSelectionDetail d;
  d.lastAccess = CTime(2024, 6, 10, 9, 5, 0);
  // This text is appended to the access time as it stands, so it has to bring its own leading
  // space.
  d.newMailCountText = L" 新着2通";
  d.statusText = L"待機中";
  d.accessLog = L"a@example.com: OK";
  EXPECT_EQ(Wide(NoSelectionDetailText(d)), L"最終アクセス 06/10 09:05 新着2通\r\n待機中\r\na@example.com: OK");
  // On the second tab the deletion counts replace both the status text and the access log, which
  // are still set in d.
  d.tab = 1;
  d.deletedNew = 1;
  d.deletedTotal = 7;
  EXPECT_EQ(Wide(NoSelectionDetailText(d)), L"最終アクセス 06/10 09:05 新着2通\r\n新着削除1 / 計7 通");
  // A running access leaves the status text alone, without the access time or the counts, even on
  // the second tab. Reorganising, set next, wins over that in turn.
  d.accessBusy = true;
  EXPECT_EQ(Wide(NoSelectionDetailText(d)), L"待機中");
  d.reorganising = true;
  EXPECT_EQ(Wide(NoSelectionDetailText(d)), L"データ整理中...");

  // A total of zero selects a sentence of its own instead of a line of counts.
  EXPECT_EQ(Wide(DeletedAccountDetailText(L"a@example.com", 0, 0)), L"a@example.com から削除したメールはありません");
  EXPECT_EQ(Wide(DeletedAccountDetailText(L"a@example.com", 1, 3)), L"a@example.com から削除したメール:\r\n新着削除1 / 計3 通");

  bool rest = false;
  // 4999 units, then a surrogate pair and four letters make 5005. The result has to stop in front
  // of the pair, because half a pair is no valid character.
  CString longText(L'x', 4999);
  longText += L"\xD83D\xDE00tail";
  EXPECT_EQ(FirstDetailText(longText, 6000, rest).GetLength(), 4999);  // the pair is not split
  EXPECT_TRUE(rest);
  EXPECT_EQ(FirstDetailText(L"short", 6000, rest), L"short");
  // The call before left this flag true, so the check also proves that a text taken whole resets
  // it.
  EXPECT_FALSE(rest);
}

// Kind 1 shows the override text and kind 5 the status text with running dots. The dots are the
// counter's remainder by 4, so 3 gives three dots and 4 gives none. Reorganising replaces the
// caption in any case.
TEST(ArrivalListRulesTest, Captions) {
  EXPECT_EQ(Wide(ArrivalCaption(0, L"待機中", L"over", 2, false)), L"待機中");
  EXPECT_EQ(Wide(ArrivalCaption(1, L"待機中", L"迷惑メール再判定中", 2, false)), L"迷惑メール再判定中");
  EXPECT_EQ(Wide(ArrivalCaption(5, L"判定", L"", 3, false)), L"判定...");
  EXPECT_EQ(Wide(ArrivalCaption(5, L"判定", L"", 4, false)), L"判定");
  EXPECT_EQ(Wide(ArrivalCaption(0, L"待機中", L"", 0, true)), L"データ整理中...");
  EXPECT_TRUE(CaptionOverridesAfter(1));
  EXPECT_FALSE(CaptionOverridesAfter(5));
  EXPECT_FALSE(CaptionOverridesAfter(0));
}

// Covers which parts get saved on closing, and then in which order the obstacles to a close are
// dealt with.
TEST(ArrivalListRulesTest, CloseSaveFlagsAndOrder) {
  CArrivalSavedState saved;
  CArrivalSavedState now = saved;
  EXPECT_EQ(ArrivalCloseSaveFlags(0, saved, now), 0u);
  EXPECT_EQ(ArrivalCloseSaveFlags(4 | 8, saved, now), 12u);
  // One view switch that differs from the saved state adds flag 2 to those passed in: 4 | 2 = 6.
  // With equal states the flags come back unchanged, as above.
  now.tabSwitches[1][2] = TRUE;
  EXPECT_EQ(ArrivalCloseSaveFlags(4, saved, now), 6u);

  CArrivalCloseGate gate;
  CArrivalCloseState s;
  s.rematchRunning = true;
  s.lastCaptionKind = 1;
  EXPECT_EQ(gate.Request(s), CArrivalCloseStep::Defer);
  // The held-back close comes back once the re-match ends, once.
  EXPECT_TRUE(gate.OnRematchEnded());
  EXPECT_FALSE(gate.OnRematchEnded());
  // The re-match still counts as running here, but with caption kind 5 it no longer defers the
  // close. The open child window is the next obstacle, and it is closed before the close is tried
  // again.
  s.lastCaptionKind = 5;
  s.modalChildOpen = true;
  EXPECT_EQ(gate.Request(s), CArrivalCloseStep::CloseChildAndRetry);
  s = {};
  s.spamWndFromHere = true;
  s.autoClose = true;
  EXPECT_EQ(gate.Request(s), CArrivalCloseStep::CloseSpamAndRetry);
  // The spam window is still marked as opened from here, yet with this flag set the close goes
  // ahead instead of closing that window first.
  s.spamPropDlgWasOpen = true;
  EXPECT_EQ(gate.Request(s), CArrivalCloseStep::Proceed);
}

// A sequence of clicks on rows a and b: each step's window state and the
// step the double click asks for.
TEST(ArrivalListRulesTest, DoubleClickOpensKeepsAndClosesTheMailWindow) {
  // Only the addresses count. Two objects have different addresses even when their values are
  // equal, so a and b are two different rows.
  const int a = 0, b = 0;
  struct Step {
    const char* what;
    const void* selectedBefore;  // a selection change first, from this row (null: none)
    const void* row;
    bool open;
    bool busy;
    bool head;
    CMailWindowStep want;
    bool toldTwice = false;  // the toolkit tells the selection twice
    bool showsOther = false;  // the open window shows another row's mail
  };
  // Each step relies on what the steps before it left in the click object, so a step moved or
  // removed can change the results after it. The key rule is that a double click which itself
  // selected the row keeps an open window, and only the next one on that row closes it.
  const Step steps[] = {
      {"closed: a opens", &b, &a, false, false, false, CMailWindowStep::Open},
      {"open, a again: closes", nullptr, &a, true, false, false, CMailWindowStep::Close},
      {"closed, a again: opens", nullptr, &a, false, false, false, CMailWindowStep::Open},
      {"open, b newly selected: kept", &a, &b, true, false, false, CMailWindowStep::None},
      {"open, b again: closes", nullptr, &b, true, false, false, CMailWindowStep::Close},
      {"closed, a opens", &b, &a, false, false, false, CMailWindowStep::Open},
      {"open, b newly selected and told twice: kept", &a, &b, true, false, false, CMailWindowStep::None, true},
      {"open, b again: closes", nullptr, &b, true, false, false, CMailWindowStep::Close},
      {"closed, a opens again", nullptr, &a, false, false, false, CMailWindowStep::Open},
      {"open on a, b double-clicked before its selection is told: follows", nullptr, &b, true, false, false,
       CMailWindowStep::Follow, false, true},
      {"the late notice a to b, then b again: closes", &a, &b, true, false, false, CMailWindowStep::Close},
      {"during a cycle: nothing", nullptr, &a, false, true, false, CMailWindowStep::None},
      {"an account row: nothing", nullptr, &a, false, false, true, CMailWindowStep::None},
      {"no row: nothing", nullptr, nullptr, false, false, false, CMailWindowStep::None},
  };
  // One object for all steps. This is what makes the late notice work: the same change from a to b
  // that earlier kept the window now lets it close, because the Follow step before it had already
  // dealt with b.
  CArrivalDoubleClick click;
  for (const Step& s : steps) {
    if (s.selectedBefore) click.OnSelectionChanged(s.selectedBefore, s.row);
    // A repeated notice names the same row as old and new. It must not wipe out the fact that the
    // row was newly selected, or the double click would close the window.
    if (s.toldTwice) click.OnSelectionChanged(s.row, s.row);
    EXPECT_EQ(click.OnDoubleClick(s.row, s.open, s.busy, s.head, !s.showsOther), s.want) << s.what;
  }
}

// The option collapses runs of blank lines; either way the pane scrolls
// to the first line that is not blank.
TEST(ArrivalListRulesTest, DetailPaneBodyCollapsesBlankLinesWhenAsked) {
  struct Case {
    const wchar_t* preview;
    bool remove;
    const wchar_t* text;
    int firstLine;
  } cases[] = {
      {L"a\r\n\r\n\r\nb", false, L"a\r\n\r\n\r\nb", 0},
      {L"a\r\n\r\n\r\nb", true, L"a\r\nb", 0},
      {L"\r\n\r\n \u3000\r\nbody\r\n", false, L"\r\n\r\n \u3000\r\nbody\r\n", 3},
      {L"\r\n\r\n \u3000\r\nbody\r\n", true, L"body\r\n", 0},
      {L"a\r\n \r\nb\r\n\r\n\r\nc", true, L"a\r\nb\r\nc", 0},
  };
  for (const Case& c : cases) {
    const CDetailBody body = DetailPaneBody(c.preview, c.remove);
    EXPECT_EQ(body.text, CString(c.text)) << WideToUtf8(std::wstring_view(c.preview)) << " " << c.remove;
    EXPECT_EQ(body.firstLine, c.firstLine) << WideToUtf8(std::wstring_view(c.preview)) << " " << c.remove;
  }
}

// The window follows only when it is open, a mail is selected and that mail is not the one shown.
// A null selection means an account's row or no row, and it must not empty the window.
TEST(ArrivalListRulesTest, TheOpenMailWindowFollowsTheSelectedMail) {
  int a = 0, b = 0;
  struct Case {
    const char* what;
    bool open;
    const void* shown;
    const void* selected;
    bool follows;
  } cases[] = {
      {"open on a, b selected: shows b", true, &a, &b, true},
      {"open on a, a selected: stays", true, &a, &a, false},
      {"open, an account's row or none: keeps its mail", true, &a, nullptr, false},
      {"closed: stays closed", false, nullptr, &b, false},
      {"open without a mail, a selected: shows a", true, nullptr, &a, true},
  };
  for (const Case& c : cases) EXPECT_EQ(MailWindowFollowsSelection(c.open, c.shown, c.selected), c.follows) << c.what;
}

// A button needs both its switch and a path that is not blank; a path of spaces counts as none.
// The tip is the part after the last slash or backslash, or the whole text if there is neither.
// The mailer's button comes before the other program's.
TEST(ArrivalListRulesTest, ProgramBarButtons) {
  struct Case {
    const wchar_t* mailer;
    bool mailerOnBar;
    const wchar_t* app;
    bool appOnBar;
    std::vector<std::pair<int, std::wstring>> want;  // command, tip
  };
  const Case cases[] = {
      {L"/usr/bin/mailer", true, L"/opt/tool/run.sh", true, {{119, L"mailer"}, {542, L"run.sh"}}},
      {L"/usr/bin/mailer", false, L"/opt/tool/run.sh", true, {{542, L"run.sh"}}},
      {L"", true, L"C:\\Tools\\app.exe", true, {{542, L"app.exe"}}},
      {L"  ", true, L"plain", true, {{542, L"plain"}}},
      {L"/usr/bin/mailer", true, L"", true, {{119, L"mailer"}}},
      {L"/usr/bin/mailer", false, L"/bin/x", false, {}},
  };
  for (const Case& c : cases) {
    const auto got = ArrivalProgramButtons(c.mailer, c.mailerOnBar, c.app, c.appOnBar);
    std::vector<std::pair<int, std::wstring>> seen;
    for (const auto& b : got) seen.emplace_back(b.command, Wide(b.tip));
    EXPECT_EQ(seen, c.want) << Wide(CString(c.mailer)) << " / " << Wide(CString(c.app));
  }
}

// The blinking buttons come in a fixed order, 113, 563, 622, which the comparison relies on.
TEST(ArrivalListRulesTest, FilterButtonsBlinkWhileOn) {
  struct Case {
    bool newOnly, checkedOnly, find;
    std::vector<int> blinking;
  };
  const Case cases[] = {
      {false, false, false, {}},
      {true, false, false, {113}},
      {false, true, true, {563, 622}},
      {true, true, true, {113, 563, 622}},
  };
  for (const Case& c : cases) {
    std::vector<int> seen;
    for (const CArrivalBlinkButton& b : ArrivalBlinkingButtons(c.newOnly, c.checkedOnly, c.find)) seen.push_back(b.command);
    EXPECT_EQ(seen, c.blinking) << c.newOnly << c.checkedOnly << c.find;
  }
  // Each button alternates between two pictures only while on; off, it
  // shows its first one in either phase.
  for (const CArrivalBlinkButton& b : ArrivalFilterButtons()) {
    EXPECT_NE(b.firstIcon, b.secondIcon) << b.command;
    EXPECT_EQ(ArrivalBlinkIcon(b, true, false), b.firstIcon);
    EXPECT_EQ(ArrivalBlinkIcon(b, true, true), b.secondIcon);
    EXPECT_EQ(ArrivalBlinkIcon(b, false, true), b.firstIcon);
  }
}

// The parts have fixed places: checked, found, newly received, newly deleted, arrived today, spam
// deleted today. A part with nothing to show stays in the list with icon 0 and an empty text, so
// an index means the same part at any time.
TEST(ArrivalListRulesTest, StatusPartsShowTheirIconsWithTheirCounts) {
  auto show = [](const CArrivalStatusValues& v) {
    std::vector<std::pair<UINT, std::wstring>> out;
    for (const CArrivalStatusShown& p : ArrivalStatusBar(v)) out.emplace_back(p.icon, Wide(p.text));
    return out;
  };
  CArrivalStatusValues v;
  v.checked = 2;
  v.found = 7;  // of a filter switched off since: not shown
  v.newReceived = 12;
  v.arrivedToday = 3;
  using Parts = std::vector<std::pair<UINT, std::wstring>>;
  // The 7 found mails are left out because the filter is off. The single digits carry the trailing
  // space, the 12 does not.
  EXPECT_EQ(show(v), (Parts{{304, L"2 "}, {0, L""}, {300, L"12"}, {0, L""}, {299, L"3 "}, {0, L""}}));
  // The filter on: its count, "0" too; while it counts, its icon alone.
  v.findFilterOn = true;
  v.found = 0;
  v.newDeleted = 1;
  v.deletedSpamToday = 4;
  EXPECT_EQ(show(v), (Parts{{304, L"2 "}, {625, L"0"}, {300, L"12"}, {487, L"1 "}, {299, L"3 "}, {298, L"4 "}}));
  v.found = -1;
  EXPECT_EQ(show(v)[1], (std::pair<UINT, std::wstring>{625, L""}));
  // Each part's tip, and the widest part is the filter's.
  EXPECT_EQ(Wide(CString(ArrivalStatusPartInfo(3).tip)), L"削除した新着迷惑メール");
  EXPECT_EQ(Wide(CString(ArrivalStatusPartInfo(1).sizeText)), L"0000");
}

// The first text is the new status and the second the current one, which is used when the first is
// empty. Reorganising overrides both.
TEST(ArrivalListRulesTest, CaptionFollowsTheStatusAndTheRejudgementStages) {
  CArrivalCaptionState c;
  EXPECT_EQ(Wide(c.Text(CString(), L"新着0 / 計2 通", L"処理中...", false)), L"新着0 / 計2 通");
  EXPECT_EQ(Wide(c.Text(L"メールサーバーアクセス中...", L"old", L"処理中...", false)), L"メールサーバーアクセス中...");
  EXPECT_EQ(Wide(c.Text(L"any", L"old", L"処理中...", true)), L"データ整理中...");
  // Stage 1: the override text, and the menu's commands held back.
  EXPECT_FALSE(c.SetKind(1));
  EXPECT_TRUE(c.IsOverride());
  EXPECT_EQ(Wide(c.Text(L"status", L"status", L"処理中...", false)), L"処理中...");
  // Stage 5: the dots run, 1, 2, 3, none, 1...; the menu is free again.
  EXPECT_TRUE(c.SetKind(5));
  EXPECT_FALSE(c.IsOverride());
  std::vector<std::wstring> seen;
  // The tick comes before the text, so the first caption seen has one dot already. Five rounds go
  // once through the cycle of four and show that it starts again.
  for (int i = 0; i < 5; ++i) {
    c.Tick();
    seen.push_back(Wide(c.Text(L"status", L"判定", L"", false)));
  }
  EXPECT_EQ(seen, (std::vector<std::wstring>{L"判定.", L"判定..", L"判定...", L"判定", L"判定."}));
  // A second 5 keeps counting; 0 ends it with the plain status text.
  EXPECT_TRUE(c.SetKind(5));
  EXPECT_TRUE(c.IsDotsRunning());
  EXPECT_FALSE(c.SetKind(0));
  EXPECT_FALSE(c.IsDotsRunning());
  // Kind 0 has to drop the dots along with the counting, or the last caption would keep them.
  EXPECT_EQ(Wide(c.Text(CString(), L"判定", L"", false)), L"判定");
}

TEST(ArrivalListRulesTest, ToolbarStateAndTheViewBarHeldWhileReorganising) {
  CArrivalToolbarInput in;
  in.accessPossible = true;
  CArrivalToolbarState s = ArrivalToolbarState(in);
  EXPECT_TRUE(s.accessNow && s.settings && s.spamList && s.spamRemoval && s.viewBar && s.trees);
  EXPECT_EQ(Wide(s.accessNowTip), L"今すぐアクセス");
  in = {};
  in.accessBusy = in.reorganising = true;
  in.spamWndOpen = true;
  s = ArrivalToolbarState(in);
  // Joined with "or" under EXPECT_FALSE, this requires each of the six to be off.
  EXPECT_FALSE(s.accessNow || s.settings || s.spamList || s.spamRemoval || s.viewBar || s.trees);
  EXPECT_EQ(Wide(s.accessNowTip), L"迷惑メールリストウィンドウが\r\n開いているためアクセスできません");
  // The spam window is still open, so this shows that the settings window's tip has precedence.
  in.settingsOpen = true;
  EXPECT_EQ(Wide(ArrivalToolbarState(in).accessNowTip), L"設定ウィンドウが開いているため\r\nメールチェックはできません");

  // Entering the hold every view button goes off; leaving it each gets its
  // own state back (563 was off before), once.
  using Changes = std::vector<CArrivalViewBarHold::Change>;
  std::map<int, bool> enabled;
  for (int command : ArrivalViewBarCommands()) enabled[command] = command != 563;
  // Reads the map by reference, so the hold sees the states as they are at the time of each call.
  auto read = [&enabled](int command) { return enabled[command]; };
  CArrivalViewBarHold hold;
  EXPECT_TRUE(hold.Update(false, read).empty());
  const Changes in1 = hold.Update(true, read);
  ASSERT_EQ(in1.size(), 8u);
  // The hold only reports changes, so the test applies them to the map as the window would. From
  // here on the reader returns false for these buttons.
  for (const auto& c : in1) {
    EXPECT_FALSE(c.enabled) << c.command;
    enabled[c.command] = false;
  }
  EXPECT_TRUE(hold.IsHolding());
  // A second call during the hold must not read the states again: it would remember them all as
  // off, and the buttons could not get their own states back.
  EXPECT_TRUE(hold.Update(true, read).empty());
  const Changes out = hold.Update(false, read);
  ASSERT_EQ(out.size(), 8u);
  for (const auto& c : out) EXPECT_EQ(c.enabled, c.command != 563) << c.command;
  EXPECT_TRUE(hold.Update(false, read).empty());
}

TEST(ArrivalListRulesTest, AttachmentTipOverTheRowIcons) {
  using Step = CArrivalAttachmentTip::Step;
  CAttachmentTip a;
  a.title = L"添付ファイル：";
  // The literal is split because a hex escape takes in all the hex digits that follow it, and the
  // "a" of the file name would be one of them.
  a.text = L"\x3000" L"a.zip";
  CAttachmentTip b = a;
  b.text = L"\x3000" L"b.pdf";
  const CAttachmentTip none;
  const int rowA = 0, rowB = 0;
  struct Case {
    const char* what;
    const void* row;
    bool onIcon;
    PlacementPoint at;
    const CAttachmentTip* tip;
    Step want;
    bool shownAfter;
  };
  // One tip object goes through these rows in order. Replace stands both for the first showing and
  // for a change of text, and moving on the same icon with the same text leaves the tip alone. A
  // row whose tip is empty asks for nothing here, since the step before it already hid the old
  // one.
  const Case cases[] = {
      {"nothing shown, elsewhere: nothing", nullptr, false, {1, 1}, &none, Step::None, false},
      {"rests on a's icon: shown", &rowA, true, {4, 5}, &a, Step::Replace, true},
      {"still there: as it is", &rowA, true, {4, 5}, &a, Step::None, true},
      {"moved on the same icon, same text: as it is", &rowA, true, {6, 5}, &a, Step::None, true},
      {"on b's icon: replaced", &rowB, true, {6, 25}, &b, Step::Replace, true},
      {"on b's text: hidden", &rowB, false, {60, 25}, &b, Step::Hide, false},
      {"a mail without attachments: nothing", &rowA, true, {4, 5}, &none, Step::None, false},
      {"back on a: shown", &rowA, true, {4, 6}, &a, Step::Replace, true},
  };
  CArrivalAttachmentTip tip;
  for (const Case& c : cases) {
    EXPECT_EQ(tip.Update(c.row, c.onIcon, c.at, *c.tip), c.want) << c.what;
    EXPECT_EQ(tip.IsShown(), c.shownAfter) << c.what;
    EXPECT_EQ(tip.UpdatesAtOnce(), c.shownAfter) << c.what;
  }
  // The tip's time ran out: resting on it again shows it again.
  tip.OnHidden();
  // Row, point and text equal the last step of the table, which would give None if the tip still
  // counted as shown.
  EXPECT_EQ(tip.Update(&rowA, true, {4, 6}, a), Step::Replace);
  EXPECT_EQ(Wide(tip.GetShown().text), L"\x3000" L"a.zip");
}

// The two switches belong to one program each, the first to the mailer and the second to the other
// program. The same pair therefore closes the list after one button and not after the other.
TEST(ArrivalListRulesTest, ProgramButtonsRunTheirProgramsAndMayClose) {
  const CArrivalProgramRun mailer = ArrivalProgramButtonRun(kArrivalButtonMailer, true, false);
  EXPECT_EQ(mailer.program, CArrivalProgram::Mailer);
  EXPECT_TRUE(mailer.close);
  const CArrivalProgramRun app = ArrivalProgramButtonRun(kArrivalButtonApp, true, false);
  EXPECT_EQ(app.program, CArrivalProgram::App);
  EXPECT_FALSE(app.close);
}

}  // namespace

TEST(ArrivalListRulesTest, OnlyTheTextSwitchesKeepTheRows) {
  // The date, sender and subject buttons change what a row says, the
  // other view switches which rows there are.
  const std::pair<int, EViewSwitchEffect> cases[] = {
      {617, EViewSwitchEffect::Texts},   {111, EViewSwitchEffect::Texts},   {112, EViewSwitchEffect::Texts},
      {110, EViewSwitchEffect::Rebuild}, {109, EViewSwitchEffect::Rebuild}, {113, EViewSwitchEffect::Rebuild},
      {563, EViewSwitchEffect::Rebuild}, {115, EViewSwitchEffect::None},    {622, EViewSwitchEffect::None},
  };
  // Texts lets the rows stay and only their wording change, Rebuild makes the list anew, and None,
  // for 115 and 622, asks for neither.
  for (const auto& [command, effect] : cases) EXPECT_EQ(ViewSwitchEffect(command), effect) << command;
}

TEST(ArrivalListRulesTest, TheMailWindowTakesTheMailsIconOfItsTab) {
  // The mail base of the tab with the mail's marks; the check mark stays
  // in the list.
  CMailInfo plain;
  CMailInfo marked;
  marked.m_bNewMark = TRUE;
  marked.m_bAttachment = TRUE;
  marked.m_bChecked = TRUE;
  struct Case {
    const CMailInfo* mail;
    int tab;
    CMailWindowIcon want;
  };
  const Case cases[] = {
      {&plain, 0, {2, 0}},
      {&plain, 1, {3, 0}},
      {&marked, 0, {2, kMailIconNew | kMailIconAttachment}},
      {&marked, 1, {3, kMailIconNew | kMailIconAttachment}},
  };
  for (const Case& c : cases) {
    const CMailWindowIcon got = MailWindowIcon(*c.mail, c.tab);
    EXPECT_EQ(got, c.want) << c.tab << " " << got.base << " " << got.bits;
    // The base is an index into the tree's icon plan, 2 plus the tab. Reordering that plan would
    // give the mail window another icon, so the ids at both places are pinned here.
    EXPECT_EQ(GetTreeIconListPlan()[static_cast<size_t>(got.base)].baseId, c.tab == 0 ? 223 : 293);
  }
}

TEST(ArrivalListRulesTest, TheBarsPicturesFollowTheToolbarScaleAndTheDpi) {
  struct Case {
    int dpi;
    int scale;
    int px;
  };
  // The normal set below 130 %, the large one from there on.
  const Case cases[] = {{96, 100, 16}, {96, 130, 20}, {96, 200, 20}, {144, 100, 24}, {144, 150, 28}};
  // The large set's size is not simply scaled with the DPI: 16 becomes 24 at 144, but the large 20
  // becomes 28, not 30. Metrics that were never set give the normal 16.
  for (const Case& c : cases) {
    CWindowMetrics m;
    m.SetDpiMetrics(c.dpi);
    m.UpdateViewMetrics(c.scale);
    EXPECT_EQ(ArrivalToolIconPx(m), c.px) << c.dpi << " " << c.scale;
  }
  EXPECT_EQ(ArrivalToolIconPx(CWindowMetrics()), 16);
}
