/*
 * Builds a self-contained settings object for the HTML view out of the program's settings and
 * exclusion lists, and adds a sender to the image exclusion list on request. Switches are
 * converted one by one and the lists are copied, so the result does not follow later changes; a
 * new entry takes effect in the view only through settings built afterwards.
 */
#include "arrival/mail_html_settings.h"

#include <vector>

#include "app/app_log.h"
#include "htmlview/mail_html_show_img_dlg.h"

namespace {

std::vector<std::wstring> CopyList(IMailHtmlExclusionLists* lists, UrlList which) {
  std::vector<std::wstring> out;
  // No lists object and a list the program does not have are treated alike: both give an empty
  // vector.
  const CStringArray* list = lists ? lists->ListOf(which) : nullptr;
  if (!list) return out;
  out.reserve(static_cast<size_t>(list->GetCount()));
  for (INT_PTR i = 0; i < list->GetCount(); ++i) out.push_back((*list)[i].str());
  return out;
}

}  // namespace

CMailHtmlViewSettings MakeMailHtmlViewSettings(const CAppSettings& s, int dpi, IMailHtmlExclusionLists* lists) {
  CMailHtmlViewSettings v;
  CHtmlTreatmentSettings& t = v.treatment;
  const CHtmlMailSettings& h = s.htmlMail;
  // Any non-zero BOOL counts as true, not just TRUE.
  auto on = [](BOOL b) { return b != FALSE; };
  t.fontNameMailContents = s.display.m_strFontNameMailContents.str();
  t.fontSizeMailContents = s.display.m_nFontSizeMailContents;
  t.dpi = dpi;
  t.detectScript = on(h.m_bHtmlDetectScript);
  t.disableScript = on(h.m_bHtmlDisableScript);
  t.detectExternalCss = on(h.m_bHtmlDetectExternalCSS);
  t.disableExternalCss = on(h.m_bHtmlDisableExternalCSS);
  t.detectExternalResource = on(h.m_bHtmlDetectExternalResource);
  t.disableExternalResource = on(h.m_bHtmlDisableExternalResource);
  t.detectExternalFont = on(h.m_bHtmlDetectExternalFont);
  t.disableExternalFont = on(h.m_bHtmlDisableExternalFont);
  t.detectExternalBackground = on(h.m_bHtmlDetectExternalBackground);
  t.disableExternalBackground = on(h.m_bHtmlDisableExternalBackground);
  t.imgHideOnOpen = on(h.m_bHtmlImgHideOnOpen);
  t.imgHideCondOnePixel = on(h.m_bHtmlImgHideCondOnePixel);
  // The program keeps the two sets of image conditions in arrays counted from 0, the view in
  // fields numbered from 1: index 0 goes to the fields ending in 1, index 1 to those ending in 2.
  t.imgHideCond1 = on(h.m_bHtmlImgHideCond[0]);
  t.imgHideCond2 = on(h.m_bHtmlImgHideCond[1]);
  t.imgHideCondHex1 = on(h.m_bHtmlImgHideCondHex[0]);
  t.imgHideCondHex2 = on(h.m_bHtmlImgHideCondHex[1]);
  t.imgHideCondAlpha1 = on(h.m_bHtmlImgHideCondAlpha[0]);
  t.imgHideCondAlpha2 = on(h.m_bHtmlImgHideCondAlpha[1]);
  t.imgHideCondNumeric1 = on(h.m_bHtmlImgHideCondNumeric[0]);
  t.imgHideCondNumeric2 = on(h.m_bHtmlImgHideCondNumeric[1]);
  t.imgHideCondChar1 = on(h.m_bHtmlImgHideCondChar[0]);
  t.imgHideCondChar2 = on(h.m_bHtmlImgHideCondChar[1]);
  t.imgHideCondChars1 = h.m_strHtmlImgHideCondChars[0].str();
  t.imgHideCondChars2 = h.m_strHtmlImgHideCondChars[1].str();
  t.imgHideCondFnameLen1 = h.m_nHtmlImgHideCondFnameLen[0];
  t.imgHideCondFnameLen2 = h.m_nHtmlImgHideCondFnameLen[1];
  t.detectHide = on(h.m_bHtmlDetectHide);
  t.detectFake = on(h.m_bHtmlDetectFake);
  t.detectFakePart = h.m_bHtmlDetectFakePart;
  t.detectFakeByTrickChar = on(h.m_bHtmlDetectFakeByTrickChar);
  t.detectFakeByUrlRedirect = on(h.m_bHtmlDetectFakeByUrlRedirect);
  t.detectHideInvisibleChar = on(h.m_bHtmlDetectHideInvisibleChar);
  t.ignoreHidePreviewText = on(h.m_bHtmlIgnoreHidePreviewText);
  t.ignoreHideSignedCard = on(h.m_bHtmlIgnoreHideSignedCard);
  t.detectHideTooSmallFontSize = h.m_nHtmlDetectHideTooSmallFontSize;
  t.makeVisible = on(h.m_bHtmlMakeVisible);
  // Each of the six lists must land in the field of its own protection; they all have the same
  // type, so the compiler would not notice two being swapped.
  t.imgHideUrlExc = CopyList(lists, UrlList::HtmlImgHideUrlExclude);
  t.imgHideAddrExc = CopyList(lists, UrlList::HtmlImgHideAddrExclude);
  t.detectFakeUrlExc = CopyList(lists, UrlList::HtmlDetectFakeUrlExclude);
  t.detectFakeAddrExc = CopyList(lists, UrlList::HtmlDetectFakeAddrExclude);
  t.detectHideAddrExc = CopyList(lists, UrlList::HtmlDetectHideAddrExclude);
  t.protectAddrExc = CopyList(lists, UrlList::HtmlDisableAddrExclude);
  v.applyCss = on(h.m_bHtmlApplyCSS);
  // A scale of zero or below is replaced by 100: 0 becomes 100, while 150 stays 150.
  v.htmlScale = s.display.m_nHtmlScale > 0 ? s.display.m_nHtmlScale : 100;
  v.dpi = dpi;
  return v;
}

// Validates before it changes anything: the list must exist, then the sender must pass the
// dialog's address test, and only then is the trimmed text offered to AddAddressToList with the
// file of that list. The short-circuit order means a sender failing the address test never reaches
// the list or its file.
bool AddImageSenderException(IMailHtmlExclusionLists& lists, const std::wstring& sender) {
  CStringArray* list = lists.ListOf(UrlList::HtmlImgHideAddrExclude);
  if (!list) {
    AppLogLine("CMailHtmlView - no image exclusion list: the sender is not added");
    return false;
  }
  // The dialog's own test first: its blanks (the ideographic one too) are
  // no address.
  if (!CMailHtmlShowImgDlgLogic::IsListableAddress(sender) ||
      !AddAddressToList(CString(CMailHtmlShowImgDlgLogic::Trim(sender)), *list,
                        lists.FileOf(UrlList::HtmlImgHideAddrExclude))) {
    // Either test may have failed here, so the message names the possible causes together.
    AppLogLine("CMailHtmlView - the sender is not added to the image exclusion list (empty, unprintable or there already)");
    return false;
  }
  AppLogLine("CMailHtmlView - the sender is added to the image exclusion list (%d entries)",
             static_cast<int>(list->GetCount()));
  return true;
}
