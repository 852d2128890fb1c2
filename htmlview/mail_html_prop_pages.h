// The rules of the HTML mail settings sheet apart from its windows: the
// four pages (browsers for links, images kept hidden, fake links and
// hidden content, blocked references) as working copies of the [HtmlMail]
// settings with their enable rules and saves, the sheet's close, its six
// exclusion lists as edited text, and the show-images dialog's address.
// The windows only show what these give. GUI thread.
#pragma once

#include <optional>
#include <vector>

#include "app/app_settings.h"
#include "app/browser_info.h"
#include "app/help_pages.h"
#include "app/url_lists.h"
#include "controls/property_page.h"
#include "platform/collections.h"
#include "platform/cstring.h"
#include "platform/types.h"

// The sheet's modes: every page, or the browser pages alone (opened from
// the mail window's body tab).
constexpr int kMailHtmlSheetBrowserOnly = 0;
constexpr int kMailHtmlSheetAll = 1;

// The pages in sheet order, their tab icons and help page.
enum EMailHtmlPage { kMailHtmlPageBrowse, kMailHtmlPageImage, kMailHtmlPageStealth, kMailHtmlPageProtection };
constexpr int kMailHtmlPageCount = 4;
constexpr UINT kMailHtmlPageIcons[kMailHtmlPageCount] = {510, 517, 594, 595};
constexpr UINT kMailHtmlSheetIcon = 157;
inline constexpr const wchar_t* kMailHtmlHelpPage = kHelpPageMailHtmlSettings;

// --- the Browse page ---------------------------------------------------------
constexpr int kIdcBrowseCombo[kBrowserSetCount] = {1413, 1414};
constexpr int kIdcBrowseTwinCombo = 1418;
constexpr int kIdcBrowsePath[kBrowserSetCount] = {1416, 1417};
constexpr int kIdcBrowsePathLabel[kBrowserSetCount] = {1421, 1420};
constexpr int kIdcBrowsePick[kBrowserSetCount] = {581, 582};
constexpr int kIdcBrowsePrivate[kBrowserSetCount] = {1412, 1415};
constexpr int kIdcBrowseConfirm[kBrowserSetCount] = {1410, 1411};
constexpr int kIdcBrowseComboLabel[kBrowserSetCount] = {1422, 1423};
constexpr int kIdcBrowseSame = 1143;
constexpr UINT kIconBrowsePick = 168;

// --- the Image page ----------------------------------------------------------
constexpr int kIdcImageHideOnOpen = 1363;
constexpr int kIdcImageOnePixel = 1145;
constexpr int kIdcImageCond[kImgHideCondSetCount] = {1143, 1144};
constexpr int kIdcImageHex[kImgHideCondSetCount] = {1366, 1372};
constexpr int kIdcImageAlpha[kImgHideCondSetCount] = {1371, 1376};
constexpr int kIdcImageNumeric[kImgHideCondSetCount] = {1375, 1377};
constexpr int kIdcImageChar[kImgHideCondSetCount] = {1367, 1373};
constexpr int kIdcImageChars[kImgHideCondSetCount] = {1368, 1374};
constexpr int kIdcImageRun[kImgHideCondSetCount] = {1369, 1378};
constexpr int kIdcImageRunLabels[kImgHideCondSetCount][2] = {{1380, 1362}, {1388, 1389}};
constexpr int kIdcImageUrlList = 1396;
constexpr int kIdcImageAddrList = 6;
constexpr int kImageRunMin = 1;
constexpr int kImageRunMax = 100;

// --- the Stealth page --------------------------------------------------------
constexpr int kIdcStealthFakeHeader = 1326;
constexpr int kIdcStealthHideHeader = 1438;
constexpr UINT kIconStealthFake = 576;
constexpr UINT kIconStealthHide = 532;
constexpr int kIdcStealthFake = 1398;
constexpr int kIdcStealthFakePart = 1433;
constexpr int kIdcStealthFakePartLabel = 1434;
constexpr int kIdcStealthExample = 1401;
constexpr int kIdcStealthExampleLabel = 1404;
constexpr int kIdcStealthTrickChar = 1406;
constexpr int kIdcStealthRedirect = 1407;
constexpr int kIdcStealthFakeUrlList = 1400;
constexpr int kIdcStealthFakeAddrList = 7;
constexpr int kIdcStealthHide = 1397;
constexpr int kIdcStealthPreviewText = 1399;
constexpr int kIdcStealthSignedCard = 1430;
constexpr int kIdcStealthInvisibleChar = 1431;
constexpr int kIdcStealthFontSize = 1435;
constexpr int kIdcStealthFontSizeLabels[2] = {1436, 1437};
constexpr int kIdcStealthHideAddrList = 1402;
constexpr int kStealthFontMin = 1;
constexpr int kStealthFontMax = 5;

