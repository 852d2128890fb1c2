// The HTML mail settings sheet's rules: the pages' enable states and
// saves, the sheet's close, the exclusion lists as edited text and the
// show-images dialog's address.
#include "htmlview/mail_html_prop_pages.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/save_scheduler.h"
#include "platform/folders.h"
#include "tests/support/temp_dir.h"

namespace {

// Exercises the settings page models with no window: a test sets fields of s, loads a model from
// the slice, changes the model as a user would, and then checks the enable list, the save bits
// that Save returns and the values back in s. The slice refers to s and browsers rather than
// holding copies, so later edits of s are seen by the next Load. The last two tests need no
// fixture: they check the plan made when the sheet closes and the conversion between lists and
// edited text.
class MailHtmlPages : public ::testing::Test {
 protected:
  MailHtmlPages() {
    // One installed browser between the two pseudo entries.
    CreateDirectoryTree(dir.wfile("bin"));
    CreateDirectoryTree(dir.wfile("share/applications"));
    WriteFileBytes(dir.file("bin/firefox"), "#!/bin/sh\n");
    // The file needs its execute bits to count as a program for a lookup that asks for an
    // executable.
    chmod(dir.file("bin/firefox").c_str(), 0755);
    WriteFileBytes(dir.file("share/applications/firefox.desktop"),
                   "[Desktop Entry]\nName=Firefox\nExec=firefox %u\nMimeType=x-scheme-handler/http;\n");
    // The search gets just the temporary folders, so a browser installed on the machine that runs
    // the tests cannot enter the list and change its length.
    browsers.Enumerate({{{dir.wfile("share")}, {}}, dir.wfile("bin")});
    s.m_bBrowseConfirm[0] = TRUE;
  }
  TempDir dir;
  CHtmlMailSettings s;
  CBrowserInfoArray browsers;
  // Declared last because members are built in declaration order, and the slice is bound to s and
  // browsers.
  CMailHtmlPageSlice slice{s, browsers};
};

// Index 0 is the group for clicks and index 1 the group for the menu. The selection is a position
// in the combo: 0 the default browser, 1 Firefox, 2 the typed path.
TEST_F(MailHtmlPages, BrowseGroupsFollowTheirChoiceAndTheSameSettingsBox) {
  s.m_strBrowser[0] = L"gone.desktop";  // no longer installed
  s.m_strBrowser[1] = L"(path)";
  CMailHtmlPageBrowseModel m;
  m.Load(slice);
  const std::vector<CBrowserComboItem> items = m.ComboItems(0);
  // Default, Firefox and path make three. This stops the test on a shorter list, since the next
  // lines index up to 2.
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].text, CString(L"既定のブラウザ"));
  EXPECT_EQ(items[1].text, CString(L"Firefox"));
  EXPECT_EQ(items[2].text, CString(L"パスで指定"));
  EXPECT_TRUE(m.ComboItems(1, true)[1].faded);
  EXPECT_EQ(m.m_nSelected[0], 0);  // shown as the default...
  EXPECT_EQ(s.m_strBrowser[0], CString(L"gone.desktop"));  // ...but a Cancel keeps the setting
  EXPECT_EQ(m.m_nSelected[1], 2);

  // "(path)" enables the path and its picker and disables private browsing.
  CPageEnables e = m.Enables();
  EXPECT_TRUE(IsEnabledIn(e, kIdcBrowsePath[1], false));
  EXPECT_TRUE(IsEnabledIn(e, kIdcBrowsePick[1], false));
  EXPECT_FALSE(IsEnabledIn(e, kIdcBrowsePrivate[1]));
  EXPECT_FALSE(IsEnabledIn(e, kIdcBrowsePath[0]));
  EXPECT_TRUE(IsEnabledIn(e, kIdcBrowsePrivate[0], false));

  // The click group's settings for the menu too: the menu group greys out.
  m.m_bSame = TRUE;
  e = m.Enables();
  EXPECT_TRUE(m.IsTwinShown());
  for (int id : {kIdcBrowseComboLabel[1], kIdcBrowseConfirm[1], kIdcBrowsePrivate[1], kIdcBrowsePath[1],
                 kIdcBrowsePick[1], kIdcBrowsePathLabel[1], kIdcBrowseTwinCombo})
    EXPECT_FALSE(IsEnabledIn(e, id)) << id;
  EXPECT_TRUE(IsEnabledIn(e, kIdcBrowseConfirm[0], false));

  // Save turns the position into a stable name: position 1 becomes "firefox.desktop", while
  // position 2 of the menu group stays "(path)". The typed path loses its outer blanks but keeps
  // the one before --x. Save compares with the stored values, so a repeat returns no bits.
  m.m_nSelected[0] = 1;
  m.m_strPath[1] = L"  /opt/b --x  ";
  EXPECT_EQ(m.Save(slice), kNeedSaveIni);
  EXPECT_EQ(s.m_strBrowser[0], CString(L"firefox.desktop"));
  EXPECT_EQ(s.m_strBrowser[1], CString(L"(path)"));
  EXPECT_EQ(s.m_strBrowserPath[1], CString(L"/opt/b --x"));
  EXPECT_EQ(m.Save(slice), 0u) << "nothing changed the second time";
}

