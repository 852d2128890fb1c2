/*
 * Holds the dialog's texts and decides which exclusion address may be added: CanAccept and
 * AddressToAdd share one check, so once OK is accepted with the box checked, the address to add is
 * not empty.
 */
#include "htmlview/mail_html_show_img_dlg.h"

const CMailHtmlShowImgTexts& MailHtmlShowImgTexts() {
  static const CMailHtmlShowImgTexts texts{
      L"画像をすべて表示",
      L"このメールの画像をすべて一時的に表示します．(常に非表示の画像も対象)",
      L"このメールを除外アドレスリストに追加して常に非表示対象から除く",
      L"除外アドレス",
      L"除外アドレスを入力してください．",
  };
  return texts;
}

std::wstring CMailHtmlShowImgDlgLogic::Trim(const std::wstring& text) {
  const wchar_t* blanks = L" \t\r\n\u3000";
  const size_t first = text.find_first_not_of(blanks);
  if (first == std::wstring::npos) return {};
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

bool CMailHtmlShowImgDlgLogic::IsListableAddress(const std::wstring& text) {
  const std::wstring t = Trim(text);
  if (t.empty()) return false;
  for (wchar_t c : t) {
    // Refuses controls, DEL and the Unicode line and paragraph separators inside the text; a line
    // break at either end passes, as Trim has already dropped it.
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c == 0x2028 || c == 0x2029) return false;
  }
  return true;
}

std::wstring CMailHtmlShowImgDlgLogic::AddressToAdd() const {
  if (!m_bExclude || !IsListableAddress(m_strAddress)) return {};
  return Trim(m_strAddress);
}

bool CMailHtmlShowImgDlgLogic::CanAccept() const { return !m_bExclude || IsListableAddress(m_strAddress); }
