// The whole program started as scripts/run starts it, in a home of its
// own on a display, for the tests of tests/program/: its system log read
// back, requests sent over its single-instance socket, and its test hooks
// (QUILLON_TEST_HOOKS=1, program/quillon_wx_app.cpp RunTestHook) driven
// and waited for. Header only: the including test program defines
// QUILLON_PROGRAM (the binary) and QUILLON_SCREENSHOT_DIR.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "core/password_cipher.h"
#include "platform/cstring.h"
#include "program/single_instance.h"
#include "tests/support/temp_dir.h"

extern char** environ;

namespace program_spawn {

inline std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Wide text as a UTF-16LE file holds it, for a search.
inline std::string Utf16Le(const std::wstring& text) {
  std::string out;
  for (wchar_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>((c >> 8) & 0xFF);
  }
  return out;
}

inline void WriteUtf16(const std::string& path, const std::wstring& text) {
  std::ofstream(path, std::ios::binary) << "\xFF\xFE" << Utf16Le(text);
}

// The text as the settings file holds it (UTF-16LE), for a search.
inline std::string Utf16Le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) {
    out += c;
    out += '\0';
  }
  return out;
}

// Whether a file's bytes hold the text, in UTF-8 or in UTF-16LE.
inline bool Holds(const std::string& bytes, const std::string& ascii) {
  return bytes.find(ascii) != std::string::npos || bytes.find(Utf16Le(ascii)) != std::string::npos;
}

