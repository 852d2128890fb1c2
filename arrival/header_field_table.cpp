/*
 * Finds the tooltip for a point in a header line, first as a field name and then as a parameter
 * value. GetHeaderFieldTip scans outward from the point; a name goes to
 * FindHeaderFieldDescription, a value to GetCharsetDisplayName. The descriptions come from a
 * constant table through a sorted, upper-cased index, which the first lookup builds if nothing has
 * yet. An empty index is the sign of "not built", so it can be freed and built again at will. The
 * index is shared and has no lock.
 */
#include "arrival/header_field_table.h"

#include <algorithm>
#include <vector>

#include "core/charset.h"

// External linkage comes from the extern declaration in the header; a const at namespace scope
// would otherwise be local to this source.
const wchar_t kOtherHeaderField[] = L"その他のフィールド";

namespace {

// A row added or removed must change kHeaderFieldCount too: too many rows do not compile, while
// too few leave rows at the end with a null name.
struct CHeaderFieldRow {
  const wchar_t* name;
  const wchar_t* description;
};

// In the order they are listed; the index sorts them.
constexpr CHeaderFieldRow kHeaderFields[kHeaderFieldCount] = {
    {L"Date", L"メールの送信日時"},
    {L"From", L"差出人(作成者)のアドレス"},
    {L"Sender", L"差出人(送信者)のアドレス"},
    {L"Reply-To", L"返信先のアドレス"},
    {L"To", L"宛先のアドレス"},
    {L"Cc", L"同報先のアドレス"},
    {L"Bcc", L"隠れた同報先のアドレス"},
    {L"Subject", L"メールの件名"},
    {L"Comments", L"メールへのコメント"},
    {L"Keywords", L"メールのキーワード"},
    {L"Return-Path", L"配送できないときの返送先"},
    {L"Received", L"転送経路情報"},
    {L"Content-Features", L"本文の特徴"},
    {L"Content-Disposition", L"パートの表示方法(添付ファイル名など)"},
    {L"Content-Description", L"パートの説明"},
    {L"Content-ID", L"パートを特定するID"},
    {L"Content-Type", L"本文の形式や文字セット"},
    {L"Content-Transfer-Encoding", L"本文のエンコード方式"},
    {L"MIME-Version", L"MIMEのバージョン"},
    {L"Disposition-Notification-To", L"開封通知の送り先"},
    {L"Original-Recipient", L"元の受信者"},
    {L"Encoding", L"本文のエンコード方式"},
    {L"In-Reply-To", L"返信元のメールのID"},
    {L"References", L"関連するメールのID"},
    {L"Message-ID", L"メールを特定する世界でユニークなID"},
    {L"Encrypted", L"暗号化の方式"},
    {L"Mail-Followup-To", L"フォローアップの送り先"},
    {L"Mail-Reply-To", L"返信先のアドレス"},
    {L"Organization", L"差出人の所属組織"},
    {L"Precedence", L"配送の優先度(メーリングリストなど)"},
    {L"Return-Receipt-To", L"配送通知の送り先"},
    {L"X-UIDL", L"POPサーバ上での識別ID"},
    {L"X-Priority", L"重要度"},
    {L"X-Msmail-Priority", L"重要度(マイクロソフト)"},
    {L"Auto-forwarded", L"自動転送されたか"},
    {L"Autoforwarded", L"自動転送されたか"},
    {L"Content-Conversion", L"本文の変換の可否"},
    {L"Content-Base", L"本文中の相対URLの基準"},
    {L"Content-Length", L"本文の長さ"},
    {L"Errors-To", L"エラーの通知先"},
    {L"Expires", L"メールの有効期限"},
    {L"Fax", L"差出人のFAX番号"},
    {L"Phone", L"差出人の電話番号"},
    {L"Fcc", L"控えの保存先"},
    {L"Content-Language", L"本文の言語"},
    {L"Mail-System-Version", L"メールソフト名"},
    {L"Mailer", L"メールソフト名"},
    {L"Originating-Client", L"メールソフト名"},
    {L"X-Mailer", L"メールソフト名"},
    {L"X-Newsreader", L"メールソフト名"},
    {L"See-Also", L"関連する記事"},
    {L"Status", L"メールの状態(既読など)"},
    {L"Authentication-Results", L"送信ドメイン認証(Sender ID/SPF)の結果"},
    {L"Delivered-To", L"配送先のアドレス"},
    {L"Apparently-To", L"実際の宛先のアドレス"},
    {L"DKIM-Signature", L"電子署名"},
    {L"DomainKey-Signature", L"電子署名"},
    {L"DomainKey-Status", L"電子署名の検証結果"},
    {L"Importance", L"重要度"},
    {L"List-ID", L"メーリングリストのID"},
    {L"List-Unsubscribe", L"メーリングリストの退会方法"},
    {L"Received-SPF", L"送信ドメイン正当性の認証結果"},
    {L"UserAgent", L"メールソフト名"},
    {L"User-Agent", L"メールソフト名"},
    {L"X-YahooFilteredBulk", L"迷惑メール判定の結果(Yahoo!)"},
    {L"X-AntiAbuse", L"不正利用追跡のための情報"},
    {L"X-Antivirus", L"ウイルス検査のソフト名"},
    {L"X-Antivirus-Status", L"ウイルス検査の結果"},
    {L"X-Apparently-To", L"実際の宛先のアドレス"},
    {L"X-Originating-IP", L"送信元のIPアドレス"},
    {L"X-Message-Info", L"メールの管理情報"},
    {L"X-OCN-SPAM-CHECK", L"迷惑メール判定の結果(OCN)"},
    {L"X-Nifty-SrcIP", L"送信元のIPアドレス(ニフティ)"},
    {L"X-Biglobe-spamcheck", L"迷惑メール判定の結果(BIGLOBE)"},
    {L"X-spam-level", L"迷惑メールの度合い"},
    {L"X-DTI-Sort-Mark", L"迷惑メールの振り分けマーク(DTI)"},
    {L"X-SPAM-MARK", L"迷惑メールマーク"},
};

// The description points at the literal of the constant table, so a pointer handed out by a lookup
// stays valid after the index is freed.
struct CIndexRow {
  CString name;  // upper case
  const wchar_t* description;
};

std::vector<CIndexRow>& Index() {
  static std::vector<CIndexRow> index;
  return index;
}

// Only a to z change, whatever the locale: "d" is 100 and becomes 68, "D". The build and the
// lookup must fold alike, or the binary search misses.
wchar_t AsciiUpper(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c; }

bool IsNameChar(wchar_t c) {
  return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') || c == L'-';
}

// Where a parameter value ends.
bool EndsValue(wchar_t c) {
  // The last two codes are the no-break space and the ideographic space.
  return c == L'\t' || c == L' ' || c == L'"' || c == L';' || c == L'?' || c == 0x00A0 || c == 0x3000;
}

}  // namespace