TEST_F(MailHtmlPages, ImageAndStealthEnablesAndClampedNumbers) {
  CMailHtmlPageImageModel image;
  s.m_nHtmlImgHideCondFnameLen[0] = 0;  // would hide every image
  s.m_bHtmlImgHideCond[1] = TRUE;
  image.Load(slice);
  EXPECT_EQ(image.m_strRun[0], CString(L"1"));
  // Condition 1 was switched on above and condition 0 was not, so the same controls are greyed for
  // one and usable for the other.
  CPageEnables e = image.Enables();
  for (int id : {kIdcImageHex[0], kIdcImageChars[0], kIdcImageRun[0], kIdcImageRunLabels[0][1]})
    EXPECT_FALSE(IsEnabledIn(e, id)) << id;
  EXPECT_TRUE(IsEnabledIn(e, kIdcImageRun[1], false));

  struct Row {
    const wchar_t* typed;
    int run;
    int font;
  };
  // The run length is held to 1..100 and the font size to 1..5, so "250" gives 100 and 5. Text
  // without a number gives the minimum, as do "0" and "-4", and blanks around " 3 " are ignored.
  const Row rows[] = {{L"16", 16, 5}, {L"0", 1, 1}, {L"abc", 1, 1}, {L"250", 100, 5}, {L" 3 ", 3, 3}, {L"-4", 1, 1}};
  for (const Row& r : rows) {
    image.m_strRun[1] = r.typed;
    image.Save(slice);
    EXPECT_EQ(s.m_nHtmlImgHideCondFnameLen[1], r.run) << CStringA(CString(r.typed)).GetString();
    // Each row loads a new model, so the typed font size is the one field that can differ from the
    // settings.
    CMailHtmlPageStealthModel stealth;
    stealth.Load(slice);
    stealth.m_strFontSize = r.typed;
    stealth.Save(slice);
    EXPECT_EQ(s.m_nHtmlDetectHideTooSmallFontSize, r.font) << CStringA(CString(r.typed)).GetString();
  }

  // Fake-link switches disable their group; the hidden-content group its own.
  CMailHtmlPageStealthModel stealth;
  s.m_bHtmlDetectFake = FALSE;
  s.m_bHtmlDetectHide = TRUE;
  stealth.Load(slice);
  e = stealth.Enables();
  for (int id : {kIdcStealthFakePart, kIdcStealthExample, kIdcStealthTrickChar, kIdcStealthRedirect})
    EXPECT_FALSE(IsEnabledIn(e, id)) << id;
  EXPECT_TRUE(IsEnabledIn(e, kIdcStealthFontSize, false));
  // The example follows the model's own field at once, without a Save: choice 2 shows host, path
  // and query, choice 0 just the domain.
  stealth.m_nFakePart = 2;
  EXPECT_EQ(stealth.ExampleText(), CString(L"www.example.com/aa/bb?x=y"));
  stealth.m_nFakePart = 0;
  EXPECT_EQ(stealth.ExampleText(), CString(L"example.com"));
}

TEST_F(MailHtmlPages, LinkOnlyStealthAndTheWarningResetOnlyForFakeLinkSwitches) {
  s.m_bHtmlDetectHide = TRUE;
  // The link-only form greys the hidden-content controls even though their switch is TRUE in the
  // settings; the invisible-character box stays usable.
  CMailHtmlPageStealthModel linkOnly(true);
  linkOnly.Load(slice);
  const CPageEnables e = linkOnly.Enables();
  for (int id : {kIdcStealthHide, kIdcStealthHideAddrList, kIdcStealthPreviewText, kIdcStealthSignedCard,
                 kIdcStealthFontSize})
    EXPECT_FALSE(IsEnabledIn(e, id)) << id;
  EXPECT_TRUE(IsEnabledIn(e, kIdcStealthInvisibleChar, false));

  CMailHtmlPageStealthModel m;
  m.Load(slice);
  m.Save(slice);
  EXPECT_FALSE(m.LastEffects().resetHtmlWarning);
  m.m_bTrickChar = !m.m_bTrickChar;
  EXPECT_EQ(m.Save(slice), kNeedSaveIni);
  EXPECT_TRUE(m.LastEffects().resetHtmlWarning);
  // LastEffects describes the latest Save alone: the reset asked for by the trick-character change
  // is gone after a Save that changes just the preview-text box.
  m.m_bPreviewText = !m.m_bPreviewText;
  m.Save(slice);
  EXPECT_FALSE(m.LastEffects().resetHtmlWarning);
}

