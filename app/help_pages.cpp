/*
 * Holds a constant table that pairs each help page's file name with the window it describes, and
 * hands it out as a read-only view.
 */
#include "app/help_pages.h"

namespace {

// The rows take their file names from the header's constants, so renaming a page there changes it
// here too. A new constant still needs its own row.
constexpr CHelpPage kPages[] = {
    {kHelpPageIndex, L"目次 (タスクトレイのヘルプ)"},
    {kHelpPageConfigAccess, L"設定: アクセス"},
    {kHelpPageConfigAccessSchedule, L"設定: アクセス時刻の指定"},
    {kHelpPageConfigDialup, L"設定: ダイヤルアップ"},
    {kHelpPageConfigLan, L"設定: LAN とアドレスの指定"},
    {kHelpPageConfigMail, L"設定: メール、メールアカウント、除外URL"},
    {kHelpPageConfigNewArrival, L"設定: 新着"},
    {kHelpPageNewArrivalBalloon, L"バルーンの設定"},
    {kHelpPageNewArrivalMessage, L"グラフィックスメッセージの設定"},
    {kHelpPageNewArrivalSound, L"サウンドの設定"},
    {kHelpPageNewArrivalExec, L"メールソフトとアプリケーションの設定"},
    {kHelpPageConfigView, L"設定: 表示"},
    {kHelpPageConfigOption, L"設定: オプション"},
    {kHelpPageConfigData, L"設定: データ"},
    {kHelpPageSpamProp, L"迷惑メールエントリのプロパティと保留パターン"},
    {kHelpPageSpamPropPatternEdit, L"パターンの拡大編集"},
    {kHelpPageSpamPropPatternTest, L"パターンマッチのテスト"},
    {kHelpPageSpamPropType, L"エントリのタイプとコマンド"},
    {kHelpPageSpamPropDataEdit, L"データテキスト編集"},
    {kHelpPageSpamWindow, L"迷惑メールリスト"},
    {kHelpPageSpamOption, L"迷惑メールリストのオプション"},
    {kHelpPageMailWindow, L"メール一覧"},
    {kHelpPageMailHtmlSettings, L"HTMLメールの設定"},
    {kHelpPageMailWindowContextMenu, L"迷惑メールエントリの追加"},
    {kHelpPageMailContents, L"メール内容ウィンドウ"},
};

}  // namespace

// The span points into static storage, so callers may keep it.
std::span<const CHelpPage> HelpPages() { return kPages; }
