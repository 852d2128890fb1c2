// The switches are whole arguments, in either spelling and any case; the
// user log's path is kept exactly; an argument that merely holds a
// switch's letters changes nothing.
#include <gtest/gtest.h>

#include "app/command_line.h"

namespace {

struct SwitchCase {
  std::vector<CString> args;
  BOOL log, logEx, mailLog, raw, fix, newLog, noRas, noLan, test, mailTmp, newSys, newMail;
  CString logPath;
};

TEST(CommandLine, SwitchesAreWholeArgumentsInEitherSpelling) {
  const SwitchCase cases[] = {
      {{}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L""},
      {{L"/LOG"}, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L""},
      {{L"--log"}, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L""},
      {{L"/logex"}, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L""},
      {{L"/NEWLOG"}, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, L""},
      {{L"/RAW"}, 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, L""},
      {{L"-maillog", L"/Fix"}, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, L""},
      {{L"/NORAS", L"/NOLAN", L"/TEST", L"/MAILTMP"}, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 0, 0, L""},
      {{L"/NEWSYSLOG", L"--newmaillog"}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1, L""},
      // A path that holds "/log" is no switch, nor is a word with a switch inside.
      {{L"/var/log/x.txt"}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L""},
      {{L"/home/u/logs/catalog"}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L""},
      {{L"/LOGGING", L"/FIXED", L"x/RAW"}, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L""},
      // The path keeps its case and blanks.
      {{L"/LOG:/home/Taro/My Logs/Log.txt"}, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L"/home/Taro/My Logs/Log.txt"},
      {{L"--log=/tmp/A b.txt"}, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L"/tmp/A b.txt"},
      {{L"/log:"}, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, L""},
  };
  for (const auto& c : cases) {
    CCommandLineSwitches s = ParseCommandLine(c.args);
    CString joined = s.strCommandLine;
    SCOPED_TRACE(CStringA(joined).GetString());
    EXPECT_EQ(s.bLog, c.log);
    EXPECT_EQ(s.bLogEx, c.logEx);
    EXPECT_EQ(s.bMailLog, c.mailLog);
    EXPECT_EQ(s.bRaw, c.raw);
    EXPECT_EQ(s.bFix, c.fix);
    EXPECT_EQ(s.bNewLog, c.newLog);
    EXPECT_EQ(s.bNoRas, c.noRas);
    EXPECT_EQ(s.bNoLan, c.noLan);
    EXPECT_EQ(s.bTest, c.test);
    EXPECT_EQ(s.bMailTmp, c.mailTmp);
    EXPECT_EQ(s.bNewSysLog, c.newSys);
    EXPECT_EQ(s.bNewMailLog, c.newMail);
    EXPECT_EQ(s.strLogPath, c.logPath);
  }
}

TEST(CommandLine, MainsVectorSkipsTheProgramName) {
  const char* argv[] = {"/usr/bin/LOG", "/MailLog"};
  CCommandLineSwitches s = ParseCommandLine(2, argv);
  EXPECT_FALSE(s.bLog);
  EXPECT_TRUE(s.bMailLog);
  EXPECT_EQ(s.strCommandLine, CString(L"/MailLog"));
}

}  // namespace
