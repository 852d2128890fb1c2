/*
 * Backs the HTML mail settings sheet: one model per tab copies its settings into members, tells
 * which controls are enabled, and writes the members back. Load has to run before Save, because
 * Save stores whatever the members hold without testing the loaded flag. Save compares before it
 * writes and returns kNeedSaveIni when a value differed, otherwise 0. Beside the models stand the
 * sheet's texts and tips, the conversion of exclusion lists to and from edited text, and the plan
 * for closing.
 */
#include "htmlview/mail_html_prop_pages.h"

#include <cwctype>

#include "app/save_scheduler.h"
#include "controls/text_edit_dlg.h"

namespace {

// Covers 0x00 to 0x1F, DEL and 0x80 to 0x9F. A tab counts, while 0xA0, the no-break space, passes.
bool HasControlChar(const CString& s) {
  for (int i = 0; i < s.GetLength(); ++i) {
    const wchar_t c = s[i];
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) return true;
  }
  return false;
}

// Reports whether the value differed. The Save methods fold the result in with |=, which still
// runs each call; a short-circuiting || would skip the remaining stores after the first change.
template <class T>
bool Store(T& target, const T& value) {
  if (target == value) return false;
  target = value;
  return true;
}

bool StoreText(CString& target, const CString& value) { return Store(target, value); }

CString Number(int n) {
  CString s;
  s.Format(L"%d", n);
  return s;
}

void Enable(CPageEnables& out, int id, bool on) { out.push_back({id, on}); }

}  // namespace

// Filled by position, so the entries must follow the field order of CMailHtmlPropTexts. The fields
// are string pointers or arrays of them, so two swapped entries would still compile and merely
// show wrong labels.
const CMailHtmlPropTexts& MailHtmlPropTexts() {
  static const CMailHtmlPropTexts texts = {
      L"HTMLメールの設定",
      L"ブラウザの設定",
      {L"ブラウザ", L"画像", L"ステルス", L"保護"},
      {L"マウスクリック時", L"右クリックメニュー選択時"},
      L"使用ブラウザ:",
      L"パスで指定:",
      L"プライベートブラウジング",
      L"ブラウザを開いてよいか確認する",
      L"マウスクリック時と同じ設定を使う",
      L"ブラウザの選択",
      L"すべてのファイル (*)|*",
      L"実行できるファイルではありません．\r\n\r\n%s",
      L"偽装リンク\u2006",
      L"隠し要素\u2006",
      {L"ドメイン", L"ホスト+ドメイン", L"ホスト+ドメイン＋それ以降"},
      {L"example.com", L"www.example.com", L"www.example.com/aa/bb?x=y"},
      {L"スクリプトの実行", L"インターネットへのスタイルシート参照", L"インターネットへのリソース参照",
       L"インターネットへのWebフォント参照", L"インターネットへの背景画像参照"},
      L"検出する",
      L"禁止する",
      L"画像をすべて表示",
      L"このメールの画像をすべて一時的に表示します．(常に非表示の画像も対象)",
      L"このメールを除外アドレスリストに追加して常に非表示対象から除く",
      L"除外アドレス",
  };
  return texts;
}

