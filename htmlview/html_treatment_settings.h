// What the HTML treatment reads of the program's settings and of the mail
// it shows: a plain settings struct filled by the caller (the defaults are
// those of the settings schema) and two small interfaces, so that this
// folder needs nothing of the application object.
#pragma once

#include <string>
#include <vector>

struct CHtmlTreatmentSettings {
  // Section Display.
  std::wstring fontNameMailContents = L"メイリオ";
  int fontSizeMailContents = 90;  // tenths of a point
  // The screen's logical DPI, for the too-small font size in pixels.
  int dpi = 96;

  // Reference blockers (section HtmlMail).
  bool detectScript = true, disableScript = true;
  bool detectExternalCss = true, disableExternalCss = true;
  bool detectExternalResource = true, disableExternalResource = true;
  bool detectExternalFont = true, disableExternalFont = true;
  bool detectExternalBackground = true, disableExternalBackground = true;

  // Images.
  bool imgHideOnOpen = true;
  bool imgHideCondOnePixel = true;
  bool imgHideCond1 = true, imgHideCond2 = true;
  bool imgHideCondHex1 = true, imgHideCondHex2 = false;
  bool imgHideCondAlpha1 = false, imgHideCondAlpha2 = true;
  bool imgHideCondNumeric1 = false, imgHideCondNumeric2 = true;
  bool imgHideCondChar1 = true, imgHideCondChar2 = true;
  std::wstring imgHideCondChars1 = L"-_.%@$", imgHideCondChars2 = L"-_.%@$";
  int imgHideCondFnameLen1 = 16, imgHideCondFnameLen2 = 10;

  // Hidden content and fake links.
  bool detectHide = true;
  bool detectFake = true;
  int detectFakePart = 0;  // 0 domain, 1 host and domain, 2 the whole address
  bool detectFakeByTrickChar = true;
  bool detectFakeByUrlRedirect = true;
  bool detectHideInvisibleChar = true;
  bool ignoreHidePreviewText = true;
  bool ignoreHideSignedCard = true;
  int detectHideTooSmallFontSize = 4;  // points
  bool makeVisible = false;

  // Exclusion lists, one entry per line of their files.
  std::vector<std::wstring> imgHideUrlExc;     // ImgHideUrlExc.txt
  std::vector<std::wstring> imgHideAddrExc;    // ImgHideAddrExc.txt
  std::vector<std::wstring> detectFakeUrlExc;  // DetectFakeUrlExc.txt
  std::vector<std::wstring> detectFakeAddrExc; // DetectFakeAddrExc.txt
  std::vector<std::wstring> detectHideAddrExc; // DetectHideAddrExc.txt
  std::vector<std::wstring> protectAddrExc;    // ProtectAddrExc.txt
};

// The mail being shown, as far as the treatment reads it.
class IHtmlMailSource {
 public:
  virtual ~IHtmlMailSource() = default;
  // The sender's address (the address part of From).
  virtual std::wstring GetSenderAddress() = 0;
  // The part whose content id is id (bare, without "cid:" or brackets):
  // its type, subtype and body as Base64 text. False when there is none.
  virtual bool FindContentIdPart(const std::wstring& id, std::wstring& type, std::wstring& subType,
                                 std::string& base64) = 0;
};

// Where the treatment's trace and failure lines go (the system log, and
// failures also the user log, each while its switch is on).
class IHtmlTreatmentLog {
 public:
  virtual ~IHtmlTreatmentLog() = default;
  virtual void Trace(const std::string& line) = 0;
  virtual void Failure(const std::string& line) = 0;
};
