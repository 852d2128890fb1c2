// The mail window's rules without a display: the header-field tips, the
// text with invisible characters marked, the status bar's requests, slots,
// summary, parts and texts, the toolbars of each tab, the panes' looks,
// and the placement.
#include <gtest/gtest.h>

#include "arrival/header_field_table.h"
#include "arrival/info_edit.h"
#include "arrival/mail_info_dlg.h"
#include "arrival/mail_info_status.h"

namespace {

// --- header-field tips ---------------------------------------------------------

TEST(HeaderFieldTable, FindsEveryCaseAndSaysWhatItDoesNotKnow) {
  FreeHeaderFieldTable();
  EXPECT_FALSE(IsHeaderFieldTableBuilt());
  BuildHeaderFieldTable();
  ASSERT_TRUE(IsHeaderFieldTableBuilt());
  struct Row {
    const wchar_t* name;
    const wchar_t* description;  // null: not in the table
  };
  const Row rows[] = {
      {L"X-SPAM-MARK", L"迷惑メールマーク"},  // the last row stored
      {L"x-spam-mark", L"迷惑メールマーク"},
      {L"Date", L"メールの送信日時"},       // the first
      {L"DATE", L"メールの送信日時"},
      {L"Received-SPF", L"送信ドメイン正当性の認証結果"},
      {L"Received", L"転送経路情報"},
      {L"user-agent", L"メールソフト名"},
      {L"UserAgent", L"メールソフト名"},
      {L"Importance", L"重要度"},
      {L"X-Unknown-Field", nullptr},
      {L"Dat", nullptr},
      {L"", nullptr},
  };
  for (const Row& r : rows) {
    const wchar_t* found = FindHeaderFieldDescription(r.name);
    if (!r.description)
      EXPECT_EQ(found, nullptr) << CStringA(r.name).GetString();
    else
      EXPECT_STREQ(found, r.description) << CStringA(r.name).GetString();
  }
  FreeHeaderFieldTable();
  // A lookup after the table went builds it again rather than fail.
  EXPECT_STREQ(FindHeaderFieldDescription(L"Subject"), L"メールの件名");
}

TEST(HeaderFieldTable, TipOverAPointOfAHeaderLine) {
  const std::wstring longValue(3000, L'a');
  const std::wstring longLine = L"X-Long: " + longValue + L"; charset=ISO-2022-JP";
  struct Row {
    std::wstring line;
    int column;
    bool show;
    const wchar_t* title;
    const wchar_t* text;
  };
  const Row rows[] = {
      {L"X-SPAM-MARK: yes", 3, true, L"X-SPAM-MARK", L"迷惑メールマーク"},
      {L"X-SPAM-MARK: yes", 0, true, L"X-SPAM-MARK", L"迷惑メールマーク"},
      {L"X-Foo-Bar: 1", 2, true, L"X-Foo-Bar", L"その他のフィールド"},
      // The value of a field explains nothing.
      {L"Subject: hello", 10, false, L"", L""},
      // charset, quoted or not, by its display name.
      {L"Content-Type: text/plain; charset=\"ISO-2022-JP\"", 40, true, L"ISO-2022-JP", L"日本語 (JIS)"},
      {L"Content-Type: text/plain; charset=ISO-2022-JP", 38, true, L"ISO-2022-JP", L"日本語 (JIS)"},
      {L"\tcharset=iso-2022-jp;", 12, true, L"iso-2022-jp", L"日本語 (JIS)"},
      // A continuation line shows nothing outside a value.
      {L"\tboundary", 3, false, L"", L""},
      // format=flowed names no charset.
      {L"\tformat=flowed", 10, true, L"flowed", L""},
      // The charset of an encoded word.
      {L"Subject: =?ISO-2022-JP?B?GyRC?=", 13, true, L"ISO-2022-JP", L"日本語 (JIS)"},
      // A line longer than any buffer is read whole.
      {longLine, static_cast<int>(longLine.size()) - 3, true, L"ISO-2022-JP", L"日本語 (JIS)"},
  };
  for (const Row& r : rows) {
    const CHeaderFieldTip tip = GetHeaderFieldTip(r.line, r.column);
    const CStringA where = CStringA(CString(r.line.substr(0, 60).c_str()));
    EXPECT_EQ(tip.show, r.show) << where.GetString() << " @" << r.column;
    if (!r.show) continue;
    EXPECT_EQ(tip.title, CString(r.title)) << where.GetString();
    EXPECT_EQ(tip.text, CString(r.text)) << where.GetString();
  }
}

// --- invisible characters -----------------------------------------------------

TEST(InfoTextMarks, ShowsABlankAndCopiesTheRealCharacter) {
  CInfoTextMarks marks;
  marks.Build(L"A\u200BB");
  EXPECT_EQ(marks.Display(), CString(L"A B"));
  EXPECT_EQ(marks.Marks(), std::vector<int>({1}));
  EXPECT_EQ(marks.SourceOf(0, 3), CString(L"A\u200BB"));
  EXPECT_EQ(marks.SourceOf(1, 2), CString(L"\u200B"));
  // A selection to the end (-1) keeps its last character.
  EXPECT_EQ(marks.SourceOf(0, -1), CString(L"A\u200BB"));
  EXPECT_EQ(marks.SourceOf(2, -1), CString(L"B"));
  EXPECT_EQ(marks.ReasonAt(1), CString(L"（不可視文字: ゼロ幅スペース U+200B）"));
  EXPECT_TRUE(marks.ReasonAt(0).IsEmpty());
}

TEST(InfoTextMarks, CharactersBeyondTheBasicPlaneInEitherForm) {
  const wchar_t pair[] = {L'x', 0xDB40, 0xDC41, L'y', 0};      // U+E0041 as a surrogate pair
  const wchar_t single[] = {L'x', 0xE0041, L'y', 0};           // U+E0041 as one unit
  const wchar_t emojiPair[] = {0xD83D, 0xDE00, L'!', 0};       // U+1F600, not marked
  struct Row {
    const wchar_t* text;
    const wchar_t* display;
    std::vector<int> marks;
  };
  const wchar_t emojiShown[] = {0x1F600, L'!', 0};
  const Row rows[] = {
      {pair, L"x y", {1}},
      {single, L"x y", {1}},
      {emojiPair, emojiShown, {}},
      {L"\u00ADa\uFEFF\r\n\u2062", L" a \r\n ", {0, 2, 5}},
      {L"plain\r\ntext", L"plain\r\ntext", {}},
  };
  for (const Row& r : rows) {
    CInfoTextMarks marks;
    marks.Build(r.text);
    EXPECT_EQ(marks.Display(), CString(r.display));
    EXPECT_EQ(marks.Marks(), r.marks);
    EXPECT_EQ(marks.HasMarks(), !r.marks.empty());
    EXPECT_EQ(HasMarkedInvisible(CString(r.text).view()), !r.marks.empty());
    // Whatever is shown, the whole copy is the text as it came.
    EXPECT_EQ(marks.SourceOf(0, -1), CString(r.text));
  }
  CInfoTextMarks tag;
  tag.Build(pair);
  EXPECT_EQ(tag.CodePointAt(1), char32_t{0xE0041});
  EXPECT_EQ(tag.ReasonAt(1), CString(L"（不可視文字: タグA U+E0041）"));
  EXPECT_EQ(tag.SourceOf(1, 2), CString(pair).Mid(1, 2));
}

// --- status bar -------------------------------------------------------------------

TEST(StatusRequests, KindsAddUpAndTheLastNoteStands) {
  CStatusRequests r;
  EXPECT_FALSE(r.IsPending());
  r.Add(kStatusFull, L"", 0, -1);
  r.Add(kStatusCaret, L"", 0, -1);
  r.Add(kStatusNote, L"hover", 576, 2);
  ASSERT_TRUE(r.IsPending());
  // The full update asked for first is not lost to the caret's request.
  EXPECT_EQ(r.Kinds(), kStatusFull | kStatusCaret | kStatusNote);
  EXPECT_EQ(r.Note(), CString(L"hover"));
  EXPECT_EQ(r.NoteIcon(), 576u);
  EXPECT_EQ(r.Tab(), 2);
  CStatusRequests::Request taken = r.Take();
  EXPECT_FALSE(r.IsPending());
  EXPECT_EQ(taken.kinds, kStatusFull | kStatusCaret | kStatusNote);
  // No mail yet: it waits again, and a newer note asked for meanwhile
  // stays the note.
  r.Add(kStatusResetNote, L"newer", 0, 0);
  r.PutBack(taken);
  EXPECT_EQ(r.Kinds(), kStatusFull | kStatusCaret | kStatusNote | kStatusResetNote);
  EXPECT_EQ(r.Note(), CString(L"newer"));
  CStatusRequests alone;
  alone.PutBack(taken);
  EXPECT_EQ(alone.Note(), CString(L"hover"));
  EXPECT_EQ(alone.Tab(), 2);
}

CHtmlFindings Findings(bool hidden, bool marked, bool fake) {
  CHtmlFindings f;
  f.noteHidden = hidden;
  f.noteMarked = marked;
  f.noteFake = fake;
  f.hiddenTotal = hidden ? 3 : 0;
  return f;
}

TEST(StatusSlots, SummaryAndIconsOfTheFindings) {
  EXPECT_TRUE(MakeHtmlSummary(CHtmlFindings()).IsEmpty());
  EXPECT_EQ(MakeHtmlSummary(Findings(true, true, true)), CString(L"隠し要素・偽装リンクが存在します．"));
  EXPECT_EQ(MakeHtmlSummary(Findings(false, false, true)), CString(L"偽装リンクが存在します．"));
  EXPECT_EQ(MakeHtmlSummary(Findings(true, true, false)), CString(L"隠し要素が存在します．"));
  CHtmlFindings late;
  late.timedOut = true;
  EXPECT_EQ(MakeHtmlSummary(late), CString(L"(タイムアウトしました)"));

  // Every hidden element was exempt: the grey icon, no word of them.
  CHtmlFindings exempt = Findings(true, true, false);
  exempt.noteExempt = true;
  exempt.hiddenExempt = exempt.hiddenTotal;
  CStatusSlots slots = MakeHtmlSlots(exempt);
  EXPECT_EQ(slots[0].icon, 532u);
  EXPECT_TRUE(slots[0].alternate);
  EXPECT_STREQ(slots[0].tip, L"無視した隠し要素があります");
  EXPECT_TRUE(MakeHtmlSummary(exempt).IsEmpty());
  // Some exempt, some not: the plain icon.
  exempt.hiddenExempt = 1;
  slots = MakeHtmlSlots(exempt);
  EXPECT_FALSE(slots[0].alternate);
  EXPECT_STREQ(slots[0].tip, L"隠し要素を検出しました");

  // Blocked wins over detected; detected alone shows its own icon.
  struct Row {
    EHtmlReferenceKind kind;
    bool neutralised, detected;
    UINT icon;
  };
  const Row rows[] = {{kRefScript, true, true, 596},      {kRefScript, false, true, 600},
                      {kRefStyleSheet, true, false, 597}, {kRefStyleSheet, false, true, 601},
                      {kRefResource, true, true, 615},    {kRefResource, false, true, 616},
                      {kRefWebFont, true, false, 598},    {kRefWebFont, false, true, 602},
                      {kRefBackground, true, true, 599},  {kRefBackground, false, true, 603},
                      {kRefScript, false, false, 0}};
  for (const Row& r : rows) {
    CHtmlFindings f;
    f.neutralised[r.kind] = r.neutralised;
    f.detected[r.kind] = r.detected;
    EXPECT_EQ(MakeHtmlSlots(f)[2 + r.kind].icon, r.icon) << r.kind;
  }
}

TEST(StatusParts, TheNoteMovesWithTheIconsBeforeIt) {
  CStatusMetrics m;
  m.gap = 2;
  m.smallIcon = 16;
  m.clientWidth = 600;
  m.scrollBarWidth = 15;
  const int g = 8, w = 24;
  CStatusSlots none{};
  CStatusSlots both{};
  both[0].icon = 532;
  both[1].icon = 576;
  both[2].icon = 596;
  EXPECT_EQ(StatusNotePart(kMailTabHtml, false, none), 1);
  EXPECT_EQ(StatusNotePart(kMailTabHtml, false, both), 3);
  EXPECT_EQ(StatusNotePart(kMailTabHtml, true, both), -1);
  EXPECT_EQ(StatusNotePart(kMailTabBody, false, both), 4);
  int summary = 0;
  const auto parts = StatusIconParts(both, summary);
  EXPECT_EQ(parts[0], 1);
  EXPECT_EQ(parts[1], 2);
  EXPECT_EQ(summary, 3);
  EXPECT_EQ(parts[2], 4);
  EXPECT_EQ(parts[3], -1);

  EXPECT_EQ(StatusPartWidths(kMailTabBody, false, false, none, m),
            std::vector<int>({g, g + 200, g + 80, w, 600 - (g + g + 200 + g + 80 + w) - 15}));
  EXPECT_EQ(StatusPartWidths(kMailTabHtml, true, false, none, m), std::vector<int>({g, g + 240, 600 - (2 * g + 240) - 15}));
  EXPECT_EQ(StatusPartWidths(kMailTabHtml, false, false, both, m),
            std::vector<int>({g, w, w, 600 - (g + 3 * w) - 15, w}));
  EXPECT_EQ(StatusPartWidths(kMailTabHtml, false, true, both, m), std::vector<int>({g, 600 - g - 15}));
  // A bar narrower than its fixed parts gives the rest nothing, not less.
  m.clientWidth = 100;
  EXPECT_EQ(StatusPartWidths(kMailTabBody, false, false, none, m).back(), 0);
}

TEST(StatusTexts, LineCountsCaretAndLoading) {
  struct Row {
    CLineCountFacts facts;
    const wchar_t* text;
  };
  auto facts = [](int tab, bool textView, bool multipart, bool whole, bool text, bool html, int pane, int part) {
    CLineCountFacts f;
    f.tab = tab;
    f.htmlTextView = textView;
    f.multipart = multipart;
    f.wholeMultipart = whole;
    f.hasTextPart = text;
    f.hasHtmlPart = html;
    f.paneLines = pane;
    f.textPartLines = part;
    return f;
  };
  const Row rows[] = {
      {facts(kMailTabBody, false, false, false, true, false, 12, 0), L"本文 12 行"},
      {facts(kMailTabBody, false, true, true, true, false, 80, 10), L"マルチパート全体 80 行"},
      {facts(kMailTabBody, false, true, false, true, false, 80, 10), L"テキストパート 10 行"},
      {facts(kMailTabBody, false, true, false, false, false, 80, 0), L"テキストパート 0 行"},
      {facts(kMailTabBody, false, false, false, true, false, -1, 0), L""},
      {facts(kMailTabHeader, false, false, false, true, false, 25, 0), L"ヘッダ 25 行"},
      {facts(kMailTabHtml, true, false, false, false, true, 7, 0), L"HTMLテキスト 7 行"},
      {facts(kMailTabHtml, false, false, false, false, true, 7, 0), L""},
  };
  for (const Row& r : rows) EXPECT_EQ(StatusLineCountText(r.facts), CString(r.text));
  EXPECT_EQ(StatusCaretText(3, 7, false), CString(L" 3, 7"));
  EXPECT_EQ(StatusCaretText(10000, 1, true), CString(L" 10000, 1（表示打ち切り）"));
  EXPECT_EQ(StatusLoadingText(kMailTabBody), CString(L"テキスト読み込み中..."));
  EXPECT_EQ(StatusLoadingText(kMailTabHtml), CString(L"ページ読み込み中..."));
  EXPECT_TRUE(StatusLoadingText(kMailTabHeader).IsEmpty());
}

// --- the window's rules ----------------------------------------------------------

TEST(MailInfoRules, ToolbarsOfEachTab) {
  struct Row {
    int tab;
    CMailToolbarFacts facts;
    std::vector<EMailToolbar> bars;
  };
  const Row rows[] = {
      {kMailTabBody, {false, false, false}, {kTbTextBody}},
      {kMailTabBody, {true, false, true}, {kTbTextBody, kTbMultipart, kTbTitleBody}},
      {kMailTabHeader, {true, false, false}, {kTbTextHeader}},
      {kMailTabHeader, {false, false, true}, {kTbTextHeader, kTbTitleHeader}},
      {kMailTabHtml, {false, false, true}, {kTbHtml, kTbHtmlView}},
      {kMailTabHtml, {false, true, true}, {kTbHtml, kTbTextHtml, kTbTitleHtml}},
      {kMailTabHtml, {true, true, false}, {kTbHtml, kTbTextHtml}},
  };
  for (const Row& r : rows) EXPECT_EQ(ToolbarsForTab(r.tab, r.facts), r.bars) << r.tab;
}

TEST(MailInfoRules, PaneLooks) {
  CMailPaneFacts f;
  f.wrap = false;
  EXPECT_EQ(MailPaneLook(kMailTabBody, f).controlId, 1324);
  f.wrap = true;
  EXPECT_EQ(MailPaneLook(kMailTabBody, f).controlId, 1227);
  EXPECT_EQ(MailPaneLook(kMailTabBody, f).back, 0xFFFFFFu);
  f.multipart = f.wholeMultipart = true;
  EXPECT_EQ(MailPaneLook(kMailTabBody, f).back, 0xF7FFF7u);
  f.multipart = false;  // the switch alone changes nothing
  EXPECT_EQ(MailPaneLook(kMailTabBody, f).back, 0xFFFFFFu);
  // The body taken from the HTML part is grey.
  f.hasHtmlPart = true;
  EXPECT_EQ(MailPaneLook(kMailTabBody, f).text, 0x7F7F7Fu);
  f.hasTextPart = true;
  EXPECT_EQ(MailPaneLook(kMailTabBody, f).text, 0u);
  EXPECT_EQ(MailPaneLook(kMailTabHeader, f).controlId, 1326);
  EXPECT_EQ(MailPaneLook(kMailTabHtml, f).text, 0x5A648Cu);
}

TEST(MailInfoRules, TitleTabsAndButtons) {
  EXPECT_EQ(MailWindowTitle(L""), CString(L"(無題)"));
  EXPECT_EQ(MailWindowTitle(L"件名"), CString(L"件名"));
  EXPECT_EQ(ResolveMailTab(2, false), kMailTabBody);
  EXPECT_EQ(ResolveMailTab(2, true), kMailTabHtml);
  EXPECT_EQ(ResolveMailTab(-1, true), kMailTabBody);
  // The HTML settings and information: with the dialogs they act and show
  // whether their window is open; without them they are disabled and
  // their tips say so.
  struct HtmlButtonCase {
    UINT command;
    bool dialogs;
    bool open;
    CMailButtonState state;
    bool notYet;
  };
  const HtmlButtonCase cases[] = {
      {kCmdMailHtmlSettings, true, true, {true, true}, false},
      {kCmdMailHtmlSettings, true, false, {true, false}, false},
      {kCmdMailHtmlInfo, true, true, {true, true}, false},
      {kCmdMailHtmlSettings, false, true, {false, false}, true},
      {kCmdMailHtmlInfo, false, true, {false, false}, true},
  };
  for (const HtmlButtonCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.command << (c.dialogs ? " with" : " without") << " the dialogs");
    // The text view does not matter to them.
    const CMailButtonState state = MailButtonState(c.command, true, c.open, c.dialogs);
    EXPECT_EQ(state.enabled, c.state.enabled);
    EXPECT_EQ(state.pressed, c.state.pressed);
    EXPECT_EQ(MailButtonTip(c.command, false, c.dialogs).Find(L"まだ使えません") != -1, c.notYet);
  }
  EXPECT_EQ(MailButtonTip(kCmdMailHtmlSettings, true), CString(L"ブラウザの設定"));
  EXPECT_EQ(MailButtonTip(kCmdMailHtmlSettings, false), CString(L"HTMLメールの設定"));
  // From the body tab the browser pages only.
  EXPECT_EQ(HtmlSettingsModeForTab(kMailTabBody), 0);
  EXPECT_EQ(HtmlSettingsModeForTab(kMailTabHtml), 1);
  // The page's buttons act on the rendered page only.
  EXPECT_FALSE(MailButtonState(kCmdMailShowHidden, true, true).enabled);
  EXPECT_FALSE(MailButtonState(kCmdMailShowHidden, true, true).pressed);
  EXPECT_TRUE(MailButtonState(kCmdMailShowHidden, false, true).pressed);
  EXPECT_EQ(ShowHiddenTip(false), CString(L"隠し要素を表示する\r\n(このメールは該当なし)"));
  EXPECT_EQ(ShowImagesTip(false), CString(L"画像を表示する\r\n(このメールは画像なし)"));
}

