// The mail HTML view's rules without a display: the display's order and
// results, the overrides, the navigation it lets pass, zoom, keys, the
// hover, the menus and the source view.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fake_mail_html_view.h"
#include "platform/codepage.h"

namespace {

// Runs the mail view against a fake host and a fake window that record what the view asks for:
// loads, timers, notes, menus and opened links. A display starts with a timer; firing it loads the
// treated page, one navigation of the view's own is let through, and a finish, failure or timeout
// ends the load. Tests of menus and clicks first display a mail, because they name elements by the
// index the view wrote into the page. The timers of the fake window fire only by an explicit call,
// so the order of steps is fixed.
const std::wstring kEveryKind =
    L"<html><head><link rel=stylesheet href=\"http://r.example/a.css\"></head><body>"
    L"<style>@import url(http://r.example/i.css); @font-face { font-family: x; src: url(http://r.example/f.woff) }</style>"
    L"<script src=\"http://r.example/s.js\"></script>"
    L"<div style=\"background-image: url(http://r.example/b.png)\">text</div></body></html>";

// The same mail gives the same five findings in the first two cases; they just move from the lower
// half of the results to the upper half when the sender is exempt.
TEST(MailHtmlView, BlockerModes) {
  struct Case {
    const char* name;
    bool excludeSender;
    bool detect;
    int neutralised;   // sum of results 0..4
    int detectedOnly;  // sum of results 5..9
  };
  const Case cases[] = {
      {"every kind neutralised", false, true, 5, 0},
      {"a sender on the protection exclusion list: all only detected", true, true, 0, 5},
      {"every Detect setting off: ten zeros", false, false, 0, 0},
  };
  for (const Case& c : cases) {
    CViewFixture f;
    f.host.SetMail(kEveryKind);
    if (c.excludeSender) f.host.settings.treatment.protectAddrExc = {L"sender.example"};
    auto& t = f.host.settings.treatment;
    // The chained assignment gives the five Detect switches the same value, so a case is either
    // all on or all off.
    t.detectScript = t.detectExternalCss = t.detectExternalResource = t.detectExternalFont =
        t.detectExternalBackground = c.detect;
    f.Display();
    int neutralised = 0, detected = 0;
    for (int k = 0; k < 5; ++k) neutralised += f.view->m_nBlockResult[k];
    for (int k = 5; k < 10; ++k) detected += f.view->m_nBlockResult[k];
    EXPECT_EQ(neutralised, c.neutralised) << c.name;
    EXPECT_EQ(detected, c.detectedOnly) << c.name;
    // The page's own scripts run only where the mail lets scripts through.
    EXPECT_EQ(f.window.scriptsOn, c.excludeSender || !c.detect) << c.name;
  }
}

// The argument of Display decides: true keeps the overrides for a reload of the same mail, false
// drops them as for a new one. The seven are show images, reveal all and the five enabled kinds.
TEST(MailHtmlView, OverridesLastUntilAnotherMailIsStarted) {
  CViewFixture f;
  f.Display();
  f.view->m_bShowImages = true;
  f.view->m_bRevealAll = true;
  f.view->m_bEnableKind[0] = true;
  // The view's own menus reload keeping them.
  f.Display(true);
  EXPECT_TRUE(f.view->m_bShowImages);
  EXPECT_TRUE(f.view->m_bRevealAll);
  EXPECT_TRUE(f.view->m_bEnableKind[0]);
  EXPECT_TRUE(f.window.scriptsOn);
  // Another mail: all seven go.
  f.Display(false);
  EXPECT_FALSE(f.view->m_bShowImages);
  EXPECT_FALSE(f.view->m_bRevealAll);
  for (bool on : f.view->m_bEnableKind) EXPECT_FALSE(on);
  EXPECT_FALSE(f.window.scriptsOn);
}

TEST(MailHtmlView, DisplayRunsAfterTheEventAndShowsTheIndicatorByItsRules) {
  CViewFixture f;
  // StartDisplay just sets a timer with delay 0, so the load begins once the caller's event has
  // returned. Firing the timer does the work.
  f.view->StartDisplay(false);
  EXPECT_EQ(f.window.loads, 0);  // not inside the caller's event
  ASSERT_TRUE(f.window.timers.count(kTimerDisplay));
  EXPECT_EQ(f.window.timers[kTimerDisplay], 0);
  f.window.Fire(*f.view, kTimerDisplay);
  EXPECT_EQ(f.window.loads, 1);
  EXPECT_EQ(f.host.loading, std::vector<int>{0});  // the first mail: at once
  EXPECT_TRUE(f.host.HasNote(kNoteKindLoading, L"now"));
  // The first load is ended before the second display. That one gets the delayed indicator, so the
  // recorded delays are 0 and then kLoadingDelayMs.
  f.view->OnLoadFinished(false);
  f.Display();
  EXPECT_EQ(f.host.loading, (std::vector<int>{0, kLoadingDelayMs}));
  EXPECT_EQ(f.view->m_pDisplayedMail, &f.host);

  // Without a mail nothing loads.
  CViewFixture none;
  // The timer still runs without a mail; it is the step behind it that finds nothing to load.
  none.host.hasMail = false;
  none.view->StartDisplay(false);
  none.window.Fire(*none.view, kTimerDisplay);
  EXPECT_EQ(none.window.loads, 0);
}

// The host window is locked during a load, so a path that forgot to release it would leave it
// unusable. Finish, failure and timeout each have to enable it exactly once.
TEST(MailHtmlView, EveryEndOfALoadGivesTheWindowBack) {
  struct Case {
    const char* name;
    bool failed;
    bool timeout;
  };
  for (const Case& c : {Case{"finished", false, false}, Case{"failed", true, false}, Case{"too long", false, true}}) {
    CViewFixture f;
    f.view->StartDisplay(false);
    f.window.Fire(*f.view, kTimerDisplay);
    f.view->OnNavigationRequest(ENavigation::OurLoad, L"");
    if (c.timeout) {
      // The timeout arrives as a command rather than as a load event. It stops the window's load
      // itself, so a finish can still come in afterwards and has to be ignored.
      EXPECT_TRUE(f.view->OnCommand(kCmdLoadTimeout));
      EXPECT_EQ(f.window.stops, 1) << c.name;
      EXPECT_TRUE(f.view->m_bTimedOut) << c.name;
      EXPECT_TRUE(f.host.HasNote(kNoteKindFull, L"")) << c.name;
    } else {
      f.view->OnLoadFinished(c.failed);
    }
    // Counted as exactly one, and again after the late finish below, so a second release is
    // noticed as well as a missing one.
    EXPECT_EQ(f.host.enabled, 1) << c.name;
    EXPECT_GE(f.host.loadingHidden, 1) << c.name;
    // A late end of the same load changes nothing more.
    f.view->OnLoadFinished(false);
    EXPECT_EQ(f.host.enabled, 1) << c.name;
  }
  EXPECT_STREQ(kTimedOutSuffix, L"(タイムアウトしました)");
}

// A display gives a pass for one navigation, and the first OurLoad uses it up. That is why even a
// second OurLoad is refused in the first case.
TEST(MailHtmlView, OnlyOurOwnLoadNavigates) {
  struct Case {
    const char* name;
    ENavigation kind;
    bool passes;
  };
  const Case cases[] = {
      {"a second load of ours", ENavigation::OurLoad, false}, {"a refresh", ENavigation::Reload, false},
      {"a form", ENavigation::Form, false},                    {"a link", ENavigation::Link, false},
      {"anything else", ENavigation::Other, false},
  };
  for (const Case& c : cases) {
    CViewFixture f;
    f.view->StartDisplay(false);
    f.window.Fire(*f.view, kTimerDisplay);
    EXPECT_TRUE(f.view->OnNavigationRequest(ENavigation::OurLoad, L"quillon-mail://view/"));
    // Cleared so that a note found below must come from the refused navigation and not from the
    // display.
    f.host.notes.clear();
    EXPECT_EQ(f.view->OnNavigationRequest(c.kind, L"http://r.example/"), c.passes) << c.name;
    // The refusal sets a timer and the note appears when it fires. The timer is gone afterwards,
    // so one refusal gives one note.
    ASSERT_TRUE(f.window.Fire(*f.view, kTimerCancelNote)) << c.name;
    EXPECT_EQ(f.window.timers.count(kTimerCancelNote), 0u);
    EXPECT_TRUE(f.host.HasNote(kNoteKindText, L"安全のためクリックによるアクセスをキャンセルしました")) << c.name;
  }
  // Before our load began nothing passes either, and a new window never.
  CViewFixture f;
  // No display has been started, so there is no pass to use, even for the view's own address.
  EXPECT_FALSE(f.view->OnNavigationRequest(ENavigation::OurLoad, L"quillon-mail://view/"));
  f.view->OnNewWindowRequest(L"http://r.example/");
  EXPECT_TRUE(f.window.Fire(*f.view, kTimerCancelNote));
  EXPECT_TRUE(f.host.HasNote(kNoteKindText, kCancelledAccessNote));
}

// The percentage is scale times dpi over 96: 100 at 144 dpi gives 150, and 150 at 100 dpi gives
// 156.25, reported as 156.
TEST(MailHtmlView, ZoomIsTheScaleTimesTheDpi) {
  struct Case {
    int scale, dpi, percent;
  };
  for (const Case& c : {Case{100, 144, 150}, Case{100, 120, 125}, Case{100, 96, 100}, Case{150, 100, 156}}) {
    EXPECT_EQ(CMailHtmlView::ZoomPercent(c.scale, c.dpi), c.percent) << c.scale << " " << c.dpi;
  }
  CViewFixture f;
  // The dpi is changed after the view was made and still takes effect, because the display works
  // the zoom out from the current settings.
  f.host.settings.dpi = 144;
  f.Display();
  EXPECT_EQ(f.window.zoom, 150);
}

// A result of true means that the view used up the key. Key 1 also opens the help, and key 5 must
// not load anything, which the zero load count at the end confirms.
TEST(MailHtmlView, FunctionKeysNeverReachThePage) {
  CViewFixture f;
  EXPECT_TRUE(f.view->OnKeyDown(1));
  EXPECT_EQ(f.host.help, 1);
  EXPECT_TRUE(f.view->OnKeyDown(5));
  EXPECT_TRUE(f.view->OnKeyDown(12));
  EXPECT_FALSE(f.view->OnKeyDown(3));
  EXPECT_FALSE(f.view->OnKeyDown(0));
  EXPECT_EQ(f.window.loads, 0);
}

TEST(MailHtmlView, ThePageIsMarkedOnTheTree) {
  CViewFixture f;
  // The pair DB40 DC41 stands for the single character U+E0041, so marking has to treat both units
  // together; a span between them would split the character.
  f.host.SetMail(
      L"<html><head><meta http-equiv=\"Content-Security-Policy\" content=\"default-src *\">"
      L"<meta http-equiv=refresh content=\"0;url=http://r.example/\"></head>"
      L"<body><p title=\"x\u200By\" quillonindex=\"999\">A\u200BB</p><p title=\"t\xDB40\xDC41\">タグA\xDB40\xDC41</p>"
      L"<scr\u200Bipt>alert(1)</scr\u200Bipt></body></html>");
  f.Display();
  const std::wstring& page = f.window.page;
  // Our policy first in the head; the mail's own policy and refresh gone.
  const size_t head = page.find(L"<head");
  ASSERT_NE(head, std::wstring::npos);
  // The search starts just behind the head tag, so it finds the first element inside the head. A
  // policy in a meta element does not cover what stands before it, so ours has to be first.
  const size_t first = page.find(L'<', head + 1);
  EXPECT_TRUE(page.substr(first).starts_with(L"<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'"));
  EXPECT_EQ(page.find(L"default-src *"), std::wstring::npos);
  EXPECT_EQ(page.find(L"refresh"), std::wstring::npos);
  // The zero-width space: deleted inside a tag, marked in the text; a tag
  // character (a pair of UTF-16 units, one character) is left in an
  // attribute and marked whole in the text.
  EXPECT_NE(page.find(L"title=\"xy\""), std::wstring::npos);
  EXPECT_NE(page.find(L"A<span class=\"_INVISIBLE_CHAR_\""), std::wstring::npos);
  EXPECT_NE(page.find(L"\">\u200B</span>B"), std::wstring::npos);
  EXPECT_NE(page.find(L"title=\"t\xDB40\xDC41\""), std::wstring::npos);
  EXPECT_NE(page.find(L"タグA<span class=\"_INVISIBLE_CHAR_\""), std::wstring::npos);
  EXPECT_NE(page.find(L"\">\xDB40\xDC41</span>"), std::wstring::npos);
  // The split script tag was a script.
  EXPECT_EQ(page.find(L"alert(1)"), std::wstring::npos);
  // The mail's own index is not ours.
  EXPECT_EQ(page.find(L"\"999\""), std::wstring::npos);
  // The zero-width space and the tag character in the text count as hidden content, so the total
  // must be above zero.
  EXPECT_GT(f.view->m_nHiddenTotal, 0);
  // Prints the whole page when an earlier check of this test failed, since a failed find shows
  // just a number.
  if (HasFailure()) ADD_FAILURE() << testing::PrintToString(page);
  EXPECT_NE(page.find(L"margin-left: 3px"), std::wstring::npos);
}

TEST(MailHtmlView, TheStyleBlockIsSplitOffAndKeptOrDropped) {
  // The first block has a zero-width space inside "red". The plain text "color: red" can be found
  // only if that block is kept and the character is removed from it.
  const std::wstring mail =
      L"<html><head><style>p { color: r\u200Bed }</style></head><body><p>one</p>"
      L"<style>b { color: blue }</style><p>two</p></body></html>";
  struct Case {
    bool applyCss;
    bool firstKept;
  };
  for (const Case& c : {Case{true, true}, Case{false, false}}) {
    CViewFixture f;
    f.host.SetMail(mail);
    f.host.settings.applyCss = c.applyCss;
    f.Display();
    EXPECT_TRUE(f.view->m_bStyleSplit);
    const std::wstring& page = f.window.page;
    EXPECT_EQ(page.find(L"color: red") != std::wstring::npos, c.firstKept) << c.applyCss;
    // Only the first block: what stands after it, the second block too, stays.
    EXPECT_NE(page.find(L"one"), std::wstring::npos);
    EXPECT_NE(page.find(L"two"), std::wstring::npos);
    // The second block stays even with applyCss off, because only the first one is split off.
    EXPECT_NE(page.find(L"color: blue"), std::wstring::npos);
  }
}

// Each row enables one kind and checks two things: that its own directive opens to http, and that
// another directive stays closed. A switch that opened too much would fail on the second.
TEST(MailHtmlView, ThePolicyFollowsTheMailsSwitches) {
  struct Case {
    const char* name;
    int kind;  // -1: every protection on
    const wchar_t* present;
    const wchar_t* absent;
  };
  const Case cases[] = {
      {"all on", -1, L"default-src 'none'; script-src 'none'", L"http:"},
      {"scripts", 0, L"script-src http: https:", L"img-src data: cid: http:"},
      {"style sheets", 1, L"style-src 'unsafe-inline' http: https:", L"script-src http:"},
      {"resources", 2, L"default-src http: https:", L"font-src data: http:"},
      {"fonts", 3, L"font-src data: http: https:", L"style-src 'unsafe-inline' http:"},
      {"backgrounds", 4, L"img-src data: cid: http: https:", L"script-src http:"},
  };
  for (const Case& c : cases) {
    CViewFixture f;
    f.Display();
    // Set after the display, since starting another mail clears the overrides. The policy is built
    // from the flags as they are now, so no reload is needed to see the change.
    if (c.kind >= 0) f.view->m_bEnableKind[c.kind] = true;
    const std::wstring csp = f.view->BuildContentSecurityPolicy();
    EXPECT_NE(csp.find(c.present), std::wstring::npos) << c.name << ": " << csp;
    EXPECT_EQ(csp.find(c.absent), std::wstring::npos) << c.name << ": " << csp;
    // Forms stay forbidden whatever kind is enabled.
    EXPECT_NE(csp.find(L"form-action 'none'"), std::wstring::npos) << c.name;
  }
}

TEST(MailHtmlView, AClickOpensTheLinkOutsideAndNavigatesNothing) {
  CViewFixture f;
  f.host.SetMail(L"<html><body><a href=\"http://link.example/x\"><b id=in>go</b></a><p id=plain>text</p></body></html>");
  f.Display();
  // The click lands on the b element inside the link, so the view has to go up to the enclosing
  // anchor to find the address.
  f.view->OnDocClick(f.IndexOf(L"id=\"in\""));
  ASSERT_EQ(f.host.opened.size(), 1u);
  // The first number tells the host where the request came from: 1 for a click in the page, 2 for
  // the context menu.
  EXPECT_EQ(f.host.opened[0], (std::pair<int, std::wstring>{1, L"http://link.example/x"}));
  EXPECT_TRUE(f.window.timers.count(kTimerCancelNote));
  // The navigation the click may still start is refused.
  EXPECT_FALSE(f.view->OnNavigationRequest(ENavigation::Link, L"http://link.example/x"));
  // The refused navigation ends the pending click. A click on plain text, below, leaves the flag
  // set because no navigation followed it.
  EXPECT_FALSE(f.view->m_bClickPending);
  // Plain text opens nothing.
  f.view->OnDocClick(f.IndexOf(L"id=\"plain\""));
  EXPECT_EQ(f.host.opened.size(), 1u);
  EXPECT_TRUE(f.view->m_bClickPending);
  EXPECT_EQ(f.window.loads, 1);
}

// The shown text is preferred when there is one, because it carries additions such as the remark
// that a URL is excluded; otherwise the item's plain text is used.
std::wstring TextOf(const CIconMenuItem* item) {
  return item->m_strShownText.IsEmpty() ? std::wstring(item->m_strText.GetString())
                                        : std::wstring(item->m_strShownText.GetString());
}

// Null means that the menu has no such item. Callers use that to check for absence, and must
// assert before they look inside.
const CIconMenuItem* Find(const std::vector<const CIconMenuItem*>& items, UINT id) {
  for (const CIconMenuItem* i : items) {
    if (i->m_nId == id) return i;
  }
  return nullptr;
}

// The menu is built anew at each right click from the element under the pointer, the selection and
// the host's busy state. The steps below change one after the other and look at the items recorded
// last.
TEST(MailHtmlView, TheContextMenuOfALink) {
  CViewFixture f;
  f.host.SetMail(
      L"<html><body><a id=ex href=\"http://excluded.example/p\">e</a><a id=ok href=\"http://fine.example/\">o</a>"
      L"<p id=url>see http://in-text.example/page now</p></body></html>");
  f.Display();
  f.view->OnDocContextMenu(f.IndexOf(L"id=\"ex\""));
  const CIconMenuItem* add = Find(f.window.tracked, 32910);
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(TextOf(add), L"URLを迷惑メールに追加 ...(除外URLです)");
  EXPECT_FALSE(add->m_bEnabled);
  EXPECT_TRUE(Find(f.window.tracked, 32894)->m_bEnabled);
  // This item and 57634 work on the selection, which is empty here. Busy later disables this one
  // but not 57634.
  EXPECT_FALSE(Find(f.window.tracked, 32911)->m_bEnabled);  // no selection
  EXPECT_FALSE(Find(f.window.tracked, 57634)->m_bEnabled);
  EXPECT_EQ(Find(f.window.tracked, 32900), nullptr);  // no image

  // Busy: both add-to-spam items disabled.
  f.host.busy = true;
  f.window.selectionPlain = f.window.selectionHtml = L"sel";
  f.view->OnDocContextMenu(f.IndexOf(L"id=\"ok\""));
  EXPECT_EQ(TextOf(Find(f.window.tracked, 32910)), L"URLを迷惑メールに追加");
  EXPECT_FALSE(Find(f.window.tracked, 32910)->m_bEnabled);
  EXPECT_FALSE(Find(f.window.tracked, 32911)->m_bEnabled);
  EXPECT_TRUE(Find(f.window.tracked, 57634)->m_bEnabled);

  // Plain text holding an address offers it; the menu's command opens it
  // for the menu source.
  f.host.busy = false;
  f.window.selectionPlain = f.window.selectionHtml = L"";
  // The fake window returns this as the chosen item, so the call below builds the menu and carries
  // out the command in one go.
  f.window.menuAnswer = 32894;
  f.view->OnDocContextMenu(f.IndexOf(L"id=\"url\""));
  ASSERT_EQ(f.host.opened.size(), 1u);
  // The address ends at the blank, so the word behind it in the text is not part of it.
  EXPECT_EQ(f.host.opened[0], (std::pair<int, std::wstring>{2, L"http://in-text.example/page"}));
  // The selected text goes to the spam list trimmed and escaped.
  f.window.selectionPlain = L"  a  \r\nb";
  f.window.selectionHtml = L"a b";
  f.window.menuAnswer = 32911;
  f.view->OnDocContextMenu(f.IndexOf(L"id=\"url\""));
  ASSERT_EQ(f.host.spam.size(), 1u);
  EXPECT_EQ(f.host.spam[0].code, 557);
  EXPECT_EQ(f.host.spam[0].kind, 6);
  // The blanks around the first line are gone, CR LF has become a single LF, and the text stands
  // between angle brackets.
  EXPECT_EQ(f.host.spam[0].text, L"<a\nb>");
}

// Blanks go at the start of the whole text and at the end of each line, but a later line keeps its
// indent: "\t x \n y" becomes "x\n y". A line of blanks becomes an empty line and is not dropped.
TEST(MailHtmlView, SpamTextFromSelection) {
  const std::pair<const wchar_t*, const wchar_t*> cases[] = {
      {L"  a  \r\nb", L"a\nb"},
      {L"\t x \n y", L"x\n y"},
      {L"a   \r\n   \r\nb", L"a\n\nb"},
      {L"", L""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(CMailHtmlView::SpamTextFromSelection(in), out) << in;
}

TEST(MailHtmlView, ProtectionMenus) {
  struct Case {
    int id;
    const wchar_t* text;
    bool enabled;
    UINT icon;
  };
  // For each kind there is one item that offers to enable it and one, disabled, that says it is
  // already on. Both show the icon of the kind: 596 and 600 both carry icon 600.
  const Case cases[] = {
      {596, L"スクリプトを有効化する", true, 600},        {600, L"スクリプトは有効です", false, 600},
      {597, L"外部スタイルシート参照を有効化する", true, 601}, {602, L"Webフォント参照は有効です", false, 602},
      {599, L"外部背景画像参照を有効化する", true, 603},     {615, L"外部リソース参照を有効化する", true, 616},
      {616, L"外部リソース参照は有効です", false, 616},
  };
  for (const Case& c : cases) {
    CViewFixture f;
    f.Display();
    // The id of the clicked icon is also the id of the item expected in the menu, so one number
    // serves for both.
    f.view->OnInfoBarClick(0, c.id, false);
    ASSERT_FALSE(f.window.tracked.empty()) << c.id;
    EXPECT_EQ(f.window.menuDy, 8);
    const CIconMenuItem* item = Find(f.window.tracked, static_cast<UINT>(c.id));
    ASSERT_NE(item, nullptr) << c.id;
    EXPECT_EQ(TextOf(item), c.text);
    EXPECT_EQ(item->m_bEnabled, c.enabled) << c.id;
    EXPECT_EQ(item->m_nIconId, c.icon) << c.id;
    // The dialogs are not there yet: their items say so by being disabled.
    EXPECT_FALSE(Find(f.window.tracked, kItemMenuHtmlInfo)->m_bEnabled);
    EXPECT_FALSE(Find(f.window.tracked, kItemMenuSettings)->m_bEnabled);
  }
  // Enabling a kind keeps the other overrides and reloads keeping them.
  CViewFixture f;
  f.Display();
  f.view->m_bShowImages = true;
  // Item 598 belongs to web fonts, kind 3. The reload gets true, which keeps the overrides; with
  // false the kind just enabled would be cleared again.
  f.window.menuAnswer = 598;
  f.view->OnInfoBarClick(0, 598, false);
  EXPECT_TRUE(f.view->m_bEnableKind[3]);
  EXPECT_EQ(f.host.reloads, std::vector<bool>{true});
  // Any other item opens nothing.
  f.window.tracked.clear();
  // An id that belongs to no protection kind must not open a menu, hence the list is emptied
  // first.
  f.view->OnInfoBarClick(0, 123, false);
  EXPECT_TRUE(f.window.tracked.empty());
}

// The question appears because one image is held back for good, the one with the long hexadecimal
// name. Cancel must change nothing: no flag, no reload and no exception.
TEST(MailHtmlView, ShowAllImagesAsksFirstWhenSomeAreAlwaysHidden) {
  const std::wstring mail =
      L"<html><body><img src=\"http://e.example/photo.png\"><img src=\"http://e.example/0123456789abcdef.gif\">"
      L"</body></html>";
  struct Case {
    const char* name;
    bool ok;
    const wchar_t* exclude;
    bool shown;
  };
  for (const Case& c : {Case{"cancelled", false, L"", false}, Case{"OK", true, L"", true},
                        Case{"OK with the sender exempted", true, L"someone@sender.example", true}}) {
    CViewFixture f;
    f.host.SetMail(mail);
    f.Display();
    // Without a held-back image there would be no question, and the cases below would not test the
    // dialog.
    ASSERT_GT(f.view->m_nHiddenImages, 0);
    // Index -1 means that no element is under the pointer, so the menu is the one for the page
    // itself.
    f.view->OnDocContextMenu(-1);
    EXPECT_EQ(TextOf(Find(f.window.tracked, 32920)), L"画像をすべて表示 ...(非表示画像も)");
    f.window.dialogOk = c.ok;
    f.window.dialogExclude = c.exclude;
    f.view->RunMenuCommand(32920);
    EXPECT_EQ(f.window.dialogSender, L"someone@sender.example");
    EXPECT_EQ(f.view->m_bShowImages, c.shown) << c.name;
    EXPECT_EQ(f.host.reloads.size(), c.shown ? 1u : 0u) << c.name;
    // An exception is stored only when the dialog returns an address; *c.exclude is zero for the
    // empty string.
    EXPECT_EQ(f.host.imageExceptions.size(), *c.exclude ? 1u : 0u) << c.name;
  }
}

TEST(MailHtmlView, HoverDescribesAndShowsLater) {
  CViewFixture f;
  f.host.SetMail(
      L"<html><body><a id=l href=\"http://link.example/\">link</a><p id=t>text</p>"
      L"<img id=i src=\"data:image/png;base64," +
      std::wstring(200, L'A') + L"\"></body></html>");
  // The view is made again after this setting changes, and the new one must be given the window
  // before it can display.
  f.host.settings.treatment.imgHideOnOpen = false;
  f.view = std::make_unique<CMailHtmlView>(f.host);
  f.view->AttachWindow(&f.window);
  f.Display();
  CFakeToolTip& tip = f.window.tip;
  f.view->OnDocMouseMove(f.IndexOf(L"id=\"l\""), 10, 10);
  EXPECT_EQ(tip.lastKinds, L"#L");
  EXPECT_EQ(tip.lastLink, L"http://link.example/");
  EXPECT_EQ(tip.showLater, std::vector<int>{300});  // the last hover showed nothing
  EXPECT_TRUE(f.host.HasNote(kNoteKindText, L"http://link.example/"));
  EXPECT_EQ(f.host.notes.back().icon, kNoteIconStatusLink);
  // Plain text: nothing to show, the note goes.
  f.view->OnDocMouseMove(f.IndexOf(L"id=\"t\""), 11, 10);
  EXPECT_EQ(f.host.notes.back().kind, kNoteKindReset);
  // A long data image is cut in the text.
  f.view->OnDocMouseMove(f.IndexOf(L"id=\"i\""), 12, 10);
  EXPECT_EQ(tip.lastKinds, L"#I");
  // The cut leaves 100 characters before the dots: 22 for the prefix up to the comma and 78 of the
  // 200 letters.
  EXPECT_EQ(tip.lastText, L"data:image/png;base64," + std::wstring(78, L'A') + L"...");
  // The second delay is 300 again, because no tip was shown between the two hovers.
  EXPECT_EQ(tip.showLater, (std::vector<int>{300, 300}));
  // Leaving while nothing is shown cancels the pending show.
  f.view->OnDocMouseOut(false);
  EXPECT_EQ(tip.cancelled, 1);
}

class SourceFolder : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the final name into this buffer, so it has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/quillon-source-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root = pattern;
    // Only the parent folder exists at this point; a test makes the view folder itself or leaves
    // that to the view.
    folder = root + "/view";
  }
  void TearDown() override { std::filesystem::remove_all(root); }
  std::string root, folder;
};

// The inner block ends the view's life before the last check, because the destructor is what
// removes the files. The folder stays behind, empty.
TEST_F(SourceFolder, ViewSourceWritesOnePrivateFilePerViewAndRemovesThem) {
  {
    CViewFixture f;
    f.view->SetSourceFolder(folder);
    f.host.SetMail(L"<p>ソース</p>", L"Re: a/b?*");
    f.Display();
    f.view->ViewSource();
    // The second call finds the first name taken by this view and adds the counter (1), so the
    // earlier file is not overwritten.
    f.view->ViewSource();
    ASSERT_EQ(f.view->GetSourceFiles().size(), 2u);
    EXPECT_EQ(f.view->GetSourceFiles()[0], folder + "/Re： a／b？＊.html");
    EXPECT_EQ(f.view->GetSourceFiles()[1], folder + "/Re： a／b？＊(1).html");
    EXPECT_EQ(f.window.openedFiles, f.view->GetSourceFiles());
    struct stat st {};
    ASSERT_EQ(stat(folder.c_str(), &st), 0);
    // The folder was created by the view, and the mail text in it must not be readable by other
    // users.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    std::ifstream in(f.view->GetSourceFiles()[0], std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The file starts with the UTF-8 byte order mark, followed by the mail's own text and not the
    // treated page.
    EXPECT_EQ(bytes, "\xEF\xBB\xBF<p>ソース</p>");
  }
  // The view is gone, and its files with it.
  EXPECT_TRUE(std::filesystem::is_empty(folder));
}

// A folder that exists with mode 0755 is refused with one error and no file; the view does not
// tighten the mode itself. After the chmod to 0700 a new view accepts it.
TEST_F(SourceFolder, ViewSourceRefusesAFolderOthersCanReachAndRetriesTheViewer) {
  {
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    CViewFixture f;
    f.view->SetSourceFolder(folder);
    f.Display();
    f.view->ViewSource();
    EXPECT_TRUE(f.view->GetSourceFiles().empty());
    EXPECT_EQ(f.host.errors.size(), 1u);
    ASSERT_EQ(chmod(folder.c_str(), 0700), 0);
  }
  CViewFixture f;
  f.view->SetSourceFolder(folder);
  f.Display();
  // Two failures cover the first try and the first retry. The second retry succeeds, so there are
  // three open calls and two log lines, and the timer is gone.
  f.window.viewerFails = 2;
  f.view->ViewSource();
  // One file for three tries: a retry opens the file already written and makes no new one.
  ASSERT_EQ(f.view->GetSourceFiles().size(), 1u);
  EXPECT_EQ(f.window.timers[kTimerSourceRetry], kSourceRetryMs);
  EXPECT_TRUE(f.window.Fire(*f.view, kTimerSourceRetry));
  EXPECT_TRUE(f.window.Fire(*f.view, kTimerSourceRetry));
  EXPECT_FALSE(f.window.timers.count(kTimerSourceRetry));
  EXPECT_EQ(f.window.openedFiles.size(), 3u);
  ASSERT_EQ(f.host.log.size(), 2u);
  EXPECT_EQ(f.host.log[0], L"ファイルが開けませんでした: \"" + Utf8ToWide(f.view->GetSourceFiles()[0]) + L"\" (no viewer)");
}

TEST(MailHtmlView, SourceViewFileNames) {
  struct Case {
    const wchar_t* subject;
    int counter;
    std::string name;
  };
  // Characters that are not allowed in file names become their full-width forms, line breaks
  // vanish and a tab becomes a blank. An empty subject gets a fixed title, counter 0 adds nothing,
  // and ".." is harmless once the extension follows.
  const Case cases[] = {
      {L"Re: a/b?*", 0, "Re： a／b？＊.html"},
      {L"Re: a/b?*", 1, "Re： a／b？＊(1).html"},
      {L"<\"|\\>", 0, "＜”｜￥＞.html"},
      {L"a\r\nb\tc", 0, "ab c.html"},
      {L"", 0, "(無題).html"},
      {L"..", 0, "...html"},
  };
  for (const Case& c : cases) EXPECT_EQ(CMailHtmlView::SourceViewFileName(c.subject, c.counter), c.name);
  // At most 255 bytes, cut between characters.
  const std::string longName = CMailHtmlView::SourceViewFileName(std::wstring(200, L'あ'), 12);
  EXPECT_LE(longName.size(), 255u);
  EXPECT_TRUE(longName.ends_with("あ(12).html"));
}

}  // namespace