// trayer's panel is on the display (it takes a moment after its start).
inline bool WaitForTrayHost() {
  for (int i = 0; i < 100; ++i) {
    if (std::system("xwininfo -root -tree 2>/dev/null | grep -q '(\"panel\" \"trayer\")'") == 0) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return false;
}

// The program started in a home of its own on a display, and what it says
// in its system log.
class ProgramTest : public ::testing::Test {
 protected:
  // display: the X display the program is started on.
  void MakeHome(const std::string& display) {
    m_display = display;
    config = home.file(".config/");
    data = config + "quillon/";
    runtime = home.file("run");
    mkdir(config.c_str(), 0700);
    mkdir(data.c_str(), 0700);
    mkdir(runtime.c_str(), 0700);
    mkdir(QUILLON_SCREENSHOT_DIR, 0755);
  }
  void TearDown() override {
    for (pid_t p : started)
      if (p > 0 && waitpid(p, nullptr, WNOHANG) == 0) {
        kill(p, SIGKILL);
        waitpid(p, nullptr, 0);
      }
  }

  // The settings file of one account "alice" at 127.0.0.1:port in the
  // clear, with the lines of more (a section's lines, CRLF-ended) after it.
  // spamDelete: the account lets spam be removed from the server.
  void WriteProfile(uint16_t port, const std::wstring& more = L"", bool spamDelete = false) {
    const CString cipher = CPasswordCipher().Encrypt(L"secret", GetFallbackCipherKeyText());
    std::wstring ini = L"[MailAccount]\r\n\"alice@example.com\"\t\"127.0.0.1\"\t\"alice\"\t\"";
    ini += cipher.GetString();
    ini += std::wstring(L"\"\t1\t0\t") + (spamDelete ? L"1" : L"0") + L"\t" + std::to_wstring(port) + L"\t0\t\"" +
           kAccountKey + L"\"\t0\r\n";
    ini += more;
    WriteUtf16(data + "Qulon.ini", ini);
  }
  static constexpr const wchar_t* kAccountKey = L"0A1B2C3D-0000-4000-8000-000000000001";

  // extraEnv: more NAME=value entries of the program's environment.
  pid_t Start(const std::vector<std::string>& extraEnv = {}) {
    std::vector<std::string> env = {"HOME=" + home.path(), "XDG_CONFIG_HOME=" + config,
                                    "XDG_RUNTIME_DIR=" + runtime, "QUILLON_TEST_HOOKS=1",
                                    // GTK's own allocations outlive the process's end.
                                    "ASAN_OPTIONS=detect_leaks=0", "TZ=Asia/Tokyo", "LC_ALL=C"};
    env.push_back("DISPLAY=" + m_display);
    // TSAN_OPTIONS: a ThreadSanitizer build's program takes the run's
    // suppressions of the toolkit's own races.
    for (const char* keep : {"XAUTHORITY", "PATH", "TSAN_OPTIONS"})
      if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    char* argv[] = {program.data(), nullptr};
    pid_t pid = 0;
    EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()), 0);
    started.push_back(pid);
    return pid;
  }

  // Waits for the system log to hold text n times.
  bool WaitForLog(const std::string& text, int n = 1, int seconds = 30) {
    for (int i = 0; i < seconds * 10; ++i) {
      if (CountInLog(text) >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // The access asked for (command 606) until the socket takes it and the
  // account's received list counts total mails.
  bool AccessUntilListed(const std::string& account, int total) {
    const std::string listed = "CountNewMail(ifo, " + account + ") - Total=" + std::to_string(total);
    for (int i = 0; i < 10 && CountInLog(listed) == 0; ++i) {
      Send("command 606");
      WaitForLog(listed, 1, 3);
    }
    return WaitForLog(listed);
  }

  // A request line over the program's socket; its answer is not waited for.
  // A program that has only just started may not listen yet: the
  // connection is tried again for a few seconds.
  // False when no program took it.
  bool Send(const std::string& line) {
    EInstanceWait answer = EInstanceWait::NoneRunning;
    for (int i = 0; i < 50 && answer == EInstanceWait::NoneRunning; ++i) {
      if (i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      answer = AskRunningInstance(runtime + "/quillon.sock", line, 1, 10);
    }
    EXPECT_EQ(answer, EInstanceWait::StillRunning) << line;
    return answer == EInstanceWait::StillRunning;
  }

  // Waits until the program's loop has come round to a request sent now:
  // what the X server handed it before (a press given through xdotool) has
  // been taken by then. For a step of input that shows nothing itself.
  bool CaughtUp() {
    const std::string answer = "test hook \"probe caught-up\": ";
    const int before = CountInLog(answer);
    return Send("probe caught-up") && WaitForLog(answer, before + 1, 20);
  }

  // Waits for the hook's window to be gone ("probe <window>" answers so).
  bool WaitGone(const std::string& window) {
    const std::string gone = "test hook \"probe " + window + "\": no such window";
    for (int i = 0; i < 50; ++i) {
      const int before = CountInLog(gone);
      // A program that has gone answers nothing more: no use asking again.
      if (!Send("probe " + window)) return false;
      if (WaitForLog(gone, before + 1, 1)) return true;
    }
    return false;
  }
  // Asks for a screenshot of the whole screen into the PNG file at path
  // and waits until the file is whole (its last chunk written): the
  // program's loop takes no input meanwhile, so what a test gives through
  // the X server next waits for it. False when it is not whole in time.
  bool TakeScreenshot(const std::string& path) {
    std::remove(path.c_str());
    if (!Send("shot " + path)) return false;
    static const std::string kPngEnd("IEND\xAE\x42\x60\x82", 8);
    for (int i = 0; i < 200; ++i) {
      const std::string png = ReadAll(path);
      if (png.size() >= kPngEnd.size() && png.compare(png.size() - kPngEnd.size(), kPngEnd.size(), kPngEnd) == 0)
        return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // The settings file holds text once its reserved save ran.
  bool WaitForIni(const std::string& text) {
    for (int i = 0; i < 100; ++i) {
      if (Holds(ReadAll(data + "Qulon.ini"), text)) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }

  // A key's value as the settings file holds it ("HtmlInfoPosX" gives
  // "-1"); empty when the file has no such key.
  std::string IniValue(const std::string& key) {
    const std::string bytes = ReadAll(data + "Qulon.ini");
    std::string text = "\n";  // UTF-16LE, its ASCII kept
    for (size_t i = bytes.rfind("\xFF\xFE", 0) == 0 ? 2 : 0; i + 1 < bytes.size(); i += 2) {
      const unsigned c = static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8;
      text += c < 0x80 ? static_cast<char>(c) : '?';
    }
    const size_t at = text.find("\n" + key + "\t");
    if (at == std::string::npos) return std::string();
    const size_t from = at + key.size() + 2;
    return text.substr(from, text.find_first_of("\r\n", from) - from);
  }

  // What the "text <window> <control>" hook answers: the control's text.
  std::string HookText(const std::string& line) {
    if (!Hook("text " + line)) return "(no answer)";
    const std::string asked = "test hook \"text " + line + "\": ok, ";
    const std::string log = ReadAll(data + "_Log.txt");
    const size_t at = log.rfind(asked);
    if (at == std::string::npos) return "(no answer)";
    const size_t from = at + asked.size();
    return log.substr(from, log.find_first_of("\r\n", from) - from);
  }
  // Waits until the control shows the text; false with what it showed
  // last in shown.
  bool WaitForText(const std::string& line, const std::string& text, std::string* shown = nullptr) {
    std::string last;
    for (int i = 0; i < 50; ++i) {
      last = HookText(line);
      if (last == text) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (shown) *shown = last;
    return false;
  }

  // A window hook ("click sheet OK", "set modal IDC_X value", ...), sent
  // until it answers "ok" in the log (its window may still be on its
  // way), for seconds at most. False with the last answer in why.
  bool Hook(const std::string& line, int seconds = 20) {
    const std::string asked = "test hook \"" + line + "\": ";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (std::chrono::steady_clock::now() < until) {
      const int answers = CountInLog(asked), oks = CountInLog(asked + "ok");
      // A busy program may not take the connection at once: the loop asks
      // again. A line it took is answered once the program gets to it, and
      // is not sent twice meanwhile: a click on a button that opens and
      // closes a window in turn would close it again.
      const bool taken = AskRunningInstance(runtime + "/quillon.sock", line, 1, 10) != EInstanceWait::NoneRunning;
      for (int i = 0; (taken ? std::chrono::steady_clock::now() < until : i < 50) && CountInLog(asked) == answers; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      if (CountInLog(asked + "ok") > oks) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ADD_FAILURE() << "the hook \"" << line << "\" did not answer ok:\n" << ReadAll(data + "_Log.txt");
    return false;
  }

  static int WaitExit(pid_t pid, int seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
  }

  // The process still runs after seconds (it has not ended meanwhile).
  static bool StillRunsAfter(pid_t pid, double seconds) {
    for (int i = 0; i < seconds * 10; ++i) {
      if (waitpid(pid, nullptr, WNOHANG) != 0) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return waitpid(pid, nullptr, WNOHANG) == 0;
  }

  // How often the system log holds text.
  int CountInLog(const std::string& text) {
    const std::string log = ReadAll(data + "_Log.txt");
    int count = 0;
    for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
    return count;
  }

  TempDir home;
  std::string config, data, runtime;
  // The program file Start starts (a test may start a copy elsewhere).
  std::string program = QUILLON_PROGRAM;
  std::vector<pid_t> started;
  std::string m_display;
};

}  // namespace program_spawn