TEST(MailInfoRules, PlacementAboveTheListAndInsideTheWorkArea) {
  CMailPlacementFacts f;
  f.workArea = {0, 0, 1280, 800};
  f.defaultHeight = 576;
  f.listDefaultHeight = 480;
  f.templateWidth = 528;
  f.templateHeight = 576;
  f.width = 528;
  f.height = 576;
  f.minWidth = 300;
  // Never placed: right edge 10 from the work area's; above the list's
  // default place, pushed down into the work area.
  PlacementRect r = PlaceMailWindow(f);
  EXPECT_EQ(r.right, 1270);
  EXPECT_EQ(r.top, 0);
  f.workArea = {0, 0, 1920, 1200};
  r = PlaceMailWindow(f);
  EXPECT_EQ(r.top, 1200 - 10 - 576 - 480);
  // A stored place far outside comes back in, at most the work area.
  f.posX = 5000;
  f.posY = -300;
  f.width = 4000;
  f.height = 300;
  r = PlaceMailWindow(f);
  EXPECT_EQ(r, (PlacementRect{0, 0, 1920, 300}));
  // Too small to be a size: the template's, at least the least width.
  f.posX = f.posY = 10;
  f.width = 5;
  f.minWidth = 700;
  r = PlaceMailWindow(f);
  EXPECT_EQ(r.Width(), 700);
  EXPECT_EQ(r.Height(), 576);
  EXPECT_EQ(MailWindowMinWidth(100, 60, 40, 10, 96), 234);
  EXPECT_EQ(MailWindowMinWidth(100, 60, 40, 10, 120), 238);
  EXPECT_EQ(MailWindowMinWidth(100, 60, 40, 10, 144), 242);
}

