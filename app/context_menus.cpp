#include "app/context_menus.h"

namespace {

struct Row {
  UINT id;  // 0 with text: a submenu opens; 0 without: a separator
  const wchar_t* text;
  int depth;  // 1: inside the submenu above
};

struct Popup {
  const wchar_t* title;
  std::vector<Row> rows;
};

const std::vector<Popup>& Popups() {
  static const std::vector<Popup> popups = {
      {L"TrayMenu",
       {{300, L"一時休止", 0},
        {606, L"今すぐアクセス", 0},
        {0, L"アクセス時間リセット", 0},
        {304, L"リセット", 1},
        {0, nullptr, 1},
        {305, L"30秒後にアクセス", 1},
        {306, L"1分後にアクセス", 1},
        {307, L"1分10秒後にアクセス", 1},
        {32922, L"10分後にアクセス", 1},
        {0, nullptr, 0},
        {302, L"メール一覧", 0},
        {301, L"設定", 0},
        {32835, L"迷惑メールリスト", 0},
        {0, nullptr, 0},
        {57670, L"ヘルプ", 0},
        {57664, L"バージョン情報", 0},
        {57665, L"Quillon終了", 0}}},
      {L"MailAccount",
       {{32808, L"メールアカウントの設定", 0},
        {606, L"このサーバーを今すぐアクセス", 0},
        {0, nullptr, 0},
        {32826, L"全てチェックマークする", 0},
        {32828, L"全てチェックマーク解除する", 0},
        {0, nullptr, 0},
        {303, L"メール情報をクリア", 0},
        {32916, L"一括　メール情報をクリア", 0},
        {566, L"検索", 0}}},
      {L"Mail",
       {{32905, L"添付ファイルを開く", 0},
        {32904, L"添付ファイルの保存", 0},
        {0, nullptr, 0},
        {32892, L"マッチする迷惑メールリストを全て抽出", 0},
        {32813, L"迷惑メールリストを編集", 0},
        {32878, L"ホワイトリストを編集", 0},
        {32819, L"迷惑メールリストを編集", 0},
        {32891, L"ホワイトリストを編集", 0},
        {32818, L"迷惑メールリストから除く", 0},
        {32919, L"迷惑メールの追加取消", 0},
        {32875, L"ホワイトリストから除く", 0},
        {0, nullptr, 0},
        {32873, L"迷惑メールに追加(メールアドレスで)", 0},
        {32872, L"迷惑メールに追加(本文中URLで)", 0},
        {32879, L"迷惑メールパターンのもとを作成・編集", 0},
        {32845, L"ホワイトリストに追加", 0},
        {32821, L"一括　迷惑メールに追加", 0},
        {32893, L"一括　ホワイトリストに追加", 0},
        {32822, L"一括　迷惑メールから除く", 0},
        {0, nullptr, 0},
        {32807, L"サーバーから削除", 0},
        {32820, L"サーバーから削除を取り消す", 0},
        {32823, L"一括　サーバーから削除", 0},
        {32824, L"一括　サーバーから削除を取り消す", 0},
        {0, nullptr, 0},
        {32826, L"全てチェックマークする", 0},
        {32828, L"全てチェックマーク解除する", 0},
        {0, nullptr, 0},
        {303, L"メール情報をクリア", 0},
        {32916, L"一括　メール情報をクリア", 0},
        {566, L"検索", 0}}},
      {L"Message", {{302, L"メール一覧", 0}, {32815, L"メールソフト起動", 0}, {32825, L"閉じる", 0}}},
      {L"PatternListMenu",
       {{32834, L"編集", 0},
        {32866, L"新規挿入", 0},
        {32830, L"削除", 0},
        {0, nullptr, 0},
        {32867, L"切り取り", 0},
        {32868, L"コピー", 0},
        {32871, L"貼り付け", 0},
        {0, nullptr, 0},
        {201, L"メール一覧からコピー", 0}}},
      {L"TextEdit",
       {{32873, L"メールアドレスを迷惑メールに追加", 0},
        {32939, L"送信者名を迷惑メールに追加", 0},
        {660, L"タイトルを迷惑メールに追加", 0},
        {32910, L"URLを迷惑メールに追加", 0},
        {32911, L"選択文字列を迷惑メールに追加", 0},
        {32894, L"ブラウザで開く", 0},
        {32898, L"リンクのコピー", 0},
        {0, nullptr, 0},
        {32897, L"HTMLソースの表示", 0},
        {0, nullptr, 0},
        {32849, L"編集", 0},
        {0, nullptr, 0},
        {57643, L"元に戻す", 0},
        {57644, L"やり直す", 0},
        {0, nullptr, 0},
        {57635, L"切り取り", 0},
        {57634, L"コピー", 0},
        {57637, L"貼り付け", 0},
        {0, nullptr, 0},
        {57642, L"すべて選択", 0},
        {32927, L"1行選択", 0},
        {57636, L"検索", 0},
        {0, nullptr, 0},
        {32931, L"リストの操作", 0}}},
      {L"Html",
       {{32910, L"URLを迷惑メールに追加", 0},
        {32911, L"選択文字列を迷惑メールに追加", 0},
        {32894, L"ブラウザで開く", 0},
        {32898, L"リンクのコピー", 0},
        {0, nullptr, 0},
        {32925, L"隠し要素をすべて可視化", 0},
        {32920, L"画像をすべて表示", 0},
        {32900, L"画像の表示", 0},
        {32913, L"画像URLのコピー", 0},
        {32897, L"HTMLソースの表示", 0},
        {0, nullptr, 0},
        {57642, L"すべて選択", 0},
        {57634, L"コピー", 0},
        {57636, L"検索", 0}}},
      {L"Spam", {{32798, L"除去機能ON", 0}, {32799, L"除去機能OFF", 0}, {0, nullptr, 0}, {32877, L"除外URL", 0}}},
      {L"Log", {{572, L"システムログの表示", 0}}},
      {L"ListBox", {{32928, L"選択項目を削除", 0}, {32930, L"削除した項目を戻す", 0}}},
      {L"FindFilter", {{566, L"検索", 0}}},
  };
  return popups;
}

}  // namespace

