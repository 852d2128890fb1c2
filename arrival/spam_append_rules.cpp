/*
 * Decides what the add-to-spam dialog shows for the command that opened it, and answers its small
 * display questions from the values passed in. GetSpamAppendForm finds the command's row in a
 * fixed table, takes the notes from the row's section and the buttons from the command and
 * propDlgOpen. No function keeps state between calls, so they can be called in any order.
 */
#include "arrival/spam_append_rules.h"

namespace {

constexpr const wchar_t* kAddressNoteEdit = L"必要に応じて編集してください (% は任意の文字列と一致)";
constexpr const wchar_t* kUrlNote =
    L"行や文字を削除するなど，必要に応じて編集してください (? 任意の1文字，* 任意の0文字以上，% 英数記号，\\A 英字，\\a "
    L"英数字，\\d 数字と一致)";
constexpr const wchar_t* kStringNote =
    L"必要に応じて編集してください (? 任意の1文字，* 0個以上の任意文字，% 英数と記号，\\e 英字，\\a 英数字，\\d 数字，\\n "
    L"改行，単に?*%文字は\\を付ける)";

}  // namespace

CSpamAppendForm GetSpamAppendForm(int mode, bool propDlgOpen) {
  CSpamAppendForm f;
  struct Row {
    int mode;
    const wchar_t* caption;
    UINT icon;
    const wchar_t* editCaption;  // null: the same
    UINT editIcon;
    CSpamAppendSection section;
  };
  static const Row rows[] = {
      {209, L"迷惑メールエントリの追加 (メールアドレスで)", 316, L"編集中のエントリのメールアドレス変更", 620, CSpamAppendSection::Address},
      {536, L"ホワイトリストに追加 (メールアドレスで)", 276, nullptr, 276, CSpamAppendSection::Address},
      {210, L"迷惑メールエントリの追加 (本文中URLで)", 315, L"編集中のエントリへパターン追加 (URL)", 526, CSpamAppendSection::Urls},
      {557, L"迷惑メールエントリの追加 (文字列で)", 525, L"編集中のエントリへパターン追加 (文字列)", 527, CSpamAppendSection::String},
      {659, L"迷惑メールエントリの追加 (送信者名で)", 657, L"編集中のエントリへパターン追加 (送信者名)", 658, CSpamAppendSection::String},
      {663, L"迷惑メールエントリの追加 (タイトルで)", 661, L"編集中のエントリへパターン追加 (タイトル)", 662, CSpamAppendSection::String},
      {216, L"迷惑メールエントリの追加 (パターンのもとを作成・編集)", 335, nullptr, 335, CSpamAppendSection::Pattern},
  };
  const Row* row = &rows[0];
  // A mode that is not in the table keeps the first row, the form of 209.
  for (const Row& r : rows)
    if (r.mode == mode) row = &r;
  // 536 and 216 have no edit caption, so they keep their usual one even with propDlgOpen set.
  const bool edit = propDlgOpen && row->editCaption;
  f.caption = edit ? row->editCaption : row->caption;
  f.icon = edit ? row->editIcon : row->icon;
  f.section = row->section;
  switch (f.section) {
    case CSpamAppendSection::Address:
      f.note1 = mode == 536 ? L"以下のメールアドレスが保護対象になります。" : L"以下のメールアドレスが削除対象になります。";
      f.note2 = kAddressNoteEdit;
      break;
    case CSpamAppendSection::Urls:
      f.label = L"URLパターン:";
      f.note1 = L"本文にURLパターンのどれかが含まれると削除対象になります。";
      f.note2 = kUrlNote;
      break;
    case CSpamAppendSection::String:
      f.label = L"文字列パターン:";
      f.note1 = L"照合部分に文字列パターンが含まれると削除対象になります。";
      f.note2 = kStringNote;
      break;
    case CSpamAppendSection::Pattern:
      f.note1 = L"メールアドレス、タイトル、本文などをそのままコピーして迷惑メールパターンのもとを作成します。";
      f.note2 = L"追加後にパターンを編集して完成させてください。";
      break;
  }
  // For 216 addEnabled can still become true below, so the two flags must be read together; its
  // default is 3, not the hidden 217.
  f.showAdd = mode != 216;
  if (propDlgOpen) {
    f.addEnabled = false;
    f.defaultButton = 3;
  } else {
    f.addEnabled = true;
    f.defaultButton = mode == 536 ? 217 : 3;
  }
  return f;
}

CString ExcludedCountText(int count) {
  CString text;
  if (count > 0) text.Format(L"除外URLにより%d件が除外済み", count);
  return text;
}

// A ticked box stays at count 0, so that it can still be unticked.
bool ShowExcludedBox(int count, bool checked) { return count > 0 || checked; }

CUrlEditState UrlEditState(const CString& text, const CString& fullText, const CString& cutText) {
  CUrlEditState s;
  // The full text is tested first: when both generated texts are equal, the box stands unticked.
  // Text that matches neither leaves both flags false.
  if (text == fullText) {
    s.generated = true;
    s.cutChecked = false;
  } else if (text == cutText) {
    s.generated = true;
    s.cutChecked = true;
  }
  return s;
}

const wchar_t* DangerousWildcardMessage() {
  return L"そのようなワイルドカードによるメールアドレスのみの設定は危険です！\r\nパターンマッチも使用してください";
}