TEST(MailInfoRules, LoadStateAndPreview) {
  CMailLoadState s;
  s.ClearDirty(0);
  s.SetLoaded(0, true);
  s.EndFirstDisplay();
  s.MailSet();
  EXPECT_TRUE(s.IsDirty(0) && s.IsDirty(1) && s.IsDirty(2));
  EXPECT_FALSE(s.IsLoaded(0, true));
  EXPECT_TRUE(s.IsFirstDisplay());
  EXPECT_TRUE(MakeMailPreview(CString(L'x', kMailPreviewChars)).IsEmpty());
  EXPECT_EQ(MakeMailPreview(CString(L'x', kMailPreviewChars + 1)).GetLength(), kMailPreviewChars);
}

// The body in two steps: the preview on the first display, the rest once
// on the turn after; a mail set meanwhile, or a full load, leaves no rest
// to come.
TEST(MailInfoRules, ThePreviewThenTheRestOfTheBody) {
  struct Row {
    bool first, preview, loaded;
    int length;
    EMailBodyLoad plan;
  };
  const Row rows[] = {
      {true, true, false, kMailPreviewChars + 1, EMailBodyLoad::PreviewThenRest},
      {true, false, false, kMailLongBodyChars + 1, EMailBodyLoad::FullWithLoadingText},
      {true, false, false, kMailLongBodyChars, EMailBodyLoad::Full},
      // First shown after the header tab: the preview while it loads.
      {false, true, false, kMailLongBodyChars + 1, EMailBodyLoad::PreviewWhileLoading},
      // Shown again (the wrap mode, the tab again): at once, however long.
      {false, true, true, kMailLongBodyChars + 1, EMailBodyLoad::Full},
      {false, false, false, kMailLongBodyChars + 1, EMailBodyLoad::Full},
  };
  for (const Row& r : rows)
    EXPECT_EQ(PlanMailBodyLoad(r.first, r.preview, r.loaded, r.length), r.plan)
        << r.first << r.preview << r.loaded << r.length;

  CMailLoadState s;
  s.PreviewShown();
  EXPECT_FALSE(s.IsFirstDisplay());
  EXPECT_TRUE(s.TakeRestPending());
  EXPECT_FALSE(s.TakeRestPending());
  s.PreviewShown();
  s.MailSet();
  EXPECT_FALSE(s.TakeRestPending());
  EXPECT_TRUE(s.IsFirstDisplay());
}