// Ids are unique within a page, not across the sheet: 1143 is the same-settings box on the Browse
// page and the first condition on the Image page. The page therefore has to be chosen before an id
// is compared.
CString MailHtmlControlTip(EMailHtmlPage page, int id) {
  switch (page) {
    case kMailHtmlPageBrowse:
      if (id == kIdcBrowseCombo[0]) return L"マウスクリックによる起動ブラウザを選択します";
      if (id == kIdcBrowseCombo[1] || id == kIdcBrowseTwinCombo) return L"右クリックメニューによる起動ブラウザを選択します";
      if (id == kIdcBrowsePath[0] || id == kIdcBrowsePath[1]) return L"ブラウザアプリのパスを入力します";
      if (id == kIdcBrowsePick[0] || id == kIdcBrowsePick[1]) return L"ブラウザアプリを選択します";
      if (id == kIdcBrowsePrivate[0] || id == kIdcBrowsePrivate[1]) return L"ブラウザをプライベートモードで起動します";
      if (id == kIdcBrowseConfirm[0] || id == kIdcBrowseConfirm[1]) return L"ブラウザ起動前に確認メッセージを表示します";
      if (id == kIdcBrowseSame) return L"メニューでもマウスクリック時と同じ設定内容を使用します";
      break;
    case kMailHtmlPageImage:
      if (id == kIdcImageHideOnOpen) return L"HTMLメールの画像をすべて非表示にしておきます";
      if (id == kIdcImageOnePixel)
        return L"縦横サイズが1ピクセルの隠し画像を常に非表示にします\r\n（表示にするとインターネットに何らかの情報送信する場合あり）";
      if (id == kIdcImageCond[0]) return L"以下の条件の画像ファイルは「画像を表示する」ボタンでも常に非表示のままです";
      if (id == kIdcImageCond[1])
        return L"以下の条件のURLパラメータ（ファイル名の?から右側）は\r\n「画像を表示する」ボタンでも常に非表示のままです\r\n"
               L"（パラメータにはあなたのメールアドレスを特定する情報送信の可能性あり）";
      for (int c = 0; c < kImgHideCondSetCount; ++c) {
        if (id == kIdcImageHex[c]) return L"16進数を含む場合（3AF12など）";
        if (id == kIdcImageAlpha[c]) return L"アルファベットを含む場合";
        if (id == kIdcImageNumeric[c]) return L"数字を含む場合";
        if (id == kIdcImageChar[c]) return L"特定の文字を含む場合";
        if (id == kIdcImageChars[c]) return L"記号や文字を複数続けて入力できます";
        if (id == kIdcImageRun[c]) return L"これらの文字からなる文字列長が一定以上なら常に非表示対象となります";
      }
      if (id == kIdcImageUrlList) return L"これらの常に非表示を行わない例外画像URLを設定します";
      if (id == kIdcImageAddrList) return L"これらの常に非表示を行わない例外メールアドレスを設定します";
      break;
    case kMailHtmlPageStealth:
      switch (id) {
        case kIdcStealthFake: return L"見た目とリンク先が異なるURLを偽装リンクとして強調表示します";
        case kIdcStealthFakePart: return L"URLのどの部分までを比較するか選択します";
        case kIdcStealthTrickChar: return L"数学用/囲み英数字や偽スラッシュを使ったフィッシングの検出";
        case kIdcStealthRedirect: return L"URLパラメータにある別URLへ誘導するフィッシングの検出";
        case kIdcStealthFakeUrlList: return L"偽装リンク検出を行わない例外URLを設定します";
        case kIdcStealthFakeAddrList: return L"偽装リンク検出を行わない例外メールアドレスを設定します";
        case kIdcStealthHide: return L"見えないように仕組まれたテキストなどを強調表示します";
        case kIdcStealthPreviewText: return L"主にメール概要情報として使われる悪意のないものが多いです";
        case kIdcStealthSignedCard: return L"セキュリティ目的の情報を非表示で埋め込んだものです";
        case kIdcStealthInvisibleChar: return L"キーワード検索を回避しようとする隠しテキストを検出します";
        case kIdcStealthFontSize: return L"小さすぎて見えない文字とみなすフォントサイズを指定します";
        case kIdcStealthHideAddrList: return L"隠し要素検出を行わない例外メールアドレスを設定します";
        default: break;
      }
      break;
    case kMailHtmlPageProtection: {
      // Indexed by row, so the order must match kProtectionRows and the captions; row 3 is the web
      // font in all three.
      static const wchar_t* const blockTips[kProtectionRowCount] = {
          L"<script>タグを無効化して\r\nプログラムの自動実行を禁止します",
          L"@import url... を無効化して\r\n外部スタイルシートの自動参照を禁止します",
          L"<link href=...> を無効化して\r\n外部リソースの自動参照を禁止します",
          L"@font-face { url... } を無効化して\r\nフォントファイルの自動ダウンロードを禁止します",
          L"style内の background: url... ，background-image: url... ，content: url...\r\nを無効化して外部画像の自動参照を禁止します",
      };
      for (int r = 0; r < kProtectionRowCount; ++r) {
        if (id == kIdcProtectDetect[r]) return L"検出しない場合は処理速度が多少上がります\r\n(禁止/許可は無視されます)";
        if (id == kIdcProtectBlock[r]) return blockTips[r];
      }
      if (id == kIdcProtectAddrList) return L"これらの禁止を行わない例外メールアドレスを設定します";
      break;
    }
  }
  return CString();
}

