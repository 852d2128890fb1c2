// The help pages the windows open: one table of every page a window of the
// program names, each with the window it describes. The windows take
// their page's name from here (no page name is written anywhere else), so
// the table is the list of pages the program ships in res/help/, and a
// test checks that each of them is there. Constant; any thread.
#pragma once

#include <span>

// The pages' file names, in the help folder (res/help/).
inline constexpr const wchar_t* kHelpPageIndex = L"index.html";
inline constexpr const wchar_t* kHelpPageConfigAccess = L"index_config_access.html";
inline constexpr const wchar_t* kHelpPageConfigAccessSchedule = L"index_config_access_schedule.html";
inline constexpr const wchar_t* kHelpPageConfigDialup = L"index_config_dialup.html";
inline constexpr const wchar_t* kHelpPageConfigLan = L"index_config_lan.html";
inline constexpr const wchar_t* kHelpPageConfigMail = L"index_config_mail.html";
inline constexpr const wchar_t* kHelpPageConfigNewArrival = L"index_config_newarrival.html";
inline constexpr const wchar_t* kHelpPageNewArrivalBalloon = L"index_config_newarrival_balloon.html";
inline constexpr const wchar_t* kHelpPageNewArrivalMessage = L"index_config_newarrival_msg.html";
inline constexpr const wchar_t* kHelpPageNewArrivalSound = L"index_config_newarrival_sound.html";
inline constexpr const wchar_t* kHelpPageNewArrivalExec = L"index_config_newarrival_exec.html";
inline constexpr const wchar_t* kHelpPageConfigView = L"index_config_view.html";
inline constexpr const wchar_t* kHelpPageConfigOption = L"index_config_option.html";
inline constexpr const wchar_t* kHelpPageConfigData = L"index_config_data.html";
inline constexpr const wchar_t* kHelpPageSpamProp = L"index_spam_prop.html";
inline constexpr const wchar_t* kHelpPageSpamPropPatternEdit = L"index_spam_prop_patternedit.html";
inline constexpr const wchar_t* kHelpPageSpamPropPatternTest = L"index_spam_prop_patterntest.html";
inline constexpr const wchar_t* kHelpPageSpamPropType = L"index_spam_prop_type.html";
inline constexpr const wchar_t* kHelpPageSpamPropDataEdit = L"index_spam_prop_dataedit.html";
inline constexpr const wchar_t* kHelpPageSpamWindow = L"index_spamwindow.html";
inline constexpr const wchar_t* kHelpPageSpamOption = L"index_spam_option.html";
inline constexpr const wchar_t* kHelpPageMailWindow = L"index_mailwindow.html";
inline constexpr const wchar_t* kHelpPageMailHtmlSettings = L"index_mailwindow_html.html";
inline constexpr const wchar_t* kHelpPageMailWindowContextMenu = L"index_mailwindow_contextmenu.html";
inline constexpr const wchar_t* kHelpPageMailContents = L"index_mailwindow_contents.html";

// Said in a box, the page's path after it, when the desktop has no opener
// for a page that is there (no xdg-open, no browser).
inline constexpr const wchar_t* kHelpOpenFailText = L"ヘルプのページを開けません．ブラウザが見つかりません．\r\n\r\n";

// The home page: an internet shortcut (a desktop entry of Type=Link)
// installed beside the program, whose address is the installed help's
// index; the build writes one beside its program.
inline constexpr const wchar_t* kHomePageShortcut = L"quillon-home.desktop";
inline constexpr const wchar_t* kHomePageShortcutMissingText =
    L"ホームページのショートカットが見つかりません．\r\n\r\n";

struct CHelpPage {
  const wchar_t* file;
  // The window or box whose help it is (for the index and the tests).
  const wchar_t* window;
};

// Every page above, the index first.
std::span<const CHelpPage> HelpPages();
