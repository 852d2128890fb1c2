// The mail road end to end, one row per process so that each row's peak
// resident size is its own (scripts/bench-mail-road runs them and the peers
// and prints the table):
//
//   bench_mail_road --parse=DIR|FILE [--repeat=N] [--decode-all] [--parse-hash]
//       parses every mail (a folder's *.eml, or one file) as the access
//       thread receives it, the HTML parts turned into text included
//       (with --decode-all: and then decodes the transfer encoding of every
//       other part the parse kept undecoded, as opening each attachment
//       would, the forwarded messages' parts included, so that the work
//       matches a parser that decodes every part;
//       with --parse-hash: once, and prints a hash of the records instead,
//       to show that two builds parse alike);
//   bench_mail_road --fetch=HOST:PORT:USER:PASSWORD [--repeat=N] [--log]
//       a first access of the mailbox with nothing known: login, UIDL,
//       RETR of every message, parse, spam judgement against a list of 100
//       entries that matches none of them, and the record of the received
//       list; each repetition starts from an empty account;
//   bench_mail_road --check=HOST:PORT:USER:PASSWORD [--repeat=N] [--log]
//       the access after that first one, with nothing new on the server
//       (the first access runs untimed before it; each repetition is one
//       more such check);
//   bench_mail_road --fetch=... --save-state=DIR
//       also writes the received list of the last fetch as the program's
//       arrived-mail data file into DIR (untimed), the records without
//       their header and body lines;
//   bench_mail_road --check-process=HOST:PORT:USER:PASSWORD --state=DIR
//       no benchmark: the whole life of one check as a process of its own,
//       as a mail checker started for one check lives: it loads the data
//       file of --save-state, checks once (nothing may be new) and ends;
//       prints {"setup_seconds" (the account and its window made),
//       "load_seconds", "check_seconds", "mails", "peak_MB"}.
//
// The logs are on as the program has them (in a scratch folder), because
// their writes are part of what a fetch costs: the system log, which is
// always on, and with --log also the user log, as /LOG turns it on.
// Reported counters:
// mails and mails/s, MB/s (bytes_per_second), peak_MB; for --fetch also
// cpu_seconds (the process's CPU time in a cycle, the access thread's
// included, beside the wall time); for --parse also
// before_MB (the resident size as the first parse starts), record_MB (what the
// records of one pass keep on the heap), html_text_MB (the text made of
// the HTML parts) and, with --decode-all, decoded_MB
// (the bytes the decoding after the parse made in one pass).
// Other arguments go to Google Benchmark (--benchmark_format=json ...).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "access/a_ssl_socket.h"
#include "access/mail_account_array.h"
#include "app/data_files.h"
#include "bench/fetch_spam_list.h"
#include "bench/mail_road.h"
#include "core/app_services.h"
#include "core/log_file.h"
#include "core/mail_decoder.h"
#include "core/main_wnd_messages.h"
#include "core/transfer_decoding.h"
#include "mailmodel/archive_listing.h"
#include "mailmodel/arrival_map.h"
#include "mailmodel/mail_account.h"
#include "mailmodel/mail_info.h"
#include "mailmodel/mail_info_list.h"
#include "mailmodel/mail_model_host.h"
#include "mailmodel/mail_parser.h"
#include "mailmodel/quiet_mail_model_host.h"
#include "mailmodel/spam_mail.h"
#include "mailmodel/spam_mail_array.h"
#include "platform/codepage.h"
#include "platform/message_loop.h"
#include "platform/window.h"