// Id 6 is the address list button on both Image and Protection, so the page decides which list
// opens.
std::optional<CMailHtmlListEditor> MailHtmlListEditorFor(EMailHtmlPage page, int id) {
  switch (page) {
    case kMailHtmlPageImage:
      if (id == kIdcImageUrlList)
        return CMailHtmlListEditor{UrlList::HtmlImgHideUrlExclude, kTextEditHtmlImgHideUrlExclude};
      if (id == kIdcImageAddrList)
        return CMailHtmlListEditor{UrlList::HtmlImgHideAddrExclude, kTextEditHtmlImgHideAddrExclude};
      break;
    case kMailHtmlPageStealth:
      if (id == kIdcStealthFakeUrlList)
        return CMailHtmlListEditor{UrlList::HtmlDetectFakeUrlExclude, kTextEditHtmlDetectFakeUrlExclude};
      if (id == kIdcStealthFakeAddrList)
        return CMailHtmlListEditor{UrlList::HtmlDetectFakeAddrExclude, kTextEditHtmlDetectFakeAddrExclude};
      if (id == kIdcStealthHideAddrList)
        return CMailHtmlListEditor{UrlList::HtmlDetectHideAddrExclude, kTextEditHtmlDetectHideAddrExclude};
      break;
    case kMailHtmlPageProtection:
      if (id == kIdcProtectAddrList)
        return CMailHtmlListEditor{UrlList::HtmlDisableAddrExclude, kTextEditHtmlDisableAddrExclude};
      break;
    default:
      break;
  }
  return std::nullopt;
}

CString JoinListLines(const CStringArray& list) {
  CString text;
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    if (i > 0) text += L"\r\n";
    text += list[i];
  }
  return text;
}

// Takes \r\n, a lone \r or a lone \n as a line end. For "a\r\nb" the first pass reads "a", steps
// over the \n and restarts at 3; the second reads "b" and leaves start at 5, past the length of 4.
CStringArray SplitListLines(const CString& text) {
  CStringArray out;
  int start = 0;
  const int n = text.GetLength();
  // The <= lets text that is empty or ends in a break cost one extra pass, whose empty line is
  // dropped below.
  while (start <= n) {
    int end = start;
    while (end < n && text[end] != L'\r' && text[end] != L'\n') ++end;
    CString line = text.Mid(start, end - start);
    line.Trim();
    // Trimming comes first so that a tab at either end does not cost the whole line. The duplicate
    // test sees the lines accepted so far, so the first spelling stays: "Foo" followed by "foo"
    // keeps "Foo".
    if (!line.IsEmpty() && !HasControlChar(line) && !ListHoldsNoCase(out, line)) out.Add(line);
    if (end < n && text[end] == L'\r' && end + 1 < n && text[end + 1] == L'\n') ++end;
    start = end + 1;
  }
  return out;
}

// Reads the leading digits and ignores what follows, so "12px" gives 12. With a range of 1 to 100,
// empty text, "abc" and "-5" give 1, and "250" gives 100.
int ClampedNumber(const CString& text, int lo, int hi) {
  CString t = text;
  t.Trim();
  long long v = 0;
  int i = 0;
  const bool negative = !t.IsEmpty() && t[0] == L'-';
  if (negative) ++i;
  if (i >= t.GetLength() || !std::iswdigit(t[i])) return lo;
  for (; i < t.GetLength() && std::iswdigit(t[i]); ++i) {
    v = v * 10 + (t[i] - L'0');
    // Stops once the digits exceed hi, so a long number can't overflow v: with hi 100, "99999"
    // ends at 999 and comes back as 100.
    if (v > hi + 1LL) break;
  }
  if (negative) v = -v;
  if (v < lo) return lo;
  if (v > hi) return hi;
  return static_cast<int>(v);
}

