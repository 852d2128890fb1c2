/*
 * Turns an exception into log text by using its m_cause as an index into a table of Japanese
 * sentences, one table for file and one for archive exceptions. Other exceptions supply their own
 * message.
 */
#include "core/exception_message.h"

namespace {

// The position is the cause number, so entries must not be reordered. Cause 2 with the path
// "a.txt" gives "ファイル [a.txt] が見つかりませんでした。".
const wchar_t* const kFileCauses[] = {
    L"エラーはありませんでした。",
    L"%s へのアクセス中に不明なエラーが発生しました。",
    L"%s が見つかりませんでした。",
    L"%s に正しくないパスが含まれています。",
    L"開いているファイルが多すぎるため、%s を開けませんでした。",
    L"%s へのアクセスは拒否されました。",
    L"正しくないファイル ハンドルが %s に関連付けられていました。",
    L"現在のディレクトリ %s は削除できませんでした。",
    L"%s を作成できませんでした。そのディレクトリはいっぱいです。",
    L"%s のシークに失敗しました。",
    L"%s へのアクセス中にハードウェア I/O エラーが報告されました。",
    L"%s へのアクセス中に共有違反が発生しました。",
    L"%s へのアクセス中にロック違反が発生しました。",
    L"%s へのアクセス中にディスクがいっぱいになりました。",
    L"%s の末尾以降にアクセスしようとしました。",
};

const wchar_t* const kArchiveCauses[] = {
    L"エラーはありませんでした。",
    L"%s へのアクセス中に不明なエラーが発生しました。",
    L"%s の読み取り中に書き込もうとしました。",
    L"%s の末尾以降にアクセスしようとしました。",
    L"%s へ書き込み中に読み取ろうとしました。",
    L"%s の形式が正しくありません。",
    L"%s は予期しないオブジェクトを含んでいます。",
    L"%s は不正なスキーマを含んでいます。",
};

template <size_t N>
CStringA FromTable(const wchar_t* const (&table)[N], int cause, LPCTSTR fileName) {
  if (cause < 0 || static_cast<size_t>(cause) >= N) return CStringA();
  CString filePart;
  filePart.Format(L"ファイル [%s]", (fileName && *fileName) ? fileName : L"(NULL)");
  CString text;
  // The path goes in as an argument and never as part of the format, so a percent sign in it is
  // harmless.
  text.Format(table[cause], filePart);
  return CStringA(text);
}

}  // namespace

CStringA GetExceptionMessage(const CException& e, LPCTSTR fileName) {
  try {
    if (auto* fe = dynamic_cast<const CFileException*>(&e)) return FromTable(kFileCauses, fe->m_cause, fileName);
    if (auto* ae = dynamic_cast<const CArchiveException*>(&e)) return FromTable(kArchiveCauses, ae->m_cause, fileName);
    CString message = e.GetErrorMessage();
    // Cut while still wide text, so the cut cannot split a multi-byte character.
    return CStringA(message.Left(255));
  } catch (...) {
    return CStringA();
  }
}
