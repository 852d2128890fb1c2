// The HTML text of one large newsletter, the corpus tool's kind of mail
// body: one long table of rows with hostile constructs in them (about
// 8.7 MB, as the mail road's HTML row). Read in runs of rows (the text
// path) and whole (the reference); the runs' text is compared with the
// whole's once, and "same" is 1 when they agree byte for byte; the text
// scanner's road is measured beside them ("scanned": it took the
// document, "engine_rows": rows it handed the engine). The body is
// read from $QUILLON_HTML_NEWSLETTER, or generated there (default
// "html_newsletter.html" in the working folder) with python3 and the
// shared tools found at configure time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <algorithm>

#include "bench/html_files.h"
#include "core/charset.h"
#include "core/transfer_decoding.h"
#include "htmltext/html_document.h"
#include "htmltext/html_to_text.h"
#include "platform/compact_text.h"

namespace {

// The newsletter as it came, before the removals.
const std::string& RawNewsletter() {
  static const std::string markup = [] {
    const char* env = std::getenv("QUILLON_HTML_NEWSLETTER");
    const std::filesystem::path file = env && *env ? env : "html_newsletter.html";
    if (!std::filesystem::exists(file)) {
      const std::filesystem::path tools = std::filesystem::path(QUILLON_GEN_HTML).parent_path();
      const std::string cmd =
          "python3 -c \"import sys, random; sys.path.insert(0, sys.argv[1]); import gen_corpus as g\n"
          "rng = random.Random('mail-road:html')\n"
          "doc = g.html_doc(rng, 'en', g.paragraphs(rng, 'en', 3), hostile=0.4, target=8700000, title='Newsletter')\n"
          "open(sys.argv[2], 'w', encoding='utf-8').write(doc)\n\" '" +
          tools.string() + "' '" + file.string() + "'";
      if (std::system(cmd.c_str()) != 0) return std::string();
    }
    std::ifstream in(file, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }();
  return markup;
}

const std::string& Newsletter() {
  static const std::string markup = [] {
    std::string html = RawNewsletter();
    CHtmlToText::PrepareMarkupUtf8(html, FALSE);
    return html;
  }();
  return markup;
}

void ReadText(benchmark::State& state, size_t pieceBytes, bool scanner) {
  const std::string& html = Newsletter();
  if (html.empty()) {
    state.SkipWithError("no newsletter (set QUILLON_HTML_NEWSLETTER or install python3)");
    return;
  }
  static const std::wstring whole = [&html] {
    if (std::getenv("QUILLON_HTML_NO_REFERENCE")) return std::wstring();
    CHtmlDocument document;
    document.SetPieceBytes(0);
    document.SetTextScanner(false);
    std::wstring text;
    document.GetBodyTextUtf8(html, text, nullptr);
    return text;
  }();
  CHtmlDocument document;
  document.SetPieceBytes(pieceBytes);
  document.SetTextScanner(scanner);
  std::wstring text;
  for (auto _ : state) {
    document.GetBodyTextUtf8(html, text, nullptr);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * html.size()));
  state.counters["MB"] = static_cast<double>(html.size()) / 1e6;
  state.counters["runs"] = static_cast<double>(document.GetRuns());
  state.counters["same"] = text == whole ? 1 : 0;
  state.counters["scanned"] = document.GetTextPath() != CHtmlDocument::TextPath::Engine ? 1 : 0;
  state.counters["text_chars"] = static_cast<double>(text.size());
  state.counters["engine_rows"] = static_cast<double>(document.GetEngineRows());
  state.counters["dropped_tags"] = static_cast<double>(document.GetDroppedTags());
}

void BM_NewsletterTextScanned(benchmark::State& state) { ReadText(state, 1u << 18, true); }
void BM_NewsletterTextInRuns(benchmark::State& state) { ReadText(state, 1u << 18, false); }
void BM_NewsletterTextWhole(benchmark::State& state) { ReadText(state, 0, false); }
BENCHMARK(BM_NewsletterTextScanned)->Unit(benchmark::kMillisecond)->Iterations(3);

// The removals before layout on the newsletter as it came (each round on
// a fresh copy, the copy not timed).
void BM_NewsletterPrepareMarkup(benchmark::State& state) {
  const std::string& raw = RawNewsletter();
  std::string html;
  for (auto _ : state) {
    state.PauseTiming();
    html = raw;
    state.ResumeTiming();
    CHtmlToText::PrepareMarkupUtf8(html, FALSE);
    benchmark::DoNotOptimize(html.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
}
BENCHMARK(BM_NewsletterPrepareMarkup)->Unit(benchmark::kMillisecond)->Iterations(3);

// The whole conversion of the newsletter's decoded bytes into the record's
// text, as the parser makes it.
void BM_NewsletterToRecordText(benchmark::State& state) {
  const std::string& raw = RawNewsletter();
  std::string html;
  CCompactText text;
  for (auto _ : state) {
    state.PauseTiming();
    html = raw;
    state.ResumeTiming();
    CHtmlToText::ConvertHtmlToTextInto(std::move(html), FALSE, text);
    benchmark::DoNotOptimize(text.GetUtf8().data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * raw.size()));
  state.counters["text_bytes"] = static_cast<double>(text.GetUtf8().size());
  // A hash of the text, so that two builds can be held to the same text.
  uint32_t hash = 2166136261u;
  for (const char c : text.GetUtf8()) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  state.counters["text_hash_high"] = static_cast<double>(hash >> 16);
  state.counters["text_hash_low"] = static_cast<double>(hash & 0xFFFF);
}
BENCHMARK(BM_NewsletterToRecordText)->Unit(benchmark::kMillisecond)->Iterations(3);

// Writes the HTML parts of the corpus's mails into dir once (python3's
// email package takes them apart; write is the loop body that stores one
// part's payload, `data`, as part number n). False when there is no
// corpus or the extraction failed.
bool ExtractCorpusHtmlParts(const std::filesystem::path& dir, const char* write) {
  const char* env = std::getenv("QUILLON_MAIL_CORPUS");
  const std::filesystem::path mails = env && *env ? env : "mail-road-cache/corpus-2000";
  if (!std::filesystem::exists(mails)) return false;
  if (std::filesystem::exists(dir / "done")) return true;
  const std::string cmd =
      "python3 -c \"import sys, os, email, email.policy\n"
      "src, dst = sys.argv[1], sys.argv[2]; os.makedirs(dst, exist_ok=True); n = 0\n"
      "for name in sorted(os.listdir(src)):\n"
      "    msg = email.message_from_binary_file(open(os.path.join(src, name), 'rb'), policy=email.policy.compat32)\n"
      "    for part in msg.walk():\n"
      "        if part.get_content_type() != 'text/html': continue\n"
      "        data = part.get_payload(decode=True) or b''\n" +
      std::string(write) + "open(os.path.join(dst, 'done'), 'w').write(str(n))\n\" '" + mails.string() + "' '" +
      dir.string() + "'";
  return std::system(cmd.c_str()) == 0;
}

// The HTML parts of the mail road's corpus (the 2,000 mails of the parse
// row), decoded to UTF-8 by python3's email package into one folder: how
// many of them the scanner reads (alone, or with some rows read by the
// engine), and the text time of all of them. The folder of mails is
// $QUILLON_MAIL_CORPUS (default: mail-road-cache/corpus-2000 in the
// working folder, as scripts/bench-mail-road leaves it).
const std::vector<std::string>& CorpusHtmlParts() {
  static const std::vector<std::string> parts = [] {
    std::vector<std::string> out;
    const std::filesystem::path dir = "html_corpus_parts";
    // Every HTML part, decoded by its charset, as UTF-8.
    if (!ExtractCorpusHtmlParts(dir,
                                "        cs = part.get_content_charset() or 'utf-8'\n"
                                "        try: text = data.decode(cs, 'replace')\n"
                                "        except LookupError: text = data.decode('utf-8', 'replace')\n"
                                "        open(os.path.join(dst, '%05d.html' % n), 'w', encoding='utf-8').write(text); "
                                "n += 1\n"))
      return out;
    for (std::string& html : ReadHtmlFiles(dir)) {
      CHtmlToText::PrepareMarkupUtf8(html, FALSE);
      out.push_back(std::move(html));
    }
    return out;
  }();
  return parts;
}

void CorpusText(benchmark::State& state, bool scanner) {
  const std::vector<std::string>& parts = CorpusHtmlParts();
  if (parts.empty()) {
    state.SkipWithError("no mail corpus (run scripts/bench-mail-road once, or set QUILLON_MAIL_CORPUS)");
    return;
  }
  size_t bytes = 0;
  for (const std::string& html : parts) bytes += html.size();
  CHtmlDocument document;
  document.SetTextScanner(scanner);
  std::wstring text;
  size_t alone = 0;
  size_t withEngine = 0;
  size_t engineRows = 0;
  for (auto _ : state) {
    alone = withEngine = engineRows = 0;
    for (const std::string& html : parts) {
      document.GetBodyTextUtf8(html, text, nullptr);
      benchmark::DoNotOptimize(text.data());
      alone += document.GetTextPath() == CHtmlDocument::TextPath::Scanner;
      withEngine += document.GetTextPath() == CHtmlDocument::TextPath::ScannerAndEngine;
      engineRows += document.GetEngineRows();
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["parts"] = static_cast<double>(parts.size());
  state.counters["scanner_alone"] = static_cast<double>(alone);
  state.counters["scanner_and_engine"] = static_cast<double>(withEngine);
  state.counters["engine_rows"] = static_cast<double>(engineRows);
  state.counters["fast_share"] = parts.empty() ? 0 : static_cast<double>(alone + withEngine) / parts.size();
}

// The same parts as the parser hands them over: the transfer-decoded
// bytes in their own charset (python3 writes each as
// "NNNNN.<charset>.raw"), collected line by line and turned into the
// record's text, so that the per-part costs (the charset step, the
// removals, the caps, the scanner, the tidying) are all in the figure.
struct RawPart {
  std::vector<std::string> lines;
  UINT codePage = 0;
  size_t bytes = 0;
};

const std::vector<RawPart>& CorpusRawHtmlParts() {
  static const std::vector<RawPart> parts = [] {
    std::vector<RawPart> out;
    const std::filesystem::path dir = "html_corpus_raw";
    // The first HTML part of each mail, its bytes as they stand.
    if (!ExtractCorpusHtmlParts(dir,
                                "        cs = part.get_content_charset() or 'none'\n"
                                "        open(os.path.join(dst, '%05d.%s.raw' % (n, cs)), 'wb').write(data); "
                                "n += 1; break\n"))
      return out;
    std::vector<std::filesystem::path> files;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
      if (e.path().extension() == ".raw") files.push_back(e.path());
    }
    std::sort(files.begin(), files.end());
    InitCharsetTables();
    for (const auto& f : files) {
      RawPart part;
      const std::string charset = f.stem().extension().string();
      part.codePage = charset.size() > 1 ? LookupCharsetCodePage(charset.substr(1)) : 0;
      std::ifstream in(f, std::ios::binary);
      std::stringstream ss;
      ss << in.rdbuf();
      const std::string data = ss.str();
      part.bytes = data.size();
      for (size_t at = 0; at < data.size();) {
        size_t lf = data.find('\n', at);
        if (lf == std::string::npos) lf = data.size();
        size_t end = lf;
        if (end > at && data[end - 1] == '\r') --end;
        part.lines.push_back(data.substr(at, end - at));
        at = lf + 1;
      }
      out.push_back(std::move(part));
    }
    return out;
  }();
  return parts;
}

void BM_CorpusHtmlPartsToRecordText(benchmark::State& state) {
  const std::vector<RawPart>& parts = CorpusRawHtmlParts();
  if (parts.empty()) {
    state.SkipWithError("no mail corpus (run scripts/bench-mail-road once, or set QUILLON_MAIL_CORPUS)");
    return;
  }
  size_t bytes = 0;
  for (const RawPart& part : parts) bytes += part.bytes;
  CHtmlSource source;
  CCompactText text;
  size_t textBytes = 0;
  for (auto _ : state) {
    textBytes = 0;
    for (const RawPart& part : parts) {
      for (const std::string& line : part.lines) source.AddLine(line, static_cast<UINT>(kEncoding8Bit));
      CHtmlToText::GetInnerText(source, part.codePage, FALSE, text);
      textBytes += text.GetUtf8().size();
      benchmark::DoNotOptimize(text.GetUtf8().data());
    }
  }
  // A hash of every text, made once more after the timed rounds, so that
  // two builds can be held to the same texts.
  uint32_t hash = 2166136261u;
  for (const RawPart& part : parts) {
    for (const std::string& line : part.lines) source.AddLine(line, static_cast<UINT>(kEncoding8Bit));
    CHtmlToText::GetInnerText(source, part.codePage, FALSE, text);
    for (const char c : text.GetUtf8()) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["parts"] = static_cast<double>(parts.size());
  state.counters["text_bytes"] = static_cast<double>(textBytes);
  state.counters["text_hash_high"] = static_cast<double>(hash >> 16);
  state.counters["text_hash_low"] = static_cast<double>(hash & 0xFFFF);
}
BENCHMARK(BM_CorpusHtmlPartsToRecordText)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_CorpusHtmlPartsScanned(benchmark::State& state) { CorpusText(state, true); }
void BM_CorpusHtmlPartsByTheEngine(benchmark::State& state) { CorpusText(state, false); }
BENCHMARK(BM_CorpusHtmlPartsScanned)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_CorpusHtmlPartsByTheEngine)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NewsletterTextInRuns)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NewsletterTextWhole)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
