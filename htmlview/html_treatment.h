// CHtmlTreatment: makes a mail's HTML safe to show. A text phase on the
// source (normalisation, image sources put aside, scripts, frames,
// external style sheets, resources, web fonts and background images found
// or removed, gradients flattened) and a document phase on our own tree
// of the page (the image pass, hidden-content and fake-link analysis,
// marking), after which the page is serialised for the view, which only
// displays it. The per-mail actions (show one image, show all, reveal all)
// run the phases again with their switches set.
//
// One object serves one view for its whole life and every mail it shows;
// it is used on one thread at a time (the GUI thread in the program). The
// settings, the mail source and the log are the caller's and must outlive
// the calls that use them.
#pragma once

#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "htmlview/html_dom.h"
#include "htmlview/html_treatment_settings.h"
#include "htmltext/html_document.h"
#include "platform/types.h"

class CHtmlRegex;

// Reason bits of an element (kept in its flag attribute in decimal).
constexpr DWORD kHidePreviewText = 0x1;
constexpr DWORD kHidePreviewFiller = 0x2;
constexpr DWORD kHideSignedCard = 0x4;
constexpr DWORD kHideDisplayNone = 0x8;
constexpr DWORD kHideVisibility = 0x10;
constexpr DWORD kHideOverflow = 0x20;
constexpr DWORD kHideFontZero = 0x40;
constexpr DWORD kHideFontSmall = 0x80;
constexpr DWORD kHideColorNear = 0x100;
constexpr DWORD kHideColorSame = 0x200;
constexpr DWORD kHideWidth = 0x400;
constexpr DWORD kHideHeight = 0x800;
constexpr DWORD kHideTop = 0x1000;
constexpr DWORD kHideLeft = 0x2000;
constexpr DWORD kHideTransparent = 0x4000;
constexpr DWORD kHideOpacity = 0x8000;
constexpr DWORD kHideMaxWidth = 0x10000;
constexpr DWORD kHideMaxHeight = 0x20000;
constexpr DWORD kHideInvisibleChar = 0x40000;
constexpr DWORD kHiddenMask = 0x7FFFF;
constexpr DWORD kFakeLinkText = 0x80000;
constexpr DWORD kFakeEnclosed = 0x100000;
constexpr DWORD kFakeSlash = 0x200000;
constexpr DWORD kFakeMath = 0x400000;
constexpr DWORD kFakeRedirect = 0x800000;
constexpr DWORD kFakeMask = 0xF80000;

// Image reason bits (the srcflag attribute).
constexpr int kImgHeldBack = 1;
constexpr int kImgQuery = 2;
constexpr int kImgFileName = 4;
constexpr int kImgOnePixel = 8;

// Names the treatment writes into the page. A mail's own attributes and
// class of these names are removed before the treatment runs.
constexpr const char* kFlagAttribute = "quillonattribute";  // written as QuillonAttribute
constexpr const wchar_t* kInvisibleCharClass = L"_INVISIBLE_CHAR_";
constexpr const wchar_t* kImgPlaceholder = L"http://+/";
constexpr const wchar_t* kImgHeldBackPlaceholder = L"http://*/";

// The identifier of the signed-card schema type.
constexpr const wchar_t* kSignedCardItemType = L"http://schema.org/SignedAdaptiveCard";

// Bodies larger than this are treated as text only (no document phase),
// with a log line: the view's own network block still applies.
constexpr size_t kMaxTreatedDocumentChars = 16u << 20;

class CHtmlTreatment {
 public:
  explicit CHtmlTreatment(const CHtmlTreatmentSettings& settings, IHtmlTreatmentLog* log = nullptr);
  virtual ~CHtmlTreatment();
  CHtmlTreatment(const CHtmlTreatment&) = delete;
  CHtmlTreatment& operator=(const CHtmlTreatment&) = delete;

  // Builds the too-small font pattern again from the settings.
  void PreparePatterns();