// --- Browse ----------------------------------------------------------------------

void CMailHtmlPageBrowseModel::Load(CMailHtmlPageSlice& slice) {
  const CHtmlMailSettings& s = slice.settings;
  m_items.clear();
  m_names.clear();
  for (INT_PTR i = 0; i < slice.browsers.GetSize(); ++i) {
    const CBrowserInfo& b = slice.browsers.GetAt(i);
    // Skipping makes row numbers differ from list indexes, so a row keeps its own index. With
    // entry 1 of three not present, rows 0 and 1 stand for entries 0 and 2. m_names must grow in
    // step, as it is indexed by row too.
    if (!b.m_bPresent) continue;
    m_items.push_back({static_cast<int>(i), b.m_strDisplayName, b.m_strIconPath, static_cast<UINT>(b.m_nIconId), false});
    m_names.push_back(b.m_strName);
  }
  for (int g = 0; g < kBrowserSetCount; ++g) {
    m_bPrivate[g] = s.m_bBrowsePrivate[g];
    m_bConfirm[g] = s.m_bBrowseConfirm[g];
    m_strPath[g] = s.m_strBrowserPath[g];
    // A browser no longer installed shows as the desktop's default; the
    // setting itself changes only when the sheet is closed with OK.
    const int found = slice.browsers.FindIndexByName(s.m_strBrowser[g]);
    m_nSelected[g] = 0;
    for (size_t r = 0; r < m_items.size(); ++r) {
      if (m_items[r].browserIndex == found) m_nSelected[g] = static_cast<int>(r);
    }
    // -1 marks no selection, and Save then leaves the stored browser name alone.
    if (m_items.empty()) m_nSelected[g] = -1;
  }
  m_bSame = s.m_bBrowseSameSettings;
  m_bLoaded = true;
}

// Works on a copy, so fading the twin's rows leaves the real combo's rows unfaded.
std::vector<CBrowserComboItem> CMailHtmlPageBrowseModel::ComboItems(int /*group*/, bool twin) const {
  std::vector<CBrowserComboItem> items = m_items;
  if (twin) {
    for (CBrowserComboItem& i : items) i.faded = true;
  }
  return items;
}

bool CMailHtmlPageBrowseModel::IsPathSelected(int group) const {
  const int r = m_nSelected[group];
  return r >= 0 && static_cast<size_t>(r) < m_names.size() && m_names[static_cast<size_t>(r)] == kBrowserByPathName;
}

// m_bSame switches off the second group alone. Within an enabled group the path fields and the
// private box exclude each other: selecting the path entry turns the fields on and the box off.
CPageEnables CMailHtmlPageBrowseModel::Enables() const {
  CPageEnables out;
  for (int g = 0; g < kBrowserSetCount; ++g) {
    const bool groupOn = g == 0 || !m_bSame;
    const bool path = IsPathSelected(g);
    Enable(out, kIdcBrowseComboLabel[g], groupOn);
    Enable(out, kIdcBrowseConfirm[g], groupOn);
    Enable(out, kIdcBrowsePathLabel[g], groupOn && path);
    Enable(out, kIdcBrowsePath[g], groupOn && path);
    Enable(out, kIdcBrowsePick[g], groupOn && path);
    Enable(out, kIdcBrowsePrivate[g], groupOn && !path);
  }
  Enable(out, kIdcBrowseTwinCombo, false);
  return out;
}

