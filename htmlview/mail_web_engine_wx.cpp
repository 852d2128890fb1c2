#include "htmlview/mail_web_engine_wx.h"

#include <gmodule.h>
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
    auto factory = reinterpret_cast<MailWebEngineFactory>(OpenModuleEntry(path, kMailWebEngineFactory, module.error));
    if (!factory) return module;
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

void* OpenModuleEntry(const std::string& path, const char* entry, std::string& error) {
  // GLib's module lock, then the loader's, as every other thread of the
  // program takes them (GStreamer loads its plugins so); a library of the
  // module whose constructor opens a module under the loader's lock
  // (libsoup's does) takes GLib's again on this thread, which holds it.
  GModule* module = g_module_open(path.c_str(), static_cast<GModuleFlags>(G_MODULE_BIND_LOCAL));
  if (!module) {
    const char* why = g_module_error();
    error = "cannot open " + path + ": " + (why ? why : "unknown error");
    return nullptr;
  }
  // Kept to the process's end: the engine's libraries do not unload cleanly.
  g_module_make_resident(module);
  gpointer symbol = nullptr;
  if (!g_module_symbol(module, entry, &symbol) || !symbol) {
    error = path + " has no entry " + entry;
    return nullptr;
  }
  return symbol;
}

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
