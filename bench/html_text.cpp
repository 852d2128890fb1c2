// The HTML text of one large newsletter, the corpus tool's kind of mail
// body: one long table of rows with hostile constructs in them (about
// 8.7 MB, as the mail road's HTML row). Read in runs of rows (the text
// path) and whole (the reference); the runs' text is compared with the
// whole's once, and "same" is 1 when they agree byte for byte. The body is
// read from $QUILLON_HTML_NEWSLETTER, or generated there (default
// "html_newsletter.html" in the working folder) with python3 and the
// shared tools found at configure time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "mailmodel/html_document.h"
#include "mailmodel/html_to_text.h"

namespace {

const std::string& Newsletter() {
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
    std::string html = ss.str();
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
}

void BM_NewsletterTextScanned(benchmark::State& state) { ReadText(state, 1u << 18, true); }
void BM_NewsletterTextInRuns(benchmark::State& state) { ReadText(state, 1u << 18, false); }
void BM_NewsletterTextWhole(benchmark::State& state) { ReadText(state, 0, false); }
BENCHMARK(BM_NewsletterTextScanned)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NewsletterTextInRuns)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_NewsletterTextWhole)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