// Stores both groups even when m_bSame greys the second, so its own choices are there again once
// the box is cleared.
PageChanges CMailHtmlPageBrowseModel::Save(CMailHtmlPageSlice& slice) {
  CHtmlMailSettings& s = slice.settings;
  bool changed = Store(s.m_bBrowseSameSettings, m_bSame);
  for (int g = 0; g < kBrowserSetCount; ++g) {
    changed |= Store(s.m_bBrowseConfirm[g], m_bConfirm[g]);
    changed |= Store(s.m_bBrowsePrivate[g], m_bPrivate[g]);
    CString path = m_strPath[g];
    path.Trim();
    changed |= StoreText(s.m_strBrowserPath[g], path);
    const int r = m_nSelected[g];
    if (r >= 0 && static_cast<size_t>(r) < m_names.size()) changed |= StoreText(s.m_strBrowser[g], m_names[static_cast<size_t>(r)]);
  }
  return changed ? kNeedSaveIni : 0;
}

// --- Image ------------------------------------------------------------------------

void CMailHtmlPageImageModel::Load(CMailHtmlPageSlice& slice) {
  const CHtmlMailSettings& s = slice.settings;
  m_bHideOnOpen = s.m_bHtmlImgHideOnOpen;
  m_bOnePixel = s.m_bHtmlImgHideCondOnePixel;
  for (int c = 0; c < kImgHideCondSetCount; ++c) {
    m_bCond[c] = s.m_bHtmlImgHideCond[c];
    m_bHex[c] = s.m_bHtmlImgHideCondHex[c];
    m_bAlpha[c] = s.m_bHtmlImgHideCondAlpha[c];
    m_bNumeric[c] = s.m_bHtmlImgHideCondNumeric[c];
    m_bChar[c] = s.m_bHtmlImgHideCondChar[c];
    m_strChars[c] = s.m_strHtmlImgHideCondChars[c];
    // A stored run of 0 would hide every image: shown as what it will be saved as.
    m_strRun[c] = Number(ClampedNumber(Number(s.m_nHtmlImgHideCondFnameLen[c]), kImageRunMin, kImageRunMax));
  }
  m_bLoaded = true;
}

// A condition's switch governs its eight controls, labels included. Greyed values keep their
// contents and are still saved.
CPageEnables CMailHtmlPageImageModel::Enables() const {
  CPageEnables out;
  for (int c = 0; c < kImgHideCondSetCount; ++c) {
    const bool on = m_bCond[c] != FALSE;
    for (int id : {kIdcImageHex[c], kIdcImageAlpha[c], kIdcImageNumeric[c], kIdcImageChar[c], kIdcImageChars[c],
                   kIdcImageRun[c], kIdcImageRunLabels[c][0], kIdcImageRunLabels[c][1]})
      Enable(out, id, on);
  }
  return out;
}

PageChanges CMailHtmlPageImageModel::Save(CMailHtmlPageSlice& slice) {
  CHtmlMailSettings& s = slice.settings;
  bool changed = Store(s.m_bHtmlImgHideOnOpen, m_bHideOnOpen);
  changed |= Store(s.m_bHtmlImgHideCondOnePixel, m_bOnePixel);
  for (int c = 0; c < kImgHideCondSetCount; ++c) {
    changed |= Store(s.m_bHtmlImgHideCond[c], m_bCond[c]);
    changed |= Store(s.m_bHtmlImgHideCondHex[c], m_bHex[c]);
    changed |= Store(s.m_bHtmlImgHideCondAlpha[c], m_bAlpha[c]);
    changed |= Store(s.m_bHtmlImgHideCondNumeric[c], m_bNumeric[c]);
    changed |= Store(s.m_bHtmlImgHideCondChar[c], m_bChar[c]);
    CString chars = m_strChars[c];
    chars.Trim();
    changed |= StoreText(s.m_strHtmlImgHideCondChars[c], chars);
    // Clamped as in Load, so a stored run of 0, shown as 1, is written back as 1 and counts as a
    // change even when nothing was edited.
    changed |= Store(s.m_nHtmlImgHideCondFnameLen[c], ClampedNumber(m_strRun[c], kImageRunMin, kImageRunMax));
  }
  return changed ? kNeedSaveIni : 0;
}

// --- Stealth ----------------------------------------------------------------------

