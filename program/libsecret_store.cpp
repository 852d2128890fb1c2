/*
 * Keeps one pass phrase in the desktop's secret service through libsecret, running each blocking
 * call on a worker thread and waiting only a limited time for it. IsAvailable settles once whether
 * the service can be used, and Lookup, Store and Clear ask it first. An overrun marks the store
 * absent for good, while a look-up, store or removal that fails in time is only logged. m_mutex
 * guards the state and is held through the wait, so callers queue behind one another.
 */
#include "program/libsecret_store.h"

#include <libsecret/secret.h>
#include <string.h>
#include <sys/stat.h>

#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "app/app_log.h"

namespace {

constexpr const char* kSecretsBusName = "org.freedesktop.secrets";
// The attribute value that storing, look-up and removal all match on; changing it would leave
// phrases already stored unfound.
constexpr const char* kPurpose = "pass-phrase";
constexpr const char* kLabel = "Quillon: pass phrase of the stored mail passwords";

const SecretSchema& PassPhraseSchema() {
  // Static, so the schema's address stays valid for a worker that outlives its caller's wait.
  static const SecretSchema schema = {"org.quillon.PassPhrase",
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return schema;
}

// One call on its worker thread: what the waiting side and the worker
// share (the worker may outlive the wait).
struct CCall {
  std::mutex mutex;
  std::condition_variable cv;
  // Read and written under mutex. As the wait tests it, a worker that ends before the wait begins
  // is not missed.
  bool done = false;
  GCancellable* cancel = g_cancellable_new();
  // Starts as Failed, so a worker that returns early without setting it reports a failure.
  enum class Outcome { Failed, No, Yes } outcome = Outcome::Failed;
  std::string text;   // the phrase, UTF-8
  std::string error;  // GLib's message, never the phrase
  ~CCall() {
    // Runs when the later of worker and waiter lets go, and wipes the phrase before its memory is
    // freed.
    explicit_bzero(text.data(), text.size());
    g_object_unref(cancel);
  }
  void TakeError(GError* err) {
    // Takes ownership of err and frees it; null is accepted and leaves the text as it was.
    if (!err) return;
    error = err->message ? err->message : "error";
    g_error_free(err);
  }
};

// Runs work(call) on a thread of its own and waits for it at most limit;
// past it the call is cancelled and left to end by itself.
template <typename Work>
std::shared_ptr<CCall> RunLimited(Work work, std::chrono::milliseconds limit, bool* timedOut) {
  // Worker and caller each hold a reference, so after a timeout the worker still has a valid place
  // for its results.
  auto call = std::make_shared<CCall>();
  std::thread([call, work = std::move(work)]() mutable {
    // The work fills the call's fields without the lock. Setting done under the lock hands them to
    // the waiter, so after a timeout the caller must not read them.
    work(*call);
    {
      std::lock_guard<std::mutex> lock(call->mutex);
      call->done = true;
    }
    call->cv.notify_all();
  }).detach();
  std::unique_lock<std::mutex> lock(call->mutex);
  *timedOut = !call->cv.wait_for(lock, limit, [&] { return call->done; });
  // Asks the GLib call to return early; the detached thread is not waited for.
  if (*timedOut) g_cancellable_cancel(call->cancel);
  return call;
}

// The session bus, kept for the process: GLib ends a process whose bus
// connection closes unless told otherwise, and libsecret shares this one.
GDBusConnection* SessionBus(GCancellable* cancel, GError** err) {
  static std::mutex mutex;
  static GDBusConnection* kept = nullptr;
  // Held through the connect, so two workers cannot both fill kept.
  std::lock_guard<std::mutex> lock(mutex);
  if (kept && !g_dbus_connection_is_closed(kept)) return kept;
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, cancel, err);
  if (!bus) return nullptr;
  g_dbus_connection_set_exit_on_close(bus, FALSE);
  kept = bus;  // never released
  return kept;
}

// False with error left empty means that the bus does not know the name; false with error filled
// means that a call to the bus failed.
bool BusHasName(GDBusConnection* bus, int ms, GCancellable* cancel, std::string* error) {
  GError* err = nullptr;
  GVariant* owned = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "NameHasOwner",
                                                g_variant_new("(s)", kSecretsBusName), G_VARIANT_TYPE("(b)"),
                                                G_DBUS_CALL_FLAGS_NONE, ms, cancel, &err);
  if (!owned) {
    if (err) {
      *error = err->message ? err->message : "error";
      g_error_free(err);
    }
    return false;
  }
  gboolean has = FALSE;
  g_variant_get(owned, "(b)", &has);
  g_variant_unref(owned);
  if (has) return true;
  // Not running, but the bus may start it on the first call.
  GVariant* names = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                "org.freedesktop.DBus", "ListActivatableNames", nullptr,
                                                G_VARIANT_TYPE("(as)"), G_DBUS_CALL_FLAGS_NONE, ms, cancel, &err);
  if (!names) {
    if (err) {
      *error = err->message ? err->message : "error";
      g_error_free(err);
    }
    return false;
  }
  bool activatable = false;
  GVariantIter* iter = nullptr;
  const gchar* name = nullptr;
  g_variant_get(names, "(as)", &iter);
  // The "&s" format lends each name from the list without a copy, so names is released only after
  // the loop.
  while (g_variant_iter_loop(iter, "&s", &name))
    if (std::string(name) == kSecretsBusName) activatable = true;
  g_variant_iter_free(iter);
  g_variant_unref(names);
  return activatable;
}

}  // namespace