// --- the Protection page -----------------------------------------------------
constexpr int kProtectionRowCount = 5;
constexpr int kIdcProtectDetect[kProtectionRowCount] = {1365, 1445, 1448, 1446, 1447};
constexpr int kIdcProtectBlock[kProtectionRowCount] = {1364, 1441, 1444, 1442, 1443};
constexpr int kIdcProtectAddrList = 6;

struct CMailHtmlPropTexts {
  const wchar_t* titleAll;          // "HTMLメールの設定"
  const wchar_t* titleBrowserOnly;  // "ブラウザの設定"
  const wchar_t* tabs[kMailHtmlPageCount];
  const wchar_t* browseGroups[kBrowserSetCount];
  const wchar_t* browseComboLabel;
  const wchar_t* browsePathLabel;
  const wchar_t* browsePrivate;
  const wchar_t* browseConfirm;
  const wchar_t* browseSame;
  const wchar_t* pickTitle;   // the program picker
  const wchar_t* pickFilter;
  const wchar_t* pickNotProgram;  // %s: the file chosen
  const wchar_t* fakeHeader;  // the one-tab headers, each with U+2006
  const wchar_t* hideHeader;
  const wchar_t* fakeParts[3];
  const wchar_t* fakePartExamples[3];
  const wchar_t* protectionRows[kProtectionRowCount];
  const wchar_t* detect;
  const wchar_t* block;
  const wchar_t* showImgTitle;
  const wchar_t* showImgText;
  const wchar_t* showImgAdd;
  const wchar_t* showImgAddressLabel;
};
const CMailHtmlPropTexts& MailHtmlPropTexts();

// The tooltip of a control of a page ("" for none).
CString MailHtmlControlTip(EMailHtmlPage page, int id);

// The six exclusion lists the pages edit: which list, and the text
// editor's kind for it (its title and stored place).
struct CMailHtmlListEditor {
  UrlList list;
  int editorKind;
};
// The editor behind a page's list button; nothing for another control.
std::optional<CMailHtmlListEditor> MailHtmlListEditorFor(EMailHtmlPage page, int id);

// A list as the text editor shows it: one entry a line.
CString JoinListLines(const CStringArray& list);
// An edited text back into entries: each line trimmed; empty lines, lines
// holding a control character and later lines equal to an earlier one
// but for letter case are dropped.
CStringArray SplitListLines(const CString& text);

// --- pages --------------------------------------------------------------------

// What the pages edit: the [HtmlMail] settings, and the browsers (which
// the Browse page's window enumerates again before Load).
struct CMailHtmlPageSlice {
  CHtmlMailSettings& settings;
  const CBrowserInfoArray& browsers;
};

// One row of a browser combo: the list entry it stands for.
struct CBrowserComboItem {
  int browserIndex = 0;
  CString text;
  CString iconPath;  // empty: the entry's icon resource
  UINT iconId = 0;
  bool faded = false;  // the twin's rows
};

class CMailHtmlPageBrowseModel : public IPropertyPageModel<CMailHtmlPageSlice> {
 public:
  void Load(CMailHtmlPageSlice& slice) override;
  bool IsLoaded() const override { return m_bLoaded; }
  PageChanges Save(CMailHtmlPageSlice& slice) override;
  CPageEnables Enables() const override;

  // The rows of a group's combo (1 also for the twin, faded).
  std::vector<CBrowserComboItem> ComboItems(int group, bool twin = false) const;
  // The row selected in a group's combo; -1 for none.
  int m_nSelected[kBrowserSetCount] = {-1, -1};
  BOOL m_bPrivate[kBrowserSetCount] = {};
  BOOL m_bConfirm[kBrowserSetCount] = {};
  CString m_strPath[kBrowserSetCount];
  BOOL m_bSame = FALSE;

  // Whether a group's selected row is the "(path)" entry.
  bool IsPathSelected(int group) const;
  // Whether the twin stands in for the menu group's combo.
  bool IsTwinShown() const { return m_bSame != FALSE; }

