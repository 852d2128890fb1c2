// The sound thread's device on GStreamer: a playbin per opened file,
// audio only, its own volume, the end of the stream told from the bus.
// Every GStreamer call of the program is in gst_sound_device_wx.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "notify/sound_device.h"

// sink: a launch description of the audio sink ("fakesink sync=true" in
// the tests); empty for the desktop's own (autoaudiosink). A null factory
// when GStreamer cannot be started, with the reason logged.
SoundDeviceFactory MakeGstSoundDeviceFactory(const std::string& sink = std::string());

// Whether GStreamer has an element of that name (tests: fluiddec, the MIDI
// decoder; lamemp3enc, to make an MP3 sample).
bool HasGstElement(const char* name);

// Runs a launch line to its end (tests make their samples with it); FALSE
// with the reason when it fails.
bool RunGstPipeline(const std::string& launch, std::string& error);

// The time of the clock the sound's pipelines run on (GStreamer's system
// clock), in nanoseconds: tests time the plays by it.
uint64_t GstClockNowNs();