  // --- text phase -----------------------------------------------------------
  void NormalizeHtml(const std::wstring& source, std::wstring& out, bool maybePlainText);
  // mode 0 detects, 1 removes; 1 when references were found or removed.
  int BlockScripts(const std::wstring& source, std::wstring& out, int mode);
  int BlockImports(const std::wstring& source, std::wstring& out, int mode);
  int BlockLinks(const std::wstring& source, std::wstring& out, int mode);
  int BlockFontFaces(const std::wstring& source, std::wstring& out, int mode);
  int BlockBackgroundImages(const std::wstring& source, std::wstring& out, int mode);
  bool FixLinearGradients(const std::wstring& source, std::wstring& out);
  // Removes the attributes and the class that the treatment itself writes
  // from every start tag of a mail's HTML; true when any was there.
  static bool RemoveReservedMarks(std::wstring& html);
  // Writes "<" and ">" inside attribute values as character references
  // (the same values), so that no text step takes markup written in a
  // value for a tag; true when any was there.
  static bool SealAttributeValues(std::wstring& html);
  // Deletes the characters that steer how text is read (soft hyphen,
  // zero-width and direction marks, variation selectors, the byte-order
  // mark: IsTagFormatChar) from every tag, so that a tag name or attribute split by one
  // reads as what it is before anything looks for it; true when any was
  // there. Text between tags keeps them.
  static bool StripFormatCharsFromTags(std::wstring& html);
  // Where the comment that opens at pos ("<!--") ends as the page's parser
  // ends it: after its first "-->" or "--!>", or after the ">" of an
  // abruptly closed "<!-->" or "<!--->"; the text's size when it never
  // ends.
  static size_t CommentEnd(std::wstring_view html, size_t pos);

  // 0xRRGGBB of one CSS colour piece, -1 when it is none.
  static int ParseCssColorToken(std::wstring_view piece);
  // "#rgb" or "#rrggbb" (the "#" optional); false when no colour.
  static bool ParseHexColor(std::wstring_view text, int& color);

  // A sender matches an entry that is its whole address or its domain (an
  // entry with or without a leading "@", matching the domain or one of
  // its parent domains at a dot). Case-insensitive; empty entries match
  // nothing.
  static bool IsSenderExcluded(std::wstring_view sender, const std::vector<std::wstring>& list);
  // A URL matches an entry naming its host (or a parent domain at a dot);
  // an entry written as a URL ("http://host/...") matches when the URL
  // begins with it.
  static bool IsUrlListed(std::wstring_view url, const std::vector<std::wstring>& list);

  // For the HTML information dialog: each appends what it finds.
  int CollectBackgroundImageUrls(const std::wstring& html, std::vector<std::wstring>& list);
  int CollectImportUrls(const std::wstring& html, std::vector<std::wstring>& list);
  int CollectFontFaceUrls(const std::wstring& html, std::vector<std::wstring>& list);
  int CollectLinkUrls(const std::wstring& html, std::vector<std::wstring>& list);
  int CollectScriptUrls(const std::wstring& html, std::vector<std::wstring>& list);
  int CollectEmbeddedScripts(const std::wstring& html, std::vector<std::wstring>& list);

  // --- images (text phase and image pass) -------------------------------------
  void RemoveImgFromString(const std::wstring& source, std::wstring& out, bool evaluateConditions);
  void ReplaceCidImgFromString(const std::wstring& source, std::wstring& out);
  // mode 0 while the mail's images are hidden, 1 otherwise.
  void ProcessTinyImages(int mode);
  // The page's other image references (source sets, posters, media and
  // SVG sources, image inputs, background attributes, images in style
  // sheets and inline styles), held back before the image pass with the
  // same mode: in mode 0 every one that would load, in mode 1 those the
  // hiding conditions hold back. An image's source set waits in srcsetbak.
  void HoldBackImageReferences(int mode);
  // Where markup holds CSS: each style attribute's value and each style
  // element's content, as offsets, in document order. Text outside tags,
  // other attributes and comments hold none.
  static std::vector<std::pair<size_t, size_t>> FindStyleRanges(std::wstring_view html);
  // The CSS blockers' search: each pattern is looked for within one style
  // attribute's value or one style element's content at a time, so that
  // text a reader sees (CSS written in prose), other attributes and
  // comments are never touched, and no deletion reaches across quotes or
  // tags. Delete: true when any match was deleted (again until settled).
  static bool ContainsWithinStyles(std::wstring_view html, std::initializer_list<const CHtmlRegex*> patterns);
  static bool DeleteWithinStyles(std::wstring& html, std::initializer_list<const CHtmlRegex*> patterns);
  void GetImageSource(const CHtmlNode& image, std::wstring& url, bool& blocked, int* reasons) const;
  static void GetImageHideReasonText(int reasons, std::wstring& text);
  void ShowHiddenImage(CHtmlNode& image);
  int GetDocumentImageCount() const;

  // --- the document -------------------------------------------------------------
  // Builds the tree of the treated text; false (with a log line) when the
  // page cannot be built within the parser's limits.
  bool LoadDocument(const std::wstring& html);
  CHtmlDocument* GetDocument() { return m_pDocument; }
  // The page for the view.
  std::wstring SerializeDocument() const;

  // The whole treatment of one mail in the view's order, with the current
  // switches; returns the page to display.
  std::wstring TreatMail(const std::wstring& html, bool maybePlainText);