namespace {

// ------------------------------------------------------------------ parse

// A stored mail turned into the RETR reply that carries it: dots stuffed,
// ".\r\n" last. In place when no line needs a stuffed dot (the usual
// case), so that a large mail is not held twice before the parse.
void MakeReply(std::string& mail) {
  const std::string_view bytes(mail);
  if (bytes.starts_with('.') || bytes.find("\n.") != std::string_view::npos) {
    std::string stuffed;
    stuffed.reserve(bytes.size() + bytes.size() / 64 + 8);
    size_t at = 0;
    while (at < bytes.size()) {
      size_t end = bytes.find('\n', at);
      end = end == std::string_view::npos ? bytes.size() : end + 1;
      if (bytes[at] == '.') stuffed += '.';
      stuffed.append(bytes.substr(at, end - at));
      at = end;
    }
    mail.swap(stuffed);
  }
  if (!mail.empty() && mail.back() != '\n') mail += "\r\n";
  mail += ".\r\n";
}

// What a parsed record keeps on the heap: its lines and the HTML part's text.
size_t RecordHeldBytes(const CMailInfo& mail) {
  return mail.m_strHeaderLines.GetHeldBytes() + mail.m_strBodyLines.GetHeldBytes() +
         mail.Extras().m_strHtmlText.GetHeldBytes();
}

using Replies = std::vector<std::shared_ptr<const std::string>>;

// Whether the parse rows decode every part after the parse (--decode-all).
bool g_decodeAll = false;

bool EqualsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

// The file name in an attachment descriptor (after filename=, in quotes).
std::wstring_view DescriptorFileName(std::wstring_view descriptor) {
  constexpr std::wstring_view kKey = L";filename=\"";
  const size_t at = descriptor.find(kKey);
  if (at == std::wstring_view::npos) return {};
  std::wstring_view name = descriptor.substr(at + kKey.size());
  if (!name.empty() && name.back() == L'"') name.remove_suffix(1);
  return name;
}

size_t DecodeUndecodedParts(const CMailInfo& mail, CMailDecoder& decoder, std::string& scratch, int depth = 0);

// A forwarded message's parts, as a parser that decodes every part decodes
// them: the embedded message parsed from its stored lines as a mail of its
// own (its text parts decoded by that parse), then its other parts decoded.
// A forward nests at most a few deep; deeper ones are left as lines.
size_t DecodeEmbeddedMessage(const CMailInfo& mail, const CMultiPartInfo& part, CMailDecoder& decoder,
                             std::string& scratch, int depth) {
  constexpr int kDeepestForward = 8;
  if (depth >= kDeepestForward) return 0;
  const INT_PTR end = std::min<INT_PTR>(part.m_nBodyLineIdx + part.m_nBodyLineCount, mail.m_strBodyLines.GetSize());
  auto inner = std::make_shared<std::string>();
  for (INT_PTR i = part.m_nBodyLineIdx; i < end; ++i) {
    inner->append(mail.m_strBodyLines.GetUtf8(i));
    inner->append("\r\n");
  }
  MakeReply(*inner);
  CMailInfo message;
  CMailParser parser(&message, nullptr);
  parser.SetSource(inner);
  parser.Feed(*inner);
  parser.Finish();
  return DecodeUndecodedParts(message, decoder, scratch, depth + 1);
}

// Decodes the transfer encoding of every part that the parse kept as its
// raw lines, from the record's stored lines, into scratch; the bytes made.
// Text parts were decoded by the parse, and so were the Base64 archives and
// Office files whose entries it lists: those are not decoded twice. A
// forwarded message's own parts are decoded too.
size_t DecodeUndecodedParts(const CMailInfo& mail, CMailDecoder& decoder, std::string& scratch, int depth) {
  size_t made = 0;
  INT_PTR descriptor = 0;  // the attachment records are in part order
  const CAttachmentFileArray& files = mail.Extras().m_AttachmentFileArray;
  for (INT_PTR p = 0; p < mail.m_MultiPartInfoArray.GetSize(); ++p) {
    const CMultiPartInfo& part = *mail.m_MultiPartInfoArray[p];
    if (part.m_bText || part.m_nBodyLineIdx < 0) continue;
    if (part.m_strContentType == L"message" &&
        (part.m_strContentSubType == L"rfc822" || part.m_strContentSubType == L"global")) {
      made += DecodeEmbeddedMessage(mail, part, decoder, scratch, depth);
      continue;
    }
    const bool base64 = part.m_uEncoding == static_cast<UINT>(kEncodingBase64);
    if (!base64 && part.m_uEncoding != static_cast<UINT>(kEncodingQuotedPrintable)) continue;
    if (base64 && part.m_bAttachment && part.m_strContentType == L"application") {
      // The part's record: the next one of its type and subtype.
      const std::string type =
          std::string(part.m_strContentType.GetUtf8()) + "/" + std::string(part.m_strContentSubType.GetUtf8());
      int kind = kArchiveKindNone;
      for (; descriptor < files.GetSize(); ++descriptor) {
        const std::wstring_view d = files[descriptor]->m_strName.view();
        if (EqualsNoCase(WideToUtf8(d.substr(0, std::min(d.find(L';'), d.size()))), type)) {
          kind = GetArchiveKindFromFileName(CString(std::wstring(DescriptorFileName(d)).c_str()));
          ++descriptor;
          break;
        }
      }
      if (kind != kArchiveKindNone) continue;
    }
    const INT_PTR end = std::min<INT_PTR>(part.m_nBodyLineIdx + part.m_nBodyLineCount, mail.m_strBodyLines.GetSize());
    scratch.clear();
    decoder.ResetBase64();
    for (INT_PTR i = part.m_nBodyLineIdx; i < end; ++i) {
      const std::string_view line = mail.m_strBodyLines.GetUtf8(i);
      if (base64) {
        decoder.DecodeBase64Append(line, false, scratch);
      } else {
        DecodeQuotedPrintableAppend(line, false, scratch);
        // "=" last is a soft line break, which the decoder drops.
        if (line.empty() || line.back() != '=') scratch += "\r\n";
      }
    }
    made += scratch.size();
    benchmark::DoNotOptimize(scratch.data());
  }
  return made;
}

void BM_Parse(benchmark::State& state, const Replies* replies, uint64_t bytes) {
  // The peak splits into what the process holds when the first parse starts
  // (the libraries and the mails, held whole as the access thread keeps a
  // message's source while it parses it), what the records keep, and the
  // parse's own working memory.
  const double before = ResidentMb();
  size_t kept = 0;
  size_t text = 0;
  size_t decoded = 0;
  CMailDecoder decoder;
  std::string scratch;
  for (auto _ : state) {
    kept = 0;
    text = 0;
    decoded = 0;
    for (const auto& reply : *replies) {
      CMailInfo mail;
      CMailParser parser(&mail, nullptr);
      // The source as the access thread holds it, shared with the record.
      parser.SetSource(reply);
      parser.Feed(*reply);
      parser.Finish();
      kept += RecordHeldBytes(mail);
      text += mail.Extras().m_strHtmlText.GetUtf8().size();
      if (g_decodeAll) decoded += DecodeUndecodedParts(mail, decoder, scratch);
    }
  }
  state.counters["before_MB"] = before;
  state.counters["record_MB"] = static_cast<double>(kept) / 1e6;
  state.counters["html_text_MB"] = static_cast<double>(text) / 1e6;
  if (g_decodeAll) state.counters["decoded_MB"] = static_cast<double>(decoded) / 1e6;
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["mails"] = static_cast<double>(replies->size());
  state.counters["mails/s"] =
      benchmark::Counter(static_cast<double>(replies->size()), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["peak_MB"] = PeakRssMb();
}

// What the records of the mails say, as one FNV-1a hash (--parse-hash):
// two builds that parse alike print the same. The header and body lines,
// the HTML part's text, sender, subject, the attachment names and the
// part count.
void HashBytes(uint64_t& h, std::string_view bytes) {
  for (const char c : bytes) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001b3ull;
  h = (h ^ 0xFF) * 0x100000001b3ull;
}

uint64_t HashRecords(const Replies& replies) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (const auto& reply : replies) {
    CMailInfo mail;
    CMailParser parser(&mail, nullptr);
    parser.SetSource(reply);
    parser.Feed(*reply);
    parser.Finish();
    for (const CMailLines* lines : {&mail.m_strHeaderLines, &mail.m_strBodyLines}) {
      for (INT_PTR i = 0; i < lines->GetSize(); ++i) HashBytes(h, lines->GetUtf8(i));
      HashBytes(h, "--");
    }
    HashBytes(h, mail.Extras().m_strHtmlText.GetUtf8());
    HashBytes(h, mail.m_strFrom.GetUtf8());
    HashBytes(h, mail.m_strSubject.GetUtf8());
    for (INT_PTR i = 0; i < mail.Extras().m_strAttachmentFileNames.GetSize(); ++i) {
      HashBytes(h, WideToUtf8(mail.Extras().m_strAttachmentFileNames[i].view()));
    }
    HashBytes(h, std::to_string(mail.m_MultiPartInfoArray.GetSize()));
  }
  return h;
}

// ------------------------------------------------------------------ fetch

struct Pop3Target {
  std::string host;
  uint16_t port = 0;
  std::string user;
  std::string password;
};

Pop3Target ParseTarget(const std::string& text) {
  // HOST:PORT:USER:PASSWORD, the password last so that it may hold ':'.
  Pop3Target t;
  size_t a = text.find(':');
  size_t b = a == std::string::npos ? a : text.find(':', a + 1);
  size_t c = b == std::string::npos ? b : text.find(':', b + 1);
  if (c == std::string::npos) throw std::invalid_argument("expected HOST:PORT:USER:PASSWORD, got " + text);
  t.host = text.substr(0, a);
  t.port = static_cast<uint16_t>(std::stoi(text.substr(a + 1, b - a - 1)));
  t.user = text.substr(b + 1, c - b - 1);
  t.password = text.substr(c + 1);
  return t;
}

// Whether the user log is on, as /LOG has it (--log).
bool g_userLog = false;

// The application's services as the program has them: real log files, in a
// scratch folder removed at the end.
class BenchAppServices final : public IAppServices {
 public:
  BenchAppServices() {
    std::string pattern = (std::filesystem::temp_directory_path() / "mail-road-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("no scratch folder");
    m_dir = pattern + "/";
    m_logs[static_cast<int>(AppLog::User)].SetPath(File("QulonLog.txt"));
    m_logs[static_cast<int>(AppLog::System)].SetPath(File("_Log.txt"));
    m_logs[static_cast<int>(AppLog::Extended)].SetPath(File("_LogEx.txt"));
    m_logs[static_cast<int>(AppLog::Mail)].SetPath(File("_Mail.txt"));
    m_logs[static_cast<int>(AppLog::Spam)].SetPath(File("SpmLog.txt"));
    m_logs[static_cast<int>(AppLog::Spam)].SetOpenFlags(kDataFileUtf8);
    m_previous = SetAppServices(this);
  }
  ~BenchAppServices() override {
    SetAppServices(m_previous);
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  BenchAppServices(const BenchAppServices&) = delete;
  BenchAppServices& operator=(const BenchAppServices&) = delete;

  CLogFile& GetLog(AppLog which) override { return m_logs[static_cast<int>(which)]; }
  bool IsUserLogOn() const override { return g_userLog; }
  bool IsSysLogOn() const override { return true; }
  bool IsLogExOn() const override { return false; }
  bool IsMailLogOn() const override { return false; }
  bool IsRawLogOn() const override { return false; }
  bool IsMailTmpOn() const override { return false; }
  CString GetDataDir() const override { return File(""); }
  CString GetTempFilePrefix() const override { return File("tmp"); }
  CCriticalSection& GetDumpLock() override { return m_dumpLock; }
  DWORD GetProgramDataVersion() const override { return 0x457; }
  void PostErrorMessage(const CString& text, BOOL, BOOL) override {
    std::fprintf(stderr, "%s\n", ToUtf8(text).GetString());
  }
  void ReportSehException(const CStringA& text, DWORD code, BOOL) override {
    std::fprintf(stderr, "%s - SEH Exception Code=%X\n", text.GetString(), code);
  }
  void ReportProgress(const CString&) override {}
  DWORD IsInternetConnected() override { return 0; }
  void ReserveNeedSave(DWORD) override {}
  BOOL PostMainWndMessage(UINT message, WPARAM wParam, LPARAM lParam) override {
    return ::PostMessage(target.load(), message, wParam, lParam);
  }
  void CoverScreen() override {}
  bool IsScreenCovered() override { return false; }
  void SetScreenCoverTimer(UINT, UINT) override {}

  std::atomic<HWND> target{nullptr};

 private:
  CString File(const char* name) const { return CString((m_dir + name).c_str()); }

  std::string m_dir;
  CLogFile m_logs[5];
  CCriticalSection m_dumpLock;
  IAppServices* m_previous = nullptr;
};

// The mail model's host as the application answers it, with the fetch's spam list.
class BenchMailModelHost final : public CQuietMailModelHost {
 public:
  BenchMailModelHost() {
    FillFetchSpamList(m_list);
    m_previous = SetMailModelHost(this);
  }
  ~BenchMailModelHost() override { SetMailModelHost(m_previous); }
  BenchMailModelHost(const BenchMailModelHost&) = delete;
  BenchMailModelHost& operator=(const BenchMailModelHost&) = delete;

  CMailAccount* GetSelectedAccount() const override { return selected; }

  CMailAccount* selected = nullptr;

 private:
  IMailModelHost* m_previous = nullptr;
};

class BenchArrayHost final : public IMailAccountArrayHost {
 public:
  explicit BenchArrayHost(BenchMailModelHost& model) : m_model(model) {}
  CAccessSettings GetSettings() const override { return CAccessSettings(); }
  BOOL IsAppExiting() const override { return FALSE; }
  CCriticalSection& GetMainWndLock() override { return m_lock; }
  void SetSelectedAccount(CMailAccount* account) override { m_model.selected = account; }
  void KeepSystemAwake() override {}
  void ReportNewMailCounts(int, int, int, int) override {}

 private:
  BenchMailModelHost& m_model;
  CCriticalSection m_lock;
};

// The main window's part of a cycle: it closes the cycle when every thread
// has reported, answers a retry and ticks the threads every 500 ms.
class CycleWindow final : public CWnd {
 public:
  explicit CycleWindow(CMailAccountArray& array) : m_array(array) {}
  BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
    if (wParam == kMailAccessReport) {
      if ((lParam == kMailAccessEndOk || lParam == kMailAccessEndProblem) && m_array.EndCycleIfAllTerminated()) {
        KillTimer(kTick);
        closed = true;
      }
      return TRUE;
    }
    if (wParam == kMailAccessRetry) {
      m_array.RetryMailAccessThread(static_cast<UINT_PTR>(lParam));
      return TRUE;
    }
    return FALSE;
  }
  void OnTimer(UINT_PTR id) override {
    if (id == kTick) m_array.TellTimerEventAll();
  }
  void StartTicks() { SetTimer(kTick, 500); }

  bool closed = false;

 private:
  static constexpr UINT_PTR kTick = 1001;
  CMailAccountArray& m_array;
};

// One account of the target in an array of its own, on this thread's loop.
class FetchRig {
 public:
  explicit FetchRig(const Pop3Target& target) : m_host(m_model) {
    m_window.Create(L"QuillonWindowClass", L"QuillonWindow", &m_loop);
    m_app.target = m_window.GetSafeHwnd();
    m_array.SetHost(&m_host);
    m_account = new CMailAccount;
    m_account->m_strMailAddress = CString((target.user + "@" + target.host).c_str());
    m_account->m_strServer = CString(target.host.c_str());
    m_account->m_strAccount = CString(target.user.c_str());
    m_account->m_strPassword = CString(target.password.c_str());
    m_account->m_nPort = target.port;
    // One key for every run, so that a data file written by one process
    // is handed to the account of the next.
    m_account->m_strKey = L"{6D1C2E0A-3B7F-4F25-9A41-2E5B8C0D7A13}";
    m_account->UpdateEnabledState();
    m_array.Add(m_account);
  }
  ~FetchRig() {
    m_array.EndMailAccessAll();
    m_array.WaitForTerminateAll(30000);
    m_app.target = nullptr;
    m_window.DestroyWindow();
  }
  FetchRig(const FetchRig&) = delete;
  FetchRig& operator=(const FetchRig&) = delete;