// The window goes only when no question of its attachment commands is on
// screen; the information dialog goes first in any case.
TEST(MailInfoRules, TheWindowOutlivesTheQuestionOverIt) {
  struct Row {
    bool info, question;
    bool closeInfo, endQuestion, destroy;
  };
  const Row rows[] = {
      {false, false, false, false, true},
      {true, false, true, false, true},
      {false, true, false, true, false},
      {true, true, true, true, false},
  };
  for (const Row& r : rows) {
    const CMailWindowCloseStep step = MailWindowCloseStep(r.info, r.question);
    EXPECT_EQ(step.closeInfo, r.closeInfo) << r.info << r.question;
    EXPECT_EQ(step.endQuestion, r.endQuestion) << r.info << r.question;
    EXPECT_EQ(step.destroy, r.destroy) << r.info << r.question;
  }
}

}  // namespace

TEST(MailLoadingLock, ThePageOrThePointerEnablesWhatThePageDisabled) {
  const PlacementRect window{100, 100, 400, 300};
  // Set, a page starts: disabled; its end enables and clears the flag.
  CMailLoadingLock lock;
  EXPECT_FALSE(lock.DisablesPage());
  lock.Set();
  EXPECT_TRUE(lock.Watches());
  EXPECT_TRUE(lock.DisablesPage());
  EXPECT_TRUE(lock.IsDisabledForPage());
  EXPECT_TRUE(lock.Release());
  EXPECT_FALSE(lock.IsSet());
  EXPECT_FALSE(lock.Watches());
  // A second end of the same page has nothing to enable.
  EXPECT_FALSE(lock.Release());

  // A page that never ends: the pointer resting over the window is only
  // remembered; moved outside it does nothing; moved over it, it enables.
  lock.Set();
  EXPECT_TRUE(lock.DisablesPage());
  struct Step {
    int x, y;
    bool releases;
  };
  const Step steps[] = {{150, 150, false}, {150, 150, false}, {50, 50, false},
                        {60, 50, false},   {120, 110, true}};
  for (const Step& s : steps) EXPECT_EQ(lock.PointerReleases(s.x, s.y, window), s.releases) << s.x << "," << s.y;
  EXPECT_TRUE(lock.Release());

  // The flag set but no page started (another tab shown): the pointer
  // clears it, nothing is to be enabled.
  lock.ForgetPointer();
  lock.Set();
  EXPECT_FALSE(lock.PointerReleases(10, 10, window));
  EXPECT_TRUE(lock.PointerReleases(200, 200, window));
  EXPECT_FALSE(lock.Release());
  EXPECT_FALSE(lock.IsSet());
}
