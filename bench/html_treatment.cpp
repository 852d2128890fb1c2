// Speed of the whole HTML treatment of one mail (text phase, our document
// tree, image pass, hidden-content and fake-link analysis, the page
// serialised for the view) with the default settings, in MB/s of the
// mails' UTF-8 bytes on one core, over the 200 generated bodies of
// "gen_html.py OUT 200 1" (about 42 MB). The bodies are read from
// $QUILLON_HTML_CORPUS, or generated there (default "html_corpus" in the
// working folder) with python3 and the generator found at configure time.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/html_files.h"
#include "htmlview/html_treatment.h"
#include "platform/codepage.h"

namespace {

struct Corpus {
  std::vector<std::wstring> bodies;
  size_t bytes = 0;
};

const Corpus& LoadCorpus() {
  static const Corpus corpus = [] {
    Corpus c;
    const char* env = std::getenv("QUILLON_HTML_CORPUS");
    const std::filesystem::path dir = env && *env ? env : "html_corpus";
    if (!std::filesystem::exists(dir / "h0000.html")) {
      const std::string cmd = std::string("python3 '") + QUILLON_GEN_HTML + "' '" + dir.string() + "' 200 1";
      if (std::system(cmd.c_str()) != 0) return c;
    }
    for (const std::string& html : ReadHtmlFiles(dir)) {
      c.bytes += html.size();
      c.bodies.push_back(Utf8ToWide(html));
    }
    return c;
  }();
  return corpus;
}

void BM_TreatGeneratedBodies(benchmark::State& state) {
  const Corpus& corpus = LoadCorpus();
  if (corpus.bodies.empty()) {
    state.SkipWithError("no HTML corpus (set QUILLON_HTML_CORPUS or install python3)");
    return;
  }
  CHtmlTreatmentSettings settings;
  CHtmlTreatment treatment(settings);
  size_t out = 0;
  for (auto _ : state) {
    for (const std::wstring& body : corpus.bodies) {
      const std::wstring page = treatment.TreatMail(body, false);
      out += page.size();
      benchmark::DoNotOptimize(page.data());
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * corpus.bytes));
  state.counters["mails"] = static_cast<double>(corpus.bodies.size());
  state.counters["MB"] = static_cast<double>(corpus.bytes) / 1e6;
}
BENCHMARK(BM_TreatGeneratedBodies)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