  // One cycle to its close and the record of what it received; false when
  // it did not close in time or the account reports a problem.
  bool Cycle() {
    m_window.closed = false;
    m_array.BeginMailAccessThreadAll(FALSE, nullptr);
    m_window.StartTicks();
    if (!m_loop.RunUntil([&] { return m_window.closed; }, 600000)) return false;
    m_array.UpdateMailInfoList();
    return m_account->m_uProblem.load() == 0;
  }
  INT_PTR Received() { return m_account->GetMailInfoList(kMailListReceived)->GetCount(); }
  // The arrived-mail data file in dir, written as the program saves it, or
  // loaded as it starts.
  // The records are written without their lines: a check needs only what
  // tells a message (its UIDL, size, sender, subject), as another checker
  // keeps a list of UIDLs, so that a process's load is not the bodies'.
  bool SaveArrival(const std::string& dir) {
    for (CObject* p : *m_account->GetMailInfoList(kMailListReceived)) {
      auto* mail = static_cast<CMailInfo*>(p);
      mail->m_strHeaderLines.RemoveAll();
      mail->m_strBodyLines.RemoveAll();
      mail->EditExtras().m_strHtmlText.Empty();
    }
    return DataFiles(dir).SaveDataFileProc(kSaveDataArrival) != FALSE;
  }
  bool LoadArrival(const std::string& dir) {
    return DataFiles(dir).LoadDataFile(kDataFileArrival, CString((dir + "/Qulon.ifo").c_str())) != FALSE;
  }
  uint64_t ReceivedBytes() {
    uint64_t n = 0;
    for (CObject* p : *m_account->GetMailInfoList(kMailListReceived)) n += static_cast<CMailInfo*>(p)->m_nSize;
    return n;
  }

