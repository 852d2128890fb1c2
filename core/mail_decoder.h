// CMailDecoder: the base of every mail parser. It holds the decoding state
// that lives from one line to the next (the Base64 characters carried into
// the next line, the bytes of adjacent encoded words waiting to be joined)
// and the routines that turn 7-bit and raw 8-bit mail text into UTF-16:
// charset conversion, Base64, encoded words (RFC 2047), RFC 2231 values and
// the line decoder that the parsers call for every header and body line.
//
// Nothing here throws or reports errors: bad input degrades (characters
// outside the Base64 alphabet are skipped, an unknown charset reads as ANSI
// text, a malformed encoded word stays text, undecodable bytes become
// U+FFFD). Lines are taken with their length, so bytes after an embedded
// NUL are decoded too.
//
// Each parser object owns its decoder state and belongs to one thread; the
// static members keep no state and may be called from any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/charset.h"
#include "core/transfer_decoding.h"
#include "platform/cstring.h"
#include "platform/object.h"
#include "platform/types.h"

// Mode bits of CMailDecoder::DecodeLine.
constexpr int kDecodeBody = 1;
// Header text: "_" in Q-encoded words becomes a blank (not for ISO-2022-JP)
// and any run of blanks between two encoded words is dropped.
constexpr int kDecodeHeader = 2;
// The result also reports the code page guessed for raw 8-bit text.
constexpr int kDecodeReportFrom = 4;
constexpr int kDecodeReportSubject = 8;

// A line or value handed to the decoder: bytes with their length. A null
// pointer means "no line" (DecodeLine then flushes what is pending).
struct MailBytes {
  MailBytes(std::nullptr_t) : isNull(true) {}
  MailBytes(const char* s) : isNull(s == nullptr), view(s ? std::string_view(s) : std::string_view()) {}
  MailBytes(std::string_view v) : view(v) {}
  MailBytes(const std::string& s) : view(s) {}
  MailBytes(const CStringA& s) : view(s.GetString(), static_cast<size_t>(s.GetLength())) {}

  bool isNull = false;
  std::string_view view;
};

class CMailDecoder : public CObject {
  DECLARE_DYNAMIC(CMailDecoder)

 public:
  CMailDecoder();
  ~CMailDecoder() override;

  // Empties the work areas of the derived parsers and zeroes m_nWork.
  void ClearStrings();
  // Drops the Base64 characters carried from the last line.
  void ResetBase64();

  // Converts bytes by code page (count -1: up to the first NUL) with the
  // dispatch of ConvertBytesToWide; out is replaced. *pEnd, when wanted,
  // receives the offset after the converted bytes; the ISO-2022-JP and
  // EUC-JP decoders then stop in front of a later "=?".
  static void CharsetToWide(CString& out, const char* bytes, int count, UINT codePage, size_t* pEnd = nullptr);
  static void CharsetToWide(CString& out, std::string_view bytes, UINT codePage, size_t* pEnd = nullptr);
  // Our ISO-2022-JP decoder; with pStop it stops in front of a "=?" that is
  // not at the first byte and stores that offset, else the end's.
  static void DecodeIso2022Jp(CString& out, MailBytes bytes, size_t* pStop = nullptr);
  // UTF-8 form of a code point into buffer (at least 4 bytes); the number of
  // bytes written, 0 above U+10FFFF.
  static int Utf8Encode(char* buffer, UINT codePoint);

  // Decodes Base64 text of one line. Only alphabet characters count: up to
  // three of them that do not complete a group of four are carried into the
  // next call, so lines of any length, and lines with stray characters,
  // decode as one stream. An "=" ends the current group. reset drops the
  // carry first. The bytes are returned.
  CStringA DecodeBase64(std::string_view text, bool reset);
  // The same, appending the bytes to out (a buffer the caller reuses).
  void DecodeBase64Append(std::string_view text, bool reset, std::string& out);
  // The same into out, which has room for Base64DecodedBound(text.size())
  // bytes; returns how many it wrote.
  size_t DecodeBase64Into(std::string_view text, bool reset, unsigned char* out);
  // The most bytes a line of n characters decodes to, with the carry.
  static constexpr size_t Base64DecodedBound(size_t n) { return (n + 4) / 4 * 3 + 3; }

  // True when header is set and the code page is not ISO-2022-JP (whose
  // Q-encoded words keep their underscores).
  static bool IsNonJisCharset(bool header, UINT codePage);

  // An encoded word "=?charset?X?text?=" starting at pos: its encoded text,
  // the offset after it (after the blanks that separate it from a following
  // "=?": any run with anyBlanks, else a single blank or tab), its code page
  // (0 for an unknown charset; an RFC 2231 language suffix is ignored) and
  // its encoding. False when no encoded word starts there.
  static bool ParseEncodedWord(std::string_view line, size_t pos, CStringA& text, size_t& end, UINT& codePage,
                               int& encoding, bool anyBlanks);
  // Collects bytes below 0x80 other than ESC from pos; with stopAtWord it
  // stops in front of a "=?" that is not at pos. True when anything was
  // collected; stop receives where it stopped.
  static bool ScanAscii(std::string_view line, size_t pos, CString& collected, size_t& stop, bool stopAtWord);

  // Decodes one line and appends it to out. mode: kDecode* bits.
  // decodeWords: decode encoded words. codePage: the code page of raw 8-bit
  // text, 0 to guess it. Returns the encoding of the first encoded word, or
  // (with kDecodeReportFrom/Subject) the code page guessed for raw text, or
  // 0. A null line converts the bytes of encoded words still pending.
  int DecodeLine(CString& out, MailBytes line, int mode, bool decodeWords, UINT codePage);
  int DecodeBodyLine(CString& out, MailBytes line, bool decodeWords, UINT codePage);
  int DecodeHeaderLine(CString& out, MailBytes line, bool decodeWords, UINT codePage);
  // The encoding of the first encoded word of a header value, or 0.
  int GetHeaderWordEncoding(MailBytes header);
  // Decodes a header value (mode 10 with encoded words) and appends it to
  // out; a result that still begins with "=?" (a value encoded twice) is
  // decoded once more. Returns the last DecodeLine result.
  int DecodeHeaderValue(CString& out, MailBytes value);
  // Decodes a value made of encoded words only; out is replaced. A value
  // that does not begin with an encoded word comes back as ANSI text with
  // 0. When a later piece is not an encoded word, the whole value is
  // decoded by DecodeLine instead and 0 is returned. Else the encoding of
  // the last word.
  int DecodeMimeHeader(CString& out, MailBytes value);
  // Bytes of an RFC 2231 parameter value. name is the parameter name with
  // its asterisks ("filename*", "filename*0*", "filename*1*"); a name
  // without the extended form gives the value unchanged. The first piece's
  // charset sets codePage; continuation pieces are percent-decoded as they
  // stand.
  CStringA DecodeRfc2231Value(std::string_view name, std::string_view value, UINT& codePage);

  // True when the text reads as Japanese: at least as many kana and jōyō
  // kanji as ASCII letters, or a run of three or more of them.
  static bool LooksJapanese(const CString& text);

  int m_nBase64Carry = 0;
  char m_szBase64Carry[4] = {};
  CStringA m_strWork1;
  CStringA m_strWork2;
  int m_nWork = 0;
  int m_nPendingCodePage = 0;
  int m_nPendingEncoding = 0;
  CStringA m_strPending;

 private:
  void FlushPending(std::wstring& out);
  size_t DecodeRaw(std::wstring& out, std::string_view line, size_t pos, UINT codePage, int* pResult,
                   UINT& lineGuess);
};