void CMailHtmlPageStealthModel::Load(CMailHtmlPageSlice& slice) {
  const CHtmlMailSettings& s = slice.settings;
  m_bFake = s.m_bHtmlDetectFake;
  // Despite its name the setting holds a choice of 0 to 2. Another value becomes 0, since the
  // choice indexes the three example texts, and Save then writes that 0 back.
  m_nFakePart = s.m_bHtmlDetectFakePart;
  if (m_nFakePart < 0 || m_nFakePart > 2) m_nFakePart = 0;
  m_bTrickChar = s.m_bHtmlDetectFakeByTrickChar;
  m_bRedirect = s.m_bHtmlDetectFakeByUrlRedirect;
  m_bHide = s.m_bHtmlDetectHide;
  m_bPreviewText = s.m_bHtmlIgnoreHidePreviewText;
  m_bSignedCard = s.m_bHtmlIgnoreHideSignedCard;
  m_bInvisibleChar = s.m_bHtmlDetectHideInvisibleChar;
  m_strFontSize = Number(ClampedNumber(Number(s.m_nHtmlDetectHideTooSmallFontSize), kStealthFontMin, kStealthFontMax));
  m_bLoaded = true;
}

CString CMailHtmlPageStealthModel::ExampleText() const {
  const int part = m_nFakePart >= 0 && m_nFakePart <= 2 ? m_nFakePart : 0;
  return MailHtmlPropTexts().fakePartExamples[part];
}

CPageEnables CMailHtmlPageStealthModel::Enables() const {
  CPageEnables out;
  const bool fake = m_bFake != FALSE;
  for (int id : {kIdcStealthFakePart, kIdcStealthFakePartLabel, kIdcStealthExample, kIdcStealthExampleLabel,
                 kIdcStealthTrickChar, kIdcStealthRedirect})
    Enable(out, id, fake);
  // Link-only mode greys the hidden-content controls whatever m_bHide says, apart from the
  // invisible-character box, which stays enabled in both modes. Load and Save still carry the
  // greyed values through, so a save from that mode keeps them.
  const bool hide = m_bHide != FALSE && !m_bLinkOnly;
  for (int id : {kIdcStealthPreviewText, kIdcStealthSignedCard, kIdcStealthFontSize, kIdcStealthFontSizeLabels[0],
                 kIdcStealthFontSizeLabels[1]})
    Enable(out, id, hide);
  Enable(out, kIdcStealthHide, !m_bLinkOnly);
  Enable(out, kIdcStealthHideAddrList, !m_bLinkOnly);
  Enable(out, kIdcStealthInvisibleChar, true);
  return out;
}

PageChanges CMailHtmlPageStealthModel::Save(CMailHtmlPageSlice& slice) {
  CHtmlMailSettings& s = slice.settings;
  bool changed = Store(s.m_bHtmlDetectHide, m_bHide);
  changed |= Store(s.m_bHtmlDetectFakePart, static_cast<BOOL>(m_nFakePart));
  changed |= Store(s.m_bHtmlIgnoreHidePreviewText, m_bPreviewText);
  changed |= Store(s.m_bHtmlIgnoreHideSignedCard, m_bSignedCard);
  changed |= Store(s.m_bHtmlDetectHideInvisibleChar, m_bInvisibleChar);
  // Collected apart because these three switches also decide resetHtmlWarning. Changing just the
  // compared part asks for an ini save but leaves resetHtmlWarning false.
  bool fakeChanged = Store(s.m_bHtmlDetectFake, m_bFake);
  fakeChanged |= Store(s.m_bHtmlDetectFakeByTrickChar, m_bTrickChar);
  fakeChanged |= Store(s.m_bHtmlDetectFakeByUrlRedirect, m_bRedirect);
  changed |= fakeChanged;
  changed |= Store(s.m_nHtmlDetectHideTooSmallFontSize, ClampedNumber(m_strFontSize, kStealthFontMin, kStealthFontMax));
  // Overwritten by each Save, so LastEffects describes the latest one. preparePatterns is set even
  // when nothing changed.
  m_effects.resetHtmlWarning = fakeChanged;
  m_effects.preparePatterns = true;
  return changed ? kNeedSaveIni : 0;
}

