// HTML bodies from the shared generators, for the tests that hold two
// roads of HTML to text to the same text: gen_html.py's twelve hostile
// bodies (seed 18) and newsletters as gen_corpus.py makes them for mail.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

struct GeneratedHtmlBody {
  bool newsletter = false;  // from gen_corpus.py, else a hostile body
  std::string name;
  std::string html;
};

inline std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The bodies, made in a fresh folder of that name (and the process id, so
// that two test runs at once do not share it) under the temporary folder
// and read back (the folder goes again). The newsletters are seeded
// "<seed>:<i>" and take the hostility the Python expression gives (rng is
// the newsletter's random source). Empty, with the reason in skipWhy, when
// gen_html.py (at tool) or python3 is missing.
inline std::vector<GeneratedHtmlBody> GenerateHtmlBodies(const std::filesystem::path& tool, const std::string& folder,
                                                         const std::string& seed, int newsletters,
                                                         const std::string& hostility, std::string& skipWhy) {
  std::vector<GeneratedHtmlBody> bodies;
  if (tool.empty() || !std::filesystem::exists(tool)) {
    skipWhy = "gen_html.py not found";
    return bodies;
  }
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / (folder + "-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "corpus");
  const std::string hostile = "python3 '" + tool.string() + "' '" + (dir / "hostile").string() + "' 12 18 > /dev/null";
  const std::string corpus =
      "python3 -c \"import sys, random; sys.path.insert(0, sys.argv[1]); import gen_corpus as g\n"
      "for i in range(" + std::to_string(newsletters) + "):\n"
      "    rng = random.Random('" + seed + ":%d' % i); lang = rng.choice(['en', 'ja', 'latin', 'zh'])\n"
      "    doc = g.html_doc(rng, lang, g.paragraphs(rng, lang, 3), hostile=" + hostility + ",\n"
      "                     target=rng.randint(2000, 60000))\n"
      "    open('%s/c%02d.html' % (sys.argv[2], i), 'w', encoding='utf-8').write(doc)\n\" '" +
      tool.parent_path().string() + "' '" + (dir / "corpus").string() + "'";
  if (std::system(hostile.c_str()) != 0 || std::system(corpus.c_str()) != 0) {
    skipWhy = "python3 could not run the generators";
    std::filesystem::remove_all(dir);
    return bodies;
  }
  for (const char* kind : {"hostile", "corpus"}) {
    for (const auto& e : std::filesystem::directory_iterator(dir / kind)) {
      bodies.push_back({std::string(kind) == "corpus", e.path().filename().string(), ReadWholeFile(e.path())});
    }
  }
  std::filesystem::remove_all(dir);
  return bodies;
}