void BuildHeaderFieldTable() {
  std::vector<CIndexRow>& index = Index();
  // Makes repeated calls free, which lets each lookup call this first.
  if (!index.empty()) return;
  index.reserve(kHeaderFieldCount);
  for (const CHeaderFieldRow& row : kHeaderFields) {
    CString name = row.name;
    for (int i = 0; i < name.GetLength(); ++i) name.SetAt(i, AsciiUpper(name[i]));
    index.push_back({name, row.description});
  }
  // Ordinal order of the code units, the order the search compares in.
  std::sort(index.begin(), index.end(),
            [](const CIndexRow& a, const CIndexRow& b) { return a.name.view() < b.name.view(); });
}

void FreeHeaderFieldTable() {
  // Swapping with an empty temporary gives the memory back; clear() would keep the capacity.
  std::vector<CIndexRow>().swap(Index());
}

bool IsHeaderFieldTableBuilt() { return !Index().empty(); }

const wchar_t* FindHeaderFieldDescription(std::wstring_view name) {
  BuildHeaderFieldTable();
  std::wstring upper(name);
  for (wchar_t& c : upper) c = AsciiUpper(c);
  const std::vector<CIndexRow>& index = Index();
  auto it = std::lower_bound(index.begin(), index.end(), upper,
                             [](const CIndexRow& row, const std::wstring& key) { return row.name.view() < key; });
  // lower_bound gives the first row not below the key, which for an unknown name is just its
  // neighbour: "X-FOO" lands on "X-MAILER". Hence the test for equality.
  if (it == index.end() || it->name.view() != upper) return nullptr;
  return it->description;
}

