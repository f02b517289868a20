#pragma once
// The video module (video_sink.h), loaded the first time a run writes a video.

#include <QString>
#include <memory>

#include "video_sink.h"

// A sink for request, or nullptr with the reason (the module's, or why it could not be
// loaded).
std::unique_ptr<VideoSink> OpenVideoSink(const VideoRequest& request, QString* reason);