 private:
  CDataFiles DataFiles(const std::string& dir) {
    return CDataFiles(m_array, CString((dir + "/Qulon.ifo").c_str()), CString((dir + "/Qulon.del").c_str()));
  }

  BenchAppServices m_app;
  BenchMailModelHost m_model;
  BenchArrayHost m_host;
  CRealTimeMessageLoop m_loop;
  CMailAccountArray m_array;
  CycleWindow m_window{m_array};
  CMailAccount* m_account = nullptr;
};

// Where --save-state writes the last fetch's received list; empty: nowhere.
std::string g_stateDir;

double ProcessCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void BM_FirstFetch(benchmark::State& state, Pop3Target target) {
  INT_PTR mails = 0;
  uint64_t bytes = 0;
  double cpu = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto rig = std::make_unique<FetchRig>(target);
    const double cpuBefore = ProcessCpuSeconds();
    state.ResumeTiming();
    const bool ok = rig->Cycle();
    state.PauseTiming();
    cpu += ProcessCpuSeconds() - cpuBefore;
    mails = rig->Received();
    bytes = rig->ReceivedBytes();
    if (ok && !g_stateDir.empty() && !rig->SaveArrival(g_stateDir)) {
      state.SkipWithError("the data file could not be written");
      break;
    }
    rig.reset();
    state.ResumeTiming();
    if (!ok || mails == 0) {
      state.SkipWithError("the fetch did not end well (see stderr)");
      break;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["mails"] = static_cast<double>(mails);
  state.counters["mails/s"] =
      benchmark::Counter(static_cast<double>(mails), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["cpu_seconds"] = benchmark::Counter(cpu, benchmark::Counter::kAvgIterations);
  state.counters["peak_MB"] = PeakRssMb();
}

void BM_SecondCheck(benchmark::State& state, Pop3Target target) {
  FetchRig rig(target);
  if (!rig.Cycle()) {
    state.SkipWithError("the first fetch did not end well (see stderr)");
    return;
  }
  const INT_PTR known = rig.Received();
  for (auto _ : state) {
    if (!rig.Cycle() || rig.Received() != known) {
      state.SkipWithError("the second check did not end well, or fetched");
      break;
    }
  }
  state.counters["mails"] = static_cast<double>(known);
  state.counters["peak_MB"] = PeakRssMb();
}

// One check as a process of its own lives it: the data file loaded, the
// check, the end. The process's start and exit are the caller's to time.
int CheckProcess(const Pop3Target& target, const std::string& stateDir) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  FetchRig rig(target);
  const auto set = Clock::now();
  if (!rig.LoadArrival(stateDir) || rig.Received() == 0) {
    std::fprintf(stderr, "bench_mail_road: no received list in %s\n", stateDir.c_str());
    return 1;
  }
  const INT_PTR known = rig.Received();
  const auto loaded = Clock::now();
  if (!rig.Cycle() || rig.Received() != known) {
    std::fprintf(stderr, "bench_mail_road: the check did not end well, or fetched\n");
    return 1;
  }
  const auto checked = Clock::now();
  const auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  std::printf(
      "{\"setup_seconds\": %.6f, \"load_seconds\": %.6f, \"check_seconds\": %.6f, \"mails\": %lld, "
      "\"peak_MB\": %.1f}\n",
      seconds(set - start), seconds(loaded - set), seconds(checked - loaded), static_cast<long long>(known),
      PeakRssMb());
  return 0;
}

bool TakeFlag(const std::string& arg, const char* name, std::string& value) {
  const std::string prefix = std::string("--") + name + "=";
  if (arg.compare(0, prefix.size(), prefix) != 0) return false;
  value = arg.substr(prefix.size());
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<char*> rest{argv[0]};
  std::string parse, fetch, check, checkProcess, repeat;
  bool hashOnly = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (!TakeFlag(arg, "parse", parse) && !TakeFlag(arg, "fetch", fetch) && !TakeFlag(arg, "check", check) &&
        !TakeFlag(arg, "check-process", checkProcess) && !TakeFlag(arg, "save-state", g_stateDir) &&
        !TakeFlag(arg, "state", g_stateDir) && !TakeFlag(arg, "repeat", repeat)) {
      if (arg == "--log") {
        g_userLog = true;
        continue;
      }
      if (arg == "--decode-all") {
        g_decodeAll = true;
        continue;
      }
      if (arg == "--parse-hash") {
        hashOnly = true;
        continue;
      }
      rest.push_back(argv[i]);
    }
  }
  const int repetitions = repeat.empty() ? 1 : std::max(1, std::atoi(repeat.c_str()));
  // As the program does before its first access; a parse row speaks no
  // TLS, so its peak carries no library set-up it never uses.
  if (!fetch.empty() || !check.empty() || !checkProcess.empty()) InitSSLCriticalSection();
  if (!checkProcess.empty()) {
    if (g_stateDir.empty()) {
      std::fprintf(stderr, "bench_mail_road: --check-process needs --state=DIR\n");
      return 2;
    }
    try {
      return CheckProcess(ParseTarget(checkProcess), g_stateDir);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_mail_road: %s\n", e.what());
      return 2;
    }
  }

  // Built before any benchmark runs and kept to the end of the process.
  static Replies replies;
  try {
    if (!parse.empty()) {
      uint64_t bytes = 0;
      for (const auto& file : MailFilePaths(parse)) {
        auto reply = std::make_shared<std::string>(ReadWholeFile(file, 8));
        bytes += reply->size();
        MakeReply(*reply);
        replies.push_back(std::move(reply));
      }
      if (hashOnly) {
        std::printf("%016llx\n", static_cast<unsigned long long>(HashRecords(replies)));
        return 0;
      }
      benchmark::RegisterBenchmark("BM_Parse", BM_Parse, &replies, bytes)
          ->Iterations(repetitions)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
    if (!fetch.empty()) {
      benchmark::RegisterBenchmark("BM_FirstFetch", BM_FirstFetch, ParseTarget(fetch))
          ->Iterations(repetitions)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
    if (!check.empty()) {
      benchmark::RegisterBenchmark("BM_SecondCheck", BM_SecondCheck, ParseTarget(check))
          ->Iterations(repetitions)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_mail_road: %s\n", e.what());
    return 2;
  }
  if (parse.empty() && fetch.empty() && check.empty()) {
    std::fprintf(stderr,
                 "usage: bench_mail_road [--parse=DIR|FILE [--decode-all]] "
                 "[--fetch=HOST:PORT:USER:PASSWORD [--save-state=DIR]] [--check=HOST:PORT:USER:PASSWORD] "
                 "[--repeat=N] [--log] [benchmark flags]\n"
                 "       bench_mail_road --check-process=HOST:PORT:USER:PASSWORD --state=DIR [--log]\n");
    return 2;
  }
  int count = static_cast<int>(rest.size());
  benchmark::Initialize(&count, rest.data());
  if (benchmark::ReportUnrecognizedArguments(count, rest.data())) return 2;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
