#include "htmlview/mail_web_engine_wx.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include <chrono>

#include "app/app_log.h"
#include "htmlview/web_engine_module.h"

namespace {

// The module, opened once for the process and kept to its end (the
// engine's libraries do not unload cleanly); or why it cannot be had.
struct CEngineModule {
  MailWebEngineFactory factory = nullptr;
  std::string error;
};

CEngineModule Open() {
  CEngineModule module;
  const std::vector<std::string> paths = WebEngineModulePaths(kMailWebEngineModule);
  if (paths.empty()) {
    module.error = "the program's own file cannot be read, so the web engine module cannot be found";
    return module;
  }
  std::string tried;
  for (const std::string& path : paths) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
      tried += (tried.empty() ? "" : ", ") + path;
      continue;
    }
    const auto start = std::chrono::steady_clock::now();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
      const char* why = dlerror();
      module.error = "cannot open " + path + ": " + (why ? why : "unknown error");
      return module;
    }
    auto factory = reinterpret_cast<MailWebEngineFactory>(dlsym(handle, kMailWebEngineFactory));
    if (!factory) {
      module.error = path + " has no entry " + kMailWebEngineFactory;
      return module;
    }
    const long long ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    AppLogLine("CMailHtmlViewWindow - web engine module loaded in %lld ms: %s", ms, path.c_str());
    module.factory = factory;
    return module;
  }
  module.error = std::string("no web engine module ") + kMailWebEngineModule + " (looked at " + tried + ")";
  return module;
}

}  // namespace

std::unique_ptr<IMailWebEngine> MakeMailWebEngine(wxWindow* parent, IMailWebEngineSink& sink,
                                                  const char* viewScript, std::string& error) {
  static const CEngineModule module = [] {
    CEngineModule opened = Open();
    if (!opened.factory) AppLogLine("CMailHtmlViewWindow - the HTML view has no web engine: %s", opened.error.c_str());
    return opened;
  }();
  if (!module.factory) {
    error = module.error;
    return nullptr;
  }
  std::unique_ptr<IMailWebEngine> engine(module.factory(kMailWebEngineInterface, parent, sink, viewScript));
  if (!engine) {
    error = std::string("the web engine module refused to make a view (") + kMailWebEngineModule +
            " of another build, or no web view)";
    AppLogLine("CMailHtmlViewWindow - %s", error.c_str());
  }
  return engine;
}