// --- Protection --------------------------------------------------------------------

namespace {

// Member pointers let Load and Save handle the detect and block pairs in one loop. The row index
// also picks the control ids, captions and block tips, so a moved or added row has to be placed
// alike in those arrays.
struct ProtectionRow {
  BOOL CHtmlMailSettings::*detect;
  BOOL CHtmlMailSettings::*block;
};
constexpr ProtectionRow kProtectionRows[kProtectionRowCount] = {
    {&CHtmlMailSettings::m_bHtmlDetectScript, &CHtmlMailSettings::m_bHtmlDisableScript},
    {&CHtmlMailSettings::m_bHtmlDetectExternalCSS, &CHtmlMailSettings::m_bHtmlDisableExternalCSS},
    {&CHtmlMailSettings::m_bHtmlDetectExternalResource, &CHtmlMailSettings::m_bHtmlDisableExternalResource},
    {&CHtmlMailSettings::m_bHtmlDetectExternalFont, &CHtmlMailSettings::m_bHtmlDisableExternalFont},
    {&CHtmlMailSettings::m_bHtmlDetectExternalBackground, &CHtmlMailSettings::m_bHtmlDisableExternalBackground},
};

}  // namespace

void CMailHtmlPageProtectionModel::Load(CMailHtmlPageSlice& slice) {
  for (int r = 0; r < kProtectionRowCount; ++r) {
    m_bDetect[r] = slice.settings.*kProtectionRows[r].detect;
    m_bBlock[r] = slice.settings.*kProtectionRows[r].block;
  }
  m_bLoaded = true;
}

// Blocking can be edited where detection is on. The block value is not cleared when its box greys,
// so it returns with detection.
CPageEnables CMailHtmlPageProtectionModel::Enables() const {
  CPageEnables out;
  for (int r = 0; r < kProtectionRowCount; ++r) Enable(out, kIdcProtectBlock[r], m_bDetect[r] != FALSE);
  return out;
}

PageChanges CMailHtmlPageProtectionModel::Save(CMailHtmlPageSlice& slice) {
  bool changed = false;
  for (int r = 0; r < kProtectionRowCount; ++r) {
    changed |= Store(slice.settings.*kProtectionRows[r].detect, m_bDetect[r]);
    changed |= Store(slice.settings.*kProtectionRows[r].block, m_bBlock[r]);
  }
  return changed ? kNeedSaveIni : 0;
}

// --- the sheet -----------------------------------------------------------------------

std::vector<EMailHtmlPage> MailHtmlSheetPages(int mode) {
  if (mode == kMailHtmlSheetAll)
    return {kMailHtmlPageBrowse, kMailHtmlPageImage, kMailHtmlPageStealth, kMailHtmlPageProtection};
  return {kMailHtmlPageBrowse, kMailHtmlPageStealth};
}

// A sheet that was merely moved gives storePosition and reserveSave without a reload. A changed
// page value gives reserveSave, and the reload too if the mail window is open.
CMailHtmlSheetClose PlanMailHtmlSheetClose(const CMailHtmlSheetCloseInput& in) {
  CMailHtmlSheetClose out;
  out.storePosition = in.moved;
  // The short sheet has Stealth as its second tab where the full one has Image, so its page is not
  // recorded and the full sheet's remembered page survives.
  out.storePage = in.mode == kMailHtmlSheetAll && in.currentPage != in.storedPage;
  out.reserveSave = out.storePosition || out.storePage || in.pageChanged;
  out.reloadMailWindow = in.pageChanged && in.mailWindowOpen;
  return out;
}

// SplitListLines calls this on the list it is still building; an empty list gives false.
bool ListHoldsNoCase(const CStringArray& list, const CString& entry) {
  for (INT_PTR i = 0; i < list.GetSize(); ++i) {
    if (list[i].CompareNoCase(entry) == 0) return true;
  }
  return false;
}
