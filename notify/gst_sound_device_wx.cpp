#include "notify/gst_sound_device_wx.h"

#include <gst/gst.h>

#include <memory>
#include <mutex>
#include <optional>

#include "core/app_services.h"

namespace {

// How long a state change may take before the open counts as failed: a
// playbin finds the file's type and its decoders in this time.
constexpr GstClockTime kStateChangeLimit = 10 * GST_SECOND;

// GStreamer is started once for the process.
bool StartGst(std::string& why) {
  static std::once_flag once;
  static bool ok = false;
  static std::string reason;
  std::call_once(once, [] {
    GError* error = nullptr;
    ok = gst_init_check(nullptr, nullptr, &error) != FALSE;
    if (!ok) reason = error ? error->message : "gst_init_check failed";
    if (error) g_error_free(error);
  });
  why = reason;
  return ok;
}

CStringA TextOf(GError* error, const char* fallback) {
  return CStringA(error && error->message ? error->message : fallback);
}

// A busy output device is the one failure worth trying again.
bool IsBusy(GError* error) {
  return error && error->domain == GST_RESOURCE_ERROR &&
         (error->code == GST_RESOURCE_ERROR_BUSY || error->code == GST_RESOURCE_ERROR_OPEN_WRITE);
}

class CGstSoundDevice : public ISoundDevice {
 public:
  explicit CGstSoundDevice(std::string sink) : m_sink(std::move(sink)) { m_alive->self = this; }
  ~CGstSoundDevice() override {
    Close();
    std::lock_guard<std::mutex> g(m_alive->m);
    m_alive->self = nullptr;
  }