std::unique_ptr<CIconMenu> LoadContextMenus() {
  auto menu = std::make_unique<CIconMenu>();
  for (const Popup& p : Popups()) {
    CIconPopupMenu& popup = menu->AddPopup(p.title);
    CIconPopupMenu* sub = nullptr;
    for (const Row& r : p.rows) {
      CIconPopupMenu& target = (r.depth == 1 && sub) ? *sub : popup;
      if (r.id == 0 && r.text) {
        sub = &popup.AppendSubMenu(r.text);
      } else if (r.id == 0) {
        target.AppendSeparator();
      } else {
        target.AppendItem(r.id, r.text);
      }
    }
  }
  return menu;
}

const std::vector<CMenuIconRow>& MenuIconTable() {
  static const std::vector<CMenuIconRow> rows = {
      {L"TrayMenu", 606, 118},      {L"TrayMenu", 302, 0},        {L"TrayMenu", 301, 157},
      {L"TrayMenu", 32835, 233},    {L"MailAccount", 303, 209},   {L"MailAccount", 32916, 557},
      {L"MailAccount", 32808, 167}, {L"MailAccount", 606, 118},   {L"MailAccount", 32826, 264},
      {L"MailAccount", 32828, 141}, {L"MailAccount", 566, 477},   {L"Mail", 32905, 521},
      {L"Mail", 32904, 520},        {L"Mail", 32892, 500},        {L"Mail", 32813, 250},
      {L"Mail", 32878, 281},        {L"Mail", 303, 209},          {L"Mail", 32916, 557},
      {L"Mail", 32873, 316},        {L"Mail", 32872, 315},        {L"Mail", 32879, 335},
      {L"Mail", 32845, 276},        {L"Mail", 32818, 272},        {L"Mail", 32919, 272},
      {L"Mail", 32875, 280},        {L"Mail", 32807, 229},        {L"Mail", 32820, 279},
      {L"Mail", 32821, 261},        {L"Mail", 32893, 505},        {L"Mail", 32822, 262},
      {L"Mail", 32823, 263},        {L"Mail", 32824, 372},        {L"Mail", 32826, 264},
      {L"Mail", 32828, 141},        {L"Mail", 566, 477},          {L"PatternListMenu", 32830, 229},
      {L"PatternListMenu", 32834, 201}, {L"PatternListMenu", 32866, 349}, {L"PatternListMenu", 201, 308},
      {L"PatternListMenu", 32867, 311}, {L"PatternListMenu", 32868, 313}, {L"PatternListMenu", 32871, 312},
      {L"TextEdit", 32894, 510},    {L"TextEdit", 32898, 592},    {L"TextEdit", 32849, 201},
      {L"TextEdit", 57643, 234},    {L"TextEdit", 57644, 235},    {L"TextEdit", 57634, 313},
      {L"TextEdit", 57635, 311},    {L"TextEdit", 57637, 312},    {L"TextEdit", 57636, 477},
      {L"TextEdit", 32873, 316},    {L"TextEdit", 32939, 657},    {L"TextEdit", 660, 661},
      {L"TextEdit", 32910, 315},    {L"TextEdit", 32911, 525},    {L"TextEdit", 32931, 619},
      {L"Html", 32894, 510},        {L"Html", 32898, 592},        {L"Html", 32900, 517},
      {L"Html", 32920, 517},        {L"Html", 32925, 532},        {L"Html", 57634, 313},
      {L"Html", 57636, 477},        {L"Html", 32910, 315},        {L"Html", 32911, 525},
      {L"ListBox", 32928, 229},     {L"ListBox", 32930, 279},     {L"FindFilter", 566, 477},
      {L"Log", 572, kIconTextEditor},
  };
  return rows;
}

void SetMenuIcons(CIconMenu& menu, UINT mailStateIcon, bool removeFirstCommandZero) {
  for (const CMenuIconRow& row : MenuIconTable()) {
    CIconPopupMenu* popup = menu.GetSubMenu(row.popup);
    if (popup) popup->SetItemIcon(row.command, row.icon ? row.icon : mailStateIcon);
  }
  if (!removeFirstCommandZero) return;
  for (const auto& popup : menu.Popups())
    if (popup->RemoveFirstCommandZero()) break;
}
