/*
 * Loads the video module on the first call and keeps its entry point, or the reason it failed, for
 * every later call.
 */
#include "video_loader.h"

#include "module_loader.h"

std::unique_ptr<VideoSink> OpenVideoSink(const VideoRequest& request, QString* reason) {
    static QString why;
    static const auto open = reinterpret_cast<OpenVideoSinkFunction>(LoadModuleEntry(
        VideoModuleName, LINTROPE_VIDEO_MODULE, OpenVideoSinkSymbol, "the video module", &why));
    if (!open) {
        if (reason) *reason = why;
        return nullptr;
    }
    return std::unique_ptr<VideoSink>(open(request, reason));
}