  CSoundOutcome Open(const CString& path, int /*kind*/) override {
    Close();
    m_pipeline = gst_element_factory_make("playbin", nullptr);
    if (!m_pipeline) return CSoundOutcome::Fail("GStreamer has no playbin");
    GError* error = nullptr;
    gchar* uri = gst_filename_to_uri(ToUtf8(path).GetString(), &error);
    if (!uri) {
      const CSoundOutcome o = CSoundOutcome::Fail(TextOf(error, "no URI for the file"));
      if (error) g_error_free(error);
      return o;
    }
    g_object_set(m_pipeline, "uri", uri, nullptr);
    g_free(uri);
    // Sound only: a film's picture never opens a window of its own.
    enum { kPlayFlagAudio = 0x2, kPlayFlagSoftVolume = 0x10 };
    g_object_set(m_pipeline, "flags", kPlayFlagAudio | kPlayFlagSoftVolume, nullptr);
    if (!m_sink.empty()) {
      GstElement* sink = gst_parse_bin_from_description(m_sink.c_str(), TRUE, &error);
      if (!sink) {
        const CSoundOutcome o = CSoundOutcome::Fail(TextOf(error, "the sink cannot be made"));
        if (error) g_error_free(error);
        return o;
      }
      g_object_set(m_pipeline, "audio-sink", sink, nullptr);
    }
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, &CGstSoundDevice::OnBusMessage, this, nullptr);
    gst_object_unref(bus);
    const CSoundOutcome o = ChangeState(GST_STATE_PAUSED);
    gint64 length = -1;
    m_length = o.Ok() && gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &length) && length > 0
                   ? static_cast<GstClockTime>(length)
                   : GST_CLOCK_TIME_NONE;
    return o;
  }

  CSoundOutcome Play(std::function<void()> onEnd) override {
    if (!m_pipeline) return CSoundOutcome::Fail("no stream is open");
    {
      std::lock_guard<std::mutex> g(m_endMutex);
      CancelPacing();
      m_onEnd = nullptr;
      m_bEnded = false;
    }
    // A stream that has ended is paused before it is rewound: a pipeline
    // whose sinks still hold the end posts it again the moment it plays,
    // and the repeat would be over before it began.
    CSoundOutcome o = ChangeState(GST_STATE_PAUSED);
    if (!o.Ok()) return o;
    if (!gst_element_seek_simple(m_pipeline, GST_FORMAT_TIME,
                                 static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), 0))
      return CSoundOutcome::Fail("the stream cannot be played from its start");
    o = ChangeState(GST_STATE_PAUSED);
    if (!o.Ok()) return o;
    {
      std::lock_guard<std::mutex> g(m_endMutex);
      m_onEnd = std::move(onEnd);
    }
    return ChangeState(GST_STATE_PLAYING);
  }

  CSoundOutcome Stop() override {
    if (!m_pipeline) return CSoundOutcome::Success();
    return ChangeState(GST_STATE_PAUSED);
  }

  CSoundOutcome SetVolume(int percent) override {
    if (!m_pipeline) return CSoundOutcome::Fail("no stream is open");
    g_object_set(m_pipeline, "volume", static_cast<gdouble>(percent) / 100.0, nullptr);
    return CSoundOutcome::Success();
  }

  CSoundOutcome Close() override {
    if (!m_pipeline) return CSoundOutcome::Success();
    {
      std::lock_guard<std::mutex> g(m_endMutex);
      CancelPacing();
      m_onEnd = nullptr;
    }
    gst_element_set_state(m_pipeline, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(m_pipeline);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(m_pipeline);
    m_pipeline = nullptr;
    return CSoundOutcome::Success();
  }

 private:
  // Waits for the state on the sound thread; an error the bus holds by
  // then is the outcome.
  CSoundOutcome ChangeState(GstState state) {
    {
      std::lock_guard<std::mutex> g(m_endMutex);
      m_error.reset();
    }
    const GstStateChangeReturn r = gst_element_set_state(m_pipeline, state);
    GstState now = GST_STATE_NULL;
    const GstStateChangeReturn done =
        r == GST_STATE_CHANGE_FAILURE ? r : gst_element_get_state(m_pipeline, &now, nullptr, kStateChangeLimit);
    std::lock_guard<std::mutex> g(m_endMutex);
    if (m_error) {
      const CSoundOutcome o = m_error->busy ? CSoundOutcome::DeviceBusy(m_error->text) : CSoundOutcome::Fail(m_error->text);
      m_error.reset();
      return o;
    }
    if (done == GST_STATE_CHANGE_FAILURE) return CSoundOutcome::Fail("the stream cannot be started");
    if (done == GST_STATE_CHANGE_ASYNC) return CSoundOutcome::Fail("the stream did not start in time");
    return CSoundOutcome::Success();
  }

  // On GStreamer's threads: only notes and hands on.
  static GstBusSyncReply OnBusMessage(GstBus*, GstMessage* message, gpointer data) {
    auto* self = static_cast<CGstSoundDevice*>(data);
    switch (GST_MESSAGE_TYPE(message)) {
      case GST_MESSAGE_EOS:
        self->StreamEnded();
        break;
      case GST_MESSAGE_ERROR: {
        GError* error = nullptr;
        gst_message_parse_error(message, &error, nullptr);
        bool playing = false;
        {
          std::lock_guard<std::mutex> g(self->m_endMutex);
          self->m_error = Error{TextOf(error, "stream error"), IsBusy(error)};
          playing = self->m_onEnd != nullptr && !self->m_bEnded;
        }
        App().PostErrorMessage(CString(L"GStreamer: ") + FromUtf8(TextOf(error, "stream error")), TRUE, FALSE);
        if (error) g_error_free(error);
        // A play that broke off ends as a play does.
        if (playing) self->Ended();
        break;
      }
      default:
        break;
    }
    gst_message_unref(message);
    return GST_BUS_DROP;
  }

  // The stream's end is the play's end once the file's length has passed
  // on the pipeline's clock: a sink that does not keep the clock (or a
  // stream that ends early) does not make the repeats follow each other
  // at once.
  void StreamEnded() {
    GstClock* clock = nullptr;
    GstClockTime due = GST_CLOCK_TIME_NONE;
    {
      std::lock_guard<std::mutex> g(m_endMutex);
      if (m_bEnded || !m_onEnd || m_pacing) return;
      if (!GST_CLOCK_TIME_IS_VALID(m_length)) {
        // Some streams tell their length only once they have been read.
        gint64 length = -1;
        if ((gst_element_query_duration(m_pipeline, GST_FORMAT_TIME, &length) ||
             gst_element_query_position(m_pipeline, GST_FORMAT_TIME, &length)) &&
            length > 0)
          m_length = static_cast<GstClockTime>(length);
      }
      const GstClockTime played = gst_element_get_current_running_time(m_pipeline);
      if (GST_CLOCK_TIME_IS_VALID(m_length) && GST_CLOCK_TIME_IS_VALID(played) && played < m_length) {
        clock = gst_element_get_clock(m_pipeline);
        if (clock) due = gst_element_get_base_time(m_pipeline) + gst_element_get_start_time(m_pipeline) + m_length;
      }
      if (clock) {
        m_pacing = gst_clock_new_single_shot_id(clock, due);
        gst_clock_id_wait_async(m_pacing, &CGstSoundDevice::OnPaced, new PaceToken{m_alive},
                                [](gpointer token) { delete static_cast<PaceToken*>(token); });
        gst_object_unref(clock);
        return;
      }
    }
    Ended();
  }

  // The wait's own hold on the device's end: the clock may call after the
  // wait was cancelled, even after the device is gone.
  struct Alive {
    std::mutex m;
    CGstSoundDevice* self = nullptr;
  };
  struct PaceToken {
    std::shared_ptr<Alive> alive;
  };

  static gboolean OnPaced(GstClock*, GstClockTime, GstClockID id, gpointer data) {
    auto* token = static_cast<PaceToken*>(data);
    std::lock_guard<std::mutex> held(token->alive->m);
    CGstSoundDevice* self = token->alive->self;
    if (!self) return TRUE;
    {
      std::lock_guard<std::mutex> g(self->m_endMutex);
      if (self->m_pacing != id) return TRUE;  // cancelled meanwhile
      gst_clock_id_unref(self->m_pacing);
      self->m_pacing = nullptr;
    }
    self->Ended();
    return TRUE;
  }

  // Under m_endMutex.
  void CancelPacing() {
    if (!m_pacing) return;
    gst_clock_id_unschedule(m_pacing);
    gst_clock_id_unref(m_pacing);
    m_pacing = nullptr;
  }

  void Ended() {
    std::function<void()> end;
    {
      std::lock_guard<std::mutex> g(m_endMutex);
      if (m_bEnded || !m_onEnd) return;
      m_bEnded = true;
      end = m_onEnd;
    }
    end();
  }

  struct Error {
    CStringA text;
    bool busy;
  };

  std::string m_sink;
  GstElement* m_pipeline = nullptr;
  std::mutex m_endMutex;
  std::function<void()> m_onEnd;
  bool m_bEnded = false;
  GstClockTime m_length = GST_CLOCK_TIME_NONE;  // the file's, when the stream tells it
  GstClockID m_pacing = nullptr;                // the wait for the length to pass
  std::shared_ptr<Alive> m_alive = std::make_shared<Alive>();
  std::optional<Error> m_error;
};

}  // namespace