// Index 0 is the script pair and index 3 the external font pair. A greyed block box still holds
// TRUE and Save leaves it so, which is why the user's choice is back when detection is switched on
// again.
TEST_F(MailHtmlPages, ABlockBoxFollowsItsDetectBoxAndKeepsItsValue) {
  s.m_bHtmlDisableScript = TRUE;
  s.m_bHtmlDetectScript = FALSE;
  s.m_bHtmlDetectExternalFont = TRUE;
  CMailHtmlPageProtectionModel m;
  m.Load(slice);
  CPageEnables e = m.Enables();
  EXPECT_FALSE(IsEnabledIn(e, kIdcProtectBlock[0]));
  EXPECT_TRUE(IsEnabledIn(e, kIdcProtectBlock[3], false));
  EXPECT_EQ(m.m_bBlock[0], TRUE);
  EXPECT_EQ(m.Save(slice), 0u);
  m.m_bDetect[0] = TRUE;
  EXPECT_TRUE(IsEnabledIn(m.Enables(), kIdcProtectBlock[0], false));
  EXPECT_EQ(m.Save(slice), kNeedSaveIni);
  EXPECT_EQ(s.m_bHtmlDetectScript, TRUE);
}

TEST(MailHtmlSheet, PagesOfEachModeAndTheClose) {
  EXPECT_EQ(MailHtmlSheetPages(kMailHtmlSheetBrowserOnly),
            (std::vector<EMailHtmlPage>{kMailHtmlPageBrowse, kMailHtmlPageStealth}));
  EXPECT_EQ(MailHtmlSheetPages(kMailHtmlSheetAll).size(), 4u);

  struct Row {
    const char* name;
    CMailHtmlSheetCloseInput in;
    bool storePage, reserve, reload;
  };
  // The inputs are the mode, two page numbers, then whether the window moved, a page changed and a
  // mail window is open. A save is reserved when the page is stored, the window moved or a page
  // changed; a reload needs both a changed page and an open mail window.
  const Row rows[] = {
      {"nothing happened", {kMailHtmlSheetAll, 2, 2, false, false, true}, false, false, false},
      {"mode 1 keeps the page shown last", {kMailHtmlSheetAll, 0, 3, false, false, true}, true, true, false},
      {"mode 0 never stores the page", {kMailHtmlSheetBrowserOnly, 0, 1, false, false, true}, false, false, false},
      {"a move is saved", {kMailHtmlSheetBrowserOnly, 0, 0, true, false, true}, false, true, false},
      {"a changed page reloads the mail window", {kMailHtmlSheetAll, 0, 0, false, true, true}, false, true, true},
      {"no mail window, nothing to reload", {kMailHtmlSheetAll, 0, 0, false, true, false}, false, true, false},
  };
  for (const Row& r : rows) {
    const CMailHtmlSheetClose c = PlanMailHtmlSheetClose(r.in);
    EXPECT_EQ(c.storePage, r.storePage) << r.name;
    EXPECT_EQ(c.reserveSave, r.reserve) << r.name;
    EXPECT_EQ(c.reloadMailWindow, r.reload) << r.name;
  }
}

TEST(MailHtmlLists, EditedTextLosesEmptyControlAndCaseOnlyDuplicateLines) {
  CStringArray list;
  list.Add(L"a.example");
  list.Add(L"b@example.jp");
  EXPECT_EQ(JoinListLines(list), CString(L"a.example\r\nb@example.jp"));
  // CR LF, LF and a lone CR each end a line. "A.Example" repeats the first line but for case, so
  // the first spelling stays. The escape \x01d takes the d as a hex digit and is one control
  // character, 0x1D, so that line is dropped. Three lines remain.
  const CStringArray back = SplitListLines(L"  a.example \r\n\r\nA.Example\nb@example.jp\rc\x01d\r\n\te.example\t\r\n");
  ASSERT_EQ(back.GetSize(), 3);
  EXPECT_EQ(back[0], CString(L"a.example"));
  EXPECT_EQ(back[1], CString(L"b@example.jp"));
  EXPECT_EQ(back[2], CString(L"e.example"));

  // The editor is looked up by page and control together, so an image-page control asked for on
  // the browse page finds none. The assertion guards the dereferences below.
  ASSERT_TRUE(MailHtmlListEditorFor(kMailHtmlPageStealth, kIdcStealthHideAddrList));
  EXPECT_EQ(MailHtmlListEditorFor(kMailHtmlPageStealth, kIdcStealthHideAddrList)->list, UrlList::HtmlDetectHideAddrExclude);
  EXPECT_EQ(MailHtmlListEditorFor(kMailHtmlPageProtection, kIdcProtectAddrList)->list, UrlList::HtmlDisableAddrExclude);
  EXPECT_FALSE(MailHtmlListEditorFor(kMailHtmlPageBrowse, kIdcImageAddrList));

  EXPECT_TRUE(ListHoldsNoCase(list, L"B@EXAMPLE.JP"));
}

}  // namespace