 private:
  std::vector<int> m_present;  // browser list indexes, in combo order
  std::vector<CBrowserComboItem> m_items;
  bool m_bLoaded = false;
  std::vector<CString> m_names;  // the rows' settings names
};

class CMailHtmlPageImageModel : public IPropertyPageModel<CMailHtmlPageSlice> {
 public:
  void Load(CMailHtmlPageSlice& slice) override;
  bool IsLoaded() const override { return m_bLoaded; }
  PageChanges Save(CMailHtmlPageSlice& slice) override;
  CPageEnables Enables() const override;

  BOOL m_bHideOnOpen = FALSE;
  BOOL m_bOnePixel = FALSE;
  BOOL m_bCond[kImgHideCondSetCount] = {};
  BOOL m_bHex[kImgHideCondSetCount] = {};
  BOOL m_bAlpha[kImgHideCondSetCount] = {};
  BOOL m_bNumeric[kImgHideCondSetCount] = {};
  BOOL m_bChar[kImgHideCondSetCount] = {};
  CString m_strChars[kImgHideCondSetCount];
  CString m_strRun[kImgHideCondSetCount];  // as typed

 private:
  bool m_bLoaded = false;
};

// What a Stealth page save asks of its owner besides storing.
struct CStealthSaveEffects {
  bool resetHtmlWarning = false;  // a fake-link switch changed: every mail's warning goes
  bool preparePatterns = true;    // the view's treatment builds its patterns again
};

class CMailHtmlPageStealthModel : public IPropertyPageModel<CMailHtmlPageSlice> {
 public:
  explicit CMailHtmlPageStealthModel(bool linkOnly = false) : m_bLinkOnly(linkOnly) {}
  void Load(CMailHtmlPageSlice& slice) override;
  bool IsLoaded() const override { return m_bLoaded; }
  PageChanges Save(CMailHtmlPageSlice& slice) override;
  CPageEnables Enables() const override;
  const CStealthSaveEffects& LastEffects() const { return m_effects; }

  // The example under "比較部分:" for the chosen part.
  CString ExampleText() const;
  bool IsLinkOnly() const { return m_bLinkOnly; }

  BOOL m_bFake = FALSE;
  int m_nFakePart = 0;
  BOOL m_bTrickChar = FALSE;
  BOOL m_bRedirect = FALSE;
  BOOL m_bHide = FALSE;
  BOOL m_bPreviewText = FALSE;
  BOOL m_bSignedCard = FALSE;
  BOOL m_bInvisibleChar = FALSE;
  CString m_strFontSize;  // as typed

 private:
  bool m_bLinkOnly;
  bool m_bLoaded = false;
  CStealthSaveEffects m_effects;
};

class CMailHtmlPageProtectionModel : public IPropertyPageModel<CMailHtmlPageSlice> {
 public:
  void Load(CMailHtmlPageSlice& slice) override;
  bool IsLoaded() const override { return m_bLoaded; }
  PageChanges Save(CMailHtmlPageSlice& slice) override;
  CPageEnables Enables() const override;

  BOOL m_bDetect[kProtectionRowCount] = {};
  BOOL m_bBlock[kProtectionRowCount] = {};

 private:
  bool m_bLoaded = false;
};

// A number typed into a spin edit, clamped: text that is no number gives lo.
int ClampedNumber(const CString& text, int lo, int hi);

// --- the sheet -----------------------------------------------------------------

// The pages of a mode, in tab order.
std::vector<EMailHtmlPage> MailHtmlSheetPages(int mode);

// What the sheet's close does, decided from what happened while it was open.
struct CMailHtmlSheetCloseInput {
  int mode = kMailHtmlSheetAll;
  int storedPage = 0;     // MailHtmlPage as it was
  int currentPage = 0;    // the page shown at the close
  bool moved = false;     // the position differs from the stored one
  bool pageChanged = false;  // a page saved a changed value (a list edit counts)
  bool mailWindowOpen = false;
};
struct CMailHtmlSheetClose {
  bool storePage = false;   // MailHtmlPage := current page
  bool storePosition = false;
  bool reserveSave = false;  // ReserveNeedSave(kNeedSaveIni)
  bool reloadMailWindow = false;  // post 654 then 578 to the mail window
};
CMailHtmlSheetClose PlanMailHtmlSheetClose(const CMailHtmlSheetCloseInput& in);

// Whether the list holds the address already, letter case ignored.
bool ListHoldsNoCase(const CStringArray& list, const CString& entry);