SoundDeviceFactory MakeGstSoundDeviceFactory(const std::string& sink) {
  std::string why;
  if (!StartGst(why)) {
    SysAndUserLog("◆◆◆ GStreamer cannot be started: %s", why.c_str());
    return nullptr;
  }
  return [sink] { return std::make_unique<CGstSoundDevice>(sink); };
}

bool HasGstElement(const char* name) {
  std::string why;
  if (!StartGst(why)) return false;
  GstElementFactory* f = gst_element_factory_find(name);
  if (!f) return false;
  gst_object_unref(f);
  return true;
}

bool RunGstPipeline(const std::string& launch, std::string& error) {
  if (!StartGst(error)) return false;
  GError* e = nullptr;
  GstElement* pipeline = gst_parse_launch(launch.c_str(), &e);
  if (!pipeline) {
    error = e && e->message ? e->message : "parse failed";
    if (e) g_error_free(e);
    return false;
  }
  if (e) g_error_free(e);
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  GstBus* bus = gst_element_get_bus(pipeline);
  GstMessage* m = gst_bus_timed_pop_filtered(bus, 30 * GST_SECOND,
                                             static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
  bool ok = m && GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS;
  if (m && !ok) {
    GError* err = nullptr;
    gst_message_parse_error(m, &err, nullptr);
    error = err && err->message ? err->message : "error";
    if (err) g_error_free(err);
  } else if (!m) {
    error = "timed out";
  }
  if (m) gst_message_unref(m);
  gst_object_unref(bus);
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(pipeline);
  return ok;
}

uint64_t GstClockNowNs() {
  std::string why;
  if (!StartGst(why)) return 0;
  GstClock* clock = gst_system_clock_obtain();
  const GstClockTime now = gst_clock_get_time(clock);
  gst_object_unref(clock);
  return static_cast<uint64_t>(now);
}