  // --- hidden content and fake links ------------------------------------------------
  void AnalyzeDocument(bool makeVisible);
  DWORD GetFlags(const CHtmlNode& element, bool inherit) const;
  void SetFlags(CHtmlNode& element, DWORD bits);
  void AddFlags(CHtmlNode& element, DWORD bits);
  void ClearFlagsUpward(CHtmlNode& element, DWORD bits);
  bool IsExemptHidden(DWORD bits) const;
  // kind becomes L"#H" or L"#F" when bits are set.
  void GetHiddenReasonText(const CHtmlNode* element, DWORD bits, std::wstring& text, std::wstring& kind) const;

  // --- links -----------------------------------------------------------------------
  void GetLink(CHtmlNode& element, std::wstring& link, int* sourceIndex = nullptr);
  static void FindSplitUrlAnchors(const CHtmlNode& parent, std::vector<int>& marks);
  DWORD CheckFakeLink(CHtmlNode& anchor, int splitMark);
  DWORD CompareLinkText(std::wstring_view text, std::wstring_view address, int splitMark, DWORD& bits) const;
  static DWORD GetUrlWarningFlags(std::wstring_view text, DWORD* bits = nullptr);
  static bool DecodeDisguisedUrl(std::wstring_view address, std::wstring& decoded);
  static void ExtractUrlFromText(std::wstring_view text, std::wstring& address);
  static void ResolveRelativeLinks(CHtmlNode& element, std::wstring_view base);

  // --- per-mail state (the view's) ---------------------------------------------------
  IHtmlMailSource* m_pMailInfo = nullptr;
  bool m_bHideImages = true;
  bool m_bShowImages = false;
  bool m_bRevealAll = false;
  bool m_bEnableKind[5] = {false, false, false, false, false};
  int m_nBlockResult[10] = {};

  int m_nHiddenExempt = 0;
  int m_nHiddenMarked = 0;
  int m_nFakeLinks = 0;
  int m_nHiddenImages = 0;
  int m_nBlockedImages = 0;
  int m_nImages = 0;
  bool m_bPreviewText = false;
  int m_nHiddenTotal = 0;
  bool m_bMadeVisible = false;
  bool m_bTargetCleared = false;
  int m_nPreviewState = 0;
  bool m_bDetectHide = false;
  bool m_bDetectFake = false;
  int m_nDocImages = 0;
  std::wstring m_strSmallFontPattern;

  // Resets the counters before a display.
  void ResetCounters();

 protected:
  // Where a displaying caller joins the document phase: once the tree is
  // built and its active content removed (before the image pass and the
  // analysis), and after the analysis, before the page is written.
  virtual void OnDocumentBuilt(CHtmlDocument& document) { (void)document; }
  virtual void OnDocumentAnalyzed(CHtmlDocument& document) { (void)document; }

 private:
  struct Probe;
  void Trace(const std::string& line) const;
  void Failure(const std::string& line) const;
  void LogLimitHits(unsigned long before, const char* where) const;
  int RunStyleBlocker(std::initializer_list<const CHtmlRegex*> patterns, const std::wstring& source,
                      std::wstring& out, int mode, const char* where) const;
  std::wstring SenderAddress();
  bool InlineContentId(std::wstring& url);
  int EvaluateHidingConditions(const std::wstring& url) const;
  bool HasSuspiciousRun(std::wstring_view text, int set) const;
  void AnalyzeChildren(CHtmlNode& parent, int textColor, int backColor, bool signedCard, DWORD inherited);
  DWORD DetectHiddenContent(CHtmlNode& element, const CInlineStyle& style, int textColor, int backColor, Probe& probe,
                            DWORD& visible);
  int MarkElements(CHtmlNode& element, bool suppressHidden, bool exempt);
  void MakeHiddenVisible(CHtmlNode& element);
  void DeleteDisplayNoneRules();
  // Removes from the tree what would load or run: per kind of reference
  // (scripts and frames, external style sheets, external resources, web
  // fonts, background images) when remove[kind] is set; the mail's base,
  // refresh and policy metas and ping attributes always. Returns a bit per
  // kind found, removed or not.
  int RemoveActiveContent(const bool remove[5]);

  const CHtmlTreatmentSettings& m_settings;
  IHtmlTreatmentLog* m_pLog;
  std::shared_ptr<const CHtmlRegex> m_smallFont;
  std::unique_ptr<CHtmlDocument> m_document;
  CHtmlDocument* m_pDocument = nullptr;
  std::wstring m_strDocType;
  size_t m_nLoadedChars = 0;
  int m_nImgSenderListed = -1;  // image pass: -1 not yet tested
};