// The column is a position between characters, from 0 up to and including the length. A tip with
// show false is the answer wherever nothing is recognised. In "Subject: Hi" at column 3, "Sub"
// passes the first scan, the second stops at the colon at 7, and the title is "Subject".
CHeaderFieldTip GetHeaderFieldTip(std::wstring_view line, int column) {
  CHeaderFieldTip tip;
  const int length = static_cast<int>(line.size());
  if (column < 0 || column > length) return tip;
  // A field name: every character before the point is part of one, and
  // the scan from the point reaches its colon.
  bool nameSoFar = true;
  for (int i = 0; i < column; ++i) {
    const wchar_t c = line[i];
    // A colon passes as well, so the point may lie beyond the first one; the name is still cut at
    // the first colon below.
    if (!IsNameChar(c) && c != L':') {
      nameSoFar = false;
      break;
    }
  }
  if (nameSoFar) {
    int i = column;
    while (i < length && IsNameChar(line[i])) ++i;
    if (i < length && line[i] == L':') {
      // The first colon of the line, not the one the scan reached: in "A:b:c" at column 3 the scan
      // stops at 3, but the name is "A".
      const size_t colon = line.find(L':');
      if (colon == 0) return tip;
      const std::wstring_view name = line.substr(0, colon);
      tip.show = true;
      tip.title = CString(std::wstring(name).c_str());
      const wchar_t* description = FindHeaderFieldDescription(name);
      tip.text = description ? description : kOtherHeaderField;
      return tip;
    }
    // The scan met the end without a colon. Everything left of the point was a name character or a
    // colon, so there is no "=" to find either.
    if (i >= length) return tip;
  }
  // A parameter's value: the nearest "=" to the left, the scan from the
  // point over name characters to the value's end.
  if (column == 0) return tip;
  // Only the text before the point is searched. For charset="UTF-8" with the point before "F", "="
  // is at 7, the opening quote at 8 and the point at 11; the scan ends at the closing quote at 14,
  // so the value is the five characters from 9.
  const size_t equals = line.substr(0, column).rfind(L'=');
  if (equals == std::wstring_view::npos) return tip;
  int end = column;
  while (end < length && IsNameChar(line[end])) ++end;
  // A value that runs into some other character, such as a slash, gets no tip; the end of the line
  // is a proper end.
  if (end < length && !EndsValue(line[end])) return tip;
  int start = static_cast<int>(equals) + 1;
  // One opening mark is skipped: the quote of a quoted value, or the "?" of an encoded word, where
  // "=?UTF-8?B?" gives "UTF-8".
  if (start < length && (line[start] == L'"' || line[start] == L'?')) ++start;
  // The value lies left of the point, and names nothing.
  if (start >= end) return tip;
  // A separator between the value's start and the point means the point is already past that
  // value, as over "foo" in "charset=UTF-8; foo".
  for (int i = start; i < column; ++i)
    if (!IsNameChar(line[i])) return tip;
  tip.show = true;
  tip.title = CString(std::wstring(line.substr(start, end - start)).c_str());
  // The parameter's own name is not looked at, so the value of any parameter is passed on here,
  // not just that of charset.
  tip.text = GetCharsetDisplayName(tip.title);
  return tip;
}
