// The rules of the dialog that comes before all images of a mail are shown
// while some of them are always hidden: its texts, the enable state of the
// exclusion address, and the address it adds to the list of senders whose
// images are never always hidden. No toolkit; GUI thread.
#pragma once

#include <string>

// Control ids of the form.
constexpr int kIdcShowImgExclude = 1143;
constexpr int kIdcShowImgAddress = 1431;
constexpr int kIdcShowImgAddressLabel = 1432;

struct CMailHtmlShowImgTexts {
  const wchar_t* title;
  const wchar_t* message;
  const wchar_t* exclude;
  const wchar_t* addressLabel;
  const wchar_t* badAddress;
};
const CMailHtmlShowImgTexts& MailHtmlShowImgTexts();

class CMailHtmlShowImgDlgLogic {
 public:
  explicit CMailHtmlShowImgDlgLogic(std::wstring sender) : m_strAddress(std::move(sender)) {}

  bool IsExcludeChecked() const { return m_bExclude; }
  void SetExclude(bool on) { m_bExclude = on; }
  // The address and its label are usable while the box is checked.
  bool IsAddressEnabled() const { return m_bExclude; }
  const std::wstring& GetAddress() const { return m_strAddress; }
  void SetAddress(std::wstring address) { m_strAddress = std::move(address); }

  // What OK adds: the trimmed address while the box is checked, empty when
  // nothing is to be added.
  std::wstring AddressToAdd() const;
  // OK is refused (with MailHtmlShowImgTexts().badAddress) while the box is
  // checked and the address is empty or holds a control character: an
  // empty entry would exempt every sender.
  bool CanAccept() const;

  // The trimmed text, and whether it may stand in an address list.
  static std::wstring Trim(const std::wstring& text);
  static bool IsListableAddress(const std::wstring& text);

 private:
  std::wstring m_strAddress;
  bool m_bExclude = false;
};