CLibsecretStore::CLibsecretStore(std::chrono::milliseconds limit) : m_limit(limit) {}

bool CLibsecretStore::HasSessionBusAddress() {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address && *address) return true;
  // The fallback is a socket named bus in the runtime directory: "/x" gives "/x/bus", and a plain
  // file there does not count.
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return false;
  struct stat st {};
  return ::stat((std::string(runtime) + "/bus").c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

// The caller holds m_mutex. Nothing sets the state back to Unknown, so a service that hangs costs
// one wait and not one for every later call.
void CLibsecretStore::GiveUp(const char* why) {
  m_state = EState::Absent;
  AppLogLine("CLibsecretStore - %s: the secret store is not used again in this run", why);
}

bool CLibsecretStore::IsAvailable() {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Later calls answer from the first result without touching the bus.
  if (m_state != EState::Unknown) return m_state == EState::Available;
  // Without an address GLib would try to start a bus of its own
  // (dbus-launch): a session without one has no secret store.
  if (!HasSessionBusAddress()) {
    m_state = EState::Absent;
    AppLogLine("CLibsecretStore - no session bus: no secret store");
    return false;
  }
  // The limit also bounds each bus call by itself. BusHasName may make two: at 2000 ms each they
  // could take 4000 ms together, but the wait below still ends at 2000.
  const int ms = static_cast<int>(m_limit.count());
  bool timedOut = false;
  auto call = RunLimited(
      [ms](CCall& c) {
        GError* err = nullptr;
        GDBusConnection* bus = SessionBus(c.cancel, &err);
        if (!bus) {
          c.TakeError(err);
          return;
        }
        c.outcome = BusHasName(bus, ms, c.cancel, &c.error) ? CCall::Outcome::Yes : CCall::Outcome::No;
      },
      m_limit, &timedOut);
  if (timedOut) {
    GiveUp("the session bus did not answer in time");
    return false;
  }
  // Both No and Failed end here; the log line adds the error text only if there is one.
  if (call->outcome != CCall::Outcome::Yes) {
    m_state = EState::Absent;
    AppLogLine("CLibsecretStore - no secret service on the session bus%s%s", call->error.empty() ? "" : ": ",
               call->error.c_str());
    return false;
  }
  m_state = EState::Available;
  AppLogLine("CLibsecretStore - the secret service answers on the session bus");
  return true;
}

ESecretLookup CLibsecretStore::Lookup(CString& phrase) {
  // IsAvailable locks m_mutex itself and the mutex is not recursive, so it must be asked before
  // the lock below.
  if (!IsAvailable()) return ESecretLookup::Failed;
  std::lock_guard<std::mutex> lock(m_mutex);
  bool timedOut = false;
  auto call = RunLimited(
      [](CCall& c) {
        GError* err = nullptr;
        gchar* found = secret_password_lookup_sync(&PassPhraseSchema(), c.cancel, &err, "purpose", kPurpose, nullptr);
        // A null result without an error means that no phrase is stored, which is kept apart from
        // a failure.
        if (err) {
          c.TakeError(err);
        } else if (!found) {
          c.outcome = CCall::Outcome::No;
        } else {
          c.text = found;
          c.outcome = CCall::Outcome::Yes;
        }
        // Frees libsecret's own buffer; the copy in text lives on until the call is destroyed.
        if (found) secret_password_free(found);
      },
      m_limit, &timedOut);
  if (timedOut) {
    GiveUp("the look-up did not end in time");
    return ESecretLookup::Failed;
  }
  switch (call->outcome) {
    case CCall::Outcome::Yes:
      // The only place that writes phrase: on NotFound or Failed the caller's string is unchanged.
      phrase = FromUtf8(CStringA(call->text.c_str()));
      return ESecretLookup::Found;
    case CCall::Outcome::No:
      return ESecretLookup::NotFound;
    case CCall::Outcome::Failed:
      break;
  }
  AppLogLine("CLibsecretStore - the look-up failed: %s", call->error.c_str());
  return ESecretLookup::Failed;
}

bool CLibsecretStore::Store(const CString& phrase) {
  // An empty phrase is refused before the bus is touched.
  if (phrase.IsEmpty() || !IsAvailable()) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  CStringA utf8 = ToUtf8(phrase);
  std::string text(utf8.GetString());
  bool timedOut = false;
  auto call = RunLimited(
      [text = std::move(text)](CCall& c) mutable {
        GError* err = nullptr;
        // An item already stored with the same attributes is replaced, so repeated stores keep one
        // phrase.
        const gboolean ok = secret_password_store_sync(&PassPhraseSchema(), SECRET_COLLECTION_DEFAULT, kLabel,
                                                       text.c_str(), c.cancel, &err, "purpose", kPurpose, nullptr);
        // The worker wipes its own copy once the call returns, whether it succeeded or not, even
        // if the caller has stopped waiting.
        explicit_bzero(text.data(), text.size());
        if (ok && !err) {
          c.outcome = CCall::Outcome::Yes;
        } else {
          c.TakeError(err);
        }
      },
      m_limit, &timedOut);
  if (timedOut) {
    // The cancelled worker may still have completed the store, so false here means unconfirmed and
    // not surely unstored.
    GiveUp("the store did not confirm in time");
    return false;
  }
  if (call->outcome == CCall::Outcome::Yes) return true;
  AppLogLine("CLibsecretStore - the store failed: %s", call->error.c_str());
  return false;
}

bool CLibsecretStore::Clear() {
  if (!IsAvailable()) return false;
  std::lock_guard<std::mutex> lock(m_mutex);
  bool timedOut = false;
  auto call = RunLimited(
      [](CCall& c) {
        GError* err = nullptr;
        // The return value only tells whether something was removed. It is ignored, so clearing an
        // empty store succeeds.
        secret_password_clear_sync(&PassPhraseSchema(), c.cancel, &err, "purpose", kPurpose, nullptr);
        if (err)
          c.TakeError(err);
        else
          c.outcome = CCall::Outcome::Yes;
      },
      m_limit, &timedOut);
  if (timedOut) {
    GiveUp("the removal did not end in time");
    return false;
  }
  if (call->outcome == CCall::Outcome::Yes) return true;
  AppLogLine("CLibsecretStore - the removal failed: %s", call->error.c_str());
  return false;
}
